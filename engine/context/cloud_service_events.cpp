// The cloud-service context's event lists, calendars and visit history.
#include "engine/context/cloud_service_context.h"

#include <limits.h>
#include <string.h>
#include <time.h>

#include <algorithm>

#include "engine/context/ipc_result.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Selects one of the two event lists a channel record holds. FindEventByTime takes the same values
// from its callers, testing for 0 directly.
enum { kByTimeList = 0, kCloudStorageList = 1 };
// Selects the list that EventListOf returns. These values are separate from the ones above: 1
// means the visit history here, but the cloud storage list there.
enum { kSourceByTime = 0, kSourceVisitHistory = 1 };

// Appends in the order given and does not look for duplicates, so an event handed over twice is
// listed twice.
void AppendEvents(QZArrayList<QZWCloudStorageEvent_s>* list, const QZWCloudStorageEvent_s* events, int32_t count) {
  if (events == nullptr) return;
  for (int32_t i = 0; i < count; i++) list->AppendCopy(events[i]);
}

void CopyOut(std::vector<QZWCloudStorageEvent_s>* out, const QZArrayList<QZWCloudStorageEvent_s>& list) {
  for (int32_t i = 0; i < list.Count(); i++) out->push_back(*list.Get(i));
}

}  // namespace

// Empties one kind of list on every channel of every cloud storage device and leaves the other
// kind alone. Any value but kByTimeList selects the cloud storage lists. The cursors are not
// reset. Callers hold the lock.
void CloudServiceContext::ClearEventsOfAllChannels(int32_t whichList) {
  for (int32_t d = 0; d < cloudStorageDevices.Count(); d++) {
    QZArrayList<IPCChannelCloudInfo_s>& channels = cloudStorageDevices.Get(d)->channels;
    for (int32_t c = 0; c < channels.Count(); c++) {
      if (whichList == kByTimeList)
        channels.Get(c)->byTimeEvents.Clear();
      else
        channels.Get(c)->cloudStorageEvents.Clear();
    }
  }
}

int32_t CloudServiceContext::SetEventListByTime(const char* deviceId, int32_t channel,
                                                const QZWCloudStorageEvent_s* events, int32_t count, int64_t cursor,
                                                int32_t clear) {
  UtilMutexHold hold(&lock);
  // The clear reaches all channels, not just the one named, and runs before the lookup. A call for
  // an unknown channel therefore still empties the by-time lists, although it stores nothing.
  if (clear) ClearEventsOfAllChannels(kByTimeList);
  IPCChannelCloudInfo_s* record = FindChannelCloudInfo(deviceId, channel, CLOUD_SERVICE_STORAGE);
  if (record == nullptr) return IPC_OK;
  // The cursor is replaced on each call for a known channel, even when events is null, so it
  // belongs to the latest page while the list may hold several.
  record->byTimeCursor = cursor;
  AppendEvents(&record->byTimeEvents, events, count);
  return IPC_OK;
}

// Works as SetEventListByTime does, but on the channel's second list and its own cursor, so paging
// through one list does not disturb the other.
int32_t CloudServiceContext::SetCloudStorageEventList(const char* deviceId, int32_t channel,
                                                      const QZWCloudStorageEvent_s* events, int32_t count,
                                                      int64_t cursor, int32_t clear) {
  UtilMutexHold hold(&lock);
  if (clear) ClearEventsOfAllChannels(kCloudStorageList);
  IPCChannelCloudInfo_s* record = FindChannelCloudInfo(deviceId, channel, CLOUD_SERVICE_STORAGE);
  if (record == nullptr) return IPC_OK;
  record->cloudStorageCursor = cursor;
  AppendEvents(&record->cloudStorageEvents, events, count);
  return IPC_OK;
}

