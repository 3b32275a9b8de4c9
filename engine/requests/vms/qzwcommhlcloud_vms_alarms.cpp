// The VMS alarm message and event type requests of the cloud request
// class: thin entries over the family's rows and their readers.
#include "engine/requests/cloud_account/qzwcommhlcloud.h"

#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include <cjson/cJSON.h>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_account/cloud_request_util.h"
#include "engine/requests/vms/vms_reply_read.h"
#include "engine/requests/vms/vms_request_table.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Sends the alarm and event type requests and turns their replies into records. A request packs
// its arguments into a VmsArgs for VmsSend, except the paged query, which stores its values under
// a comm id itself. The matching reader takes the comm id of the reply, looks the values up under
// the comm name of a request row and appends to the caller's list. Both alarm lists go through one
// JSON element reader, while event types are read row by row from the engine. A reader that fails
// midway leaves the records appended so far in the list.
const VmsField kAlarmTexts[] = {
    VMS_FIELD(QZWAlarm_s, sourceName, VMS_FIELD_TEXT),
    VMS_FIELD(QZWAlarm_s, type, VMS_FIELD_TEXT),
    VMS_FIELD(QZWAlarm_s, sitePath, VMS_FIELD_TEXT),
};

// OnGetAlarmEventTypes passes the length of this table as a literal 3, so the two must change
// together.
const VmsField kTypeFields[] = {
    VMS_FIELD(QZWAlarmType_s, code, VMS_FIELD_INT),
    VMS_FIELD(QZWAlarmType_s, categories, VMS_FIELD_INT),
    VMS_FIELD(QZWAlarmType_s, name, VMS_FIELD_TEXT),
};

// A 64-bit value that may come as a number or as decimal digits (an id
// beyond a double's precision comes as text).
int64_t Int64OrText(const cJSON* parent, const char* key, int64_t fallback) {
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(parent, key);
  // Text goes straight to 64 bits without passing through a double: "9007199254740993" keeps its
  // last digit, which a double would round away. Text without leading digits gives 0 here, not the
  // fallback.
  if (cJSON_IsString(item) && item->valuestring != nullptr) return (int64_t)strtoll(item->valuestring, nullptr, 10);
  return VmsJsonInt64(parent, key, fallback);
}

// Builds one alarm from its JSON element. It cannot fail: numbers that are missing take the
// fallbacks given here, and fields not set below stay zero from the initialisation.
QZWAlarm_s ReadAlarm(const cJSON* item) {
  QZWAlarm_s a{};
  a.id = Int64OrText(item, "id", -1);
  a.siteId = VmsJsonInt64(item, "siteId", -1);
  a.time = VmsJsonInt64(item, "time", -1);
  a.sourceId = VmsJsonInt64(item, "sourceId", -1);
  a.typeCode = VmsJsonInt64(item, "typeCode", -1);
  a.sourceType = VmsJsonInt(item, "sourceType", -1);
  a.channelNum = VmsJsonInt(item, "channelNum", -1);
  const cJSON* fileKey = cJSON_GetObjectItemCaseSensitive(item, "fileKey");
  const cJSON* uuid = cJSON_GetObjectItemCaseSensitive(item, "storageUuid");
  // fileKey wins when both keys are present. storageKind 1 tells the user of the record that the
  // field holds a storageUuid instead; it stays 0 when neither key is there, and the text is then
  // empty.
  if (cJSON_IsString(fileKey)) {
    UtilCopyText(a.fileKey, sizeof(a.fileKey), fileKey->valuestring);
  } else if (cJSON_IsString(uuid)) {
    UtilCopyText(a.fileKey, sizeof(a.fileKey), uuid->valuestring);
    a.storageKind = 1;
  }
  VmsReadJsonFields(item, kAlarmTexts, sizeof(kAlarmTexts) / sizeof(kAlarmTexts[0]), &a);
  a.readMark = VmsJsonInt(item, "readMark", 0);
  const cJSON* resources = cJSON_GetObjectItemCaseSensitive(item, "resources");
  // Just the first resource is kept. A first element that is not a string becomes
  // QZW_VMS_NO_RESOURCE, but an empty or missing array leaves the text empty, a difference
  // OnGetAlarmMessagePage relies on.
  if (cJSON_IsArray(resources) && resources->child != nullptr) {
    const cJSON* first = resources->child;
    UtilCopyText(a.resource, sizeof(a.resource),
                 cJSON_IsString(first) && first->valuestring != nullptr ? first->valuestring : QZW_VMS_NO_RESOURCE);
  }
  // Needs a.time, so it must come after that read. Without a startTime the alarm starts 5 before
  // its time: 1000 gives 995, while the missing mark -1 is passed on as it is and does not become
  // -6.
  a.startTime = VmsJsonInt64(item, "startTime", a.time >= 0 ? a.time - 5 : a.time);
  a.duration = VmsJsonInt(item, "duration", 20000);
  return a;
}

