// The gallery handler tasks.
#include "engine/tasks/ptz_gallery/ipc_gallery_device_tasks.h"

#include <string.h>

#include <vector>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// Text ids for the heatmap switch alone, in the order success, failure, timeout; the other results
// built here use the ENGINE_TEXT ids.
const int32_t kHeatmapSwitchSuccessText = 358;
const int32_t kHeatmapSwitchFailureText = 359;
const int32_t kHeatmapSwitchTimeoutText = 360;
// Bit 25 of a linkage capability word: the camera takes that linkage.
const uint32_t kLinkageBit = 1u << 25;

// Copies the word out with memcpy, so the field needs no particular alignment.
// SetFaceComparisonGroupConfig reads word 0 for sound, 2 for light and 4 for push.
uint32_t LinkageWord(const IPCDEVICE* device, int word) {
  uint32_t w = 0;
  memcpy(&w, device->GetSettings()->linkageCapability + word * 4, sizeof(w));
  return w;
}

// The settings of the white or black face group as the model keeps them.
QZWFaceGroupInfo_s GroupSettings(IPCDEVICE* device) {
  // There is no group argument: the device has one settings record, which is copied out whole.
  // Changing it is a read, modify and store sequence that belongs under one lock.
  QZWFaceGroupInfo_s g;
  memcpy(&g, device->GetSettings()->faceComparison.settings, sizeof(g));
  return g;
}
void StoreGroupSettings(IPCDEVICE* device, const QZWFaceGroupInfo_s& g) {
  memcpy(device->GetSettings()->faceComparison.settings, &g, sizeof(g));
}
// Both copies use the size of QZWFaceGroupInfo_s. If the two sizes drifted apart, a copy would run
// past the field or leave part of it stale, so the build stops instead.
static_assert(sizeof(QZWFaceGroupInfo_s) == sizeof(IPCFaceComparisonWords::settings), "group settings record");

}  // namespace

// Gives null for a missing device and for a comm object of another class, so callers test the
// result before use.
QZWCOMMHLIPC* IPCGalleryDeviceTask::Requests() {
  return device != nullptr ? dynamic_cast<QZWCOMMHLIPC*>(device->GetComm()) : nullptr;
}

// Dereferences device without a test, unlike Requests(), so it needs a device that has already
// been found.
DeviceRoute IPCGalleryDeviceTask::Route() {
  return DeviceRouteOf(device->GetRouteViaCloud(deviceRef.iListType, 0), -1, -1);
}

int32_t IPCAPPDevGetFaceGallerySwitchTask::Send() {
  return SendWith([](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) { return ipc->GetFaceGallery(q, r); });
}
int32_t IPCAPPDevGetFaceGallerySwitchTask::OnResponse() {
  // The result of reading the answer replaces iErrorCode, so a reply that arrived but cannot be
  // read still fails the task.
  if (Answered()) iErrorCode = pContext->PeekFaceGallery(&iSubCode, device, iCommRequestId);
  return iErrorCode;
}

int32_t IPCAPPDevSetFaceGallerySwitchTask::Send() {
  return SendWith(
      [&](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) { return ipc->SetFaceGallerySwitch(kind, value, q, r); });
}
int32_t IPCAPPDevSetFaceGallerySwitchTask::OnResponse() {
  // The model follows the camera: the switch is recorded only after a good answer, from the same
  // kind and value that were sent.
  if (Answered()) UnderLock([&] { device->SetFaceGallerySwitch(kind, value); });
  return iErrorCode;
}

int32_t IPCAPPDevGetFaceGalleryFamilyFaceListTask::Send() {
  return SendWith([&](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) {
    // The maximum decides the paging flag: a positive one sends 1 along with it, and 0 or less
    // sends 0.
    int32_t max = device->GetFamilyFaceMaxNum(-1);
    return ipc->GetFamilyFaces(max > 0 ? 1 : 0, max, q, r);
  });
}
int32_t IPCAPPDevGetFaceGalleryFamilyFaceListTask::OnResponse() {
  if (Answered()) iErrorCode = pContext->PeekFamilyFaceList(&iSubCode, device, iCommRequestId, &faceCount);
  return iErrorCode;
}
int32_t IPCAPPDevGetFaceGalleryFamilyFaceListTask::ReportResult() {
  // The payload is the number of faces read; the 1 stands where results without a payload pass -1.
  return PostResultFormatted(ENGINE_TEXT_SUCCESS, ENGINE_TEXT_FAILED, ENGINE_TEXT_TIMEOUT, 1, -1, faceCount,
                             nullptr);
}

