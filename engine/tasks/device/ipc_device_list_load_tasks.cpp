// The handler tasks of the device-list loads and removals (see the header).
#include "engine/tasks/device/ipc_device_list_load_tasks.h"

#include <string.h>

#include <new>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/qz_message.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// The load and removal tasks do their work within one Run call, then broadcast the list change and
// post their result. A load also marks its list as no longer loading, in Run or in Cancel, so the
// list does not stay taken by a task that is gone. Both removal tasks go through
// IPCRemoveListedDevice and differ in when they run the change hooks. The cleanup task only
// disconnects devices and posts nothing.
constexpr int32_t kRemoveTextDone = 192;
constexpr int32_t kRemoveTextFailed = 193;
constexpr int32_t kRemoveTextTimeout = 194;
constexpr int32_t kLoadTaskTextDone = 138;
constexpr int32_t kLoadTaskTextFailed = 139;
constexpr int32_t kLoadTaskTextTimeout = 140;
constexpr int32_t kLoadTaskBroadcastList = 2;  // the device list changed
constexpr int32_t kLoadTaskBroadcastLoaded = 8;  // a list load ended

IPCDeviceListContext* LoadTaskListsOf(IPCAPPCONTEXT* context) {
  return context != nullptr ? context->GetDeviceListContext() : nullptr;
}

// Callers must pass a non-null context; each has checked it, or holds a list obtained from it.
// Removals send only the list change, loads also the end of the load.
void BroadcastListLoadChange(IPCAPPCONTEXT* context, bool loaded) {
  context->PostBroadcast(kLoadTaskBroadcastList, 0, 0, 1);
  if (loaded) context->PostBroadcast(kLoadTaskBroadcastLoaded, 0, 0, 1);
}

void RunListRemovalHooks(IPCAPPCONTEXT* context) {
  context->DeviceListChangedHook(nullptr);
  context->ShareListChangedHook(nullptr);
}

}  // namespace

// The sub-code is cleared first because the local removal does not set one, so a caller never
// reads a stale value.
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

// The request id goes along with the list type because the state word holds the id of the task
// that took the list.
void IPCAPPLOADDEVLISTTASK::ReleaseListState() {
  IPCDeviceListContext* lists = LoadTaskListsOf(pContext);
  if (lists != nullptr) lists->ReleaseListState(listType, (int32_t)IPCAPPCONTEXT::GetTaskRequestId(this));
}

int32_t IPCAPPLOADDEVLISTTASK::Run() {
  IPCDeviceListContext* lists = LoadTaskListsOf(pContext);
  if (lists == nullptr) {
    iErrorCode = IPC_ERR;
    PostResultFormatted(kLoadTaskTextDone, kLoadTaskTextFailed, kLoadTaskTextTimeout, -1, -1, -1, nullptr);
    return 0;
  }
  char text[QZMESSAGE::kTextBytes] = {};
  int32_t sub = 0;
  if (listType == IPC_LIST_CLOUD) {
    // An empty groupId is passed as null to select the default group. Only the cloud load uses
    // reloadGroups, and only the local load uses force.
    iErrorCode = pContext->LoadCloudDeviceList(&sub, text, reloadGroups, groupId[0] != '\0' ? groupId : nullptr);
  } else {
    iErrorCode = pContext->LoadLocalDeviceList(&sub, text, listType, force);
  }
  iSubCode = sub;
  // The load ran: its list may be asked for again.
  ReleaseListState();
  // Sent after the release, so a listener that reacts by asking for a new load finds the list
  // free.
  BroadcastListLoadChange(pContext, true);
  if (listType == IPC_LIST_CLOUD)
    lists->RebuildCloudPreviewOrder();
  else
    lists->RebuildLocalPreviewOrder();
  // A cloud load that went well leaves the text to its caller.
  if (text[0] == '\0')
    pContext->SetResultMessage(text, iErrorCode, sub, kLoadTaskTextDone, kLoadTaskTextFailed, kLoadTaskTextTimeout, 0);
  PostResult(text, -1, -1, -1, nullptr);
  return 0;
}

int32_t IPCAPPLOADDEVLISTTASK::Cancel() {
  ReleaseListState();
  return IPCBaseHandlerTask::Cancel();
}

