// Classic device requests of the cloud request class: the account's device
// list and pages of it, one device's information, the bind state of a code,
// binding and unbinding, the alias, the QR code, the offline times, the
// cloud-storage support and the location of addresses. Every member is a
// row of one table walked by one builder; the replies are read in
// qzwcommhlcloud_device_replies.cpp.
#include <string.h>

#include <string>
#include <vector>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_request_util.h"
#include "engine/requests/qzwcommhlcloud.h"

namespace {

const int kDeviceTexts = 3;
const int kDeviceNumbers = 2;

// One device request: its comm, the keys its text arguments fill in order,
// which of them may be null (bit i for text i: a null one is not set; a
// null required one is sent as empty and judged by its rule), the top-level
// list its list argument fills element by element, the keys of its
// numbers, and the entry list. plain queues by the comm's own schema type,
// else as a "do" call.
struct DeviceRequest {
  const char* comm;
  bool plain;
  const char* texts[kDeviceTexts];
  unsigned optional;
  const char* list;
  const char* numbers[kDeviceNumbers];
  const char* entries;
};

// The values of one call of a row.
struct DeviceArgs {
  const char* texts[kDeviceTexts];
  const char* const* list;
  int listCount;
  int numbers[kDeviceNumbers];
};

const DeviceRequest kGetDeviceList = {"getDeviceList", false, {"protocol", "deviceType"}, 3u, nullptr, {},
                                      "protocol deviceType"};
const DeviceRequest kGetDeviceListByPage = {"getDeviceListByPage", false, {"protocol"}, 1u, nullptr,
                                            {"index", "limit"}, "protocol index limit"};
const DeviceRequest kGetDeviceListByPageOfTypes = {"getDeviceListByPage", false, {"protocol"}, 1u, "deviceTypeList",
                                                   {"index", "limit"}, "protocol deviceTypeList index limit"};
const DeviceRequest kGetDeviceInfo = {"getDeviceInfo", false, {"deviceId"}, 0u, nullptr, {}, "deviceId"};
const DeviceRequest kStatusByQRCode = {"getDeviceStatusByQRCode", false, {"qrCode"}, 0u, nullptr, {}, "qrCode"};
const DeviceRequest kStatusByBarcode = {"getDeviceStatusByBarcode", false, {"barcode"}, 0u, nullptr, {}, "barcode"};
// A bind sends the local password the user gave, or the no-check marker.
const DeviceRequest kBind = {"bind", false, {"barcode", "localUserName", "localPassword"}, 0u, nullptr, {},
                             "barcode localUserName localPassword"};
const DeviceRequest kBindNoCheck = {"bind", false, {"barcode", "localUserName", "localPasswordNoCheck"}, 0u, nullptr,
                                    {}, "barcode localUserName localPasswordNoCheck"};
const DeviceRequest kBindByQRCode = {"bindDeviceByQRCode", false, {"qrCode", "localUserName", "localPassword"}, 0u,
                                     nullptr, {}, "qrCode localUserName localPassword"};
const DeviceRequest kBindByQRCodeNoCheck = {"bindDeviceByQRCode", false,
                                            {"qrCode", "localUserName", "localPasswordNoCheck"}, 0u, nullptr, {},
                                            "qrCode localUserName localPasswordNoCheck"};
const DeviceRequest kUnbindDevice = {"unbindDevice", false, {"deviceId", "cloudUserName"}, 0u, nullptr, {},
                                     "deviceId cloudUserName"};
const DeviceRequest kSetAlias = {"setAlias", false, {"deviceId", "alias"}, 0u, nullptr, {}, "deviceId alias"};
const DeviceRequest kGetQRCode = {"getQRCodeByDeviceId", true, {"deviceId"}, 0u, nullptr, {}, "deviceId"};
const DeviceRequest kOfflineTimes = {"getLastOfflineTimeByDeviceList", false, {}, 0u, "deviceIdList", {},
                                     "deviceIdList"};
const DeviceRequest kStorageSupport = {"checkStorageSupport", false, {}, 0u, "deviceIdList", {}, "deviceIdList"};
const DeviceRequest kIpInfo = {"getIpInfo", true, {}, 0u, "ipList", {}, "ipList"};

int SendDevice(QZWCOMMUNICATION* engine, const DeviceRequest& req, const DeviceArgs& args, RecordQueue* outQueue) {
  if (engine == nullptr) return -1;
  int listCount = args.listCount > 0 ? args.listCount : 0;
  // A list longer than the schema's room would lose its tail on the wire.
  if (listCount > QZW_CLOUD_DEVICE_LIST_MAX || (listCount > 0 && args.list == nullptr)) return -1;
  int id = QZWCOMMUNICATION::GenCommID();
  CloudSetterResult result;
  for (int i = 0; i < kDeviceTexts && req.texts[i] != nullptr && !result.Failed(); ++i) {
    const char* text = args.texts[i];
    if (text == nullptr && (req.optional & (1u << i)) != 0) continue;
    result.Add(engine->SetValueChar(id, text != nullptr ? text : "", req.texts[i], req.comm));
  }
  for (int i = 0; req.list != nullptr && i < listCount && !result.Failed(); ++i) {
    const char* text = args.list[i];
    result.Add(engine->SetValueCharAt(id, text != nullptr ? text : "", i, req.list, req.comm));
  }
  for (int i = 0; i < kDeviceNumbers && req.numbers[i] != nullptr && !result.Failed(); ++i) {
    result.Add(engine->SetValueInt(id, args.numbers[i], req.numbers[i], req.comm));
  }
  if (result.Failed()) return result.First();
  if (req.plain) return engine->CallMethodPlain(req.entries, QZWCOMMHLCLOUD_TIMEOUT_MS, outQueue, req.comm, id);
  return engine->CallMethodTyped(QZWCOMM_METHOD_DO, req.entries, QZWCOMMHLCLOUD_TIMEOUT_MS, outQueue, req.comm, id);
}

int SendTexts(QZWCOMMUNICATION* engine, const DeviceRequest& req, const char* a, const char* b, const char* c,
              RecordQueue* outQueue) {
  DeviceArgs args = {{a, b, c}, nullptr, 0, {0, 0}};
  return SendDevice(engine, req, args, outQueue);
}

int SendList(QZWCOMMUNICATION* engine, const DeviceRequest& req, const char* const* list, int count,
             RecordQueue* outQueue) {
  DeviceArgs args = {{nullptr, nullptr, nullptr}, list, count, {0, 0}};
  return SendDevice(engine, req, args, outQueue);
}

// A bind of either kind: the user's local password, or the no-check marker
// when the user gave none. A password asked for but missing sends nothing.
int SendBind(QZWCOMMUNICATION* engine, const DeviceRequest& withPassword, const DeviceRequest& noCheck,
             const char* code, const char* localUserName, const char* localPassword, int hasPassword,
             RecordQueue* outQueue) {
  if (hasPassword != 0) {
    if (localPassword == nullptr) return -1;
    return SendTexts(engine, withPassword, code, localUserName, localPassword, outQueue);
  }
  return SendTexts(engine, noCheck, code, localUserName, QZW_CLOUD_BIND_NO_CHECK_PASSWORD, outQueue);
}

}  // namespace