int32_t IPCAPPDevGetFaceGalleryStrangeFaceListTask::Send() {
  return SendWith([&](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) {
    // Sends the caller's range as it is, while the all-faces task asks for 0 to 0.
    return ipc->GetStrangeFaces(startIndex, endIndex, q, r);
  });
}
int32_t IPCAPPDevGetFaceGalleryStrangeFaceListTask::OnResponse() {
  if (Answered()) iErrorCode = pContext->PeekStrangeFaceList(&iSubCode, device, iCommRequestId, &faceCount);
  return iErrorCode;
}

int32_t IPCAPPDevGetFaceComparisonStatusTask::Send() {
  return SendWith([](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) { return ipc->GetFaceComparison(q, r); });
}
int32_t IPCAPPDevGetFaceComparisonStatusTask::OnResponse() {
  if (!Answered()) return iErrorCode;
  int32_t enabled = 0, mode = 0, source = 0;
  UnderLock([&] {
    QZWCOMMHLIPC* ipc = Requests();
    // The reader's own code lands in iSubCode, or IPC_ERR when there is no comm object. Reading
    // the answer and updating the model share one lock.
    iSubCode = ipc != nullptr ? ipc->OnGetFaceComparison(iCommRequestId, &enabled, &mode, &source) : IPC_ERR;
    // Leaves the lambda, not the method: the model keeps its old values, and the check after the
    // lock turns the sub-code into IPC_ERR.
    if (iSubCode != 0) return;
    device->SetFaceComparisonStatus(enabled, mode);
    device->SetFaceComparisonAlarmSource(source);
  });
  if (iSubCode != 0) iErrorCode = IPC_ERR;
  return iErrorCode;
}

int32_t IPCAPPDevSetFaceComparisonStatusTask::Send() {
  return SendWith([&](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) {
    // One request changes one thing: kind 1 sends the enabled flag, any other kind the mode.
    // OnResponse branches on kind in the same way, so the model changes just the field that was
    // sent.
    return kind == 1 ? ipc->SetFaceComparisonEnabled(enabled, q, r) : ipc->SetFaceComparisonMode(mode, q, r);
  });
}
int32_t IPCAPPDevSetFaceComparisonStatusTask::OnResponse() {
  if (!Answered()) return iErrorCode;
  UnderLock([&] {
    IPCDeviceConfig* config = device->GetDeviceConfig();
    if (kind == 1) {
      config->faceComparisonEnabled = enabled;
    } else {
      config->faceComparisonMode = mode;
    }
  });
  return iErrorCode;
}

int32_t IPCAPPDevSetFaceComparisonGroupConfigTask::Send() {
  return SendWith([&](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) {
    // Remembers which request went out, because OnResponse must record the same one. Kind 1 on a
    // camera without the push linkage gives 0 and falls through to the alarm request.
    sentPush_ = kind == 1 && (LinkageWord(device, 4) & kLinkageBit) != 0 ? 1 : 0;
    if (sentPush_ != 0) return ipc->SetFaceGroupMsgPush(white, msgPushEnabled, q, r);
    // setSound and setLight tell the request which of the two alarms this camera supports, read
    // from its capability words and not from the caller's values.
    int32_t setSound = (LinkageWord(device, 0) & kLinkageBit) != 0 ? 1 : 0;
    int32_t setLight = (LinkageWord(device, 2) & kLinkageBit) != 0 ? 1 : 0;
    return ipc->SetFaceGroupAlarm(white, setSound, setLight, soundAlarmEnabled, lightAlarmEnabled, q, r);
  });
}
int32_t IPCAPPDevSetFaceComparisonGroupConfigTask::OnResponse() {
  if (!Answered()) return iErrorCode;
  // The model takes what the device was sent: a push switch the camera
  // never got (no push linkage) is not recorded as set.
  UnderLock([&] {
    // Starts from the stored record so that the fields not sent keep their values when the whole
    // record is written back.
    QZWFaceGroupInfo_s g = GroupSettings(device);
    if (sentPush_ != 0) {
      g.msgPushEnabled = msgPushEnabled;
    } else {
      g.soundAlarmEnabled = soundAlarmEnabled;
      g.lightAlarmEnabled = lightAlarmEnabled;
    }
    StoreGroupSettings(device, g);
  });
  return iErrorCode;
}

