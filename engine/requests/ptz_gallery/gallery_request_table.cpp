// The gallery family's request specs, reply maps and list-value writer.
#include "engine/requests/ptz_gallery/gallery_request_table.h"

#include <inttypes.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/ptz_gallery/qzwcommhlipc_gallery_records.h"
#include "engine/requests/device_request_rows.h"
#include "vms-libs/util/percent_codec.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

// Holds the constant tables of the gallery family's requests and replies, a builder for requests
// whose values sit at list instances, and helpers that read or convert reply values. A spec row
// names the method, module, section and fields of one request, and a reply map ties each key to a
// byte offset in a record. GalleryRequest takes one comm id when built, and Int, Long, Text and
// TimeText put values on the engine under it while Keep remembers the first refusal. Its life ends
// in MarkSent or Drop; without either, the destructor drops the values. The free functions at the
// end hold no state.
const char kGalleryFaceModule[] = "face_gallery";
const char kGalleryCompareModule[] = "face_comparison";
const char kGalleryGroupModule[] = "face_group";
const char kGalleryPeopleModule[] = "people_gallery";
const char kGalleryAIModule[] = "ai_enhance_capability";
const char kGalleryFlowModule[] = "passenger_flow";
const char kGalleryHeatmapModule[] = "heatmap";

namespace {

using devreq::kLong;
// Shared by the switches of face comparison and of the people gallery, so a change here alters
// both requests.
const DevRequestField kGalleryRequestTableEnabled[] = {{"enabled", DEV_FIELD_INT}};
const DevRequestField kGalleryRequestTableMode[] = {{"mode", DEV_FIELD_INT}};
const DevRequestField kAlarmSource[] = {{"alarm_source", DEV_FIELD_INT}};
// The order follows the names in the field text of kSetStrangeCommentSpec; keep the two in step.
const DevRequestField kStrangeComment[] = {{"stranger_face_id", DEV_FIELD_INT}, {"comment", DEV_FIELD_TEXT}};
const DevRequestField kStrangerId[] = {{"stranger_face_id", DEV_FIELD_INT}};
// Shared by the paged requests for strangers and for family faces; both field texts name the start
// before the end.
const DevRequestField kIndexes[] = {{"start_index", DEV_FIELD_INT}, {"end_index", DEV_FIELD_INT}};
// Channel and accuracy are integers while both times are text, so a numeric time has to be printed
// as decimal digits first, as GalleryRequest::TimeText does.
const DevRequestField kFlow[] = {{"channel", DEV_FIELD_INT},
                                 {"accuracy", DEV_FIELD_INT},
                                 {"start_time", DEV_FIELD_TEXT},
                                 {"end_time", DEV_FIELD_TEXT}};
// Like kFlow without the accuracy; the order again follows the field text of its spec.
const DevRequestField kHeatmap[] = {
    {"channel", DEV_FIELD_INT}, {"start_time", DEV_FIELD_TEXT}, {"end_time", DEV_FIELD_TEXT}};

}  // namespace

// A get without values leaves the section slot null and puts the section's name in the field text
// slot instead. The other gets without fields here follow the same pattern.
const DevRequestSpec kGetFaceGallerySpec = {"GetFaceGallery", QZWCOMM_METHOD_GET, kGalleryFaceModule,
                                            nullptr,          "face_gallery",     kLong,
                                            DEV_NO_FIELDS,    DEV_REQ_CHECKED};
const DevRequestSpec kGetFaceComparisonSpec = {
    "GetFaceComparison", QZWCOMM_METHOD_GET, kGalleryCompareModule, nullptr, "face_comparison", kLong,
    DEV_NO_FIELDS,       DEV_REQ_CHECKED};
const DevRequestSpec kGetPeopleGallerySpec = {
    "GetPeopleGallery", QZWCOMM_METHOD_GET, kGalleryPeopleModule, nullptr, "people_gallery", kLong,
    DEV_NO_FIELDS,      DEV_REQ_CHECKED};
