// The WAN changes that move the device to another address: a static
// address (handler task) and DHCP (executor task: set, ask for the new
// address until the device has one, then release the old one).
//
// A new address needs a new request object for the record. The old one may
// be in use by any handler task, so the rebind runs only on the handler
// thread, where those tasks run one after another: the static task is a
// handler task itself, and the DHCP task posts IPCAppDevRebindAddressTask
// there and waits for it as a sub-task. Neither replaces the object while
// another task of the handler thread holds it.
//
// The DHCP polling is bounded by the task's lifetime, which covers its own
// pauses and polls.
#pragma once
#include <stdint.h>

#include "engine/requests/system_storage/qzwcommhlipc_system_records.h"
#include "engine/tasks/system_storage/ipc_system_device_tasks.h"
#include "engine/tasks/system_storage/ipc_system_time_tasks.h"

#define IPC_IPV4_ADDRESS_TEXT_BYTES 16

// Handler thread: the record's address becomes address, its request object
// is made again for it (owed while a task other than this one and the
// waitingHolds tasks that wait for it holds the record:
// IPCDeviceListContext::RebindDevice), and it is online in its list.
// Result on the queue the creator sets.
class IPCAppDevRebindAddressTask : public IPCSystemLocalTask {
 public:
  IPCAppDevRebindAddressTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                             uint32_t address, int32_t waitingHolds);
  int32_t ApplyLocal() override;

 private:
  uint32_t address;
  int32_t waiting;
};

class IPCAppDevSetDeviceWanStaticTask : public IPCSystemRemoteTask {
 public:
  IPCAppDevSetDeviceWanStaticTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                                  const QZWWanStatic_s& settings);
  int32_t Send() override;
  // The new address, rebound here on the handler thread.
  int32_t OnResponse() override;

 private:
  QZWWanStatic_s settings;
};

class IPCAppDevSetDeviceWanDHCPTask : public IPCSystemExecutorTask {
 public:
  static constexpr int64_t kSetPauseMs = 3000;
  static constexpr int64_t kPollPauseMs = 1000;
  static constexpr int32_t kLifetimeSeconds = 60;

  IPCAppDevSetDeviceWanDHCPTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device, int32_t listType,
                                const QZWWanDhcp_s& settings);
  IPC_SYSTEM_EXECUTOR_STEPS;

 private:
  QZWWanDhcp_s settings;
  uint64_t pauseUntilMs = 0;
};
