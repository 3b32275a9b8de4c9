// The picture, stream and overlay requests as data: the scene and area
// section names, the keys of each option kind, and where each reply key
// goes in its record. The members in qzwcommhlipc_image*.cpp name a section
// for the route and hand these tables to the one builder and reader.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "engine/device/device_route.h"
#include "engine/requests/device_request_table.h"
#include "engine/requests/audio_image/qzwcommhlipc_image_records.h"

// The room of a section name (the sections helper's).
#include "engine/requests/ipc_request_sections.h"
#define IMAGE_SECTION_SIZE IPC_SECTION_NAME_SIZE

class QZWCOMMHLIPC;
class QZWCOMMUNICATION;
struct RecordQueue;

// The keys one option kind of SetImageOption sets, both from the same
// record word (a second key of null: one key).
struct ImageOptionKeys {
  const char* key;
  const char* secondKey;
  size_t offset;
  size_t secondOffset;
};

// Keys of an option kind 0..IMAGE_OPT_KINDS-1 as the device can take them;
// null for a kind without keys. The exposure-level and smart-infrared kinds
// fall back to the shutter and the infrared type on a device without them.
const ImageOptionKeys* ImageOptionKeysOf(int optionKind, int expLevelSupported, int smartIrSupported);

// The section of base for the route, in the recorder form: a forwarded
// channel names "chn<channel>_<base>" and the route (the caller's copy)
// goes to the recorder itself (channel -1); otherwise the channel form of
// MakeChannelSectionName. 0, or -1 when the name does not fit.
int ImageRecorderSection(char out[IMAGE_SECTION_SIZE], const char* base, DeviceRoute* route);

// Reads fields (their group replaced by group) into record: the OR of the
// reads; an absent value leaves its word.
int ImageReadFields(QZWCOMMUNICATION* engine, int commId, const char* comm, const DevReplyField* fields, int count,
                    const char* group, void* record, int instance = -1);

// One set (or do) of fields in one section, checked: a refused value
// refuses the request.
int ImageSendSection(QZWCOMMHLIPC* device, const char* name, int method, const char* module, const char* section,
                     const DevRequestField* fields, const DevFieldValue* values, int count, int timeout,
                     RecordQueue* replyQueue, DeviceRoute route);

// Reply fields, each table in the order the device's reply is read.
extern const DevReplyField kImageSwitchFields[];
extern const int kImageSwitchFieldCount;
extern const DevReplyField kImageOptionFields[];
extern const int kImageOptionFieldCount;
extern const DevReplyField kImageRegionFields[];
extern const int kImageRegionFieldCount;
extern const DevReplyField kVideoStreamFields[];
extern const int kVideoStreamFieldCount;
extern const DevReplyField kOsdFontFields[];
extern const int kOsdFontFieldCount;

// The candidates (in their order) within the limits the two keys of
// section give, at most IMAGE_VIDEO_CAP_ENTRIES, into out; *written their
// number. The OR of the two limit reads (a limit not read stays 0).
int ImageRatesWithin(QZWCOMMUNICATION* engine, int commId, const char* section, const char* lowKey,
                     const char* highKey, const int* candidates, int candidateCount,
                     int out[IMAGE_VIDEO_CAP_ENTRIES], int* written);

// Values of a request that spans sections or list rows, set one by one
// under one comm id; Send refuses the request (its values dropped) when
// any value was refused.
class ImageValueWriter {
 public:
  ImageValueWriter(QZWCOMMUNICATION* engine, const char* comm);
  int CommId() const { return commId_; }
  // instance -1: the section itself, else row instance of a list.
  void Int(const char* key, const char* group, int value, int instance = -1);
  void Text(const char* key, const char* group, const char* value, int instance = -1);
  void Long(const char* key, const char* group, int64_t value, int instance = -1);
  int Result() const { return result_; }
  int Send(QZWCOMMHLIPC* device, int method, const char* fieldSpec, int timeout, RecordQueue* replyQueue,
           DeviceRoute route, int* outPassthroughId = nullptr);

 private:
  void Note(int r, const char* key);
  QZWCOMMUNICATION* engine_;
  const char* comm_;
  int commId_;
  int result_ = 0;
};
