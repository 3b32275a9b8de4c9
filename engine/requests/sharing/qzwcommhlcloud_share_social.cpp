// The social share request of the cloud request class: the device's
// entries at the top level and its "shareData" built whole here, since the
// share data nests the relay request and, inside that, the share's own
// entry, in one of two key forms.
#include "engine/requests/cloud_account/qzwcommhlcloud.h"

#include <stdio.h>
#include <string.h>

#include <cjson/cJSON.h>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_account/cloud_request_util.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

const char kSocialComm[] = "shareDeviceSocial";
const char kSocialEntries[] = "deviceId shareExpiresIn subDevice category shareData";
const size_t kSocialMaxText = 128;
const size_t kSocialMaxName = 32;
const size_t kSocialMinPassword = 6;
const size_t kSocialMaxPassword = 12;

bool SocialFits(const char* text, size_t most) { return strnlen(text, most + 1) <= most; }

// The texts of the record that go out, each within the cloud's 128.
bool SocialTextsFit(const QZWShareInfo_s& s) {
  const QZWShareSocialData_s& d = s.social;
  for (const char* t : {s.deviceId, s.subDevice, s.category, s.version, s.shareId, d.datetime, d.uploaderKey,
                        d.tokenType, d.relayServer, d.relayRequestUrl, d.localRequestUrl, d.relayVersion}) {
    if (!SocialFits(t, kSocialMaxText)) return false;
  }
  size_t name = strnlen(s.name, sizeof(s.name));
  size_t password = strnlen(d.password, sizeof(d.password));
  return name >= 1 && name <= kSocialMaxName &&
         (password == 0 || (password >= kSocialMinPassword && password <= kSocialMaxPassword));
}

// The relay request: with a relay version its snake-case form and the
// share's entry in "share_info" under "extra_data", else the camel-case
// form and the entry in "shareInfo".
cJSON* SocialRelayRequest(const QZWShareInfo_s& s) {
  const QZWShareSocialData_s& d = s.social;
  cJSON* relay = cJSON_CreateObject();
  cJSON* entry = cJSON_CreateObject();
  cJSON* list = cJSON_CreateArray();
  cJSON_AddItemToArray(list, entry);
  if (d.relayVersion[0] != '\0') {
    cJSON_AddStringToObject(relay, "version", d.relayVersion);
    cJSON_AddNumberToObject(relay, "stream_type", d.streamType);
    cJSON_AddNumberToObject(relay, "protocol", d.protocol);
    cJSON_AddStringToObject(relay, "relay_server", d.relayServer);
    cJSON_AddNumberToObject(relay, "relay_port", d.relayPort);
    cJSON_AddNumberToObject(relay, "relays_port", d.relaysPort);
    cJSON_AddStringToObject(relay, "relay_req_url", d.relayRequestUrl);
    cJSON_AddStringToObject(relay, "local_req_url", d.localRequestUrl);
    cJSON_AddStringToObject(entry, "share_id", s.shareId);
    cJSON_AddNumberToObject(entry, "seq_num", s.seqNum);
    cJSON* extra = cJSON_CreateObject();
    cJSON_AddItemToObject(extra, "share_info", list);
    cJSON_AddItemToObject(relay, "extra_data", extra);
    return relay;
  }
  cJSON_AddStringToObject(relay, "uploaderKey", d.uploaderKey);
  cJSON_AddStringToObject(relay, "tokenType", d.tokenType);
  cJSON_AddNumberToObject(relay, "streamType", d.streamType);
  cJSON_AddNumberToObject(relay, "protocol", d.protocol);
  cJSON_AddStringToObject(relay, "relayServer", d.relayServer);
  cJSON_AddNumberToObject(relay, "relayPort", d.relayPort);
  cJSON_AddNumberToObject(relay, "relaysPort", d.relaysPort);
  cJSON_AddStringToObject(relay, "relayRequestUrl", d.relayRequestUrl);
  cJSON_AddStringToObject(relay, "localRequestUrl", d.localRequestUrl);
  cJSON_AddStringToObject(entry, "shareId", s.shareId);
  cJSON_AddNumberToObject(entry, "shareSeqNum", s.seqNum);
  cJSON_AddItemToObject(relay, "shareInfo", list);
  return relay;
}

// The share data as JSON text: false when the platforms do not fit one
// joined text (a cut list would publish on other platforms than asked).
bool SocialShareData(const QZWShareInfo_s& s, char** out) {
  const QZWShareSocialData_s& d = s.social;
  char platforms[QZW_SHARE_TEXT_BYTES] = {};
  int n = d.platformCount < 0 ? 0 : (d.platformCount > QZW_SHARE_LIST_ITEMS ? QZW_SHARE_LIST_ITEMS : d.platformCount);
  if (QZWCOMMHL::JoinStringList(platforms, d.platforms, n, (int)sizeof(platforms)) != 0) return false;
  cJSON* data = cJSON_CreateObject();
  cJSON_AddStringToObject(data, "version", s.version);
  cJSON_AddStringToObject(data, "name", s.name);
  cJSON_AddStringToObject(data, "uploaderKey", d.uploaderKey);
  cJSON_AddStringToObject(data, "datetime", d.datetime);
  cJSON_AddNumberToObject(data, "type", s.type);
  if (d.password[0] != '\0') cJSON_AddStringToObject(data, "password", d.password);
  cJSON_AddStringToObject(data, "platform", platforms);
  cJSON_AddItemToObject(data, "requestRelay", SocialRelayRequest(s));
  *out = cJSON_PrintUnformatted(data);
  cJSON_Delete(data);
  return *out != nullptr;
}

}  // namespace

int QZWCOMMHLCLOUD::ShareDeviceSocial(const QZWShareInfo_s* share, RecordQueue* outQueue) {
  if (pComm == nullptr || share == nullptr || !SocialTextsFit(*share)) return -1;
  char* data = nullptr;
  if (!SocialShareData(*share, &data)) return -1;
  int id = QZWCOMMUNICATION::GenCommID();
  CloudSetterResult result;
  result.Add(pComm->SetValueChar(id, share->deviceId, "deviceId", kSocialComm));
  result.Add(pComm->SetValueInt(id, share->shareExpiresIn, "shareExpiresIn", kSocialComm));
  result.Add(pComm->SetValueChar(id, share->subDevice, "subDevice", kSocialComm));
  result.Add(pComm->SetValueChar(id, share->category, "category", kSocialComm));
  result.Add(pComm->SetValueChar(id, data, "shareData", kSocialComm));
  cJSON_free(data);
  if (result.Failed()) return result.First();
  return pComm->CallMethodPlain(kSocialEntries, QZWCOMMHLCLOUD_TIMEOUT_MS, outQueue, kSocialComm, id);
}

int QZWCOMMHLCLOUD::OnShareDeviceSocial(int commId, char* shareId, size_t shareIdSize) {
  if (shareId == nullptr || shareIdSize == 0) return -1;
  cJSON* root = nullptr;
  if (CloudReadJsonEntry(pComm, "result", commId, kSocialComm, &root) <= 0) return 0;
  const char* id = CloudJsonText(cJSON_GetObjectItemCaseSensitive(root, "shareId"));
  if (id != nullptr) UtilCopyText(shareId, shareIdSize, id);
  cJSON_Delete(root);
  return 0;
}
