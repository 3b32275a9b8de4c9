// What a device grants the account, and the update of that grant: the
// authority reply is kept whole as JSON and walked here, every list bounded
// by the record; its version decides which of its values exist.
#include "engine/comm/qzwcomm.h"

#include <stdio.h>
#include <string.h>

#include <cjson/cJSON.h>

#include <string>

#include "engine/requests/cloud_account/cloud_request_util.h"
#include "engine/requests/cloud_devices/qzwcommhlipcdm.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

const char kAuthorityComm[] = "getAuthorityData";
const char kAuthorityUpdateComm[] = "updateAuthorityData";
const int kMaxAuthorityDevices = 256;

// "<major>.<minor>" with nothing after it; false for anything else.
bool ReadVersion(const char* text, int* major, int* minor) {
  if (text == nullptr) return false;
  char rest = '\0';
  return sscanf(text, "%d.%d%c", major, minor, &rest) == 2 && *major >= 0 && *minor >= 0;
}

// A number or boolean member into *out; false (out untouched) when absent.
bool AuthorityNumber(const cJSON* object, const char* key, int32_t* out) {
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
  if (cJSON_IsBool(item)) {
    *out = cJSON_IsTrue(item) ? 1 : 0;
    return true;
  }
  if (!cJSON_IsNumber(item)) return false;
  *out = (int32_t)item->valueint;
  return true;
}

// The texts of an array member, at most QZW_AUTHORITY_MAX_ENTRIES; the
// number held, or -1 when the member is not an array.
int AuthorityTexts(const cJSON* object, const char* key, char (*out)[QZW_AUTHORITY_TEXT_SIZE]) {
  const cJSON* list = cJSON_GetObjectItemCaseSensitive(object, key);
  if (!cJSON_IsArray(list)) return -1;
  int n = 0;
  for (const cJSON* item = list->child; item != nullptr && n < QZW_AUTHORITY_MAX_ENTRIES; item = item->next) {
    UtilCopyText(out[n++], QZW_AUTHORITY_TEXT_SIZE, CloudJsonText(item));
  }
  return n;
}

}  // namespace

int QZWCOMMHLIPCDM::IsAuthorityVersionAtLeast(const char* a, const char* b) {
  int aMajor = 0, aMinor = 0, bMajor = 0, bMinor = 0;
  if (!ReadVersion(a, &aMajor, &aMinor) || !ReadVersion(b, &bMajor, &bMinor)) return 0;
  // Compared as a pair: a minor number of 10 or more never reaches the next major.
  return aMajor > bMajor || (aMajor == bMajor && aMinor >= bMinor) ? 1 : 0;
}

int QZWCOMMHLIPCDM::GetAuthorityData(const char* deviceId, RecordQueue* outQueue) {
  if (pComm == nullptr) return -1;
  int id = QZWCOMMUNICATION::GenCommID();
  int r = pComm->SetValueChar(id, deviceId != nullptr ? deviceId : "", "deviceId", kAuthorityComm);
  if (r < 0) return r;
  return pComm->CallMethodTyped(QZWCOMM_METHOD_DO, "deviceId", QZWCOMMHLIPCDM_TIMEOUT_MS, outQueue, kAuthorityComm,
                                id);
}

int QZWCOMMHLIPCDM::OnGetAuthorityData(QZWDeviceAuthorityData_s* authority, int commId) {
  if (authority == nullptr) return -1;
  cJSON* root = nullptr;
  if (CloudReadJsonEntry(pComm, "authorityData", commId, kAuthorityComm, &root) <= 0) return -1;
  const char* version = CloudJsonText(cJSON_GetObjectItemCaseSensitive(root, "version"));
  if (version == nullptr || !IsAuthorityVersionAtLeast(version, "1.0")) {
    if (version != nullptr) UtilCopyText(authority->version, sizeof(authority->version), version);
    cJSON_Delete(root);
    return -1;
  }
  UtilCopyText(authority->version, sizeof(authority->version), version);
  int r = AuthorityNumber(root, "video_share", &authority->video_share) ? 0 : -1;
  int n = AuthorityTexts(root, "share_func", authority->share_func);
  authority->share_func_count = n > 0 ? n : 0;
  if (n < 0) r = -1;
  if (IsAuthorityVersionAtLeast(version, "1.1")) {
    if (!AuthorityNumber(root, "max_channels", &authority->max_channels)) r = -1;
    if (!AuthorityNumber(root, "added_chn", &authority->added_chn)) r = -1;
    if (!AuthorityNumber(root, "reonboarding", &authority->reonboarding)) r = -1;
    int names = AuthorityTexts(root, "chn_name", authority->chn_name);
    const cJSON* ids = cJSON_GetObjectItemCaseSensitive(root, "chn_id");
    int held = 0;
    for (int i = 0; i < names; ++i) {
      const cJSON* item = cJSON_GetArrayItem(ids, i);
      if (!cJSON_IsNumber(item)) {
        // A name without its id is no channel the record can name.
        r = -1;
        break;
      }
      authority->chn_id[i] = (int32_t)item->valueint;
      held = i + 1;
    }
    authority->chn_count = held;
    if (names < 0) r = -1;
  }
  cJSON_Delete(root);
  return r;
}

int QZWCOMMHLIPCDM::UpdateAuthorityData(const char* const* deviceIds, int count, RecordQueue* outQueue) {
  if (pComm == nullptr || count < 0 || count > kMaxAuthorityDevices || (count > 0 && deviceIds == nullptr)) return -1;
  int id = QZWCOMMUNICATION::GenCommID();
  CloudSetterResult result;
  for (int i = 0; i < count && !result.Failed(); ++i) {
    result.Add(deviceIds[i] != nullptr ? pComm->SetValueCharAt(id, deviceIds[i], i, "deviceList", kAuthorityUpdateComm)
                                       : -1);
  }
  if (result.Failed()) return result.First();
  return pComm->CallMethodTyped(QZWCOMM_METHOD_DO, "deviceList", QZWCOMMHLIPCDM_TIMEOUT_MS, outQueue,
                                kAuthorityUpdateComm, id);
}
