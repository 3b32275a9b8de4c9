// The shell's built-in resources: pictures under :/CustoviaSystem/Resources
// and the compiled interface translations under :/CustoviaSystem, one file
// per interface language, chosen by a Windows language id (LANGID).
#pragma once

class QString;

// Registers the resources compiled into the shell's static library (a
// static library's registration would otherwise be dropped by the linker).
// Idempotent; every class that reads a resource calls it first.
void ShellInitResources();

// The resource folder of the translation files.
extern const char* const kShellTranslationFolder;

// The translation file of a LANGID: one of the 23 languages of the tool,
// and "custoviasystem_en.qm" for every other id (0 included). The codes
// in the names are the tool's own, not ISO codes: German is 0x0C07 "ge",
// and 0x0407 falls back to English.
const char* ShellTranslationFile(int langId);

// The resource path of that file (folder and name).
QString ShellTranslationPath(int langId);
