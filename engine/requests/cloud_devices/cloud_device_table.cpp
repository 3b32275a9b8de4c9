// The rows of the cloud device requests and the one builder that walks them.
#include "engine/requests/cloud_devices/cloud_device_table.h"

#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_devices/cloud_device_records.h"
#include "engine/requests/cloud_account/cloud_request_util.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"

namespace {

// Holds the cloud device requests as constant rows and queues any of them through a single
// builder. A request id selects a row by its position; the builder pairs the row's keys with the
// caller's arguments in the order texts, list, numbers, and then queues the call in the way the
// row asks for. The row order must therefore follow the enum, and each row's entry list must name
// the keys it can set. The row lookup gives other code the same comm and reply-list names that the
// sender used.
const char kDeviceListReply[] = "deviceList";

// In the order of CloudDeviceRequestId. A bind sends the local password the
// user gave, or the no-check marker under the no-check key.
const CloudDeviceRequest kCloudDeviceRows[CLOUD_DEV_REQUEST_COUNT] = {
    {"getDeviceList", false, {"protocol", "deviceType"}, 3u, nullptr, {}, "protocol deviceType", kDeviceListReply,
     "deviceId"},
    {"getDeviceListByPage", false, {"protocol"}, 1u, nullptr, {"index", "limit"}, "protocol index limit",
     kDeviceListReply, "deviceId"},
    {"getDeviceListByPage", false, {"protocol"}, 1u, "deviceTypeList", {"index", "limit"},
     "protocol deviceTypeList index limit", kDeviceListReply, "deviceId"},
    {"getDeviceInfo", false, {"deviceId"}, 0u, nullptr, {}, "deviceId", nullptr, nullptr},
    {"getDeviceStatusByQRCode", false, {"qrCode"}, 0u, nullptr, {}, "qrCode", nullptr, nullptr},
    {"getDeviceStatusByBarcode", false, {"barcode"}, 0u, nullptr, {}, "barcode", nullptr, nullptr},
    {"bind", false, {"barcode", "localUserName", "localPassword"}, 0u, nullptr, {},
     "barcode localUserName localPassword", nullptr, nullptr},
    {"bind", false, {"barcode", "localUserName", "localPasswordNoCheck"}, 0u, nullptr, {},
     "barcode localUserName localPasswordNoCheck", nullptr, nullptr},
    {"bindDeviceByQRCode", false, {"qrCode", "localUserName", "localPassword"}, 0u, nullptr, {},
     "qrCode localUserName localPassword", nullptr, nullptr},
    {"bindDeviceByQRCode", false, {"qrCode", "localUserName", "localPasswordNoCheck"}, 0u, nullptr, {},
     "qrCode localUserName localPasswordNoCheck", nullptr, nullptr},
    {"unbindDevice", false, {"deviceId", "cloudUserName"}, 0u, nullptr, {}, "deviceId cloudUserName", nullptr,
     nullptr},
    {"setAlias", false, {"deviceId", "alias"}, 0u, nullptr, {}, "deviceId alias", nullptr, nullptr},
    {"getQRCodeByDeviceId", true, {"deviceId"}, 0u, nullptr, {}, "deviceId", nullptr, nullptr},
    {"getLastOfflineTimeByDeviceList", false, {}, 0u, "deviceIdList", {}, "deviceIdList", "offlineTimeList",
     "deviceId"},
    {"checkStorageSupport", false, {}, 0u, "deviceIdList", {}, "deviceIdList", "statusList", "deviceId"},
    {"getIpInfo", true, {}, 0u, "ipList", {}, "ipList", "ipInfoList", "ip"},
};

}  // namespace

// The id indexes the table directly, so it must be a real request and not CLOUD_DEV_REQUEST_COUNT.
// The reference is to constant static data and stays valid while the program runs.
const CloudDeviceRequest& CloudDeviceRow(CloudDeviceRequestId id) { return kCloudDeviceRows[id]; }

int CloudSendDevice(QZWCOMMUNICATION* engine, CloudDeviceRequestId which, const CloudDeviceArgs& args,
                    RecordQueue* outQueue) {
  // The casts make the range test work on plain integers, so a value forced into the enum, such as
  // -1, is refused before it can index the table.
  if (engine == nullptr || (int)which < 0 || (int)which >= CLOUD_DEV_REQUEST_COUNT) return -1;
  const CloudDeviceRequest& req = kCloudDeviceRows[which];
  // A negative count is taken as an empty list, which also makes a null list pointer acceptable.
  int listCount = args.listCount > 0 ? args.listCount : 0;
  // A list longer than the schema's room would lose its tail on the wire.
  if (listCount > QZW_CLOUD_DEVICE_LIST_MAX || (listCount > 0 && args.list == nullptr)) return -1;
  int id = QZWCOMMUNICATION::GenCommID();
  CloudSetterResult result;
  // Ends at the row's first null key, so keys must be filled from the front without gaps. After a
  // failed setter nothing more is set.
  for (int i = 0; i < CLOUD_DEVICE_TEXTS && req.texts[i] != nullptr && !result.Failed(); ++i) {
    const char* text = args.texts[i];
    // Bit i stands for text i. The value 3u of getDeviceList lets both texts be left out, 1u
    // covers only the first, and with 0u, as in the bind rows, a null text is set as an empty one.
    if (text == nullptr && (req.optional & (1u << i)) != 0) continue;
    result.Add(engine->SetValueChar(id, text != nullptr ? text : "", req.texts[i], req.comm));
  }
  // A row without a list key ignores the caller's list, although its count has already been
  // checked above.
  for (int i = 0; req.list != nullptr && i < listCount && !result.Failed(); ++i) {
    const char* text = args.list[i];
    // A null element is set as an empty text instead of being skipped, so the element positions on
    // the wire match those of the caller's array.
    result.Add(engine->SetValueCharAt(id, text != nullptr ? text : "", i, req.list, req.comm));
  }
  // Numbers have no optional form: each one the row names is sent, so a caller who leaves it at 0
  // sends 0.
  for (int i = 0; i < CLOUD_DEVICE_NUMBERS && req.numbers[i] != nullptr && !result.Failed(); ++i) {
    result.Add(engine->SetValueInt(id, args.numbers[i], req.numbers[i], req.comm));
  }
  // Leaves before either queueing call, so a request with an unset value never reaches the queue.
  if (result.Failed()) return result.First();
  if (req.plain) return engine->CallMethodPlain(req.entries, QZWCOMMHLCLOUD_TIMEOUT_MS, outQueue, req.comm, id);
  return engine->CallMethodTyped(QZWCOMM_METHOD_DO, req.entries, QZWCOMMHLCLOUD_TIMEOUT_MS, outQueue, req.comm, id);
}
