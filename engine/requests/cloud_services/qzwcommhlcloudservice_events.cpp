// The cloud-storage event requests of the cloud-service request class: the
// days with events, the events of a day, a page of events, deleting events,
// the frame indexes of an event or an alarm, an alarm's images and the
// authorisations of file addresses. Each request is one form of the list
// below; one builder walks it. The replies are read in
// qzwcommhlcloudservice_event_replies.cpp.
#include "engine/comm/qzwcomm.h"

#include <inttypes.h>
#include <stdio.h>

#include <string>

#include "engine/requests/cloud_account/cloud_request_util.h"
#include "engine/requests/cloud_services/qzwcommhlcloudservice.h"

// The values an event request may carry.
struct QZWEventArgs {
  const char* deviceId = nullptr;
  int channelId = 0;
  const char* startDate = nullptr;
  const char* endDate = nullptr;
  const char* date = nullptr;
  int64_t startTimestamp = 0;
  int64_t endTimestamp = 0;
  int64_t timestamp = 0;
  int limit = 0;
  int start = -1;
  int64_t fromTimestamp = -1;  // the index pages' optional "startTimestamp"
  int maxOffset = -1;
  const int64_t* stamps = nullptr;  // the deletion's list, from listStart
  const char* const* texts = nullptr;  // the file addresses, from 0
  int listStart = 0;
  int listCount = 0;
  const char* shareId = nullptr;
};

// How a field's value is taken and when it is sent.
enum QZWEventFieldKind {
  FIELD_TEXT,        // a text, required
  FIELD_INT,         // a number
  FIELD_STAMP,       // a 64-bit time as decimal text
  FIELD_OPT_INT,     // a number sent only when 0 or more
  FIELD_OPT_STAMP,   // a time sent only when 0 or more
  FIELD_STAMP_LIST,  // the times stamps[listStart ..] at their own positions
  FIELD_TEXT_LIST    // the texts texts[0 .. listCount - 1]
};

struct QZWEventField {
  const char* key;
  QZWEventFieldKind kind;
  const char* QZWEventArgs::*text;
  int QZWEventArgs::*number;
  int64_t QZWEventArgs::*stamp;
};

const int kEventFieldsMax = 7;

struct QZWEventForm {
  const char* comm;
  QZWEventField fields[kEventFieldsMax];
  int fieldCount;
  bool shared;  // the caller's share id travels with it
};

