// The request class base: ids, forwarders to the owned engine and JSON path
// walks.
#include "engine/comm/qzwcommhl.h"

#include <stdio.h>
#include <string.h>

#include <cjson/cJSON.h>

#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"
#include "vms-libs/util/qzwlog.h"

// Wraps one communication engine, pComm, which starts null here and is deleted with the object.
// Calls pass straight through to that engine or to its config; without an engine they return a
// fixed fallback: -1 for actions and for reads that fill a buffer, 0 for state questions. The ids
// are kept in the object itself, so they can be set before an engine exists. No method here takes
// the lock by itself: callers bracket their own sequences with Lock and Unlock. The JSON walks at
// the end use neither engine nor lock, only the tree handed in.
QZWCOMMHL::QZWCOMMHL() : lock(), pComm(nullptr), llVmsDeviceId(0), llAltVmsDeviceId(0) {
  acDeviceID[0] = '\0';
  acOrganizationId[0] = '\0';
  UtilMutexCreate(&lock);
}

QZWCOMMHL::~QZWCOMMHL() {
  // The mutex goes first, so no thread may still hold or wait for the lock when the object is
  // destroyed.
  UtilMutexDestroy(&lock);
  delete pComm;
  pComm = nullptr;
}

// ---- Virtual slots ----

int QZWCOMMHL::IsLoggedIn() { return pComm != nullptr ? pComm->IsLoggedIn() : 0; }

int QZWCOMMHL::SetLoggedIn(int flag) { return pComm != nullptr ? pComm->SetLoggedIn(flag) : -1; }

// The base form keeps no reference to the engine and takes no ownership of it, so a result of 0
// does not mean it will be used.
int QZWCOMMHL::SetCloudComm(QZWCOMMUNICATION* engine) {
  (void)engine;
  return 0;
}

int QZWCOMMHL::EnablePush(const char* host, int port, RecordQueue* pushOutQueue, RecordQueue* initOutQueue) {
  if (pComm == nullptr) return -1;
  // The heartbeat period is fixed here; callers cannot choose it.
  return pComm->EnablePush(host, port, pushOutQueue, initOutQueue, QZWCOMMHL_PUSH_HEARTBEAT_MS);
}

int QZWCOMMHL::DisablePush() { return pComm != nullptr ? pComm->DisablePush() : -1; }

int QZWCOMMHL::GetServerErrorMessage(int code, char* textOut, int* levelOut) {
  // The texts come from the config, so an engine without one also gives -1, with textOut and
  // levelOut left unwritten.
  if (pComm == nullptr || pComm->config == nullptr) return -1;
  return pComm->config->GetServerErrorMessage(code, textOut, levelOut);
}

// ---- Ids ----

int QZWCOMMHL::SetDeviceID(const char* text) {
  // A null text leaves the previous id in place; an empty string clears it.
  if (text == nullptr) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_ERROR, "deviceID is null, set error\n");
    return -1;
  }
  // Text longer than the field is cut to fit and still terminated, and the result is 0 all the
  // same.
  snprintf(acDeviceID, sizeof(acDeviceID), "%s", text);
  return 0;
}

int QZWCOMMHL::SetOrganizationId(const char* text) {
  if (text == nullptr) return -1;
  snprintf(acOrganizationId, sizeof(acOrganizationId), "%s", text);
  return 0;
}

int QZWCOMMHL::SetVmsDeviceId(int64_t id) {
  llVmsDeviceId = id;
  return 0;
}

int QZWCOMMHL::SetAltVmsDeviceId(int64_t id) {
  llAltVmsDeviceId = id;
  return 0;
}

// Folds every mutex failure into -1. Call Unlock only after a 0 from here, as Unlock reports 0
// whatever happens.
int QZWCOMMHL::Lock() { return UtilMutexLock(&lock) == 0 ? 0 : -1; }

int QZWCOMMHL::Unlock() {
  UtilMutexUnlock(&lock);
  return 0;
}

int QZWCOMMHL::IsInitialized() { return (pComm != nullptr && pComm->IsInitialized() != 0) ? 1 : 0; }

// ---- Forward mode ----

