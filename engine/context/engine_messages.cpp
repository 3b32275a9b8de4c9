#include "engine/context/engine_messages.h"

#include <string.h>

#include <atomic>
#include <mutex>

#include "engine/context/ipc_result.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

std::atomic<int32_t> currentLanguage{0};

// The two telephone numbers: set at start-up, read by any thread.
std::mutex phoneMutex;
char servicePhones[2][32] = {};

void CopyText(char* buffer, const char* text) {
  // Every built-in text is shorter than the buffer (checked when the table
  // is compiled); the bound keeps that true for anything else.
  UtilCopyText(buffer, ENGINE_TEXT_BYTES, text);
}

int32_t CopyNumber(char* buffer, int32_t number) {
  if (number == ENGINE_TEXT_SERVICE_PHONE_1 || number == ENGINE_TEXT_SERVICE_PHONE_2) {
    std::lock_guard<std::mutex> hold(phoneMutex);
    CopyText(buffer, servicePhones[number - ENGINE_TEXT_SERVICE_PHONE_1]);
    return 0;
  }
  // One read of the index: a language switch meanwhile does not mix tables.
  const char* const* table = kEngineTextTables[currentLanguage.load(std::memory_order_acquire)];
  CopyText(buffer, table[number]);
  return 0;
}

}  // namespace

int32_t SelectEngineMessageTable(int32_t languageIndex) {
  if (languageIndex < 0 || languageIndex >= ENGINE_LANGUAGE_COUNT) return IPC_ERR;
  currentLanguage.store(languageIndex, std::memory_order_release);
  return 0;
}

int32_t GetEngineMessageLanguage() { return currentLanguage.load(std::memory_order_acquire); }

int32_t GetEngineMessage(char* buffer, int32_t number) {
  if (buffer == nullptr) return IPC_ERR;
  if (number < 0 || number > ENGINE_TEXT_LAST) number = ENGINE_TEXT_LAST;
  return CopyNumber(buffer, number);
}

int32_t GetEngineMessageUnchecked(char* buffer, int32_t number) {
  if (buffer == nullptr) return IPC_ERR;
  if (number < 0 || number > ENGINE_TEXT_LAST) {
    buffer[0] = '\0';
    return IPC_ERR;
  }
  return CopyNumber(buffer, number);
}

const char* EngineMessageText(int32_t languageIndex, int32_t number) {
  if (languageIndex < 0 || languageIndex >= ENGINE_LANGUAGE_COUNT) return nullptr;
  if (number < 0 || number > ENGINE_TEXT_LAST) return nullptr;
  return kEngineTextTables[languageIndex][number];
}

int32_t SetEngineServicePhone(int32_t which, const char* text) {
  if (which < 0 || which > 1) return IPC_ERR;
  std::lock_guard<std::mutex> hold(phoneMutex);
  UtilCopyText(servicePhones[which], sizeof(servicePhones[which]), text);
  return 0;
}
