// The uninstaller's interface language: a LANGID read from the tool's
// Language.ini (platform/plat_language_file.h), or the user's
// default interface language when the file is missing.
#pragma once
#include <stdint.h>

#include <string>

// The LANGID of a POSIX locale name ("de_AT.UTF-8" gives 3079, "de" 1031);
// 1033 for one not known here.
uint16_t UninstallLangIdOfLocale(const std::string& locale);
// The user's default interface language (LC_ALL, LC_MESSAGES, LANG).
uint16_t UninstallDefaultLangId();
// The path of the tool's Language.ini under appData.
std::string UninstallLanguageIniPath(const std::string& appData, bool legacy);
// The LANGID from the file at path when it exists, else the default one.
uint16_t UninstallLoadLangId(const std::string& path);
