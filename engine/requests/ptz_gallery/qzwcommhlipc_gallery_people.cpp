// The people gallery of a camera (its switch, the attributes it knows, and
// people, days and clips by attribute, id or date) and the camera's AI
// enhancement capability; and their readers.
#include "engine/comm/qzwcomm.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "engine/requests/device_request_table.h"
#include "engine/requests/ptz_gallery/gallery_request_table.h"
#include "engine/requests/ipc_request_sections.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/device_request_rows.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

using devreq::kLong;
// Builds the camera's people-gallery and AI enhancement requests and copies the replies into
// caller-owned records. A sender either hands a ready spec to SendTableRequest or fills a
// GalleryRequest field by field and ends in SendPeopleQuery; the On... readers then take a commId
// and pull the values of that reply out of pComm. One table of attribute lists drives both
// directions, so the search filter and the capability reader walk QZWPeopleAttr_s in the same way.
// Most readers OR the results of their reads together, so one failed read makes the result nonzero
// while the remaining fields are still read.
const char* const kPeople = kGalleryPeopleModule;

// One attribute list: its key, its values and count in the record, and
// its room.
struct AttrList {
  // The device's name for the attribute, used both when a filter is sent and when the capability
  // is read.
  const char* key;
  // Byte offset of the value array inside QZWPeopleAttr_s, not a number of values.
  size_t values;
  // Byte offset of the int32_t that says how many of the values are in use.
  size_t count;
  // Number of elements in the value array. Both loops over the table rely on it as their bound, so
  // it must never exceed the declared array size.
  int room;
};
// Pastes Count onto the member name, so a list works here only if its count field is named that
// way. ATTR("gender", gender, 2) gives values offset 0 and count offset 8, because the two int32_t
// genders come first in the record.
#define ATTR(key, member, room) \
  {key, offsetof(QZWPeopleAttr_s, member), offsetof(QZWPeopleAttr_s, member##Count), room}
// A new list needs its array and count in QZWPeopleAttr_s, a row here with the same size, and its
// key in the spec text of GetPeopleListByAttr. The accessory is a single number without a count,
// so it has no row and is handled beside each loop.
const AttrList kAttrLists[] = {ATTR("gender", gender, 2),
                               ATTR("hair_length", hairLength, 2),
                               ATTR("upper_cloth_color", upperClothColor, 10),
                               ATTR("lower_cloth_color", lowerClothColor, 10),
                               ATTR("sleeve_length", sleeveLength, 2),
                               ATTR("upper_cloth_type", upperClothType, 3),
                               ATTR("lower_cloth_type", lowerClothType, 6)};
#undef ATTR

// The cast to char* comes before the addition because the offset is in bytes; adding it to an
// int32_t* would step four times too far.
int32_t* GalleryPeopleValues(QZWPeopleAttr_s* r, const AttrList& a) {
  return reinterpret_cast<int32_t*>(reinterpret_cast<char*>(r) + a.values);
}
const int32_t* GalleryPeopleValues(const QZWPeopleAttr_s* r, const AttrList& a) {
  return reinterpret_cast<const int32_t*>(reinterpret_cast<const char*>(r) + a.values);
}
int32_t* Count(QZWPeopleAttr_s* r, const AttrList& a) {
  return reinterpret_cast<int32_t*>(reinterpret_cast<char*>(r) + a.count);
}
int32_t CountOf(const QZWPeopleAttr_s* r, const AttrList& a) {
  return *reinterpret_cast<const int32_t*>(reinterpret_cast<const char*>(r) + a.count);
}

// A date or time window, start index and page of a people-gallery query:
// the times as text when above 0, the index when 0 or more, the page size
// when above 0.
void Window(GalleryRequest* r, const char* g, const char* startKey, const char* endKey, int64_t start, int64_t end,
            int startIndex, int maxNum) {
  // Times of 0 or below count as not given, while a start index of 0 is a real value and is sent.
  // With 0, 0, -1 and 0 as arguments no field is added at all.
  if (start > 0) r->TimeText(g, startKey, start);
  if (end > 0) r->TimeText(g, endKey, end);
  if (startIndex >= 0) r->Int(g, "start_index", startIndex);
  if (maxNum > 0) r->Int(g, "max_num", maxNum);
}

// Last step of each query built with a GalleryRequest. The senders ignore what the single field
// calls give back, and refused() is looked at here once, before anything goes out. The timeout is
// kLong unless a caller passes its own.
int SendPeopleQuery(QZWCOMMHLIPC* self, GalleryRequest* r, const char* spec, RecordQueue* q, DeviceRoute route,
                    int timeout = kLong) {
  if (r->refused() != 0) return r->refused();
  // The request is marked before the send, so it counts as sent whatever SendDeviceRequest
  // returns.
  r->MarkSent();
  return self->SendDeviceRequest(QZWCOMM_METHOD_DO, spec, timeout, kPeople, q, r->commId(), route);
}

// The AI capability sections for the route's channel.
void AISection(char out[IPC_SECTION_NAME_SIZE], const char* base, int channel, int forward) {
  // If no channel name can be made, the plain base name is used, so the caller gets a section name
  // in either case. Request and reader both go through here and therefore arrive at the same name
  // for the same channel and forward values.
  if (MakeChannelSectionName(out, base, channel, forward) != 0) UtilCopyText(out, IPC_SECTION_NAME_SIZE, base);
}

}  // namespace

int QZWCOMMHLIPC::GetPeopleGallery(RecordQueue* replyQueue, DeviceRoute route) {
  return SendTableRequest(kGetPeopleGallerySpec, nullptr, replyQueue, route);
}

int QZWCOMMHLIPC::GetPeopleAttrCapability(RecordQueue* replyQueue, DeviceRoute route) {
  return SendTableRequest(kGetPeopleAttrCapabilitySpec, nullptr, replyQueue, route);
}

int QZWCOMMHLIPC::GetPeopleGalleryLatestDay(RecordQueue* replyQueue, DeviceRoute route) {
  GalleryRequest r(pComm, "GetPeopleGalleryLatestDay", kPeople);
  // The query has no arguments, so the word null stands as text for both the group and the value,
  // matching the group named in the spec below.
  r.Text("null", "get_latest_day", "null");
  return SendPeopleQuery(this, &r, "null ( get_latest_day )", replyQueue, route, QZWCOMMHLIPC_TIMEOUT_MS);
}

// Each window argument is optional by its value: a start date with an end date of 0 leaves the
// range open at the end as far as the request says.
int QZWCOMMHLIPC::GetDateByPeopleDetected(int64_t startDate, int64_t endDate, int startIndex, int maxNum,
                                          RecordQueue* replyQueue, DeviceRoute route) {
  GalleryRequest r(pComm, "GetDateByPeopleDetected", kPeople);
  Window(&r, "get_date_by_people_detected", "start_date", "end_date", startDate, endDate, startIndex, maxNum);
  return SendPeopleQuery(this, &r, "get_date_by_people_detected ( start_date end_date start_index max_num )",
                         replyQueue, route);
}

int QZWCOMMHLIPC::GetDateByPeopleId(int64_t startDate, int64_t endDate, const char* peopleId, int startIndex,
                                    int maxNum, RecordQueue* replyQueue, DeviceRoute route) {
  // The id is the one required argument here; the window values may all be left out.
  if (peopleId == nullptr) return QZWCOMMHLIPC_ERR;
  GalleryRequest r(pComm, "GetDateByPeopleId", kPeople);
  Window(&r, "get_date_by_people_id", "start_date", "end_date", startDate, endDate, startIndex, maxNum);
  r.Text("get_date_by_people_id", "people_id", peopleId);
  return SendPeopleQuery(this, &r, "get_date_by_people_id ( start_date end_date people_id start_index max_num )",
                         replyQueue, route);
}

// Same shape as GetDateByPeopleId, but the window keys are start_time and end_time instead of
// start_date and end_date. The keys given to Window must match those named in the spec.
int QZWCOMMHLIPC::GetPeopleById(int64_t startTime, int64_t endTime, const char* peopleId, int startIndex, int maxNum,
                                RecordQueue* replyQueue, DeviceRoute route) {
  if (peopleId == nullptr) return QZWCOMMHLIPC_ERR;
  GalleryRequest r(pComm, "GetPeopleById", kPeople);
  Window(&r, "get_people_by_id", "start_time", "end_time", startTime, endTime, startIndex, maxNum);
  r.Text("get_people_by_id", "people_id", peopleId);
  return SendPeopleQuery(this, &r, "get_people_by_id ( start_time end_time people_id start_index max_num )",
                         replyQueue, route);
}

int QZWCOMMHLIPC::GetPeopleListByAttr(const QZWPeopleAttr_s* filter, int64_t startTime, int64_t endTime,
                                      int startIndex, int maxNum, RecordQueue* replyQueue, DeviceRoute route) {
  const char* g = "get_people_list_by_attr";
  GalleryRequest r(pComm, "GetPeopleListByAttr", kPeople);
  Window(&r, g, "start_time", "end_time", startTime, endTime, startIndex, maxNum);
  // Without a filter the query carries the window alone.
  if (filter != nullptr) {
    for (const AttrList& a : kAttrLists) {
      int32_t n = CountOf(filter, a);
      // Checked before the values are touched, so a wrong count cannot lead the loop past its
      // array. Returning here drops the whole request, including lists already added.
      if (n < 0 || n > a.room) return QZWCOMMHLIPC_ERR;
      // Values of one attribute share a key and differ by index: an upperClothColorCount of 3 adds
      // upper_cloth_color at 0, 1 and 2. A count of 0 adds nothing, leaving that attribute out of
      // the filter.
      for (int32_t i = 0; i < n; ++i) r.Int(g, a.key, GalleryPeopleValues(filter, a)[i], i);
    }
    // An accessory of 0 or below means no condition on it.
    if (filter->accessory > 0) r.Int(g, "accessory", filter->accessory);
  }
  return SendPeopleQuery(this, &r,
                         "get_people_list_by_attr ( start_time end_time start_index max_num gender hair_length "
                         "upper_cloth_color lower_cloth_color sleeve_length upper_cloth_type lower_cloth_type "
                         "accessory )",
                         replyQueue, route);
}

int QZWCOMMHLIPC::MergeVideoListById(const char* const* peopleIds, int count, RecordQueue* replyQueue,
                                     DeviceRoute route) {
  // An empty list is refused as well as one above QZW_GALLERY_MAX_FACES, so 1 to 100 ids can be
  // merged at once.
  if (peopleIds == nullptr || count <= 0 || count > QZW_GALLERY_MAX_FACES) return QZWCOMMHLIPC_ERR;
  GalleryRequest r(pComm, "MergeVideoListById", kPeople);
  for (int i = 0; i < count; ++i) r.Text("merge_video_list_by_id", "people_id", peopleIds[i], i);
  return SendPeopleQuery(this, &r, "merge_video_list_by_id ( people_id )", replyQueue, route,
                         QZWCOMMHLIPC_TIMEOUT_MS);
}

int QZWCOMMHLIPC::SetPeopleGallerySwitch(int enabled, RecordQueue* replyQueue, DeviceRoute route) {
  DevFieldValue values[] = {DevNumber(enabled)};
  return SendTableRequest(kSetPeopleGallerySwitchSpec, values, replyQueue, route);
}

int QZWCOMMHLIPC::GetAIEnhanceCapability(const QZWAIEnhanceFlags_s* flags, RecordQueue* replyQueue,
                                         DeviceRoute route) {
  if (flags == nullptr) return QZWCOMMHLIPC_ERR;
  // Without AI enhancement this returns 0 and sends nothing, so this call puts no reply on the
  // queue.
  if (flags->aiEnhance == 0) return 0;
  char section[IPC_SECTION_NAME_SIZE];
  std::string spec;
  AISection(section, "traditional_enhance", route.channel, route.nvrForward);
  // The string takes a copy, which allows the section buffer to be overwritten with the next name.
  spec = section;
  // Further sections are asked for only if the camera has them. With faceEnhance 1 and
  // peopleGallery 0 the spec is two section names separated by one space.
  if (flags->faceEnhance != 0) {
    AISection(section, "face_enhance", route.channel, route.nvrForward);
    spec += std::string(" ") + section;
  }
  if (flags->peopleGallery != 0) {
    AISection(section, "people_gallery", route.channel, route.nvrForward);
    spec += std::string(" ") + section;
  }
  return SendDeviceRequest(QZWCOMM_METHOD_GET, spec.c_str(), kLong, kGalleryAIModule, replyQueue, -1, route);
}

// Channel and forward must be those of the request's route, since the section names are rebuilt
// from them. Failed reads are not reported: some sections may not have been asked for, so the
// result is 0 for any non-null record.
int QZWCOMMHLIPC::OnGetAIEnhanceCapability(int commId, QZWAIEnhanceCapability_s* cap, int channel, int forward) {
  if (cap == nullptr) return -1;
  QZWCOMMUNICATION* e = pComm;
  const char* m = kGalleryAIModule;
  char s[IPC_SECTION_NAME_SIZE];
  memset(cap, 0, sizeof(*cap));
  // Default for cameras that do not report a maximum; it has to follow the memset, which would
  // otherwise clear it.
  cap->familyFaceMaxNum = 5;
  AISection(s, "traditional_enhance", channel, forward);
  e->GetGroupValueInt(&cap->peopleEnhanceVer, "people_enhance_ver", s, commId, m);
  e->GetGroupValueInt(&cap->vehicleEnhanceVer, "vehicle_enhance_ver", s, commId, m);
  AISection(s, "face_enhance", channel, forward);
  // The flag is set only when the read succeeds, which lets a caller tell a reported 5 from the
  // default 5.
  if (e->GetGroupValueInt(&cap->familyFaceMaxNum, "family_face_max_num", s, commId, m) == 0)
    cap->familyFaceMaxReported = 1;
  DevReadText(e, commId, m, "face_gallery_ver", s, -1, cap->faceGalleryVer, sizeof(cap->faceGalleryVer));
  DevReadText(e, commId, m, "face_compare_ver", s, -1, cap->faceCompareVer, sizeof(cap->faceCompareVer));
  AISection(s, "people_gallery", channel, forward);
  DevReadText(e, commId, m, "people_gallery_ver", s, -1, cap->peopleGalleryVer, sizeof(cap->peopleGalleryVer));
  return 0;
}

int QZWCOMMHLIPC::OnGetPeopleGallery(int commId, int32_t* enabled) {
  if (enabled == nullptr) return -1;
  return pComm->GetGroupValueInt(enabled, "enabled", "people_gallery", commId, kPeople);
}

// The record is not cleared first, so array elements beyond each count keep what they held before;
// readers of it must go by the counts.
int QZWCOMMHLIPC::OnGetPeopleAttrCapability(int commId, QZWPeopleAttr_s* cap) {
  if (cap == nullptr) return -1;
  const char* g = "people_attr_capability";
  int result = 0;
  for (const AttrList& a : kAttrLists) {
    // Each list holds exactly as many values as its attribute has.
    int n = GalleryClamp(pComm->GetGroupValueCount(a.key, g, commId, kPeople), a.room);
    *Count(cap, a) = n;
    for (int i = 0; i < n; ++i) result |= pComm->GetGroupValueIntAt(&GalleryPeopleValues(cap, a)[i], i, a.key, g, commId, kPeople);
  }
  result |= pComm->GetGroupValueInt(&cap->accessory, "accessory", g, commId, kPeople);
  return result;
}

int QZWCOMMHLIPC::OnGetPeopleList(int commId, QZWPeopleEntry_s* entries, int capacity, int* count) {
  if (entries == nullptr) return -1;
  const char* g = "people_list";
  // The number of people_id values decides the number of rows, and the other keys are read at the
  // same index.
  int n = GalleryClamp(pComm->GetGroupValueCount("people_id", g, commId, kPeople), capacity);
  int result = 0;
  for (int i = 0; i < n; ++i) {
    QZWPeopleEntry_s* p = &entries[i];
    result |= DevReadText(pComm, commId, kPeople, "people_id", g, i, p->peopleId, sizeof(p->peopleId));
    result |= DevReadText(pComm, commId, kPeople, "path", g, i, p->path, sizeof(p->path));
    result |= pComm->GetGroupValueIntAt(&p->num, i, "num", g, commId, kPeople);
    result |= GalleryReadTimeText(pComm, commId, kPeople, "latest_time", g, i, &p->latestTime);
  }
  // Set even when a read failed, so a nonzero result can come with a filled count.
  if (count != nullptr) *count = n;
  return result;
}

// Fills one entry from a reply that holds a single person, hence the index -1 where
// OnGetPeopleList passes a row number.
int QZWCOMMHLIPC::OnMergeVideoListById(int commId, QZWPeopleEntry_s* p) {
  if (p == nullptr) return -1;
  const char* g = "merged_people_info";
  int result = DevReadText(pComm, commId, kPeople, "people_id", g, -1, p->peopleId, sizeof(p->peopleId));
  result |= DevReadText(pComm, commId, kPeople, "path", g, -1, p->path, sizeof(p->path));
  result |= pComm->GetGroupValueInt(&p->num, "num", g, commId, kPeople);
  result |= GalleryReadTimeText(pComm, commId, kPeople, "lastest_time", g, -1, &p->latestTime);
  return result;
}

int QZWCOMMHLIPC::OnGetPeopleVideoList(int commId, QZWPeopleVideoEntry_s* entries, int capacity, int* count,
                                       int32_t* total, int32_t* rest) {
  // The total and rest outputs are required, while count may be null.
  if (entries == nullptr || total == nullptr || rest == nullptr) return -1;
  const char* g = "video_list";
  int n = GalleryClamp(pComm->GetGroupValueCount("start_time", g, commId, kPeople), capacity);
  int result = 0;
  for (int i = 0; i < n; ++i) {
    QZWPeopleVideoEntry_s* v = &entries[i];
    result |= GalleryReadTimeText(pComm, commId, kPeople, "start_time", g, i, &v->startTime);
    result |= GalleryReadTimeText(pComm, commId, kPeople, "end_time", g, i, &v->endTime);
    result |= DevReadText(pComm, commId, kPeople, "thumbnail_path", g, i, v->thumbnailPath, sizeof(v->thumbnailPath));
  }
  // These two numbers stand outside the video_list group, so they are read without one. They are
  // the device's own figures and are not limited by capacity, unlike count.
  result |= pComm->GetValueInt(total, "total_num", commId, kPeople);
  result |= pComm->GetValueInt(rest, "rest_num", commId, kPeople);
  if (count != nullptr) *count = n;
  return result;
}

// The dates buffer is one flat block of capacity rows of dateSize bytes each. With a dateSize of
// 32, the date at index 2 starts at byte 64.
int QZWCOMMHLIPC::OnGetPeopleDateList(int commId, char* dates, size_t dateSize, int capacity, int* count,
                                      int32_t* total, int32_t* rest) {
  if (dates == nullptr || dateSize == 0 || total == nullptr || rest == nullptr) return -1;
  const char* g = "date_list";
  int n = GalleryClamp(pComm->GetGroupValueCount("date", g, commId, kPeople), capacity);
  int result = 0;
  for (int i = 0; i < n; ++i)
    result |= DevReadText(pComm, commId, kPeople, "date", g, i, dates + (size_t)i * dateSize, dateSize);
  result |= pComm->GetValueInt(total, "total_num", commId, kPeople);
  result |= pComm->GetValueInt(rest, "rest_num", commId, kPeople);
  if (count != nullptr) *count = n;
  return result;
}

// The day buffer must have room for QZW_GALLERY_DAY_SIZE bytes, as no size is passed in.
int QZWCOMMHLIPC::OnGetPeopleGalleryLatestDay(int commId, char* day, int32_t* total) {
  if (day == nullptr || total == nullptr) return -1;
  int r = pComm->GetGroupValueInt(total, "total_num", "latest_day", commId, kPeople);
  if (r != 0) return r;
  // With no people counted the day is left untouched and the result is still 0, so callers must
  // look at total before using day.
  if (*total <= 0) return 0;
  return DevReadText(pComm, commId, kPeople, "day", "latest_day", -1, day, QZW_GALLERY_DAY_SIZE);
}
