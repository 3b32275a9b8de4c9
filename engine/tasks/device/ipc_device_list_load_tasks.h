// The handler tasks of the device-list loads and removals.
//
// IPCAPPLOADDEVLISTTASK loads one list: the cloud account's list (type 0)
// from the cloud through IPCAPPCONTEXT::LoadCloudDeviceList, a local list
// through LoadLocalDeviceList; then it clears the list's load-state word
// (the request function set it to this task's id), broadcasts kinds 2 and
// 8 and reports the load's result. IPCAppLoadVMSDeviceListTask connects
// the local list after the VMS list changed. IPCAPPREMOVEDEVICESTASK and
// IPCAPPREMOVEDEVICETASK unbind cloud devices or drop local ones, the first
// failure ending the walk; texts 192, 193, 194.
// IPCDEVICECLEANUPTASK is the handler thread's schedule task: it closes the
// sessions of the devices no list holds any more.
//
// Threads: Run on the handler thread, once.
#pragma once
#include <stdint.h>

#include "engine/context/ipc_device_id.h"
#include "engine/device/ipc_group_tree.h"
#include "engine/tasks/ipc_base_device_task.h"
#include "engine/tasks/ipc_base_handler_task.h"

class IPCAPPLOADDEVLISTTASK : public IPCBaseHandlerTask {
 public:
  // groupId null: the group load's default.
  IPCAPPLOADDEVLISTTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, int32_t listType, int32_t reloadGroups,
                        const char* groupId, int32_t force);
  int32_t Run() override;
  // A load cancelled before it ran gives its list free as well.
  int32_t Cancel() override;

  int32_t listType = 0;
  int32_t reloadGroups = 0;
  int32_t force = 0;
  char groupId[IPC_GROUP_ID_SIZE] = {};

 private:
  void ReleaseListState();
};

class IPCAppLoadVMSDeviceListTask : public IPCBaseHandlerTask {
 public:
  using IPCBaseHandlerTask::IPCBaseHandlerTask;
  int32_t Run() override;
  int32_t Cancel() override;
};

class IPCAPPREMOVEDEVICESTASK : public IPCBaseHandlerTask {
 public:
  // refs are copied (count from 1 to IPC_REMOVE_DEVICES_MAX; others copy none).
  static constexpr int32_t IPC_REMOVE_DEVICES_MAX = 300;
  IPCAPPREMOVEDEVICESTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef* refs, int32_t count);
  ~IPCAPPREMOVEDEVICESTASK() override;
  IPCAPPREMOVEDEVICESTASK(const IPCAPPREMOVEDEVICESTASK&) = delete;
  IPCAPPREMOVEDEVICESTASK& operator=(const IPCAPPREMOVEDEVICESTASK&) = delete;
  int32_t Run() override;

  DeviceRef* devices = nullptr;
  int32_t count = 0;
};

class IPCAPPREMOVEDEVICETASK : public IPCBaseDeviceTask {
 public:
  using IPCBaseDeviceTask::IPCBaseDeviceTask;
  int32_t Run() override;
};

class IPCDEVICECLEANUPTASK : public IPCBaseHandlerTask {
 public:
  explicit IPCDEVICECLEANUPTASK(IPCAPPCONTEXT* context) : IPCBaseHandlerTask(nullptr, context) {}
  // The number of records closed.
  int32_t Run() override;
};

// Removes one device from its list (the cloud unbind for list type 0); the
// removal's result, its sub-code in *subCode.
int32_t IPCRemoveListedDevice(IPCAPPCONTEXT* context, const DeviceRef& ref, int32_t* subCode);
