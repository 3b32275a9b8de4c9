// The VMS login, launch and organisation requests of the cloud request
// class: thin named entries over the family's rows, and their readers.
#include "engine/requests/cloud_account/qzwcommhlcloud.h"

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include <cjson/cJSON.h>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_account/cloud_request_util.h"
#include "engine/requests/vms/vms_reply_read.h"
#include "engine/requests/vms/vms_request_table.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// The %s is the place of the VMS id; FormatVmsForwardPrefix passes this pattern on for formatting.
const char kForwardPrefix[] = "/api/v1/vms/cloud-access/%s/forward";

// A reader must ask for the same row as the request it answers, since the comm name is part of
// each value lookup.
const char* CommOf(VmsRequestId id) { return VmsRow(id).comm; }

// The number of key in a daylight-saving object, 0 when missing.
int32_t DstInt(const cJSON* parent, const char* key) { return VmsJsonInt(parent, key, 0); }

// Fills the struct from one vmsInfoList entry.
void FillEnterprise(const cJSON* entry, QZWEnterprises_s* e) {
  // The caller hands over an uninitialised struct, so this clearing gives the daylight-saving
  // fields their 0 when the entry has no dst object. It also requires the struct to stay plain
  // data with no members such as std::string.
  memset(e, 0, sizeof(*e));
  VmsCopyJsonText(e->vmsId, sizeof(e->vmsId), entry, "vmsId");
  VmsCopyJsonText(e->vmsName, sizeof(e->vmsName), entry, "vmsName");
  VmsCopyJsonText(e->onlineStatus, sizeof(e->onlineStatus), entry, "onlineStatus");
  VmsCopyJsonText(e->ownerAccountId, sizeof(e->ownerAccountId), entry, "ownerAccountId");
  VmsCopyJsonText(e->timeZone, sizeof(e->timeZone), entry, "timeZone");
  VmsCopyJsonText(e->url, sizeof(e->url), entry, "url");
  const cJSON* type = cJSON_GetObjectItemCaseSensitive(entry, "vmsType");
  // Only a vmsType of exactly cloud gives local 0; a missing, non-text or different type gives 1.
  e->local = cJSON_IsString(type) && type->valuestring != nullptr && strcmp(type->valuestring, "cloud") == 0 ? 0 : 1;
  const cJSON* dst = cJSON_GetObjectItemCaseSensitive(entry, "dst");
  // Without a dst object the daylight-saving fields keep the zeros set above.
  if (!cJSON_IsObject(dst)) return;
  // Only the JSON literal true enables it; a number 1 or the text true gives 0.
  e->dstEnable = cJSON_IsTrue(cJSON_GetObjectItemCaseSensitive(dst, "enable")) ? 1 : 0;
  e->dstOffset = VmsJsonInt64(dst, "offset", 0);
  const cJSON* start = cJSON_GetObjectItemCaseSensitive(dst, "start");
  const cJSON* end = cJSON_GetObjectItemCaseSensitive(dst, "end");
  e->dstStartMonth = DstInt(start, "month");
  e->dstStartSerial = DstInt(start, "serial");
  e->dstStartDay = DstInt(start, "day");
  e->dstStartHour = DstInt(start, "hour");
  e->dstStartMinute = DstInt(start, "minute");
  e->dstEndMonth = DstInt(end, "month");
  e->dstEndSerial = DstInt(end, "serial");
  e->dstEndDay = DstInt(end, "day");
  e->dstEndHour = DstInt(end, "hour");
  e->dstEndMinute = DstInt(end, "minute");
}

}  // namespace

// Any non-zero code from SetProtocol is reduced to -1.
int QZWCOMMHLCLOUD::UseVmsRest() {
  if (pComm == nullptr) return -1;
  return pComm->SetProtocol(QZWCOMMHLCLOUD_VMS_REST_PROTOCOL, 0) == 0 ? 0 : -1;
}

int QZWCOMMHLCLOUD::Tempkeylogin(const char* organization, RecordQueue* outQueue) {
  return VmsSend(pComm, VMS_REQ_TEMPKEY_LOGIN, VmsArgsOf(organization), outQueue);
}

