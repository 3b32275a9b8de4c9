// The face gallery of a camera: its switches, the family faces and the
// strangers with their comments, their recordings and the days that hold
// recordings; and their readers.
#include "engine/comm/qzwcomm.h"

#include <stdio.h>
#include <string.h>

#include "engine/requests/device_request_table.h"
#include "engine/requests/ptz_gallery/gallery_request_table.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/device_request_rows.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// The pattern is used in both directions: requests build section names from it, and readers take
// the face number back out of such names.
const char kFamilyFaceFormat[] = "family_face_%d";
// Values for the video list are recorded under this name, while the command texts spell it out
// themselves. The two have to stay equal for the values to belong to the command.
const char kVideoList[] = "get_face_video_list";
const char kMedia[] = "face_media";
using devreq::kLong;

// Numbering starts at 1, so 0 is refused along with negative numbers. The requests that name a
// family face check this first; the reader OnGetFamilyFace does not.
bool FamilyNumberOk(int number) { return number >= 1 && number <= QZW_GALLERY_FAMILY_FACE_MAX; }

// The media entries of a "face_media" reply: at most capacity.
int ReadMedia(QZWCOMMUNICATION* e, int commId, QZWFaceMediaInfo_s* media, int capacity, int* count) {
  // The number of start times sets the number of entries; end times and thumbnails are then taken
  // at the same index, as parallel arrays. Entries beyond capacity are dropped.
  int n = GalleryClamp(e->GetGroupValueCount("start_time", kMedia, commId, kGalleryFaceModule), capacity);
  int result = 0;
  for (int i = 0; i < n; ++i) {
    // A failed field does not end the loop or remove the entry. It is still counted, and only the
    // combined result shows that something in the list could not be read.
    result |= GalleryReadWidened(e, commId, kGalleryFaceModule, "start_time", kMedia, i, &media[i].startTime);
    result |= GalleryReadWidened(e, commId, kGalleryFaceModule, "end_time", kMedia, i, &media[i].endTime);
    result |= DevReadText(e, commId, kGalleryFaceModule, "thumbnail_path", kMedia, i, media[i].thumbnailPath,
                          sizeof(media[i].thumbnailPath));
  }
  if (count != nullptr) *count = n;
  return result;
}

}  // namespace

int QZWCOMMHLIPC::GetFaceGallery(RecordQueue* replyQueue, DeviceRoute route) {
  return SendTableRequest(kGetFaceGallerySpec, nullptr, replyQueue, route);
}

int QZWCOMMHLIPC::GetFamilyFaces(int paged, int endIndex, RecordQueue* replyQueue, DeviceRoute route) {
  // The unpaged form is a row of its own without values, and endIndex is ignored for it.
  if (paged == 0) return SendTableRequest(kGetFamilyFaceTableSpec, nullptr, replyQueue, route);
  // Only the second value is the caller's; the one before it is fixed at 1, so this method offers
  // no way to vary it.
  DevFieldValue values[] = {DevNumber(1), DevNumber(endIndex)};
  return SendTableRequest(kGetFamilyFacesPagedSpec, values, replyQueue, route);
}

int QZWCOMMHLIPC::GetFamilyFace(int faceNumber, RecordQueue* replyQueue, DeviceRoute route) {
  char section[QZWCOMMHLIPC_SECTION_SIZE];
  // The range test comes first, so a name is built only for a valid number. Face 3 asks for the
  // section "family_face_3", the name OnGetFamilyFace later looks under.
  if (!FamilyNumberOk(faceNumber) || GalleryNumberedName(section, sizeof(section), kFamilyFaceFormat, faceNumber) != 0)
    return QZWCOMMHLIPC_ERR;
  return SendDeviceRequest(QZWCOMM_METHOD_GET, section, kLong, kGalleryFaceModule, replyQueue, -1, route);
}

