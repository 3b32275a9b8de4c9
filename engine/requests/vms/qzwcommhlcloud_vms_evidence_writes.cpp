// The VMS evidence writes of the cloud request class: adding and editing
// an evidence, deleting evidences and files of one, as rows of the family
// with their readers. The delete password goes to the server only, never
// to a log.
#include "engine/requests/cloud_account/qzwcommhlcloud.h"

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include <cjson/cJSON.h>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/vms/vms_evidence_write_records.h"
#include "engine/requests/vms/vms_reply_read.h"
#include "engine/requests/vms/vms_request_table.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Passing a null pointer to a %s format is undefined, so log calls get an empty string in its
// place.
const char* Named(const char* organization) { return organization != nullptr ? organization : ""; }

// Logs what of organization failed when r is not 0; r.
int Logged(int r, const char* what, const char* organization) {
  // Any non-zero code is logged, positive ones too. The send methods therefore test r < 0 before
  // calling, while the readers pass their result straight through.
  if (r != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "******** Failed to %s for organization %s ********\n", what,
           Named(organization));
  }
  return r;
}

// The values an add and an edit share, in the slots from first on.
void PutEvidence(VmsArgs* args, const QZWEvidenceWrite_s& e) {
  // Slots 0 to 3 are filled on every call, and the optional values follow without gaps: with no
  // device but a description, the description takes slot 4. Seven slots, 0 to 6, is the most this
  // uses, and SendEvidence relies on that for the edit's own values.
  VmsValue* v = args->values;
  int i = 0;
  // The text values point into the strings of e and are not copied here, so e must stay alive and
  // unchanged until VmsSend has used args.
  v[i++] = {"name", VMS_VALUE_TEXT, e.name.c_str(), 0};
  v[i++] = {"typeTagId", VMS_VALUE_INT64, nullptr, e.typeTagId};
  v[i++] = {"resultTagId", VMS_VALUE_INT64, nullptr, e.resultTagId};
  v[i++] = {"eventTime", VMS_VALUE_INT64, nullptr, e.eventTime};
  // A device id of 0 or below means no device and is left out. On an edit that alone does not ask
  // for the link to be removed; clearDeviceLink does.
  if (e.deviceId > 0) v[i++] = {"deviceId", VMS_VALUE_INT64, nullptr, e.deviceId};
  // Empty texts are left out of the request, so an edit with an empty description sends no
  // description value instead of an empty one.
  if (!e.description.empty()) v[i++] = {"description", VMS_VALUE_TEXT, e.description.c_str(), 0};
  if (!e.tags.empty()) v[i++] = {"tags", VMS_VALUE_TEXT, e.tags.c_str(), 0};
}

// Sends an add or an edit: -7 for a missing organisation or name.
int SendEvidence(QZWCOMMUNICATION* engine, VmsRequestId id, const char* organization, const QZWEvidenceWrite_s& e,
                 RecordQueue* outQueue) {
  // Both checks run before args is built and write their own log line, which is why AddEvidence
  // and EditEvidence stay silent on -7.
  if (organization == nullptr || organization[0] == '\0') {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "******** pcVmsId should not be null or empty! ********\n");
    return -7;
  }
  if (e.name.empty()) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "******** EvidenceName should not be null or empty! ********\n");
    return -7;
  }
  VmsArgs args = VmsArgsOf(organization);
  PutEvidence(&args, e);
  if (id == VMS_REQ_EDIT_EVIDENCE) {
    // Slot 7 is the first that PutEvidence can never reach, so the id has a fixed place however
    // many optional values were set. Another optional value in PutEvidence would take slot 7 and
    // be overwritten here, unless these two indexes move as well.
    args.values[7] = {"id", VMS_VALUE_INT64, nullptr, e.id};
    // Sent only when asked for, and independent of the device id: a write with both set carries
    // both values.
    if (e.clearDeviceLink) args.values[8] = {"clearDeviceLink", VMS_VALUE_INT, nullptr, 1};
  }
  return VmsSend(engine, id, args, outQueue);
}

// Sends a delete of a list of ids: -7 for more than the list may hold.
int SendIds(QZWCOMMUNICATION* engine, VmsRequestId id, VmsArgs* args, const char* key,
            const std::vector<int64_t>& ids, RecordQueue* outQueue) {
  // An empty list passes this check and is sent. Exactly QZW_EVIDENCE_IDS_MAX ids are still
  // accepted; one more is refused.
  if (ids.size() > QZW_EVIDENCE_IDS_MAX) return -7;
  // The list refers to the vector's own storage, so ids must not change before VmsSend returns.
  args->list = {key, ids.data(), (int32_t)ids.size(), VMS_VALUE_INT64};
  return VmsSend(engine, id, *args, outQueue);
}

