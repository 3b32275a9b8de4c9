// The device's own cloud connection (its binding, cloud login and client
// status) and its firmware update: the cloud firmware check and what it
// found, the download, and the upgrade from that download or from a file
// posted to the device; and their readers.
#include "engine/comm/qzwcomm.h"

#include <stddef.h>
#include <string.h>
#include <strings.h>

#include "engine/requests/device_request_table.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/device/qzwcommhlipc_cloud_records.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Starts the device's firmware check, download and upgrade, asks for its cloud state, and reads
// the answers out of the replies. A request method pairs a constant DevRequestSpec with its values
// and hands both to SendTableRequest; an On method later reads the reply by comm id, through a
// DevReplyField table or by single reads. OnGetUpgradeInfo reads the flags first and the details
// only if the flags announce a firmware. An upload address has to pass IsOwnUploadAddress before
// the caller gets it.
const char kCloudConfig[] = "cloud_config";
const char kCloudStatus[] = "cloud_status";

const DevRequestField kCheckFwFields[] = {{"check_fw_version", DEV_FIELD_TEXT}};
const DevRequestSpec kCheckFwSpec = {
    "CheckFwVersion",           QZWCOMM_METHOD_DO, kCloudConfig, "null", nullptr, QZWCOMMHLIPC_LONG_TIMEOUT_MS,
    DEV_FIELDS(kCheckFwFields), DEV_REQ_CHECKED};
const DevRequestField kDownloadFields[] = {{"fw_download", DEV_FIELD_TEXT}};
const DevRequestSpec kDownloadSpec = {
    "DownloadFirmware",           QZWCOMM_METHOD_DO,           kCloudConfig,   "null", nullptr,
    QZWCOMMHLIPC_LONG_TIMEOUT_MS, DEV_FIELDS(kDownloadFields), DEV_REQ_CHECKED};
const DevRequestField kUpgradeFields[] = {{"type", DEV_FIELD_INT}};
const DevRequestSpec kUpgradeSpec = {"StartFirmwareUpgrade",
                                     QZWCOMM_METHOD_DO,
                                     "system",
                                     "firmware_upgrade",
                                     "firmware_upgrade ( type )",
                                     QZWCOMMHLIPC_LONG_TIMEOUT_MS,
                                     DEV_FIELDS(kUpgradeFields),
                                     DEV_REQ_CHECKED};
const DevRequestSpec kLocalUpgradeSpec = {"StartFirmwareUpgrade",
                                          QZWCOMM_METHOD_DO,
                                          "system",
                                          "firmware_local_upgrade",
                                          "firmware_local_upgrade ( type )",
                                          QZWCOMMHLIPC_LONG_TIMEOUT_MS,
                                          DEV_FIELDS(kUpgradeFields),
                                          DEV_REQ_CHECKED};
const DevRequestSpec kCheckFwVerSpec = {"GetCheckFwVer", QZWCOMM_METHOD_GET,           kCloudStatus,  nullptr,
                                        "check_fw_ver",  QZWCOMMHLIPC_LONG_TIMEOUT_MS, DEV_NO_FIELDS, DEV_REQ_CHECKED};
const DevRequestSpec kUpgradeInfoSpec = {"GetUpgradeInfo",
                                         QZWCOMM_METHOD_GET,
                                         kCloudConfig,
                                         nullptr,
                                         "upgrade_info new_firmware",
                                         QZWCOMMHLIPC_LONG_TIMEOUT_MS,
                                         DEV_NO_FIELDS,
                                         DEV_REQ_CHECKED};
const DevRequestSpec kBindInfoSpec = {"GetCloudBindInfo",           QZWCOMM_METHOD_GET, kCloudConfig,   nullptr, "bind",
                                      QZWCOMMHLIPC_LONG_TIMEOUT_MS, DEV_NO_FIELDS,      DEV_REQ_CHECKED};
const DevRequestSpec kDeviceStatusSpec = {
    "GetCloudDeviceStatus", QZWCOMM_METHOD_GET,           kCloudConfig,  nullptr,
    "device_status",        QZWCOMMHLIPC_LONG_TIMEOUT_MS, DEV_NO_FIELDS, DEV_REQ_CHECKED};
const DevRequestSpec kClientInfoSpec = {
    "GetCloudClientInfo", QZWCOMM_METHOD_GET,           kCloudStatus,  nullptr,
    "client_info",        QZWCOMMHLIPC_LONG_TIMEOUT_MS, DEV_NO_FIELDS, DEV_REQ_CHECKED};

