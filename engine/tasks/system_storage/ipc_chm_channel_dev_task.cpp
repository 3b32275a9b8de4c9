// The add of a recorder channel's camera as a device (ipc_chm_channel_dev_task.h).
#include "engine/tasks/system_storage/ipc_chm_channel_dev_task.h"

#include <string.h>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_device.h"
#include "engine/device/device_route.h"
#include "engine/device/ipc_channel_list.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/tasks/system_storage/ipc_storage_task_kit.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Adds the camera in two steps that feed each other. The first reads the camera's basic
// information through the recorder; its answer fills qrCode and the channel's stream type. The
// second hands qrCode and addText to another handler task, and that task's outcome ends this one.
// OnStart has to settle addText before either step runs, and qrCode is valid only once the first
// answer has been read.
const int32_t kChmChannelDevTaskStepBasicInfo = 10;
const int32_t kStepAddByCode = 11;
// Any non-zero value has the recorder forward the read to the channel's
// camera; this task's read has always carried -1.
const int32_t kChannelForward = -1;
const char kCameraUser[] = "admin";

}  // namespace

IPCAppAddChannelDevTask::IPCAppAddChannelDevTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device,
                                                 int32_t listType, int32_t index, const char* text)
    : IPCChmTaskBase(outRequestId, context, device, listType), channelIndex(index) {
  if (text != nullptr) UtilCopyText(addText, sizeof(addText), text);
}

IPCAppAddChannelDevTask::~IPCAppAddChannelDevTask() { explicit_bzero(addText, sizeof(addText)); }

int32_t IPCAppAddChannelDevTask::OnStart() {
  // If the channel has no record or no kept text, addText stays empty and the add is still
  // attempted with it.
  if (addText[0] == '\0') {
    StorageListLock lock(pContext);
    const IPCChannel* c = pDevice->GetChannelList()->FindChannel(channelIndex);
    if (c != nullptr) UtilCopyText(addText, sizeof(addText), c->GetAddParam());
  }
  return SetStep(kChmChannelDevTaskStepBasicInfo);
}

int32_t IPCAppAddChannelDevTask::Send(int32_t step) {
  if (step == kChmChannelDevTaskStepBasicInfo) {
    return IPCStorageCall(pContext, pDevice, [this](QZWCOMMHLIPC* ipc) {
      // Routes count channels from 1, so index 0 goes out as channel 1.
      DeviceRoute route = DeviceRouteOf(pDevice->GetRouteViaCloud(iListType, 0), channelIndex + 1, kChannelForward);
      return ipc->GetDeviceBasicInfo(nullptr, 0, nullptr, CommAnswerQueue(), route);
    });
  }
  uint32_t id = 0;
  int32_t r = pContext->DevReqAddDeviceByQRCode(&id, qrCode, kCameraUser, addText, "", 0, 0, 1);
  if (r == IPC_OK && id != 0) {
    iLoginRequestId = (int32_t)id;  // the handler task's result is waited for
  } else {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutorDev:: channel %d: add by code not posted (%d)\n",
           (int)channelIndex, (int)r);
    // A negative code is passed on as it is; IPC_OK with a zero id has no code of its own and
    // becomes IPC_ERR.
    iErrorCode = r < 0 ? r : IPC_ERR;
    SetStep(-1);
  }
  return kNoRequest;
}

int32_t IPCAppAddChannelDevTask::OnResponse(int32_t step) {
  // The add's own answer also ends here, leaving iErrorCode as it stands for the result.
  if (step != kChmChannelDevTaskStepBasicInfo || iErrorCode != IPC_OK) return SetStep(-1);
  QZWDeviceBasicInfo_s info;
  memset(&info, 0, sizeof(info));
  StorageListLock lock(pContext);
  QZWCOMMHLIPC* ipc = RequestObject();
  if (ipc == nullptr || ipc->OnGetDeviceBasicInfo(iCommRequestId, &info) != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutorDev:: Failed to peek basic info\n");
    iErrorCode = IPC_ERR;
    return SetStep(-1);
  }
  int32_t kind = -1, subType = -1;
  IPCUtils::SplitStreamType(&kind, &subType, pContext->DeviceTypeToKind(info.deviceType));
  IPCChannel* c = pDevice->GetChannelList()->FindChannel(channelIndex);
  // Subtypes 0 to 4 are kept; others are stored as -1, so 7 becomes -1.
  if (c != nullptr) c->SetStreamType(subType >= 0 && subType <= 4 ? subType : -1);
  // Must come before the step change, because the add step sends this text.
  UtilCopyText(qrCode, sizeof(qrCode), info.barcode);
  return SetStep(kStepAddByCode);
}
