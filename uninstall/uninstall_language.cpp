/*
 * Settles the LANGID of the uninstaller's texts. The number in the language file comes first, and
 * only a missing file leads to the locale variables, whose value is looked up in a table from its
 * most exact form down to the bare language. 1033 is the answer when no locale matches.
 */
#include "uninstall/uninstall_language.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "platform/plat_language_file.h"
#include "platform/plat_result.h"
#include "uninstall/uninstall_names.h"

namespace {

struct LocaleRow {
  const char* name;  // "ll_CC" or "ll"
  uint16_t langId;
};

// Region first, then the language alone; the languages the uninstaller
// has texts or resources for.
const LocaleRow kLocales[] = {
    {"ar_DZ", 5121}, {"de_AT", 3079}, {"es_MX", 2058}, {"pt_BR", 1046}, {"pt_PT", 2070},
    {"zh_HK", 3076}, {"zh_TW", 1028}, {"zh_CN", 2052}, {"sr_RS@latin", 2074}, {"ar", 1025},
    {"bg", 1026},    {"cs", 1029},    {"de", 1031},    {"en", 1033},    {"es", 3082},
    {"fr", 1036},    {"hu", 1038},    {"it", 1040},    {"ja", 1041},    {"ko", 1042},
    {"pl", 1045},    {"pt", 2070},    {"ro", 1048},    {"ru", 1049},    {"sk", 1051},
    {"sr", 2074},    {"th", 1054},    {"tr", 1055},    {"uk", 1058},    {"vi", 1066},
    {"zh", 2052},
};

}  // namespace

uint16_t UninstallLangIdOfLocale(const std::string& locale) {
  // language[_territory][.codeset][@modifier]
  std::string base = locale.substr(0, locale.find_first_of(".@"));
  size_t at = locale.find('@');
  // The modifier keeps its @, so that it can be joined to the base as the table spells it, with a
  // codeset in between dropped.
  std::string modifier = at == std::string::npos ? "" : locale.substr(at);
  std::string lang = base.substr(0, base.find('_'));
  // The order decides: sr_RS.UTF-8@latin is tried as sr_RS@latin, sr_RS and sr, while de_CH has no
  // row and falls through to de, 1031.
  const std::string tries[] = {base + modifier, base, lang};
  for (const auto& t : tries)
    for (const auto& row : kLocales)
      if (!t.empty() && strcasecmp(row.name, t.c_str()) == 0) return row.langId;
  return 1033;
}

uint16_t UninstallDefaultLangId() {
  const char* vars[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  for (const char* v : vars) {
    const char* value = getenv(v);
    // C and POSIX name no language, so the next variable is asked: LC_ALL=C with LANG=de_DE.UTF-8
    // gives 1031.
    if (value && *value && strcmp(value, "C") && strcmp(value, "POSIX"))
      return UninstallLangIdOfLocale(value);
  }
  return 1033;
}

std::string UninstallLanguageIniPath(const std::string& appData, bool legacy) {
  return appData + "/" + (legacy ? UNINSTALL_LEGACY_DATA_SUBFOLDER : UNINSTALL_DATA_SUBFOLDER) +
         "/" + PLAT_LANGUAGE_FILE_NAME;
}

uint16_t UninstallLoadLangId(const std::string& path) {
  uint16_t langId = 0;
  const int rc = PlatLanguageFileRead(path.c_str(), &langId);
  if (rc == PLAT_ERR_NOT_FOUND) return UninstallDefaultLangId();
  // A file that holds no number reads as 0, the neutral language: the
  // English texts.
  return rc == PLAT_OK ? langId : 0;
}
