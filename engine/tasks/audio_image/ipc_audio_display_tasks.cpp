// Screen, screen saver and weather forecast tasks of a device with a screen.
#include "engine/tasks/audio_image/ipc_audio_display_tasks.h"

#include <string.h>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"
#include "vms-libs/util/util_text_copy.h"

IPCAppDevSetScreenParamTask::IPCAppDevSetScreenParamTask(uint32_t* outId, IPCAPPCONTEXT* context,
                                                         const DeviceRef& ref, int32_t b, int32_t s)
    : IPCAudioDeviceTask(outId, context, ref), brightness(b), stretchMode(s) {}

// Both values go out in one request, so a caller changing only the brightness must also supply the
// stretch mode that is to stay.
int32_t IPCAppDevSetScreenParamTask::Send() {
  QZWCOMMHLIPC* ipc = Ipc();
  return ipc != nullptr ? ipc->SetScreenParam(brightness, stretchMode, ReplyQueue(), DeviceRouteOfTask()) : IPC_ERR;
}

int32_t IPCAppDevSetScreenParamTask::OnResponse() {
  if (iErrorCode != IPC_OK) return iErrorCode;
  // Both words change under one lock, so no other holder of it can see the new brightness beside
  // the old stretch mode.
  Locked([&] {
    device->SetDisplayWord(IPCDEVICE::DISPLAY_BRIGHTNESS, brightness);
    device->SetDisplayWord(IPCDEVICE::DISPLAY_STRETCH_MODE, stretchMode);
  });
  return IPC_OK;
}

IPCAppDevSetScreenSaverTask::IPCAppDevSetScreenSaverTask(uint32_t* outId, IPCAPPCONTEXT* context,
                                                         const DeviceRef& ref, int32_t m, int32_t e)
    : IPCAudioDeviceTask(outId, context, ref), mode(m), enabled(e) {}

int32_t IPCAppDevSetScreenSaverTask::Send() {
  QZWCOMMHLIPC* ipc = Ipc();
  return ipc != nullptr ? ipc->SetScreenSaver(mode, enabled, ReplyQueue(), DeviceRouteOfTask()) : IPC_ERR;
}

// Mode and switch are stored together and exactly as sent; neither is brought into a range or
// reduced to 0 or 1 here.
int32_t IPCAppDevSetScreenSaverTask::OnResponse() {
  if (iErrorCode != IPC_OK) return iErrorCode;
  Locked([&] {
    device->SetDisplayWord(IPCDEVICE::DISPLAY_SAVER_MODE, mode);
    device->SetDisplayWord(IPCDEVICE::DISPLAY_SAVER_ENABLED, enabled);
  });
  return IPC_OK;
}

IPCAppDevSetSmartAwakeTask::IPCAppDevSetSmartAwakeTask(uint32_t* outId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                                                       int32_t e)
    : IPCAudioDeviceTask(outId, context, ref), enabled(e) {}

int32_t IPCAppDevSetSmartAwakeTask::Send() {
  QZWCOMMHLIPC* ipc = Ipc();
  return ipc != nullptr ? ipc->SetSmartAwake(enabled, ReplyQueue(), DeviceRouteOfTask()) : IPC_ERR;
}

int32_t IPCAppDevSetSmartAwakeTask::OnResponse() {
  if (iErrorCode != IPC_OK) return iErrorCode;
  // Keeps the caller's value unchanged, unlike the weather switch further down, which is stored as
  // 0 or 1.
  Locked([&] { device->SetDisplayWord(IPCDEVICE::DISPLAY_SMART_AWAKE, enabled); });
  return IPC_OK;
}

IPCAPPDevGetWeatherForecastInfoTask::IPCAPPDevGetWeatherForecastInfoTask(uint32_t* outId, IPCAPPCONTEXT* context,
                                                                         const DeviceRef& ref, int32_t p)
    : IPCAudioDeviceTask(outId, context, ref), plans(p) {}

// plans selects the request here and the matching reader in OnResponse. The two choices have to
// agree, since a reply to one request would otherwise go to the reader of the other.
int32_t IPCAPPDevGetWeatherForecastInfoTask::Send() {
  QZWCOMMHLIPC* ipc = Ipc();
  if (ipc == nullptr) return IPC_ERR;
  return plans != 0 ? ipc->GetWeatherForecastPlans(ReplyQueue(), DeviceRouteOfTask())
                    : ipc->GetWeatherForecastInfo(ReplyQueue(), DeviceRouteOfTask());
}

// Leaves reading and storing to the context's reader, which gets the device, the request id and a
// place for the sub-code. No Locked call surrounds it here.
int32_t IPCAPPDevGetWeatherForecastInfoTask::OnResponse() {
  if (iErrorCode != IPC_OK) return iErrorCode;
  int32_t r = plans != 0 ? pContext->PeekWeatherForecastPlans(&iSubCode, device, iCommRequestId)
                         : pContext->PeekWeatherForecastInfo(&iSubCode, device, iCommRequestId);
  // The reader's own code is kept, not flattened to IPC_ERR as the capability task does.
  if (r != IPC_OK) iErrorCode = r;
  return iErrorCode;
}

