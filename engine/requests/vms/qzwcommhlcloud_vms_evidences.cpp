// The VMS evidence requests of the cloud request class that read records,
// pages and tags: thin entries over the family's rows and their readers.
#include "engine/requests/cloud_account/qzwcommhlcloud.h"

#include <stddef.h>
#include <string.h>

#include <new>
#include <string>

#include <cjson/cJSON.h>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_account/cloud_request_util.h"
#include "engine/requests/vms/vms_reply_read.h"
#include "engine/requests/vms/vms_request_table.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// The entries describe QZWEvidenceRecordHead and not the full record, so the table may be used
// only with a pointer to that head. ReadEvidence converts the pointer before reading.
const VmsField kEvidenceFields[] = {
    VMS_FIELD(QZWEvidenceRecordHead, id, VMS_FIELD_INT64),
    VMS_FIELD(QZWEvidenceRecordHead, typeTagId, VMS_FIELD_INT64),
    VMS_FIELD(QZWEvidenceRecordHead, resultTagId, VMS_FIELD_INT64),
    VMS_FIELD(QZWEvidenceRecordHead, deviceId, VMS_FIELD_INT64),
    VMS_FIELD(QZWEvidenceRecordHead, eventTime, VMS_FIELD_INT64),
    VMS_FIELD(QZWEvidenceRecordHead, updateTime, VMS_FIELD_INT64),
    VMS_FIELD(QZWEvidenceRecordHead, name, VMS_FIELD_TEXT),
    VMS_FIELD(QZWEvidenceRecordHead, typeTagName, VMS_FIELD_TEXT),
    VMS_FIELD(QZWEvidenceRecordHead, resultTagName, VMS_FIELD_TEXT),
    VMS_FIELD(QZWEvidenceRecordHead, deviceName, VMS_FIELD_TEXT),
    VMS_FIELD(QZWEvidenceRecordHead, description, VMS_FIELD_TEXT),
    VMS_FIELD(QZWEvidenceRecordHead, tags, VMS_FIELD_TEXT),
};

// Belongs to QZWEvidenceFile_s and serves both record types, since the full and the simple
// evidence share ReadEvidenceFiles.
const VmsField kEvidenceFileFields[] = {
    VMS_FIELD(QZWEvidenceFile_s, fileId, VMS_FIELD_INT64),
    VMS_FIELD(QZWEvidenceFile_s, fileSize, VMS_FIELD_INT64),
    VMS_FIELD(QZWEvidenceFile_s, fileName, VMS_FIELD_TEXT),
    VMS_FIELD(QZWEvidenceFile_s, fileKey, VMS_FIELD_TEXT),
};

// The type text decides in OnGetPredefinedTag which list a tag joins. That method passes the
// length as a literal 4, to be changed along with this table.
const VmsField kEvidenceTagFields[] = {
    VMS_FIELD(QZWEvidenceTag_s, id, VMS_FIELD_INT64),
    VMS_FIELD(QZWEvidenceTag_s, name, VMS_FIELD_TEXT),
    VMS_FIELD(QZWEvidenceTag_s, operation, VMS_FIELD_TEXT),
    VMS_FIELD(QZWEvidenceTag_s, type, VMS_FIELD_TEXT),
};

// The table's length is deduced from the array, so it cannot fall out of step with the entries.
// The record goes in as void*, so the compiler cannot check that it is the struct the table was
// written for.
template <size_t N>
void ReadEvidenceFields(const cJSON* item, const VmsField (&fields)[N], void* record) {
  VmsReadJsonFields(item, fields, N, record);
}

// Logs that a record of the walk could not be made; -1.
int EvidenceInitFailed(const char* what, const char* organization) {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "******** Failed to init %s for organization %s ********\n", what,
         organization != nullptr ? organization : "");
  return -1;
}

// Appends one file per element of the item's "fileList": 0, or -1 when
// one cannot be listed (the files before it stay).
int ReadEvidenceFiles(const cJSON* item, QZArrayList<QZWEvidenceFile_s>* files, const char* organization) {
  // A missing "fileList", or one that is not an array, counts as an evidence without files and
  // gives 0.
  const cJSON* list = cJSON_GetObjectItemCaseSensitive(item, "fileList");
  for (const cJSON* f = cJSON_IsArray(list) ? list->child : nullptr; f != nullptr; f = f->next) {
    QZWEvidenceFile_s file{};
    // The numbers start at -1 so that a value the reply did not carry can be told from a real 0,
    // such as the size of an empty file.
    file.fileId = file.fileSize = -1;
    ReadEvidenceFields(f, kEvidenceFileFields, &file);
    if (files->AppendCopy(file) != 0) return EvidenceInitFailed("QZWEvidenceFile", organization);
  }
  return 0;
}