// OnGetUpgradeInfo passes this table's length as a literal 3, so a row added here is not read
// until that count grows too. Integer rows carry size 0; their targets are int32_t members.
const DevReplyField kNewFirmware[] = {
    {"fw_update_type", "new_firmware", DEV_FIELD_INT, offsetof(QZWNewFirmwareFlags_s, fwUpdateType), 0},
    {"not_show", "new_firmware", DEV_FIELD_INT, offsetof(QZWNewFirmwareFlags_s, notShow), 0},
    {"fw_new_notify", "new_firmware", DEV_FIELD_INT, offsetof(QZWNewFirmwareFlags_s, fwNewNotify), 0}};
// The release log is in neither upgrade table: it has to be normalised on its way into the record,
// so OnGetUpgradeInfo reads it by itself between this table and kUpgradeTail.
const DevReplyField kUpgradeHead[] = {
    {"type", "upgrade_info", DEV_FIELD_TEXT, offsetof(QZWUpgradeInfo_s, type), QZW_UPGRADE_TEXT_SIZE},
    {"release_date", "upgrade_info", DEV_FIELD_TEXT, offsetof(QZWUpgradeInfo_s, releaseDate), QZW_UPGRADE_TEXT_SIZE},
    {"version", "upgrade_info", DEV_FIELD_TEXT, offsetof(QZWUpgradeInfo_s, version), QZW_UPGRADE_TEXT_SIZE},
    {"release_log_url", "upgrade_info", DEV_FIELD_TEXT, offsetof(QZWUpgradeInfo_s, releaseLogUrl),
     QZW_UPGRADE_TEXT_SIZE}};
const DevReplyField kUpgradeTail[] = {
    {"location", "upgrade_info", DEV_FIELD_TEXT, offsetof(QZWUpgradeInfo_s, location), QZW_UPGRADE_TEXT_SIZE},
    {"download_url", "upgrade_info", DEV_FIELD_TEXT, offsetof(QZWUpgradeInfo_s, downloadUrl), QZW_UPGRADE_TEXT_SIZE}};
const DevReplyField kDeviceStatus[] = {
    {"bind_status", "device_status", DEV_FIELD_INT, offsetof(QZWCloudDeviceStatus_s, bindStatus), 0},
    {"login_status", "device_status", DEV_FIELD_INT, offsetof(QZWCloudDeviceStatus_s, loginStatus), 0},
    {"account_status", "device_status", DEV_FIELD_INT, offsetof(QZWCloudDeviceStatus_s, accountStatus), 0}};
// The row count is repeated as a literal 6 in OnGetCloudClientInfo, and the two must match.
const DevReplyField kClientInfo[] = {
    {"disconnect_reason", "client_info", DEV_FIELD_INT, offsetof(QZWCloudClientInfo_s, disconnectReason), 0},
    {"connect_status", "client_info", DEV_FIELD_INT, offsetof(QZWCloudClientInfo_s, connectStatus), 0},
    {"fw_download_status", "client_info", DEV_FIELD_INT, offsetof(QZWCloudClientInfo_s, fwDownloadStatus), 0},
    {"reconnect_time", "client_info", DEV_FIELD_INT, offsetof(QZWCloudClientInfo_s, reconnectTime), 0},
    {"fw_download_progress", "client_info", DEV_FIELD_INT, offsetof(QZWCloudClientInfo_s, fwDownloadProgress), 0},
    {"fw_verify_status", "client_info", DEV_FIELD_INT, offsetof(QZWCloudClientInfo_s, fwVerifyStatus), 0}};

// Real line breaks, escaped "\r\n" and escaped "\n" all become one line
// feed. Every step only shortens the text, so it always fits its buffer.
void NormaliseReleaseLog(const char* raw, char* out, size_t size) {
  char a[QZW_RELEASE_LOG_WORK_SIZE];
  char b[QZW_RELEASE_LOG_WORK_SIZE];
  UtilCopyText(a, sizeof(a), raw);
  // The buffers a and b take turns as source and target. On a nonzero return the source is copied
  // over unchanged, so the next step still reads a filled buffer.
  if (ReplaceAll(a, b, "\r\n", "\n", sizeof(b)) != 0) UtilCopyText(b, sizeof(b), a);
  // The escaped pair must go before the lone escaped \n; the other way round, each pair would
  // leave a stray \r in the text. Written out, x\r\ny\nz becomes x, a line feed and y\nz here, and
  // loses its last escape in the next step.
  if (ReplaceAll(b, a, "\\r\\n", "\n", sizeof(a)) != 0) UtilCopyText(a, sizeof(a), b);
  if (ReplaceAll(a, b, "\\n", "\n", sizeof(b)) != 0) UtilCopyText(b, sizeof(b), a);
  // The work buffers hold 4096 bytes and the record's field 1024, so the cut to size comes last,
  // when the escapes have already shrunk.
  UtilCopyText(out, size, b);
}

