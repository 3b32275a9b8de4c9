// The multi-point PTZ plan of a device: the same windows, each calling a
// preset, on every day of the week. The device gets one window list per
// weekday; the engine keeps the caller's windows once, as given.
//
// Threads: the handler thread.
#pragma once
#include <stdint.h>

#include <vector>

#include "engine/device/ipc_device_records.h"
#include "engine/tasks/ptz_gallery/ipc_ptz_task_base.h"

// The action a multi-point window starts: going to its preset.
const int32_t kPtzPlanActionPreset = 4;

class IPCAPPDEVSETMULTIPOINTPLANTASK : public IPCPtzRemoteTask {
 public:
  // windows: the task's own copies (start, end, preset and element number
  // of each; the day and the action are the plan's).
  IPCAPPDEVSETMULTIPOINTPLANTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                                 std::vector<QZWPTZPLAN_s> windows);
  int32_t Send() override;
  int32_t OnResponse() override;

  // Every window once a day, Sunday to Saturday, each day in the task's
  // order, with the day's bit and the preset action.
  static std::vector<QZWPTZPLAN_s> WeekOf(const std::vector<QZWPTZPLAN_s>& windows);

  std::vector<QZWPTZPLAN_s> windows;
};
