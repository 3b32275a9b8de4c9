// The visit-history and ring-history replies of the cloud-service request
// class: history pages, calendars, counts, refused deletions and rings.
#include "engine/comm/qzwcomm.h"

#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/requests/cloud_account/cloud_request_util.h"
#include "engine/requests/cloud_services/qzwcommhlcloudservice.h"
#include "engine/requests/cloud_services/qzwcommhlcloudservice_biz_reader.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Reads the history replies out of the engine by comm id and comm name. The two field tables map
// reply keys to record members for BizReadRows, and three helpers read a page, a calendar or a
// count; most of the reply methods only pass their comm name to one of them. Page and list reads
// OR their results, so one failed value does not stop the later reads, and a caller must look at
// the return value before relying on the records.
const BizReplyField kBizHistoryFields[] = {
    BIZ_FIELD("timestamp", BIZ_VALUE_LONG, QZWCloudStorageEvent_s, timestamp),
    BIZ_FIELD("videoTimestamp", BIZ_VALUE_LONG, QZWCloudStorageEvent_s, videoTimestamp),
    BIZ_FIELD("snapshotUrl", BIZ_VALUE_WHOLE_TEXT, QZWCloudStorageEvent_s, snapshotUrl),
    BIZ_FIELD("baseUrl", BIZ_VALUE_WHOLE_TEXT, QZWCloudStorageEvent_s, baseUrl),
    BIZ_FIELD("duration", BIZ_VALUE_INT, QZWCloudStorageEvent_s, duration),
    BIZ_FIELD("maxDuration", BIZ_VALUE_INT, QZWCloudStorageEvent_s, maxDuration),
    BIZ_FIELD("secretKeyId", BIZ_VALUE_WHOLE_TEXT, QZWCloudStorageEvent_s, encryptionKey),
    BIZ_FIELD("fileSize", BIZ_VALUE_DECIMAL_TEXT, QZWCloudStorageEvent_s, fileSize),
};

// A ring row has three values, and unlike a visit row none of them is adjusted after the read.
const BizReplyField kBizRingFields[] = {
    BIZ_FIELD("timestamp", BIZ_VALUE_LONG, QZWRingLog_s, timestamp),
    BIZ_FIELD("cloudStorageStatus", BIZ_VALUE_INT, QZWRingLog_s, cloudStorageStatus),
    BIZ_FIELD("snapshotUrl", BIZ_VALUE_WHOLE_TEXT, QZWRingLog_s, snapshotUrl),
};

int BizReadHistoryPage(QZWCOMMUNICATION* engine, int commId, const char* comm, QZWCloudStorageEvent_s* records,
                       int capacity, int* count, int64_t* nextTimestamp) {
  // The pointers are checked before the first read, so a refused call leaves the outputs
  // untouched; the loop below also dereferences count.
  if (engine == nullptr || nextTimestamp == nullptr || !BizListArgsOk(records, capacity, count)) return -1;
  // The null group and row -1 address a value of the reply itself, not of a list row. A failure
  // here is kept in r and the rows are still read.
  int r = BizReadLong(BizReplyPlace{engine, commId, comm, nullptr, -1}, "nextTimestamp", nextTimestamp);
  r |= BizReadRows(engine, commId, comm, "historyList", kBizHistoryFields, BizCountOf(kBizHistoryFields), records,
                   capacity, count);
  for (int i = 0; i < *count; ++i) {
    // A visit without its own length plays as long as its longest.
    if (records[i].duration < 1) records[i].duration = records[i].maxDuration;
    // No reply key supplies keyKind, so it is set by hand on each counted row, even if some read
    // failed.
    records[i].keyKind = 1;
  }
  return r;
}

// Dates are appended and the vector is not cleared first, so a caller who reuses one keeps the
// earlier entries in front.
int BizReadCalendar(QZWCOMMUNICATION* engine, int commId, const char* comm, std::vector<std::string>* dates) {
  if (engine == nullptr || dates == nullptr) return -1;
  // A count of zero or less skips the loop, and the call then returns 0 with nothing added.
  const int listed = engine->GetValueCount("dateList", commId, comm);
  int r = 0;
  for (int i = 0; i < listed; ++i) {
    std::string text;
    r |= engine->GetValueStringAt(&text, i, "dateList", commId, comm);
    // The fixed buffer limits a stored date to the size the history date type allows, whatever
    // length the service sends.
    char day[QZW_HISTORY_DATE_BYTES];
    UtilCopyText(day, sizeof(day), text.c_str());
    // An entry is added even when its read failed, so positions keep matching the reply's list;
    // the failure shows only in the return value.
    dates->push_back(day);
  }
  return r;
}

