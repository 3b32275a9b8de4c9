// The handler tasks of the device-list loads and removals (see the header).
#include "engine/tasks/ipc_device_list_load_tasks.h"

#include <string.h>

#include <new>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/qz_message.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

constexpr int32_t kTextRemoved = 192;
constexpr int32_t kTextRemoveFailed = 193;
constexpr int32_t kTextRemoveTimeout = 194;
constexpr int32_t kTextListLoaded = 138;
constexpr int32_t kTextListFailed = 139;
constexpr int32_t kTextListTimeout = 140;
constexpr int32_t kBroadcastDeviceList = 2;  // the device list changed
constexpr int32_t kBroadcastListLoaded = 8;  // a list load ended

IPCDeviceListContext* ListsOf(IPCAPPCONTEXT* context) {
  return context != nullptr ? context->GetDeviceListContext() : nullptr;
}

// The context must not be null; callers test it first. The change is posted before the end of the
// load, in that order.
void BroadcastListChanged(IPCAPPCONTEXT* context, bool loaded) {
  context->PostBroadcast(kBroadcastDeviceList, 0, 0, 1);
  if (loaded) context->PostBroadcast(kBroadcastListLoaded, 0, 0, 1);
}

void RunRemovalHooks(IPCAPPCONTEXT* context) {
  context->DeviceListChangedHook(nullptr);
  context->ShareListChangedHook(nullptr);
}

}  // namespace

// Any list type other than the cloud one takes the local path, which has no sub-code: there
// *subCode stays at the 0 set here.
int32_t IPCRemoveListedDevice(IPCAPPCONTEXT* context, const DeviceRef& ref, int32_t* subCode) {
  if (subCode != nullptr) *subCode = 0;
  if (context == nullptr) return IPC_ERR;
  if (ref.iListType != IPC_LIST_CLOUD) return context->RemoveLocalDevice(&ref);
  return context->RemoveCloudDevice(subCode, &ref);
}

// ---- IPCAPPLOADDEVLISTTASK ----

IPCAPPLOADDEVLISTTASK::IPCAPPLOADDEVLISTTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, int32_t type,
                                             int32_t reload, const char* group, int32_t forceLoad)
    : IPCBaseHandlerTask(outRequestId, context), listType(type), reloadGroups(reload), force(forceLoad) {
  if (group != nullptr) UtilCopyText(groupId, sizeof(groupId), group);
}

void IPCAPPLOADDEVLISTTASK::ReleaseListState() {
  IPCDeviceListContext* lists = ListsOf(pContext);
  // The task's own request id goes along with the list type, so the release names the load it
  // belongs to.
  if (lists != nullptr) lists->ReleaseListState(listType, (int32_t)IPCAPPCONTEXT::GetTaskRequestId(this));
}

int32_t IPCAPPLOADDEVLISTTASK::Run() {
  IPCDeviceListContext* lists = ListsOf(pContext);
  // Nothing was loaded and there is no list state to release, but the requester still gets its one
  // result.
  if (lists == nullptr) {
    iErrorCode = IPC_ERR;
    PostResultFormatted(kTextListLoaded, kTextListFailed, kTextListTimeout, -1, -1, -1, nullptr);
    return 0;
  }
  // Doubles as a signal: a loader that writes a text decides the message, while one that leaves it
  // empty gets the standard text for the code further down.
  char text[QZMESSAGE::kTextBytes] = {};
  int32_t sub = 0;
  if (listType == IPC_LIST_CLOUD) {
    iErrorCode = pContext->LoadCloudDeviceList(&sub, text, reloadGroups, groupId[0] != '\0' ? groupId : nullptr);
  } else {
    iErrorCode = pContext->LoadLocalDeviceList(&sub, text, listType, force);
  }
  iSubCode = sub;
  // The load ran: its list may be asked for again.
  ReleaseListState();
  // Sent after a failed load too. It has to follow the release, so that a listener who answers by
  // asking for the list again finds its state free.
  BroadcastListChanged(pContext, true);
  if (listType == IPC_LIST_CLOUD)
    lists->RebuildCloudPreviewOrder();
  else
    lists->RebuildLocalPreviewOrder();
  // A cloud load that went well leaves the text to its caller.
  if (text[0] == '\0')
    pContext->SetResultMessage(text, iErrorCode, sub, kTextListLoaded, kTextListFailed, kTextListTimeout, 0);
  // The text is ready by now, so it is posted as it stands; PostResultFormatted would build one
  // from the codes and lose the loader's own.
  PostResult(text, -1, -1, -1, nullptr);
  return 0;
}

