// The cloud-storage event replies of the cloud-service request class: the
// days with events, a day's count, a page of events, the refused deletions,
// the frame indexes of an event or alarm, the alarm's recording and images,
// and the file authorisations. Every list reader takes the caller's room
// and says how many the reply listed; texts are cut to their fields.
#include "engine/comm/qzwcomm.h"

#include <stdlib.h>

#include <string>

#include "engine/requests/cloud_account/cloud_request_util.h"
#include "engine/requests/cloud_services/qzwcommhlcloudservice.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Each name is spelled as in the kEventForms row that sends the request. A reply's values are
// looked up by commId and comm together, so a name changed here alone would no longer match its
// request.
const char kCalendarComm[] = "getEventCalendar";
const char kCountComm[] = "getEventCountOfDate";
const char kListComm[] = "getEventListByPage";
const char kDeleteComm[] = "deleteEvents";
const char kEventIndexesComm[] = "getEventIndexesByPage";
const char kAlarmIndexesComm[] = "getAlarmIndexesByPage";
const char kAlarmImagesComm[] = "getAlarmImages";
const char kFileAuthsComm[] = "getFileAuths";

// One text of a reply (top level when group is null) cut to its field.
int ReadCutText(QZWCOMMUNICATION* engine, int commId, const char* comm, const char* group, int row, const char* key,
                char* out, size_t size) {
  // The text goes through a local string, so out is written only after a successful read; on -1
  // the caller's bytes stay as they were.
  std::string text;
  if (CloudGetReplyText(engine, commId, comm, group, row, key, &text) != 0) return -1;
  UtilCopyText(out, size, text.c_str());
  return 0;
}

// Element i of a top-level list of texts, cut to its field.
int ReadListText(QZWCOMMUNICATION* engine, int commId, const char* comm, int i, const char* key, char* out,
                 size_t size) {
  std::string text;
  if (engine->GetValueStringAt(&text, i, key, commId, comm) != 0) return -1;
  UtilCopyText(out, size, text.c_str());
  return 0;
}

// A time given as decimal text; an empty text is 0.
int ReadStampText(QZWCOMMUNICATION* engine, int commId, const char* comm, const char* group, int row,
                  const char* key, int64_t* out) {
  std::string text;
  // A failed read returns before *out is touched, so the caller keeps its old value; only a text
  // that was read replaces it.
  if (CloudGetReplyText(engine, commId, comm, group, row, key, &text) != 0) return -1;
  *out = strtoll(text.c_str(), nullptr, 10);
  return 0;
}

// How many entries a reader takes: the reply's count, at most capacity.
int TakenCount(int listed, int capacity) {
  // A negative count becomes 0, so the callers' loops do not run. With capacity 5, a listed 12
  // gives 5, a listed 3 gives 3 and a listed -1 gives 0. The result is never negative because
  // ListArgsOk has already refused a negative capacity.
  if (listed < 0) listed = 0;
  return listed < capacity ? listed : capacity;
}

// A null array passes only with capacity 0, which lets a caller ask for the number listed without
// taking an entry. The count pointer is required in every case, since the readers write it
// unconditionally.
bool ListArgsOk(const void* out, int capacity, const int* count) {
  return count != nullptr && capacity >= 0 && (capacity == 0 || out != nullptr);
}

// The texts of one top-level list of a reply.
int ReadTextList(QZWCOMMUNICATION* engine, int commId, const char* comm, const char* key, char* out, size_t size,
                 int capacity, int* count) {
  // The count handed back is what the reply lists, not what was copied: with 12 listed and
  // capacity 5, *count is 12 and five rows are filled. A caller must therefore bound its own loop
  // by its capacity as well.
  const int listed = engine->GetValueCount(key, commId, comm);
  *count = listed > 0 ? listed : 0;
  int r = 0;
  // The caller's two-dimensional array is walked as flat bytes, row i starting at i * size, so
  // size must equal the array's row length. One failed row turns the result to -1 but the later
  // rows are still read, and the failed row keeps its old content.
  for (int i = 0; i < TakenCount(listed, capacity); ++i) r |= ReadListText(engine, commId, comm, i, key, out + i * size, size);
  return r;
}

// The order is tied to the numbers array in ReadIndexEntries, which pairs key k with field k. A
// row of 12 bytes holds at most 11 characters and the terminator; a longer key needs a wider row.
const char kIndexKeys[][12] = {"timestamps", "offsets", "sizes", "frameTypes"};

