// The gallery family's requests and replies as data, and the one small
// writer its list requests need beside the table walker: values at list
// instances (stranger ids, face names, attribute lists), which a
// DevRequestSpec field cannot carry.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "engine/requests/device_request_table.h"

class QZWCOMMUNICATION;

// The module names of the family.
extern const char kGalleryFaceModule[];     // "face_gallery"
extern const char kGalleryCompareModule[];  // "face_comparison"
extern const char kGalleryGroupModule[];    // "face_group"
extern const char kGalleryPeopleModule[];   // "people_gallery"
extern const char kGalleryAIModule[];       // "ai_enhance_capability"
extern const char kGalleryFlowModule[];     // "passenger_flow"
extern const char kGalleryHeatmapModule[];  // "heatmap"

// The requests without values, and those of one section with plain values.
extern const DevRequestSpec kGetFaceGallerySpec;
extern const DevRequestSpec kGetFaceComparisonSpec;
extern const DevRequestSpec kGetPeopleGallerySpec;
extern const DevRequestSpec kGetPeopleAttrCapabilitySpec;
extern const DevRequestSpec kGetFamilyFaceTableSpec;
extern const DevRequestSpec kSetFaceComparisonEnabledSpec;
extern const DevRequestSpec kSetFaceComparisonModeSpec;
extern const DevRequestSpec kSetFaceComparisonAlarmSourceSpec;
extern const DevRequestSpec kSetPeopleGallerySwitchSpec;
extern const DevRequestSpec kSetStrangeCommentSpec;      // stranger_face_id, comment
extern const DevRequestSpec kGetStrangeFaceByIdSpec;     // stranger_face_id
extern const DevRequestSpec kGetStrangeFacesSpec;        // start_index, end_index
extern const DevRequestSpec kGetFamilyFacesPagedSpec;    // start_index, end_index
extern const DevRequestSpec kGetPassengerFlowSpec;       // channel, accuracy, start_time, end_time
extern const DevRequestSpec kGetHeatmapSpec;             // channel, start_time, end_time

// Reply maps.
extern const DevReplyField kFaceGroupFields[8];       // in a QZWFaceGroupInfo_s, group filled in per call
extern const DevReplyField kFamilyFaceRowFields[4];   // a row of "family_face" (timestamp apart)
extern const DevReplyField kStrangeFaceRowFields[5];  // a row of "strange_face" (timestamp apart)
extern const DevReplyField kPassengerFlowFields[6];   // a QZWPassengerFlowSetting_s, group per call

// One request's values as the engine takes them: each set is checked by the
// schema; the first refusal is kept and makes Send give it back with the
// request's values dropped and nothing sent.
class GalleryRequest {
 public:
  GalleryRequest(QZWCOMMUNICATION* engine, const char* name, const char* module);
  ~GalleryRequest();
  GalleryRequest(const GalleryRequest&) = delete;
  GalleryRequest& operator=(const GalleryRequest&) = delete;

  int commId() const { return commId_; }
  // A value of section (null: the module level) at instance (-1: single).
  void Int(const char* section, const char* key, int64_t value, int instance = -1);
  void Long(const char* section, const char* key, int64_t value, int instance = -1);
  void Text(const char* section, const char* key, const char* value, int instance = -1);
  // A time or date of the people gallery, passenger flow or heat map as
  // decimal text.
  void TimeText(const char* section, const char* key, int64_t value);
  // Any refusal so far (the first one), else 0.
  int refused() const { return refused_; }
  // Gives up the values: after a refusal, or when the caller does not send.
  void Drop();

 private:
  void Keep(int result, const char* key);
  QZWCOMMUNICATION* engine_;
  const char* name_;
  const char* module_;
  int commId_;
  int refused_ = 0;
  bool sent_ = false;

 public:
  // The request was handed to the send path, which owns its values now.
  void MarkSent() { sent_ = true; }
};

// "family_face_%d" and its kin into out; -1 when the name does not fit.
int GalleryNumberedName(char* out, size_t size, const char* format, int number);
// The number of a name made with format ("family_face_%d"), or -1.
int GalleryNameNumber(const char* name, const char* format);
// text, URL-decoded ("+" a blank, "%hh" a byte), cut to out's size.
void GalleryDecodeText(const char* text, char* out, size_t size);
// A 32-bit reply integer (key of group at instance) widened with its sign
// into *out; 0, or -1 with *out unchanged.
int GalleryReadWidened(QZWCOMMUNICATION* engine, int commId, const char* comm, const char* key, const char* group,
                       int instance, int64_t* out);
// A decimal time text (key of group at instance) into *out; a text that does
// not convert leaves *out. 0, or -1 when the text is missing.
int GalleryReadTimeText(QZWCOMMUNICATION* engine, int commId, const char* comm, const char* key, const char* group,
                        int instance, int64_t* out);
// The capacity of a list reply: its count cut to capacity (0 for none).
int GalleryClamp(int count, int capacity);
