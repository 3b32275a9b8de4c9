// The tool's installation folder: the folder of the running program, where
// its two outside programs (server/ and H5/) and its files lie.
#pragma once
#include <QString>

// The folder of the running executable (read from /proc/self/exe), with no
// trailing '/'. The environment variable ORVEX_INSTALL_DIR, when set and not
// empty, names it instead (the tests use it to run from a test installation).
QString ShellInstallFolder();