int SendIds(QZWCOMMUNICATION* engine, VmsRequestId id, const char* organization, const std::vector<int64_t>& ids,
            RecordQueue* outQueue) {
  // The limit is checked before anything is stored or sent. An empty list passes this check.
  if (ids.size() > QZW_VMS_ALARM_IDS_MAX) return -7;
  VmsArgs args = VmsArgsOf(organization);
  // The list borrows the caller's array and does not copy it here, so ids must stay unchanged
  // until VmsSend returns.
  args.list = {"ids", ids.data(), (int32_t)ids.size(), VMS_VALUE_INT64};
  return VmsSend(engine, id, args, outQueue);
}

// "message" and "errorCode" of a batch reply: the OR of the reads, logged
// with what the batch did when it is not 0.
int ReadStatus(QZWCOMMUNICATION* engine, int commId, VmsRequestId id, QZWVMSResult_s* status, const char* what,
               const char* organization) {
  int r = VmsReadStatus(engine, commId, VmsRow(id).comm, status);
  if (r != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "******** Failed to get %s result for organization %s ********\n", what,
           organization != nullptr ? organization : "");
  }
  return r;
}

}  // namespace

int QZWCOMMHLCLOUD::GetRealtimeAlarmList(const char* organization, int64_t startTime, int64_t endTime,
                                         RecordQueue* outQueue) {
  VmsArgs args = VmsArgsOf(organization);
  // A time of 0 means no bound on that side. Each value keeps its own slot, so leaving out the
  // start does not move endTime to slot 0.
  if (startTime != 0) args.values[0] = {"startTime", VMS_VALUE_INT64, nullptr, startTime};
  if (endTime != 0) args.values[1] = {"endTime", VMS_VALUE_INT64, nullptr, endTime};
  return VmsSend(pComm, VMS_REQ_REALTIME_ALARMS, args, outQueue);
}

int QZWCOMMHLCLOUD::GetUnreadAlarmNum(const char* organization, RecordQueue* outQueue) {
  return VmsSend(pComm, VMS_REQ_UNREAD_ALARM_NUM, VmsArgsOf(organization), outQueue);
}

int QZWCOMMHLCLOUD::BatchDeleteAlarmMessages(const char* organization, const std::vector<int64_t>& ids,
                                             RecordQueue* outQueue) {
  return SendIds(pComm, VMS_REQ_BATCH_DELETE_ALARMS, organization, ids, outQueue);
}

int QZWCOMMHLCLOUD::BatchMarkReadAlarmMessages(const char* organization, const std::vector<int64_t>& ids,
                                               RecordQueue* outQueue) {
  return SendIds(pComm, VMS_REQ_BATCH_MARK_READ_ALARMS, organization, ids, outQueue);
}

int QZWCOMMHLCLOUD::GetAlarmEventTypes(const char* organization, RecordQueue* outQueue) {
  return VmsSend(pComm, VMS_REQ_ALARM_EVENT_TYPES, VmsArgsOf(organization), outQueue);
}