// Hands out the context's own list, not a copy. The caller must not free it, and later appends,
// clears and removals show through the pointer. Null means the channel has no storage record.
QZArrayList<QZWCloudStorageEvent_s>* CloudServiceContext::GetDayEventList(const char* deviceId, int32_t channel) {
  IPCChannelCloudInfo_s* record = FindChannelCloudInfo(deviceId, channel, CLOUD_SERVICE_STORAGE);
  return record != nullptr ? &record->byTimeEvents : nullptr;
}

// The result is byTimeCursor, which SetEventListByTime stores, and is not worked out from the
// events. -1 stands for an unknown channel.
int64_t CloudServiceContext::GetDayEventListTime(const char* deviceId, int32_t channel) {
  IPCChannelCloudInfo_s* record = FindChannelCloudInfo(deviceId, channel, CLOUD_SERVICE_STORAGE);
  return record != nullptr ? record->byTimeCursor : -1;
}

int64_t CloudServiceContext::GetCloudStorageEventCursor(const char* deviceId, int32_t channel) {
  IPCChannelCloudInfo_s* record = FindChannelCloudInfo(deviceId, channel, CLOUD_SERVICE_STORAGE);
  return record != nullptr ? record->cloudStorageCursor : -1;
}

// Appends to out without clearing it. An unknown channel also returns IPC_OK and adds nothing, so
// the result does not tell it apart from an empty list.
int32_t CloudServiceContext::CopyEventList(std::vector<QZWCloudStorageEvent_s>* out, const char* deviceId,
                                           int32_t channel) {
  if (out == nullptr) return IPC_ERR;
  UtilMutexHold hold(&lock);
  IPCChannelCloudInfo_s* record = FindChannelCloudInfo(deviceId, channel, CLOUD_SERVICE_STORAGE);
  if (record != nullptr) CopyOut(out, record->byTimeEvents);
  return IPC_OK;
}

int32_t CloudServiceContext::CopyCloudStorageEventList(std::vector<QZWCloudStorageEvent_s>* out,
                                                       const char* deviceId, int32_t channel) {
  if (out == nullptr) return IPC_ERR;
  UtilMutexHold hold(&lock);
  IPCChannelCloudInfo_s* record = FindChannelCloudInfo(deviceId, channel, CLOUD_SERVICE_STORAGE);
  if (record != nullptr) CopyOut(out, record->cloudStorageEvents);
  return IPC_OK;
}

int32_t CloudServiceContext::CopyEventListInRange(std::vector<QZWCloudStorageEvent_s>* out, const char* deviceId,
                                                  int32_t channel, int64_t from, int64_t to) {
  if (out == nullptr) return IPC_ERR;
  UtilMutexHold hold(&lock);
  IPCChannelCloudInfo_s* record = FindChannelCloudInfo(deviceId, channel, CLOUD_SERVICE_STORAGE);
  if (record == nullptr) return IPC_OK;
  for (int32_t i = 0; i < record->byTimeEvents.Count(); i++) {
    const QZWCloudStorageEvent_s* e = record->byTimeEvents.Get(i);
    // Both bounds are inclusive and only the start of an event is tested. For 1000 to 2000, an
    // event starting at 2000 is copied, while one that starts at 900 and lasts 500 is not.
    if (from <= e->timestamp && e->timestamp <= to) out->push_back(*e);
  }
  return IPC_OK;
}

namespace {

// Looks for an exact timestamp and returns the index of the first match. On a miss it returns -1
// and leaves out untouched; out may be null when only the index is wanted.
int32_t FindStamp(const QZArrayList<QZWCloudStorageEvent_s>& list, int64_t time, QZWCloudStorageEvent_s* out) {
  for (int32_t i = 0; i < list.Count(); i++) {
    if (list.Get(i)->timestamp == time) {
      if (out != nullptr) *out = *list.Get(i);
      return i;
    }
  }
  return -1;
}

}  // namespace

