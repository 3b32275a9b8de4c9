// The share capability task (ipc_imgset_fisheye_tasks.h).
#include "engine/tasks/audio_image/ipc_imgset_fisheye_tasks.h"

#include <string.h>

#include "engine/context/engine_messages.h"
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/qz_message.h"
#include "engine/device/ipc_channel_list.h"
#include "engine/device/ipc_device.h"
#include "engine/device/ipc_device_capability_table.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/tasks/system_storage/ipc_storage_task_kit.h"

namespace {

// The one step of this task: the three queries go out together in it, and Send ends the task for a
// step of another value.
const int32_t kShareCapabilityStep = 0;
// Used as a mask that must match in full, so a module with a speaker but no microphone does not
// get the audio query.
const int32_t kBothAudioSides = IPC_AUDIO_SPEAKER | IPC_AUDIO_MICROPHONE;

}  // namespace

IPCAPPDevGetShareCapabilityTask::IPCAPPDevGetShareCapabilityTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                                 IPCDEVICE* device, int32_t listType,
                                                                 int32_t index)
    : IPCFanOutExecutorTask(outRequestId, context, device, listType, kCommAnswers), channelIndex(index) {
  // A placeholder until Send fills the route from the device under the list lock; the readers
  // later use the route Send left here.
  route = DeviceRouteOf(DEVICE_ROUTE_DIRECT, -1, 0);
}

int32_t IPCAPPDevGetShareCapabilityTask::OnStart() {
  memset(commIds, 0, sizeof(commIds));
  return SetStep(kShareCapabilityStep);
}

// Returns the comm id of the slot's request, 0 when the device or channel does not offer the
// capability, or a negative value when sending failed. Send calls it with the device-list lock
// held, because the support checks read the model.
int32_t IPCAPPDevGetShareCapabilityTask::SendSlot(QZWCOMMHLIPC* ipc, int32_t slot) {
  RecordQueue* q = CommAnswerQueue();
  switch (slot) {
    case kSlotFishEye:
      return pDevice->IsSupportFishEye(channelIndex) != 0 ? ipc->GetFishEyeCapability(q, route) : 0;
    case kSlotPtz:
      // The list type is the share gate: a shared-in device needs the
      // owner's PTZ permission too.
      return pDevice->IsSupportPTZPrivate(iListType, channelIndex) != 0 ? ipc->PTZGetCapability(q, route) : 0;
    default: {
      const ModuleSpecInfo* spec = pDevice->GetModuleSpec(channelIndex);
      if (spec == nullptr || (spec->audio & kBothAudioSides) != kBothAudioSides) return 0;
      // Audio is asked of the device itself, so the channel is changed on a copy. Changing the
      // member would make StoreFishEye and StorePtz read their answers with channel -1.
      DeviceRoute own = route;
      own.channel = -1;
      return ipc->GetAudioCapability(pDevice->IsSupportMicrophone(), pDevice->IsSupportSpeaker(), q, own);
    }
  }
}

int32_t IPCAPPDevGetShareCapabilityTask::Send(int32_t step) {
  if (step != kShareCapabilityStep) {
    SetStep(-1);
    return kNoRequest;
  }
  ResetSlots();
  // Held over the whole loop, so the support checks, the route and the requests work from one
  // state of the model.
  StorageListLock lock(pContext);
  QZWCOMMHLIPC* ipc = IPCStorageRequestObject(pDevice);
  if (ipc == nullptr) {
    iErrorCode = IPC_ERR;
    SetStep(-1);
    return kNoRequest;
  }
  pDevice->MakeRoute(&route, DeviceKey{pDevice->GetDeviceID(), iListType, channelIndex});
  for (int32_t slot = 0; slot < kSlots; ++slot) {
    const int32_t id = SendSlot(ipc, slot);
    // A failed send is noted but does not stop the loop, so the remaining queries still go out and
    // their answers are still stored.
    if (id < 0) KeepFirstFailure(IPC_ERR, 0);
    commIds[slot] = id > 0 ? id : 0;
    // AddSlot is called for an unsent query too (id 0). It takes no slot number, and OnResponse
    // uses the polled slot as an index into commIds, so both must keep the order of the Slot enum.
    AddSlot(id, ipc);
  }
  return BeginWait();
}

