// orvex-config-tool: the desktop configuration tool. Its classes live in
// the orvex_shell library; this file only runs them.
#include <QApplication>

#include "shell/shell_resources.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ShellInitResources();
  return 0;
}
