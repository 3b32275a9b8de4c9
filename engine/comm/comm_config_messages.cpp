// CommConfig: loading, swapping and looking up the message tables.
#include <stdio.h>
#include <string.h>

#include "engine/comm/comm_config.h"
#include "engine/comm/comm_line_source.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// A fresh set that starts with the capacities of the current one, so a
// section missing from the new text keeps its old capacity.
CommMessageTables* FreshTables(const CommMessageTables* current) {
  CommMessageTables* t = CommMessageTablesCreate();
  // Only the capacities are carried over, not the rows, so a capacity can be above zero while its
  // array is still null.
  if (t && current) {
    t->iMaxServerError = current->iMaxServerError;
    t->iMaxServerSuccess = current->iMaxServerSuccess;
    t->iMaxPropertyError = current->iMaxPropertyError;
  }
  return t;
}

void CopyText(char* out, const char* text) { UtilCopyText(out, COMM_MESSAGE_TEXT_SIZE, text); }

// Accepts a null buffer, for callers that want only the result or the level.
void UnknownError(char* out, int32_t code) {
  if (out) snprintf(out, COMM_MESSAGE_TEXT_SIZE, "Unknown Error: %d", code);
}

}  // namespace

// The lock guards retired_ and orders writers; readers take none. The exchange pairs with the
// acquire load in GetMessageTables, so a reader that gets the new pointer also sees its filled
// rows. Each swap keeps one more set in memory until Reset or destruction.
void CommConfig::SwapMessages(CommMessageTables* fresh) {
  std::lock_guard<std::mutex> lock(messageLock_);
  // The old set stays alive: readers and success references may still use it.
  retired_.push_back(messages_.exchange(fresh, std::memory_order_acq_rel));
}

int32_t CommConfig::LoadMessages(CommLineSource* source) {
  CommMessageTables* fresh = FreshTables(GetMessageTables());
  if (!fresh) return -1;
  int32_t result = ParseMessageTables(source, this, fresh);
  // Done even when parsing failed: the set then holds whatever was read, and the caller learns of
  // it from the result.
  SwapMessages(fresh);
  return result;
}

int32_t CommConfig::ReloadMessages(const char* messageText, int32_t lineWidth) {
  if (!messageText || lineWidth < 1) {
    CommMessageTables* empty = FreshTables(GetMessageTables());
    // If no set could be created, the current messages stay in place.
    if (empty) SwapMessages(empty);
    return -1;
  }
  CommLineSource source(messageText, lineWidth);
  return LoadMessages(&source);
}

int32_t CommConfig::GetServerErrorMessage(int32_t code, char* textOut, int32_t* levelOut) const {
  const CommMessageTables* t = GetMessageTables();
  // Has to come before the loop, since iMaxServerError may be carried over from an earlier set
  // while this one has no array. Both outputs are left untouched in this case.
  if (!t->pServerError) return -1;
  for (int32_t i = 0; i < t->iMaxServerError; i++) {
    const ServerErrorInfo& row = t->pServerError[i];
    if (row.iCode != code) continue;
    if (levelOut) *levelOut = row.iLevel;
    CopyText(textOut, row.acText);
    return 0;
  }
  // An unlisted code reports level 0 and a generic text, yet still returns -1.
  if (levelOut) *levelOut = 0;
  UnknownError(textOut, code);
  return -1;
}

int32_t CommConfig::GetPropertyErrorMessage(int32_t code, const char* keyName, const char* commName,
                                            char* textOut) const {
  const CommMessageTables* t = GetMessageTables();
  int32_t commIdx = GetCommIdx(commName);
  // Skipped for an unknown comm, so the search below runs only with two valid indexes.
  int32_t keyIdx = commIdx < 0 ? -1 : GetKeyIdx(keyName, commIdx);
  if (keyIdx >= 0 && t->pPropertyError) {
    for (int32_t i = 0; i < t->iMaxPropertyError; i++) {
      const PropertyErrorInfo& row = t->pPropertyError[i];
      if (row.iCommIdx == commIdx && row.iKeyIdx == keyIdx && row.iCode == code) {
        CopyText(textOut, row.acText);
        return 0;
      }
    }
  }
  // Only codes below 1 get the generic text: -5 gives "Unknown Error: -5", while an unmatched 7
  // leaves textOut as the caller had it.
  if (code < 1) UnknownError(textOut, code);
  return -1;
}

int32_t CommConfig::GetGroupPropertyErrorMessage(int32_t code, const char* subkeyName, const char* groupName,
                                                 const char* commName, char* textOut) const {
  const CommMessageTables* t = GetMessageTables();
  int32_t commIdx = GetCommIdx(commName);
  int32_t groupIdx = commIdx < 0 ? -1 : GetGroupIdx(groupName, commIdx);
  int32_t subkeyIdx = groupIdx < 0 ? -1 : GetGroupKeyIdx(subkeyName, groupIdx, commIdx);
  if (subkeyIdx >= 0 && t->pPropertyError) {
    for (int32_t i = 0; i < t->iMaxPropertyError; i++) {
      const PropertyErrorInfo& row = t->pPropertyError[i];
      // For a subkey the row's iKeyIdx holds the group's index: group 2, subkey 4 of comm 3 needs
      // a row with 3, 2 and 4.
      if (row.iCommIdx == commIdx && row.iKeyIdx == groupIdx && row.iSubkeyIdx >= 0 &&
          row.iSubkeyIdx == subkeyIdx && row.iCode == code) {
        CopyText(textOut, row.acText);
        return 0;
      }
    }
  }
  if (code < 1) UnknownError(textOut, code);
  return -1;
}

const SuccessInfo* CommConfig::GetSuccessEntry(int32_t commIdx) const {
  const CommMessageTables* t = GetMessageTables();
  if (!t->pServerSuccess) return nullptr;
  for (int32_t i = 0; i < t->iMaxServerSuccess; i++) {
    // Points into the set current at the call, so after a language change it still shows the old
    // text.
    if (t->pServerSuccess[i].iCommIdx == commIdx) return &t->pServerSuccess[i];
  }
  return nullptr;
}