int32_t IPCAPPDevAddFaceComparisonTask::Send() {
  return SendWith([&](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) {
    return ipc->AddComparisonFace(white, name, age, gender, forceAdd, family, numbers, count, q, r);
  });
}
int32_t IPCAPPDevAddFaceComparisonTask::OnResponse() {
  // The list is read again from the device after the change. That reload's result becomes the
  // task's, so a face that was added can still end in an error when the reload fails.
  if (Answered()) iErrorCode = pContext->DoGetGroupFaces(white, device, deviceRef);
  return iErrorCode;
}

int32_t IPCAPPDevDeleteFaceComparisonTask::Send() {
  return SendWith([&](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) {
    return ipc->DeleteComparisonFaces(white, numbers, count, q, r);
  });
}
int32_t IPCAPPDevDeleteFaceComparisonTask::OnResponse() {
  // Reloads the same group the faces were deleted from, and reports the reload's result as its
  // own.
  if (Answered()) iErrorCode = pContext->DoGetGroupFaces(white, device, deviceRef);
  return iErrorCode;
}

int32_t IPCAPPDevSetPeopleGallerySwitchTask::Send() {
  return SendWith(
      [&](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) { return ipc->SetPeopleGallerySwitch(enabled, q, r); });
}
int32_t IPCAPPDevSetPeopleGallerySwitchTask::OnResponse() {
  if (Answered()) UnderLock([&] { device->SetPeopleGallerySwitch(enabled); });
  return iErrorCode;
}

int32_t IPCAppDevSetPollingConfigTask::Send() {
  return SendWith(
      [&](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) { return ipc->SetPollingConfig(enabled, interval, q, r); });
}
int32_t IPCAppDevSetPollingConfigTask::OnResponse() {
  if (Answered()) {
    // Both words change under one lock, so a reader holding it never sees the new switch with the
    // old interval.
    UnderLock([&] {
      device->SetDisplayWord(IPCDEVICE::DISPLAY_POLLING_ENABLE, enabled);
      device->SetDisplayWord(IPCDEVICE::DISPLAY_POLLING_INTERVAL, interval);
    });
  }
  return iErrorCode;
}