bool SafePathChar(char c) {
  // strchr also matches the terminating null, so this is true for '\0'; IsDevicePath ends its loop
  // before it would ask.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         strchr("/._-~=?&%", c) != nullptr;
}

// A path on the device: one leading '/', then only plain path characters,
// no "..", nothing that would name another host ("//", '@', ':', '\\').
bool IsDevicePath(const char* path) {
  if (path[0] != '/' || path[1] == '/') return false;
  for (const char* p = path; *p != '\0'; ++p) {
    if (!SafePathChar(*p)) return false;
  }
  // Two dots in a row are refused anywhere, so a name such as /fw..bin is turned down as well as a
  // step to a parent directory.
  return strstr(path, "..") == nullptr;
}

// Where the device wants a local upgrade's file: a path on the device
// itself, or an http(s) address whose host is the one this object talks to
// (for a recorder's channel, the recorder). Any other host is refused: a
// device must not send the firmware file of its owner elsewhere.
bool IsOwnUploadAddress(const char* url, const char* ownHost) {
  const char* rest = nullptr;
  // The schemes are matched in lower case only. An address with a scheme in capitals leaves rest
  // null and then fails IsDevicePath, as it does not begin with '/'.
  if (strncmp(url, "http://", 7) == 0) rest = url + 7;
  if (strncmp(url, "https://", 8) == 0) rest = url + 8;
  if (rest == nullptr) return IsDevicePath(url);
  // The host ends at the first ':' or '/'. For a rest of "cam:80/fw" hostLen is 3, and once the
  // port is passed p stands on "/fw", which IsDevicePath judges.
  size_t hostLen = strcspn(rest, ":/");
  if (hostLen == 0 || ownHost == nullptr || ownHost[0] == '\0') return false;
  // The lengths must agree, so that a host which merely begins with the own name does not match:
  // with the own host cam, camera has length 6 against 3 and fails. Letter case is ignored.
  if (strlen(ownHost) != hostLen || strncasecmp(rest, ownHost, hostLen) != 0) return false;
  const char* p = rest + hostLen;
  if (*p == ':') {
    ++p;
    const char* digits = p;
    while (*p >= '0' && *p <= '9') ++p;
    if (p == digits || p - digits > 5) return false;
  }
  // After host and port there must be nothing or a device path, so text stuck straight onto the
  // port, as in 80x, is refused.
  return *p == '\0' || IsDevicePath(p);
}

}  // namespace

int QZWCOMMHLIPC::CheckFwVersion(RecordQueue* replyQueue, DeviceRoute route) {
  // Values match the spec's fields by position; this one is the text null, not a null pointer.
  DevFieldValue values[] = {DevText("null")};
  return SendTableRequest(kCheckFwSpec, values, replyQueue, route);
}

int QZWCOMMHLIPC::GetCheckFwVer(RecordQueue* replyQueue, DeviceRoute route) {
  return SendTableRequest(kCheckFwVerSpec, nullptr, replyQueue, route);
}

int QZWCOMMHLIPC::GetUpgradeInfo(RecordQueue* replyQueue, DeviceRoute route) {
  return SendTableRequest(kUpgradeInfoSpec, nullptr, replyQueue, route);
}

int QZWCOMMHLIPC::DownloadFirmware(RecordQueue* replyQueue, DeviceRoute route) {
  DevFieldValue values[] = {DevText("null")};
  return SendTableRequest(kDownloadSpec, values, replyQueue, route);
}

int QZWCOMMHLIPC::StartFirmwareUpgrade(int local, RecordQueue* replyQueue, DeviceRoute route) {
  DevFieldValue values[] = {DevNumber(0)};
  // Only exactly 1 selects the local upgrade; 0, 2 or any other number takes the cloud download.
  // Both specs use kUpgradeFields, so one values array serves either.
  return SendTableRequest(local == 1 ? kLocalUpgradeSpec : kUpgradeSpec, values, replyQueue, route);
}

