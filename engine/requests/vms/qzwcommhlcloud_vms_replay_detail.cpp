// The index of one recorded event of a site's device (its clip and
// snapshot with their decryption data): the request and its reader, which
// decodes the playlist and keys into the record's fixed areas.
#include "engine/requests/cloud_account/qzwcommhlcloud.h"

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include <cjson/cJSON.h>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/vms/vms_cloud_storage_records.h"
#include "engine/requests/vms/vms_reply_read.h"
#include "engine/requests/vms/vms_request_table.h"
#include "vms-libs/util/base64.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// The Base64 text of key in parent decoded into out, cut to size bytes;
// out is left as it was when the key is missing or does not decode.
void DecodeInto(char* out, size_t size, const cJSON* parent, const char* key) {
  const cJSON* item = parent != nullptr ? cJSON_GetObjectItemCaseSensitive(parent, key) : nullptr;
  if (!cJSON_IsString(item) || item->valuestring == nullptr) return;
  size_t length = strlen(item->valuestring);
  std::vector<char> bytes(length / 4 * 3 + 4);
  int32_t n = Base64Decode(item->valuestring, (int32_t)length, bytes.data());
  if (n < 0) return;
  memcpy(out, bytes.data(), (size_t)n < size ? (size_t)n : size);
}

const cJSON* FirstIn(const cJSON* parent, const char* key) {
  const cJSON* list = cJSON_GetObjectItemCaseSensitive(parent, key);
  return cJSON_IsArray(list) ? list->child : nullptr;
}

void ReadVideo(const cJSON* video, QZWCSReplayDetail_s* d) {
  if (video == nullptr) return;
  VmsCopyJsonText(d->videoUri, sizeof(d->videoUri), video, "uri");
  d->videoDuration = VmsJsonInt64(video, "duration", d->videoDuration);
  DecodeInto(d->videoM3u8, sizeof(d->videoM3u8), video, "m3u8");
  d->videoStartTimestamp = VmsJsonInt64(video, "startTimestamp", d->videoStartTimestamp);
  d->videoUriExpiresAt = VmsJsonInt64(video, "uriExpiresAt", d->videoUriExpiresAt);
  if (cJSON_GetObjectItemCaseSensitive(video, "encryptionMethod") != nullptr) {
    VmsCopyJsonText(d->videoEncryptionMethod, sizeof(d->videoEncryptionMethod), video, "encryptionMethod");
    DecodeInto(d->videoKey, sizeof(d->videoKey), cJSON_GetObjectItemCaseSensitive(video, "decryptionInfo"), "key");
  }
}

void ReadImage(const cJSON* image, QZWCSReplayDetail_s* d) {
  if (image == nullptr) return;
  VmsCopyJsonText(d->imageUri, sizeof(d->imageUri), image, "uri");
  d->imageStartOffset = VmsJsonInt(image, "startOffset", d->imageStartOffset);
  d->imageLength = VmsJsonInt64(image, "length", d->imageLength);
  d->imageUriExpiresAt = VmsJsonInt64(image, "uriExpiresAt", d->imageUriExpiresAt);
  if (cJSON_GetObjectItemCaseSensitive(image, "encryptionMethod") != nullptr) {
    const cJSON* secret = cJSON_GetObjectItemCaseSensitive(image, "decryptionInfo");
    VmsCopyJsonText(d->imageEncryptionMethod, sizeof(d->imageEncryptionMethod), image, "encryptionMethod");
    DecodeInto(d->imageKey, sizeof(d->imageKey), secret, "key");
    DecodeInto(d->imageIv, sizeof(d->imageIv), secret, "iv");
  }
}

}  // namespace

int QZWCOMMHLCLOUD::Detail(const char* organization, int64_t siteId, int64_t deviceId, const char* uuid,
                           RecordQueue* outQueue) {
  VmsArgs args = VmsArgsOf(organization);
  args.numbers[0] = siteId;
  args.values[0] = {"deviceId", VMS_VALUE_INT64, nullptr, deviceId};
  args.values[1] = {"uuid", VMS_VALUE_TEXT, uuid, 0};
  int r = VmsSend(pComm, VMS_REQ_REPLAY_DETAIL, args, outQueue);
  if (r < 0) {
    // The uuid names a recording, no secret.
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR,
           "******** Failed to send request to get replay detail indexs for organization %s device %lld uuid %s "
           "********\n",
           organization != nullptr ? organization : "", (long long)deviceId, uuid != nullptr ? uuid : "");
  }
  return r;
}

int QZWCOMMHLCLOUD::OnDetail(int commId, QZWCSReplayDetail_s* detail, const char* organization, int64_t deviceId) {
  if (pComm == nullptr || detail == nullptr) return -1;
  // The result is read whole: a playlist that fills its area is longer
  // than any shorter cut of the text, and a cut text never parses.
  std::string text;
  int r = pComm->GetValueString(&text, kVmsResult, commId, VmsRow(VMS_REQ_REPLAY_DETAIL).comm);
  cJSON* root = r == 0 ? cJSON_Parse(text.c_str()) : nullptr;
  if (r == 0 && (!cJSON_IsObject(root) || VmsJsonInt64(root, "deviceId", -1) != deviceId)) r = -1;
  if (r == 0) {
    const cJSON* index = cJSON_GetObjectItemCaseSensitive(root, "indexData");
    VmsCopyJsonText(detail->uuid, sizeof(detail->uuid), index, "uuid");
    detail->createTime = VmsJsonInt64(index, "createTime", detail->createTime);
    ReadVideo(FirstIn(index, "video"), detail);
    ReadImage(FirstIn(index, "image"), detail);
  }
  cJSON_Delete(root);
  if (r != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR,
           "******** Failed to replay detail indexs for organization %s device %lld ********\n",
           organization != nullptr ? organization : "", (long long)deviceId);
  }
  return r;
}