int QZWCOMMHLCLOUD::GetDeviceList(const char* protocol, const char* deviceType, RecordQueue* outQueue) {
  return SendTexts(pComm, kGetDeviceList, protocol, deviceType, nullptr, outQueue);
}

int QZWCOMMHLCLOUD::GetDeviceListByPage(const char* protocol, const char* const* types, int typeCount, int index,
                                        int limit, RecordQueue* outQueue) {
  bool typed = typeCount > 0;
  DeviceArgs args = {{protocol, nullptr, nullptr}, typed ? types : nullptr, typed ? typeCount : 0, {index, limit}};
  return SendDevice(pComm, typed ? kGetDeviceListByPageOfTypes : kGetDeviceListByPage, args, outQueue);
}

int QZWCOMMHLCLOUD::GetDeviceInfo(const char* deviceId, RecordQueue* outQueue) {
  return SendTexts(pComm, kGetDeviceInfo, deviceId, nullptr, nullptr, outQueue);
}

int QZWCOMMHLCLOUD::GetDeviceStatus(const char* code, int isQRCode, RecordQueue* outQueue) {
  return SendTexts(pComm, isQRCode != 0 ? kStatusByQRCode : kStatusByBarcode, code, nullptr, nullptr, outQueue);
}

int QZWCOMMHLCLOUD::Bind(const char* barcode, const char* localUserName, const char* localPassword, int hasPassword,
                         RecordQueue* outQueue) {
  return SendBind(pComm, kBind, kBindNoCheck, barcode, localUserName, localPassword, hasPassword, outQueue);
}

int QZWCOMMHLCLOUD::BindDeviceByQRCode(const char* qrCode, const char* localUserName, const char* localPassword,
                                       int hasPassword, RecordQueue* outQueue) {
  return SendBind(pComm, kBindByQRCode, kBindByQRCodeNoCheck, qrCode, localUserName, localPassword, hasPassword,
                  outQueue);
}

int QZWCOMMHLCLOUD::UnbindDevice(const char* deviceId, const char* cloudUserName, RecordQueue* outQueue) {
  return SendTexts(pComm, kUnbindDevice, deviceId, cloudUserName, nullptr, outQueue);
}

int QZWCOMMHLCLOUD::UnbindDevice(const char* deviceId, RecordQueue* outQueue) {
  if (pComm == nullptr) return -1;
  // Without a sign-in the name is empty, which the name's rule refuses.
  char name[QZWCOMM_TEXT_SIZE] = "";
  pComm->GetUserName(name);
  return UnbindDevice(deviceId, name, outQueue);
}

int QZWCOMMHLCLOUD::SetAlias(const char* deviceId, const char* alias, RecordQueue* outQueue) {
  return SendTexts(pComm, kSetAlias, deviceId, alias, nullptr, outQueue);
}

int QZWCOMMHLCLOUD::GetQRCodeByDeviceId(const char* deviceId, RecordQueue* outQueue) {
  return SendTexts(pComm, kGetQRCode, deviceId, nullptr, nullptr, outQueue);
}

int QZWCOMMHLCLOUD::GetLastOfflineTimeByDeviceList(const char* const* deviceIds, int count, RecordQueue* outQueue) {
  return SendList(pComm, kOfflineTimes, deviceIds, count, outQueue);
}

int QZWCOMMHLCLOUD::CheckStorageSupport(const char* const* deviceIds, int count, RecordQueue* outQueue) {
  return SendList(pComm, kStorageSupport, deviceIds, count, outQueue);
}

int QZWCOMMHLCLOUD::GetIpInfo(const char (*ips)[QZW_IP_INFO_IP_SIZE], int count, RecordQueue* outQueue) {
  if (count > QZW_CLOUD_DEVICE_LIST_MAX || (count > 0 && ips == nullptr)) return -1;
  // Each address is read within its field, terminated there or not.
  std::vector<std::string> texts;
  std::vector<const char*> list;
  for (int i = 0; i < count; ++i) texts.emplace_back(ips[i], strnlen(ips[i], QZW_IP_INFO_IP_SIZE));
  for (const std::string& t : texts) list.push_back(t.c_str());
  return SendList(pComm, kIpInfo, list.data(), count, outQueue);
}