// The answer is read into a local array before the lock is taken, so a failed read leaves the
// model untouched. A channel that has gone from the list gives IPC_ERR and its loaded flag is not
// set.
int32_t IPCAPPDevGetShareCapabilityTask::StoreFishEye(QZWCOMMHLIPC* ipc, int32_t commId) {
  int32_t values[FISH_EYE_SOURCE_VALUES];
  memset(values, 0, sizeof(values));
  if (ipc->OnGetFishEyeCapability(commId, values, route.channel, route.nvrForward) != 0) return IPC_ERR;
  StorageListLock lock(pContext);
  if (channelIndex < 0) {
    pDevice->SetFishEyeCapability(values);
  } else {
    IPCChannel* c = pDevice->GetChannelList()->FindChannel(channelIndex);
    if (c == nullptr) return IPC_ERR;
    c->SetFishEyeCapability(values);
  }
  // The flag is set on the device even when the values went to one of its channels.
  pDevice->GetLoadedFlags()[kLoadedFishEye] = 1;
  return IPC_OK;
}

int32_t IPCAPPDevGetShareCapabilityTask::StorePtz(QZWCOMMHLIPC* ipc, int32_t commId) {
  PTZCapabilityInfo cap;
  memset(&cap, 0, sizeof(cap));
  if (ipc->OnGetPtzCapability(&cap, commId, route.channel, route.nvrForward) != 0) return IPC_ERR;
  StorageListLock lock(pContext);
  PTZCapabilityInfo* to = pDevice->GetPTZCapability();
  // Index 0 and up selects a channel's record, -1 the device's own. A missing channel turns the
  // target to null, which ends in IPC_ERR below instead of falling back to the device.
  if (channelIndex >= 0) {
    IPCChannel* c = pDevice->GetChannelList()->FindChannel(channelIndex);
    to = c != nullptr ? c->GetPTZCapability() : nullptr;
  }
  if (to == nullptr) return IPC_ERR;
  *to = cap;
  pDevice->GetLoadedFlags()[kLoadedPtz] = 1;
  return IPC_OK;
}

int32_t IPCAPPDevGetShareCapabilityTask::StoreAudio(QZWCOMMHLIPC* ipc, int32_t commId) {
  int32_t speakerSide = 0, microphoneSide = 0;
  {
    StorageListLock lock(pContext);
    // A device without audio for this list type counts as success: nothing is stored and the
    // loaded flag stays as it was.
    if (pDevice->IsSupportAudio(iListType, channelIndex) == 0) return IPC_OK;
    speakerSide = pDevice->IsSupportSpeaker();
    microphoneSide = pDevice->IsSupportMicrophone();
  }
  SpeakerCapabilityInfo speaker;
  MicrophoneCapabilityInfo microphone;
  memset(&speaker, 0, sizeof(speaker));
  memset(&microphone, 0, sizeof(microphone));
  // A side the device lacks is passed as null, so its record keeps the zeros from above and is
  // stored that way.
  if (ipc->OnGetAudioCapability(commId, speakerSide != 0 ? &speaker : nullptr,
                                microphoneSide != 0 ? &microphone : nullptr) != 0)
    return IPC_ERR;
  StorageListLock lock(pContext);
  // Marked loaded first, then filled; both under the list lock.
  pDevice->GetLoadedFlags()[kLoadedAudio] = 1;
  pDevice->SetAudioCapability(microphone, speaker);
  return IPC_OK;
}

int32_t IPCAPPDevGetShareCapabilityTask::StoreAnswer(int32_t slot, int32_t commId) {
  QZWCOMMHLIPC* ipc = IPCStorageRequestObject(pDevice);
  if (ipc == nullptr) return IPC_ERR;
  if (slot == kSlotFishEye) return StoreFishEye(ipc, commId);
  if (slot == kSlotPtz) return StorePtz(ipc, commId);
  return StoreAudio(ipc, commId);
}

int32_t IPCAPPDevGetShareCapabilityTask::OnResponse(int32_t step) {
  (void)step;
  const int32_t left = PollSlots([this](size_t slot, const QZMESSAGE& m) {
    // Either value being set means failure. With iParam0 at IPC_OK and iParam1 at 5, the failure
    // is kept as IPC_ERR with sub-code 5.
    if (m.iParam0 != IPC_OK || m.iParam1 != 0) {
      KeepFirstFailure(m.iParam0 != IPC_OK ? m.iParam0 : IPC_ERR, m.iParam1);
      return;
    }
    if (StoreAnswer((int32_t)slot, commIds[slot]) != IPC_OK) KeepFirstFailure(IPC_ERR, 0);
  });
  // The step stays open while answers are outstanding; the kept failure becomes the task's result
  // only after the last one, so an early failure does not cut off the others.
  if (left > 0) return 0;
  ApplyFirstFailure();
  return SetStep(-1);
}

int32_t IPCAPPDevGetShareCapabilityTask::OnFinish() {
  return PostResultFormatted(ENGINE_TEXT_SUCCESS, ENGINE_TEXT_FAILED, ENGINE_TEXT_TIMEOUT, -1, 0, 0, nullptr);
}
