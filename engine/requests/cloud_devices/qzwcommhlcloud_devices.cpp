// Classic device requests of the cloud request class: the account's device
// list and pages of it, one device's information, the bind state of a code,
// binding and unbinding, the alias, the QR code, the offline times, the
// cloud-storage support and the location of addresses. Each member hands
// its values to its row of the device table (cloud_device_table.h); the
// replies are read in qzwcommhlcloud_device_replies.cpp.
#include "engine/requests/cloud_account/qzwcommhlcloud.h"

#include <string.h>

#include <string>
#include <vector>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_devices/cloud_device_table.h"

namespace {

int SendTexts(QZWCOMMUNICATION* engine, CloudDeviceRequestId row, const char* a, const char* b, const char* c,
              RecordQueue* outQueue) {
  CloudDeviceArgs args = {{a, b, c}, nullptr, 0, {0, 0}};
  return CloudSendDevice(engine, row, args, outQueue);
}

int SendList(QZWCOMMUNICATION* engine, CloudDeviceRequestId row, const char* const* list, int count,
             RecordQueue* outQueue) {
  CloudDeviceArgs args = {{nullptr, nullptr, nullptr}, list, count, {0, 0}};
  return CloudSendDevice(engine, row, args, outQueue);
}

// A bind of either kind: the user's local password, or the no-check marker
// when the user gave none. A password asked for but missing sends nothing.
int SendBind(QZWCOMMUNICATION* engine, CloudDeviceRequestId withPassword, CloudDeviceRequestId noCheck,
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
  return SendTexts(pComm, CLOUD_DEV_LIST, protocol, deviceType, nullptr, outQueue);
}

int QZWCOMMHLCLOUD::GetDeviceListByPage(const char* protocol, const char* const* types, int typeCount, int index,
                                        int limit, RecordQueue* outQueue) {
  // "deviceTypeList" goes out only when there are types to name.
  bool typed = typeCount > 0;
  CloudDeviceArgs args = {{protocol, nullptr, nullptr}, typed ? types : nullptr, typed ? typeCount : 0,
                          {index, limit}};
  return CloudSendDevice(pComm, typed ? CLOUD_DEV_PAGE_OF_TYPES : CLOUD_DEV_PAGE, args, outQueue);
}

int QZWCOMMHLCLOUD::GetDeviceInfo(const char* deviceId, RecordQueue* outQueue) {
  return SendTexts(pComm, CLOUD_DEV_INFO, deviceId, nullptr, nullptr, outQueue);
}

int QZWCOMMHLCLOUD::GetDeviceStatus(const char* code, int isQRCode, RecordQueue* outQueue) {
  return SendTexts(pComm, isQRCode != 0 ? CLOUD_DEV_STATUS_BY_QR_CODE : CLOUD_DEV_STATUS_BY_BARCODE, code, nullptr,
                   nullptr, outQueue);
}

int QZWCOMMHLCLOUD::Bind(const char* barcode, const char* localUserName, const char* localPassword, int hasPassword,
                         RecordQueue* outQueue) {
  return SendBind(pComm, CLOUD_DEV_BIND, CLOUD_DEV_BIND_NO_CHECK, barcode, localUserName, localPassword, hasPassword,
                  outQueue);
}

int QZWCOMMHLCLOUD::BindDeviceByQRCode(const char* qrCode, const char* localUserName, const char* localPassword,
                                       int hasPassword, RecordQueue* outQueue) {
  return SendBind(pComm, CLOUD_DEV_BIND_BY_QR_CODE, CLOUD_DEV_BIND_BY_QR_CODE_NO_CHECK, qrCode, localUserName,
                  localPassword, hasPassword, outQueue);
}

int QZWCOMMHLCLOUD::UnbindDevice(const char* deviceId, const char* cloudUserName, RecordQueue* outQueue) {
  return SendTexts(pComm, CLOUD_DEV_UNBIND, deviceId, cloudUserName, nullptr, outQueue);
}

int QZWCOMMHLCLOUD::UnbindDevice(const char* deviceId, RecordQueue* outQueue) {
  if (pComm == nullptr) return -1;
  // Without a sign-in the name is empty, which the name's rule refuses.
  char name[QZWCOMM_TEXT_SIZE] = "";
  pComm->GetUserName(name);
  return UnbindDevice(deviceId, name, outQueue);
}

int QZWCOMMHLCLOUD::SetAlias(const char* deviceId, const char* alias, RecordQueue* outQueue) {
  return SendTexts(pComm, CLOUD_DEV_SET_ALIAS, deviceId, alias, nullptr, outQueue);
}

int QZWCOMMHLCLOUD::GetQRCodeByDeviceId(const char* deviceId, RecordQueue* outQueue) {
  return SendTexts(pComm, CLOUD_DEV_QR_CODE, deviceId, nullptr, nullptr, outQueue);
}

int QZWCOMMHLCLOUD::GetLastOfflineTimeByDeviceList(const char* const* deviceIds, int count, RecordQueue* outQueue) {
  return SendList(pComm, CLOUD_DEV_OFFLINE_TIMES, deviceIds, count, outQueue);
}

int QZWCOMMHLCLOUD::CheckStorageSupport(const char* const* deviceIds, int count, RecordQueue* outQueue) {
  return SendList(pComm, CLOUD_DEV_STORAGE_SUPPORT, deviceIds, count, outQueue);
}

int QZWCOMMHLCLOUD::GetIpInfo(const char (*ips)[QZW_IP_INFO_IP_SIZE], int count, RecordQueue* outQueue) {
  if (count > QZW_CLOUD_DEVICE_LIST_MAX || (count > 0 && ips == nullptr)) return -1;
  // Each address is read within its field, terminated there or not.
  std::vector<std::string> texts;
  std::vector<const char*> list;
  for (int i = 0; i < count; ++i) texts.emplace_back(ips[i], strnlen(ips[i], QZW_IP_INFO_IP_SIZE));
  for (const std::string& t : texts) list.push_back(t.c_str());
  return SendList(pComm, CLOUD_DEV_IP_INFO, list.data(), count, outQueue);
}