const DevRequestSpec kGetPeopleAttrCapabilitySpec = {"GetPeopleAttrCapability",
                                                     QZWCOMM_METHOD_GET,
                                                     kGalleryPeopleModule,
                                                     nullptr,
                                                     "people_attr_capability",
                                                     kLong,
                                                     DEV_NO_FIELDS,
                                                     DEV_REQ_CHECKED};
// Bears the same request name as kGetFamilyFacesPagedSpec, so the name alone does not tell the two
// apart. This one is a get of "family_face" without values; the other is a do with an index range.
const DevRequestSpec kGetFamilyFaceTableSpec = {"GetFamilyFaces", QZWCOMM_METHOD_GET, kGalleryFaceModule,
                                                nullptr,          "family_face",      kLong,
                                                DEV_NO_FIELDS,    DEV_REQ_CHECKED};
// A set is the reverse of the plain gets above: the section is named and the field text is null,
// with the value described by the field array alone.
const DevRequestSpec kSetFaceComparisonEnabledSpec = {"SetFaceComparisonEnabled",
                                                      QZWCOMM_METHOD_SET,
                                                      kGalleryCompareModule,
                                                      "face_comparison",
                                                      nullptr,
                                                      kLong,
                                                      DEV_FIELDS(kGalleryRequestTableEnabled),
                                                      DEV_REQ_CHECKED};
const DevRequestSpec kSetFaceComparisonModeSpec = {"SetFaceComparisonMode",
                                                   QZWCOMM_METHOD_SET,
                                                   kGalleryCompareModule,
                                                   "face_comparison",
                                                   nullptr,
                                                   kLong,
                                                   DEV_FIELDS(kGalleryRequestTableMode),
                                                   DEV_REQ_CHECKED};
const DevRequestSpec kSetFaceComparisonAlarmSourceSpec = {
    "SetFaceComparisonAlarmSource", QZWCOMM_METHOD_SET, kGalleryCompareModule, "face_comparison", nullptr, kLong,
    DEV_FIELDS(kAlarmSource),       DEV_REQ_CHECKED};
const DevRequestSpec kSetPeopleGallerySwitchSpec = {"SetPeopleGallerySwitch",
                                                    QZWCOMM_METHOD_SET,
                                                    kGalleryPeopleModule,
                                                    "people_gallery",
                                                    nullptr,
                                                    kLong,
                                                    DEV_FIELDS(kGalleryRequestTableEnabled),
                                                    DEV_REQ_CHECKED};
// The do requests give both a section and a field text, which repeats the section's name and then
// lists the keys in the order of the field array. A field added to one has to be added to the
// other.
const DevRequestSpec kSetStrangeCommentSpec = {"SetStrangeFaceComment",
                                               QZWCOMM_METHOD_DO,
                                               kGalleryFaceModule,
                                               "set_strange_comment",
                                               "set_strange_comment ( stranger_face_id comment )",
                                               kLong,
                                               DEV_FIELDS(kStrangeComment),
                                               DEV_REQ_CHECKED};
const DevRequestSpec kGetStrangeFaceByIdSpec = {"GetStrangeFaceById",
                                                QZWCOMM_METHOD_DO,
                                                kGalleryFaceModule,
                                                "get_strange_face_by_face_id",
                                                "get_strange_face_by_face_id ( stranger_face_id )",
                                                kLong,
                                                DEV_FIELDS(kStrangerId),
                                                DEV_REQ_CHECKED};
const DevRequestSpec kGetStrangeFacesSpec = {"GetStrangeFaces",
                                             QZWCOMM_METHOD_DO,
                                             kGalleryFaceModule,
                                             "get_strange_face",
                                             "get_strange_face ( start_index end_index )",
                                             kLong,
                                             DEV_FIELDS(kIndexes),
                                             DEV_REQ_CHECKED};
// Differs from kGetStrangeFacesSpec only in its names; module, timeout and index fields are the
// same.
const DevRequestSpec kGetFamilyFacesPagedSpec = {"GetFamilyFaces",
                                                 QZWCOMM_METHOD_DO,
                                                 kGalleryFaceModule,
                                                 "get_family_face",
                                                 "get_family_face ( start_index end_index )",
                                                 kLong,
                                                 DEV_FIELDS(kIndexes),
                                                 DEV_REQ_CHECKED};