// "result" of the row's reply parsed (null when it is no JSON); the read's code in *read.
cJSON* ResultOf(QZWCOMMUNICATION* engine, int commId, VmsRequestId id, int* read) {
  // cJSON_Parse makes its own copies of the strings, so the tree stays valid after text is gone.
  // The caller owns the tree and must pass it to cJSON_Delete. The engine is used without a null
  // check, so callers test pComm first.
  std::string text;
  *read = engine->GetValueString(&text, kVmsResult, commId, VmsRow(id).comm);
  return *read == 0 ? cJSON_Parse(text.c_str()) : nullptr;
}

// Gives the first element of "list", to be followed through next; it belongs to root. A null root,
// a missing list, another type and an empty array all give null, so callers can loop without
// further checks.
const cJSON* ListOf(const cJSON* root) {
  const cJSON* list = cJSON_GetObjectItemCaseSensitive(root, "list");
  return cJSON_IsArray(list) ? list->child : nullptr;
}

}  // namespace

// Returns the code of SendEvidence unchanged. The record is only read, and its id is not sent: an
// add learns its id from OnAddEvidence.
int QZWCOMMHLCLOUD::AddEvidence(const char* organization, const QZWEvidenceWrite_s& evidence, RecordQueue* outQueue) {
  int r = SendEvidence(pComm, VMS_REQ_ADD_EVIDENCE, organization, evidence, outQueue);
  if (r < 0 && r != -7) Logged(r, "send request to add evidence record", organization);
  return r;
}

// Needs evidence.id set, since SendEvidence sends it for this request without checking it.
int QZWCOMMHLCLOUD::EditEvidence(const char* organization, const QZWEvidenceWrite_s& evidence, RecordQueue* outQueue) {
  int r = SendEvidence(pComm, VMS_REQ_EDIT_EVIDENCE, organization, evidence, outQueue);
  if (r < 0 && r != -7) Logged(r, "send request to modify evidence record", organization);
  return r;
}

// Unlike the add and the edit, this logs -7 as well, because SendIds refuses a list that is too
// long without a line of its own.
int QZWCOMMHLCLOUD::DeleteEvidences(const char* organization, const std::vector<int64_t>& ids, const char* password,
                                    RecordQueue* outQueue) {
  VmsArgs args = VmsArgsOf(organization);
  args.values[0] = {"password", VMS_VALUE_TEXT, password, 0};
  int r = SendIds(pComm, VMS_REQ_DELETE_EVIDENCES, &args, "idList", ids, outQueue);
  if (r < 0) Logged(r, "send request to delete evidence records", organization);
  return r;
}

// The evidence id is a single value and the file ids are the list. They share the limit of SendIds
// with DeleteEvidences.
int QZWCOMMHLCLOUD::DeleteEvidenceFiles(const char* organization, int64_t evidenceId,
                                        const std::vector<int64_t>& fileIds, RecordQueue* outQueue) {
  VmsArgs args = VmsArgsOf(organization);
  args.values[0] = {"evidenceId", VMS_VALUE_INT64, nullptr, evidenceId};
  int r = SendIds(pComm, VMS_REQ_DELETE_EVIDENCE_FILES, &args, "fileIdList", fileIds, outQueue);
  if (r < 0) Logged(r, "send request to delete evidence files", organization);
  return r;
}

int QZWCOMMHLCLOUD::OnAddEvidence(int commId, const char* organization, QZWEvidenceAddResult_s* result) {
  if (pComm == nullptr || result == nullptr) return -1;
  QZWVMSResult_s status{};
  // Status starts from the caller's errorCode, so a read that leaves the field alone hands the
  // same code back instead of a 0 that would look like success.
  status.errorCode = result->errorCode;
  int r = VmsReadStatus(pComm, commId, VmsRow(VMS_REQ_ADD_EVIDENCE).comm, &status);
  // Copied whatever r is. Status began zeroed, so when no message was read the caller's old
  // message is replaced by an empty one.
  UtilCopyText(result->message, sizeof(result->message), status.message);
  result->errorCode = status.errorCode;
  // The new id is looked for only when the status was read and reports 0. Otherwise result->id
  // keeps the value the caller gave it.
  if (r == 0 && status.errorCode == 0) {
    int read = 0;
    cJSON* root = ResultOf(pComm, commId, VMS_REQ_ADD_EVIDENCE, &read);
    // The present id is also the fallback, so a result without "id" leaves it as it was.
    result->id = VmsJsonInt64(root, "id", result->id);
    cJSON_Delete(root);
    r |= read;
  }
  return Logged(r, "get result of adding evidence record", organization);
}

