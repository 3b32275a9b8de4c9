// Readers of the cloud device replies. The keys of a cloud device record
// are one table that the list, page and device-info readers walk, at the
// reply's top level or in a row of its "deviceList". A list reply is read
// only as far as the caller's array goes. Texts that name something (ids,
// codes, addresses, times) are never cut: one that does not fit its field
// is left out, as if the reply lacked it. Display texts are cut to fit.
#include "engine/requests/cloud_account/qzwcommhlcloud.h"

#include <errno.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_devices/cloud_device_table.h"
#include "engine/requests/cloud_account/cloud_request_util.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

enum class CloudDeviceKind { kText, kWholeText, kInt, kInt64 };

// One field of the cloud device record, by its reply key.
struct CloudDeviceField {
  const char* key;
  CloudDeviceKind kind;
  size_t offset;
  size_t size;
};

#define QZW_CLOUD_DEVICE_FIELD(name, kind) \
  { #name, kind, offsetof(QZWCloudDeviceInfo_s, name), sizeof(((QZWCloudDeviceInfo_s*)nullptr)->name) }

const CloudDeviceField kDeviceFields[] = {
    QZW_CLOUD_DEVICE_FIELD(deviceModel, CloudDeviceKind::kText),
    QZW_CLOUD_DEVICE_FIELD(deviceType, CloudDeviceKind::kText),
    QZW_CLOUD_DEVICE_FIELD(deviceName, CloudDeviceKind::kText),
    QZW_CLOUD_DEVICE_FIELD(alias, CloudDeviceKind::kText),
    QZW_CLOUD_DEVICE_FIELD(fwId, CloudDeviceKind::kWholeText),
    QZW_CLOUD_DEVICE_FIELD(hwId, CloudDeviceKind::kWholeText),
    QZW_CLOUD_DEVICE_FIELD(deviceMac, CloudDeviceKind::kInt64),
    QZW_CLOUD_DEVICE_FIELD(deviceId, CloudDeviceKind::kWholeText),
    QZW_CLOUD_DEVICE_FIELD(deviceHwVer, CloudDeviceKind::kText),
    QZW_CLOUD_DEVICE_FIELD(appServerUrl, CloudDeviceKind::kWholeText),
    QZW_CLOUD_DEVICE_FIELD(status, CloudDeviceKind::kInt),
    QZW_CLOUD_DEVICE_FIELD(isSameRegion, CloudDeviceKind::kInt),
};
#undef QZW_CLOUD_DEVICE_FIELD

// Reads key of comm at the reply's top level (group null) or in row row of
// group, into the record field; false when the reply holds no such value
// (or one too long for its field), the field then untouched.
bool ReadDeviceField(QZWCOMMUNICATION* engine, int commId, const char* comm, const char* group, int row,
                     const CloudDeviceField& f, QZWCloudDeviceInfo_s* device) {
  char* at = reinterpret_cast<char*>(device) + f.offset;
  if (f.kind == CloudDeviceKind::kInt) {
    int32_t v = 0;
    if (CloudGetReplyInt(engine, commId, comm, group, row, f.key, &v) != 0) return false;
    memcpy(at, &v, sizeof(v));
    return true;
  }
  if (f.kind == CloudDeviceKind::kInt64) {
    int64_t v = 0;
    int r = group != nullptr ? engine->GetGroupValueLongAt(&v, row, f.key, group, commId, comm)
                             : engine->GetValueLong(&v, f.key, commId, comm);
    if (r != 0) return false;
    memcpy(at, &v, sizeof(v));
    return true;
  }
  std::string text;
  if (CloudGetReplyText(engine, commId, comm, group, row, f.key, &text) != 0) return false;
  if (f.kind == CloudDeviceKind::kWholeText) return CloudCopyWhole(at, f.size, text);
  UtilCopyText(at, f.size, text.c_str());
  return true;
}

// Which keys of the record a reply has: the whole list names no region,
// the device-info reply leaves the id to the caller.
enum : unsigned { kWithId = 1u, kWithRegion = 2u };

// Every field of the record the reply holds.
void ReadDevice(QZWCOMMUNICATION* engine, int commId, const char* comm, const char* group, int row, unsigned with,
                QZWCloudDeviceInfo_s* device) {
  for (const CloudDeviceField& f : kDeviceFields) {
    if ((with & kWithId) == 0 && strcmp(f.key, "deviceId") == 0) continue;
    bool region = strcmp(f.key, "appServerUrl") == 0 || strcmp(f.key, "isSameRegion") == 0;
    if ((with & kWithRegion) == 0 && region) continue;
    (void)ReadDeviceField(engine, commId, comm, group, row, f, device);
  }
}

// The rows of a request's reply list, as the count of its row key's
// values, at most capacity (never below 0).
int RowsOf(QZWCOMMUNICATION* engine, int commId, const CloudDeviceRequest& req, int capacity) {
  int n = engine->GetGroupValueCount(req.rowKey, req.replyList, commId, req.comm);
  if (n < 0) n = 0;
  if (n > capacity) n = capacity;
  return n;
}

// A text of a list row, whole, into out (size bytes): 0, or -1 (out
// untouched) when the row lacks it or it does not fit.
int ReadWholeAt(QZWCOMMUNICATION* engine, int commId, const char* comm, const char* group, int row, const char* key,
                char* out, size_t size) {
  std::string text;
  if (CloudGetReplyText(engine, commId, comm, group, row, key, &text) != 0) return -1;
  return CloudCopyWhole(out, size, text) ? 0 : -1;
}

// A decimal 64-bit text, whole; false for anything else.
bool ParseDecimal64(const std::string& text, int64_t* out) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  long long v = strtoll(text.c_str(), &end, 10);
  if (errno != 0 || end == nullptr || *end != '\0') return false;
  *out = (int64_t)v;
  return true;
}

}  // namespace

