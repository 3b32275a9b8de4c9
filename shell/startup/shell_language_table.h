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
// "0x" and the row's id in upper-case hexadecimal digits ("0xC07").
QString ShellLanguageIdText(int index);

// The longest first line of a language file that is read, in characters:
// a LANGID is at most six ("0xFFFF"), with room for blanks around it.
#define SHELL_LANGUAGE_LINE_CHARS 32

// The language files (Language.ini, LanguageSetup.ini) hold a LANGID on
// their first line. The first line of a text file, trimmed; *opened says
// whether the file opened.
QString ShellReadFirstLine(const QString& path, bool* opened);
// A LANGID in hexadecimal, with or without "0x" ("0x409", "C0A").
bool ShellParseLangIdHex(QString text, int* langId);
