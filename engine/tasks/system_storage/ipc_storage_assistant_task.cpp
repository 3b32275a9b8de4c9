// The storage-assistant handler task (ipc_storage_assistant_task.h).
#include "engine/tasks/system_storage/ipc_storage_assistant_task.h"

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/device_route.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/tasks/system_storage/ipc_storage_task_kit.h"

namespace {

// Loads what the storage assistant shows with one request whose contents depend on the device.
// Send passes the storage API version, the camera flag and the single-channel flag, and OnResponse
// tests the same three to decide which parts of the reply to read, so a change to one side needs
// the same change on the other. Camera audio is not in that reply: it is fetched from within
// OnResponse once the parts before it were read.
enum : int32_t { kTextAssistantRead = 232, kTextAssistantFailed = 233, kTextAssistantTimeout = 234 };
// The recorder subtype that shows one camera.
const int32_t kSingleChannelSubType = 3;

}  // namespace

IPCAPPLOADSTORAGEASSISTANTINFOTASK::IPCAPPLOADSTORAGEASSISTANTINFOTASK(uint32_t* outRequestId,
                                                                       IPCAPPCONTEXT* context, const DeviceRef& ref)
    : IPCStorageDeviceTask(outRequestId, context, ref, kTextAssistantRead, kTextAssistantFailed,
                           kTextAssistantTimeout) {}

bool IPCAPPLOADSTORAGEASSISTANTINFOTASK::SingleChannelRecorder() const {
  return device->GetDeviceType() == IPC_KIND_RECORDER && device->GetSubType() == kSingleChannelSubType;
}

int32_t IPCAPPLOADSTORAGEASSISTANTINFOTASK::Send() {
  return IPCStorageCall(pContext, device, [this](QZWCOMMHLIPC* ipc) {
    DeviceRoute route;
    // The route carries the task's own channel, where the disk, card and loop tasks address the
    // whole device.
    device->MakeRoute(&route, DeviceKey{deviceRef.llDeviceId, deviceRef.iListType, deviceRef.iChannel});
    int32_t camera = device->GetDeviceType() == IPC_KIND_CAMERA ? 1 : 0;
    return ipc->LoadStorageAssistantInfo(device->IsStorageApiVersion2(deviceRef.iChannel), camera,
                                         SingleChannelRecorder() ? 1 : 0, AnswerQueue(), route);
  });
}

int32_t IPCAPPLOADSTORAGEASSISTANTINFOTASK::OnResponse() {
  if (iErrorCode != IPC_OK) return IPC_OK;
  int32_t result = IPC_OK;
  if (device->IsStorageApiVersion2(deviceRef.iChannel) != 0) {
    result |= pContext->PeekStorageLoopStatus(&iSubCode, device, iCommRequestId);
  }
  bool camera = device->GetDeviceType() == IPC_KIND_CAMERA;
  if (camera || SingleChannelRecorder()) {
    // Codes are OR-ed, so this part is still read after the loop status failed.
    result |= pContext->PeekAVInfo(&iSubCode, device, iCommRequestId, deviceRef.iChannel);
    // Sharing limits only what the cloud list shows; a local device is the user's own.
    int32_t ignoreSharing = deviceRef.iListType != IPC_LIST_CLOUD ? 1 : 0;
    if (result == IPC_OK && camera && device->IsSupportAudio(ignoreSharing, deviceRef.iChannel) != 0) {
      result = pContext->DoGetAudioConfig(&iSubCode, device, deviceRef);
    }
  }
  // OR-ing can mix codes: 1 | 2 gives 3, which neither reader returned, so a positive mix is
  // reported as IPC_ERR. A negative code keeps its sign bit through the OR and is passed on.
  iErrorCode = result != IPC_OK ? (result < 0 ? result : IPC_ERR) : IPC_OK;
  return IPC_OK;
}
