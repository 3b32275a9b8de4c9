// The 23 interface languages, by the engine's language index. The message
// tables of every module come as one text per index.
#pragma once
#include <stdint.h>

enum CommLanguageIndex {
  COMM_LANG_EN_US = 0,
  COMM_LANG_PT_BR = 1,
  COMM_LANG_FR_FR = 2,
  COMM_LANG_DE_DE = 3,
  COMM_LANG_IT_IT = 4,
  COMM_LANG_JA_JP = 5,
  COMM_LANG_KO_KR = 6,
  COMM_LANG_ES_MX = 7,
  COMM_LANG_PT_PT = 8,
  COMM_LANG_RU_RU = 9,
  COMM_LANG_ES_ES = 10,
  COMM_LANG_TH_TH = 11,
  COMM_LANG_ZH_TW = 12,
  COMM_LANG_TR_TR = 13,
  COMM_LANG_VI_VN = 14,
  COMM_LANG_UK_UA = 15,
  COMM_LANG_HU_HU = 16,
  COMM_LANG_SK_SK = 17,
  COMM_LANG_BG_BG = 18,
  COMM_LANG_CS_CZ = 19,
  COMM_LANG_PL_PL = 20,
  COMM_LANG_SR_SR = 21,
  COMM_LANG_RO_RO = 22,
  COMM_LANGUAGE_COUNT = 23
};

// The locale name of an index ("en_US", ...), or null out of range.
const char* CommLanguageLocale(int32_t index);
// The index of a locale name, or -1.
int32_t CommLanguageFromLocale(const char* locale);
