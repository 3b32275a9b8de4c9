// Readers of detection replies into the device model: the parser of the
// request class reads the cached reply, the value goes into the kind's
// record, all under the device-list lock.
#include "engine/context/ipc_app_context.h"

#include <string.h>

#include "engine/context/ipc_device_list_lock.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/detect_alarm/detect_kinds_table.h"
#include "engine/requests/qzwcommhlipc.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// A null device, a device without a comm and a comm of another class all give null, since
// dynamic_cast passes null through and yields null on a type mismatch. A non-null result therefore
// also proves that the device is there, so callers can test this one pointer before they use the
// device.
QZWCOMMHLIPC* PeekRequests(IPCDEVICE* device) {
  return device != nullptr ? dynamic_cast<QZWCOMMHLIPC*>(device->GetComm()) : nullptr;
}

// The route a reply of the channel was asked on.
DeviceRoute PeekRoute(const IPCDEVICE* device, int32_t channel) {
  // The device is dereferenced without a test, so call this only once PeekRequests has returned a
  // non-null pointer for it.
  return DeviceRouteOf(DEVICE_ROUTE_FOLLOW_CLOUD, channel, device->GetDeviceType());
}

// The status word and the verdict of a parser's code.
int32_t Verdict(int32_t* status, int32_t code, const char* what) {
  // The raw code goes to status even when it is 0, which clears an earlier failure there. The
  // return value is flattened: a code of 7 leaves 7 in status, logs one line and returns IPC_ERR,
  // while 0 returns IPC_OK and logs nothing.
  if (status != nullptr) *status = code;
  if (code == 0) return IPC_OK;
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: Failed to peek %s\n", what);
  return IPC_ERR;
}

}  // namespace

// Parses into locals that start from the stored values and writes them back only after the parser
// returned 0, so a failed read leaves the record as it was. Motion and tamper have records of
// their own, read by PeekMotionDet and PeekTamperDet.
int32_t IPCAPPCONTEXT::PeekSmartDetections(int32_t* status, IPCDEVICE* device, int32_t kind, int32_t commId,
                                           int32_t channel) {
  IPCDeviceListLock lock(this);
  QZWCOMMHLIPC* ipc = PeekRequests(device);
  IPCDetectionAlarm* alarm = device != nullptr ? device->GetDetectionAlarm(kind) : nullptr;
  // The two missing pieces end differently. Without the request class the result is IPC_ERR; a
  // kind without alarm words passes the caller's own status back through Verdict, so a status of 0
  // gives IPC_OK and an earlier 5 stays 5 and gives IPC_ERR.
  if (ipc == nullptr || alarm == nullptr) {
    // Motion, tamper and kinds outside the table read nothing here.
    return Verdict(status, ipc == nullptr ? IPC_ERR : (status != nullptr ? *status : 0), "motion_det");
  }
  int32_t enabled = alarm->enabled, sensitivity = alarm->sensitivity;
  int32_t code = ipc->OnGetDetectionSwitch(kind, commId, &enabled, &sensitivity, PeekRoute(device, channel));
  if (Verdict(status, code, "motion_det") != IPC_OK) return IPC_ERR;
  alarm->enabled = enabled;
  // The kinds whose switch section carries a sensitivity (defocus, scene
  // change, face and vehicle their "sensitivity", people and cry their
  // "digital_sensitivity") keep it; the others have none to keep.
  const DetectKindRow* row = DetectKindOf(kind);
  if (row != nullptr && row->switchValue != DETECT_SWITCH_ONLY) alarm->sensitivity = sensitivity;
  return IPC_OK;
}

// Holds the lock from the first read of the record to the last write, so no other holder of the
// lock sees a new switch beside an old sensitivity.
int32_t IPCAPPCONTEXT::PeekMotionDet(int32_t* status, IPCDEVICE* device, int32_t commId, int32_t channel) {
  IPCDeviceListLock lock(this);
  QZWCOMMHLIPC* ipc = PeekRequests(device);
  if (ipc == nullptr) return Verdict(status, IPC_ERR, "motion_det");
  MotionDetectionConfig* m = device->GetMotionDetection();
  // Only the first three fields have a place in the motion record. The last two start at 0, and
  // whatever the parser puts there is dropped.
  MotionDetectionSettings s = {m->enabled, m->sensitivity, m->digitalSensitivity, 0, 0};
  int32_t code = ipc->OnGetMotionDetection(commId, &s, channel);
  if (Verdict(status, code, "motion_det") != IPC_OK) return IPC_ERR;
  m->enabled = s.enabled, m->sensitivity = s.sensitivity, m->digitalSensitivity = s.digitalSensitivity;
  return IPC_OK;
}

// The rectangles are parsed straight into the model's array, without a copy in between, so the
// lock has to cover the parser call itself. The array bound is handed over with it.
int32_t IPCAPPCONTEXT::PeekMotionDetRegionInfos(int32_t* status, IPCDEVICE* device, int32_t commId,
                                                int32_t channel) {
  IPCDeviceListLock lock(this);
  QZWCOMMHLIPC* ipc = PeekRequests(device);
  if (ipc == nullptr) return Verdict(status, IPC_ERR, "motion_det_region_infos");
  MotionDetectionConfig* m = device->GetMotionDetection();
  int32_t count = 0;
  // A reply with more rectangles than the record's 64 is cut to them.
  int32_t code = ipc->OnGetMotionRegions(DETECT_MOTION, commId, m->regions, IPC_DEVICE_MOTION_REGIONS, &count,
                                         DeviceRouteOf(DEVICE_ROUTE_FOLLOW_CLOUD, channel, 0));
  m->regionCount = count;
  return Verdict(status, code, "motion_det_region_infos");
}