int QZWCOMMHLIPC::GetStrangeFaces(int startIndex, int endIndex, RecordQueue* replyQueue, DeviceRoute route) {
  // An index below 1 is sent as not given, and each one separately: startIndex 0 with endIndex 20
  // gives only the end. The placeholder keeps the second value in the second position.
  DevFieldValue values[] = {startIndex >= 1 ? DevNumber(startIndex) : DevNone(),
                            endIndex > 0 ? DevNumber(endIndex) : DevNone()};
  return SendTableRequest(kGetStrangeFacesSpec, values, replyQueue, route);
}

int QZWCOMMHLIPC::GetStrangeFaceById(int strangerFaceId, RecordQueue* replyQueue, DeviceRoute route) {
  // The id is not checked against a range here, unlike the number of a family face.
  DevFieldValue values[] = {DevNumber(strangerFaceId)};
  return SendTableRequest(kGetStrangeFaceByIdSpec, values, replyQueue, route);
}

int QZWCOMMHLIPC::GetFaceVideoList(int startIndex, int maxNum, int64_t startTime, int64_t endTime,
                                   RecordQueue* replyQueue, DeviceRoute route) {
  GalleryRequest r(pComm, "GetFaceVideoList", kGalleryFaceModule);
  // Zero or less means no limit from the caller, so that field is not recorded, although the
  // command text always lists all four. The times are passed on as 64-bit values, without the
  // narrowing done for the passenger counts.
  if (startTime >= 1) r.Int(kVideoList, "start_time", startTime);
  if (endTime > 0) r.Int(kVideoList, "end_time", endTime);
  if (startIndex > 0) r.Int(kVideoList, "start_index", startIndex);
  if (maxNum > 0) r.Int(kVideoList, "max_num", maxNum);
  if (r.refused() != 0) return r.refused();
  r.MarkSent();
  return SendDeviceRequest(QZWCOMM_METHOD_DO, "get_face_video_list ( start_time end_time start_index max_num )", kLong,
                           kGalleryFaceModule, replyQueue, r.commId(), route);
}

int QZWCOMMHLIPC::GetFaceVideoListByFace(int family, int faceNumber, int startIndex, int maxNum, int64_t startTime,
                                         int64_t endTime, RecordQueue* replyQueue, DeviceRoute route) {
  GalleryRequest r(pComm, "GetFaceVideoListByFace", kGalleryFaceModule);
  // The text for a stranger is the default and is replaced in the family branch. Each branch must
  // record the very field its text names: "face_sec_name" for family, "stranger_face_id"
  // otherwise.
  const char* spec = "get_face_video_list ( stranger_face_id start_time end_time start_index max_num )";
  if (family != 0) {
    char name[QZWCOMMHLIPC_SECTION_SIZE];
    if (!FamilyNumberOk(faceNumber) || GalleryNumberedName(name, sizeof(name), kFamilyFaceFormat, faceNumber) != 0)
      return QZWCOMMHLIPC_ERR;
    // A family face is identified by its section name, so number 5 goes out as the text
    // "family_face_5". A stranger has only an id, which is sent as a number and not range-checked.
    r.Text(kVideoList, "face_sec_name", name);
    spec = "get_face_video_list ( face_sec_name start_time end_time start_index max_num )";
  } else {
    r.Int(kVideoList, "stranger_face_id", faceNumber);
  }
  if (startTime > 0) r.Int(kVideoList, "start_time", startTime);
  if (endTime > 0) r.Int(kVideoList, "end_time", endTime);
  if (startIndex > 0) r.Int(kVideoList, "start_index", startIndex);
  if (maxNum > 0) r.Int(kVideoList, "max_num", maxNum);
  // Refusals of the face and of the optional limits are collected and checked once, after
  // everything is recorded and before the request is marked as sent.
  if (r.refused() != 0) return r.refused();
  r.MarkSent();
  return SendDeviceRequest(QZWCOMM_METHOD_DO, spec, kLong, kGalleryFaceModule, replyQueue, r.commId(), route);
}

