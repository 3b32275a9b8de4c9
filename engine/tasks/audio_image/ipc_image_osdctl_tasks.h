// The screen-saver pictures of a camera with a screen, and the device
// control page's one combined read.
//
// IPCAppGetDisplaySaverPicTask reads the screen-saver settings into the
// device's display record, empties its picture list and pages through the
// device's pictures, at most kPageSize a request, until the count the
// settings gave is read or the device has no more. Its lifetime covers the
// pages (kLifetimeSeconds, set by the request function).
//
// Each posts exactly one result. Threads: the picture task runs on the
// executor thread; every write into the device record is made under the
// device-list lock, never held across a wait.
#pragma once
#include <stdint.h>

#include "engine/tasks/system_storage/ipc_system_time_tasks.h"

class IPCAppGetDisplaySaverPicTask : public IPCSystemExecutorTask {
 public:
  static constexpr int32_t kPageSize = 20;
  static constexpr int32_t kLifetimeSeconds = 60;

  IPCAppGetDisplaySaverPicTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device, int32_t listType);
  IPC_SYSTEM_EXECUTOR_STEPS;

 private:
  int32_t ReadSettings();
  int32_t ReadPage();
  int32_t nextPicId = 0;
  int32_t picturesLeft = 0;
  int32_t askedCount = 0;
};
