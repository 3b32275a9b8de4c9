// Update-cloud requests of the cloud request class: the software validation
// (which names the update service's address) and the newest-installer query.
// Both go to their path as formatted, without a token.
#include "engine/requests/cloud_account/qzwcommhlcloud.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include <cjson/cJSON.h>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_account/cloud_request_util.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Each request puts hwId and oemId into the query string of its path and again into the values
// staged under the call id, then hands path and entry names to CallMethodWrappedUrl. The replies
// are read by commId: the validation yields one address text, the installer query a record filled
// from the first element of a JSON list. That record is reset before reading, while the address
// buffer is written only on success.
const char kValidateComm[] = "validateForSoftware";
// The two %s take hwId and then oemId, in the order CloudFormatPath is given them; swapping either
// side would compile and send the wrong ids.
const char kValidatePath[] =
    "/eap/v1/validateForSoftware?model=default&hwId=%s&hwVer=1.0&oemId=%s&fwVer=&deviceType=VOD.PC.CLIENTSOFTWARE";
// Names the eleven keys of the values table in ValidateForSoftware, in the same order; a key added
// to one belongs in the other.
const char kValidateEntries[] =
    "deviceType deviceModel hwId deviceHwVer fwVer fwId controllerVersion pellancId oemId deviceName deviceMac ";

const char kFwListComm[] = "batchGetIntlFwList";
const char kFwListPath[] =
    "/eap/v1/batchGetIntlFwList?model=default&hwId=%s&hwVer=1.0&oemId=%s&fwVer=&deviceType=ORVEX_CONFIG_TOOL"
    "&user=default&deviceId=default&deviceToken=default";
// The parentheses hold the members of one queryList element; pellancId stands outside and is set
// as a plain value.
const char kFwListEntries[] = "queryList ( hwId oemId devFwCurrentVer fwId locale ) pellancId";

}  // namespace

// Gives -7 for a refused id or a path that cannot be formatted, -1 without an engine, else the
// first failed setter's code or the call's own result.
int QZWCOMMHLCLOUD::ValidateForSoftware(const char* hwId, const char* oemId, RecordQueue* outQueue) {
  if (!CheckText(hwId, "hwId") || !CheckText(oemId, "oemId")) return -7;
  if (pComm == nullptr) return -1;
  char path[QZW_SERVER_URL_SIZE];
  // Formatted before an id is taken, so a failure here leaves no staged values behind.
  if (!CloudFormatPath(path, sizeof(path), kValidatePath, hwId, oemId, kValidateComm)) return -7;
  int id = QZWCOMMUNICATION::GenCommID();
  struct {
    const char* key;
    const char* value;
  } const values[] = {
      {"deviceType", "VOD.PC.CLIENTSOFTWARE"}, {"deviceModel", "default"}, {"hwId", hwId},
      {"deviceHwVer", "default"}, {"fwVer", ""}, {"fwId", ""}, {"controllerVersion", ""}, {"pellancId", "xxx"},
      {"oemId", oemId}, {"deviceName", "default"}, {"deviceMac", "default"},
  };
  CloudSetterResult result;
  for (const auto& v : values) result.Add(pComm->SetValueChar(id, v.value, v.key, kValidateComm));
  if (result.Failed()) return result.First();
  return pComm->CallMethodWrappedUrl(nullptr, nullptr, kValidateEntries, path, QZWCOMMHLCLOUD_TIMEOUT_MS, outQueue,
                                     kValidateComm, id);
}

// The buffer's size is not passed in: out must have room for QZW_SERVER_URL_SIZE bytes. On -1 it
// keeps its former content.
int QZWCOMMHLCLOUD::OnValidateForSoftware(int commId, char* out) {
  if (out == nullptr || pComm == nullptr) return -1;
  std::string url;
  // "serverUrlV2" is preferred, and "serverUrl" is read only when the first read fails, so a reply
  // with both yields the V2 address.
  int r = pComm->GetGroupValueStringAt(&url, -1, "serverUrlV2", "result", commId, kValidateComm);
  if (r < 0) r = pComm->GetGroupValueStringAt(&url, -1, "serverUrl", "result", commId, kValidateComm);
  if (r < 0) return -1;
  UtilCopyText(out, QZW_SERVER_URL_SIZE, url.c_str());
  return 0;
}