int32_t CloudServiceContext::FindEventByTime(QZWCloudStorageEvent_s* outEvent, const char* deviceId,
                                             int32_t channel, int64_t time, int32_t whichList) {
  UtilMutexHold hold(&lock);
  IPCChannelCloudInfo_s* record = FindChannelCloudInfo(deviceId, channel, CLOUD_SERVICE_STORAGE);
  if (record == nullptr) return -1;
  // The index returned belongs to the list that was searched and has no meaning in the other one.
  // Any whichList but 0 searches the cloud storage list.
  return FindStamp(whichList == 0 ? record->byTimeEvents : record->cloudStorageEvents, time, outEvent);
}

int32_t CloudServiceContext::GetVisitHistoryEvent(QZWCloudStorageEvent_s* outEvent, int64_t time) {
  UtilMutexHold hold(&lock);
  return FindStamp(visitHistoryEvents, time, outEvent);
}

// The visit history is one list for the whole context, so deviceId and channel are ignored for it.
// Null comes back for an unknown source or channel. The pointer is to the live list, so callers
// hold the lock while using it.
QZArrayList<QZWCloudStorageEvent_s>* CloudServiceContext::EventListOf(const char* deviceId, int32_t channel,
                                                                      int32_t source) {
  if (source == kSourceVisitHistory) return &visitHistoryEvents;
  if (source != kSourceByTime) return nullptr;
  IPCChannelCloudInfo_s* record = FindChannelCloudInfo(deviceId, channel, CLOUD_SERVICE_STORAGE);
  return record != nullptr ? &record->byTimeEvents : nullptr;
}

// Needs a list in ascending time order. With events covering 1000 to 1500 and 2000 to 2600, time
// 500 snaps to 1000 and gives index 0, 1500 snaps to 2000 and gives 1, and 2600 gives -1.
int32_t CloudServiceContext::FindEventAtTime(const char* deviceId, int32_t channel, int64_t time,
                                             QZWCloudStorageEvent_s* outEvent, int32_t source) {
  if (outEvent == nullptr) return -1;
  UtilMutexHold hold(&lock);
  QZArrayList<QZWCloudStorageEvent_s>* list = EventListOf(deviceId, channel, source);
  if (list == nullptr) return -1;
  // Marks outEvent as not found before the search; a hit overwrites the whole record. The earlier
  // returns, such as for an unknown channel, leave outEvent as it was.
  outEvent->timestamp = -1;
  // The lowest possible value makes the gap before the first event open-ended, so any earlier time
  // snaps to the first event.
  int64_t previousEnd = INT64_MIN;
  for (int32_t i = 0; i < list->Count(); i++) {
    const QZWCloudStorageEvent_s* e = list->Get(i);
    int64_t start = e->timestamp;
    int64_t end = start + e->duration;
    // A time in the gap before an event snaps to that event's start. The
    // gap begins at the previous end itself (an event covers [start, end)),
    // so a time right at an event's end moves on to the next one.
    if (time < start && time >= previousEnd) time = start;
    // Must follow the gap test, which needs the end of the event before this one. An event of zero
    // duration contains no time, so a time snapped to it carries on to the next event.
    previousEnd = end;
    if (start <= time && time < end) {
      *outEvent = *e;
      return i;
    }
  }
  return -1;
}

