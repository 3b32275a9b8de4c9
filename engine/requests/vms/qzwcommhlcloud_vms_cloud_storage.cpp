// The VMS cloud-storage list requests of the cloud request class: the days
// with recordings, an event's image, a channel's recording results of a
// day and schedule images; thin entries over the family's rows, and their
// readers of the JSON the core keeps whole.
#include "engine/requests/cloud_account/qzwcommhlcloud.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <new>
#include <string>
#include <vector>

#include <cjson/cJSON.h>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/vms/vms_cloud_storage_records.h"
#include "engine/requests/vms/vms_reply_read.h"
#include "engine/requests/vms/vms_request_table.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// A value the server writes as a decimal text or as a number: fallback
// when it is missing, neither, or a text that is not wholly decimal.
int64_t DecimalOf(const cJSON* parent, const char* key, int64_t fallback) {
  // The null check lets callers pass the root of a reply that did not parse and get the fallback.
  const cJSON* item = parent != nullptr ? cJSON_GetObjectItemCaseSensitive(parent, key) : nullptr;
  if (cJSON_IsNumber(item)) return QZWCOMMHLCLOUD::JsonNumberAsInt64(item);
  // The empty text has to be caught here: strtoll would stop at its terminator at once, and the
  // test below would take that for a valid 0.
  if (!cJSON_IsString(item) || item->valuestring == nullptr || item->valuestring[0] == '\0') return fallback;
  char* end = nullptr;
  long long value = strtoll(item->valuestring, &end, 10);
  // The scan must have reached the terminator: "12" gives 12, "12ab" gives the fallback. Leading
  // spaces are skipped by strtoll, so " 12" is still 12.
  return end != nullptr && *end == '\0' ? (int64_t)value : fallback;
}

// The same as a text: the string itself, a number in decimal, else fallback.
std::string DecimalTextOf(const cJSON* parent, const char* key, const char* fallback) {
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(parent, key);
  if (cJSON_IsString(item) && item->valuestring != nullptr) return item->valuestring;
  if (!cJSON_IsNumber(item)) return fallback;
  // The longest 64-bit decimal, -9223372036854775808, has 20 characters, so 24 bytes hold it with
  // its terminator.
  char digits[24];
  snprintf(digits, sizeof(digits), "%lld", (long long)QZWCOMMHLCLOUD::JsonNumberAsInt64(item));
  return digits;
}

// Each decimal string of the array key of parent as an int.
std::vector<int32_t> DecimalList(const cJSON* parent, const char* key) {
  std::vector<int32_t> out;
  const cJSON* list = cJSON_GetObjectItemCaseSensitive(parent, key);
  for (const cJSON* e = cJSON_IsArray(list) ? list->child : nullptr; e != nullptr; e = e->next) {
    // Elements that are not strings are skipped, and a string without leading digits counts as 0:
    // ["3", 4, "x"] gives 3 and 0. The result can therefore be shorter than the array, and its
    // positions need not match.
    if (cJSON_IsString(e) && e->valuestring != nullptr) out.push_back((int32_t)strtol(e->valuestring, nullptr, 10));
  }
  return out;
}

// Reads "errorCode" of the row's reply: -1 when it cannot be read, the
// server's code when it is not 0; then "result" parsed into *root (null
// when it is no JSON). 0 when *root may be walked.
int CodeAndResult(QZWCOMMUNICATION* engine, int commId, VmsRequestId id, cJSON** root) {
  *root = nullptr;
  const char* comm = VmsRow(id).comm;
  int code = 0;
  // A failed read and a server code of -1 look the same to the caller. On each non-zero return
  // *root is still null, so the caller has nothing to free; after a 0 it owns the tree.
  if (engine->GetValueInt(&code, "errorCode", commId, comm) != 0) return -1;
  if (code != 0) return code;
  std::string text;
  if (engine->GetValueString(&text, kVmsResult, commId, comm) != 0) return -1;
  *root = cJSON_Parse(text.c_str());
  return 0;
}

