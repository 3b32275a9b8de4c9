// The device's short information ("device_info" "info"): the model, the
// versions and the region counts of its detections, and its maker's name.
// Lighter than the basic information: no identity, so no MAC to check.
// A caller that knows the device family asks by kind: the same section, or
// the system module's "basic" one.
#include "engine/comm/qzwcomm.h"

#include <stddef.h>
#include <string.h>

#include "engine/requests/device_request_rows.h"
#include "engine/requests/device_request_table.h"
#include "engine/requests/qzwcommhlipc.h"

namespace {

const char kDeviceInfoComm[] = "device_info";
const char kInfoGroup[] = "info";

const DevRequestSpec kInfoSpec = {"GetDeviceInfo", QZWCOMM_METHOD_GET, kDeviceInfoComm, nullptr,
                                  kInfoGroup,      devreq::kShort,     DEV_NO_FIELDS,   DEV_REQ_CHECKED};

// The same information as a device family that answers it in the system
// module's "basic" section.
const DevRequestSpec kSystemBasicRequest = {"GetDeviceInfoByKind", QZWCOMM_METHOD_GET, "system", nullptr,
                                            "basic", devreq::kShort, DEV_NO_FIELDS, DEV_REQ_CHECKED};

const DevReplyField kInfoFields[] = {
    DEV_REPLY_TEXT("device_model", kInfoGroup, QZWDeviceBasicInfo_s, deviceModel),
    DEV_REPLY_TEXT("device_info", kInfoGroup, QZWDeviceBasicInfo_s, deviceInfo),
    DEV_REPLY_TEXT("sw_version", kInfoGroup, QZWDeviceBasicInfo_s, swVersion),
    DEV_REPLY_TEXT("hw_version", kInfoGroup, QZWDeviceBasicInfo_s, hwVersion),
    DEV_REPLY_INT("features", kInfoGroup, QZWDeviceBasicInfo_s, features),
    DEV_REPLY_INT("md_reg_num", kInfoGroup, QZWDeviceBasicInfo_s, mdRegNum),
    DEV_REPLY_INT("roi_reg_num", kInfoGroup, QZWDeviceBasicInfo_s, roiRegNum),
};

const DevReplyField kManufacturerField[] = {
    DEV_REPLY_TEXT("manufacturer_name", kInfoGroup, QZWDeviceBasicInfo_s, manufacturerName),
};

}  // namespace

int QZWCOMMHLIPC::GetDeviceInfo(RecordQueue* replyQueue, DeviceRoute route) {
  return SendTableRequest(kInfoSpec, nullptr, replyQueue, route);
}

int QZWCOMMHLIPC::GetDeviceInfoByKind(int kind, RecordQueue* replyQueue, DeviceRoute route) {
  if (kind == 0) return GetDeviceInfo(replyQueue, route);
  if (kind == 1) return SendTableRequest(kSystemBasicRequest, nullptr, replyQueue, route);
  return QZWCOMMHLIPC_ERR;
}

int QZWCOMMHLIPC::OnGetDeviceInfo(int commId, QZWDeviceBasicInfo_s* info) {
  if (info == nullptr) return QZWCOMMHLIPC_ERR;
  // Older devices leave some of these out: what was sent is kept, the rest
  // stays as the caller had it. Read by the module's name: the motion load
  // asks for it beside the detection's own module, in one answer.
  DevReadReply(pComm, commId, kDeviceInfoComm, kInfoFields, sizeof(kInfoFields) / sizeof(kInfoFields[0]), info);
  return 0;
}

int QZWCOMMHLIPC::OnGetManufacturerName(int commId, QZWDeviceBasicInfo_s* info) {
  if (info == nullptr) return QZWCOMMHLIPC_ERR;
  DevReadReply(pComm, commId, nullptr, kManufacturerField, 1, info);
  return 0;
}
