// Records of the camera's analysis galleries as the gallery requests fill
// them: face groups and faces, family and stranger faces with their
// recordings, the AI enhancement capability, the people gallery, passenger
// counting and the heat map. Every text is NUL-terminated inside its field;
// the readers cut longer reply texts to the field.
#pragma once
#include <stdint.h>

#include <type_traits>

#include "engine/device/ipc_device_records.h"

#define QZW_GALLERY_TEXT_SIZE 256
// Comments and people ids are kept a little longer than the other texts.
#define QZW_GALLERY_COMMENT_SIZE 288
#define QZW_GALLERY_DAY_SIZE 292
// A date or time of the people gallery as decimal text.
#define QZW_GALLERY_TIME_TEXT_SIZE 32
// The most faces one comparison add or delete, one family-face add or
// delete and one merge carry (the lists of the device schema).
#define QZW_GALLERY_MAX_FACES 100
// Family faces are numbered 1 to 100 on the device.
#define QZW_GALLERY_FAMILY_FACE_MAX 100
// The channel lists of the passenger-flow and heat-map requests.
#define QZW_GALLERY_MAX_INFO_CHANNELS 20
#define QZW_GALLERY_MAX_FLOW_SET_CHANNELS 7
// The largest heat map taken: each side at most this many cells, and at
// most QZW_GALLERY_HEATMAP_MAX_VALUES cells in all (the values the device
// schema keeps of one reply).
#define QZW_GALLERY_HEATMAP_MAX_SIDE 4096
#define QZW_GALLERY_HEATMAP_MAX_VALUES 16384
// The JSON text of one face list as the device sends it.
#define QZW_GALLERY_GROUP_INFO_SIZE 51200

// The settings of one face group (white list or black list).
struct QZWFaceGroupInfo_s {
  char groupName[QZW_GALLERY_TEXT_SIZE];
  int32_t confidence;
  int32_t recordEnabled;
  int32_t msgPushEnabled;
  int32_t lightAlarmEnabled;
  int32_t soundAlarmEnabled;
  int32_t ao1Enabled;
  int32_t alarmType;
};
static_assert(sizeof(QZWFaceGroupInfo_s) == 284, "face group record");

// A family face (number: its section's number) or a stranger (number: its
// stranger_face_id).
struct QZWFamilyFaceInfo_s {
  int32_t faceNumber;
  int32_t spare0;
  char comment[QZW_GALLERY_TEXT_SIZE];
  char path[QZW_GALLERY_TEXT_SIZE];
  char groupSectionName[QZW_GALLERY_TEXT_SIZE];
  int32_t videoNum;
  int32_t spare1;
  int64_t timestamp;
};
static_assert(sizeof(QZWFamilyFaceInfo_s) == 792, "family face record");

// One recording of a face.
struct QZWFaceMediaInfo_s {
  int64_t startTime;
  int64_t endTime;
  char thumbnailPath[QZW_GALLERY_TEXT_SIZE];
};
static_assert(sizeof(QZWFaceMediaInfo_s) == 272, "face media record");

// Which parts of AI enhancement the camera has (from its module document).
struct QZWAIEnhanceFlags_s {
  int32_t aiEnhance;
  int32_t faceEnhance;
  int32_t peopleGallery;
};

struct QZWAIEnhanceCapability_s {
  int32_t peopleEnhanceVer;
  int32_t vehicleEnhanceVer;
  int32_t familyFaceMaxNum;
  char faceGalleryVer[QZW_GALLERY_TEXT_SIZE];
  char faceCompareVer[QZW_GALLERY_TEXT_SIZE];
  char peopleGalleryVer[QZW_GALLERY_TEXT_SIZE];
  int32_t familyFaceMaxReported;
};
static_assert(sizeof(QZWAIEnhanceCapability_s) == 784, "AI enhancement record");

// The attribute values the people gallery knows, or (as a search filter)
// the values asked for; each count at most its array's size.
struct QZWPeopleAttr_s {
  int32_t gender[2];
  int32_t genderCount;
  int32_t hairLength[2];
  int32_t hairLengthCount;
  int32_t upperClothColor[10];
  int32_t upperClothColorCount;
  int32_t lowerClothColor[10];
  int32_t lowerClothColorCount;
  int32_t sleeveLength[2];
  int32_t sleeveLengthCount;
  int32_t upperClothType[3];
  int32_t upperClothTypeCount;
  int32_t lowerClothType[6];
  int32_t lowerClothTypeCount;
  int32_t accessory;
};

struct QZWPeopleEntry_s {
  char peopleId[QZW_GALLERY_TEXT_SIZE];
  char path[QZW_GALLERY_TEXT_SIZE];
  int32_t num;
  int32_t spare;
  int64_t latestTime;
};

struct QZWPeopleVideoEntry_s {
  int64_t startTime;
  int64_t endTime;
  char thumbnailPath[QZW_GALLERY_TEXT_SIZE];
};

// The same layout as QZWFamilyFaceInfo_s: a stranger is kept in either.
typedef QZWFamilyFaceInfo_s QZWStrangeFaceInfo_s;

// The counting line of one channel (points 0 to 999).
struct QZWPassengerFlowSetting_s {
  int32_t enabled;
  int32_t osdEnabled;
  int32_t startPointX;
  int32_t startPointY;
  int32_t endPointX;
  int32_t endPointY;
};
static_assert(sizeof(QZWPassengerFlowSetting_s) == 24, "passenger flow record");

IPC_RECORD_TYPE(QZWFaceGroupInfo_s);
IPC_RECORD_TYPE(QZWFamilyFaceInfo_s);
IPC_RECORD_TYPE(QZWFaceMediaInfo_s);
IPC_RECORD_TYPE(QZWAIEnhanceCapability_s);
IPC_RECORD_TYPE(QZWPeopleAttr_s);
IPC_RECORD_TYPE(QZWPeopleEntry_s);
IPC_RECORD_TYPE(QZWPeopleVideoEntry_s);
IPC_RECORD_TYPE(QZWPassengerFlowSetting_s);