const DevRequestSpec kGetPassengerFlowSpec = {"GetPassengerFlow",
                                              QZWCOMM_METHOD_DO,
                                              kGalleryFlowModule,
                                              "get_flow",
                                              "get_flow ( channel accuracy start_time end_time )",
                                              kLong,
                                              DEV_FIELDS(kFlow),
                                              DEV_REQ_CHECKED};
const DevRequestSpec kGetHeatmapSpec = {"GetHeatmap",
                                        QZWCOMM_METHOD_DO,
                                        kGalleryHeatmapModule,
                                        "get_heatmap",
                                        "get_heatmap ( channel start_time end_time )",
                                        kLong,
                                        DEV_FIELDS(kHeatmap),
                                        DEV_REQ_CHECKED};

// Stores where a member lies in QZWFaceGroupInfo_s, so generic code can fill the record without
// knowing its type. The group stays null because it differs from call to call. Text rows carry the
// size of their buffer and integer rows carry 0.
#define GROUP_FIELD(key, kind, member, size) {key, nullptr, kind, offsetof(QZWFaceGroupInfo_s, member), size}
// The count is written out here and in the header's declaration, so a new row needs both changed.
// Too many rows fail to compile, but too few compile and leave zeroed rows with a null key at the
// end.
const DevReplyField kFaceGroupFields[8] = {
    GROUP_FIELD("group_name", DEV_FIELD_TEXT, groupName, QZW_GALLERY_TEXT_SIZE),
    GROUP_FIELD("confidence", DEV_FIELD_INT, confidence, 0),
    GROUP_FIELD("record_enabled", DEV_FIELD_INT, recordEnabled, 0),
    GROUP_FIELD("msg_push_enabled", DEV_FIELD_INT, msgPushEnabled, 0),
    GROUP_FIELD("light_alarm_enabled", DEV_FIELD_INT, lightAlarmEnabled, 0),
    GROUP_FIELD("sound_alarm_enabled", DEV_FIELD_INT, soundAlarmEnabled, 0),
    GROUP_FIELD("AO1_enabled", DEV_FIELD_INT, ao1Enabled, 0),
    GROUP_FIELD("alarm_type", DEV_FIELD_INT, alarmType, 0)};
#undef GROUP_FIELD

// Unlike GROUP_FIELD, the group is fixed per row, since each face list has one known group. Family
// and stranger rows both fill a QZWFamilyFaceInfo_s.
#define FACE_FIELD(key, group, kind, member, size) {key, group, kind, offsetof(QZWFamilyFaceInfo_s, member), size}
const DevReplyField kFamilyFaceRowFields[4] = {
    FACE_FIELD("comment", "family_face", DEV_FIELD_TEXT, comment, QZW_GALLERY_TEXT_SIZE),
    FACE_FIELD("video_num", "family_face", DEV_FIELD_INT, videoNum, 0),
    FACE_FIELD("path", "family_face", DEV_FIELD_TEXT, path, QZW_GALLERY_TEXT_SIZE),
    FACE_FIELD("group_section_name", "family_face", DEV_FIELD_TEXT, groupSectionName, QZW_GALLERY_TEXT_SIZE)};
// The stranger's id lands in faceNumber, a member that the family map above does not fill.
const DevReplyField kStrangeFaceRowFields[5] = {
    FACE_FIELD("stranger_face_id", "strange_face", DEV_FIELD_INT, faceNumber, 0),
    FACE_FIELD("path", "strange_face", DEV_FIELD_TEXT, path, QZW_GALLERY_TEXT_SIZE),
    FACE_FIELD("comment", "strange_face", DEV_FIELD_TEXT, comment, QZW_GALLERY_TEXT_SIZE),
    FACE_FIELD("group_section_name", "strange_face", DEV_FIELD_TEXT, groupSectionName, QZW_GALLERY_TEXT_SIZE),
    FACE_FIELD("video_num", "strange_face", DEV_FIELD_INT, videoNum, 0)};