// Steps from the event the caller holds to the one after it, and returns its index or -1 at the
// end. The caller's index is only a hint, checked against the timestamp in inOutEvent. The client
// tag is used only in the log lines.
int32_t CloudServiceContext::NextEvent(const char* deviceId, int32_t channel, int32_t index,
                                       QZWCloudStorageEvent_s* inOutEvent, int32_t source, const void* clientTag) {
  if (inOutEvent == nullptr) return -1;
  UtilMutexHold hold(&lock);
  QZArrayList<QZWCloudStorageEvent_s>* list = EventListOf(deviceId, channel, source);
  if (list == nullptr) return -1;
  // A negative index asks for the first event, whatever timestamp inOutEvent carries.
  if (index < 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "CSClientAA(0x%p): return the first index", clientTag);
    index = 0;
  } else {
    const QZWCloudStorageEvent_s* at = list->Get(index);
    // The index is trusted only if the entry there still has the caller's timestamp, since the
    // list may have changed between calls.
    if (at != nullptr && at->timestamp == inOutEvent->timestamp) {
      index++;
    } else {
      // Falls back to the first event later than the caller's. If 2000 is removed from 1000, 2000,
      // 3000, 4000, a caller holding index 2 and 3000 now finds 4000 there; the scan returns index
      // 2, so nothing is skipped. This relies on ascending order, and -1 stays if no event is
      // later.
      index = -1;
      for (int32_t i = 0; i < list->Count(); i++) {
        if (list->Get(i)->timestamp > inOutEvent->timestamp) {
          index = i;
          break;
        }
      }
    }
  }
  // Catches a step past the last event, an empty list and a failed scan. inOutEvent is not changed
  // in these cases, so the caller keeps its position.
  if (index < 0 || index >= list->Count()) return -1;
  *inOutEvent = *list->Get(index);
  // Timestamps are in milliseconds, while localtime_r takes whole seconds. The conversion serves
  // only the log line.
  time_t seconds = static_cast<time_t>(inOutEvent->timestamp / 1000);
  struct tm local {};
  char when[64] = "";
  // If the conversion fails, the text stays empty and the event is still logged and returned.
  if (localtime_r(&seconds, &local) != nullptr) strftime(when, sizeof(when), "%c", &local);
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "CSClientAA(0x%p): EVENT(%d) the next event is %lld(%s)\n", clientTag,
         index, static_cast<long long>(inOutEvent->timestamp), when);
  return index;
}

// Removes each event whose timestamp is listed from both lists of the channel. The visit history
// and the calendar dates are not touched. An unknown channel or an empty request returns IPC_OK.
int32_t CloudServiceContext::RemoveCloudEvents(const char* deviceId, int32_t channel, const int64_t* timeStamps,
                                               int32_t count) {
  UtilMutexHold hold(&lock);
  IPCChannelCloudInfo_s* record = FindChannelCloudInfo(deviceId, channel, CLOUD_SERVICE_STORAGE);
  if (record == nullptr || timeStamps == nullptr || count <= 0) return IPC_OK;
  for (QZArrayList<QZWCloudStorageEvent_s>* list : {&record->byTimeEvents, &record->cloudStorageEvents}) {
    // Walks from the end so that a removal shifts only entries already checked; going forward, the
    // entry after a removed one would be skipped.
    for (int32_t i = list->Count() - 1; i >= 0; i--) {
      if (std::find(timeStamps, timeStamps + count, list->Get(i)->timestamp) != timeStamps + count)
        list->RemoveAt(i);
    }
  }
  return IPC_OK;
}

// Puts events in the ascending order that FindEventAtTime and NextEvent depend on. Events with
// equal timestamps may end up in any order among themselves.
int32_t CloudServiceContext::SortEvents(QZArrayList<QZWCloudStorageEvent_s>* list, int32_t low, int32_t high) {
  if (list == nullptr) return IPC_ERR;
  // An introsort: a list that comes in order (the usual case, pages come
  // sorted) costs n log n and no deep recursion.
  return list->QuickSort(low, high, [](const QZWCloudStorageEvent_s& a, const QZWCloudStorageEvent_s& b) {
    // The comparison must stay strict: a sort needs equal elements to compare false both ways.
    return a.timestamp < b.timestamp;
  });
}

