// The face-comparison requests of the cloud-service request class: which
// comparison list raises a camera's visit alarm, and the visitors of one
// list a page at a time.
#include <string>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_account/cloud_request_util.h"
#include "engine/requests/cloud_services/qzwcommhlcloudservice.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

const char kComparisonTypeComm[] = "getComparisonType";
const char kComparisonPageComm[] = "getVisitorListOfComparisonByPage";
const char kFacePath[] = "qcss/face/v1";
const char kVisitorPath[] = "qcss/visitor/v1";
const char kVisitorListGroup[] = "visitorList";

// The visitor selector: 0 the face-album service, any other the visitor one.
const char* VisitorPathOf(int visitorSel) { return visitorSel != 0 ? kVisitorPath : kFacePath; }

// One text of a visitor row. An id, a key name or an address is of no use
// cut, so it is copied whole or not at all; a comment may be cut.
int ReadVisitorText(QZWCOMMUNICATION* engine, int commId, int row, const char* key, char* out, size_t size,
                    bool whole) {
  std::string text;
  if (CloudGetReplyText(engine, commId, kComparisonPageComm, kVisitorListGroup, row, key, &text) != 0) return -1;
  if (whole) return CloudCopyWhole(out, size, text) ? 0 : -1;
  UtilCopyText(out, size, text.c_str());
  return 0;
}

// Row row of the page into v: 0, or -1 when a field is missing. The
// comparison lists are informative only: their absence fails nothing.
int ReadVisitorRow(QZWCOMMUNICATION* engine, int commId, int row, QZWVisitor_s* v) {
  int r = ReadVisitorText(engine, commId, row, "visitorId", v->visitorId, sizeof(v->visitorId), true);
  r |= ReadVisitorText(engine, commId, row, "comment", v->comment, sizeof(v->comment), false);
  r |= ReadVisitorText(engine, commId, row, "faceUrl", v->faceUrl, sizeof(v->faceUrl), true);
  r |= ReadVisitorText(engine, commId, row, "secretKeyId", v->secretKeyId, sizeof(v->secretKeyId), true);
  r |= CloudGetReplyInt(engine, commId, kComparisonPageComm, kVisitorListGroup, row, "isWatched", &v->isWatched) == 0
           ? 0
           : -1;
  ReadVisitorText(engine, commId, row, "comparisonList", v->comparisonList, sizeof(v->comparisonList), false);
  return r;
}

}  // namespace

int QZWCommHLCloudService::GetComparisonType(const char* deviceId, int channelId, RecordQueue* outQueue) {
  if (pComm == nullptr || deviceId == nullptr) return -1;
  int id = QZWCOMMUNICATION::GenCommID();
  CloudSetterResult result;
  result.Add(pComm->SetValueChar(id, deviceId, "deviceId", kComparisonTypeComm));
  result.Add(pComm->SetValueInt(id, channelId, "channelId", kComparisonTypeComm));
  if (result.Failed()) return result.First();
  return QueueService(kFacePath, "deviceId channelId", outQueue, kComparisonTypeComm, id);
}

int QZWCommHLCloudService::OnGetComparisonType(int commId, int* activeComparisonType) {
  if (activeComparisonType == nullptr || pComm == nullptr) return -1;
  int32_t type = 0;
  if (CloudGetReplyInt(pComm, commId, kComparisonTypeComm, nullptr, -1, "activeComparisonType", &type) != 0) {
    return -1;
  }
  *activeComparisonType = type;
  return 0;
}

int QZWCommHLCloudService::GetVisitorListOfComparisonByPage(int visitorSel, int comparisonType,
                                                            const char* sequenceId, int limit, const char* deviceId,
                                                            int channelId, RecordQueue* outQueue) {
  if (pComm == nullptr || sequenceId == nullptr || deviceId == nullptr) return -1;
  int id = QZWCOMMUNICATION::GenCommID();
  CloudSetterResult result;
  result.Add(pComm->SetValueChar(id, deviceId, "deviceId", kComparisonPageComm));
  result.Add(pComm->SetValueInt(id, channelId, "channelId", kComparisonPageComm));
  result.Add(pComm->SetValueInt(id, comparisonType, "comparisonType", kComparisonPageComm));
  result.Add(pComm->SetValueChar(id, sequenceId, "sequenceId", kComparisonPageComm));
  result.Add(pComm->SetValueInt(id, limit, "limit", kComparisonPageComm));
  if (result.Failed()) return result.First();
  return QueueService(VisitorPathOf(visitorSel), "deviceId channelId comparisonType sequenceId limit", outQueue,
                      kComparisonPageComm, id);
}

int QZWCommHLCloudService::OnGetVisitorListOfComparisonByPage(int commId, char* nextSequenceId,
                                                              QZWVisitor_s* records, int capacity, int* count) {
  if (nextSequenceId == nullptr || count == nullptr || pComm == nullptr || capacity < 0 ||
      (capacity > 0 && records == nullptr)) {
    return -1;
  }
  *count = 0;
  std::string next;
  int r = CloudGetReplyText(pComm, commId, kComparisonPageComm, nullptr, -1, "nextSequenceId", &next) == 0 &&
                  CloudCopyWhole(nextSequenceId, QZW_VISITOR_SEQUENCE_ID_BYTES, next)
              ? 0
              : -1;
  // Without a readable cursor the page names no next page.
  if (r != 0) nextSequenceId[0] = '\0';
  int listed = pComm->GetGroupValueCount("visitorId", kVisitorListGroup, commId, kComparisonPageComm);
  if (listed < 0) listed = 0;
  const int n = listed < capacity ? listed : capacity;
  for (int i = 0; i < n; ++i) {
    records[i] = QZWVisitor_s{};
    r |= ReadVisitorRow(pComm, commId, i, &records[i]);
  }
  *count = n;
  return r;
}