int QZWCOMMHLIPC::AddFamilyFaceFromStranger(const int32_t* strangerIds, int count, int forceAdd, int maxNumFlag,
                                            RecordQueue* replyQueue, DeviceRoute route) {
  if (strangerIds == nullptr || count <= 0 || count > QZW_GALLERY_MAX_FACES) return QZWCOMMHLIPC_ERR;
  GalleryRequest r(pComm, "AddFamilyFaceFromStranger", kGalleryFaceModule);
  // The ids share one field and differ by index, so {8, 9} becomes a two-element array; force_add
  // is a single value for the whole batch.
  for (int i = 0; i < count; ++i) r.Int("strange_to_family", "stranger_face_id", strangerIds[i], i);
  r.Int("strange_to_family", "force_add", forceAdd);
  // The flag is left out unless asked for, and its value is then 1 whatever non-zero number the
  // caller passed. The command text is chosen by the same test so that it names the field only
  // when it was recorded.
  if (maxNumFlag != 0) r.Int("strange_to_family", "support_family_face_max_num", 1);
  if (r.refused() != 0) return r.refused();
  r.MarkSent();
  return SendDeviceRequest(QZWCOMM_METHOD_DO,
                           maxNumFlag != 0
                               ? "strange_to_family ( stranger_face_id force_add support_family_face_max_num )"
                               : "strange_to_family ( stranger_face_id force_add )",
                           kLong, kGalleryFaceModule, replyQueue, r.commId(), route);
}

int QZWCOMMHLIPC::DeleteFamilyFaces(const int32_t* faceNumbers, int count, RecordQueue* replyQueue,
                                    DeviceRoute route) {
  if (faceNumbers == nullptr || count <= 0 || count > QZW_GALLERY_MAX_FACES) return QZWCOMMHLIPC_ERR;
  GalleryRequest r(pComm, "DeleteFamilyFaces", kGalleryFaceModule);
  for (int i = 0; i < count; ++i) {
    char name[QZWCOMMHLIPC_SECTION_SIZE];
    // One number out of range rejects the whole batch. The return comes before MarkSent and the
    // send, so the valid faces ahead of it are not deleted either.
    if (!FamilyNumberOk(faceNumbers[i])) return QZWCOMMHLIPC_ERR;
    GalleryNumberedName(name, sizeof(name), kFamilyFaceFormat, faceNumbers[i]);
    // The names are recorded without a group, each at its own index, which matches the bare "name"
    // given to the delete below.
    r.Text(nullptr, "name", name, i);
  }
  if (r.refused() != 0) return r.refused();
  r.MarkSent();
  return SendDeviceRequest(QZWCOMM_METHOD_DELETE, "name", kLong, kGalleryFaceModule, replyQueue, r.commId(), route);
}

int QZWCOMMHLIPC::SetFaceGallerySwitch(int cloud, int enabled, RecordQueue* replyQueue, DeviceRoute route) {
  GalleryRequest r(pComm, "SetFaceGallerySwitch", kGalleryFaceModule);
  // Each call changes one of the two switches. The field recorded here and the one in the command
  // text are picked by the same test, and the other switch is not mentioned at all.
  r.Int("face_gallery", cloud != 0 ? "cloud_enabled" : "enabled", enabled);
  if (r.refused() != 0) return r.refused();
  r.MarkSent();
  return SendDeviceRequest(QZWCOMM_METHOD_SET,
                           cloud != 0 ? "face_gallery ( cloud_enabled )" : "face_gallery ( enabled )", kLong,
                           kGalleryFaceModule, replyQueue, r.commId(), route);
}

int QZWCOMMHLIPC::SetFamilyFaceComment(int faceNumber, const char* comment, RecordQueue* replyQueue,
                                       DeviceRoute route) {
  char section[QZWCOMMHLIPC_SECTION_SIZE];
  // The suffix " ( comment )" is 12 characters long and the terminator is already counted in the
  // section size, so 16 extra bytes hold it even after the longest section name.
  char spec[QZWCOMMHLIPC_SECTION_SIZE + 16];
  if (comment == nullptr || !FamilyNumberOk(faceNumber) ||
      GalleryNumberedName(section, sizeof(section), kFamilyFaceFormat, faceNumber) != 0)
    return QZWCOMMHLIPC_ERR;
  GalleryRequest r(pComm, "SetFamilyFaceComment", kGalleryFaceModule);
  // The comment is stored under the face's own section, and the command text is then made from
  // that same string, so both address the same face.
  r.Text(section, "comment", comment);
  if (r.refused() != 0) return r.refused();
  snprintf(spec, sizeof(spec), "%s ( comment )", section);
  r.MarkSent();
  return SendDeviceRequest(QZWCOMM_METHOD_SET, spec, kLong, kGalleryFaceModule, replyQueue, r.commId(), route);
}