IPCAPPDevGetWeatherForecastCapabilityTask::IPCAPPDevGetWeatherForecastCapabilityTask(uint32_t* outId,
                                                                                     IPCAPPCONTEXT* context,
                                                                                     const DeviceRef& ref)
    : IPCAudioDeviceTask(outId, context, ref), planNum(0) {}

int32_t IPCAPPDevGetWeatherForecastCapabilityTask::Send() {
  QZWCOMMHLIPC* ipc = Ipc();
  return ipc != nullptr ? ipc->GetWeatherForecastCapability(ReplyQueue(), DeviceRouteOfTask()) : IPC_ERR;
}

// Reads into a local and copies it to planNum only on success, so after a failed read planNum
// still holds the 0 from the constructor.
int32_t IPCAPPDevGetWeatherForecastCapabilityTask::OnResponse() {
  if (iErrorCode != IPC_OK) return iErrorCode;
  QZWCOMMHLIPC* ipc = Ipc();
  int32_t n = 0;
  iSubCode = ipc != nullptr ? ipc->OnGetWeatherForecastCapability(&n, iCommRequestId) : IPC_ERR;
  if (iSubCode != 0) {
    iErrorCode = IPC_ERR;  // a reply that cannot be read is a failure
    return iErrorCode;
  }
  planNum = n;
  return IPC_OK;
}

int32_t IPCAPPDevGetWeatherForecastCapabilityTask::ReportResult() {
  // Passes 0 and planNum where the base method passes -1 and -1; that is how the count reaches
  // whoever gets the result. On a failure the value posted is 0.
  return PostResultFormatted(successText, failureText, timeoutText, 0, planNum, -1, nullptr);
}

IPCAPPDevSetWeatherForecastInfoTask::IPCAPPDevSetWeatherForecastInfoTask(uint32_t* outId, IPCAPPCONTEXT* context,
                                                                         const DeviceRef& ref, int32_t e,
                                                                         const char* text)
    : IPCAudioDeviceTask(outId, context, ref), enabled(e) {
  // A null text is treated as an empty one. The copy is bounded by the size of location, so at
  // most 291 characters and the terminator fit, and the task no longer depends on the caller's
  // string.
  UtilCopyText(location, sizeof(location), text != nullptr ? text : "");
}

int32_t IPCAPPDevSetWeatherForecastInfoTask::Send() {
  QZWCOMMHLIPC* ipc = Ipc();
  return ipc != nullptr ? ipc->SetWeatherForecastInfo(enabled, location, ReplyQueue(), DeviceRouteOfTask()) : IPC_ERR;
}

// Stores the switch and the cut location, the same text Send passed on, so the record does not
// hold a longer location than the device was given.
int32_t IPCAPPDevSetWeatherForecastInfoTask::OnResponse() {
  if (iErrorCode != IPC_OK) return iErrorCode;
  Locked([&] {
    // Any non-zero switch is stored as 1, though the request carried the caller's value.
    device->SetWeatherForecastEnabled(enabled != 0 ? 1 : 0);
    device->SetWeatherForecastLocation(location);
  });
  return IPC_OK;
}

IPCAPPDevSetWeatherForecastPlanTask::IPCAPPDevSetWeatherForecastPlanTask(uint32_t* outId, IPCAPPCONTEXT* context,
                                                                         const DeviceRef& ref,
                                                                         const WeatherForecastPlanInfo* given,
                                                                         int32_t n)
    : IPCAudioDeviceTask(outId, context, ref), count(0) {
  // All four slots are cleared before the copy because OnResponse copies the whole array, used or
  // not.
  memset(plans, 0, sizeof(plans));
  if (given != nullptr && n > 0) {
    // Plans past the limit are dropped without an error: 6 given leaves count at 4, while 2 given
    // leaves count at 2 and the last two slots zero. A null array or n below 1 keeps count 0.
    count = n < IPC_WEATHER_TASK_PLANS ? n : IPC_WEATHER_TASK_PLANS;
    memcpy(plans, given, sizeof(WeatherForecastPlanInfo) * (size_t)count);
  }
}

// count may be 0 here; the request is still sent, with no plans in it.
int32_t IPCAPPDevSetWeatherForecastPlanTask::Send() {
  QZWCOMMHLIPC* ipc = Ipc();
  return ipc != nullptr ? ipc->SetWeatherForecastPlans(plans, count, ReplyQueue(), DeviceRouteOfTask()) : IPC_ERR;
}

int32_t IPCAPPDevSetWeatherForecastPlanTask::OnResponse() {
  if (iErrorCode != IPC_OK) return iErrorCode;
  // The two plan types are separate declarations copied byte for byte below. This stops the build
  // if their sizes drift apart; it does not notice fields changing places within the same size.
  static_assert(sizeof(IPCWeatherPlan) == sizeof(WeatherForecastPlanInfo), "the model keeps the plan record");
  IPCWeatherPlan kept[IPC_WEATHER_TASK_PLANS];
  // sizeof(kept) equals sizeof(plans), as both have four slots of equal size, so the copy stays
  // inside both arrays.
  memcpy(kept, plans, sizeof(kept));
  Locked([&] { device->SetWeatherForecastPlan(kept, count); });
  return IPC_OK;
}