int QZWCOMMHL::SetVideoForward(int flag) { return pComm != nullptr ? pComm->SetUrlForwardMode(flag != 0 ? 1 : 0) : -1; }

// A nonzero flag wins over mode: (1, 1) sets mode 2, while (1, 0) sets mode 1. The engine holds a
// single mode value, so setting one forward kind replaces the other, and SetVideoForward(0) also
// ends mode 2.
int QZWCOMMHL::SetForwardMode(int mode, int flag) {
  return pComm != nullptr ? pComm->SetUrlForwardMode(flag != 0 ? 2 : mode) : -1;
}

int QZWCOMMHL::IsVideoForward() { return (pComm != nullptr && pComm->GetUrlForwardMode() == 1) ? 1 : 0; }

int QZWCOMMHL::IsCloudAccessForward() { return (pComm != nullptr && pComm->GetUrlForwardMode() == 2) ? 1 : 0; }

// ---- Reply helpers ----

int QZWCOMMHL::GetDataCode(int commId) {
  if (pComm == nullptr) return 0;
  int32_t code = 0;
  // A failed read gives 0, the same answer as a reply whose code is 0 or a missing engine; callers
  // cannot tell these apart.
  if (pComm->GetGroupValueInt(&code, "code", "data", commId, nullptr) != 0) return 0;
  return code;
}

int QZWCOMMHL::GetDataCodeMessage(int commId, char* textOut, int* levelOut) {
  if (textOut == nullptr) return 0;
  int code = GetDataCode(commId);
  // With no code to explain, textOut is left untouched, so the caller should set it to an empty
  // string beforehand.
  if (code == 0) return 0;
  return GetServerErrorMessage(code, textOut, levelOut);
}

// Appends the entries to the text already in out, with '|' between entries but not before the
// first: "x:" with "ab" and "cd" becomes "x:ab|cd". An empty entry still gets its separator. With
// n of 0 or less, out stays as it is and the result is 0.
int QZWCOMMHL::JoinStringList(char* out, const char list[][QZWCOMMHL_LIST_ENTRY_SIZE], int n, int outSize) {
  if (out == nullptr || outSize <= 0 || (n > 0 && list == nullptr)) return -1;
  size_t used = strnlen(out, (size_t)outSize);
  // No terminator within outSize means there is no string to append to.
  if (used >= (size_t)outSize) return -1;
  for (int i = 0; i < n; ++i) {
    // The bounded length covers an entry that fills its whole slot without a terminator.
    size_t len = strnlen(list[i], QZWCOMMHL_LIST_ENTRY_SIZE);
    size_t sep = i > 0 ? 1 : 0;
    // Reaching outSize already fails, since one byte must stay for the terminator. With outSize 8
    // and an empty out, "ab", "cd", "ef" stops at the third entry (5 + 1 + 2 = 8) and leaves
    // "ab|cd".
    if (used + sep + len >= (size_t)outSize) return -1;
    if (sep != 0) out[used++] = '|';
    memcpy(out + used, list[i], len);
    used += len;
    // Terminating after each entry keeps out a valid string when a later one does not fit.
    out[used] = '\0';
  }
  return 0;
}

// ---- Forwarders ----

int QZWCOMMHL::CancelMethod(int commId) { return pComm != nullptr ? pComm->CancelMethod(commId) : -1; }

int QZWCOMMHL::ResetConnections() {
  if (pComm == nullptr) return -1;
  pComm->ResetConnections();
  return 0;
}

