// The request functions of the device-list loads and removals, and the
// list hooks the add, remove and share tasks call.
#include "engine/context/ipc_app_context.h"

#include <new>

#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/share_list_context.h"
#include "engine/tasks/device/ipc_device_list_load_tasks.h"
#include "vms-libs/util/qzwlog.h"

namespace {

constexpr int32_t kListPushShares = 2;      // the push kind of share changes
constexpr int32_t kListBroadcastShares = 3;  // the shares changed

}  // namespace

// A list's state is 0 when free, otherwise the request id of the load that holds it. The task is
// made first to have an id, then the list is claimed with it, then the task is posted, so the list
// is held before the load can start.
int32_t IPCAPPCONTEXT::AppReqLoadDevList(uint32_t* outId, int32_t listType, int32_t reloadGroups,
                                         const char* groupId, int32_t force) {
  IPCDeviceListContext* lists = GetDeviceListContext();
  if (lists == nullptr || listType < IPC_LIST_CLOUD || listType > IPC_LIST_DIRECT) return IPC_ERR;
  // Spares making a task while a load is plainly running; the state can still change before the
  // claim below.
  if (lists->GetListState(listType) != 0) return IPC_ERR_PENDING;
  IPCAPPLOADDEVLISTTASK* task = new IPCAPPLOADDEVLISTTASK(outId, this, listType, reloadGroups, groupId, force);
  const int32_t id = (int32_t)GetTaskRequestId(task);
  // The claim is the check: of two requests at once only one gets the list.
  if (lists->ClaimListState(listType, id) != IPC_OK) {
    // Not posted yet, so it is still owned here.
    delete task;
    return IPC_ERR_PENDING;
  }
  int32_t r = PostTask(task, 0);
  // A refused task never runs: the list is free again.
  if (r != IPC_OK) lists->ReleaseListState(listType, id);
  return r;
}

// A state below 1 holds no request to cancel and counts as success. Otherwise the list is released
// whatever CancelHandlerTasks returned, and that code goes to the caller.
int32_t IPCAPPCONTEXT::CancelLoadDeviceList(int32_t listType) {
  IPCDeviceListContext* lists = GetDeviceListContext();
  if (lists == nullptr) return IPC_OK;
  int32_t id = lists->GetListState(listType);
  if (id < 1) return IPC_OK;
  uint32_t ids[1] = {(uint32_t)id};
  int32_t r = CancelHandlerTasks(ids, 1);
  lists->ReleaseListState(listType, id);
  return r;
}

// The VMS load has a state of its own, apart from the list states. It takes the request id before
// the post, so the task cannot start with the state still 0, and goes back to 0 when the post is
// refused.
int32_t IPCAPPCONTEXT::VMSReqLoadVMSDeviceList(uint32_t* outId, const char* unused, int32_t value) {
  (void)unused;
  (void)value;
  IPCDeviceListContext* lists = GetDeviceListContext();
  if (lists == nullptr) return IPC_ERR;
  if (lists->GetVMSLoadState() != 0) return IPC_ERR_PENDING;
  IPCAppLoadVMSDeviceListTask* task = new IPCAppLoadVMSDeviceListTask(outId, this);
  lists->SetVMSLoadState((int32_t)GetTaskRequestId(task));
  int32_t r = PostTask(task, 0);
  if (r != IPC_OK) lists->SetVMSLoadState(0);
  return r;
}

// Shares the VMS load state with the function above, so a load begun through either one makes both
// answer IPC_ERR_PENDING.
int32_t IPCAPPCONTEXT::VMSReqLoadVMSDeviceList2(uint32_t* outId, const char* unused, int32_t value) {
  return VMSReqLoadVMSDeviceList(outId, unused, value);
}

int32_t IPCAPPCONTEXT::DevReqRemoveDevice(uint32_t* outId, const DeviceRef* ref) {
  if (ref == nullptr) return IPC_ERR_ARGUMENT;
  return PostTask(new IPCAPPREMOVEDEVICETASK(outId, this, *ref), 0);
}

int32_t IPCAPPCONTEXT::DevReqRemoveDevices(uint32_t* outId, int32_t count, const DeviceRef* refs) {
  if (refs == nullptr || count < 1 || count > IPCAPPREMOVEDEVICESTASK::IPC_REMOVE_DEVICES_MAX) return IPC_ERR_ARGUMENT;
  IPCAPPREMOVEDEVICESTASK* task = new IPCAPPREMOVEDEVICESTASK(outId, this, refs, count);
  if (task->count != count) {  // the copy could not be made
    delete task;
    return IPC_ERR;
  }
  return PostTask(task, 0);
}

// ---- hooks ----

int32_t IPCAPPCONTEXT::DeviceListChangedHook(const void* changed) {
  (void)changed;
  return 0;
}

int32_t IPCAPPCONTEXT::ShareListChangedHook(const void* changed) {
  (void)changed;
  return 1;
}

// Returns 0 on every path, so the caller cannot tell a handled push from an ignored one. Sub-kinds
// 2 and 5 mark the shares changed and broadcast; 0, 3 and 4 only broadcast.
int32_t IPCAPPCONTEXT::OnRecvPush(const IPCPushMessage* push) {
  if (push == nullptr) return 0;
  // The precision stops the print at the field's size, so a text without a terminator is not read
  // past its end.
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppContext:: OnRecvPush : %.*s\n", (int)sizeof(push->text), push->text);
  if (push->kind != kListPushShares) return 0;
  ShareListContext* shares = GetShareListContext();
  switch (push->subKind) {
    case 2:
    case 5:
      if (shares == nullptr) return 0;
      // Set before the broadcast, so whoever reacts to it finds the mark.
      shares->SetSharesChanged(1);
      break;
    case 0:
    case 3:
    case 4:
      if (shares == nullptr) return 0;
      break;
    default:
      return 0;
  }
  PostBroadcast(kListBroadcastShares, 0, 1, 0);
  return 0;
}

// Gives null when memory runs out instead of throwing, so the caller has to test the result.
IPCThreadTask* IPCAPPCONTEXT::NewDeviceCleanupTask() { return new (std::nothrow) IPCDEVICECLEANUPTASK(this); }
