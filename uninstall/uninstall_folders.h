// The folders the uninstaller works in, filled once at start (InitFolders):
// the installation folder from the registry and the user's known folders.
#pragma once
#include <string>

struct UninstallFolders {
  std::string install;     // canonical installation folder
  std::string appData;     // roaming application data
  std::string programs;    // the Programs folder of the start menu
  std::string startMenu;
  std::string desktop;
  std::string downloads;
  std::string temp;
  std::string product;     // the product name chosen
};

// Fills every known folder of folders (install and product stay as set).
// false when the application-data folder cannot be had.
bool UninstallInitFolders(UninstallFolders* folders);
// <appData>/Korvat/Orvex Config Tool
std::string UninstallDataFolder(const UninstallFolders& folders);