// The frame indexes of an event or alarm page: entry i from the parallel
// lists of the reply.
int ReadIndexEntries(QZWCOMMUNICATION* engine, const char* comm, QZWCloudStorageIndex_s* entries, int capacity,
                     int* count, int commId) {
  // The timestamps list alone decides how many entries there are; the other five lists are read at
  // the same positions.
  const int listed = engine->GetValueCount("timestamps", commId, comm);
  *count = listed > 0 ? listed : 0;
  int r = 0;
  for (int i = 0; i < TakenCount(listed, capacity); ++i) {
    QZWCloudStorageIndex_s* e = &entries[i];
    // Must stay in the order of kIndexKeys: k = 1 reads "offsets" into e->offset. Swapping two
    // entries in one array only would still compile and would fill the wrong fields.
    int32_t* numbers[] = {&e->timestamp, &e->offset, &e->size, &e->frameType};
    for (size_t k = 0; k < sizeof(kIndexKeys) / sizeof(kIndexKeys[0]); ++k) {
      // Any nonzero result is turned into -1 before the OR, so r can only end as 0 or -1, whatever
      // code the engine returns.
      r |= engine->GetValueIntAt(numbers[k], i, kIndexKeys[k], commId, comm) == 0 ? 0 : -1;
    }
    r |= ReadListText(engine, commId, comm, i, "urls", e->url, sizeof(e->url));
    r |= ReadListText(engine, commId, comm, i, "auths", e->auth, sizeof(e->auth));
  }
  return r;
}

}  // namespace

int QZWCommHLCloudService::OnGetEventCalendar(char (*dates)[QZW_EVENT_DATE_BYTES], int capacity, int* count,
                                              int commId) {
  if (pComm == nullptr || !ListArgsOk(dates, capacity, count)) return -1;
  // dates may be null here only when capacity is 0; the test avoids indexing a null array, and the
  // reader then sets *count without writing a row.
  return ReadTextList(pComm, commId, kCalendarComm, "dateList", dates != nullptr ? dates[0] : nullptr,
                      QZW_EVENT_DATE_BYTES, capacity, count);
}

int QZWCommHLCloudService::OnGetEventCountOfDate(int* count, int commId) {
  if (pComm == nullptr || count == nullptr) return -1;
  return CloudGetReplyInt(pComm, commId, kCountComm, nullptr, -1, "count", count) == 0 ? 0
                                                                                                              : -1;
}

int QZWCommHLCloudService::OnGetEventListByPage(QZWCloudStorageEvent_s* records, int capacity, int* count,
                                                int64_t* nextTimestamp, int commId) {
  // nextTimestamp is required even when capacity is 0, because it is read whether or not an event
  // is taken.
  if (pComm == nullptr || nextTimestamp == nullptr || !ListArgsOk(records, capacity, count)) return -1;
  const char* comm = kListComm;
  const char* group = "eventList";
  // A failure here does not stop the page: the events are still read and *count is still set, so a
  // return of -1 can come with usable records.
  int r = ReadStampText(pComm, commId, comm, nullptr, -1, "nextTimestamp", nextTimestamp);
  const int listed = pComm->GetGroupValueCount("timestamp", group, commId, comm);
  *count = listed > 0 ? listed : 0;
  for (int i = 0; i < TakenCount(listed, capacity); ++i) {
    QZWCloudStorageEvent_s* e = &records[i];
    r |= ReadStampText(pComm, commId, comm, group, i, "timestamp", &e->timestamp);
    r |= ReadCutText(pComm, commId, comm, group, i, "baseUrl", e->baseUrl, sizeof(e->baseUrl));
    r |= ReadCutText(pComm, commId, comm, group, i, "snapshotUrl", e->snapshotUrl, sizeof(e->snapshotUrl));
    r |= CloudGetReplyInt(pComm, commId, comm, group, i, "duration", &e->duration) == 0 ? 0 : -1;
    r |= CloudGetReplyInt(pComm, commId, comm, group, i, "eventType", &e->eventType) == 0 ? 0 : -1;
    r |= ReadCutText(pComm, commId, comm, group, i, "encryptionKey", e->encryptionKey, sizeof(e->encryptionKey));
    r |= ReadStampText(pComm, commId, comm, group, i, "fileSize", &e->fileSize);
    // The reply is not asked for this field; setting it clears whatever a reused record held. The
    // fields above, by contrast, keep their old value when their read fails.
    e->keyKind = 0;
  }
  return r;
}