// Gives the first element of an array member, or null when the parent is null, the key is missing,
// the value is no array or the array is empty. That lets calls nest and loops start without checks
// of their own. The node belongs to the parsed tree and is gone once the root is deleted.
const cJSON* FirstOf(const cJSON* parent, const char* key) {
  const cJSON* list = cJSON_GetObjectItemCaseSensitive(parent, key);
  return cJSON_IsArray(list) ? list->child : nullptr;
}

// Fills one recording of the timeline from its element: 0, or -1 when
// one of its lists cannot take a value.
int CloudStorageTimelineVideoRead(const cJSON* e, QZWCSVideo_s* video) {
  video->eventTimestamp = VmsJsonInt64(e, "eventTimestamp", 0);
  video->duration = VmsJsonInt64(e, "duration", 0);
  video->eventLocalTime = DecimalTextOf(e, "eventLocalTime", "");
  video->uuid = DecimalTextOf(e, "uuid", "");
  // DecimalList has already dropped what is not a string, so a failure here can come from the
  // append alone.
  for (int32_t type : DecimalList(e, "eventTypeList")) {
    if (video->eventTypeList.AppendCopy(QZWCSEventType_s{type}) != 0) return -1;
  }
  for (const cJSON* t = FirstOf(e, "videoTimestampList"); t != nullptr; t = t->next) {
    // An element that is not a number is skipped without an error; a refused append ends the read,
    // leaving the video partly filled for the caller to discard.
    if (cJSON_IsNumber(t) && video->videoTimestampList.AppendCopy(QZWCOMMHLCLOUD::JsonNumberAsInt64(t)) != 0) {
      return -1;
    }
  }
  return 0;
}

}  // namespace

int QZWCOMMHLCLOUD::Calendar(const char* organization, int64_t siteId, int64_t deviceId, int64_t startLocalTime,
                             int64_t endLocalTime, RecordQueue* outQueue) {
  VmsArgs args = VmsArgsOf(organization);
  args.numbers[0] = siteId;
  // A deviceId below 1 leaves the device out, so the request names just the site. The two times
  // are left out in the same way when they are not positive.
  if (deviceId >= 1) args.values[0] = {"deviceId", VMS_VALUE_INT64, nullptr, deviceId};
  if (startLocalTime > 0) args.values[1] = {"startLocalTime", VMS_VALUE_INT64, nullptr, startLocalTime};
  if (endLocalTime > 0) args.values[2] = {"endLocalTime", VMS_VALUE_INT64, nullptr, endLocalTime};
  int r = VmsSend(pComm, VMS_REQ_CALENDAR, args, outQueue);
  // A negative code means the request was not sent. It is logged and handed on unchanged, as is
  // any other result.
  if (r < 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR,
           "******** Failed to send request to load vms cloud storage calendar list of organization %s ********\n",
           organization != nullptr ? organization : "");
  }
  return r;
}

int QZWCOMMHLCLOUD::GetVideoReplayDetail(const char* organization, int64_t siteId, int64_t deviceId, const char* devId,
                                         const char* uuid, RecordQueue* outQueue) {
  VmsArgs args = VmsArgsOf(organization);
  args.numbers[0] = siteId;
  // These three values are set whatever they hold; unlike in Calendar, a deviceId of 0 is not left
  // out.
  args.values[0] = {"deviceId", VMS_VALUE_INT64, nullptr, deviceId};
  args.values[1] = {"devId", VMS_VALUE_TEXT, devId, 0};
  args.values[2] = {"uuid", VMS_VALUE_TEXT, uuid, 0};
  return VmsSend(pComm, VMS_REQ_VIDEO_REPLAY_DETAIL, args, outQueue);
}