int QZWCOMMHLCLOUD::OnGetDeviceList(int commId, int index, QZWCloudDeviceInfo_s* device) {
  if (device == nullptr || pComm == nullptr || index < 0) return -1;
  const CloudDeviceRequest& req = CloudDeviceRow(CLOUD_DEV_LIST);
  if (index >= pComm->GetGroupValueCount(req.rowKey, req.replyList, commId, req.comm)) return -1;
  ReadDevice(pComm, commId, req.comm, req.replyList, index, kWithId, device);
  return 0;
}

int QZWCOMMHLCLOUD::OnGetDeviceListByPage(int commId, QZWCloudDeviceInfo_s* devices, int capacity, int* count,
                                          int* totalNum, int* currentIndex) {
  if (devices == nullptr || count == nullptr || pComm == nullptr || capacity < 0) return -1;
  const CloudDeviceRequest& req = CloudDeviceRow(CLOUD_DEV_PAGE);
  int n = RowsOf(pComm, commId, req, capacity);
  for (int i = 0; i < n; ++i) ReadDevice(pComm, commId, req.comm, req.replyList, i, kWithId | kWithRegion, &devices[i]);
  *count = n;
  if (totalNum != nullptr) (void)pComm->GetValueInt(totalNum, "totalNum", commId, req.comm);
  if (currentIndex != nullptr) (void)pComm->GetValueInt(currentIndex, "currentIndex", commId, req.comm);
  return 0;
}

int QZWCOMMHLCLOUD::OnGetDeviceInfo(int commId, QZWCloudDeviceInfo_s* device) {
  if (device == nullptr || pComm == nullptr) return -1;
  ReadDevice(pComm, commId, CloudDeviceRow(CLOUD_DEV_INFO).comm, nullptr, -1, kWithRegion, device);
  return 0;
}

int QZWCOMMHLCLOUD::OnGetDeviceStatus(int commId, int* online, int* bindStatus, char* appServerUrl,
                                      int* isSameRegion) {
  if (online == nullptr || bindStatus == nullptr || pComm == nullptr) return -1;
  // The comm of the id: the QR-code or the bar-code form.
  int r = 0;
  if (pComm->GetValueInt(online, "online", commId, nullptr) != 0) r = -1;
  if (pComm->GetValueInt(bindStatus, "bindStatus", commId, nullptr) != 0) r = -1;
  if (appServerUrl != nullptr &&
      ReadWholeAt(pComm, commId, nullptr, nullptr, -1, "appServerUrl", appServerUrl, QZW_CLOUD_STATUS_URL_SIZE) != 0) {
    r = -1;
  }
  if (isSameRegion != nullptr && pComm->GetValueInt(isSameRegion, "isSameRegion", commId, nullptr) != 0) r = -1;
  return r;
}

int QZWCOMMHLCLOUD::OnBindDeviceByQRCode(int commId, char* deviceId) {
  if (deviceId == nullptr || pComm == nullptr) return -1;
  // Serves "bind" too: the comm of the id names which.
  return ReadWholeAt(pComm, commId, nullptr, nullptr, -1, "deviceId", deviceId, QZW_CLOUD_DEVICE_ID_TEXT_SIZE);
}

