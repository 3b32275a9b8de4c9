// The multipart/mixed body of a face picture upload, byte for byte: a JSON
// part naming the camera, its channel and the face list, then the JPEG
// part, then the closing delimiter. The whole body is built in memory
// (kUploadPicBodyBytes at most) before it is streamed.
//
// The JSON text is built with cJSON, so a device id is escaped like any
// JSON string; for the ids the cloud gives it reads exactly as the plain
// form {"deviceId":"…","channelId":0,"isWatch":true,"mediaIdList":["0"]}.
#pragma once
#include <stddef.h>
#include <stdint.h>

#define IPC_UPLOAD_PIC_BOUNDARY "--upload-pic-by-user-boundary--"
#define IPC_UPLOAD_PIC_TEXT_BYTES 512
#define IPC_UPLOAD_PIC_DEVICE_ID_BYTES 65

constexpr int32_t kUploadPicBodyBytes = 1048576;
// Room the part heads, the JSON text and the closing lines take at most:
// a picture above kUploadPicBodyBytes less this never fits and is refused.
constexpr int32_t kUploadPicHeadRoom = 3 * 1024;
constexpr int32_t kUploadPicMaxPictureBytes = kUploadPicBodyBytes - kUploadPicHeadRoom;

// What the caller asks: the record the request function fills.
struct IPCAppUploadUserDefPicInfo {
  char uploadUrl[IPC_UPLOAD_PIC_TEXT_BYTES];
  char requestPath[IPC_UPLOAD_PIC_TEXT_BYTES];
  char picturePath[IPC_UPLOAD_PIC_TEXT_BYTES];
  char deviceId[IPC_UPLOAD_PIC_DEVICE_ID_BYTES];
  int32_t channelId;     // 0 when the caller's is negative
  int32_t watch;         // 1 at first; non-zero: onto the watch list
  int32_t comparisonType;
  int32_t mode;          // 0 watch list, else the comparison list
};

enum UploadPicBodyResult : int32_t {
  UPLOAD_PIC_BODY_OK = 0,
  UPLOAD_PIC_BODY_ERROR = -1,     // no JSON text could be made
  UPLOAD_PIC_BODY_TOO_LARGE = -2, // the part does not fit the body
};

// A body under construction over the caller's buffer of size bytes.
struct UploadPicBody {
  char* data;
  int32_t size;
  int32_t length;
};

// The JSON text of the first part: CR LF, the object, CR LF. Its length, or
// -1 when it does not fit out (size bytes, with its NUL).
int32_t UploadPicJsonText(const IPCAppUploadUserDefPicInfo& info, char* out, size_t size);
// Items 1 to 5: the first delimiter, the JSON part's head and its text.
int32_t UploadPicAppendJsonPart(const IPCAppUploadUserDefPicInfo& info, UploadPicBody* body);
// Items 6 to 13: the picture part's head, the picture, the closing lines.
int32_t UploadPicAppendPicturePart(const uint8_t* picture, int64_t size, UploadPicBody* body);
// The Content-Type of the request: multipart/mixed with the boundary.
const char* UploadPicContentType();
// 1 when the bytes begin as a JPEG file does (FF D8 FF), else 0.
int32_t UploadPicLooksLikeJpeg(const uint8_t* bytes, int64_t size);
