// The shipped program's dialogs: the Qt ones.
#include "uninstall/ui/uninstall_qt_dialogs.h"

std::unique_ptr<UninstallDialogs> UninstallCreateDialogs(int* argc, char** argv) {
  return std::unique_ptr<UninstallDialogs>(new QtUninstallDialogs(argc, argv));
}
