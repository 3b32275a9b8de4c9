// The device-list context: construction, locks, state words and the state
// changes over the whole array.
#include "engine/context/ipc_device_list_context.h"

#include <string.h>

#include <new>

#include "engine/context/ipc_result.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

const char kVmsDefaultError[] = "VMS service request error. Please try again later.";

// The range matches the three entries of loadStates, so callers test it before indexing the array
// or shifting a bit. The transient list types 3 and 4 have no load state.
bool IsStateType(int32_t type) { return type >= 0 && type <= 2; }

}  // namespace

IPCDeviceListContext::IPCDeviceListContext() {
  IPCGroupTreeNode::CreateRoot(&cloudRoot);
  IPCGroupTreeNode::CreateRoot(&localRoot);
  UtilMutexCreate(&listLock);
  UtilMutexCreate(&lanLock);
  UtilMutexCreate(&groupLock);
  UtilMutexCreate(&playingLock);
  UtilMutexCreate(&vmsLock);
  UtilMutexCreate(&cloudOrderLock);
  UtilMutexCreate(&localOrderLock);
  UtilMutexCreate(&pauseLock);
  WaitEventCreate(&pauseEvent);
  lanTable = new (std::nothrow) IPCLanDeviceEntry[IPC_LAN_TABLE_ENTRIES];
  if (lanTable != nullptr) {
    memset(lanTable, 0, sizeof(IPCLanDeviceEntry) * IPC_LAN_TABLE_ENTRIES);
    // Zeroed memory alone would not do: an empty slot is marked by list state -1, and a walk over
    // the table ends at the first one.
    for (int32_t i = 0; i < IPC_LAN_TABLE_ENTRIES; i++) lanTable[i].listState = -1;
  }
}

// The locks are destroyed before the lists are cleared and none is taken here, so no other thread
// may still be using the context.
IPCDeviceListContext::~IPCDeviceListContext() {
  UtilMutexDestroy(&listLock);
  UtilMutexDestroy(&lanLock);
  UtilMutexDestroy(&groupLock);
  UtilMutexDestroy(&playingLock);
  UtilMutexDestroy(&vmsLock);
  UtilMutexDestroy(&cloudOrderLock);
  UtilMutexDestroy(&localOrderLock);
  WaitEventDestroy(&pauseEvent);
  UtilMutexDestroy(&pauseLock);
  delete[] lanTable;
  cloudOrder.Clear();
  localOrder.Clear();
  playingList.Clear();
  siteList.Clear();
  deviceList.Clear();  // drops the array's references
  DeleteGroupTree(&cloudRoot);
  DeleteGroupTree(&localRoot);
}

// The pointer is only borrowed; the destructor does not free it.
int32_t IPCDeviceListContext::SetContext(IPCAPPCONTEXT* context) {
  pContext = context;
  return 0;
}

int32_t IPCDeviceListContext::SetDatabase(IPCSqlite* database) {
  pDatabase = database;
  return 0;
}

// ---- Locks ----

int32_t IPCDeviceListContext::Lock() { return UtilMutexLock(&listLock) == 0 ? 0 : -1; }
int32_t IPCDeviceListContext::Unlock() {
  UtilMutexUnlock(&listLock);
  return 0;
}
int32_t IPCDeviceListContext::LockGroups() { return UtilMutexLock(&groupLock) == 0 ? 0 : -1; }
int32_t IPCDeviceListContext::UnlockGroups() {
  UtilMutexUnlock(&groupLock);
  return 0;
}
int32_t IPCDeviceListContext::LockLanTable() { return UtilMutexLock(&lanLock) == 0 ? 0 : -1; }
int32_t IPCDeviceListContext::UnlockLanTable() {
  UtilMutexUnlock(&lanLock);
  return 0;
}
int32_t IPCDeviceListContext::LockPlayingList() { return UtilMutexLock(&playingLock) == 0 ? 0 : -1; }
int32_t IPCDeviceListContext::UnlockPlayingList() {
  UtilMutexUnlock(&playingLock);
  return 0;
}
int32_t IPCDeviceListContext::LockVMSRequest() { return UtilMutexLock(&vmsLock) == 0 ? 0 : -1; }
int32_t IPCDeviceListContext::UnlockVMSRequest() {
  UtilMutexUnlock(&vmsLock);
  return 0;
}

// ---- State words ----

int32_t IPCDeviceListContext::ResetVMSRegionState() {
  vmsRegionState.last = -1;
  vmsRegionState.number = -1;
  return 0;
}

int32_t IPCDeviceListContext::ResetVMSRequestError() {
  vmsResult.code = -1;
  vmsResult.text[0] = '\0';
  return 0;
}

// The code is -1 just as after a reset, so only the text tells the two states apart.
int32_t IPCDeviceListContext::SetVMSRequestErrorDefault() {
  vmsResult.code = -1;
  UtilCopyText(vmsResult.text, sizeof(vmsResult.text), kVmsDefaultError);
  return 0;
}

int32_t IPCDeviceListContext::SetVMSLoadState(int32_t value) {
  vmsLoadState.store(value);
  return 0;
}

int32_t IPCDeviceListContext::GetListState(int32_t type) const {
  return IsStateType(type) ? loadStates[type].load() : 0;
}

int32_t IPCDeviceListContext::SetListState(int32_t value, int32_t type) {
  // A plain store replaces whatever request id is in the word, unlike the claim and release below,
  // which check it first.
  if (IsStateType(type)) loadStates[type].store(value);
  return 0;
}