// Fills a record in two steps, the plain values first and then the files, and returns the result
// of the files alone. Absent values are not an error: the ids and times start at -1 for that case.
int ReadEvidence(const cJSON* item, QZWEvidenceRecord* record, const char* organization) {
  // The conversion to the head matters because ReadEvidenceFields takes void*. Passing record
  // itself would hand over the address of the whole object, which need not be that of its head.
  QZWEvidenceRecordHead* head = record;
  head->id = head->typeTagId = head->resultTagId = head->deviceId = -1;
  head->eventTime = head->updateTime = -1;
  ReadEvidenceFields(item, kEvidenceFields, head);
  return ReadEvidenceFiles(item, &record->fileList, organization);
}

// Fills a new record of the list's type from each element of the page's
// "content" and lists it: 0, or -1 at the first record that cannot be made
// or listed (those before it stay).
template <class Record, class Fill>
int ReadEvidenceContent(const cJSON* root, QZArrayList<Record>* list, const char* what, const char* organization,
                        Fill fill) {
  const cJSON* content = cJSON_GetObjectItemCaseSensitive(root, "content");
  for (const cJSON* item = cJSON_IsArray(content) ? content->child : nullptr; item != nullptr; item = item->next) {
    // The nothrow form returns null when memory runs out, which the next line turns into -1, so
    // the caller still gets to free the JSON tree.
    Record* record = new (std::nothrow) Record();
    if (record == nullptr) return EvidenceInitFailed(what, organization);
    // Until Append succeeds the record belongs to this function, so it is deleted on both failure
    // paths. No log line is written here, as the file reader behind both fills has already logged
    // its failure.
    if (fill(item, record) != 0) {
      delete record;
      return -1;
    }
    // Append takes the pointer itself, where AppendCopy elsewhere takes a value. After a 0 the
    // list holds the record and it must not be deleted here.
    if (list->Append(record) != 0) {
      delete record;
      return EvidenceInitFailed(what, organization);
    }
  }
  return 0;
}

// Parses "result" of comm: null (with the read's code in *read) when it
// could not be read.
cJSON* EvidenceResult(QZWCOMMUNICATION* engine, int commId, VmsRequestId id, int* read) {
  // The parsed tree does not depend on this string and outlives it. Null with *read at 0 means
  // that the text arrived but was no JSON; callers then return 0 with nothing filled. The tree is
  // the caller's to delete.
  std::string text;
  *read = engine->GetValueString(&text, kVmsResult, commId, VmsRow(id).comm);
  return *read == 0 ? cJSON_Parse(text.c_str()) : nullptr;
}

// Starts each number at -1, so a reply without "page" can be told from one that reports a page 0
// or a total of 0.
QZWPageInfo_s EvidencePage(const cJSON* root) {
  QZWPageInfo_s page{-1, -1, -1, -1, -1, -1, -1};
  VmsReadPageInfo(cJSON_GetObjectItemCaseSensitive(root, "page"), &page);
  return page;
}

// Reports failed reads of the reply only. Records that could not be made or listed were logged
// where that happened, so one failure does not give two lines.
void LogEvidenceFailure(int read, const char* what, const char* organization) {
  if (read == 0) return;
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "******** Failed to get %s for organization %s ********\n", what,
         organization != nullptr ? organization : "");
}

}  // namespace

int QZWCOMMHLCLOUD::GetEvidenceDetail(const char* organization, int64_t id, RecordQueue* outQueue) {
  VmsArgs args = VmsArgsOf(organization);
  args.values[0] = {"id", VMS_VALUE_INT64, nullptr, id};
  return VmsSend(pComm, VMS_REQ_EVIDENCE_DETAIL, args, outQueue);
}

