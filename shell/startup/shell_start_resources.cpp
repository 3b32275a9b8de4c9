#include "shell/startup/shell_start_resources.h"

#include <QtGlobal>

// Outside any namespace, as Qt's registration macro needs.
static void RegisterStartResources() { Q_INIT_RESOURCE(shell_start); }

void ShellInitStartResources() {
  static const bool registered = (RegisterStartResources(), true);
  (void)registered;
}
