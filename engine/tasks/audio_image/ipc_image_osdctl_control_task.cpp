// The device control page's combined read.
#include "engine/tasks/audio_image/ipc_image_osdctl_control_task.h"

#include <string.h>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/audio_image/qzwcommhlipc_audio_records.h"

namespace {

const IPCSystemTexts kControlInfoTexts = {217, 218, 219};

}  // namespace

IPCAppDevLoadDeviceControlInfoTask::IPCAppDevLoadDeviceControlInfoTask(uint32_t* outRequestId,
                                                                       IPCAPPCONTEXT* context, const DeviceRef& ref)
    : IPCSystemRemoteTask(outRequestId, context, ref, kControlInfoTexts) {}

int32_t IPCAppDevLoadDeviceControlInfoTask::Send() {
  QZWCOMMHLIPC* ipc = Requests();
  if (ipc == nullptr) return IPC_ERR;
  ModuleSpecInfo spec;
  bool found = false;
  UnderListLock([&] {
    const ModuleSpecInfo* s = device->GetModuleSpec(deviceRef.iChannel);
    if (s != nullptr) {
      spec = *s;
      found = true;
    }
  });
  // A channel the recorder does not have has no spec to build from.
  if (!found) return IPC_ERR;
  // The channel's own sections, forwarded by a recorder.
  DeviceRoute route;
  device->MakeRoute(&route, DeviceKey{deviceRef.llDeviceId, deviceRef.iListType, deviceRef.iChannel});
  return ipc->LoadDeviceControlInfo(&spec, Answers(), route);
}

int32_t IPCAppDevLoadDeviceControlInfoTask::OnResponse() {
  if (iErrorCode != IPC_OK) return 0;
  const int32_t channel = deviceRef.iChannel;
  int32_t combined = 0;
  // The request asked for the led module where the module document lists it.
  if (device->IsSupportLED(channel) != 0) combined |= pContext->PeekLedStatus(&iSubCode, device, iCommRequestId);
  if (device->IsSupportTargetTrack(channel) != 0)
    combined |= pContext->PeekTargetTrackStatus(&iSubCode, device, iCommRequestId, channel);
  combined |= pContext->PeekImageSwitch(&iSubCode, device, iCommRequestId, channel);
  combined |= pContext->PeekImageOption(&iSubCode, device, iCommRequestId, channel, 0);
  if (device->IsSupportSpeaker() != 0 || device->IsSupportMicrophone() != 0) {
    AudioChannelConfig speaker, microphone;
    memset(&speaker, 0, sizeof(speaker));
    memset(&microphone, 0, sizeof(microphone));
    combined |= Requests()->OnGetAudioConfig(iCommRequestId, &speaker, &microphone);
  }
  // The readers answer 0 or a negative code each; their OR is no code of
  // its own, so a failure of any is the task's plain failure.
  if (combined != 0) iErrorCode = IPC_ERR;
  return 0;
}
