// The interface languages in the order of the settings dialog's list: the
// list index is also the engine's language index. Each row names its
// translation file ("custoviasystem_" + code + ".qm" under :/CustoviaSystem)
// and the Windows language id that Language.ini records.
#pragma once
#include <QString>

struct ShellLanguage {
  const char* displayName;  // UTF-8, shown as it stands
  const char* code;
  int langId;
};

#define SHELL_LANGUAGE_COUNT 23
extern const ShellLanguage kShellLanguages[SHELL_LANGUAGE_COUNT];

// The resource path of a row's translation file; empty outside 0..22.
QString ShellLanguageFile(int index);

// The longest first line of a language file that is read, in characters:
// a LANGID is at most six ("0xFFFF"), with room for blanks around it.
#define SHELL_LANGUAGE_LINE_CHARS 32

// LanguageSetup.ini holds a decimal LANGID on its first line. The first line
// of a text file, trimmed; *opened says whether the file opened.
QString ShellReadFirstLine(const QString& path, bool* opened);
// Language.ini, read and written by the one reader and writer the
// uninstaller uses too (platform/plat_language_file.h): PLAT_OK with the
// LANGID, PLAT_ERR_NOT_FOUND when the file does not open, PLAT_ERR_FAILED
// when it holds no LANGID.
int ShellReadLanguageIni(const QString& path, int* langId);
bool ShellWriteLanguageIni(const QString& path, int langId);
