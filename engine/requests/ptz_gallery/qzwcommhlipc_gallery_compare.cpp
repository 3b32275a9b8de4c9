// Face comparison on a camera: the switch, its mode and alarm source, the
// settings of the white and the black list group, and their faces; and
// their readers.
#include "engine/comm/qzwcomm.h"

#include <stdio.h>
#include <string.h>

#include <cjson/cJSON.h>

#include <string>

#include "engine/requests/device_request_table.h"
#include "engine/requests/ptz_gallery/gallery_request_table.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/device_request_rows.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// These two names are the sections that the group gets and sets address, and the black one is also
// sent as a value when its faces are listed or a face is added. The readers look values up under
// the same names, so a change here affects both directions.
const char kWhiteGroup[] = "group_info_white";
const char kBlackGroup[] = "group_info_black_0";
using devreq::kLong;

// Any non-zero white selects the white list. A reader must be given the same white as the request
// it answers, because the flag alone decides which section of the reply is looked up.
const char* GroupOf(int white) { return white != 0 ? kWhiteGroup : kBlackGroup; }
// The pattern works both ways: DeleteComparisonFaces builds names from it, and OnGetGroupFaces
// gets the number back out of a name. With white set, face 12 is "white_list_12" in both.
const char* ListFormat(int white) { return white != 0 ? "white_list_%d" : "black_list_%d"; }

// The text fields of one face object, each URL-decoded into its field.
void ReadFace(const cJSON* object, QZWFaceComparisonFaceInfo_s* face) {
  // Each row ties a JSON key to the buffer it fills, so the order of members in the object does
  // not matter. The loop passes IPC_FACE_TEXT_SIZE for every row, so a field added here must be at
  // least that large.
  struct Field {
    const char* key;
    char* out;
  } fields[] = {{"path", face->path},
                {"group_sec_name", face->groupSecName},
                {"name", face->name},
                {"gender", face->gender},
                {"age", face->age}};
  // Only the name is cleared up front. A key that is missing or not a string is skipped below, so
  // path, groupSecName, gender and age then keep what the caller's struct already held.
  face->name[0] = '\0';
  for (const Field& f : fields) {
    const char* text = cJSON_GetStringValue(cJSON_GetObjectItemCaseSensitive(object, f.key));
    if (text != nullptr) GalleryDecodeText(text, f.out, IPC_FACE_TEXT_SIZE);
  }
}

}  // namespace

// The request carries no values, hence the null list; OnGetFaceComparison reads the answer by its
// commId.
int QZWCOMMHLIPC::GetFaceComparison(RecordQueue* replyQueue, DeviceRoute route) {
  return SendTableRequest(kGetFaceComparisonSpec, nullptr, replyQueue, route);
}

// The whole group section is asked for by name. Nothing is recorded beforehand, so -1 stands where
// the sets pass the commId of their GalleryRequest.
int QZWCOMMHLIPC::GetFaceGroupInfo(int white, RecordQueue* replyQueue, DeviceRoute route) {
  return SendDeviceRequest(QZWCOMM_METHOD_GET, GroupOf(white), kLong, kGalleryGroupModule, replyQueue, -1, route);
}

int QZWCOMMHLIPC::GetGroupFaces(int white, RecordQueue* replyQueue, DeviceRoute route) {
  GalleryRequest r(pComm, "GetGroupFaces", kGalleryCompareModule);
  // The white list is named by its table alone, while the black list also needs the section of its
  // group. The command text below has to list the same fields as were recorded here, which is why
  // it depends on white as well.
  r.Text("get_group_face", "table", white != 0 ? "white_list" : "black_list");
  if (white == 0) r.Text("get_group_face", "group_sec_name", kBlackGroup, 0);
  if (r.refused() != 0) return r.refused();
  r.MarkSent();
  return SendDeviceRequest(QZWCOMM_METHOD_DO,
                           white != 0 ? "get_group_face ( table )" : "get_group_face ( table group_sec_name )", kLong,
                           kGalleryCompareModule, replyQueue, r.commId(), route);
}