int QZWCOMMHLCLOUD::GetChannelVideoResult(const char* organization, const QZWChannelVideoQuery_s& query,
                                          RecordQueue* outQueue) {
  // The server names the day by the device's own calendar, so the local
  // date of the time asked.
  time_t when = (time_t)query.dayTime;
  struct tm day {};
  char date[32] = "";
  // If the time cannot be broken down, date stays empty and the request is still sent with it.
  if (localtime_r(&when, &day) != nullptr) {
    // tm_year counts from 1900 and tm_mon from 0: 5 March 2024 is held as 124, 2 and 5 and gives
    // "20240305".
    snprintf(date, sizeof(date), "%04d%02d%02d", day.tm_year + 1900, day.tm_mon + 1, day.tm_mday);
  }
  VmsArgs args = VmsArgsOf(organization);
  args.numbers[0] = query.siteId;
  args.numbers[1] = query.deviceId;
  // args holds a pointer to the local buffer, so date must outlive the VmsSend call below.
  args.values[0] = {"date", VMS_VALUE_TEXT, date, 0};
  args.values[1] = {"channel", VMS_VALUE_INT, nullptr, query.channel};
  args.values[2] = {"timeout", VMS_VALUE_INT, nullptr, query.timeout};
  return VmsSend(pComm, VMS_REQ_CHANNEL_VIDEO_RESULT, args, outQueue);
}

int QZWCOMMHLCLOUD::GetScheduleImagesList(const char* organization, const QZWScheduleImagesQuery_s& query,
                                          RecordQueue* outQueue) {
  if (query.eventTypes.size() > QZW_VMS_EVENT_TYPES_MAX) return -7;
  // The list argument points at 64-bit elements, so the event types are widened into a copy;
  // VMS_VALUE_INT still marks them as ints. The copy, like the texts of query used below, has to
  // live until VmsSend returns.
  std::vector<int64_t> types(query.eventTypes.begin(), query.eventTypes.end());
  VmsArgs args = VmsArgsOf(organization);
  args.numbers[0] = query.siteId;
  args.numbers[1] = query.deviceId;
  args.values[0] = {"startTime", VMS_VALUE_TEXT, query.startTime.c_str(), 0};
  args.values[1] = {"endTime", VMS_VALUE_TEXT, query.endTime.c_str(), 0};
  args.values[2] = {"index", VMS_VALUE_INT, nullptr, query.index};
  args.values[3] = {"number", VMS_VALUE_INT, nullptr, query.number};
  args.values[4] = {"event_feature", VMS_VALUE_TEXT, query.eventFeature.c_str(), 0};
  args.list = {"eventType", types.data(), (int32_t)types.size(), VMS_VALUE_INT};
  return VmsSend(pComm, VMS_REQ_SCHEDULE_IMAGES, args, outQueue);
}

int QZWCOMMHLCLOUD::OnCalendar(int commId, QZArrayList<int64_t>* days, QZWVMSResult_s* status,
                               const char* organization) {
  if (pComm == nullptr || days == nullptr || status == nullptr) return -1;
  const char* comm = VmsRow(VMS_REQ_CALENDAR).comm;
  std::string text;
  // The status is read first and on its own, and a failure does not stop the read of the result,
  // so each part the reply does carry reaches the caller.
  int r = VmsReadStatus(pComm, commId, comm, status);
  int read = pComm->GetValueString(&text, kVmsResult, commId, comm);
  if (read == 0) {
    cJSON* root = cJSON_Parse(text.c_str());
    for (const cJSON* d = FirstOf(root, "date"); d != nullptr; d = d->next) {
      // An element without a localTimestamp is added as 0 and not skipped.
      if (days->AppendCopy(VmsJsonInt64(d, "localTimestamp", 0)) != 0) {
        read = -1;
        // Leaves the loop and not the method, so that the tree is freed and the failure is logged
        // below.
        break;
      }
    }
    cJSON_Delete(root);
  }
  // The codes are combined by OR, so the sum tells success from failure but need not equal either
  // code: 1 and 4 would give 5. Days appended before a failure stay in the list.
  r |= read;
  if (r != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR,
           "******** Failed to get vms cloud storage calendar list of organization %s ********\n",
           organization != nullptr ? organization : "");
  }
  return r;
}

