// Names the uninstaller shares with the configuration tool and its
// installer. The two programs share no code, so these texts are the whole
// contract: they must match what the tool, the local server and the
// installer write.
#pragma once

#include "platform/plat_install_names.h"

// The installation's programs and folders come from the one table the
// build and the tool use (platform/plat_install_names.h).
#define UNINSTALL_PRODUCT_NAME PLAT_INSTALL_PRODUCT_NAME
#define UNINSTALL_TOOL_EXE PLAT_INSTALL_TOOL_PROGRAM
#define UNINSTALL_BROWSER_HOST_EXE PLAT_INSTALL_HOST_PROGRAM
#define UNINSTALL_SERVER_PID_FILE PLAT_INSTALL_SERVER_FOLDER "/" PLAT_INSTALL_SERVER_PID_FILE
// An installation of the older product, which only ever ran on the other
// system: its names are kept so that its keys and folders are still found.
#define UNINSTALL_LEGACY_PRODUCT_NAME "Orvex Configuration Tools"
#define UNINSTALL_LEGACY_TOOL_EXE "Orvex Configuration Tools.exe"

// Registry keys, as the 32-bit program sees them (plat_registry.h view).
#define UNINSTALL_KEY_ROOT PLAT_INSTALL_UNINSTALL_KEY_ROOT
#define UNINSTALL_INSTALL_LOCATION PLAT_INSTALL_LOCATION_VALUE
#define UNINSTALL_USER_KEY "Software\\Korvat\\QZWIPC"
#define UNINSTALL_RUN_KEY "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run"
#define UNINSTALL_RUN_VALUE PLAT_INSTALL_AUTOSTART_NAME
#define UNINSTALL_CLASS_KEY "OrvexConfig"

#define UNINSTALL_MUTEX_NAME "Korvat-Orvex-WARDLINE-UNINSTALL-V1"
#define UNINSTALL_INSTALLER_PROPERTY "Korvat-Orvex-WARDLINE-INSTALL-V1"
#define UNINSTALL_INSTALLER_MESSAGE 5157u
#define UNINSTALL_INSTALLER_LPARAM 514
#define UNINSTALL_TEMP_COPY_NAME "Korvat_Orvex_WARDLINE_Uninstall.exe"

// Folders and shortcuts (relative to the known folders).
#define UNINSTALL_DATA_SUBFOLDER "Korvat/Orvex Config Tool"
#define UNINSTALL_LEGACY_DATA_SUBFOLDER "Korvat/Orvex Configuration Tools"
#define UNINSTALL_COMPANY_FOLDER "Korvat Systems Inc."
#define UNINSTALL_RECORDINGS_INDEX "nvr/qzwnvr.inf"
#define UNINSTALL_SHORTCUT_NAME "Orvex Config Tool"
#define UNINSTALL_MENU_GROUP "Orvex Config Tool"
#define UNINSTALL_UNINSTALL_SHORTCUT "Uninstall Orvex Config Tool"
#define UNINSTALL_QUICK_LAUNCH "Microsoft/Internet Explorer/Quick Launch"
#define UNINSTALL_TASKBAR_PINS "User Pinned/TaskBar"
#define UNINSTALL_NETWORK_SHORTCUTS "Microsoft/Windows/Network Shortcuts"

#define UNINSTALL_TEXT_RUNNING "Uninstallation is running."