int QZWCOMMHLCLOUD::GetIntlFwList(const char* hwId, const char* oemId, const char* currentVersion,
                                  const char* locale, RecordQueue* outQueue) {
  if (!CheckText(hwId, "hwId") || !CheckText(oemId, "oemId")) return -7;
  // Only null is refused for these two; an empty text passes here and is left to the setters,
  // unlike the ids, which go through CheckText.
  if (currentVersion == nullptr || locale == nullptr) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "******** version and locale should not be null! ********\n");
    return -7;
  }
  if (pComm == nullptr) return -1;
  char path[QZW_SERVER_URL_SIZE];
  if (!CloudFormatPath(path, sizeof(path), kFwListPath, hwId, oemId, kFwListComm)) return -7;
  int id = QZWCOMMUNICATION::GenCommID();
  CloudSetterResult result;
  // Index 0 in all five calls puts the values into the same queryList element, so one query is
  // sent.
  result.Add(pComm->SetGroupValueCharAt(id, hwId, 0, "hwId", "queryList", kFwListComm));
  result.Add(pComm->SetGroupValueCharAt(id, oemId, 0, "oemId", "queryList", kFwListComm));
  result.Add(pComm->SetGroupValueCharAt(id, currentVersion, 0, "devFwCurrentVer", "queryList", kFwListComm));
  result.Add(pComm->SetGroupValueCharAt(id, "", 0, "fwId", "queryList", kFwListComm));
  result.Add(pComm->SetGroupValueCharAt(id, locale, 0, "locale", "queryList", kFwListComm));
  result.Add(pComm->SetValueChar(id, "xxx", "pellancId", kFwListComm));
  if (result.Failed()) return result.First();
  return pComm->CallMethodWrappedUrl(nullptr, nullptr, kFwListEntries, path, QZWCOMMHLCLOUD_TIMEOUT_MS, outQueue,
                                     kFwListComm, id);
}

// On -1 the record is still changed: empty texts, errorCode -1 and an optional type. A return of 0
// only says that an entry was found, so the caller must look at info->errorCode for the service's
// own result.
int QZWCOMMHLCLOUD::OnGetIntlFwList(int commId, QZWNewestVersionInfo_s* info) {
  if (info == nullptr) return -1;
  // Cleared first: fields of an earlier reply must never pair with this one
  // (an old download address with a new checksum).
  memset(info, 0, sizeof(*info));
  // Set after the memset, which would otherwise leave 0 as the code of a reply that carries none.
  info->errorCode = -1;
  info->fwType = QZW_FW_TYPE_OPTIONAL;
  cJSON* root = nullptr;
  if (ReadJsonEntry("result", commId, kFwListComm, &root) < 0) return -1;
  const cJSON* list = root != nullptr ? cJSON_GetObjectItemCaseSensitive(root, "fwList") : nullptr;
  // Only the first element is used, later ones are ignored. cJSON_GetArrayItem gives null for an
  // empty array, which joins the missing list in the check below.
  const cJSON* entry = cJSON_IsArray(list) ? cJSON_GetArrayItem(list, 0) : nullptr;
  if (entry == nullptr) {
    // No list, or an empty one: there is no newest version to report.
    cJSON_Delete(root);
    return -1;
  }
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(entry, "errorCode");
  if (CloudJsonPresent(item)) info->errorCode = JsonNumberAsInt(item);
  item = cJSON_GetObjectItemCaseSensitive(entry, "fwType");
  int type = CloudJsonPresent(item) ? JsonNumberAsInt(item) : QZW_FW_TYPE_OPTIONAL;
  // Only the exact forced value forces an update; an unknown number is stored as optional.
  info->fwType = type == QZW_FW_TYPE_FORCED ? QZW_FW_TYPE_FORCED : QZW_FW_TYPE_OPTIONAL;
  const char* text = CloudJsonText(cJSON_GetObjectItemCaseSensitive(entry, "fwVer"));
  if (text != nullptr) {
    UtilCopyText(info->fwVer, sizeof(info->fwVer), text);
    // The space is part of the mark. "1.2.3 Build 45" has it at position 5, so versionName becomes
    // "1.2.3" while fwVer is given the whole text.
    const char* build = strstr(text, " Build");
    // Without a build mark the whole text names the version (the record was
    // cleared, so nothing older can stand in for it).
    size_t len = build != nullptr ? (size_t)(build - text) : strlen(text);
    UtilCopyTextN(info->versionName, sizeof(info->versionName), text, len);
  }
  text = CloudJsonText(cJSON_GetObjectItemCaseSensitive(entry, "fwMD5"));
  // Only a whole checksum is kept: a cut or malformed one could never be
  // verified, and an installer without one is never reported as done.
  if (text != nullptr && CloudIsMd5Text(text)) UtilCopyText(info->md5, sizeof(info->md5), text);
  text = CloudJsonText(cJSON_GetObjectItemCaseSensitive(entry, "fwUrl"));
  if (text != nullptr) UtilCopyText(info->fwUrl, sizeof(info->fwUrl), text);
  text = CloudJsonText(cJSON_GetObjectItemCaseSensitive(entry, "fwReleaseLog"));
  if (text != nullptr) UtilCopyText(info->releaseLog, sizeof(info->releaseLog), text);
  // The text pointers above point into this tree, so it can be deleted only after the last copy.
  cJSON_Delete(root);
  return 0;
}
