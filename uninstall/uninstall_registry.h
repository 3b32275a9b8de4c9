// The uninstaller's registry access. Every HKEY_LOCAL_MACHINE path goes
// through the 32-bit view (PlatRegView32Path), as for any 32-bit program.
#pragma once
#include <string>

// True when the legacy product's Uninstall key exists.
bool UninstallHasLegacyProductKey();
// True when the Uninstall key of product exists.
bool UninstallIsProductRegistered(const std::string& product);
// The InstallLocation text of product's Uninstall key; false when the key
// or the value is missing, not a text, or longer than 259 characters.
bool UninstallReadInstallLocation(const std::string& product, std::string* location);

// Removal of one registry item; missing items count as removed.
// 0 removed or not there, -1 failed.
int UninstallRegDeleteTree(int hive, const char* keyPath);
int UninstallRegDeleteKey(int hive, const char* keyPath);
int UninstallRegDeleteValue(int hive, const char* keyPath, const char* name);
// The Uninstall key path of product (before the view mapping).
std::string UninstallProductKey(const std::string& product);
