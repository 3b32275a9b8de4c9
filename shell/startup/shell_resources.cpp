/*
 * Registers the shell's compiled-in resources and turns a LANGID into the path of a translation
 * file. The table gives the file name, and the folder constant is put in front of it. The lookup
 * itself registers nothing, so ShellInitResources has to run before the path is opened.
 */
#include "shell/startup/shell_resources.h"

#include <QString>
#include <QtGlobal>

const char* const kShellTranslationFolder = ":/CustoviaSystem";

// Outside any namespace, as Qt's registration macro needs.
static void RegisterShellResources() {
  Q_INIT_RESOURCE(shell_resources);
  Q_INIT_RESOURCE(shell_translations);
}

void ShellInitResources() {
  // Function-local static: registered once, also when called from several
  // threads before the first window.
  static const bool registered = (RegisterShellResources(), true);
  (void)registered;
}

namespace {

struct LanguageFile {
  int langId;
  const char* file;
};

// Matched by the whole id, not by its primary language: 0x080A and 0x0C0A share the language part
// 0x0A but have rows of their own, while 0x040A, with the same part, finds no row and gets
// English.
const LanguageFile kLanguageFiles[] = {
    {0x0402, "custoviasystem_bg.qm"}, {0x0405, "custoviasystem_cs.qm"},
    {0x0409, "custoviasystem_en.qm"}, {0x040C, "custoviasystem_fr.qm"},
    {0x040E, "custoviasystem_hu.qm"}, {0x0410, "custoviasystem_it.qm"},
    {0x0411, "custoviasystem_jp.qm"}, {0x0412, "custoviasystem_ko.qm"},
    {0x0415, "custoviasystem_pl.qm"}, {0x0416, "custoviasystem_br.qm"},
    {0x0418, "custoviasystem_ro.qm"}, {0x0419, "custoviasystem_ru.qm"},
    {0x041B, "custoviasystem_sk.qm"}, {0x041E, "custoviasystem_th.qm"},
    {0x041F, "custoviasystem_tk.qm"}, {0x0422, "custoviasystem_uk.qm"},
    {0x042A, "custoviasystem_vn.qm"}, {0x080A, "custoviasystem_la.qm"},
    {0x0816, "custoviasystem_po.qm"}, {0x081A, "custoviasystem_sr.qm"},
    {0x0C04, "custoviasystem_ch.qm"}, {0x0C07, "custoviasystem_ge.qm"},
    {0x0C0A, "custoviasystem_sp.qm"},
};

}  // namespace

const char* ShellTranslationFile(int langId) {
  for (const LanguageFile& row : kLanguageFiles) {
    if (row.langId == langId) return row.file;
  }
  return "custoviasystem_en.qm";
}

// For example, 0x0416 gives ":/CustoviaSystem/custoviasystem_br.qm".
QString ShellTranslationPath(int langId) {
  return QString::fromLatin1(kShellTranslationFolder) + QLatin1Char('/') +
         QString::fromLatin1(ShellTranslationFile(langId));
}
