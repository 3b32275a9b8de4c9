/*
 * Builds the body of a picture upload in a buffer the caller provides, as a JSON part followed by
 * a JPEG part. Both part builders format their head in a local buffer and copy through Append,
 * which moves body->length forward, so the caller must set data, size and the starting length
 * first. The JSON part has to be appended before the picture part, because the latter also writes
 * the closing delimiter. A part that does not fit leaves the body as it was.
 */
#include "engine/tasks/cloud_services/ipc_upload_pic_body.h"

#include <stdio.h>
#include <string.h>

#include <cjson/cJSON.h>

namespace {

constexpr int32_t kHeadBytes = 1024;
const char kCrLf[] = "\r\n";
// Spelled out by hand, so it must follow any change of IPC_UPLOAD_PIC_BOUNDARY. The boundary
// itself begins and ends with two hyphens; the delimiter adds two in front and the closing form
// two behind, which makes four on each side.
const char kClosing[] = "\r\n----upload-pic-by-user-boundary----\r\n";

int32_t Append(UploadPicBody* body, const void* bytes, int64_t length) {
  // Compares with the room left instead of adding to the length, so the sum cannot overflow. With
  // size 100 and length 90, 10 bytes fit and 11 are refused with nothing written.
  if (length < 0 || length > body->size - body->length) return UPLOAD_PIC_BODY_TOO_LARGE;
  memcpy(body->data + body->length, bytes, static_cast<size_t>(length));
  body->length += static_cast<int32_t>(length);
  return UPLOAD_PIC_BODY_OK;
}

}  // namespace

int32_t UploadPicJsonText(const IPCAppUploadUserDefPicInfo& info, char* out, size_t size) {
  cJSON* root = cJSON_CreateObject();
  if (root == nullptr) return -1;
  char media[16];
  snprintf(media, sizeof(media), "%d", 0);
  char comparison[16];
  snprintf(comparison, sizeof(comparison), "%d", info.comparisonType);
  // Mode 0 sends isWatch from info.watch and no comparisonType; any other mode sends isWatch false
  // and comparisonType as a string, not a number.
  bool built = cJSON_AddStringToObject(root, "deviceId", info.deviceId) != nullptr &&
               cJSON_AddNumberToObject(root, "channelId", info.channelId) != nullptr &&
               cJSON_AddBoolToObject(root, "isWatch", info.mode == 0 && info.watch != 0) != nullptr &&
               (info.mode == 0 || cJSON_AddStringToObject(root, "comparisonType", comparison) != nullptr);
  cJSON* list = built ? cJSON_AddArrayToObject(root, "mediaIdList") : nullptr;
  cJSON* id = list != nullptr ? cJSON_CreateString(media) : nullptr;
  // Until it is added to the array, id does not belong to root and needs its own delete;
  // cJSON_Delete accepts null.
  if (id == nullptr || !cJSON_AddItemToArray(list, id)) {
    cJSON_Delete(id);
    cJSON_Delete(root);
    return -1;
  }
  char* text = cJSON_PrintUnformatted(root);
  cJSON_Delete(root);
  if (text == nullptr) return -1;
  // The leading CR LF becomes the blank line that ends the part's head. snprintf returns the
  // length it needed, so a result of size or more means the text was cut.
  const int n = snprintf(out, size, "\r\n%s\r\n", text);
  cJSON_free(text);
  return n >= 0 && static_cast<size_t>(n) < size ? n : -1;
}

int32_t UploadPicAppendJsonPart(const IPCAppUploadUserDefPicInfo& info, UploadPicBody* body) {
  char json[kHeadBytes];
  const int32_t jsonLength = UploadPicJsonText(info, json, sizeof(json));
  if (jsonLength < 0) return UPLOAD_PIC_BODY_ERROR;
  char part[kHeadBytes];
  const int n = snprintf(part, sizeof(part),
                         "\r\n--%s\r\nContent-Disposition: %s\r\nContent-Type: %s\r\nContent-Length: %d\r\n%s",
                         IPC_UPLOAD_PIC_BOUNDARY, "form-data; filename=\"json\"; name=\"json\"", "application/json",
                         jsonLength, json);
  if (n < 0 || n >= static_cast<int>(sizeof(part))) return UPLOAD_PIC_BODY_TOO_LARGE;
  return Append(body, part, n);
}

int32_t UploadPicAppendPicturePart(const uint8_t* picture, int64_t size, UploadPicBody* body) {
  char head[kHeadBytes];
  const int n = snprintf(head, sizeof(head),
                         "\r\n--%s\r\nContent-Disposition: form-data; filename=\"%d\"; name=\"%d\" \r\n"
                         "Content-Type: %s\r\nContent-Length: %lld\r\nX-Media-Id: %d\r\n\r\n",
                         IPC_UPLOAD_PIC_BOUNDARY, 0, 0, "image/jpeg", static_cast<long long>(size), 0);
  if (n < 0 || n >= static_cast<int>(sizeof(head))) return UPLOAD_PIC_BODY_TOO_LARGE;
  // The whole part or nothing: a cut picture must never be sent.
  const int64_t whole = n + size + static_cast<int64_t>(strlen(kCrLf) + strlen(kClosing));
  if (picture == nullptr || size < 0 || whole > body->size - body->length) return UPLOAD_PIC_BODY_TOO_LARGE;
  // The check above counted the head, the picture and the 41 bytes of kCrLf and kClosing, so none
  // of these appends can run out of room and the first three results need no test.
  Append(body, head, n);
  Append(body, picture, size);
  Append(body, kCrLf, static_cast<int64_t>(strlen(kCrLf)));
  return Append(body, kClosing, static_cast<int64_t>(strlen(kClosing)));
}

const char* UploadPicContentType() { return "multipart/mixed;boundary=" IPC_UPLOAD_PIC_BOUNDARY; }

int32_t UploadPicLooksLikeJpeg(const uint8_t* bytes, int64_t size) {
  // The size is tested before the bytes are read. Just the first three are looked at, so a cut
  // JPEG also gives 1.
  return bytes != nullptr && size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF ? 1 : 0;
}