namespace {

const char kEventPath[] = "qcss/index/v1";

#define TEXT(key, member) \
  { key, FIELD_TEXT, &QZWEventArgs::member, nullptr, nullptr }
#define INT(key, member) \
  { key, FIELD_INT, nullptr, &QZWEventArgs::member, nullptr }
#define OPT_INT(key, member) \
  { key, FIELD_OPT_INT, nullptr, &QZWEventArgs::member, nullptr }
#define STAMP(key, member) \
  { key, FIELD_STAMP, nullptr, nullptr, &QZWEventArgs::member }
#define OPT_STAMP(key, member) \
  { key, FIELD_OPT_STAMP, nullptr, nullptr, &QZWEventArgs::member }
#define DEVICE TEXT("deviceId", deviceId), INT("channelId", channelId)

enum EventFormIndex {
  EVENT_FORM_CALENDAR,
  EVENT_FORM_COUNT_OF_DATE,
  EVENT_FORM_LIST,
  EVENT_FORM_DELETE,
  EVENT_FORM_EVENT_INDEXES,
  EVENT_FORM_ALARM_INDEXES,
  EVENT_FORM_ALARM_IMAGES,
  EVENT_FORM_FILE_AUTHS,
  EVENT_FORM_COUNT
};

// clang-format off
const QZWEventForm kEventForms[EVENT_FORM_COUNT] = {
    {"getEventCalendar", {DEVICE, TEXT("startDate", startDate), TEXT("endDate", endDate)}, 4, true},
    {"getEventCountOfDate", {DEVICE, TEXT("date", date)}, 3, true},
    {"getEventListByPage",
     {DEVICE, STAMP("startTimestamp", startTimestamp), STAMP("endTimestamp", endTimestamp), INT("limit", limit)}, 5,
     true},
    {"deleteEvents", {DEVICE, {"timestampList", FIELD_STAMP_LIST, nullptr, nullptr, nullptr}}, 3, false},
    {"getEventIndexesByPage",
     {DEVICE, STAMP("timestamp", timestamp), INT("limit", limit), OPT_INT("start", start),
      OPT_STAMP("startTimestamp", fromTimestamp)}, 6, true},
    {"getAlarmIndexesByPage",
     {DEVICE, STAMP("alarmTimestamp", timestamp), INT("limit", limit), OPT_INT("start", start),
      OPT_STAMP("startTimestamp", fromTimestamp), OPT_INT("maxOffset", maxOffset)}, 7, true},
    {"getAlarmImages", {DEVICE, STAMP("alarmTimestamp", timestamp)}, 3, false},
    {"getFileAuths", {DEVICE, {"urls", FIELD_TEXT_LIST, nullptr, nullptr, nullptr}}, 3, true},
};
// clang-format on

#undef TEXT
#undef INT
#undef OPT_INT
#undef STAMP
#undef OPT_STAMP
#undef DEVICE

std::string StampText(int64_t value) {
  char text[QZW_EVENT_STAMP_TEXT_BYTES];
  snprintf(text, sizeof(text), "%" PRId64, value);
  return text;
}

bool ListCountOk(int count) { return count >= 1 && count <= QZW_EVENT_BATCH_MAX; }

// Sets one field (when its kind sends it) and names it in entries.
int SetEventField(QZWCOMMUNICATION* engine, int id, const QZWEventForm& form, const QZWEventField& f,
                  const QZWEventArgs& a, std::string* entries) {
  int r = 0;
  switch (f.kind) {
    case FIELD_TEXT:
      r = engine->SetValueChar(id, a.*f.text, f.key, form.comm);
      break;
    case FIELD_INT:
      r = engine->SetValueInt(id, a.*f.number, f.key, form.comm);
      break;
    case FIELD_OPT_INT:
      if (a.*f.number < 0) return 0;
      r = engine->SetValueInt(id, a.*f.number, f.key, form.comm);
      break;
    case FIELD_OPT_STAMP:
      if (a.*f.stamp < 0) return 0;
      r = engine->SetValueChar(id, StampText(a.*f.stamp).c_str(), f.key, form.comm);
      break;
    case FIELD_STAMP:
      r = engine->SetValueChar(id, StampText(a.*f.stamp).c_str(), f.key, form.comm);
      break;
    case FIELD_STAMP_LIST:
      // The entries keep the positions they have in the caller's array.
      for (int i = a.listStart; i < a.listStart + a.listCount && r >= 0; ++i) {
        r = engine->SetValueCharAt(id, StampText(a.stamps[i]).c_str(), i, f.key, form.comm);
      }
      break;
    case FIELD_TEXT_LIST:
      for (int i = 0; i < a.listCount && r >= 0; ++i) {
        r = a.texts[i] != nullptr ? engine->SetValueCharAt(id, a.texts[i], i, f.key, form.comm) : -1;
      }
      break;
  }
  if (!entries->empty()) *entries += ' ';
  *entries += f.key;
  return r;
}

}  // namespace

int QZWCommHLCloudService::QueueEventForm(const QZWEventForm& form, const QZWEventArgs& args,
                                          RecordQueue* outQueue) {
  if (pComm == nullptr) return -1;
  // Arguments first: a missing text or list queues nothing and draws no id.
  for (int i = 0; i < form.fieldCount; ++i) {
    const QZWEventField& f = form.fields[i];
    if (f.kind == FIELD_TEXT && args.*f.text == nullptr) return -1;
    if (f.kind == FIELD_STAMP_LIST && (args.stamps == nullptr || args.listStart < 0 || !ListCountOk(args.listCount)))
      return -1;
    if (f.kind == FIELD_TEXT_LIST && (args.texts == nullptr || !ListCountOk(args.listCount))) return -1;
  }
  const int id = QZWCOMMUNICATION::GenCommID();
  CloudSetterResult result;
  std::string entries;
  for (int i = 0; i < form.fieldCount && !result.Failed(); ++i) {
    result.Add(SetEventField(pComm, id, form, form.fields[i], args, &entries));
  }
  if (result.Failed()) return result.First();
  return pComm->CallMethodUrl(QZWCOMM_METHOD_DO, kEventPath, entries.c_str(), QZWCOMMHLCLOUDSERVICE_TIMEOUT_MS,
                              outQueue, form.comm, id, form.shared ? args.shareId : nullptr);
}

