// The engine message table: 709 numbered texts per language, 23 languages
// chosen by the language index (0 English, 1 Portuguese (Brazil), 2 French,
// 3 German, 4 Italian, 5 Japanese, 6 Korean, 7 Spanish, 8 Portuguese,
// 9 Russian, 10 Spanish (Latin America), 11 Thai, 12 Chinese (Traditional),
// 13 Turkish, 14 Vietnamese, 15 Ukrainian, 16 Hungarian, 17 Slovak,
// 18 Bulgarian, 19 Czech, 20 Polish, 21 a second Polish table, 22 Romanian).
// A number means the same message in every language.
//
// The tables are built-in (generated from engine/context/texts) and never
// change, so switching the current language while other threads copy
// texts is safe: a copy reads the table pointer once and finishes from the
// table it started with.
//
// 533 and 534 are the vendor's service telephone numbers, deployment
// settings (empty until set).
#pragma once
#include <stdint.h>

#define ENGINE_TEXT_COUNT 709
#define ENGINE_LANGUAGE_COUNT 23
#define ENGINE_TEXT_BYTES 512  // every buffer a text is copied into

enum EngineTextNumber {
  ENGINE_TEXT_APP_LAUNCHED = 0,
  ENGINE_TEXT_APP_LAUNCH_FAILED = 1,
  ENGINE_TEXT_APP_CLOSED = 4,
  ENGINE_TEXT_APP_CLOSE_FAILED = 5,
  ENGINE_TEXT_NO_PERMISSION = 15,
  ENGINE_TEXT_DEVICE_LIMIT = 184,
  ENGINE_TEXT_DEVICE_EXISTS = 185,
  ENGINE_TEXT_DEVICE_TOO_OLD = 186,
  ENGINE_TEXT_DEVICE_TOO_OLD_TO_BIND = 187,
  ENGINE_TEXT_CHANNEL_FORMAT = 528,
  ENGINE_TEXT_SERVICE_PHONE_1 = 533,
  ENGINE_TEXT_SERVICE_PHONE_2 = 534,
  ENGINE_TEXT_MOTION_FORMAT = 535,
  ENGINE_TEXT_TAMPER_FORMAT = 536,
  ENGINE_TEXT_SUCCESS = 537,
  ENGINE_TEXT_FAILED = 538,
  ENGINE_TEXT_CANCELED = 539,
  ENGINE_TEXT_TIMEOUT = 540,
  ENGINE_TEXT_BUSY = 541,
  ENGINE_TEXT_NO_INTERNET = 542,
  ENGINE_TEXT_CERTIFICATE = 543,
  ENGINE_TEXT_DEVICE_NOT_FOUND = 544,
  ENGINE_TEXT_DEVICE_OFFLINE = 545,
  ENGINE_TEXT_ACCOUNT_LIMIT = 553,
  ENGINE_TEXT_ALREADY_LOGGED_IN = 554,
  ENGINE_TEXT_SERVER_DISCONNECTED = 555,
  ENGINE_TEXT_NETWORK_DISCONNECTED = 556,
  ENGINE_TEXT_LOCKED_OUT = 708,
  ENGINE_TEXT_LAST = 708
};

// Generated data: one table of ENGINE_TEXT_COUNT texts per language index.
extern const char* const* const kEngineTextTables[ENGINE_LANGUAGE_COUNT];

// Makes that language's table current; -1 (nothing changes) for an index
// outside 0..22.
int32_t SelectEngineMessageTable(int32_t languageIndex);
// The current language index.
int32_t GetEngineMessageLanguage();

// Copies text `number` of the current table into buffer (ENGINE_TEXT_BYTES);
// a number above 708 or below 0 gives text 708. 0, -1 for a null buffer.
int32_t GetEngineMessage(char* buffer, int32_t number);
// The same for callers that name a number of the table: a number outside
// 0..708 is refused (-1, an empty text) instead of read past the table.
int32_t GetEngineMessageUnchecked(char* buffer, int32_t number);
// Text `number` of one language's table without copying (valid for the
// program's life); null outside the table.
const char* EngineMessageText(int32_t languageIndex, int32_t number);

// Deployment setting of a service telephone number: which 0 for 533, 1 for
// 534; the text is cut to 31 characters. 0, or -1 for another index.
int32_t SetEngineServicePhone(int32_t which, const char* text);
