/*
 * Holds the table of interface languages and reads and writes the files that store the chosen one.
 * A position in the table leads to a translation file, while the stored choice is a 16-bit
 * language id. The readers report a file that does not open separately from one with unusable
 * content, so a caller can try another file.
 */
#include "shell/startup/shell_language_table.h"

#include <QFile>
#include <QTextStream>

#include "platform/plat_language_file.h"
#include "platform/plat_result.h"

// Callers pick a language by its position, so a row inserted in the middle shifts those after it.
// The codes are parts of file names, not standard language codes: row 3, "ge", means
// custoviasystem_ge.qm.
const ShellLanguage kShellLanguages[SHELL_LANGUAGE_COUNT] = {
    {"English", "en", 0x409},
    {"Português(BR)", "br", 0x416},
    {"Français", "fr", 0x40C},
    {"Deutsch", "ge", 0xC07},
    {"Italiano", "it", 0x410},
    {"日本語", "jp", 0x411},
    {"한국어", "ko", 0x412},
    {"Latina", "la", 0x80A},
    {"Português", "po", 0x816},
    {"Русский язык", "ru", 0x419},
    {"Español", "sp", 0xC0A},
    {"ภาษาไทย", "th", 0x41E},
    {"繁體中文", "ch", 0xC04},
    {"Türkçe", "tk", 0x41F},
    {"Tiếng Việt", "vn", 0x42A},
    {"Українська", "uk", 0x422},
    {"Magyar", "hu", 0x40E},
    {"Slovenský", "sk", 0x41B},
    {"Български", "bg", 0x402},
    {"Čeština", "cs", 0x405},
    {"Polski", "pl", 0x415},
    {"Srpski", "sr", 0x81A},
    {"Română", "ro", 0x418},
};

QString ShellLanguageFile(int index) {
  if (index < 0 || index >= SHELL_LANGUAGE_COUNT) return QString();
  return QStringLiteral(":/CustoviaSystem/custoviasystem_") + QString::fromLatin1(kShellLanguages[index].code) +
         QStringLiteral(".qm");
}

QString ShellReadFirstLine(const QString& path, bool* opened) {
  QFile file(path);
  *opened = file.open(QIODevice::ReadOnly | QIODevice::Text);
  if (!*opened) return QString();
  // One character past the bound tells a longer line, which holds no
  // language id however it starts; the rest of the file is never read.
  const QString line = QTextStream(&file).readLine(SHELL_LANGUAGE_LINE_CHARS + 1);
  // The length is checked before trimming, so blanks count towards the bound.
  return line.size() > SHELL_LANGUAGE_LINE_CHARS ? QString() : line.trimmed();
}

int ShellReadLanguageIni(const QString& path, int* langId) {
  uint16_t id = 0;
  const int rc = PlatLanguageFileRead(QFile::encodeName(path).constData(), &id);
  // On failure *langId keeps the caller's value.
  if (rc == PLAT_OK) *langId = id;
  return rc;
}

bool ShellWriteLanguageIni(const QString& path, int langId) {
  // Checked before the cast, which would cut 0x10409 down to 0x409, a different and valid id.
  if (langId < 0 || langId > 0xFFFF) return false;
  return PlatLanguageFileWrite(QFile::encodeName(path).constData(), (uint16_t)langId) == PLAT_OK;
}