int32_t IPCAPPLOADDEVLISTTASK::Cancel() {
  // A task cancelled before its Run never reaches the release there, and the list would stay
  // marked as loading.
  ReleaseListState();
  return IPCBaseHandlerTask::Cancel();
}

// ---- IPCAppLoadVMSDeviceListTask ----

int32_t IPCAppLoadVMSDeviceListTask::Run() {
  IPCDeviceListContext* lists = ListsOf(pContext);
  char text[QZMESSAGE::kTextBytes] = {};
  int32_t sub = 0;
  // Without a context the task ends with IPC_ERR and an empty text, as only the loader writes one
  // here.
  iErrorCode = pContext != nullptr ? pContext->LoadVMSDeviceList(&sub, text) : IPC_ERR;
  iSubCode = sub;
  if (lists != nullptr) {
    // Reset whether the load succeeded or failed, and before the broadcast, so that a listener
    // does not find the load still marked as running.
    lists->SetVMSLoadState(0);
    BroadcastListChanged(pContext, true);
    lists->RebuildCloudPreviewOrder();
  }
  PostResult(text, -1, -1, -1, nullptr);
  return 0;
}

int32_t IPCAppLoadVMSDeviceListTask::Cancel() {
  IPCDeviceListContext* lists = ListsOf(pContext);
  if (lists != nullptr) lists->SetVMSLoadState(0);
  return IPCBaseHandlerTask::Cancel();
}

// ---- IPCAPPREMOVEDEVICESTASK ----

IPCAPPREMOVEDEVICESTASK::IPCAPPREMOVEDEVICESTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                 const DeviceRef* refs, int32_t n)
    : IPCBaseHandlerTask(outRequestId, context) {
  if (refs == nullptr || n < 1 || n > IPC_REMOVE_DEVICES_MAX) return;
  devices = new (std::nothrow) DeviceRef[n];
  if (devices == nullptr) return;
  // A private copy, because Run comes later on another thread and the caller's array may be gone
  // by then. The byte copy requires DeviceRef to stay trivially copyable.
  memcpy(devices, refs, sizeof(DeviceRef) * (size_t)n);
  // Set last, so that count never covers entries that were not allocated and copied; the early
  // returns above leave it alone.
  count = n;
}

IPCAPPREMOVEDEVICESTASK::~IPCAPPREMOVEDEVICESTASK() { delete[] devices; }

int32_t IPCAPPREMOVEDEVICESTASK::Run() {
  if (pContext == nullptr) return IPC_ERR;
  int32_t handled = 0;
  // An empty list skips the loop and reports the argument error; otherwise the code stays IPC_OK
  // until a removal fails.
  iErrorCode = count > 0 ? IPC_OK : IPC_ERR_ARGUMENT;
  for (int32_t i = 0; i < count; i++) {
    int32_t sub = 0;
    int32_t r = IPCRemoveListedDevice(pContext, devices[i], &sub);
    handled++;
    if (r != IPC_OK) {
      // The devices after the first failure stay as they are.
      iErrorCode = r;
      iSubCode = sub;
      break;
    }
  }
  // handled counts attempts, not successes. With three devices and a failure on the second it is
  // 2: the first is gone, the third was never tried, and the hooks run because the lists may have
  // changed.
  if (handled > 0) RunRemovalHooks(pContext);
  BroadcastListChanged(pContext, false);
  PostResultFormatted(kTextRemoved, kTextRemoveFailed, kTextRemoveTimeout, -1, -1, -1, nullptr);
  return 0;
}

// ---- IPCAPPREMOVEDEVICETASK ----

int32_t IPCAPPREMOVEDEVICETASK::Run() {
  if (pContext == nullptr) return IPC_ERR;
  int32_t sub = 0;
  iErrorCode = IPCRemoveListedDevice(pContext, deviceRef, &sub);
  iSubCode = sub;
  // With a single device a failure means no removal to follow up, so the hooks run on success
  // only; the broadcast below goes out either way.
  if (iErrorCode == IPC_OK) RunRemovalHooks(pContext);
  BroadcastListChanged(pContext, false);
  PostResultFormatted(kTextRemoved, kTextRemoveFailed, kTextRemoveTimeout, -1, -1, -1, nullptr);
  return 0;
}

// ---- IPCDEVICECLEANUPTASK ----

int32_t IPCDEVICECLEANUPTASK::Run() {
  // Posts no result message: what DisconnectAll returns is handed back as Run's own value, or 0
  // when there are no lists.
  IPCDeviceListContext* lists = ListsOf(pContext);
  return lists != nullptr ? lists->DisconnectAll() : 0;
}