int QZWCOMMHLIPC::SetStrangeFaceComment(int strangerFaceId, const char* comment, RecordQueue* replyQueue,
                                        DeviceRoute route) {
  if (comment == nullptr) return QZWCOMMHLIPC_ERR;
  // A stranger has no section of its own, unlike a family face, so the id travels as a value next
  // to the comment.
  DevFieldValue values[] = {DevNumber(strangerFaceId), DevText(comment)};
  return SendTableRequest(kSetStrangeCommentSpec, values, replyQueue, route);
}

int QZWCOMMHLIPC::OnGetFaceGallery(int commId, int32_t* cloudEnabled, int32_t* enabled) {
  if (cloudEnabled == nullptr || enabled == nullptr) return -1;
  // Neither read's result is kept. A return of 0 therefore says only that both pointers were
  // given, not that the reply held the switches.
  pComm->GetGroupValueInt(enabled, "enabled", "face_gallery", commId, kGalleryFaceModule);
  pComm->GetGroupValueInt(cloudEnabled, "cloud_enabled", "face_gallery", commId, kGalleryFaceModule);
  return 0;
}

int QZWCOMMHLIPC::OnGetFamilyFaces(int commId, QZWFamilyFaceInfo_s* faces, int capacity, int* count) {
  if (faces == nullptr) return -1;
  QZWCOMMUNICATION* e = pComm;
  // The number of "path" values decides how many faces are reported, limited to capacity.
  int n = GalleryClamp(e->GetGroupValueCount("path", "family_face", commId, kGalleryFaceModule), capacity);
  for (int i = 0; i < n; ++i) {
    // The position in the reply is not the face number, which comes from the suffix of the
    // instance's name. If that cannot be read, faceNumber keeps the caller's value and the other
    // fields are still filled.
    int number = -1;
    if (e->GetInstanceSuffix(&number, i, "path", "family_face", commId, kGalleryFaceModule) == 0)
      faces[i].faceNumber = number;
    // Missing fields are tolerated: neither this result nor that of the timestamp is kept, and the
    // method returns 0 once faces is valid.
    DevReadReply(e, commId, kGalleryFaceModule, kFamilyFaceRowFields, 4, &faces[i], i);
    GalleryReadWidened(e, commId, kGalleryFaceModule, "timestamp", "family_face", i, &faces[i].timestamp);
  }
  if (count != nullptr) *count = n;
  return 0;
}

int QZWCOMMHLIPC::OnGetFamilyFace(int commId, QZWFamilyFaceInfo_s* face, int faceNumber) {
  char section[QZWCOMMHLIPC_SECTION_SIZE];
  // The section is rebuilt from faceNumber, so it has to be the number that was requested; with
  // another one the reads look under a name the reply was not asked for.
  if (face == nullptr || GalleryNumberedName(section, sizeof(section), kFamilyFaceFormat, faceNumber) != 0) return -1;
  QZWCOMMUNICATION* e = pComm;
  // The index is -1 because the section describes a single face, where the list readers pass the
  // row's position.
  DevReadText(e, commId, kGalleryFaceModule, "group_section_name", section, -1, face->groupSectionName,
              sizeof(face->groupSectionName));
  DevReadText(e, commId, kGalleryFaceModule, "comment", section, -1, face->comment, sizeof(face->comment));
  DevReadText(e, commId, kGalleryFaceModule, "path", section, -1, face->path, sizeof(face->path));
  e->GetGroupValueInt(&face->videoNum, "video_num", section, commId, kGalleryFaceModule);
  GalleryReadWidened(e, commId, kGalleryFaceModule, "timestamp", section, -1, &face->timestamp);
  // The number is copied from the argument and set even if the fields above could not be read, so
  // it does not prove that the face was in the reply.
  face->faceNumber = faceNumber;
  return 0;
}

