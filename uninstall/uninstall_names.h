// Names the uninstaller shares with the configuration tool and its
// installer. The two programs share no code, so these texts are the whole
// contract: they must match what the tool, the local server and the
// installer write.
#pragma once

#define UNINSTALL_PRODUCT_NAME "Orvex Config Tool"
#define UNINSTALL_LEGACY_PRODUCT_NAME "Orvex Configuration Tools"
#define UNINSTALL_TOOL_EXE "Orvex Config Tool.exe"
#define UNINSTALL_LEGACY_TOOL_EXE "Orvex Configuration Tools.exe"
#define UNINSTALL_BROWSER_HOST_EXE "webframehost.exe"
#define UNINSTALL_SERVER_PID_FILE "server/app.pid"

// Registry keys, as the 32-bit program sees them (plat_registry.h view).
#define UNINSTALL_KEY_ROOT "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"
#define UNINSTALL_INSTALL_LOCATION "InstallLocation"
#define UNINSTALL_USER_KEY "Software\\Korvat\\QZWIPC"
#define UNINSTALL_RUN_KEY "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run"
#define UNINSTALL_RUN_VALUE "Korvat Orvex Config Tool"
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