#undef FACE_FIELD

// Every value of this record is an integer, so the kind and the zero size are fixed in the macro.
#define FLOW_FIELD(key, member) {key, nullptr, DEV_FIELD_INT, offsetof(QZWPassengerFlowSetting_s, member), 0}
const DevReplyField kPassengerFlowFields[6] = {
    FLOW_FIELD("enabled", enabled),         FLOW_FIELD("osd_enabled", osdEnabled),
    FLOW_FIELD("start_point_x", startPointX), FLOW_FIELD("start_point_y", startPointY),
    FLOW_FIELD("end_point_x", endPointX),   FLOW_FIELD("end_point_y", endPointY)};
#undef FLOW_FIELD

// The comm id is taken at once, even with a null engine. name and module are kept as pointers, not
// copied, so both strings must outlive the request; the constants and literals used for them do.
GalleryRequest::GalleryRequest(QZWCOMMUNICATION* engine, const char* name, const char* module)
    : engine_(engine), name_(name), module_(module), commId_(QZWCOMMUNICATION::GenCommID()) {}

// Covers every early return of a caller: values that were neither sent nor dropped would otherwise
// stay on the request page under this comm id.
GalleryRequest::~GalleryRequest() {
  if (!sent_) Drop();
}

// Setting sent_ makes the destructor skip a second removal. Drop does not look at sent_ itself, so
// it must not follow MarkSent, when the values belong to the send path.
void GalleryRequest::Drop() {
  if (engine_ != nullptr && commId_ >= 0) engine_->requestPage.RemoveComm(commId_);
  sent_ = true;
}

// Zero and above count as accepted. Each refusal is logged with its key, but only the first is
// kept: results 0, -3, -5 leave refused_ at -3. Later sets still run, so one pass can log several
// bad keys.
void GalleryRequest::Keep(int result, const char* key) {
  if (result >= 0) return;
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "device request %s: value of [%s] refused (%d)\n", name_, key, result);
  if (refused_ == 0) refused_ = result;
}

// The value is narrowed to int before the engine checks it; a number that needs 64 bits goes
// through Long.
void GalleryRequest::Int(const char* section, const char* key, int64_t value, int instance) {
  // A missing engine is recorded like a refused value, so callers need only look at refused()
  // after all sets.
  if (engine_ == nullptr) return Keep(QZWCOMMHLIPC_ERR, key);
  int v = (int)value;
  // A null section selects the module-level setter, which takes no group name; otherwise the value
  // goes into that section.
  Keep(section != nullptr ? engine_->SetGroupValueIntAt(commId_, v, instance, key, section, module_)
                          : engine_->SetValueIntAt(commId_, v, instance, key, module_),
       key);
}

void GalleryRequest::Long(const char* section, const char* key, int64_t value, int instance) {
  if (engine_ == nullptr) return Keep(QZWCOMMHLIPC_ERR, key);
  Keep(section != nullptr ? engine_->SetGroupValueLongAt(commId_, value, instance, key, section, module_)
                          : engine_->SetValueLongAt(commId_, value, instance, key, module_),
       key);
}

// A null value is recorded as a refusal under its key and never reaches the engine.
void GalleryRequest::Text(const char* section, const char* key, const char* value, int instance) {
  if (engine_ == nullptr || value == nullptr) return Keep(QZWCOMMHLIPC_ERR, key);
  Keep(section != nullptr ? engine_->SetGroupValueCharAt(commId_, value, instance, key, section, module_)
                          : engine_->SetValueCharAt(commId_, value, instance, key, module_),
       key);
}

// Prints the number in decimal and hands it to Text as a single value, so 1700000000 becomes
// "1700000000". PRId64 keeps the format right where int64_t is long as well as where it is long
// long.
void GalleryRequest::TimeText(const char* section, const char* key, int64_t value) {
  char text[QZW_GALLERY_TIME_TEXT_SIZE];
  snprintf(text, sizeof(text), "%" PRId64, value);
  Text(section, key, text);
}

