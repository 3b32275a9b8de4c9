// The uninstall program: the flow over the dialogs this program is linked
// with.
#include <stdio.h>

#include "uninstall/uninstall_app.h"
#include "uninstall/uninstall_dialogs.h"

int main(int argc, char** argv) {
  std::unique_ptr<UninstallDialogs> dialogs = UninstallCreateDialogs(&argc, argv);
  if (!dialogs) {
    fprintf(stderr, "uninstall: no display for the dialogs\n");
    return 1;
  }
  CUninstallApp app(dialogs.get());
  app.InitInstance(argc, argv);
  return 0;
}
