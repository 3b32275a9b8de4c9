// The basic requests of the cloud-service request class: the business token
// that every later request of the class carries, the app configuration and
// the stream decryption keys.
#include "engine/comm/qzwcomm.h"

#include <string>

#include "engine/requests/cloud_account/cloud_request_util.h"
#include "engine/requests/cloud_services/qzwcommhlcloudservice.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Each request here draws a comm id, stores its values under that id and its comm name, then hands
// both to QueueService with the keys to send. The matching OnGet reader looks the reply up by the
// same id and comm name, so a builder and its reader must share one constant. All of them work on
// the engine in pComm and return -1 while it is null.
const char kBizTokenComm[] = "getBizToken";
const char kBizTokenPath[] = "biz/basicService/v1";
const char kConfigComm[] = "getConfig";
const char kConfigPath[] = "biz/appConfig/v1";
const char kDecryptKeyComm[] = "getDecryptKey";
const char kDecryptKeyPath[] = "qcss/skm/v1";

// A text value of the reply copied whole or cut to its field; -1 when absent.
int ServiceReadText(QZWCOMMUNICATION* engine, char* out, size_t size, const char* key, const char* group, int commId,
             const char* comm) {
  std::string text;
  // A non-null group reads the key inside that object of the reply, as "iv" in "extraParams"; null
  // reads it at the root.
  int r = group != nullptr ? engine->GetGroupValueStringAt(&text, -1, key, group, commId, comm)
                           : engine->GetValueString(&text, key, commId, comm);
  // Returns before the copy, so a missing value leaves the caller's buffer as it was.
  if (r != 0) return -1;
  UtilCopyText(out, size, text.c_str());
  return 0;
}

}  // namespace

// Call this after the setters, with their id and comm name. entries lists the value keys separated
// by spaces, spelled as they were set.
int QZWCommHLCloudService::QueueService(const char* path, const char* entries, RecordQueue* outQueue,
                                        const char* comm, int commId) {
  return pComm->CallMethodUrl(QZWCOMM_METHOD_DO, path, entries, QZWCOMMHLCLOUDSERVICE_TIMEOUT_MS, outQueue, comm,
                              commId, nullptr);
}

int QZWCommHLCloudService::GetBizToken(const char* bizServiceId, RecordQueue* outQueue) {
  if (pComm == nullptr || bizServiceId == nullptr) return -1;
  int id = QZWCOMMUNICATION::GenCommID();
  int r = pComm->SetValueChar(id, bizServiceId, "bizServiceId", kBizTokenComm);
  if (r < 0) return r;
  return QueueService(kBizTokenPath, "bizServiceId", outQueue, kBizTokenComm, id);
}

int QZWCommHLCloudService::OnGetBizToken(char* bizToken, int* expireIn, char* url, int commId) {
  if (bizToken == nullptr || expireIn == nullptr || url == nullptr || pComm == nullptr) return -1;
  // The caller's buffers must hold QZW_BIZ_TOKEN_SIZE and QZW_BIZ_URL_SIZE bytes, since only
  // pointers arrive here.
  int r = ServiceReadText(pComm, bizToken, QZW_BIZ_TOKEN_SIZE, "bizToken", nullptr, commId, kBizTokenComm);
  // Each read is reduced to 0 or -1 before the OR, so one miss makes the result -1 and a later
  // success cannot clear it (-1 | 0 is -1), while the remaining reads still run.
  r |= pComm->GetValueInt(expireIn, "expireIn", commId, kBizTokenComm) == 0 ? 0 : -1;
  r |= ServiceReadText(pComm, url, QZW_BIZ_URL_SIZE, "url", nullptr, commId, kBizTokenComm);
  return r;
}

int QZWCommHLCloudService::GetConfig(const char* ospf, int versionCode, const char* const* configNames, int count,
                                     RecordQueue* outQueue) {
  // A null list is accepted with count 0, because the loop below then never touches it; a count of
  // 17 is refused.
  if (pComm == nullptr || ospf == nullptr || count < 0 || count > QZW_CONFIG_NAMES_MAX ||
      (count > 0 && configNames == nullptr)) {
    return -1;
  }
  int id = QZWCOMMUNICATION::GenCommID();
  CloudSetterResult result;
  result.Add(pComm->SetValueChar(id, ospf, "ospf", kConfigComm));
  result.Add(pComm->SetValueInt(id, versionCode, "versionCode", kConfigComm));
  for (int i = 0; i < count && !result.Failed(); ++i) {
    // A null name counts as a failed set: with a null at index 1 of 3, index 2 is never set and
    // nothing is queued.
    result.Add(configNames[i] != nullptr ? pComm->SetValueCharAt(id, configNames[i], i, "configNames", kConfigComm)
                                         : -1);
  }
  if (result.Failed()) return result.First();
  return QueueService(kConfigPath, "ospf versionCode configNames", outQueue, kConfigComm, id);
}

int QZWCommHLCloudService::OnGetConfig(int* showMallConfig, int commId) {
  if (showMallConfig == nullptr || pComm == nullptr) return -1;
  return pComm->GetGroupValueInt(showMallConfig, "showMallConfig", "configValues", commId, kConfigComm) == 0 ? 0
                                                                                                            : -1;
}

int QZWCommHLCloudService::GetDecryptKey(const char* secretKeyId, RecordQueue* outQueue) {
  if (pComm == nullptr || secretKeyId == nullptr) return -1;
  int id = QZWCOMMUNICATION::GenCommID();
  int r = pComm->SetValueChar(id, secretKeyId, "secretKeyId", kDecryptKeyComm);
  if (r < 0) return r;
  return QueueService(kDecryptKeyPath, "secretKeyId", outQueue, kDecryptKeyComm, id);
}

int QZWCommHLCloudService::OnGetDecryptKey(QZWDecryptKey_s* key, int commId) {
  if (key == nullptr || pComm == nullptr) return -1;
  int r = pComm->GetValueInt(&key->type, "type", commId, kDecryptKeyComm) == 0 ? 0 : -1;
  // sizeof gives the full field sizes, 1024 and 256, only because both members are arrays; as
  // pointers they would need explicit sizes.
  r |= ServiceReadText(pComm, key->decryptKey, sizeof(key->decryptKey), "decryptKey", nullptr, commId, kDecryptKeyComm);
  r |= ServiceReadText(pComm, key->iv, sizeof(key->iv), "iv", "extraParams", commId, kDecryptKeyComm);
  return r;
}
