// Records of the value-added cloud services as their reply parsers fill
// them and the cloud-service context keeps them: a service package, a
// company share service, a recorded cloud-storage event (also a visit
// history entry), the devices with event records, the devices that can
// take a transferred package, the devices without a package and a valid
// device of a company share, a visitor the face service recognised, a ring
// of a doorbell and the custom voices of the account.
// Texts are NUL-terminated within their field.
#pragma once
#include <stdint.h>

#define QZW_SERVICE_ID_BYTES 64
#define QZW_SERVICE_UNIT_BYTES 4
#define QZW_PRODUCT_NAME_BYTES 64
#define QZW_SERVICE_DEVICE_ID_BYTES 68
#define QZW_EVENT_BASE_URL_BYTES 256
#define QZW_EVENT_SNAPSHOT_URL_BYTES 512
#define QZW_EVENT_KEY_BYTES 64
#define QZW_SERVICE_DEVICE_TYPE_BYTES 256
#define QZW_SERVICE_ALIAS_BYTES 72
#define QZW_VISITOR_ID_BYTES 64
#define QZW_VISITOR_COMMENT_BYTES 256
#define QZW_VISITOR_FACE_URL_BYTES 512
#define QZW_VISITOR_KEY_ID_BYTES 64
#define QZW_VISITOR_COMPARISON_BYTES 256
// A paging cursor of the visitor lists: 32 characters and the terminator.
#define QZW_VISITOR_SEQUENCE_ID_BYTES 33
// A day of the event calendar ("YYYY-MM-DD" and more, 15 characters).
#define QZW_EVENT_DATE_BYTES 16
// A time stamp as decimal text (a failed deletion's entry).
#define QZW_EVENT_STAMP_TEXT_BYTES 32
#define QZW_EVENT_INDEX_URL_BYTES 256
#define QZW_EVENT_INDEX_AUTH_BYTES 256
#define QZW_ALARM_LIVE_URL_BYTES 512
// At most this many events a deletion names, and a page lists.
#define QZW_EVENT_BATCH_MAX 100

struct QZWCloudServiceInfo_s {
  int32_t serviceDuration;
  char serviceDurationUnit[QZW_SERVICE_UNIT_BYTES];
  int32_t fileDuration;
  int32_t shareUserNum;
  int32_t watchUserNum;
  int32_t windowNum;
  int64_t startTimestamp;
  int64_t endTimestamp;
  int32_t availPackageNum;
  char serviceId[QZW_SERVICE_ID_BYTES];
  int32_t productId;
  char productName[QZW_PRODUCT_NAME_BYTES];  // filled by the cloud-service context
  int32_t origin;                            // 0 probation, 1 paid
  int32_t state;  // 0 unprobation, 1 using, 2 paused, 3 expired, 4 unused, 5 unpaid
  // Written by the cloud-service context only.
  int32_t isCurrent;
  int32_t serviceKind;  // CloudServiceKind
};

struct QZWCompanyShareServiceInfo_s {
  int32_t state;
  char serviceId[QZW_SERVICE_ID_BYTES];
  int32_t productId;
  int32_t serviceDuration;
  char serviceDurationUnit[QZW_SERVICE_UNIT_BYTES];
  int32_t deviceNum;
  int32_t shareUserNum;
  int32_t watchUserNum;
  int64_t startTimestamp;
  int64_t endTimestamp;
  int64_t serviceEndTimestamp;
  int64_t remainTime;
  int32_t availPackageNum;
};

struct QZWCloudStorageEvent_s {
  int64_t videoTimestamp;
  int64_t timestamp;  // ms since 1970; the lists are sorted by it
  int64_t fileSize;
  int32_t keyKind;  // 0 the key itself, 1 a secret key id
  int32_t duration;  // ms
  int32_t maxDuration;
  int32_t eventType;
  char baseUrl[QZW_EVENT_BASE_URL_BYTES];
  char snapshotUrl[QZW_EVENT_SNAPSHOT_URL_BYTES];
  char encryptionKey[QZW_EVENT_KEY_BYTES];
};

// A device channel with event recordings. The alias of an own device is
// its channel's display name, kept to the record's room.
#define QZW_RECORD_DEVICE_ALIAS_BYTES 68
struct QZWCloudStorageDevsWithEventRecord_s {
  char deviceId[QZW_SERVICE_DEVICE_ID_BYTES];
  int32_t channelId;
  int32_t eventRecordNum;  // -1 until a count of a date is stored
  char deviceType[QZW_SERVICE_DEVICE_TYPE_BYTES];
  char alias[QZW_RECORD_DEVICE_ALIAS_BYTES];
  int32_t unbound;  // 1: from the account's no longer bound devices
};

struct QZWCloudStorageDeviceForServiceTransfer_s {
  char deviceId[QZW_SERVICE_DEVICE_ID_BYTES];
  int32_t channelId;
  int32_t boundStatus;  // 0..2
  int32_t isOnline;
  int32_t isPause;
  int32_t transferablePackageNum;
  int64_t serviceEndTimestamp;
  char deviceType[QZW_SERVICE_DEVICE_TYPE_BYTES];
  char alias[QZW_SERVICE_ALIAS_BYTES];
};

