// The VMS cloud-storage list requests of the cloud request class: the days
// with recordings, an event's image, a channel's recording results of a
// day and schedule images; thin entries over the family's rows, and their
// readers of the JSON the core keeps whole.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <string>
#include <vector>

#include <cjson/cJSON.h>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "engine/requests/vms/vms_cloud_storage_records.h"
#include "engine/requests/vms/vms_reply_read.h"
#include "engine/requests/vms/vms_request_table.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// A value the server writes as a decimal text or as a number: fallback
// when it is missing, neither, or a text that is not wholly decimal.
int64_t DecimalOf(const cJSON* parent, const char* key, int64_t fallback) {
  const cJSON* item = parent != nullptr ? cJSON_GetObjectItemCaseSensitive(parent, key) : nullptr;
  if (cJSON_IsNumber(item)) return QZWCOMMHLCLOUD::JsonNumberAsInt64(item);
  if (!cJSON_IsString(item) || item->valuestring == nullptr || item->valuestring[0] == '\0') return fallback;
  char* end = nullptr;
  long long value = strtoll(item->valuestring, &end, 10);
  return end != nullptr && *end == '\0' ? (int64_t)value : fallback;
}

// The same as a text: the string itself, a number in decimal, else fallback.
std::string DecimalTextOf(const cJSON* parent, const char* key, const char* fallback) {
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(parent, key);
  if (cJSON_IsString(item) && item->valuestring != nullptr) return item->valuestring;
  if (!cJSON_IsNumber(item)) return fallback;
  char digits[24];
  snprintf(digits, sizeof(digits), "%lld", (long long)QZWCOMMHLCLOUD::JsonNumberAsInt64(item));
  return digits;
}

// Each decimal string of the array key of parent as an int.
std::vector<int32_t> DecimalList(const cJSON* parent, const char* key) {
  std::vector<int32_t> out;
  const cJSON* list = cJSON_GetObjectItemCaseSensitive(parent, key);
  for (const cJSON* e = cJSON_IsArray(list) ? list->child : nullptr; e != nullptr; e = e->next) {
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
  if (engine->GetValueInt(&code, "errorCode", commId, comm) != 0) return -1;
  if (code != 0) return code;
  std::string text;
  if (engine->GetValueString(&text, kVmsResult, commId, comm) != 0) return -1;
  *root = cJSON_Parse(text.c_str());
  return 0;
}

const cJSON* FirstOf(const cJSON* parent, const char* key) {
  const cJSON* list = cJSON_GetObjectItemCaseSensitive(parent, key);
  return cJSON_IsArray(list) ? list->child : nullptr;
}

}  // namespace

int QZWCOMMHLCLOUD::Calendar(const char* organization, int64_t siteId, int64_t deviceId, int64_t startLocalTime,
                             int64_t endLocalTime, RecordQueue* outQueue) {
  VmsArgs args = VmsArgsOf(organization);
  args.numbers[0] = siteId;
  if (deviceId >= 1) args.values[0] = {"deviceId", VMS_VALUE_INT64, nullptr, deviceId};
  if (startLocalTime > 0) args.values[1] = {"startLocalTime", VMS_VALUE_INT64, nullptr, startLocalTime};
  if (endLocalTime > 0) args.values[2] = {"endLocalTime", VMS_VALUE_INT64, nullptr, endLocalTime};
  int r = VmsSend(pComm, VMS_REQ_CALENDAR, args, outQueue);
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
  if (localtime_r(&when, &day) != nullptr) {
    snprintf(date, sizeof(date), "%04d%02d%02d", day.tm_year + 1900, day.tm_mon + 1, day.tm_mday);
  }
  VmsArgs args = VmsArgsOf(organization);
  args.numbers[0] = query.siteId;
  args.numbers[1] = query.deviceId;
  args.values[0] = {"date", VMS_VALUE_TEXT, date, 0};
  args.values[1] = {"channel", VMS_VALUE_INT, nullptr, query.channel};
  args.values[2] = {"timeout", VMS_VALUE_INT, nullptr, query.timeout};
  return VmsSend(pComm, VMS_REQ_CHANNEL_VIDEO_RESULT, args, outQueue);
}

