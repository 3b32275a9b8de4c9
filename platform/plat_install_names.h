// The names of an installation of the tool: its programs, the folders
// beside them and what an installation leaves in the system for the
// uninstaller to find. One table for the build (cmake/install_names.cmake
// reads the defines below), the tool, the uninstaller, the installer
// stand-in and their tests: a name changed here changes everywhere.
//
// Installation folder:
//   <folder>/orvex-config-tool           the tool
//   <folder>/uninstall                   the uninstaller
//   <folder>/server/start.sh             the local web server's start script,
//   <folder>/server/orvex-local-server   its program and the pid file it writes
//   <folder>/H5/webframehost             the browser host
//   <folder>/licenses/index.html         the licence texts
//   <folder>/orvex-config-tool.png       the icon the menu entry names
//
// Keep each define on one line of the form #define NAME "text": the build
// reads them with a pattern.
#pragma once

#define PLAT_INSTALL_PRODUCT_NAME "Orvex Config Tool"
#define PLAT_INSTALL_TOOL_PROGRAM "orvex-config-tool"
#define PLAT_INSTALL_UNINSTALL_PROGRAM "uninstall"
#define PLAT_INSTALL_SERVER_FOLDER "server"
#define PLAT_INSTALL_SERVER_START "start.sh"
#define PLAT_INSTALL_SERVER_PROGRAM "orvex-local-server"
#define PLAT_INSTALL_SERVER_PID_FILE "app.pid"
#define PLAT_INSTALL_HOST_FOLDER "H5"
#define PLAT_INSTALL_HOST_PROGRAM "webframehost"
#define PLAT_INSTALL_LICENSES_FOLDER "licenses"
// The program's icon for the applications menu, beside the program (so the
// uninstaller's removal of the folder takes it too).
#define PLAT_INSTALL_ICON_FILE "orvex-config-tool.png"
// Where the folder goes under an installation prefix (cmake --install).
#define PLAT_INSTALL_PREFIX_FOLDER "lib/orvex-config-tool"

// What an installation leaves behind (registry stand-in, plat_registry.h):
// the product's uninstall entry with the folder it went to.
#define PLAT_INSTALL_UNINSTALL_KEY_ROOT "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"
#define PLAT_INSTALL_LOCATION_VALUE "InstallLocation"
#define PLAT_INSTALL_UNINSTALL_STRING_VALUE "UninstallString"
#define PLAT_INSTALL_DISPLAY_NAME_VALUE "DisplayName"
// The autostart entry, when the user chose to start with the session
// (plat_autostart.h), and the run value of the same name.
#define PLAT_INSTALL_AUTOSTART_NAME "Korvat Orvex Config Tool"
// The desktop entry of the program (the shortcut): in the user's
// applications folder, <applications>/<name>.desktop.
#define PLAT_INSTALL_DESKTOP_ENTRY "orvex-config-tool.desktop"
