/*
 * Reads one recorder channel's microphone settings and then its speaker settings, and posts a
 * single result for the pair. The step number drives the task: Send picks the request for the
 * step, OnResponse has the context read the answer into the record and moves the step on, and -1
 * ends it. An answer that cannot be read is only noted in iUnread, which OnStop turns into a
 * failure once both steps have run.
 */
#include "engine/tasks/audio_image/ipc_audio_info_task.h"

#include "engine/context/engine_messages.h"
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"
#include "vms-libs/util/qzwlog.h"

IPCAppDeviceGetAudioInfoTask::IPCAppDeviceGetAudioInfoTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                           IPCDEVICE* device, int32_t listType, int32_t channelIndex)
    : IPCSimpleBaseExecutorTask(outRequestId, context, device, listType), iChannelIndex(channelIndex) {
  // A null device takes the -1 branch too. Since -1 is neither step, Send would answer kNoRequest
  // for it.
  SetStep(device != nullptr && device->GetDeviceType() == IPC_KIND_RECORDER ? kMicrophoneStep : -1);
}

int32_t IPCAppDeviceGetAudioInfoTask::Send(int32_t step) {
  if (pDevice == nullptr || (step != kMicrophoneStep && step != kSpeakerStep)) return kNoRequest;
  IPCDeviceListContext* list = pContext != nullptr ? pContext->GetDeviceListContext() : nullptr;
  if (list == nullptr || list->Lock() != 0) return IPC_ERR;
  int32_t id = IPC_ERR;
  // A comm object of another class gives null here, and id then stays IPC_ERR; the lock is still
  // released below.
  QZWCOMMHLIPC* ipc = dynamic_cast<QZWCOMMHLIPC*>(pDevice->GetComm());
  if (ipc != nullptr) {
    DeviceRoute route = DeviceRouteOf(pDevice->GetRouteViaCloud(iListType, 0), -1, -1);
    id = step == kMicrophoneStep ? ipc->GetAudioMicrophone(iChannelIndex, CommAnswerQueue(), route)
                                 : ipc->GetAudioSpeaker(iChannelIndex, CommAnswerQueue(), route);
  }
  list->Unlock();
  return id;
}

int32_t IPCAppDeviceGetAudioInfoTask::OnResponse(int32_t step) {
  int32_t status = 0;
  if (step == kMicrophoneStep) {
    if (pContext->PeekAudioMicrophone(&status, pDevice, iChannelIndex, iCommRequestId) != IPC_OK) {
      iUnread = 1;
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppExecutorDev:: Get NVR microphone capability faild\n");
    }
    return SetStep(kSpeakerStep);  // the speaker is asked whatever the microphone gave
  }
  if (pContext->PeekAudioSpeaker(&status, pDevice, iChannelIndex, iCommRequestId) != IPC_OK) {
    iUnread = 1;
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppExecutorDev:: Get NVR speaker capability faild\n");
  }
  return SetStep(-1);
}

int32_t IPCAppDeviceGetAudioInfoTask::OnStop() {
  // Only a result that still reads as success is changed, so an error code already set keeps its
  // own meaning. Microphone unread and speaker read gives iUnread 1, and IPC_OK becomes IPC_ERR.
  if (iUnread != 0 && iErrorCode == IPC_OK) iErrorCode = IPC_ERR;
  return PostResultFormatted(ENGINE_TEXT_SUCCESS, ENGINE_TEXT_FAILED, ENGINE_TEXT_TIMEOUT, -1, 0, 0, nullptr);
}