int QZWCOMMHLIPC::AddComparisonFace(int white, const char* name, const char* age, const char* gender, int forceAdd,
                                    const int32_t* family, const int32_t* numbers, int count,
                                    RecordQueue* replyQueue, DeviceRoute route) {
  // A count of 0 is accepted, and only then may family and numbers be null; the request then
  // carries the person's texts without any face.
  if (name == nullptr || age == nullptr || gender == nullptr || count < 0 || count > QZW_GALLERY_MAX_FACES ||
      (count > 0 && (family == nullptr || numbers == nullptr)))
    return QZWCOMMHLIPC_ERR;
  const char* g = "add_comparison_face";
  GalleryRequest r(pComm, "AddComparisonFace", kGalleryCompareModule);
  // Only the group decides: a face value the schema refuses is left out
  // and the device answers for the faces it got.
  r.Text(g, "group_sec_name", GroupOf(white));
  // The result is taken right after the group is recorded and is not asked for again, so a later
  // refusal does not stop the request. Recording another field before this line would make that
  // field decisive too.
  int refused = r.refused();
  if (refused != 0) return refused;
  bool anyFamily = false;
  bool anyStranger = false;
  for (int i = 0; i < count; ++i) {
    char text[QZWCOMMHLIPC_SECTION_SIZE];
    // The two arrays run in parallel: family[i] tells how numbers[i] is to be read. A family face
    // is sent by its section name, such as "family_face_4", and a stranger by its bare number,
    // such as "4".
    if (family[i] != 0) {
      anyFamily = true;
      GalleryNumberedName(text, sizeof(text), "family_face_%d", numbers[i]);
      r.Text(g, "face_sec_name", text, i);
    } else {
      anyStranger = true;
      snprintf(text, sizeof(text), "%d", numbers[i]);
      r.Text(g, "stranger_face_id", text, i);
    }
  }
  r.Int(g, "force_add", forceAdd);
  r.Text(g, "name", name);
  r.Text(g, "age", age);
  r.Text(g, "gender", gender);
  // The field list names a kind of face only if the loop met one. With family {1, 0} the text
  // becomes "add_comparison_face ( force_add name age gender group_sec_name face_sec_name
  // stranger_face_id )"; with family {1, 1} the last field is absent.
  std::string spec = "add_comparison_face ( force_add name age gender group_sec_name ";
  if (anyFamily) spec += "face_sec_name ";
  if (anyStranger) spec += "stranger_face_id ";
  spec += ")";
  r.MarkSent();
  return SendDeviceRequest(QZWCOMM_METHOD_DO, spec.c_str(), kLong, kGalleryCompareModule, replyQueue, r.commId(),
                           route);
}

int QZWCOMMHLIPC::DeleteComparisonFaces(int white, const int32_t* faceNumbers, int count, RecordQueue* replyQueue,
                                        DeviceRoute route) {
  // Unlike AddComparisonFace, an empty list is an error, since the names are all that this delete
  // carries.
  if (faceNumbers == nullptr || count <= 0 || count > QZW_GALLERY_MAX_FACES) return QZWCOMMHLIPC_ERR;
  GalleryRequest r(pComm, "DeleteComparisonFaces", kGalleryCompareModule);
  for (int i = 0; i < count; ++i) {
    char text[QZWCOMMHLIPC_SECTION_SIZE];
    GalleryNumberedName(text, sizeof(text), ListFormat(white), faceNumbers[i]);
    // The names belong to no section, so the group is null, and index i makes them one array under
    // "name". This matches the bare "name" sent as the field list of the delete.
    r.Text(nullptr, "name", text, i);
  }
  if (r.refused() != 0) return r.refused();
  r.MarkSent();
  return SendDeviceRequest(QZWCOMM_METHOD_DELETE, "name", kLong, kGalleryCompareModule, replyQueue, r.commId(),
                           route);
}

int QZWCOMMHLIPC::SetFaceComparisonEnabled(int enabled, RecordQueue* replyQueue, DeviceRoute route) {
  DevFieldValue values[] = {DevNumber(enabled)};
  return SendTableRequest(kSetFaceComparisonEnabledSpec, values, replyQueue, route);
}

int QZWCOMMHLIPC::SetFaceComparisonMode(int mode, RecordQueue* replyQueue, DeviceRoute route) {
  // The mode is passed on as given; this method checks no range itself, and the same holds for the
  // switch and the alarm source.
  DevFieldValue values[] = {DevNumber(mode)};
  return SendTableRequest(kSetFaceComparisonModeSpec, values, replyQueue, route);
}

int QZWCOMMHLIPC::SetFaceComparisonAlarmSource(int alarmSource, RecordQueue* replyQueue, DeviceRoute route) {
  DevFieldValue values[] = {DevNumber(alarmSource)};
  return SendTableRequest(kSetFaceComparisonAlarmSourceSpec, values, replyQueue, route);
}

int QZWCOMMHLIPC::SetFaceGroupAlarm(int white, int setSound, int setLight, int soundEnabled, int lightEnabled,
                                    RecordQueue* replyQueue, DeviceRoute route) {
  GalleryRequest r(pComm, "SetFaceGroupAlarm", kGalleryGroupModule);
  // Only the alarms the caller flags are recorded, so soundEnabled means nothing while setSound is
  // 0, and lightEnabled likewise. The command text names both fields in either case.
  if (setSound != 0) r.Int(GroupOf(white), "sound_alarm_enabled", soundEnabled);
  if (setLight != 0) r.Int(GroupOf(white), "light_alarm_enabled", lightEnabled);
  if (r.refused() != 0) return r.refused();
  char spec[QZWCOMMHLIPC_SECTION_SIZE];
  snprintf(spec, sizeof(spec), "%s ( sound_alarm_enabled light_alarm_enabled )", GroupOf(white));
  r.MarkSent();
  return SendDeviceRequest(QZWCOMM_METHOD_SET, spec, kLong, kGalleryGroupModule, replyQueue, r.commId(), route);
}