int QZWCOMMHLCLOUD::OnGetRealtimeAlarmList(int commId, QZArrayList<QZWAlarm_s>* list, const char* organization) {
  if (pComm == nullptr || list == nullptr) return -1;
  std::string text;
  int read = pComm->GetValueString(&text, kVmsResult, commId, VmsRow(VMS_REQ_REALTIME_ALARMS).comm);
  if (read != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "******** Failed to get real-time alarm list for organization %s ********\n",
           organization != nullptr ? organization : "");
    return read;
  }
  cJSON* root = cJSON_Parse(text.c_str());
  // Text that is no JSON, or no array, gives no items: the method then returns 0 with nothing
  // appended, just as for an empty list.
  for (const cJSON* item = cJSON_IsArray(root) ? root->child : nullptr; item != nullptr; item = item->next) {
    if (list->AppendCopy(ReadAlarm(item)) != 0) {
      // The parsed tree belongs to this method, so each way out after the parse has to free it.
      cJSON_Delete(root);
      return -1;
    }
  }
  cJSON_Delete(root);
  return 0;
}

int QZWCOMMHLCLOUD::OnGetUnreadAlarmNum(int commId, QZArrayList<QZWUnreadAlarmNum_s>* list) {
  if (pComm == nullptr || list == nullptr) return -1;
  QZWUnreadAlarmNum_s n{};
  int read = pComm->GetValueLong(&n.count, kVmsResult, commId, VmsRow(VMS_REQ_UNREAD_ALARM_NUM).comm);
  // The record is appended even when the read failed, so a caller must go by the returned code and
  // not by the list having an entry.
  if (list->AppendCopy(n) != 0) return -1;
  return read;
}

int QZWCOMMHLCLOUD::OnBatchDeleteAlarmMessages(int commId, QZWVMSResult_s* status, const char* organization) {
  return ReadStatus(pComm, commId, VMS_REQ_BATCH_DELETE_ALARMS, status, "batch delete alarm", organization);
}

int QZWCOMMHLCLOUD::OnBatchMarkReadAlarmMessages(int commId, QZWVMSResult_s* status, const char* organization) {
  return ReadStatus(pComm, commId, VMS_REQ_BATCH_MARK_READ_ALARMS, status, "batch mark alarm status as read",
                    organization);
}

int QZWCOMMHLCLOUD::OnGetAlarmEventTypes(int commId, QZArrayList<QZWAlarmType_s>* list) {
  if (pComm == nullptr || list == nullptr) return -1;
  const char* comm = VmsRow(VMS_REQ_ALARM_EVENT_TYPES).comm;
  // The rows are counted by their "code" key. Zero rows are treated like a failed count, so an
  // organization without event types gives -1 and not an empty list.
  int n = pComm->GetGroupValueCount("code", kVmsResult, commId, comm);
  if (n <= 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "******** Failed to get alarm type list ********\n");
    return -1;
  }
  for (int i = 0; i < n; ++i) {
    QZWAlarmType_s t{};
    int r = VmsReadGroupRow(pComm, commId, comm, kVmsResult, i, kTypeFields, 3, &t);
    if (r != 0) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "******** Failed to set alarm type list ********\n");
      return r;
    }
    if (list->AppendCopy(t) != 0) return -1;
  }
  return 0;
}