// The return and the log line follow the status read alone. A server error that was read properly
// is found in status.
int QZWCOMMHLCLOUD::OnEditEvidence(int commId, const char* organization, QZWVMSResult_s* status) {
  if (pComm == nullptr || status == nullptr) return -1;
  return Logged(VmsReadStatus(pComm, commId, VmsRow(VMS_REQ_EDIT_EVIDENCE).comm, status),
                "get result of modifying evidence record", organization);
}

// Here the overall message and code are taken from inside "result", next to the list, whereas
// OnDeleteEvidenceFiles reads them with VmsReadStatus.
int QZWCOMMHLCLOUD::OnDeleteEvidences(int commId, QZWEvidenceDeleteMessage* overall,
                                      QZArrayList<QZWEvidenceDeleteMessage>* list, const char* organization) {
  if (pComm == nullptr || overall == nullptr || list == nullptr) return -1;
  int read = 0;
  cJSON* root = ResultOf(pComm, commId, VMS_REQ_DELETE_EVIDENCES, &read);
  // When "result" is not an object, overall and list keep what they held, and the return is the
  // code of the read.
  if (cJSON_IsObject(root)) {
    VmsCopyJsonText(overall->message, sizeof(overall->message), root, "message");
    // An absent code becomes -1 and not 0, so a reply without one does not pass for success. The
    // entries of the list follow the same rule.
    overall->errorCode = VmsJsonInt(root, "errorCode", -1);
    for (const cJSON* e = ListOf(root); e != nullptr; e = e->next) {
      QZWEvidenceDeleteMessage m;
      m.errorCode = VmsJsonInt(e, "errorCode", -1);
      VmsCopyJsonText(m.message, sizeof(m.message), e, "message");
      m.evidenceId = VmsJsonInt64(e, "evidenceId", -1);
      VmsCopyJsonText(m.evidenceName, sizeof(m.evidenceName), e, "evidenceName");
      if (list->AppendCopy(m) != 0) {
        // Leaving by break instead of return lets the tree be freed and the failure be logged
        // below. Entries already appended stay in the list.
        read = -1;
        break;
      }
    }
  }
  cJSON_Delete(root);
  return Logged(read, "delete evidence records", organization);
}

int QZWCOMMHLCLOUD::OnDeleteEvidenceFiles(int commId, QZWEvidenceFileDeleteMessage* overall,
                                          QZArrayList<QZWEvidenceFileDeleteMessage>* list, const char* organization) {
  if (pComm == nullptr || overall == nullptr || list == nullptr) return -1;
  QZWVMSResult_s status{};
  // Seeded as in OnAddEvidence, so an errorCode that was not read comes back as the caller set it.
  status.errorCode = overall->errorCode;
  int r = VmsReadStatus(pComm, commId, VmsRow(VMS_REQ_DELETE_EVIDENCE_FILES).comm, &status);
  UtilCopyText(overall->message, sizeof(overall->message), status.message);
  overall->errorCode = status.errorCode;
  int read = 0;
  // The list is read even if the status failed or carries an error, so the outcome of single files
  // still reaches the caller when the whole is reported as failed.
  cJSON* root = ResultOf(pComm, commId, VMS_REQ_DELETE_EVIDENCE_FILES, &read);
  for (const cJSON* e = ListOf(root); e != nullptr; e = e->next) {
    QZWEvidenceFileDeleteMessage m;
    m.errorCode = VmsJsonInt(e, "errorCode", -1);
    VmsCopyJsonText(m.message, sizeof(m.message), e, "message");
    m.fileId = VmsJsonInt64(e, "fileId", -1);
    VmsCopyJsonText(m.fileName, sizeof(m.fileName), e, "fileName");
    if (list->AppendCopy(m) != 0) {
      read = -1;
      break;
    }
  }
  cJSON_Delete(root);
  // Joins the status read and the list read; zero means that both went through. The value is fit
  // for a zero test only, since two codes can merge.
  return Logged(r | read, "delete evidence files", organization);
}