int QZWCOMMHLIPC::SetFaceGroupMsgPush(int white, int enabled, RecordQueue* replyQueue, DeviceRoute route) {
  GalleryRequest r(pComm, "SetFaceGroupMsgPush", kGalleryGroupModule);
  r.Int(GroupOf(white), "msg_push_enabled", enabled);
  // The refusal is checked before the command text is built and before MarkSent, so a refused
  // value ends the call with its own code and nothing is sent.
  if (r.refused() != 0) return r.refused();
  char spec[QZWCOMMHLIPC_SECTION_SIZE];
  snprintf(spec, sizeof(spec), "%s ( msg_push_enabled )", GroupOf(white));
  r.MarkSent();
  return SendDeviceRequest(QZWCOMM_METHOD_SET, spec, kLong, kGalleryGroupModule, replyQueue, r.commId(), route);
}

int QZWCOMMHLIPC::OnGetFaceComparison(int commId, int32_t* enabled, int32_t* mode, int32_t* alarmSource) {
  if (enabled == nullptr || mode == nullptr || alarmSource == nullptr) return -1;
  const char* g = "face_comparison";
  // The alarm source is read without looking at the result, so a reply lacking it still succeeds.
  // The enabled and mode reads are ORed together, which gives 0 only if both return 0.
  pComm->GetGroupValueInt(alarmSource, "alarm_source", g, commId, kGalleryCompareModule);
  int result = pComm->GetGroupValueInt(enabled, "enabled", g, commId, kGalleryCompareModule);
  result |= pComm->GetGroupValueInt(mode, "mode", g, commId, kGalleryCompareModule);
  return result;
}

int QZWCOMMHLIPC::OnGetFaceGroupInfo(int commId, QZWFaceGroupInfo_s* info, int white) {
  if (info == nullptr) return -1;
  DevReplyField fields[8];
  // The rows are copied because their group depends on white; writing it into the shared table
  // would carry one list's section into the next read. Both 8s must follow the number of rows used
  // from kFaceGroupFields.
  for (int i = 0; i < 8; ++i) {
    fields[i] = kFaceGroupFields[i];
    fields[i].group = GroupOf(white);
  }
  DevReadReply(pComm, commId, kGalleryGroupModule, fields, 8, info);
  // The read's result is not passed on, so 0 tells the caller only that info was not null.
  return 0;
}

int QZWCOMMHLIPC::OnGetGroupFaceTotal(int commId, int32_t* total) {
  if (total == nullptr) return -1;
  // The total stands outside any group, so it does not depend on which list was asked for.
  return pComm->GetValueInt(total, "total_face_num", commId, kGalleryCompareModule);
}

int QZWCOMMHLIPC::OnGetGroupFaces(int commId, QZWFaceComparisonFaceInfo_s* faces, int capacity, int white,
                                  int* count) {
  // The count is zeroed first so that each early return below leaves it at 0. A missing or empty
  // text, or one that does not parse, returns 0 and looks like a list without faces.
  if (count != nullptr) *count = 0;
  if (faces == nullptr) return -1;
  std::string text;
  if (pComm->GetGroupValueStringAt(&text, -1, "group_info", GroupOf(white), commId, kGalleryCompareModule) != 0 ||
      text.empty())
    return 0;
  // The text is held to one byte less than QZW_GALLERY_GROUP_INFO_SIZE. JSON cut in the middle
  // normally loses its closing bracket and fails to parse, which ends in the return just below.
  if (text.size() >= QZW_GALLERY_GROUP_INFO_SIZE) text.resize(QZW_GALLERY_GROUP_INFO_SIZE - 1);
  cJSON* root = cJSON_Parse(text.c_str());
  if (root == nullptr) return 0;
  int n = 0;
  const cJSON* element = nullptr;
  cJSON_ArrayForEach(element, root) {
    // The capacity is tested before a slot is taken, and skipped elements take none, so the filled
    // entries stay contiguous from faces[0].
    if (n >= capacity) break;
    // Each element holds one member: the face's list name and its fields.
    if (!cJSON_IsObject(element) || element->child == nullptr || !cJSON_IsObject(element->child)) continue;
    QZWFaceComparisonFaceInfo_s* face = &faces[n++];
    ReadFace(element->child, face);
    char key[IPC_FACE_TEXT_SIZE];
    // The list name is the key of the inner member, not a field of it, and is decoded before
    // matching. "black_list_7" gives 7 when white is 0; a name that does not match leaves
    // faceNumber as the caller had it.
    GalleryDecodeText(element->child->string, key, sizeof(key));
    int number = GalleryNameNumber(key, ListFormat(white));
    if (number >= 0) face->faceNumber = number;
  }
  // The elements and their strings belong to root, so it may be freed only after the loop has
  // copied what it needs.
  cJSON_Delete(root);
  if (count != nullptr) *count = n;
  return 0;
}
