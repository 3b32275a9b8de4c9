// The tool's shortcuts: start-menu group, desktop, quick launch, taskbar
// pin and network shortcut.
#pragma once
#include <string>

#include "uninstall/uninstall_folders.h"

// Creates "<folder>/Orvex Config Tool.lnk" pointing at target (the running
// program when target is empty), working folder the installation folder.
bool UninstallCreateShortcut(const UninstallFolders& f, const std::string& target,
                             const std::string& folder);
// Deletes a shortcut file; 0 deleted or missing, -1 failed.
int UninstallDeleteShortcutFile(const std::string& path);
// Unpins target from the taskbar where the system keeps pins, else deletes
// the quick-launch shortcut. True when something was done.
bool UninstallUnpinFromTaskbar(const UninstallFolders& f, const std::string& target);
// Deletes the network shortcut; 0 or -1.
int UninstallRemoveNetworkShortcut(const UninstallFolders& f);
// All of the above in their order; the number of shortcuts that were there
// but could not be deleted.
int UninstallRemoveShortcuts(const UninstallFolders& f);