int QZWCOMMHL::GetLoginFailInfo(int* code, int* time, int* maxTime) {
  return pComm != nullptr ? pComm->GetLoginFailInfo(code, time, maxTime) : -1;
}
// Without an engine, out is not even terminated, so check the result before reading it. The other
// text getters with an out buffer behave alike.
int QZWCOMMHL::GetCsrfToken(char* out, size_t outSize) {
  return pComm != nullptr ? pComm->GetCsrfToken(out, outSize) : -1;
}
int QZWCOMMHL::GetHost(char* out, size_t outSize) { return pComm != nullptr ? pComm->GetHost(out, outSize) : -1; }
int QZWCOMMHL::GetPassword(char* out, size_t outSize) {
  return pComm != nullptr ? pComm->GetPassword(out, outSize) : -1;
}
int QZWCOMMHL::GetToken(char* out, size_t outSize) { return pComm != nullptr ? pComm->GetToken(out, outSize) : -1; }
int QZWCOMMHL::GetUserName(char* out, size_t outSize) {
  return pComm != nullptr ? pComm->GetUserName(out, outSize) : -1;
}
int QZWCOMMHL::GetPort() { return pComm != nullptr ? pComm->GetPort() : -1; }
// Gives an empty string, not null, when there is no engine.
const char* QZWCOMMHL::GetVmsId() { return pComm != nullptr ? pComm->GetVmsId() : ""; }
int QZWCOMMHL::GetRegionUnchanged() { return pComm != nullptr ? pComm->GetRegionUnchanged() : 0; }
int QZWCOMMHL::SetRegionUnchanged(int flag) { return pComm != nullptr ? pComm->SetRegionUnchanged(flag) : -1; }

// Test for a negative count before using it as a size; -1 here means no engine, not an empty list.
int QZWCOMMHL::GetValueCount(const char* key, int commId, const char* comm) {
  return pComm != nullptr ? pComm->GetValueCount(key, commId, comm) : -1;
}
int QZWCOMMHL::GetGroupValueCount(const char* subkey, const char* group, int commId, const char* comm) {
  return pComm != nullptr ? pComm->GetGroupValueCount(subkey, group, commId, comm) : -1;
}
int QZWCOMMHL::GetGroupValueCountAt(int instance, const char* subkey, const char* group, int commId,
                                    const char* comm) {
  return pComm != nullptr ? pComm->GetGroupValueCountAt(instance, subkey, group, commId, comm) : -1;
}
int QZWCOMMHL::GetDisplayNameAt(char* out, int n, const char* subkey, const char* group, const char* comm) {
  return pComm != nullptr ? pComm->GetDisplayNameAt(out, n, subkey, group, comm) : -1;
}
int QZWCOMMHL::GetMaximumForEntry(int* out, const char* subkey, const char* group, const char* comm) {
  return pComm != nullptr ? pComm->GetMaximumForEntry(out, subkey, group, comm) : -1;
}
int QZWCOMMHL::GetSuccessMessage(int commId, char* textOut, size_t textSize, char* addressOut, size_t addressSize) {
  return pComm != nullptr ? pComm->GetSuccessMessage(commId, textOut, textSize, addressOut, addressSize) : -1;
}
int QZWCOMMHL::GetPropertyErrorMessage(int code, const char* key, const char* comm, char* textOut) {
  if (pComm == nullptr || pComm->config == nullptr) return -1;
  return pComm->config->GetPropertyErrorMessage(code, key, comm, textOut);
}
int QZWCOMMHL::GetGroupPropertyErrorMessage(int code, const char* subkey, const char* group, const char* comm,
                                            char* textOut) {
  if (pComm == nullptr || pComm->config == nullptr) return -1;
  return pComm->config->GetGroupPropertyErrorMessage(code, subkey, group, comm, textOut);
}

// A -1 for a missing engine comes back before textOut is written, so it may hold no message to
// show.
int QZWCOMMHL::ValidateInt(int value, const char* key, const char* comm, char* textOut) {
  return pComm != nullptr ? pComm->ValidateInt(value, key, comm, textOut) : -1;
}
int QZWCOMMHL::ValidateGroupInt(int value, const char* subkey, const char* group, const char* comm, char* textOut) {
  return pComm != nullptr ? pComm->ValidateGroupInt(value, subkey, group, comm, textOut) : -1;
}
int QZWCOMMHL::ValidateChar(const char* value, const char* key, const char* comm, char* textOut) {
  return pComm != nullptr ? pComm->ValidateChar(value, key, comm, textOut) : -1;
}
int QZWCOMMHL::ValidateGroupChar(const char* value, const char* subkey, const char* group, const char* comm,
                                 char* textOut) {
  return pComm != nullptr ? pComm->ValidateGroupChar(value, subkey, group, comm, textOut) : -1;
}
int QZWCOMMHL::ValidateLong(int64_t value, const char* key, const char* comm, char* textOut) {
  return pComm != nullptr ? pComm->ValidateLong(value, key, comm, textOut) : -1;
}
int QZWCOMMHL::ValidateGroupLong(int64_t value, const char* subkey, const char* group, const char* comm,
                                 char* textOut) {
  return pComm != nullptr ? pComm->ValidateGroupLong(value, subkey, group, comm, textOut) : -1;
}

