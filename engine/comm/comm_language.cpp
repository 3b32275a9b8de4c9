// Locale names of the language indexes.
#include "engine/comm/comm_language.h"

#include <string.h>

namespace {
// The position of a name is its language index, so the order must follow CommLanguageIndex:
// COMM_LANG_ES_MX is 7 and kLocales[7] is "es_MX". A name left out shifts the later ones and
// leaves a null at the end for strcmp.
const char* const kLocales[COMM_LANGUAGE_COUNT] = {
    "en_US", "pt_BR", "fr_FR", "de_DE", "it_IT", "ja_JP", "ko_KR", "es_MX", "pt_PT", "ru_RU", "es_ES", "th_TH",
    "zh_TW", "tr_TR", "vi_VN", "uk_UA", "hu_HU", "sk_SK", "bg_BG", "cs_CZ", "pl_PL", "sr_SR", "ro_RO",
};
}  // namespace

const char* CommLanguageLocale(int32_t index) {
  if (index < 0 || index >= COMM_LANGUAGE_COUNT) return nullptr;
  return kLocales[index];
}

int32_t CommLanguageFromLocale(const char* locale) {
  if (!locale) return -1;
  for (int32_t i = 0; i < COMM_LANGUAGE_COUNT; i++)
    if (strcmp(kLocales[i], locale) == 0) return i;
  return -1;
}