int QZWCOMMHLCLOUD::GetAlarmMessagePage(const char* organization, const QZWAlarmPageQuery_s& query,
                                        RecordQueue* outQueue) {
  // Each sort name needs a direction at the same index: two names with one direction give -7,
  // while surplus directions are accepted.
  if (query.sortDirections.size() < query.sortNames.size() ||
      query.sourceIds.size() > QZW_VMS_ALARM_PAGE_SOURCES_MAX || query.types.size() > QZW_VMS_ALARM_PAGE_TYPES_MAX) {
    return -7;
  }
  // Naming sources selects another request row, and with it the path, verb, entries and timeout
  // used below.
  VmsRequestId rowId = query.sourceIds.empty() ? VMS_REQ_ALARM_PAGE : VMS_REQ_ALARM_PAGE_OF_SOURCES;
  const VmsRequestRow& row = VmsRow(rowId);
  char path[VMS_PATH_BYTES];
  // The path is built before a comm id is generated, so a path that cannot be built ends the call
  // with no values stored.
  if (VmsFormatPath(path, sizeof(path), row, VmsArgsOf(organization)) != 0) return -7;
  if (pComm == nullptr) return -1;
  const char* comm = row.comm;
  int id = QZWCOMMUNICATION::GenCommID();
  CloudSetterResult r;
  // The setters all run and their results are collected in r; the check after the last one decides
  // whether the request is sent.
  r.Add(VmsSetSortAndPage(pComm, id, comm, query.sortNames, query.sortDirections, query.size, query.number));
  for (size_t i = 0; i < query.types.size(); ++i) {
    // The loop index is the element's position, so the types keep the order they have in the
    // query; the source ids below work the same way.
    r.Add(pComm->SetGroupArrayValueInt(id, query.types[i], -1, (int)i, "types", "query", comm));
  }
  for (size_t i = 0; i < query.sourceIds.size(); ++i) {
    r.Add(pComm->SetGroupArrayValueLong(id, query.sourceIds[i], -1, (int)i, "sourceIds", "query", comm));
  }
  // Each of these filters has its own mark for "not asked": an empty source, a time of 0, a
  // negative readStatus. A readStatus of 0 is a real value and is sent.
  if (!query.source.empty()) r.Add(pComm->SetGroupValueChar(id, query.source.c_str(), "source", "query", comm));
  if (query.startTime != 0) r.Add(pComm->SetGroupValueLong(id, query.startTime, "startTime", "query", comm));
  if (query.endTime != 0) r.Add(pComm->SetGroupValueLong(id, query.endTime, "endTime", "query", comm));
  if (query.readStatus >= 0) r.Add(pComm->SetGroupValueInt(id, query.readStatus, "readStatus", "query", comm));
  if (r.Failed()) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "******** Failed to send request to get alarm list for organization %s ********\n",
           GetOrganizationId());
    return r.First();
  }
  return pComm->CallMethodUrl(row.verb, path, row.entries, row.timeoutMs, outQueue, comm, id, nullptr);
}

int QZWCOMMHLCLOUD::OnGetAlarmMessagePage(int commId, QZArrayList<QZWAlarm_s>* list,
                                          QZArrayList<QZWPageInfo_s>* pages, const char* organization) {
  if (pComm == nullptr || list == nullptr || pages == nullptr) return -1;
  std::string text;
  // Reads under the comm of VMS_REQ_ALARM_PAGE even when the query went out through
  // VMS_REQ_ALARM_PAGE_OF_SOURCES, so both rows have to carry the same comm.
  int read = pComm->GetValueString(&text, kVmsResult, commId, VmsRow(VMS_REQ_ALARM_PAGE).comm);
  if (read != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "******** Failed to get alarm list for organization %s ********\n",
           organization != nullptr ? organization : "");
    return read;
  }
  cJSON* root = cJSON_Parse(text.c_str());
  const cJSON* content = root != nullptr ? cJSON_GetObjectItemCaseSensitive(root, "content") : nullptr;
  for (const cJSON* item = cJSON_IsArray(content) ? content->child : nullptr; item != nullptr; item = item->next) {
    QZWAlarm_s a = ReadAlarm(item);
    // A page's alarm without resources names none.
    const cJSON* resources = cJSON_GetObjectItemCaseSensitive(item, "resources");
    // ReadAlarm left the text empty in this case. An empty array is still an array, so its alarm
    // keeps the empty text.
    if (!cJSON_IsArray(resources)) UtilCopyText(a.resource, sizeof(a.resource), QZW_VMS_NO_RESOURCE);
    if (list->AppendCopy(a) != 0) {
      cJSON_Delete(root);
      return -1;
    }
  }
  const cJSON* pageObject = root != nullptr ? cJSON_GetObjectItemCaseSensitive(root, "page") : nullptr;
  // A reply without a page object still returns 0 but adds nothing to pages, so the caller must
  // not count on an entry there.
  if (cJSON_IsObject(pageObject)) {
    QZWPageInfo_s page{0, 0, -1, -1, -1, -1, -1};
    VmsReadPageInfo(pageObject, &page);
    if (pages->AppendCopy(page) != 0) {
      cJSON_Delete(root);
      return -1;
    }
  }
  cJSON_Delete(root);
  return 0;
}
