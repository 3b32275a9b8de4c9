// The enterprise list context: its copies, clears and the current
// organisation.
#include "engine/context/enterprise_list_context.h"

#include <string.h>

#include "vms-libs/util/util_text_copy.h"

IPCAppEnterprise_s IPCEnterpriseFromReply(const QZWEnterprises_s& from) {
  // Zeroing the entry first is what leaves reserved empty, as no line below writes it.
  IPCAppEnterprise_s e{};
  UtilCopyText(e.vmsId, sizeof(e.vmsId), from.vmsId);
  UtilCopyText(e.vmsName, sizeof(e.vmsName), from.vmsName);
  UtilCopyText(e.onlineStatus, sizeof(e.onlineStatus), from.onlineStatus);
  UtilCopyText(e.ownerAccountId, sizeof(e.ownerAccountId), from.ownerAccountId);
  UtilCopyText(e.timeZone, sizeof(e.timeZone), from.timeZone);
  UtilCopyText(e.url, sizeof(e.url), from.url);
  e.local = from.local;
  e.dstEnable = from.dstEnable;
  e.dstOffset = from.dstOffset;
  e.dstStartMonth = from.dstStartMonth;
  e.dstStartSerial = from.dstStartSerial;
  e.dstStartDay = from.dstStartDay;
  e.dstStartHour = from.dstStartHour;
  e.dstStartMinute = from.dstStartMinute;
  e.dstEndMonth = from.dstEndMonth;
  e.dstEndSerial = from.dstEndSerial;
  e.dstEndDay = from.dstEndDay;
  e.dstEndHour = from.dstEndHour;
  e.dstEndMinute = from.dstEndMinute;
  return e;
}

bool EnterpriseListContext::SetContext(IPCAPPCONTEXT* context) {
  owner = context;
  return true;
}

// Pair it with Unlock on the same thread, because a std::mutex must be released by the thread that
// locked it. The result is a constant true and needs no check.
bool EnterpriseListContext::Lock() {
  lock.lock();
  return true;
}

bool EnterpriseListContext::Unlock() {
  lock.unlock();
  return true;
}

// Takes no lock. The result points into the list, so the caller must hold the lock until it has
// finished with the entry, not just during the call. Ids are matched exactly, including case.
const IPCAppEnterprise_s* EnterpriseListContext::FindEnterprise(const char* vmsId) const {
  if (vmsId == nullptr) return nullptr;
  for (int32_t i = 0; i < enterprises.Count(); ++i) {
    if (strcmp(enterprises.Get(i)->vmsId, vmsId) == 0) return enterprises.Get(i);
  }
  return nullptr;
}

// Pass false inside a Lock/Unlock bracket, since locking a std::mutex again on the same thread is
// undefined behaviour. Only the list is emptied: current, the role, the key and the request
// outcome keep their values.
bool EnterpriseListContext::ClearEnterprises(bool takeLock) {
  if (takeLock) Lock();
  enterprises.Clear();
  if (takeLock) Unlock();
  return true;
}

int32_t EnterpriseListContext::CopyEnterpriseList(std::vector<IPCAppEnterprise_s>* out) {
  if (out == nullptr) return 0;
  std::lock_guard<std::mutex> hold(lock);
  IPCListCopyOut(enterprises, out);
  // The count is read before the guard releases the lock, so it matches the copy just made. A 0
  // can also mean a null out.
  return enterprises.Count();
}

bool EnterpriseListContext::CopyCurrentEnterpriseId(char* out, size_t size) {
  if (out == nullptr || size == 0) return false;
  std::lock_guard<std::mutex> hold(lock);
  // This goes by position in the list, not by what SetCurrentEnterprise stored in current. With
  // currentIndex at 0, a list of "a" and "b" gives "a".
  const IPCAppEnterprise_s* currentEntry = enterprises.Get(currentIndex);
  if (currentEntry == nullptr) return false;
  UtilCopyText(out, size, currentEntry->vmsId);
  return true;
}

IPCAppEnterprise_s EnterpriseListContext::CopyCurrentEnterprise() {
  std::lock_guard<std::mutex> hold(lock);
  return current;
}

std::string EnterpriseListContext::CopyUserRole() {
  std::lock_guard<std::mutex> hold(lock);
  return userRole;
}

std::string EnterpriseListContext::CopyTempKey() {
  std::lock_guard<std::mutex> hold(lock);
  return tempKey;
}

IPCVmsRequestError EnterpriseListContext::CopyRequestError() {
  std::lock_guard<std::mutex> hold(lock);
  return requestError;
}

// Static and without a lock: for the context's own record, reached through GetRequestError, the
// caller must hold the lock. ResetRequestError sets the same code of -1 but leaves the message
// empty.
int32_t EnterpriseListContext::SetRequestErrorDefault(IPCVmsRequestError* record) {
  if (record == nullptr) return -1;
  record->code = -1;
  record->message = IPC_VMS_REQUEST_ERROR_TEXT;
  return 0;
}

int32_t EnterpriseListContext::ResetRequestError(IPCVmsRequestError* record) {
  if (record == nullptr) return -1;
  record->code = -1;
  record->message.clear();
  return 0;
}

int32_t EnterpriseListContext::ClearText(std::string* text) {
  if (text == nullptr) return -1;
  text->clear();
  return 0;
}

bool EnterpriseListContext::SetCurrentEnterprise(const QZWEnterprises_s& from, const char* address) {
  std::lock_guard<std::mutex> hold(lock);
  UtilCopyText(current.vmsId, sizeof(current.vmsId), from.vmsId);
  UtilCopyText(current.vmsName, sizeof(current.vmsName), from.vmsName);
  UtilCopyText(current.onlineStatus, sizeof(current.onlineStatus), from.onlineStatus);
  UtilCopyText(current.ownerAccountId, sizeof(current.ownerAccountId), from.ownerAccountId);
  UtilCopyText(current.timeZone, sizeof(current.timeZone), from.timeZone);
  // The address comes from the caller and not from the record's own url; null stores an empty
  // text. The daylight-saving fields are not written here and stay zero in current.
  UtilCopyText(current.url, sizeof(current.url), address != nullptr ? address : "");
  current.local = from.local;
  return true;
}