int QZWCommHLCloudService::OnDeleteEvents(char (*failed)[QZW_EVENT_STAMP_TEXT_BYTES], int capacity, int* count,
                                          int commId) {
  if (pComm == nullptr || !ListArgsOk(failed, capacity, count)) return -1;
  // The refused times stay decimal text, one per row, and are not turned back into numbers.
  return ReadTextList(pComm, commId, kDeleteComm, "failedTimestampList",
                      failed != nullptr ? failed[0] : nullptr, QZW_EVENT_STAMP_TEXT_BYTES, capacity, count);
}

// The index where the next page of frame indexes starts.
static int ReadNextIndex(QZWCOMMUNICATION* engine, const char* comm, int* nextIndex, int commId) {
  if (engine == nullptr || nextIndex == nullptr) return -1;
  // Group null with row -1 addresses the reply's top level, beside the parallel lists that
  // ReadIndexEntries walks.
  return CloudGetReplyInt(engine, commId, comm, nullptr, -1, "nextIndex", nextIndex) == 0 ? 0 : -1;
}

int QZWCommHLCloudService::OnGetEventIndexesByPageNext(int* nextIndex, int commId) {
  return ReadNextIndex(pComm, kEventIndexesComm, nextIndex, commId);
}

int QZWCommHLCloudService::OnGetAlarmIndexesByPageNext(int* nextIndex, int commId) {
  return ReadNextIndex(pComm, kAlarmIndexesComm, nextIndex, commId);
}

// Reads the same reply as OnGetEventIndexesByPageNext under the same commId; neither depends on
// the other having run.
int QZWCommHLCloudService::OnGetEventIndexesByPageEntries(QZWCloudStorageIndex_s* entries, int capacity, int* count,
                                                          int commId) {
  if (pComm == nullptr || !ListArgsOk(entries, capacity, count)) return -1;
  return ReadIndexEntries(pComm, kEventIndexesComm, entries, capacity, count, commId);
}

int QZWCommHLCloudService::OnGetAlarmIndexesByPageEntries(QZWCloudStorageIndex_s* entries, int capacity, int* count,
                                                          int commId) {
  if (pComm == nullptr || !ListArgsOk(entries, capacity, count)) return -1;
  return ReadIndexEntries(pComm, kAlarmIndexesComm, entries, capacity, count, commId);
}

// Fills the recording's own values from the reply whose frames OnGetAlarmIndexesByPageEntries
// reads. The record's timestamp, snapshotUrl and keyKind are left as the caller had them.
int QZWCommHLCloudService::OnGetAlarmIndexesByPage(QZWCloudStorageEvent_s* record, int commId) {
  if (pComm == nullptr || record == nullptr) return -1;
  const char* comm = kAlarmIndexesComm;
  int r = ReadCutText(pComm, commId, comm, nullptr, -1, "baseUrl", record->baseUrl, sizeof(record->baseUrl));
  r |= CloudGetReplyInt(pComm, commId, comm, nullptr, -1, "duration", &record->duration) == 0 ? 0 : -1;
  r |= ReadCutText(pComm, commId, comm, nullptr, -1, "encryptionKey", record->encryptionKey,
                   sizeof(record->encryptionKey));
  // These two are set even when a read above failed; -1 marks the file size as not given, distinct
  // from a size of 0.
  record->eventType = 0;
  record->fileSize = -1;
  return r;
}

int QZWCommHLCloudService::OnGetAlarmImages(int commId, char* snapshotUrl, char* liveUrl) {
  if (pComm == nullptr) return -1;
  const char* comm = kAlarmImagesComm;
  int r = 0;
  // Either address may be skipped by passing null; with both null nothing is read and the result
  // is 0. A bare char* carries no size, so each buffer must have at least the bytes of its
  // constant.
  if (snapshotUrl != nullptr)
    r |= ReadCutText(pComm, commId, comm, nullptr, -1, "snapshotUrl", snapshotUrl, QZW_EVENT_SNAPSHOT_URL_BYTES);
  if (liveUrl != nullptr)
    r |= ReadCutText(pComm, commId, comm, nullptr, -1, "liveUrl", liveUrl, QZW_ALARM_LIVE_URL_BYTES);
  return r;
}

int QZWCommHLCloudService::OnGetFileAuths(char (*auths)[QZW_EVENT_INDEX_AUTH_BYTES], int capacity, int* count,
                                          int commId) {
  if (pComm == nullptr || !ListArgsOk(auths, capacity, count)) return -1;
  return ReadTextList(pComm, commId, kFileAuthsComm, "auths", auths != nullptr ? auths[0] : nullptr,
                      QZW_EVENT_INDEX_AUTH_BYTES, capacity, count);
}