// Builds its request by hand instead of through VmsSend, since the number of sort rows and filters
// varies. The settings are stored under a fresh id, and CallMethodUrl then sends the request under
// that same id and comm.
int QZWCOMMHLCLOUD::GetEvidencePage(const char* organization, const QZWEvidencePageQuery_s& query,
                                    RecordQueue* outQueue) {
  // Each sort name needs a direction at its index: two names with one direction give -7. Surplus
  // directions are accepted.
  if (query.sortDirections.size() < query.sortNames.size()) return -7;
  const VmsRequestRow& row = VmsRow(VMS_REQ_EVIDENCE_PAGE);
  char path[VMS_PATH_BYTES];
  // The path is formed before an id is taken, so an organisation that cannot be put into it fails
  // with nothing set on the engine. It also means that -7 is returned ahead of the -1 for a
  // missing engine.
  if (VmsFormatPath(path, sizeof(path), row, VmsArgsOf(organization)) != 0) return -7;
  if (pComm == nullptr) return -1;
  const char* comm = row.comm;
  int id = QZWCOMMUNICATION::GenCommID();
  CloudSetterResult r;
  r.Add(VmsSetSortAndPage(pComm, id, comm, query.sortNames, query.sortDirections, query.size, query.number));
  struct {
    const char* key;
    int64_t value;
  } const numbers[] = {
      {"queryTypeTagId", query.typeTagId}, {"queryResultTagId", query.resultTagId}, {"queryDeviceId", query.deviceId},
      {"queryStartTime", query.startTime}, {"queryEndTime", query.endTime},
  };
  for (const auto& n : numbers) {
    // Filters of 0 or below are left out of the query. A start time of 0 with an end time of 5000,
    // for example, sends only queryEndTime.
    if (n.value > 0) r.Add(pComm->SetGroupValueLong(id, n.value, n.key, "query", comm));
  }
  if (!query.searchValue.empty()) {
    r.Add(pComm->SetGroupValueChar(id, query.searchValue.c_str(), "querySearchValue", "query", comm));
  }
  // The setters all run first and are judged together here. If one failed, its code is returned
  // and no request goes out, so the server does not see a query that lacks a filter.
  if (r.Failed()) return r.First();
  return pComm->CallMethodUrl(row.verb, path, row.entries, row.timeoutMs, outQueue, comm, id, nullptr);
}

// Follows the order of GetEvidencePage: path, engine, id, setters, then the call. Number and size
// are sent as given.
int QZWCOMMHLCLOUD::GetEvidenceFilePage(const char* organization, int number, int size, RecordQueue* outQueue) {
  const VmsRequestRow& row = VmsRow(VMS_REQ_EVIDENCE_FILE_PAGE);
  char path[VMS_PATH_BYTES];
  if (VmsFormatPath(path, sizeof(path), row, VmsArgsOf(organization)) != 0) return -7;
  if (pComm == nullptr) return -1;
  int id = QZWCOMMUNICATION::GenCommID();
  CloudSetterResult r;
  r.Add(pComm->SetGroupValueInt(id, number, "number", "page", row.comm));
  r.Add(pComm->SetGroupValueInt(id, size, "size", "page", row.comm));
  if (r.Failed()) return r.First();
  return pComm->CallMethodUrl(row.verb, path, row.entries, row.timeoutMs, outQueue, row.comm, id, nullptr);
}

int QZWCOMMHLCLOUD::GetPredefinedTag(const char* organization, RecordQueue* outQueue) {
  return VmsSend(pComm, VMS_REQ_PREDEFINED_TAGS, VmsArgsOf(organization), outQueue);
}

// Fills the caller's record in place. Its file list is added to and not cleared, so a record used
// twice keeps the files of the first reply.
int QZWCOMMHLCLOUD::OnGetEvidenceDetail(int commId, QZWEvidenceRecord* record, const char* organization) {
  if (pComm == nullptr || record == nullptr) return -1;
  int read = 0;
  cJSON* root = EvidenceResult(pComm, commId, VMS_REQ_EVIDENCE_DETAIL, &read);
  // Anything but an object leaves the record untouched and counts as 0, so a return of 0 does not
  // by itself prove that the record was filled.
  int filled = cJSON_IsObject(root) ? ReadEvidence(root, record, organization) : 0;
  cJSON_Delete(root);
  LogEvidenceFailure(read, "evidence detail", organization);
  // The code of the read wins over that of the filling, which can be non-zero only when the read
  // succeeded.
  return read != 0 ? read : filled;
}