// The channel every event request names.
static QZWEventArgs OnChannel(const char* deviceId, int channelId, const char* shareId) {
  QZWEventArgs a;
  a.deviceId = deviceId;
  a.channelId = channelId;
  a.shareId = shareId;
  return a;
}

int QZWCommHLCloudService::GetEventCalendar(const char* deviceId, int channelId, const char* startDate,
                                            const char* endDate, const char* shareId, RecordQueue* outQueue) {
  QZWEventArgs a = OnChannel(deviceId, channelId, shareId);
  a.startDate = startDate;
  a.endDate = endDate;
  return QueueEventForm(kEventForms[EVENT_FORM_CALENDAR], a, outQueue);
}

int QZWCommHLCloudService::GetEventCountOfDate(const char* deviceId, int channelId, const char* date,
                                               const char* shareId, RecordQueue* outQueue) {
  QZWEventArgs a = OnChannel(deviceId, channelId, shareId);
  a.date = date;
  return QueueEventForm(kEventForms[EVENT_FORM_COUNT_OF_DATE], a, outQueue);
}

int QZWCommHLCloudService::GetEventListByPage(const QZWEventListPage& page, const char* shareId,
                                              RecordQueue* outQueue) {
  QZWEventArgs a = OnChannel(page.deviceId, page.channelId, shareId);
  a.startTimestamp = page.startTimestamp;
  a.endTimestamp = page.endTimestamp;
  a.limit = page.limit;
  return QueueEventForm(kEventForms[EVENT_FORM_LIST], a, outQueue);
}

int QZWCommHLCloudService::DeleteEvents(const char* deviceId, int channelId, const int64_t* timestamps, int start,
                                        int n, RecordQueue* outQueue) {
  QZWEventArgs a = OnChannel(deviceId, channelId, nullptr);
  a.stamps = timestamps;
  a.listStart = start;
  a.listCount = n;
  return QueueEventForm(kEventForms[EVENT_FORM_DELETE], a, outQueue);
}

// The two index pages differ in the key of their time and in maxOffset.
static QZWEventArgs IndexArgs(const QZWEventIndexPage& page, const char* shareId) {
  QZWEventArgs a = OnChannel(page.deviceId, page.channelId, shareId);
  a.timestamp = page.timestamp;
  a.start = page.start;
  a.fromTimestamp = page.startTimestamp;
  a.maxOffset = page.maxOffset;
  a.limit = page.limit;
  return a;
}

int QZWCommHLCloudService::GetEventIndexesByPage(const QZWEventIndexPage& page, const char* shareId,
                                                 RecordQueue* outQueue) {
  return QueueEventForm(kEventForms[EVENT_FORM_EVENT_INDEXES], IndexArgs(page, shareId), outQueue);
}

int QZWCommHLCloudService::GetAlarmIndexesByPage(const QZWEventIndexPage& page, const char* shareId,
                                                 RecordQueue* outQueue) {
  return QueueEventForm(kEventForms[EVENT_FORM_ALARM_INDEXES], IndexArgs(page, shareId), outQueue);
}

int QZWCommHLCloudService::GetAlarmImages(const char* deviceId, int channelId, int64_t alarmTimestamp,
                                          RecordQueue* outQueue) {
  QZWEventArgs a = OnChannel(deviceId, channelId, nullptr);
  a.timestamp = alarmTimestamp;
  return QueueEventForm(kEventForms[EVENT_FORM_ALARM_IMAGES], a, outQueue);
}

int QZWCommHLCloudService::GetFileAuths(const char* deviceId, int channelId, const char* const* urls, int count,
                                        const char* shareId, RecordQueue* outQueue) {
  QZWEventArgs a = OnChannel(deviceId, channelId, shareId);
  a.texts = urls;
  a.listCount = count;
  return QueueEventForm(kEventForms[EVENT_FORM_FILE_AUTHS], a, outQueue);
}