int32_t IPCAPPDEVICEGETHEATMAPINFOTASK::Send() {
  return SendWith([&](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) {
    // The request counts channels from 1: index 2 becomes 3, and both 0 and a negative index
    // become 1.
    return ipc->GetHeatmap(channelIndex < 0 ? 1 : channelIndex + 1, startTime, endTime, q, r);
  });
}
int32_t IPCAPPDEVICEGETHEATMAPINFOTASK::OnResponse() {
  if (!Answered()) return iErrorCode;
  // Filled inside the locked lambda and used after it, so the map is handed on once the lock is
  // released.
  int32_t channel = 0, h = 0, w = 0;
  std::vector<int32_t> values;
  int32_t hasValues = 0, originMax = 0;
  UnderLock([&] {
    QZWCOMMHLIPC* ipc = Requests();
    // The size comes back height first, then width. Any failure here is folded into IPC_ERR, and
    // values stays empty.
    iErrorCode = ipc != nullptr ? ipc->OnGetHeatmapSize(iCommRequestId, &channel, &h, &w) : IPC_ERR;
    if (iErrorCode != 0) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppHandler:: Failed to get heat map info\n");
      iErrorCode = IPC_ERR;
      return;
    }
    if (h < 1 || w < 1) return;  // an empty map: nothing to read
    // The device names the size: each side and the cells are capped before
    // anything is allocated, so a reply cannot ask for an unbounded block.
    if (h > QZW_GALLERY_HEATMAP_MAX_SIDE || w > QZW_GALLERY_HEATMAP_MAX_SIDE ||
        (int64_t)h * (int64_t)w > QZW_GALLERY_HEATMAP_MAX_VALUES) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppHandler:: heat map of %d x %d refused\n", w, h);
      iErrorCode = IPC_ERR;
      return;
    }
    // A map of 3 by 4 gets 12 cells, zeroed. The caps above keep this product bounded, and the
    // vector's size is passed on as the capacity of the read.
    values.assign((size_t)h * (size_t)w, 0);
    if (ipc->OnGetHeatmapValues(iCommRequestId, values.data(), (int)values.size(), &hasValues, &originMax) != 0) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppHandler:: Failed to get heat map values\n");
      iErrorCode = IPC_ERR;
    } else if (hasValues == 0) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppHandler:: No heat map values for the time period\n");
      // A period without data has its own code, so it can be told apart from a failed read.
      iErrorCode = kNoValues;
    }
  });
  // Both conditions are needed: an empty map ends with IPC_OK but has no cells, while a failed
  // read or a period without data has cells and an error. Neither is kept, and width and height
  // stay unset by this answer.
  if (iErrorCode == IPC_OK && !values.empty()) {
    width = w;
    height = h;
    // Filed under this task's request id, while the result itself carries just the dimensions.
    pContext->KeepHeatmap(uiRequestID, values.data(), w, h, originMax);
  }
  return iErrorCode;
}
int32_t IPCAPPDEVICEGETHEATMAPINFOTASK::ReportResult() {
  // Height in the high word, width in the low one: the result keeps its text.
  return PostResultFormatted(ENGINE_TEXT_SUCCESS, ENGINE_TEXT_FAILED, ENGINE_TEXT_TIMEOUT, 1, -1,
                             (static_cast<int64_t>(height) << 32) | static_cast<uint32_t>(width), nullptr);
}

int32_t IPCAPPDEVSETHEATMAPSWITCHSTATUSTASK::Send() {
  return SendWith([&](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) {
    // The request takes parallel arrays of values and channels; one entry in each is enough.
    // Channels count from 0 here, unlike in the heatmap request, and a negative one becomes 0.
    const int32_t channels[1] = {deviceRef.iChannel < 0 ? 0 : deviceRef.iChannel};
    const int32_t values[1] = {enabled};
    return ipc->SetHeatmapSwitch(values, channels, 1, q, r);
  });
}
int32_t IPCAPPDEVSETHEATMAPSWITCHSTATUSTASK::OnResponse() {
  // The model is told the switch without a channel, and only after the camera accepted it.
  if (Answered()) UnderLock([&] { device->SetHeatmapSwitch(enabled); });
  return iErrorCode;
}
int32_t IPCAPPDEVSETHEATMAPSWITCHSTATUSTASK::ReportResult() {
  return PostResultFormatted(kHeatmapSwitchSuccessText, kHeatmapSwitchFailureText, kHeatmapSwitchTimeoutText, -1, -1,
                             -1, nullptr);
}

int32_t IPCAPPDEVSETPASSENGERFLOWSETTINGTASK::Send() {
  return SendWith([&](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) {
    // A reference without a channel, marked by a negative number, is sent as channel 0.
    const int32_t channels[1] = {deviceRef.iChannel < 0 ? 0 : deviceRef.iChannel};
    return ipc->SetPassengerFlowSetting(&setting, channels, 1, q, r);
  });
}
int32_t IPCAPPDEVSETPASSENGERFLOWSETTINGTASK::OnResponse() {
  // The same setting member that was sent is stored, so it must stay unchanged between Send and
  // the answer.
  if (Answered()) UnderLock([&] { device->SetPassengerFlowInfo(&setting); });
  return iErrorCode;
}