int QZWCOMMHLCLOUD::OnGetVideoReplayDetail(int commId, std::string* uri) {
  if (pComm == nullptr || uri == nullptr) return -1;
  cJSON* root = nullptr;
  int r = CodeAndResult(pComm, commId, VMS_REQ_VIDEO_REPLAY_DETAIL, &root);
  if (r != 0) return r;
  // Follows the first element at each level, index[0] then image[0]; if either list is missing or
  // empty, image is null and the method ends with -1.
  const cJSON* image = FirstOf(FirstOf(root, "index"), "image");
  const cJSON* text = image != nullptr ? cJSON_GetObjectItemCaseSensitive(image, "uri") : nullptr;
  r = cJSON_IsString(text) && text->valuestring != nullptr ? 0 : -1;
  // The text is copied before the tree that owns it is deleted. On failure the caller's uri is
  // left as it was.
  if (r == 0) *uri = text->valuestring;
  cJSON_Delete(root);
  return r;
}

int QZWCOMMHLCLOUD::OnGetChannelVideoResult(int commId, int32_t* userId, QZArrayList<CloudIdListReply>* list) {
  if (pComm == nullptr || list == nullptr) return -1;
  cJSON* root = nullptr;
  int r = CodeAndResult(pComm, commId, VMS_REQ_CHANNEL_VIDEO_RESULT, &root);
  if (r != 0) return r;
  const cJSON* user = cJSON_GetObjectItemCaseSensitive(root, "userId");
  // userId is optional for the caller, and it is left untouched when the reply has no numeric
  // userId, so it should be initialised before the call.
  if (userId != nullptr && cJSON_IsNumber(user)) *userId = (int32_t)user->valuedouble;
  for (const cJSON* e = FirstOf(root, "resultList"); e != nullptr; e = e->next) {
    CloudIdListReply reply;
    // The numeric fields go through DecimalOf because each may arrive as a number or as text; one
    // that cannot be read becomes 0 and does not fail the entry.
    reply.startTime = DecimalOf(e, "startTime", 0);
    reply.endTime = DecimalOf(e, "endTime", 0);
    reply.time = DecimalOf(e, "time", 0);
    reply.vedioType = (int32_t)DecimalOf(e, "vedio_type", 0);
    reply.eventType = (int32_t)DecimalOf(e, "eventType", 0);
    reply.fileId = DecimalTextOf(e, "fileId", "");
    reply.vedioTypes = DecimalList(e, "vedio_types");
    if (list->AppendCopy(reply) != 0) {
      cJSON_Delete(root);
      return -1;
    }
  }
  cJSON_Delete(root);
  return 0;
}

int QZWCOMMHLCLOUD::OnGetScheduleImagesList(int commId, QZWScheduleImagePage_s* page,
                                            QZArrayList<QZWScheduleImage_s>* list, const char* organization,
                                            int64_t siteId, int64_t deviceId) {
  if (pComm == nullptr || page == nullptr || list == nullptr) return -1;
  const char* comm = VmsRow(VMS_REQ_SCHEDULE_IMAGES).comm;
  std::string text;
  // errorCode and message are read into the page before the result and regardless of each other,
  // so they can be filled even when the method returns a failure.
  int r = pComm->GetValueInt(&page->errorCode, "errorCode", commId, comm);
  r |= pComm->GetValueString(&page->message, "message", commId, comm);
  int read = pComm->GetValueString(&text, kVmsResult, commId, comm);
  if (read == 0) {
    cJSON* root = cJSON_Parse(text.c_str());
    // When the result is no JSON, root is null: both fields become -1, the loop finds no images,
    // and the parse itself adds no error to the returned code.
    page->totalNum = (int32_t)DecimalOf(root, "totalNum", -1);
    // The lookup is case sensitive: the page's position is under "Index", while each image's own
    // is under "index".
    page->index = (int32_t)DecimalOf(root, "Index", -1);
    for (const cJSON* e = FirstOf(root, "imageList"); e != nullptr; e = e->next) {
      QZWScheduleImage_s image;
      // Missing texts become "-1" to match the -1 of the missing numbers; eventFeatures is the
      // exception, with 0 and the full 64 bits kept.
      image.startTime = DecimalTextOf(e, "startTime", "-1");
      image.index = (int32_t)DecimalOf(e, "index", -1);
      image.size = (int32_t)DecimalOf(e, "size", -1);
      image.fileId = DecimalTextOf(e, "fileId", "-1");
      image.eventType = (int32_t)DecimalOf(e, "eventType", -1);
      image.mediaType = (int32_t)DecimalOf(e, "mediaType", -1);
      image.channel = (int32_t)DecimalOf(e, "channel", -1);
      image.eventFeatures = DecimalOf(e, "eventFeatures", 0);
      if (list->AppendCopy(image) != 0) {
        read = -1;
        break;
      }
    }
    cJSON_Delete(root);
  }
  r |= read;
  if (r != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR,
           "******** Failed to get ImageList from %lld for site %lld organization %s ********\n", (long long)deviceId,
           (long long)siteId, organization != nullptr ? organization : "");
  }
  return r;
}

