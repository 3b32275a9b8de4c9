// orvex-config-tool: the desktop configuration tool. Its classes live in
// the orvex_shell library; this file only runs them.
#include "shell/startup/shell_main.h"

int main(int argc, char** argv) { return ShellMain(argc, argv); }