int QZWCOMMHLCLOUD::OnGetQRCodeByDeviceId(char* qrCode, int commId) {
  if (qrCode == nullptr || pComm == nullptr) return -1;
  return ReadWholeAt(pComm, commId, CloudDeviceRow(CLOUD_DEV_QR_CODE).comm, nullptr, -1, "qrCode", qrCode,
                     QZW_CLOUD_QR_CODE_SIZE);
}

int QZWCOMMHLCLOUD::OnGetLastOfflineTimeByDeviceList(int commId, char (*offlineTimes)[QZW_CLOUD_OFFLINE_TIME_SIZE],
                                                     int* errorCodes, int capacity, int* count) {
  if (offlineTimes == nullptr || errorCodes == nullptr || count == nullptr || pComm == nullptr || capacity < 0) {
    return -1;
  }
  const CloudDeviceRequest& req = CloudDeviceRow(CLOUD_DEV_OFFLINE_TIMES);
  const char* comm = req.comm;
  const char* group = req.replyList;
  int n = RowsOf(pComm, commId, req, capacity);
  *count = n;
  int r = 0;
  for (int i = 0; i < n; ++i) {
    if (pComm->GetGroupValueIntAt(&errorCodes[i], i, "error_code", group, commId, comm) != 0) {
      r = -1;
      continue;
    }
    // An entry the cloud refused carries nothing else.
    if (errorCodes[i] != 0) continue;
    if (ReadWholeAt(pComm, commId, comm, group, i, "offlineTime", offlineTimes[i], QZW_CLOUD_OFFLINE_TIME_SIZE) != 0) {
      r = -1;
    }
  }
  return r;
}

int QZWCOMMHLCLOUD::OnCheckStorageSupport(char* deviceId, int* isSupport, char* storageVersion, int64_t* reportTime,
                                          int* errorCode, int index, int commId) {
  if (deviceId == nullptr || isSupport == nullptr || storageVersion == nullptr || reportTime == nullptr ||
      errorCode == nullptr || pComm == nullptr || index < 0) {
    return -1;
  }
  const CloudDeviceRequest& req = CloudDeviceRow(CLOUD_DEV_STORAGE_SUPPORT);
  const char* comm = req.comm;
  const char* group = req.replyList;
  int r = 0;
  if (pComm->GetGroupValueIntAt(errorCode, index, "errorCode", group, commId, comm) != 0) r = -1;
  if (ReadWholeAt(pComm, commId, comm, group, index, "deviceId", deviceId, QZW_CLOUD_DEVICE_ID_TEXT_SIZE) != 0) r = -1;
  // A missing code is no success: the entry's other values are not read.
  if (r != 0 || *errorCode != 0) return r;
  if (pComm->GetGroupValueIntAt(isSupport, index, "isSupport", group, commId, comm) != 0) return -1;
  if (*isSupport != 0) {
    (void)ReadWholeAt(pComm, commId, comm, group, index, "storageVersion", storageVersion,
                      QZW_CLOUD_STORAGE_VERSION_SIZE);
  }
  std::string text;
  int64_t when = 0;
  if (pComm->GetGroupValueStringAt(&text, index, "reportTime", group, commId, comm) == 0 &&
      text.size() < QZW_CLOUD_REPORT_TIME_SIZE && ParseDecimal64(text, &when)) {
    *reportTime = when;
  }
  return 0;
}

int QZWCOMMHLCLOUD::OnGetIpInfo(QZWIpInfo_s* infos, int capacity, int* count, int commId) {
  if (infos == nullptr || count == nullptr || pComm == nullptr || capacity < 0) return -1;
  const CloudDeviceRequest& req = CloudDeviceRow(CLOUD_DEV_IP_INFO);
  const char* comm = req.comm;
  const char* group = req.replyList;
  int n = RowsOf(pComm, commId, req, capacity);
  for (int i = 0; i < n; ++i) {
    (void)ReadWholeAt(pComm, commId, comm, group, i, "ip", infos[i].ip, QZW_IP_INFO_IP_SIZE);
    std::string text;
    if (pComm->GetGroupValueStringAt(&text, i, "location", group, commId, comm) == 0) {
      UtilCopyText(infos[i].location, QZW_IP_INFO_LOCATION_SIZE, text.c_str());
    }
  }
  *count = n;
  return 0;
}
