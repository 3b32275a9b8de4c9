// The device clock and reboot tasks of the executor thread.
//
// IPCAppDeviceUpdateTimeTask brings a camera's or an own recorder's clock in
// line with the computer's when the two are more than 300 s apart: it reads
// the device's clock, sets the timing mode (a device without local storage)
// and the date. IPCAppSetDeviceClockInfoTask writes the timing mode, then
// the date (manual) or the NTP server (NTP) of a clock record.
//
// IPCAPPDEVICEREBOOTTASK reboots the device, marks it offline, waits for it
// to go down and logs in again until it answers (then online again), within
// a lifetime that covers those waits: the task always ends, at the latest
// with "Device reboot timeout.". On the way it tells appout where it is:
// the reboot taken or refused (with the device's code), the device back, or
// the device not back in time; the result follows as the last message.
//
// Each posts exactly one result. Threads: the executor thread.
#pragma once
#include <stdint.h>

#include "engine/device/device_route.h"
#include "engine/requests/system_storage/qzwcommhlipc_system_records.h"
#include "engine/tasks/ipc_base_executor_task.h"

class QZWCOMMHLIPC;

// The step machine's four members every executor task of the family has.
#define IPC_SYSTEM_EXECUTOR_STEPS              \
  int32_t OnStart() override;                  \
  int32_t Send(int32_t step) override;         \
  int32_t OnResponse(int32_t step) override;   \
  int32_t OnStop() override

// What the family's executor tasks share: the request object and the route
// of the whole device in the task's list.
class IPCSystemExecutorTask : public IPCSimpleBaseExecutorTask {
 public:
  using IPCSimpleBaseExecutorTask::IPCSimpleBaseExecutorTask;

 protected:
  QZWCOMMHLIPC* Requests() const;
  DeviceRoute Route() const;
  bool LockList();
  void UnlockList();
};

class IPCAppDeviceUpdateTimeTask : public IPCSystemExecutorTask {
 public:
  // The clocks may differ by this much before the device's is set.
  static constexpr int64_t kToleranceSeconds = 300;

  IPCAppDeviceUpdateTimeTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device, int32_t listType);
  IPC_SYSTEM_EXECUTOR_STEPS;

 private:
  int32_t needUpdate = 0;
  int32_t setTimingMode = 0;
  int32_t setDate = 0;
};

class IPCAppSetDeviceClockInfoTask : public IPCSystemExecutorTask {
 public:
  IPCAppSetDeviceClockInfoTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device, int32_t listType,
                               const QZWClockInfo_s& clock);
  IPC_SYSTEM_EXECUTOR_STEPS;

 private:
  QZWClockInfo_s clock;
};

class IPCAPPDEVICEREBOOTTASK : public IPCSystemExecutorTask {
 public:
  // The device is given this long to go down before the first login, and
  // this long from the start to answer one.
  static constexpr int64_t kDownMs = 20000;
  static constexpr int64_t kRetryPauseMs = 3000;
  static constexpr int64_t kComeBackMs = 70000;
  // The lifetime: the waits above and one last login's answer.
  static constexpr int32_t kLifetimeSeconds = 90;
  // Progress messages (their code in iParam0, before the result).
  static constexpr int32_t kNoteRebooting = 141;
  static constexpr int32_t kNoteRefused = 142;  // llParam: the device's code
  static constexpr int32_t kNoteNotBack = 143;
  static constexpr int32_t kNoteBack = 0;

  IPCAPPDEVICEREBOOTTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device, int32_t listType);
  IPC_SYSTEM_EXECUTOR_STEPS;

 private:
  void MarkOnline(int32_t online);
  void Note(int32_t code, int64_t value, const char* line);
  uint64_t startMs = 0;
  uint64_t stepMs = 0;
};