int QZWCOMMHLCLOUD::LocalTimelineQuery(const char* organization, int64_t siteId, int64_t deviceId,
                                       int64_t startLocalTime, int64_t endLocalTime, RecordQueue* outQueue) {
  // The whole span in one page, whatever its length.
  VmsArgs args = VmsArgsOf(organization);
  args.numbers[0] = siteId;
  // The last member names the section a value goes into: paging under "page", the filters under
  // "query".
  args.values[0] = {"size", VMS_VALUE_INT, nullptr, 7000, "page"};
  args.values[1] = {"number", VMS_VALUE_INT, nullptr, 0, "page"};
  // Just an exact 0 leaves out the device or a time here, whereas Calendar also drops negative
  // ones.
  if (deviceId != 0) args.values[2] = {"deviceId", VMS_VALUE_INT64, nullptr, deviceId, "query"};
  if (startLocalTime != 0) args.values[3] = {"startLocalTime", VMS_VALUE_INT64, nullptr, startLocalTime, "query"};
  if (endLocalTime != 0) args.values[4] = {"endLocalTime", VMS_VALUE_INT64, nullptr, endLocalTime, "query"};
  int r = VmsSend(pComm, VMS_REQ_LOCAL_TIMELINE, args, outQueue);
  if (r < 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR,
           "******** Failed to send request to get cloud storage video list for device %lld ********\n",
           (long long)deviceId);
  }
  return r;
}

int QZWCOMMHLCLOUD::CloudEventThumbnail(const char* organization, const QZWCloudEventThumbnailQuery_s& query,
                                        RecordQueue* outQueue) {
  VmsArgs args = VmsArgsOf(organization);
  args.numbers[0] = query.siteId;
  args.values[0] = {"deviceId", VMS_VALUE_INT64, nullptr, query.deviceId, "query"};
  args.values[1] = {"startLocalTime", VMS_VALUE_INT64, nullptr, query.startLocalTime, "query"};
  args.values[2] = {"endLocalTime", VMS_VALUE_INT64, nullptr, query.endLocalTime, "query"};
  // The direction is sent as a word, and the query sets all six values here without leaving out
  // zeros.
  args.values[3] = {"order", VMS_VALUE_TEXT, query.ascending ? "ASC" : "DESC", 0, "query"};
  args.values[4] = {"number", VMS_VALUE_INT, nullptr, query.number, "page"};
  args.values[5] = {"size", VMS_VALUE_INT, nullptr, query.size, "page"};
  return VmsSend(pComm, VMS_REQ_EVENT_THUMBNAILS, args, outQueue);
}

