// The disk-format executor tasks of a device.
//
// IPCDevFormatDiskTask formats one disk and follows it: through the
// device's format status (a camera on storage API version 2, a recorder of
// subtype 3), through the recorder's disk list (other recorders), or not
// at all (a camera's card, done once the device took the format). Each
// progress step goes to appout as {request id, 161 formatting / 162 done /
// 163 failed, percent} and into the context's progress entry of this
// task's request id, so two formats at once never share an entry; the
// entry is removed when the task ends. Texts 226, 227, 228.
//
// IPCAppDevWaitUntilFormatDiskFinishTask polls the storage list every 5 s
// until the named disk is listed with a status other than formatting (4),
// then stores the list; a failed poll posts {request id, 152, sub-code} and
// ends, 300 s of polling post {request id, 153} and end with 153. Texts
// 226, 227, 228: the format's own.
//
// Both keep their own bound: the format task a lifetime of
// kFormatTaskSeconds, the wait a lifetime that covers its 300 s of polls,
// so neither is cut short by the executor's default 15 s nor runs without
// end. Times are measured on the monotonic clock (the engine's clock seam).
#pragma once
#include <stdint.h>

#include "engine/device/ipc_device_blocks.h"
#include "engine/requests/system_storage/qzwcommhlipc_storage_records.h"
#include "engine/tasks/ipc_base_executor_task.h"

class QZWCOMMHLIPC;
struct DeviceRoute;

// What both format tasks share.
class IPCStorageExecutorTask : public IPCSimpleBaseExecutorTask {
 public:
  IPCStorageExecutorTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device, int32_t listType,
                         const char* diskName);
  int32_t OnStop() override;

 protected:
  DeviceRoute WholeDevice() const;
  // The storage list (hard disks on storage API version 2, else cards).
  int32_t SendStorageRead();
  // Reads the storage list of commId into disks (QZW_STORAGE_CAPACITY);
  // the reader's code.
  int32_t ReadStorage(int32_t commId, HarddiskInfoEntry* disks, int32_t* count);
  // Puts {request id, code, value} on appout; false (logged with line) when refused.
  bool PostNote(int32_t code, int64_t value, const char* line);
  static uint64_t NowMs();

  char diskName[IPC_DISK_NAME_SIZE];
};

class IPCDevFormatDiskTask : public IPCStorageExecutorTask {
 public:
  static constexpr int32_t kFormatTaskSeconds = 135;
  static constexpr int32_t kProgressFormatting = 161;
  static constexpr int32_t kProgressDone = 162;
  static constexpr int32_t kProgressFailed = 163;
  // A recorder's disk is taken to need this long when it gives no progress.
  static constexpr int32_t kEstimateSeconds = 120;
  static constexpr int32_t kTimeoutRetries = 3;

  IPCDevFormatDiskTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device, int32_t listType,
                       const char* diskName);
  int32_t OnStart() override;
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnStop() override;

 private:
  enum Progress { kFormatting = 0, kDone = 1, kFailed = 2 };
  void Report(Progress kind, int32_t percent);
  void ProgressEntry(int32_t state, const QZMESSAGE* progress);
  // A time-out of a poll is tried again up to kTimeoutRetries times.
  bool RetryTimeout(int32_t step);

  int32_t statusPoll = 0;
  uint64_t formatStartMs = 0;
  uint64_t lastPollMs = 0;
  int32_t retries = 0;
};

class IPCAppDevWaitUntilFormatDiskFinishTask : public IPCStorageExecutorTask {
 public:
  static constexpr int32_t kWaitSeconds = 300;
  static constexpr int32_t kPollSeconds = 5;
  static constexpr int32_t kPollFailed = 152;
  static constexpr int32_t kWaitTimedOut = 153;

  IPCAppDevWaitUntilFormatDiskFinishTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device,
                                         int32_t listType, const char* diskName);
  int32_t OnStart() override;
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;

 private:
  uint64_t startMs = 0;
  uint64_t lastPollMs = 0;
};