int QZWCOMMHLCLOUD::GetScheduleImagesList(const char* organization, const QZWScheduleImagesQuery_s& query,
                                          RecordQueue* outQueue) {
  if (query.eventTypes.size() > QZW_VMS_EVENT_TYPES_MAX) return -7;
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

int QZWCOMMHLCLOUD::OnCalendar(int commId, std::vector<int64_t>* days, QZWVMSResult_s* status,
                               const char* organization) {
  if (pComm == nullptr || days == nullptr || status == nullptr) return -1;
  const char* comm = VmsRow(VMS_REQ_CALENDAR).comm;
  std::string text;
  int r = VmsReadStatus(pComm, commId, comm, status);
  int read = pComm->GetValueString(&text, kVmsResult, commId, comm);
  if (read == 0) {
    cJSON* root = cJSON_Parse(text.c_str());
    for (const cJSON* d = FirstOf(root, "date"); d != nullptr; d = d->next) {
      days->push_back(VmsJsonInt64(d, "localTimestamp", 0));
    }
    cJSON_Delete(root);
  }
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
  const cJSON* image = FirstOf(FirstOf(root, "index"), "image");
  const cJSON* text = image != nullptr ? cJSON_GetObjectItemCaseSensitive(image, "uri") : nullptr;
  r = cJSON_IsString(text) && text->valuestring != nullptr ? 0 : -1;
  if (r == 0) *uri = text->valuestring;
  cJSON_Delete(root);
  return r;
}

int QZWCOMMHLCLOUD::OnGetChannelVideoResult(int commId, int32_t* userId, std::vector<CloudIdListReply>* list) {
  if (pComm == nullptr || list == nullptr) return -1;
  cJSON* root = nullptr;
  int r = CodeAndResult(pComm, commId, VMS_REQ_CHANNEL_VIDEO_RESULT, &root);
  if (r != 0) return r;
  const cJSON* user = cJSON_GetObjectItemCaseSensitive(root, "userId");
  if (userId != nullptr && cJSON_IsNumber(user)) *userId = (int32_t)user->valuedouble;
  for (const cJSON* e = FirstOf(root, "resultList"); e != nullptr; e = e->next) {
    CloudIdListReply reply;
    reply.startTime = DecimalOf(e, "startTime", 0);
    reply.endTime = DecimalOf(e, "endTime", 0);
    reply.time = DecimalOf(e, "time", 0);
    reply.vedioType = (int32_t)DecimalOf(e, "vedio_type", 0);
    reply.eventType = (int32_t)DecimalOf(e, "eventType", 0);
    reply.fileId = DecimalTextOf(e, "fileId", "");
    reply.vedioTypes = DecimalList(e, "vedio_types");
    list->push_back(reply);
  }
  cJSON_Delete(root);
  return 0;
}

int QZWCOMMHLCLOUD::OnGetScheduleImagesList(int commId, QZWScheduleImagePage_s* page,
                                            std::vector<QZWScheduleImage_s>* list, const char* organization,
                                            int64_t siteId, int64_t deviceId) {
  if (pComm == nullptr || page == nullptr || list == nullptr) return -1;
  const char* comm = VmsRow(VMS_REQ_SCHEDULE_IMAGES).comm;
  std::string text;
  int r = pComm->GetValueInt(&page->errorCode, "errorCode", commId, comm);
  r |= pComm->GetValueString(&page->message, "message", commId, comm);
  int read = pComm->GetValueString(&text, kVmsResult, commId, comm);
  if (read == 0) {
    cJSON* root = cJSON_Parse(text.c_str());
    page->totalNum = (int32_t)DecimalOf(root, "totalNum", -1);
    page->index = (int32_t)DecimalOf(root, "Index", -1);
    for (const cJSON* e = FirstOf(root, "imageList"); e != nullptr; e = e->next) {
      QZWScheduleImage_s image;
      image.startTime = DecimalTextOf(e, "startTime", "-1");
      image.index = (int32_t)DecimalOf(e, "index", -1);
      image.size = (int32_t)DecimalOf(e, "size", -1);
      image.fileId = DecimalTextOf(e, "fileId", "-1");
      image.eventType = (int32_t)DecimalOf(e, "eventType", -1);
      image.mediaType = (int32_t)DecimalOf(e, "mediaType", -1);
      image.channel = (int32_t)DecimalOf(e, "channel", -1);
      image.eventFeatures = DecimalOf(e, "eventFeatures", 0);
      list->push_back(image);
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