int QZWCOMMHLCLOUD::OnLocalTimelineQuery(int commId, QZArrayList<QZWCSVideo_s>* list, int32_t* totalElements,
                                         int64_t deviceId, QZWVMSResult_s* status) {
  if (pComm == nullptr || list == nullptr || status == nullptr) return -1;
  const char* comm = VmsRow(VMS_REQ_LOCAL_TIMELINE).comm;
  std::string text;
  // The operator is a bitwise OR and not a logical one, so both reads run even if one fails, and
  // status can be filled on a failed reply. Any non-zero result stops before the parse.
  int r = VmsReadStatus(pComm, commId, comm, status) | pComm->GetValueString(&text, kVmsResult, commId, comm);
  if (r != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "******** Failed to get cloud storage video list for device %lld ********\n",
           (long long)deviceId);
    return r;
  }
  cJSON* root = cJSON_Parse(text.c_str());
  // A reply without its page counts none.
  if (totalElements != nullptr) {
    *totalElements = VmsJsonInt(cJSON_GetObjectItemCaseSensitive(root, "page"), "totalElements", 0);
  }
  for (const cJSON* e = FirstOf(root, "content"); e != nullptr; e = e->next) {
    // Each video is built on the heap because the list takes the pointer itself and not a copy;
    // nothrow turns a failed allocation into the -1 below.
    QZWCSVideo_s* video = new (std::nothrow) QZWCSVideo_s();
    // The steps stop at the first failure. Once Append returns 0 the list owns the video; until
    // then it belongs to this loop, which deletes it, and deleting a null pointer does nothing.
    r = video != nullptr && CloudStorageTimelineVideoRead(e, video) == 0 && list->Append(video) == 0 ? 0 : -1;
    if (r != 0) {
      delete video;
      break;
    }
  }
  cJSON_Delete(root);
  return r;
}

int QZWCOMMHLCLOUD::OnCloudEventThumbnail(int commId, std::vector<CloudDeviceDetailReply>* list) {
  if (pComm == nullptr || list == nullptr) return -1;
  cJSON* root = nullptr;
  int r = CodeAndResult(pComm, commId, VMS_REQ_EVENT_THUMBNAILS, &root);
  if (r != 0) return r;
  // A result that is no JSON object is an error here, while OnLocalTimelineQuery treats it as an
  // empty list. Deleting a null root does nothing.
  if (!cJSON_IsObject(root)) {
    cJSON_Delete(root);
    return -1;
  }
  for (const cJSON* e = FirstOf(root, "content"); e != nullptr; e = e->next) {
    CloudDeviceDetailReply event;
    event.uuid = DecimalTextOf(e, "uuid", "");
    event.createTime = VmsJsonInt64(e, "createTime", 0);
    event.startTimestamp = VmsJsonInt64(e, "startTimestamp", 0);
    event.eventLocalTime = DecimalTextOf(e, "eventLocalTime", "");
    event.duration = VmsJsonInt(e, "duration", 0);
    event.eventTypeList = DecimalList(e, "eventTypeList");
    for (const cJSON* i = FirstOf(e, "imageList"); i != nullptr; i = i->next) {
      CloudStringQuad image;
      // decryptionInfo may be missing; key and iv are then empty texts and the image is still
      // kept.
      const cJSON* secret = cJSON_GetObjectItemCaseSensitive(i, "decryptionInfo");
      image.uri = DecimalTextOf(i, "uri", "");
      image.startOffset = VmsJsonInt(i, "startOffset", 0);
      image.length = VmsJsonInt(i, "length", 0);
      image.uriExpiresAt = VmsJsonInt64(i, "uriExpiresAt", 0);
      image.encryptionMethod = DecimalTextOf(i, "encryptionMethod", "");
      image.key = secret != nullptr ? DecimalTextOf(secret, "key", "") : "";
      image.iv = secret != nullptr ? DecimalTextOf(secret, "iv", "") : "";
      // The image holds its own copies of the texts, so it stays valid after the tree is deleted.
      // Images keep the order of the reply.
      event.imageList.push_back(image);
    }
    // Events are added behind whatever the list already holds; it is not cleared first.
    list->push_back(event);
  }
  cJSON_Delete(root);
  return 0;
}