// Replaces the calendar month by month: listed dates of any month that appears in the new dates
// are dropped, and other months are kept. A null or empty array therefore changes nothing.
int32_t CloudServiceContext::SetEventCalendarDates(const char* deviceId, int32_t channel, const IPCCloudDate_s* dates,
                                                   int32_t count) {
  UtilMutexHold hold(&lock);
  IPCChannelCloudInfo_s* record = FindChannelCloudInfo(deviceId, channel, CLOUD_SERVICE_STORAGE);
  if (record == nullptr || dates == nullptr || count <= 0) return IPC_OK;
  QZArrayList<IPCCloudDate_s>& listed = record->calendarDates;
  for (int32_t g = 0; g < count; g++) {
    for (int32_t i = listed.Count() - 1; i >= 0; i--) {
      // Only the leading month part of the text is compared, so one new date removes all listed
      // days of its month.
      if (strncmp(listed.Get(i)->date, dates[g].date, IPC_CLOUD_DATE_MONTH_CHARS) == 0) listed.RemoveAt(i);
    }
  }
  // Adding is a separate pass on purpose. In a single pass, the second new date of a month would
  // remove the first one just added.
  for (int32_t g = 0; g < count; g++) {
    IPCCloudDate_s copy{};
    UtilCopyTextN(copy.date, sizeof(copy.date), dates[g].date, sizeof(dates[g].date));
    listed.AppendCopy(copy);
  }
  return IPC_OK;
}

int32_t CloudServiceContext::CopyEventCalendarDates(std::vector<IPCCloudDate_s>* out, const char* deviceId,
                                                    int32_t channel) {
  if (out == nullptr) return IPC_ERR;
  UtilMutexHold hold(&lock);
  IPCChannelCloudInfo_s* record = FindChannelCloudInfo(deviceId, channel, CLOUD_SERVICE_STORAGE);
  if (record == nullptr) return IPC_OK;
  // Dates are added after what out already holds, in stored order.
  for (int32_t i = 0; i < record->calendarDates.Count(); i++) out->push_back(*record->calendarDates.Get(i));
  return IPC_OK;
}

// Compares the whole date text, so date must be written exactly as the stored dates are; a month
// alone does not match a day. Unknown channels and null dates give 0.
int32_t CloudServiceContext::HasEventOnDate(const char* deviceId, int32_t channel, const char* date) {
  if (date == nullptr) return 0;
  IPCChannelCloudInfo_s* record = FindChannelCloudInfo(deviceId, channel, CLOUD_SERVICE_STORAGE);
  if (record == nullptr) return 0;
  for (int32_t i = 0; i < record->calendarDates.Count(); i++)
    if (strcmp(record->calendarDates.Get(i)->date, date) == 0) return 1;
  return 0;
}

// With clear set and null events, the history is simply emptied. The dates kept by
// SetVisitHistoryDates are a separate list and do not follow this one.
int32_t CloudServiceContext::SetVisitHistoryList(const QZWCloudStorageEvent_s* events, int32_t count, int32_t clear) {
  UtilMutexHold hold(&lock);
  if (clear) visitHistoryEvents.Clear();
  AppendEvents(&visitHistoryEvents, events, count);
  return IPC_OK;
}

int32_t CloudServiceContext::SetVisitHistoryDates(const std::vector<std::string>& dates) {
  UtilMutexHold hold(&lock);
  // The whole list is replaced on each call, not month by month as in SetEventCalendarDates, so an
  // empty vector leaves no dates.
  visitHistoryDates.Clear();
  for (const std::string& text : dates) {
    IPCVisitHistoryDate_s copy{};
    UtilCopyText(copy.date, sizeof(copy.date), text.c_str());
    visitHistoryDates.AppendCopy(copy);
  }
  return IPC_OK;
}

// Answers from the stored dates alone, without looking at visitHistoryEvents, and needs an exact
// text match.
int32_t CloudServiceContext::HasVisitHistoryOnDate(const char* date) {
  if (date == nullptr) return 0;
  for (int32_t i = 0; i < visitHistoryDates.Count(); i++)
    if (strcmp(visitHistoryDates.Get(i)->date, date) == 0) return 1;
  return 0;
}