// A null device returns before status is written, unlike a missing request class, which goes
// through Verdict and sets it.
int32_t IPCAPPCONTEXT::PeekTamperDet(int32_t* status, IPCDEVICE* device, int32_t commId, int32_t channel) {
  if (device == nullptr) return IPC_ERR_NO_DEVICE;
  IPCDeviceListLock lock(this);
  QZWCOMMHLIPC* ipc = PeekRequests(device);
  if (ipc == nullptr) return Verdict(status, IPC_ERR, "tamper_det");
  TamperDetectionConfig* t = device->GetTamperDetection();
  // The parser gets the addresses of the record's own fields, so there is nothing to copy back and
  // the lock must still be held here.
  int32_t code = ipc->OnGetTamperDetection(commId, &t->enabled, &t->sensitivity, &t->digitalSensitivity,
                                           PeekRoute(device, channel));
  return Verdict(status, code, "tamper_det");
}

int32_t IPCAPPCONTEXT::PeekLinkageCapability(LinkageCapabilityInfo* record, int32_t* status, IPCDEVICE* device,
                                             int32_t channel, int32_t commId) {
  IPCDeviceListLock lock(this);
  QZWCOMMHLIPC* ipc = PeekRequests(device);
  if (ipc == nullptr) return Verdict(status, IPC_ERR, "linkage capability");
  LinkageCapabilityInfo info;
  // The copy starts from the stored block, so any field the parser does not write goes back into
  // the model unchanged.
  memcpy(&info, device->GetSettings()->linkageCapability, sizeof(info));
  // Channels count from 1 here and the support questions take an index from 0, with -1 for no
  // channel: channel 3 asks with 2, channel 1 with 0, and channel 0 or below with -1.
  int32_t index = channel > 0 ? channel - 1 : -1;
  int32_t code = ipc->OnGetLinkageCapability(commId, device->IsSupportMessagePush(index),
                                             device->IsSupportSoundAlarmLinkage(index),
                                             device->IsSupportLightAlarmLinkage(index), &info);
  if (Verdict(status, code, "linkage capability") != IPC_OK) return IPC_ERR;
  // Reached only after a good parse, so the model and the caller's optional record receive the
  // same block or neither is touched.
  device->SetLinkageCapability(&info);
  if (record != nullptr) *record = info;
  return IPC_OK;
}

// Moves one kind's alarm reactions through two typed halves, because the model keeps them as one
// flat run of words. Both halves are filled from the record first and written back only when the
// parser returned 0.
int32_t IPCAPPCONTEXT::PeekDetectionAlarmInfo(int32_t* status, IPCDEVICE* device, int32_t kind, int32_t commId,
                                              int32_t channel) {
  IPCDeviceListLock lock(this);
  QZWCOMMHLIPC* ipc = PeekRequests(device);
  if (ipc == nullptr) return Verdict(status, IPC_ERR, "DetectionAlarmInfo");
  EventAlarmInfo* record = device->GetEventAlarmInfo(kind);
  DetectionAlarmEnables enables = {0, 0, 0, 0};
  ChannelAlarmInfo alarm = {0, 0, 0, 0};
  // Keeps the two memcpy pairs honest: a field added to either struct would shift or overrun the
  // record's words, and this stops the build instead.
  static_assert(sizeof(enables) + sizeof(alarm) == sizeof(EventAlarmInfo), "the record's eight words");
  // The record's words: the channel's siren and light first (alarm type,
  // light type, sound, light), then the kind's notify switches.
  if (record != nullptr) {
    memcpy(&alarm, record->words, sizeof(alarm));
    memcpy(&enables, record->words + 4, sizeof(enables));
  }
  int32_t code = ipc->OnGetDetectionAlarmInfos(commId, channel, kind, &enables, &alarm);
  if (Verdict(status, code, "DetectionAlarmInfo") != IPC_OK) return IPC_ERR;
  // A kind without a record still has its reply parsed and can return IPC_OK; the values are then
  // dropped.
  if (record != nullptr) {
    memcpy(record->words, &alarm, sizeof(alarm));
    memcpy(record->words + 4, &enables, sizeof(enables));
  }
  return IPC_OK;
}

int32_t IPCAPPCONTEXT::PeekSmartMsgPushCapability(SmartMsgPushCapabilityInfo* record, int32_t* status,
                                                  IPCDEVICE* device, int32_t commId, int32_t channel) {
  // Returns before the lock and leaves status alone. The other failures below go through Verdict,
  // which writes status when the caller gave one.
  if (device == nullptr) return IPC_ERR;
  (void)channel;  // the capability is the device's own
  IPCDeviceListLock lock(this);
  QZWCOMMHLIPC* ipc = PeekRequests(device);
  if (ipc == nullptr) return Verdict(status, IPC_ERR, "smart msg push capability");
  SmartMsgPushCapabilityInfo info;
  int32_t code = ipc->OnGetSmartMsgPushCapability(commId, &info, DeviceRouteOf(DEVICE_ROUTE_FOLLOW_CLOUD, -1, 0));
  if (Verdict(status, code, "smart msg push capability") != IPC_OK) return IPC_ERR;
  // The model takes the block first and the caller's copy is optional, so a caller that only wants
  // the model refreshed can pass a null record.
  device->SetSmartMsgPushCapability(&info);
  if (record != nullptr) *record = info;
  return IPC_OK;
}