int QZWCOMMHL::SetLoginFailCode(int code) { return pComm != nullptr ? pComm->SetLoginFailCode(code) : -1; }
int QZWCOMMHL::SetBizToken(const char* text) { return pComm != nullptr ? pComm->SetBizToken(text) : -1; }
int QZWCOMMHL::SetCsrfToken(const char* text) { return pComm != nullptr ? pComm->SetCsrfToken(text) : -1; }
int QZWCOMMHL::SetQueryString(const char* text) { return pComm != nullptr ? pComm->SetQueryString(text) : -1; }
int QZWCOMMHL::SetServer(const char* host, int port, const char* serverName) {
  return pComm != nullptr ? pComm->SetServer(host, port, serverName) : -1;
}
int QZWCOMMHL::SetPassword(const char* text) { return pComm != nullptr ? pComm->SetPassword(text) : -1; }
int QZWCOMMHL::SetVmsId(const char* text) { return pComm != nullptr ? pComm->SetVmsId(text) : -1; }
int QZWCOMMHL::SetToken(const char* text) { return pComm != nullptr ? pComm->SetToken(text) : -1; }
int QZWCOMMHL::SetUserName(const char* text) { return pComm != nullptr ? pComm->SetUserName(text) : -1; }

// ---- JSON path walks ----

namespace {

// Follows one object key per level: {"data", "list"} on {"data":{"list":[1,2]}} gives the array. A
// missing or null key ends the walk with null, but a JSON null value is still a node and counts as
// found. The result points into the caller's tree.
const cJSON* Walk(const cJSON* json, int n, const char* const* path) {
  if (json == nullptr || n < 1 || path == nullptr) return nullptr;
  const cJSON* item = json;
  for (int i = 0; i < n && item != nullptr; ++i) {
    item = path[i] != nullptr ? cJSON_GetObjectItem(item, path[i]) : nullptr;
  }
  return item;
}

// Debug line of a walk; values may be secrets, so only their presence shows.
void LogWalk(const char* const* path, int n, int index, const cJSON* found) {
  // Empty strings stand in for unusable paths, because the callers log even when Walk has rejected
  // the arguments.
  const char* first = (path != nullptr && n > 0 && path[0] != nullptr) ? path[0] : "";
  const char* last = (path != nullptr && n > 0 && path[n - 1] != nullptr) ? path[n - 1] : "";
  if (found != nullptr) {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_DEBUG, "[Get]:%s:%s[%d] found\n", first, last, index);
  } else {
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_DEBUG, "[Failed][Get]:%s:%s[%d]\n", first, last, index);
  }
}

}  // namespace

int QZWCOMMHL::GetJsonArraySize(const cJSON* json, int n, const char* const* path) {
  const cJSON* item = Walk(json, n, path);
  // Counts children of whatever node is found, so an object gives its number of members. A missing
  // path and an empty array both give 0.
  return item != nullptr ? cJSON_GetArraySize(item) : 0;
}

cJSON* QZWCOMMHL::GetJsonItem(const cJSON* json, int n, const char* const* path) {
  const cJSON* item = Walk(json, n, path);
  LogWalk(path, n, 0, item);
  // The const is dropped for the caller's convenience only: the node still belongs to the tree,
  // must not be deleted on its own and is gone once the tree is freed.
  return const_cast<cJSON*>(item);
}

cJSON* QZWCOMMHL::GetJsonArrayItem(const cJSON* json, int n, const char* const* path, int index) {
  const cJSON* item = Walk(json, n, path);
  // An index past the end gives null as well. cJSON keeps children in a linked list, so each call
  // walks from the front, which adds up when looping over a long array.
  const cJSON* child = (item != nullptr && index >= 0) ? cJSON_GetArrayItem(item, index) : nullptr;
  LogWalk(path, n, index, child);
  return const_cast<cJSON*>(child);
}