int BizReadCount(QZWCOMMUNICATION* engine, int commId, const char* comm, int* count) {
  if (engine == nullptr || count == nullptr) return -1;
  int32_t v = 0;
  // The value lands in a local first, so the caller's count changes only when the read succeeds.
  if (CloudGetReplyInt(engine, commId, comm, nullptr, -1, "count", &v) != 0) return -1;
  *count = v;
  return 0;
}

}  // namespace

// ---- visit and ring history ----

int QZWCommHLCloudService::OnGetHistoryByPage(int commId, QZWCloudStorageEvent_s* records, int capacity, int* count,
                                              int64_t* nextTimestamp) {
  return BizReadHistoryPage(pComm, commId, "getHistoryByPage", records, capacity, count, nextTimestamp);
}

int QZWCommHLCloudService::OnGetSingleVisitorHistoryByPage(int commId, int64_t* nextTimestamp,
                                                           QZWCloudStorageEvent_s* records, int capacity, int* count) {
  // This signature puts nextTimestamp before the records, the reverse of OnGetHistoryByPage; the
  // helper call restores the common order.
  return BizReadHistoryPage(pComm, commId, "getSingleVisitorHistoryByPage", records, capacity, count, nextTimestamp);
}

int QZWCommHLCloudService::OnGetHistoryCalendar(int commId, std::vector<std::string>* dates) {
  return BizReadCalendar(pComm, commId, "getHistoryCalendar", dates);
}

int QZWCommHLCloudService::OnGetSingleVisitorHistoryCalendar(int commId, std::vector<std::string>* dates) {
  return BizReadCalendar(pComm, commId, "getSingleVisitorHistoryCalendar", dates);
}

int QZWCommHLCloudService::OnGetVisitHistoryCountOfDate(int commId, int* count) {
  return BizReadCount(pComm, commId, "getHistoryCountOfDate", count);
}

int QZWCommHLCloudService::OnGetRingHistoryCountOfDate(int commId, int* count) {
  // Visit and ring counts share one comm name, because both requests go through
  // GetHistoryCountOfDate. Only the comm id tells the two replies apart, so each must be read with
  // the id of its own request.
  return BizReadCount(pComm, commId, "getHistoryCountOfDate", count);
}

int QZWCommHLCloudService::OnGetSingleVisitorHistoryCount(int commId, int* count) {
  return BizReadCount(pComm, commId, "getSingleVisitorHistoryCount", count);
}

int QZWCommHLCloudService::OnGetSingleVisitorHistoryCountOfDate(int commId, int* count) {
  return BizReadCount(pComm, commId, "getSingleVisitorHistoryCountOfDate", count);
}

int QZWCommHLCloudService::OnGetVisitorCountOfDate(int commId, int* count) {
  return BizReadCount(pComm, commId, "getVisitorCountOfDate", count);
}

int QZWCommHLCloudService::OnDeleteHistoryList(int commId, int64_t* timestamps, int capacity, int* count) {
  if (pComm == nullptr || !BizListArgsOk(timestamps, capacity, count)) return -1;
  const char comm[] = "deleteHistoryList";
  // The list holds the timestamps whose deletion failed, so it is the refused part and not the
  // deleted one. BizTaken works out from the listed count and the capacity how many are read.
  const int taken = BizTaken(pComm->GetValueCount("failedTimestampList", commId, comm), capacity);
  int r = 0;
  for (int i = 0; i < taken; ++i) r |= pComm->GetValueLongAt(&timestamps[i], i, "failedTimestampList", commId, comm);
  *count = taken;
  return r;
}

int QZWCommHLCloudService::OnGetHistoryListByPage(int commId, int64_t* nextTimestamp, int* count, QZWRingLog_s* records,
                                                  int capacity) {
  if (pComm == nullptr || nextTimestamp == nullptr || !BizListArgsOk(records, capacity, count)) return -1;
  const char comm[] = "getHistoryListByPage";
  int r = BizReadLong(BizReplyPlace{pComm, commId, comm, nullptr, -1}, "nextTimestamp", nextTimestamp);
  // The plain | evaluates both sides, so the rows are read even when nextTimestamp failed, and
  // either failure reaches the caller.
  return r | BizReadRows(pComm, commId, comm, "eventList", kBizRingFields, BizCountOf(kBizRingFields), records,
                         capacity, count);
}