int QZWCOMMHLIPC::GetCloudBindInfo(RecordQueue* replyQueue, DeviceRoute route) {
  return SendTableRequest(kBindInfoSpec, nullptr, replyQueue, route);
}

int QZWCOMMHLIPC::GetCloudDeviceStatus(RecordQueue* replyQueue, DeviceRoute route) {
  return SendTableRequest(kDeviceStatusSpec, nullptr, replyQueue, route);
}

int QZWCOMMHLIPC::GetCloudClientInfo(RecordQueue* replyQueue, DeviceRoute route) {
  return SendTableRequest(kClientInfoSpec, nullptr, replyQueue, route);
}

// ---- Parsers ----

int QZWCOMMHLIPC::OnGetCheckFwVer(int commId, int* status) {
  if (status == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  return pComm->GetGroupValueInt(status, "action_status", "check_fw_ver", commId, nullptr);
}

int QZWCOMMHLIPC::OnGetUpgradeInfo(int commId, QZWNewFirmwareFlags_s* flags, QZWUpgradeInfo_s* info) {
  if (flags == nullptr || info == nullptr) return QZWCOMMHLIPC_ERR;
  int flagsResult = DevReadReply(pComm, commId, nullptr, kNewFirmware, 3, flags);
  // No offer is not an error: the result is then 0 and info is left untouched, so a caller must
  // look at flags->fwNewNotify before it uses info.
  if (flagsResult != 0 || flags->fwNewNotify != 1) return flagsResult;
  int result = DevReadReply(pComm, commId, nullptr, kUpgradeHead, 4, info);
  char raw[QZW_RELEASE_LOG_WORK_SIZE];
  int logResult = DevReadText(pComm, commId, nullptr, "release_log", "upgrade_info", -1, raw, sizeof(raw));
  if (logResult == 0) NormaliseReleaseLog(raw, info->releaseLog, sizeof(info->releaseLog));
  // Each part is read even if an earlier one failed, and the codes are or-ed together, so 0 means
  // that all were read but another value does not tell which part failed.
  result |= logResult;
  result |= DevReadReply(pComm, commId, nullptr, kUpgradeTail, 2, info);
  return result;
}

int QZWCOMMHLIPC::OnDownloadFirmware(int commId, int* waitSeconds) {
  if (waitSeconds == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  int r = pComm->GetValueInt(waitSeconds, "wait_time", commId, nullptr);
  // The second key is tried only when the first gives no value, and its code then becomes the
  // result.
  if (r != 0) r = pComm->GetValueInt(waitSeconds, "wati_time", commId, nullptr);
  return r;
}

int QZWCOMMHLIPC::OnStartFirmwareUpgrade(int commId, char* url) {
  if (url == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  // The address stays in a local buffer until it is accepted. url needs QZW_FIRMWARE_URL_SIZE
  // bytes; it is unchanged when the read fails and empty when the address is refused.
  char given[QZW_FIRMWARE_URL_SIZE];
  if (DevReadText(pComm, commId, nullptr, "url", nullptr, -1, given, sizeof(given), true) != 0) return QZWCOMMHLIPC_ERR;
  // Starts empty, so a host that GetHost does not fill in counts as unknown: full addresses are
  // then refused, while plain paths can still pass.
  char ownHost[QZWCOMM_TEXT_SIZE] = "";
  pComm->GetHost(ownHost);
  if (!IsOwnUploadAddress(given, ownHost)) {
    // The address is the device's text: not logged, it may be anything.
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR,
           "device request StartFirmwareUpgrade: the upload address is not on the device, refused\n");
    url[0] = '\0';
    return QZWCOMMHLIPC_ERR;
  }
  UtilCopyText(url, QZW_FIRMWARE_URL_SIZE, given);
  return 0;
}

int QZWCOMMHLIPC::OnGetCloudDeviceStatus(int commId, QZWCloudDeviceStatus_s* status) {
  if (status == nullptr) return QZWCOMMHLIPC_ERR;
  return DevReadReply(pComm, commId, nullptr, kDeviceStatus, 3, status);
}

int QZWCOMMHLIPC::OnGetCloudClientInfo(int commId, QZWCloudClientInfo_s* info) {
  if (info == nullptr) return QZWCOMMHLIPC_ERR;
  return DevReadReply(pComm, commId, nullptr, kClientInfo, 6, info);
}
