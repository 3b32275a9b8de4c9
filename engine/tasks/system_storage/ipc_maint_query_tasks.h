// The device query tasks of the executor thread: the connected clients
// (page by page, each page's addresses located by the cloud), their number,
// the current firmware version of the device or one of its channels, the
// port the device streams on, and the deletion of screen-saver pictures.
// Each posts exactly one result and keeps the default lifetime, which also
// bounds the paged ones: a device that keeps sending full pages is stopped
// by it.
//
// Threads: the executor thread. The device and channel records are written
// under the device-list lock.
#pragma once
#include <stdint.h>

#include <vector>

#include "engine/requests/qzwcommhlipc_records.h"
#include "engine/tasks/system_storage/ipc_system_time_tasks.h"

class IPCAPPDEVICEGETCLIENCONNECTIONTINFOTASK : public IPCSystemExecutorTask {
 public:
  static constexpr int32_t kPageSize = 20;
  IPCAPPDEVICEGETCLIENCONNECTIONTINFOTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device,
                                          int32_t listType);
  IPC_SYSTEM_EXECUTOR_STEPS;

 private:
  enum Phase : int32_t { kReadPage = 0, kLocate = 1 };
  int32_t ReadPage();
  int32_t SendLocate();
  int32_t ReadLocations();
  int32_t NextPageOrEnd();
  int32_t startIndex = 0;
  int32_t lastPageCount = 0;
  Phase phase = kReadPage;
  // Positions in the device's list of the entries whose addresses went to
  // the cloud, in the order they were sent.
  std::vector<int32_t> located;
};

class IPCAPPDEVICEGETNUMOFCLIENCONNECTIONTINFOTASK : public IPCSystemExecutorTask {
 public:
  IPCAPPDEVICEGETNUMOFCLIENCONNECTIONTINFOTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device,
                                               int32_t listType);
  IPC_SYSTEM_EXECUTOR_STEPS;

 private:
  int32_t clientCount = 0;
};

class IPCAPPDEVICEGETCURRENTSWVERSIONTASK : public IPCSystemExecutorTask {
 public:
  // channelIndex -1: the device's own version.
  IPCAPPDEVICEGETCURRENTSWVERSIONTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device,
                                      int32_t listType, int32_t channelIndex);
  IPC_SYSTEM_EXECUTOR_STEPS;

 private:
  int32_t channelIndex;
};

class IPCAPPDEVICEGETVIDEOPORTTASK : public IPCSystemExecutorTask {
 public:
  // shares: count entries (none when null or count is 0), copied.
  IPCAPPDEVICEGETVIDEOPORTTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device, int32_t listType,
                               const QZWShareEntry_s* shares, int32_t count);
  IPC_SYSTEM_EXECUTOR_STEPS;

 private:
  std::vector<QZWShareEntry_s> shares;
  int32_t kind = -1;
  int32_t rtspFlag = 0;
};

class IPCAppDevDelDisplayPicInfoTask : public IPCSystemExecutorTask {
 public:
  static constexpr int32_t kBatch = 50;
  IPCAppDevDelDisplayPicInfoTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device, int32_t listType,
                                 const int32_t* pictureIds, int32_t count);
  IPC_SYSTEM_EXECUTOR_STEPS;

 private:
  void ForgetBatch();
  std::vector<int32_t> pictureIds;
  int32_t doneCount = 0;
  int32_t batchSize = 0;
};
