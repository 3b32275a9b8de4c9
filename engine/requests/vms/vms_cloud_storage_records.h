// Records of the VMS cloud-storage lists: what a site's device recorded,
// as the server's replies give it. Texts of these records grow with the
// reply (std::string); times are signed 64-bit as the server writes them.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "vms-libs/util/qzarraylist.h"

// One recording result of a device channel for a day. The reply spells
// its keys "vedio_type" and "vedio_types".
struct CloudIdListReply {
  int64_t startTime = 0;
  int64_t endTime = 0;
  int32_t vedioType = 0;
  std::string fileId;
  int64_t time = 0;
  std::vector<int32_t> vedioTypes;
  int32_t eventType = 0;
};
// The owning lists know this record as a video search result: copied
// whole (text and types) when a list takes it.
typedef CloudIdListReply QZWVideoSearchResult_s;

// One schedule image; a value the reply lacks keeps the default here.
struct QZWScheduleImage_s {
  std::string startTime = "-1";
  int32_t index = -1;
  int32_t size = -1;
  std::string fileId = "-1";
  int32_t eventType = -1;
  int32_t mediaType = -1;
  int32_t channel = -1;
  int64_t eventFeatures = 0;
};

// The counts of a schedule image page with the reply's status.
struct QZWScheduleImagePage_s {
  int32_t totalNum = -1;
  int32_t index = -1;
  int32_t errorCode = 0;
  std::string message;
};

// Event types a schedule image query may name (the comm core's list bound).
#define QZW_VMS_EVENT_TYPES_MAX 1000

// What GetChannelVideoResult asks: the site's device, the day (a time in
// seconds, taken as the local date) and the channel, with the server's
// own time-out for the device's answer.
struct QZWChannelVideoQuery_s {
  int64_t siteId = 0;
  int64_t deviceId = 0;
  int64_t dayTime = 0;
  int32_t channel = 0;
  int32_t timeout = 0;
};

// What GetScheduleImagesList asks: the span (texts as the server takes
// them), the first index and count, the event feature and event types.
struct QZWScheduleImagesQuery_s {
  int64_t siteId = 0;
  int64_t deviceId = 0;
  std::string startTime;
  std::string endTime;
  int32_t index = 0;
  int32_t number = 0;
  std::string eventFeature;
  std::vector<int32_t> eventTypes;
};

// One event type of a recording.
struct QZWCSEventType_s {
  int32_t type = 0;
};

// One recording of a device's local timeline, owning its two lists: they
// are deleted with the record.
struct QZWCSVideo_s {
  std::string uuid;
  std::string eventLocalTime;
  int64_t eventTimestamp = 0;
  int64_t duration = 0;
  QZArrayList<QZWCSEventType_s> eventTypeList;
  QZArrayList<int64_t> videoTimestampList;
};
// The owning lists know this record as a cloud timeline entry.
typedef QZWCSVideo_s QZWCloudTimelineEntry_s;

// One image of an event with what decrypts it.
struct CloudStringQuad {
  std::string uri;
  int32_t startOffset = 0;
  int32_t length = 0;
  int64_t uriExpiresAt = 0;
  std::string encryptionMethod;
  std::string key;
  std::string iv;
};

// One event of a thumbnail page; values the reply lacks stay 0 or empty.
struct CloudDeviceDetailReply {
  std::string uuid;
  int64_t createTime = 0;
  int64_t startTimestamp = 0;
  std::string eventLocalTime;
  int32_t duration = 0;
  std::vector<CloudStringQuad> imageList;
  std::vector<int32_t> eventTypeList;
};

// What CloudEventThumbnail asks: the span of a site's device, the page,
// and the order (oldest first when ascending).
struct QZWCloudEventThumbnailQuery_s {
  int64_t siteId = 0;
  int64_t deviceId = 0;
  int64_t startLocalTime = 0;
  int64_t endLocalTime = 0;
  int32_t number = 0;
  int32_t size = 0;
  bool ascending = false;
};

#define QZW_CS_UUID_SIZE 256
#define QZW_CS_URI_SIZE 1024
#define QZW_CS_M3U8_BYTES 10240
#define QZW_CS_METHOD_SIZE 128
#define QZW_CS_VIDEO_KEY_BYTES 2048
#define QZW_CS_IMAGE_KEY_BYTES 1024
#define QZW_CS_IMAGE_IV_BYTES 1024

// The index of one event: its clip and its snapshot with what decrypts
// them. Texts are NUL-terminated in their capacity; the playlist, keys
// and iv are the decoded bytes, cut to their areas (a full area holds no
// terminator). The caller clears the record; the reader fills what the
// reply holds.
struct QZWCSReplayDetail_s {
  char uuid[QZW_CS_UUID_SIZE];
  char videoUri[QZW_CS_URI_SIZE];
  int64_t videoDuration;
  char videoM3u8[QZW_CS_M3U8_BYTES];
  int64_t videoStartTimestamp;
  int64_t videoUriExpiresAt;
  char videoEncryptionMethod[QZW_CS_METHOD_SIZE];
  char videoKey[QZW_CS_VIDEO_KEY_BYTES];
  char imageUri[QZW_CS_URI_SIZE];
  int32_t imageStartOffset;
  int64_t imageLength;
  int64_t imageUriExpiresAt;
  char imageEncryptionMethod[QZW_CS_METHOD_SIZE];
  char imageKey[QZW_CS_IMAGE_KEY_BYTES];
  char imageIv[QZW_CS_IMAGE_IV_BYTES];
  int64_t createTime;
};