// Hands the walk to ReadEvidenceContent, with ReadEvidence filling each record. On -1 the records
// listed so far stay in the list, which then owns them.
int QZWCOMMHLCLOUD::OnGetEvidencePage(int commId, QZArrayList<QZWEvidenceRecord>* list, QZWPageInfo_s* page,
                                      const char* organization) {
  if (pComm == nullptr || list == nullptr || page == nullptr) return -1;
  int read = 0;
  int filled = 0;
  cJSON* root = EvidenceResult(pComm, commId, VMS_REQ_EVIDENCE_PAGE, &read);
  // The page numbers are taken before the records, so they are set even if the walk stops early.
  // Without a tree both page and list keep their former contents.
  if (root != nullptr) {
    *page = EvidencePage(root);
    filled = ReadEvidenceContent(root, list, "QZWEvidenceRecord", organization,
                                 [organization](const cJSON* item, QZWEvidenceRecord* record) {
                                   return ReadEvidence(item, record, organization);
                                 });
  }
  // The tree goes only after the records have been filled from it. On the failed paths root is
  // null, which cJSON_Delete accepts.
  cJSON_Delete(root);
  LogEvidenceFailure(read, "evidence record list", organization);
  return read != 0 ? read : filled;
}

int QZWCOMMHLCLOUD::OnGetEvidenceFilePage(int commId, QZArrayList<QZWEvidenceSimpleRecord>* list,
                                          QZWPageInfo_s* page, const char* organization) {
  if (pComm == nullptr || list == nullptr || page == nullptr) return -1;
  int read = 0;
  int filled = 0;
  cJSON* root = EvidenceResult(pComm, commId, VMS_REQ_EVIDENCE_FILE_PAGE, &read);
  if (root != nullptr) {
    *page = EvidencePage(root);
    // The simple record has no field table: the fill takes the id and name directly, with -1 for a
    // missing id, and shares ReadEvidenceFiles with the full record.
    filled = ReadEvidenceContent(root, list, "QZWEvidenceSimpleRecord", organization,
                                 [organization](const cJSON* item, QZWEvidenceSimpleRecord* record) {
                                   record->id = VmsJsonInt64(item, "id", -1);
                                   VmsCopyJsonText(record->name, sizeof(record->name), item, "name");
                                   return ReadEvidenceFiles(item, &record->fileList, organization);
                                 });
  }
  cJSON_Delete(root);
  LogEvidenceFailure(read, "evidence file list", organization);
  return read != 0 ? read : filled;
}

// Splits one reply into two lists by each tag's type. Both lists are required and are added to,
// not cleared.
int QZWCOMMHLCLOUD::OnGetPredefinedTag(int commId, QZArrayList<QZWEvidenceTag_s>* typeTags,
                                       QZArrayList<QZWEvidenceTag_s>* resultTags) {
  if (pComm == nullptr || typeTags == nullptr || resultTags == nullptr) return -1;
  const char* comm = VmsRow(VMS_REQ_PREDEFINED_TAGS).comm;
  // The rows are counted by their "id". A count of 0 or below skips the loop, and the result is 0
  // with both lists unchanged.
  int n = pComm->GetGroupValueCount("id", kVmsResult, commId, comm);
  int r = 0;
  for (int i = 0; i < n; ++i) {
    QZWEvidenceTag_s tag{};
    int got = VmsReadGroupRow(pComm, commId, comm, kVmsResult, i, kEvidenceTagFields, 4, &tag);
    // The comparison is exact, so "type" in lower case matches neither list. The type is looked at
    // only when the row was read; otherwise the row falls to the last branch.
    if (got == 0 && strcmp(tag.type, "TYPE") == 0) {
      // A list that cannot take the tag ends the walk at once, without the log line below. Tags
      // already sorted into either list stay.
      if (typeTags->AppendCopy(tag) != 0) return -1;
    } else if (got == 0 && strcmp(tag.type, "RESULT") == 0) {
      if (resultTags->AppendCopy(tag) != 0) return -1;
    } else {
      // A row that failed to read, or that has another type, marks the whole result as -1 but does
      // not stop the loop. With rows TYPE, OTHER and RESULT, both lists get their tag and the
      // return is still -1.
      r = -1;
    }
  }
  if (r != 0) QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "******** Failed to get evidence tag info list ********\n");
  return r;
}