// Turns the login reply into a cookie text and a CSRF token. The caller's buffers must hold at
// least QZW_VMS_COOKIE_SIZE and QZW_VMS_CSRF_SIZE bytes, because no sizes are passed in. On
// failure none of the outputs is written.
int QZWCOMMHLCLOUD::OnTempkeylogin(int commId, char* cookie, char* csrfToken, int* isQems) {
  if (pComm == nullptr || cookie == nullptr || csrfToken == nullptr || isQems == nullptr) return -1;
  const char* comm = CommOf(VMS_REQ_TEMPKEY_LOGIN);
  std::string csrf, session, type;
  int r = pComm->GetGroupValueStringAt(&csrf, -1, "csrfToken", kVmsResult, commId, comm);
  r |= pComm->GetGroupValueStringAt(&session, -1, "sessionId", kVmsResult, commId, comm);
  if (r != 0) return r;
  // The type is optional: when it cannot be read the login still succeeds and is treated as not
  // QEMS.
  bool typed = pComm->GetGroupValueStringAt(&type, -1, "type", kVmsResult, commId, comm) == 0;
  // Both go into headers of every later request: a text that could start
  // another header or cookie is refused whole.
  if (!VmsHeaderSafe(session.c_str()) || !VmsHeaderSafe(csrf.c_str()) || csrf.size() >= QZW_VMS_CSRF_SIZE ||
      session.size() >= QZW_VMS_SESSION_SIZE) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "******** tempkeylogin: session refused, not a header-safe text ********\n");
    return -1;
  }
  UtilCopyText(csrfToken, QZW_VMS_CSRF_SIZE, csrf.c_str());
  *isQems = typed && type == "QEMS" ? 1 : 0;
  // The server type selects the cookie name: session abc gives QEMS_SID=abc for type QEMS and
  // VMS_SID=abc for anything else.
  snprintf(cookie, QZW_VMS_COOKIE_SIZE, *isQems ? "QEMS_SID=%s" : "VMS_SID=%s", session.c_str());
  return 0;
}

int QZWCOMMHLCLOUD::StartLaunch(const char* vmsId, RecordQueue* outQueue) {
  return VmsSend(pComm, VMS_REQ_START_LAUNCH, VmsArgsOf(vmsId), outQueue);
}

int QZWCOMMHLCLOUD::OnStartLaunch(int commId, int* errorCode) {
  // A caller that wants no error code gets 0 without any read, even when pComm is null.
  if (errorCode == nullptr) return 0;
  if (pComm == nullptr) return -1;
  return pComm->GetValueInt(errorCode, "errorCode", commId, CommOf(VMS_REQ_START_LAUNCH));
}

int QZWCOMMHLCLOUD::GetLaunchStatus(const char* vmsId, RecordQueue* outQueue) {
  return VmsSend(pComm, VMS_REQ_LAUNCH_STATUS, VmsArgsOf(vmsId), outQueue);
}

// The status is required, while errorCode and vmsCloudUrl may be null. Return codes are combined
// by OR, so outputs may be filled even when the result is non-zero.
int QZWCOMMHLCLOUD::OnGetLaunchStatus(int commId, int* status, int* errorCode, std::string* vmsCloudUrl) {
  if (pComm == nullptr || status == nullptr) return -1;
  const char* comm = CommOf(VMS_REQ_LAUNCH_STATUS);
  int r = 0;
  if (errorCode != nullptr) r |= pComm->GetValueInt(errorCode, "errorCode", commId, comm);
  int read = pComm->GetGroupValueIntAt(status, -1, "status", kVmsResult, commId, comm);
  r |= read;
  // The checks below depend on the status, so nothing more is read without it.
  if (read != 0) return r;
  if (*status == QZW_VMS_LAUNCH_FAILED) {
    int failed = 0;
    int got = pComm->GetGroupValueIntAt(&failed, -1, "failedCode", kVmsResult, commId, comm);
    // For a failed launch the more specific failedCode replaces the errorCode read above.
    if (got == 0 && errorCode != nullptr) *errorCode = failed;
    r |= got;
  }
  // The address is read only for a ready or failed launch. For any other status vmsCloudUrl keeps
  // its old content and the missing address does not count as an error.
  if (*status != QZW_VMS_LAUNCH_READY && *status != QZW_VMS_LAUNCH_FAILED) return r;
  std::string url;
  int got = pComm->GetGroupValueStringAt(&url, -1, "vmsCloudUrl", kVmsResult, commId, comm);
  // Keeps at most QZW_VMS_STATUS_URL_SIZE - 1 characters; a longer address is cut off.
  if (got == 0 && vmsCloudUrl != nullptr) vmsCloudUrl->assign(url, 0, QZW_VMS_STATUS_URL_SIZE - 1);
  return r | got;
}

int QZWCOMMHLCLOUD::GetUserVmsList(RecordQueue* outQueue, const char* prefix) {
  VmsArgs args{};
  args.prefix = prefix;
  return VmsSend(pComm, VMS_REQ_USER_VMS_LIST, args, outQueue);
}

int QZWCOMMHLCLOUD::FormatVmsForwardPrefix(char* out, size_t size, const char* vmsId) {
  // A temporary row lends the pattern to VmsFormatPath; no request is sent, and only the path text
  // is produced.
  VmsRequestRow row{"forward", VMS_POST, kForwardPrefix, "", 0, false};
  return VmsFormatPath(out, size, row, VmsArgsOf(vmsId));
}

