// Request functions of the engine context for a device's detections: each
// checks what its task could not hold and posts one task to the handler
// thread.
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/requests/detect_alarm/detect_kinds_table.h"
#include "engine/tasks/detect_alarm/ipc_detect_settings_tasks.h"

// A kind without a row in the table is refused before a task is built, so the caller learns it
// from the return value and no task is posted for it. The values themselves arrive later, when the
// task's OnResponse stores them in the model.
int32_t IPCAPPCONTEXT::DevReqGetDetectionInfos(uint32_t* outId, const DeviceRef& ref, int32_t kind) {
  if (DetectKindOf(kind) == nullptr) return IPC_ERR_ARGUMENT;
  return PostTask(new IPCAPPDeviceGetDetectionInfosTask(outId, this, ref, kind), 0);
}

// The new switch state reaches the model only in the task's OnResponse, after the device accepted
// it, so a read of the model right after this call can still give the old state.
int32_t IPCAPPCONTEXT::DevReqSetDetectionSwitch(uint32_t* outId, int32_t kind, int32_t enabled,
                                                const DeviceRef& ref) {
  if (DetectKindOf(kind) == nullptr) return IPC_ERR_ARGUMENT;
  return PostTask(new IPCAppDevSetDetectionSwitchTask(outId, this, ref, kind, enabled), 0);
}

// Only the digital sensitivity is the caller's. The task also has places for enabled and
// sensitivity, which get -1 here, and its OnResponse stores neither of them.
int32_t IPCAPPCONTEXT::DevReqSetDetectionSensitivity(uint32_t* outId, int32_t kind, int32_t digitalSensitivity,
                                                     const DeviceRef& ref) {
  // The task's builder refuses other kinds; it reports that as a failure.
  return PostTask(new IPCAppDevSetDetectionSensitivityTask(outId, this, ref, kind, -1, -1, digitalSensitivity), 0);
}

// The task's constructor copies the areas, so the caller's array need only live until this
// returns. A count of 0 is valid, even with a null array, and sends an empty list;
// IPC_DEVICE_REGIONS itself still passes and one more is refused.
int32_t IPCAPPCONTEXT::DevReqSetSmartDetectRegionInfos(uint32_t* outId, const DeviceRef& ref, int32_t kind,
                                                       int32_t count, const IPCRegionEntry* regions) {
  // More areas than the task holds would be cut without a word: refused.
  if (count < 0 || count > IPC_DEVICE_REGIONS || (count > 0 && regions == nullptr)) return IPC_ERR_ARGUMENT;
  return PostTask(new IPCAPPDevReqSetSmartDetectRegionInfosTask(outId, this, ref, kind, count, regions), 0);
}

int32_t IPCAPPCONTEXT::DevReqSetMotionDetRegionInfos(uint32_t* outId, const IPCMotionRegion* regions, int32_t count,
                                                     const DeviceRef& ref) {
  // The bound is the motion record's own and not the IPC_DEVICE_REGIONS of the other area
  // requests, because the task holds its rectangles in an array of this size.
  if (count < 0 || count > IPC_DEVICE_MOTION_REGIONS || (count > 0 && regions == nullptr)) return IPC_ERR_ARGUMENT;
  return PostTask(new IPCAPPDevSetMotionDetRegionInfosTask(outId, this, ref, count, regions), 0);
}

// The kind is checked here since the task does not check it again: its Send and OnResponse pass it
// on as it is.
int32_t IPCAPPCONTEXT::DevReqGetDetectionAlarmInfos(uint32_t* outId, const DeviceRef& ref, int32_t kind) {
  if (DetectKindOf(kind) == nullptr) return IPC_ERR_ARGUMENT;
  return PostTask(new IPCAPPDeviceGetDetectionAlarmInfosTask(outId, this, ref, kind), 0);
}

// Takes no kind, because the task itself is fixed to DETECT_LINE_CROSSING. The lines are copied in
// its constructor, and the count follows the same limits as the smart detection areas.
int32_t IPCAPPCONTEXT::DevReqSetLineCrossingDetectRegionInfos(uint32_t* outId, const IPCLineRegion* lines,
                                                              int32_t count, const DeviceRef& ref) {
  if (count < 0 || count > IPC_DEVICE_REGIONS || (count > 0 && lines == nullptr)) return IPC_ERR_ARGUMENT;
  return PostTask(new IPCAPPDevSetLineCrossingDetectRegionInfosTask(outId, this, ref, count, lines), 0);
}