int GalleryNumberedName(char* out, size_t size, const char* format, int number) {
  if (out == nullptr || size == 0 || format == nullptr) return -1;
  int n = snprintf(out, size, format, number);
  // snprintf returns the length without the terminator, so a length equal to size is already too
  // long. "family_face_%d" with 7 needs 13 characters: a buffer of 13 is refused and one of 14
  // holds it. The output is emptied so that a cut name, which could be that of another entry, is
  // not used.
  if (n < 0 || (size_t)n >= size) {
    out[0] = '\0';
    return -1;
  }
  return 0;
}

// The reverse of GalleryNumberedName. With "family_face_%d" the prefix is 12 characters long, so
// "family_face_12" gives 12, while "family_face_" and "strange_face_12" give -1.
int GalleryNameNumber(const char* name, const char* format) {
  if (name == nullptr || format == nullptr) return -1;
  // The prefix before "%d" must match exactly, then digits to the end.
  const char* mark = strstr(format, "%d");
  if (mark == nullptr) return -1;
  size_t prefix = (size_t)(mark - format);
  if (strncmp(name, format, prefix) != 0) return -1;
  int number = -1;
  char rest = '\0';
  // The extra %c catches anything after the number: "12" converts one item and passes, "12a"
  // converts two and is refused. No digits at all convert none and are refused too.
  if (sscanf(name + prefix, "%d%c", &number, &rest) != 1) return -1;
  return number;
}

// A null text gives an empty field, so out is a terminated string after every call with a usable
// buffer.
void GalleryDecodeText(const char* text, char* out, size_t size) {
  if (out == nullptr || size == 0) return;
  if (text == nullptr) {
    out[0] = '\0';
    return;
  }
  // Decoding never makes a text longer: a buffer of the text's own size
  // holds it, and the copy into the field is cut to the field.
  std::vector<char> decoded(strlen(text) + 1);
  // A text that does not decode leaves the field empty rather than partly decoded.
  if (UrlDecode(text, decoded.data()) != 0) decoded[0] = '\0';
  UtilCopyText(out, size, decoded.data());
}

// The engine's own result is passed on, and *out is written only when that is 0, so a default set
// by the caller survives a missing key. Widening keeps the sign: -1 stays -1 and does not become
// 4294967295.
int GalleryReadWidened(QZWCOMMUNICATION* e, int commId, const char* comm, const char* key, const char* group,
                       int instance, int64_t* out) {
  if (e == nullptr || out == nullptr) return -1;
  int32_t v = 0;
  // A null group reads the key at the module level.
  int r = group != nullptr ? e->GetGroupValueIntAt(&v, instance, key, group, commId, comm)
                           : e->GetValueIntAt(&v, instance, key, commId, comm);
  if (r == 0) *out = (int64_t)v;
  return r;
}

// Success means that the text was there, not that it held a number: an empty text returns 0 and
// leaves *out alone. Callers should therefore set *out beforehand.
int GalleryReadTimeText(QZWCOMMUNICATION* e, int commId, const char* comm, const char* key, const char* group,
                        int instance, int64_t* out) {
  char text[QZW_GALLERY_TIME_TEXT_SIZE] = "";
  int r = DevReadText(e, commId, comm, key, group, instance, text, sizeof(text));
  // With a null out the read still takes place, and its result tells whether the text exists.
  if (r != 0 || out == nullptr) return r;
  long long v = 0;
  // Conversion stops at the first character that is not part of the number, so "12ab" gives 12.
  if (sscanf(text, "%lld", &v) == 1) *out = (int64_t)v;
  return 0;
}

// Keeps a loop over a reply within the caller's array: 5 entries with room for 3 give 3, and a
// negative count, such as an error result, gives 0.
int GalleryClamp(int count, int capacity) {
  if (count <= 0 || capacity <= 0) return 0;
  return count < capacity ? count : capacity;
}
