// The device's basic information: the request and its reader. The add
// takes a device's identity (its MAC, model, type and name) from it.
#include "engine/comm/qzwcomm.h"

#include <stddef.h>
#include <string.h>

#include "engine/device/ipc_device.h"
#include "engine/requests/device_request_table.h"
#include "engine/requests/qzwcommhlipc.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Asks the device for its basic information and fills one QZWDeviceBasicInfo_s from the reply.
// GetDeviceBasicInfo queues the request and OnGetDeviceBasicInfo reads the answer by comm id: it
// clears the record, lets the table fill the plain fields, then reads the MAC and the alias on
// their own, as both take a further step.
const char kDeviceInfo[] = "device_info";
const char kBasicInfo[] = "basic_info";

const DevRequestSpec kBasicInfoSpec = {"GetDeviceBasicInfo", QZWCOMM_METHOD_GET,      kDeviceInfo,   nullptr,
                                       kBasicInfo,           QZWCOMMHLIPC_TIMEOUT_MS, DEV_NO_FIELDS, DEV_REQ_CHECKED};

#define BASIC_TEXT(key, field) \
  { key, kBasicInfo, DEV_FIELD_TEXT, offsetof(QZWDeviceBasicInfo_s, field), sizeof(QZWDeviceBasicInfo_s::field) }
const DevReplyField kBasicFields[] = {
    BASIC_TEXT("device_model", deviceModel), BASIC_TEXT("device_type", deviceType),
    BASIC_TEXT("device_name", deviceName),   BASIC_TEXT("fw_cur_id", fwCurId),
    BASIC_TEXT("device_info", deviceInfo),   BASIC_TEXT("hw_id", hwId),
    BASIC_TEXT("sw_version", swVersion),     BASIC_TEXT("dev_id", devId),
    BASIC_TEXT("barcode", barcode),          BASIC_TEXT("hw_version", hwVersion),
    BASIC_TEXT("manufacturer_name", manufacturerName),
    {"features", kBasicInfo, DEV_FIELD_INT, offsetof(QZWDeviceBasicInfo_s, features), 0},
};
#undef BASIC_TEXT

}  // namespace

int QZWCOMMHLIPC::GetDeviceBasicInfo(const QZWShareEntry_s* shareList, int shareCount, int* outPassthroughId,
                                     RecordQueue* replyQueue, DeviceRoute route) {
  if (pComm == nullptr) return QZWCOMMHLIPC_ERR;
  const DevRequestSpec& r = kBasicInfoSpec;
  // The spec is handed over piece by piece, together with the share list. The alternative device
  // id follows the spec's flags, so setting the flag in kBasicInfoSpec is enough to turn it on.
  return SendDeviceRequest(r.method, r.fieldSpec, r.timeout, r.module, replyQueue, -1, route,
                           DevSendOptions()
                               .Shares(shareList, shareCount)
                               .Passthrough(outPassthroughId)
                               .AltDeviceId((r.flags & DEV_REQ_ALT_DEVICE_ID) != 0));
}

int QZWCOMMHLIPC::OnGetDeviceBasicInfo(int commId, QZWDeviceBasicInfo_s* info) {
  if (info == nullptr) return QZWCOMMHLIPC_ERR;
  // Cleared before pComm is tested, so even without a comm core the caller gets an empty record
  // and a result of 0.
  memset(info, 0, sizeof(*info));
  if (pComm == nullptr) return 0;
  // Missing values stay empty: what the caller needs it checks itself.
  DevReadReply(pComm, commId, nullptr, kBasicFields, sizeof(kBasicFields) / sizeof(kBasicFields[0]), info);
  char mac[QZW_BASIC_MAC_TEXT_SIZE] = "";
  int64_t id = 0;
  // The record keeps the MAC as a number. A text that is missing or does not convert leaves mac at
  // 0.
  if (DevReadText(pComm, commId, nullptr, "mac", kBasicInfo, -1, mac, sizeof(mac), true) == 0 &&
      IPCDeviceIdFromMacText(&id, mac) == 0)
    info->mac = id;
  char alias[QZW_BASIC_ALIAS_READ_SIZE] = "";
  // The alias is read into a buffer with a size of its own and fitted to the record's field only
  // by this copy.
  if (DevReadText(pComm, commId, nullptr, "device_alias", kBasicInfo, -1, alias, sizeof(alias)) == 0)
    UtilCopyText(info->deviceAlias, sizeof(info->deviceAlias), alias);
  return 0;
}