// A device without a service package (a getUnbindDeviceListByPage entry).
struct QZWCloudStorageUnbindDevice_s {
  char deviceId[QZW_SERVICE_DEVICE_ID_BYTES];
  int32_t channelId;
  char deviceType[QZW_SERVICE_DEVICE_TYPE_BYTES];
  char alias[QZW_SERVICE_ALIAS_BYTES];
  uint64_t mac;  // the "deviceMac" text as a number
};

// One frame index of a recorded event or alarm.
enum QZWCloudStorageFrameType { QZW_FRAME_I = 0, QZW_FRAME_VI = 1 };
struct QZWCloudStorageIndex_s {
  int32_t timestamp;
  int32_t offset;
  int32_t size;
  int32_t frameType;  // QZWCloudStorageFrameType
  char url[QZW_EVENT_INDEX_URL_BYTES];
  char auth[QZW_EVENT_INDEX_AUTH_BYTES];
};

// A device of a company share (a getDeviceListByPage entry).
struct QZWCompanyShareDevice_s {
  char deviceId[QZW_SERVICE_DEVICE_ID_BYTES];
  int32_t channelId;
};

// A device channel of a company share and, in the answer of an add or a
// delete, the cloud's code for it (0 or positive done, negative failed).
// The id holds up to 64 characters in its 68 bytes.
struct QZWSimpleDeviceResult_s {
  char deviceId[QZW_SERVICE_DEVICE_ID_BYTES];
  int32_t channelId;
  int32_t errorCode;
};
// At most this many device channels an add or delete names, and a page of
// the company share's devices lists.
#define QZW_COMPANY_DEVICE_BATCH_MAX 100

// A visitor of a camera's face service (1156 bytes). The face picture at
// faceUrl is encrypted with the key named by secretKeyId.
struct QZWVisitor_s {
  char visitorId[QZW_VISITOR_ID_BYTES];
  char comment[QZW_VISITOR_COMMENT_BYTES];
  char faceUrl[QZW_VISITOR_FACE_URL_BYTES];
  char secretKeyId[QZW_VISITOR_KEY_ID_BYTES];
  int32_t isWatched;
  char comparisonList[QZW_VISITOR_COMPARISON_BYTES];  // the comparison lists it is on
};
static_assert(sizeof(QZWVisitor_s) == 1156, "the visitor record's layout is shared with its readers");

// A ring of a doorbell (a getHistoryListByPage entry). The cloud's snapshot
// address has the first 580 bytes; the extra text is the context's own.
#define QZW_RING_SNAPSHOT_URL_BYTES 580
#define QZW_RING_EXTRA_TEXT_BYTES 68
struct QZWRingLog_s {
  int64_t timestamp;  // ms since 1970, the key
  int32_t cloudStorageStatus;  // 1 when a cloud recording exists for it
  char snapshotUrl[QZW_RING_SNAPSHOT_URL_BYTES];
  char extraText[QZW_RING_EXTRA_TEXT_BYTES];  // written by the context only
};

// The audio format of a converted or uploaded voice: a codec name of up to
// three characters and its sampling.
#define QZW_AUDIO_FORMAT_BYTES 4
struct QZWAudioFormat_s {
  char format[QZW_AUDIO_FORMAT_BYTES];
  int32_t sampleRate;
  int32_t bitWidth;
  int32_t channel;
};

#define QZW_VOICE_FILE_ID_BYTES 64
#define QZW_VOICE_URL_BYTES 512
#define QZW_VOICE_TYPE_BYTES 4
#define QZW_VOICE_TEXT_BYTES 256
#define QZW_VOICE_UPLOAD_TOKEN_BYTES 128
// A custom voice with its download location.
struct QZWCloudVoice_s {
  char fileId[QZW_VOICE_FILE_ID_BYTES];  // the key
  char voiceUrl[QZW_VOICE_URL_BYTES];
  int32_t expireTime;  // when the address stops working
  char type[QZW_VOICE_TYPE_BYTES];
  QZWAudioFormat_s format;
};

// One line of the voice list: the voice and its name or spoken text.
struct QZWCloudVoiceEntry_s {
  char fileId[QZW_VOICE_FILE_ID_BYTES];
  char text[QZW_VOICE_TEXT_BYTES];
};

// The visit alarm of a camera's visitor service ("getAlarmConfig").
struct QZWVisitAlarmConfig_s {
  int32_t isEnabled;
  int32_t activeComparisonType;  // the comparison list (0 or 1) that raises it
};

// What the cloud did with one visitor id of a batch: 0 done, else its code
// (a 64-bit number on the wire).
struct QZWVisitorResult_s {
  char visitorId[QZW_VISITOR_ID_BYTES];
  int64_t errorCode;
};

// A day of a history calendar as the cloud gives it (eight characters).
#define QZW_HISTORY_DATE_BYTES 16
