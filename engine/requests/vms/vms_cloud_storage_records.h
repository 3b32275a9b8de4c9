// Records of the VMS cloud-storage lists: what a site's device recorded,
// as the server's replies give it. Texts of these records grow with the
// reply (std::string); times are signed 64-bit as the server writes them.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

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

// One recording of a device's local timeline.
struct QZWCSVideo_s {
  std::string uuid;
  std::string eventLocalTime;
  int64_t eventTimestamp = 0;
  int64_t duration = 0;
  std::vector<QZWCSEventType_s> eventTypeList;
  std::vector<int64_t> videoTimestampList;
};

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