// ---- IPCAppLoadVMSDeviceListTask ----

int32_t IPCAppLoadVMSDeviceListTask::Run() {
  IPCDeviceListContext* lists = LoadTaskListsOf(pContext);
  char text[QZMESSAGE::kTextBytes] = {};
  int32_t sub = 0;
  iErrorCode = pContext != nullptr ? pContext->LoadVMSDeviceList(&sub, text) : IPC_ERR;
  iSubCode = sub;
  // A null context also gives a null list, so this one check covers the broadcast as well.
  if (lists != nullptr) {
    // Cleared whether or not the load succeeded, so a failure does not block the next one.
    lists->SetVMSLoadState(0);
    BroadcastListLoadChange(pContext, true);
    lists->RebuildCloudPreviewOrder();
  }
  PostResult(text, -1, -1, -1, nullptr);
  return 0;
}

// A task cancelled before Run would otherwise leave the load state set.
int32_t IPCAppLoadVMSDeviceListTask::Cancel() {
  IPCDeviceListContext* lists = LoadTaskListsOf(pContext);
  if (lists != nullptr) lists->SetVMSLoadState(0);
  return IPCBaseHandlerTask::Cancel();
}

// ---- IPCAPPREMOVEDEVICESTASK ----

IPCAPPREMOVEDEVICESTASK::IPCAPPREMOVEDEVICESTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                 const DeviceRef* refs, int32_t n)
    : IPCBaseHandlerTask(outRequestId, context) {
  // A count such as 0 or 301 copies nothing and leaves count at 0, which Run reports as
  // IPC_ERR_ARGUMENT.
  if (refs == nullptr || n < 1 || n > IPC_REMOVE_DEVICES_MAX) return;
  devices = new (std::nothrow) DeviceRef[n];
  if (devices == nullptr) return;
  memcpy(devices, refs, sizeof(DeviceRef) * (size_t)n);
  // Set last, so a positive count guarantees an array of that size, even after a failed
  // allocation.
  count = n;
}

IPCAPPREMOVEDEVICESTASK::~IPCAPPREMOVEDEVICESTASK() { delete[] devices; }

int32_t IPCAPPREMOVEDEVICESTASK::Run() {
  if (pContext == nullptr) return IPC_ERR;
  int32_t handled = 0;
  iErrorCode = count > 0 ? IPC_OK : IPC_ERR_ARGUMENT;
  for (int32_t i = 0; i < count; i++) {
    int32_t sub = 0;
    int32_t r = IPCRemoveListedDevice(pContext, devices[i], &sub);
    // Counts attempts, including the one that fails. With three devices and a failure on the
    // second, handled is 2, the third is not touched, and the hooks still run once.
    handled++;
    if (r != IPC_OK) {
      // The devices after the first failure stay as they are.
      iErrorCode = r;
      iSubCode = sub;
      break;
    }
  }
  if (handled > 0) RunListRemovalHooks(pContext);
  BroadcastListLoadChange(pContext, false);
  PostResultFormatted(kRemoveTextDone, kRemoveTextFailed, kRemoveTextTimeout, -1, -1, -1, nullptr);
  return 0;
}

// ---- IPCAPPREMOVEDEVICETASK ----

int32_t IPCAPPREMOVEDEVICETASK::Run() {
  if (pContext == nullptr) return IPC_ERR;
  int32_t sub = 0;
  iErrorCode = IPCRemoveListedDevice(pContext, deviceRef, &sub);
  iSubCode = sub;
  // Here the hooks run only after a successful removal, while the broadcast and the result follow
  // in either case.
  if (iErrorCode == IPC_OK) RunListRemovalHooks(pContext);
  BroadcastListLoadChange(pContext, false);
  PostResultFormatted(kRemoveTextDone, kRemoveTextFailed, kRemoveTextTimeout, -1, -1, -1, nullptr);
  return 0;
}

// ---- IPCDEVICECLEANUPTASK ----

int32_t IPCDEVICECLEANUPTASK::Run() {
  IPCDeviceListContext* lists = LoadTaskListsOf(pContext);
  return lists != nullptr ? lists->DisconnectAll() : 0;
}
