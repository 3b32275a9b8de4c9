// The channel cameras' connect information (ipc_chm_connect_info_task.h).
#include "engine/tasks/system_storage/ipc_chm_connect_info_task.h"

#include <string.h>

#include "engine/context/engine_messages.h"
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_device.h"
#include "engine/context/qz_message.h"
#include "engine/device/device_route.h"
#include "engine/device/ipc_channel_list.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/qzwcommhlipc_records.h"
#include "engine/tasks/system_storage/ipc_storage_task_kit.h"

namespace {

// The fish-eye lens of each listed camera first, then its basic
// information; each step asks every listed channel at once.
const int32_t kChmConnectInfoTaskStepFishEye = 10;
const int32_t kChmConnectInfoTaskStepBasicInfo = 11;
// The recorder forwards each read to that channel's camera.
const int32_t kForwardToChannel = 1;

}  // namespace

IPCAppGetNVRChannelConnectInfoTask::IPCAppGetNVRChannelConnectInfoTask(uint32_t* outRequestId,
                                                                       IPCAPPCONTEXT* context, IPCDEVICE* device,
                                                                       int32_t listType, int32_t index)
    : IPCFanOutExecutorTask(outRequestId, context, device, listType, kCommAnswers), channelIndex(index) {}

int32_t IPCAppGetNVRChannelConnectInfoTask::OnStart() {
  channels.clear();
  if (channelIndex == -1) {
    StorageListLock lock(pContext);
    int32_t n = pDevice->GetMaxChannels();
    // At most kMaxListed channels are listed, which bounds the requests sent at once.
    for (int32_t i = 0; i < n && i < kMaxListed; ++i) {
      const IPCChannel* c = pDevice->GetChannelList()->FindChannel(i);
      if (c != nullptr && pDevice->HasChannelCapabilityBit(i, kListedBit) != 0) channels.push_back(i);
    }
  } else {
    // A named channel is taken as given, without the capability test used for the full list.
    channels.push_back(channelIndex);
  }
  // Kept parallel to channels: entry i in both belongs to the same camera.
  commIds.assign(channels.size(), 0);
  return SetStep(kChmConnectInfoTaskStepFishEye);
}

int32_t IPCAppGetNVRChannelConnectInfoTask::Send(int32_t step) {
  // With nothing listed the task ends here without sending, and no error is set on this path.
  if ((step != kChmConnectInfoTaskStepFishEye && step != kChmConnectInfoTaskStepBasicInfo) || channels.empty()) {
    SetStep(-1);
    return kNoRequest;
  }
  // The slots of the fish-eye step must be gone before the basic information step adds its own, as
  // slot numbers index channels from 0.
  ResetSlots();
  StorageListLock lock(pContext);
  QZWCOMMHLIPC* ipc = IPCStorageRequestObject(pDevice);
  for (size_t i = 0; i < channels.size(); ++i) {
    DeviceRoute route = DeviceRouteOf(pDevice->GetRouteViaCloud(iListType, 0), channels[i] + 1, kForwardToChannel);
    // Without a request object each listed channel counts as failed, through the same path as a
    // refused send.
    int32_t id = ipc == nullptr ? IPC_ERR
                 : step == kChmConnectInfoTaskStepFishEye
                     ? ipc->GetFishEyeCapability(CommAnswerQueue(), route)
                     : ipc->GetDeviceBasicInfo(nullptr, 0, nullptr, CommAnswerQueue(), route);
    if (id <= 0) KeepFirstFailure(IPC_ERR, 0);
    commIds[i] = id > 0 ? id : 0;
    // A slot is added even for a failed send, so that slot i still stands for channels[i] when the
    // answers are polled.
    AddSlot(id, ipc);
  }
  return BeginWait();
}

// Reads the stashed basic information by its request id and turns the device type into a stream
// subtype. A failed read is noted as the task's failure, but a channel without a record is passed
// over silently.
void IPCAppGetNVRChannelConnectInfoTask::StoreKind(int32_t channel, int32_t commId) {
  QZWDeviceBasicInfo_s info;
  memset(&info, 0, sizeof(info));
  StorageListLock lock(pContext);
  QZWCOMMHLIPC* ipc = IPCStorageRequestObject(pDevice);
  if (ipc == nullptr || ipc->OnGetDeviceBasicInfo(commId, &info) != 0) {
    KeepFirstFailure(IPC_ERR, 0);
    return;
  }
  int32_t kind = -1, subType = -1;
  IPCUtils::SplitStreamType(&kind, &subType, pContext->DeviceTypeToKind(info.deviceType));
  IPCChannel* c = pDevice->GetChannelList()->FindChannel(channel);
  // Subtypes outside 0 to 4 are stored as -1, so 5 becomes -1 and 4 stays 4.
  if (c != nullptr) c->SetStreamType(subType >= 0 && subType <= 4 ? subType : -1);
}

void IPCAppGetNVRChannelConnectInfoTask::StoreFishEye(int32_t channel, int32_t commId) {
  int32_t values[FISH_EYE_SOURCE_VALUES];
  memset(values, 0, sizeof(values));
  StorageListLock lock(pContext);
  QZWCOMMHLIPC* ipc = IPCStorageRequestObject(pDevice);
  IPCChannel* c = pDevice->GetChannelList()->FindChannel(channel);
  // Here a missing channel record does count as a failure, unlike in StoreKind. The record is
  // looked up under the same lock that covers the write below.
  if (ipc == nullptr || c == nullptr ||
      ipc->OnGetFishEyeCapability(commId, values, ChannelIndexToId(channel), kForwardToChannel) != 0) {
    KeepFirstFailure(IPC_ERR, 0);
    return;
  }
  c->SetFishEyeCapability(values);
}

int32_t IPCAppGetNVRChannelConnectInfoTask::OnResponse(int32_t step) {
  // The callback gets the slot number of an answer, which picks both the channel and the request
  // id to read it with. The return value tells how many slots are still open.
  int32_t left = PollSlots([this, step](size_t slot, const QZMESSAGE& m) {
    // The comm's own code, or the camera's code the recorder passed on.
    if (m.iParam0 != IPC_OK || m.iParam1 != 0) {
      KeepFirstFailure(IPC_ERR, m.iParam1);  // this channel only: the others are still stored
      return;
    }
    if (step == kChmConnectInfoTaskStepFishEye) {
      StoreFishEye(channels[slot], commIds[slot]);
    } else {
      StoreKind(channels[slot], commIds[slot]);
    }
  });
  // The step stays as it is until the last camera has answered, so this method runs several times
  // for one step.
  if (left > 0) return 0;
  // Failures of the fish-eye step do not stop the task: the basic information is still asked of
  // all listed channels, including those that failed.
  if (step == kChmConnectInfoTaskStepFishEye) return SetStep(kChmConnectInfoTaskStepBasicInfo);
  // Failures were just noted until now; applying the first one earlier would mark the task failed
  // while work remained.
  ApplyFirstFailure();
  return SetStep(-1);
}

int32_t IPCAppGetNVRChannelConnectInfoTask::OnFinish() {
  return PostResultFormatted(ENGINE_TEXT_SUCCESS, ENGINE_TEXT_FAILED, ENGINE_TEXT_TIMEOUT, -1, 0, 0, nullptr);
}