int QZWCOMMHLCLOUD::OnGetUserVmsList(int commId, QZArrayList<QZWEnterprises_s>* list) {
  if (pComm == nullptr || list == nullptr) return -1;
  std::string text;
  int read = pComm->GetValueString(&text, kVmsResult, commId, CommOf(VMS_REQ_USER_VMS_LIST));
  if (read != 0) return read;
  // A result that is no JSON reads as an empty object.
  cJSON* root = cJSON_Parse(text.c_str());
  // The literal null parses to a real node and is refused with -1. Text that does not parse gives
  // a null pointer, which cJSON_IsNull does not match, so it ends as an empty list and 0.
  if (cJSON_IsNull(root)) {
    cJSON_Delete(root);
    return -1;
  }
  const cJSON* entries = root != nullptr ? cJSON_GetObjectItemCaseSensitive(root, "vmsInfoList") : nullptr;
  for (const cJSON* entry = cJSON_IsArray(entries) ? entries->child : nullptr; entry != nullptr;
       entry = entry->next) {
    QZWEnterprises_s e;
    FillEnterprise(entry, &e);
    // Entries appended before a failure remain in the list.
    if (list->AppendCopy(e) != 0) {
      cJSON_Delete(root);
      return -1;
    }
  }
  cJSON_Delete(root);
  return 0;
}

int QZWCOMMHLCLOUD::GetCurrentUser(const char* organization, RecordQueue* outQueue) {
  return VmsSend(pComm, VMS_REQ_CURRENT_USER, VmsArgsOf(organization), outQueue);
}

// Reads the error code, message and role independently, so status can be filled even if the role
// is not.
int QZWCOMMHLCLOUD::OnGetCurrentUser(int commId, std::string* roleName, QZWVMSResult_s* status,
                                     const char* organization) {
  if (pComm == nullptr || roleName == nullptr || status == nullptr) return -1;
  const char* comm = CommOf(VMS_REQ_CURRENT_USER);
  int r = pComm->GetValueInt(&status->errorCode, "errorCode", commId, comm);
  std::string message;
  int got = pComm->GetValueString(&message, "message", commId, comm);
  if (got == 0) UtilCopyText(status->message, sizeof(status->message), message.c_str());
  r |= got;
  std::string text;
  got = pComm->GetValueString(&text, kVmsResult, commId, comm);
  r |= got;
  if (got == 0) {
    cJSON* root = cJSON_Parse(text.c_str());
    // Valid JSON without a text roleName empties the caller's string, while text that does not
    // parse leaves it as it was.
    if (root != nullptr) {
      const cJSON* role = cJSON_GetObjectItemCaseSensitive(root, "roleName");
      roleName->assign(cJSON_IsString(role) && role->valuestring != nullptr ? role->valuestring : "");
    }
    cJSON_Delete(root);
  }
  if (r != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "******** Failed to get vms current user role of organization %s ********\n",
           organization != nullptr ? organization : "");
  }
  return r;
}

int QZWCOMMHLCLOUD::GetPermissions(const char* organization, int64_t siteId, RecordQueue* outQueue) {
  VmsArgs args = VmsArgsOf(organization);
  // The site id goes into numbers, not into the keyed values, and is set even when it is 0.
  args.numbers[0] = siteId;
  return VmsSend(pComm, VMS_REQ_PERMISSIONS, args, outQueue);
}

// Appends exactly one permission on success. Both the role id and the role name must be read,
// otherwise the list is left unchanged.
int QZWCOMMHLCLOUD::OnGetPermissions(int commId, QZArrayList<QZWVMSPermission_s>* list, const char* organization,
                                     int64_t siteId) {
  if (pComm == nullptr || list == nullptr) return -1;
  const char* comm = CommOf(VMS_REQ_PERMISSIONS);
  std::string roleId, roleName;
  int r = pComm->GetGroupValueStringAt(&roleId, -1, "roleId", kVmsResult, commId, comm);
  r |= pComm->GetGroupValueStringAt(&roleName, -1, "roleName", kVmsResult, commId, comm);
  if (r != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR,
           "******** Failed to get permission for site %lld under organization %s ********\n", (long long)siteId,
           organization != nullptr ? organization : "");
    return r;
  }
  QZWVMSPermission_s p{};
  UtilCopyText(p.roleName, sizeof(p.roleName), roleName.c_str());
  UtilCopyText(p.roleId, sizeof(p.roleId), roleId.c_str());
  return list->AppendCopy(p) != 0 ? -1 : 0;
}

int QZWCOMMHLCLOUD::GetTempkey(RecordQueue* outQueue, const char* prefix) {
  VmsArgs args{};
  args.prefix = prefix;
  return VmsSend(pComm, VMS_REQ_TEMPKEY, args, outQueue);
}

// Hands back the result text as it was read, without parsing or checking it.
int QZWCOMMHLCLOUD::OnGetTempkey(int commId, std::string* result) {
  if (pComm == nullptr || result == nullptr) return -1;
  return pComm->GetValueString(result, kVmsResult, commId, CommOf(VMS_REQ_TEMPKEY));
}

int QZWCOMMHLCLOUD::GetKorvatInfo(RecordQueue* outQueue) {
  return VmsSend(pComm, VMS_REQ_KORVAT_INFO, VmsArgs{}, outQueue);
}
