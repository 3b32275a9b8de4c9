// The visitor and face-album replies of the cloud-service request class:
// visitor pages, one visitor, the comparison type, the results of a batch
// put on or taken off a comparison or watch list, and the alarm settings.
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

// Reads the stored replies of the visitor requests into structs and buffers the caller owns. Each
// method picks its reply by commId and a fixed request name, which must stay equal to the name the
// request was queued under. The shared readers do the parsing: one for visitor pages, one that
// fills rows from a field table such as this one, and CloudGetReplyInt for single numbers. No
// state is kept here beyond the use of pComm.
const BizReplyField kBizResultFields[] = {
    BIZ_FIELD("visitorId", BIZ_VALUE_WHOLE_TEXT, QZWVisitorResult_s, visitorId),
    BIZ_FIELD("errorCode", BIZ_VALUE_LONG, QZWVisitorResult_s, errorCode),
};

// Shared by the replies that list one result per visitor; callers differ only in the request name
// and in the group that holds the rows. Capacity counts rows of results, and count receives the
// number of rows through BizReadRows.
int BizReadResults(QZWCOMMUNICATION* engine, int commId, const char* comm, const char* group,
                   QZWVisitorResult_s* results, int capacity, int* count) {
  // Checked here so that the watch list methods can pass their arguments straight through.
  if (engine == nullptr || !BizListArgsOk(results, capacity, count)) return -1;
  return BizReadRows(engine, commId, comm, group, kBizResultFields, BizCountOf(kBizResultFields), results, capacity,
                     count);
}

}  // namespace

// ---- visitors ----

int QZWCommHLCloudService::OnGetVisitorListByPage(int commId, int* count, QZWVisitor_s* records, int capacity,
                                                  char* nextSequenceId) {
  // The arguments are reordered on the way: this method takes count first and nextSequenceId last,
  // while the page reader wants nextSequenceId before the records and count at the end.
  return BizReadVisitorPage(pComm, commId, "getVisitorListByPage", nextSequenceId, records, capacity, count);
}

// Differs from the other page replies only in the request name; the argument checks are left to
// BizReadVisitorPage.
int QZWCommHLCloudService::OnGetVisitorListOfComparisonByPage(int commId, char* nextSequenceId, QZWVisitor_s* records,
                                                              int capacity, int* count) {
  return BizReadVisitorPage(pComm, commId, "getVisitorListOfComparisonByPage", nextSequenceId, records, capacity,
                            count);
}

int QZWCommHLCloudService::OnGetVisitorListFromHistoryByPage(int commId, char* nextSequenceId, QZWVisitor_s* records,
                                                             int capacity, int* count) {
  return BizReadVisitorPage(pComm, commId, "getVisitorListFromHistoryByPage", nextSequenceId, records, capacity, count);
}

int QZWCommHLCloudService::OnGetVisitorListFromHistoryOfDateByPage(int commId, char* nextSequenceId,
                                                                   QZWVisitor_s* records, int capacity, int* count) {
  return BizReadVisitorPage(pComm, commId, "getVisitorListFromHistoryOfDateByPage", nextSequenceId, records, capacity,
                            count);
}

// The record is cleared before the read, so a caller loses its earlier content even when the read
// then fails.
int QZWCommHLCloudService::OnGetVisitorInfo(int commId, QZWVisitor_s* record) {
  if (pComm == nullptr || record == nullptr) return -1;
  *record = QZWVisitor_s{};
  return BizReadRecord(BizReplyPlace{pComm, commId, "getVisitorInfo", nullptr, -1}, kBizVisitorFields,
                       kBizVisitorFieldCount, record);
}

int QZWCommHLCloudService::OnGetComparisonType(int commId, int* activeComparisonType) {
  if (activeComparisonType == nullptr || pComm == nullptr) return -1;
  // Read into a local first, so the caller's value stays as it was when the reply has no such
  // number.
  int32_t type = 0;
  if (CloudGetReplyInt(pComm, commId, "getComparisonType", nullptr, -1, "activeComparisonType", &type) != 0) {
    return -1;
  }
  *activeComparisonType = type;
  return 0;
}

// Reads two independent parts of one reply: the number maxAddedNum, which is required, and the
// result rows, which are optional. With null results the rows are skipped and count is not
// written.
int QZWCommHLCloudService::OnAddVisitorListIntoComparison(int commId, QZWVisitorResult_s* results, int capacity,
                                                          int* count, int* maxAddedNum) {
  if (pComm == nullptr || maxAddedNum == nullptr) return -1;
  const char comm[] = "addVisitorListIntoComparison";
  int32_t most = 0;
  int r = CloudGetReplyInt(pComm, commId, comm, nullptr, -1, "maxAddedNum", &most) == 0 ? 0 : -1;
  if (r == 0) *maxAddedNum = most;
  if (results == nullptr) return r;
  // The rows are read even when maxAddedNum was missing. The OR keeps either failure: with r at -1
  // and a row read of 0 the method returns -1, although results and count may already be filled.
  return r | BizReadResults(pComm, commId, comm, "addResultList", results, capacity, count);
}

// Each row is one id buffer of QZW_VISITOR_ID_BYTES, so capacity counts ids and not bytes. The ids
// come from failedVisitorIdList: a filled row is an id the reply lists as failed, not one that was
// removed.
int QZWCommHLCloudService::OnDeleteVisitorListFromComparison(int commId, char (*visitorIds)[QZW_VISITOR_ID_BYTES],
                                                             int capacity, int* count) {
  if (pComm == nullptr || !BizListArgsOk(visitorIds, capacity, count)) return -1;
  return BizReadIdList(pComm, commId, "deleteVisitorListFromComparison", "failedVisitorIdList", visitorIds, capacity,
                       count);
}

int QZWCommHLCloudService::OnAddWatchedVisitorList(int commId, QZWVisitorResult_s* results, int capacity, int* count) {
  return BizReadResults(pComm, commId, "addWatchedVisitorList", "addResultList", results, capacity, count);
}

// The group here is cancelResultList, while both add replies use addResultList; the row layout is
// the same for all three.
int QZWCommHLCloudService::OnCancelWatchedVisitorList(int commId, QZWVisitorResult_s* results, int capacity,
                                                      int* count) {
  return BizReadResults(pComm, commId, "cancelWatchedVisitorList", "cancelResultList", results, capacity, count);
}

// The visit and the ring alarm replies share the name getAlarmConfig, so only commId tells them
// apart. Passing the id of a ring request here would read the ring service's switch.
int QZWCommHLCloudService::OnGetVisitAlarmConfig(int commId, QZWVisitAlarmConfig_s* config) {
  if (pComm == nullptr || config == nullptr) return -1;
  CloudGetReplyInt(pComm, commId, "getAlarmConfig", nullptr, -1, "isEnabled", &config->isEnabled);
  return CloudGetReplyInt(pComm, commId, "getAlarmConfig", nullptr, -1, "activeComparisonType",
                          &config->activeComparisonType) == 0
             ? 0
             : -1;
}

int QZWCommHLCloudService::OnGetRingAlarmConfig(int commId, int* isEnabled) {
  if (pComm == nullptr || isEnabled == nullptr) return -1;
  // The local keeps isEnabled untouched on failure, so the caller can hold a default in it.
  int32_t v = 0;
  if (CloudGetReplyInt(pComm, commId, "getAlarmConfig", nullptr, -1, "isEnabled", &v) != 0) return -1;
  *isEnabled = v;
  return 0;
}
