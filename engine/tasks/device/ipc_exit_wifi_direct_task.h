// The handler task that tells a device to leave its Wi-Fi direct mode
// (IPCAPPEXITWIFIDIRECTMODETASK): the device's own access point is
// switched off, and the device leaves the direct list.
//
// The remote base of the system family sends the switch on the route of the
// device in the task's list and posts one result with 537 / 538 / 540. A
// device that took the switch, or that dropped off the network while it
// left the mode (a time-out, or a connection the device closed), is no
// longer reachable in the direct list: it leaves that list and dev.db keeps
// that. Any other failure changes nothing.
//
// Threads: the handler thread; the list change under the device-list lock.
#pragma once
#include <stdint.h>

#include "engine/tasks/system_storage/ipc_system_device_tasks.h"

class IPCAPPEXITWIFIDIRECTMODETASK : public IPCSystemRemoteTask {
 public:
  IPCAPPEXITWIFIDIRECTMODETASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref);
  int32_t Send() override;
  int32_t OnResponse() override;
};