int32_t IPCDeviceListContext::ClaimListState(int32_t type, int32_t requestId) {
  if (!IsStateType(type)) return IPC_ERR;
  int32_t expected = 0;
  // Suppose the word is 0: a claim with id 17 stores 17, and a second claim with 18 then gets
  // IPC_ERR_PENDING and leaves 17 in place. The id must not be 0, as the word would still look
  // free after the claim.
  return loadStates[type].compare_exchange_strong(expected, requestId) ? IPC_OK : IPC_ERR_PENDING;
}

int32_t IPCDeviceListContext::ReleaseListState(int32_t type, int32_t requestId) {
  if (!IsStateType(type)) return 0;
  int32_t expected = requestId;
  // If load 17 was released and load 18 has claimed the word since, a late release of 17 finds 18,
  // changes nothing and returns 0.
  return loadStates[type].compare_exchange_strong(expected, 0) ? 1 : 0;
}

int32_t IPCDeviceListContext::IsListLoaded(int32_t type) const {
  return IsStateType(type) && (loadedBits.load() & (1 << type)) != 0 ? 1 : 0;
}

int32_t IPCDeviceListContext::SetListLoaded(int32_t on, int32_t type) {
  if (IsStateType(type)) SetLoadedBits(on, 1 << type);
  return 0;
}

// The mask may carry several bits and is not range-checked. Each change is one atomic step, so
// bits set by other threads are not lost: with 5 loaded, switching off mask 4 leaves 1.
int32_t IPCDeviceListContext::SetLoadedBits(int32_t on, int32_t mask) {
  if (on != 0)
    loadedBits.fetch_or(mask);
  else
    loadedBits.fetch_and(~mask);
  return 0;
}

int32_t IPCDeviceListContext::SetLocked(int32_t value) {
  // The lock is not re-entrant, so a caller that already holds the device-list lock must not come
  // here.
  UtilMutexHold hold(&listLock);
  deviceList.extra = value;
  return 0;
}

int32_t IPCDeviceListContext::GetBusy() {
  UtilMutexHold hold(&listLock);
  return static_cast<int32_t>(deviceList.extra);
}

// ---- State changes ----

int32_t IPCDeviceListContext::ClearDevices(int32_t lock) {
  // A caller passing 0 must already hold the device-list lock.
  if (lock != 0 && Lock() != 0) return IPC_ERR;
  databaseLoaded.store(0);
  loadedBits.store(0);
  deviceList.Clear();
  if (lock != 0) Unlock();
  return 0;
}

int32_t IPCDeviceListContext::ClearCloudDevicesForReload(int32_t lock) {
  if (lock != 0 && Lock() != 0) return IPC_ERR;
  int32_t dropped = 0;
  // Walking down from the last index means a removal does not shift any record still to be
  // visited.
  for (int32_t i = deviceList.Count() - 1; i >= 0; i--) {
    IPCDEVICE* d = deviceList.Get(i);
    // This must precede the test below, which asks whether any list still has the record. A
    // reference count of 1 is the array's own, so a higher count means someone else holds it and
    // it stays.
    d->SetListOnline(-1, IPC_LIST_CLOUD);
    // Nothing is saved here: the stored row is what the reload reads.
    if (d->GetListState() != 0 || d->GetRefCount() > 1) continue;
    deviceList.RemoveAt(i);
    dropped++;
  }
  databaseLoaded.store(0);
  SetListLoaded(0, IPC_LIST_CLOUD);
  if (lock != 0) Unlock();
  return dropped;
}

// Records stay in the array even though they are now in no list; DisconnectAll is what drops them.
int32_t IPCDeviceListContext::ClearAllListStates(int32_t lock) {
  if (lock != 0 && Lock() != 0) return IPC_ERR;
  for (int32_t i = 0; i < deviceList.Count(); i++) deviceList.Get(i)->SetListOnline(-1, IPC_LIST_ALL);
  if (lock != 0) Unlock();
  return 0;
}

int32_t IPCDeviceListContext::ResetCloudDeviceStates() {
  UtilMutexHold hold(&listLock);
  for (int32_t i = 0; i < deviceList.Count(); i++) {
    IPCDEVICE* d = deviceList.Get(i);
    // State 0 is present but offline, while -1 is absent. Without the membership test, records of
    // other lists would be entered in the cloud list.
    if (d->IsInList(IPC_LIST_CLOUD) != 0) d->SetListOnline(0, IPC_LIST_CLOUD);
  }
  return 0;
}

int32_t IPCDeviceListContext::ClearSharedInDevices() {
  UtilMutexHold hold(&listLock);
  for (int32_t i = 0; i < deviceList.Count(); i++) {
    IPCDEVICE* d = deviceList.Get(i);
    if (d->IsSharedIn(IPC_LIST_CLOUD) == 0) continue;
    d->ClearShareState();
    // The record leaves only the cloud list and keeps its place in the array, so the upward walk
    // skips nothing.
    d->SetListOnline(-1, IPC_LIST_CLOUD);
  }
  return 0;
}

int32_t IPCDeviceListContext::ClearDeviceKeyText(int32_t number, int64_t key) {
  for (int32_t i = 0; i < deviceList.Count(); i++) {
    IPCDEVICE* d = deviceList.Get(i);
    if (d->GetState()->basic.vmsRegionKey != key) continue;
    // With number 2, a record whose key matches but whose tag is 3 is left alone; with -1 the key
    // alone decides.
    if (number != -1 && d->GetVmsTag() != number) continue;
    d->SetCloudDeviceID("");
  }
  return 0;
}

int32_t IPCDeviceListContext::ClearPlayingDeviceList(int32_t lock) {
  if (lock != 0 && LockPlayingList() != 0) return IPC_ERR;
  playingList.Clear();
  if (lock != 0) UnlockPlayingList();
  return 0;
}