int QZWCOMMHLIPC::OnGetStrangeFaces(int commId, QZWFamilyFaceInfo_s* faces, int capacity, int* count) {
  if (faces == nullptr) return -1;
  QZWCOMMUNICATION* e = pComm;
  // Strangers are counted by their ids, where family faces are counted by their paths.
  int n = GalleryClamp(e->GetGroupValueCount("stranger_face_id", "strange_face", commId, kGalleryFaceModule),
                       capacity);
  int result = 0;
  for (int i = 0; i < n; ++i) {
    // The id and the path decide; the other fields are kept when present.
    result |= DevReadReply(e, commId, kGalleryFaceModule, kStrangeFaceRowFields, 2, &faces[i], i);
    // The table is used in two parts: its first two rows are required, the next three optional.
    // Reordering the rows would change which fields can make the read fail.
    DevReadReply(e, commId, kGalleryFaceModule, kStrangeFaceRowFields + 2, 3, &faces[i], i);
    GalleryReadWidened(e, commId, kGalleryFaceModule, "timestamp", "strange_face", i, &faces[i].timestamp);
  }
  // The count is set even when the result is not 0, so a caller can still use the entries that
  // were read.
  if (count != nullptr) *count = n;
  return result;
}

int QZWCOMMHLIPC::OnGetFaceVideoList(int commId, QZWFaceMediaInfo_s* media, int capacity, int* mediaCount,
                                     int32_t* restNum, QZWFamilyFaceInfo_s* family, int* familyCount,
                                     QZWFamilyFaceInfo_s* strangers, int* strangerCount, int listCapacity) {
  // mediaCount is the one output missing from this test because ReadMedia accepts null for it.
  if (media == nullptr || restNum == nullptr || family == nullptr || familyCount == nullptr ||
      strangers == nullptr || strangerCount == nullptr)
    return -1;
  QZWCOMMUNICATION* e = pComm;
  pComm->GetValueInt(restNum, "rest_num", commId, kGalleryFaceModule);
  // capacity limits only the media. The family and stranger lists are each limited by
  // listCapacity, so both must have room for that many entries.
  int result = ReadMedia(e, commId, media, capacity, mediaCount);
  *familyCount = 0;
  *strangerCount = 0;
  // "face_list" mixes family faces and strangers in one array, and the loop sorts them into the
  // two lists. An entry that cannot be read is passed over and takes no slot.
  int n = e->GetGroupValueCount("face_list", kMedia, commId, kGalleryFaceModule);
  for (int k = 0; k < n; ++k) {
    char name[QZW_GALLERY_TEXT_SIZE] = "";
    if (DevReadText(e, commId, kGalleryFaceModule, "face_list", kMedia, k, name, sizeof(name)) != 0) continue;
    QZWFamilyFaceInfo_s* list = nullptr;
    int* listCount = nullptr;
    // The form of the name decides the list: "family_face_3" goes to family as 3, and "57" to
    // strangers as 57. A text that fits neither leaves list null and is dropped just below.
    int number = GalleryNameNumber(name, kFamilyFaceFormat);
    if (number >= 0) {
      list = family;
      listCount = familyCount;
    } else if (sscanf(name, "%d", &number) == 1) {
      list = strangers;
      listCount = strangerCount;
    }
    // A full list skips the entry instead of ending the loop, because later entries may still
    // belong to the other list.
    if (list == nullptr || *listCount >= listCapacity) continue;
    QZWFamilyFaceInfo_s* entry = &list[(*listCount)++];
    entry->faceNumber = number;
    // The path is taken at k, the position in the reply, and not at the position in the list: the
    // two differ as soon as both kinds occur. Only the number and the path of an entry are set
    // here.
    DevReadText(e, commId, kGalleryFaceModule, "face_path", kMedia, k, entry->path, sizeof(entry->path));
  }
  return result;
}

int QZWCOMMHLIPC::OnGetFaceVideoListByFace(int commId, int32_t* restNum, QZWFaceMediaInfo_s* media, int capacity,
                                           int* count) {
  if (restNum == nullptr || media == nullptr) return -1;
  // The remaining count is read without checking its result; only the media entries decide what is
  // returned.
  pComm->GetValueInt(restNum, "rest_num", commId, kGalleryFaceModule);
  return ReadMedia(pComm, commId, media, capacity, count);
}

int QZWCOMMHLIPC::OnGetFaceMediaDates(int commId, char* dates, size_t dateSize, int capacity, int* count) {
  if (count != nullptr) *count = 0;
  // A missing buffer counts as nothing to do and returns 0 with a count of 0, where the other
  // readers here return -1.
  if (dates == nullptr || dateSize == 0) return 0;
  int n = GalleryClamp(pComm->GetGroupValueCount("date", kMedia, commId, kGalleryFaceModule), capacity);
  for (int i = 0; i < n; ++i) {
    // Starting from 0 gives the entry a defined text, "0", if the read fails and leaves the
    // variable alone.
    int32_t date = 0;
    pComm->GetGroupValueIntAt(&date, i, "date", kMedia, commId, kGalleryFaceModule);
    // dates is one flat block of at least capacity times dateSize bytes. With a dateSize of 16 the
    // third text starts at byte 32, and a longer one is cut so that it stays ended within its own
    // slot.
    snprintf(dates + (size_t)i * dateSize, dateSize, "%d", date);
  }
  if (count != nullptr) *count = n;
  return 0;
}

int QZWCOMMHLIPC::OnGetFaceSecName(int commId, int32_t* numbers, int capacity, int stranger, int* count) {
  if (numbers == nullptr) return -1;
  // stranger has to match the kind of request being answered: strangers come as plain numbers,
  // family faces as section names that must be parsed.
  const char* key = stranger != 0 ? "stranger_face_id" : "face_sec_name";
  int n = GalleryClamp(pComm->GetValueCount(key, commId, kGalleryFaceModule), capacity);
  int result = 0;
  for (int i = 0; i < n; ++i) {
    if (stranger != 0) {
      result |= pComm->GetValueIntAt(&numbers[i], i, key, commId, kGalleryFaceModule);
      continue;
    }
    char name[QZW_GALLERY_TEXT_SIZE] = "";
    result |= DevReadText(pComm, commId, kGalleryFaceModule, key, nullptr, i, name, sizeof(name));
    // The parsed number is stored without a test, so a name that could not be read or does not
    // match gives a negative entry. Positions thus stay aligned with the reply, and callers should
    // check for it.
    numbers[i] = GalleryNameNumber(name, kFamilyFaceFormat);
  }
  if (count != nullptr) *count = n;
  return result;
}

int QZWCOMMHLIPC::OnGetStrangeFaceById(int commId, QZWFamilyFaceInfo_s* info) {
  if (info == nullptr) return -1;
  QZWCOMMUNICATION* e = pComm;
  const char* g = "strange_face_info";
  // The number is read from the reply here, whereas OnGetFamilyFace takes it from its argument. No
  // read result is kept, so 0 means only that info was given.
  e->GetGroupValueInt(&info->faceNumber, "stranger_face_id", g, commId, kGalleryFaceModule);
  DevReadText(e, commId, kGalleryFaceModule, "comment", g, -1, info->comment, sizeof(info->comment));
  DevReadText(e, commId, kGalleryFaceModule, "group_section_name", g, -1, info->groupSectionName,
              sizeof(info->groupSectionName));
  DevReadText(e, commId, kGalleryFaceModule, "path", g, -1, info->path, sizeof(info->path));
  e->GetGroupValueInt(&info->videoNum, "video_num", g, commId, kGalleryFaceModule);
  GalleryReadWidened(e, commId, kGalleryFaceModule, "timestamp", g, -1, &info->timestamp);
  return 0;
}
