// The device's event store: pages of events, unread counts, marks and
// deletes by range or by list, and the upload of events' pictures.
#include "engine/comm/qzwcomm.h"

#include <string.h>

#include "engine/requests/detect_alarm/alarm_request_table.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/detect_alarm/qzwcommhlipc_alarm_records.h"
#include "vms-libs/util/util_text_copy.h"

// The public list methods take rows of a literal 64 chars while IdList below is sized by the
// constant. The two are one type just as long as both are 64, so a changed constant stops the
// build here, with a reason, rather than at each call.
static_assert(QZW_ALARM_EVENT_ID_SIZE == 64, "the id slots of the request class's list members");

namespace {

// A pointer to fixed slots: ids[i] starts 64 bytes after ids[i - 1], whatever the length of the
// text in them. The length of the list is not part of the type, so count has to travel beside it.
typedef const char (*IdList)[QZW_ALARM_EVENT_ID_SIZE];

// A do of one command with its list of ids: element i of "event_id".
int SendIdList(QZWCOMMHLIPC* ipc, QZWCOMMUNICATION* engine, const char* command, IdList ids, int count,
               RecordQueue* replyQueue, DeviceRoute route) {
  // A null list is refused even when count is 0. The bounds are tested before the loop, since
  // count alone decides how many slots are read.
  if (ids == nullptr || count < 0 || count > QZW_ALARM_EVENT_LIST_MAX) return QZWCOMMHLIPC_ERR;
  AlarmRequest r(engine, kEventModule);
  for (int i = 0; i < count; ++i) {
    // An id that fills its slot has no end: refused, not read past.
    if (memchr(ids[i], '\0', QZW_ALARM_EVENT_ID_SIZE) == nullptr) r.Refuse(QZWCOMMHLIPC_ERR);
    r.Element(command, "event_id", i, ids[i]);
  }
  // The spec names event_id once however many ids there are, because the index tells the elements
  // apart. Three ids for mark_read_list become elements 0, 1 and 2 under the one spec
  // "mark_read_list ( event_id )".
  r.Spec("%s ( event_id )", command);
  return r.Send(ipc, QZWCOMM_METHOD_DO, QZWCOMMHLIPC_TIMEOUT_MS, kEventModule, replyQueue, route);
}

// A do of one command with a start and an end event.
int SendRange(QZWCOMMHLIPC* ipc, QZWCOMMUNICATION* engine, const char* command, const char* startEvent,
              const char* endEvent, RecordQueue* replyQueue, DeviceRoute route) {
  // Both ends go out as the caller gives them; their order is not compared here.
  AlarmRequest r(engine, kEventModule);
  r.Text(command, "start_event", startEvent);
  r.Text(command, "end_event", endEvent);
  r.Spec("%s ( start_event end_event )", command);
  return r.Send(ipc, QZWCOMM_METHOD_DO, QZWCOMMHLIPC_TIMEOUT_MS, kEventModule, replyQueue, route);
}

}  // namespace

// A null id is sent as empty text, so that the event_id named in the spec still has a value. The
// count and direction are passed on without a range check. The reply is read one record at a time
// with OnGetEvents.
int QZWCOMMHLIPC::GetEvents(const char* eventId, int maxCount, int backward, RecordQueue* replyQueue,
                            DeviceRoute route) {
  AlarmRequest r(pComm, kEventModule);
  r.Text("get_events", "event_id", eventId != nullptr ? eventId : "");
  r.Int("get_events", "max_event_cnt", maxCount);
  r.Int("get_events", "back_ward", backward);
  r.Spec("get_events ( event_id max_event_cnt back_ward )");
  return r.Send(this, QZWCOMM_METHOD_DO, QZWCOMMHLIPC_TIMEOUT_MS, kEventModule, replyQueue, route);
}

// Pass a real id: unlike in GetEvents, nothing replaces a null here. OnGetUnreadEventCount reads
// the answer.
int QZWCOMMHLIPC::GetUnreadEventCount(const char* eventId, RecordQueue* replyQueue, DeviceRoute route) {
  AlarmRequest r(pComm, kEventModule);
  r.Text("get_unread_event_cnt", "event_id", eventId);
  r.Spec("get_unread_event_cnt ( event_id )");
  return r.Send(this, QZWCOMM_METHOD_DO, QZWCOMMHLIPC_TIMEOUT_MS, kEventModule, replyQueue, route);
}

int QZWCOMMHLIPC::DeleteEventsAll(const char* startEvent, const char* endEvent, RecordQueue* replyQueue,
                                  DeviceRoute route) {
  return SendRange(this, pComm, "delete_events_all", startEvent, endEvent, replyQueue, route);
}

int QZWCOMMHLIPC::MarkReadAll(const char* startEvent, const char* endEvent, RecordQueue* replyQueue,
                              DeviceRoute route) {
  return SendRange(this, pComm, "mark_read_all", startEvent, endEvent, replyQueue, route);
}

int QZWCOMMHLIPC::DeleteEventsList(const char (*ids)[64], int count, RecordQueue* replyQueue, DeviceRoute route) {
  return SendIdList(this, pComm, "delete_events_list", ids, count, replyQueue, route);
}

int QZWCOMMHLIPC::MarkReadList(const char (*ids)[64], int count, RecordQueue* replyQueue, DeviceRoute route) {
  return SendIdList(this, pComm, "mark_read_list", ids, count, replyQueue, route);
}

int QZWCOMMHLIPC::CancelImagesUpload(const char (*ids)[64], int count, RecordQueue* replyQueue, DeviceRoute route) {
  return SendIdList(this, pComm, "cancel_images_upload", ids, count, replyQueue, route);
}

int QZWCOMMHLIPC::CheckImagesUploadStatus(const char (*ids)[64], int count, RecordQueue* replyQueue,
                                          DeviceRoute route) {
  return SendIdList(this, pComm, "check_images_upload_status", ids, count, replyQueue, route);
}

int QZWCOMMHLIPC::UploadImages(const char (*ids)[64], int count, RecordQueue* replyQueue, DeviceRoute route) {
  return SendIdList(this, pComm, "upload_images", ids, count, replyQueue, route);
}

// Reads one event of a GetEvents reply. index picks the element, and kEventRecordFields says which
// reply field fills which part of the record, so a new field belongs in that table and not here.
int QZWCOMMHLIPC::OnGetEvents(int commId, int index, AlarmEventRecord* record) {
  if (record == nullptr) return QZWCOMMHLIPC_ERR;
  return DevReadReply(pComm, commId, kEventModule, kEventRecordFields, kEventRecordFieldCount, record, index);
}

// The count is read as a plain value with no group section, unlike the upload status below, which
// sits in the "images" group.
int QZWCOMMHLIPC::OnGetUnreadEventCount(int commId, int* count) {
  if (count == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  return pComm->GetValueInt(count, "event_cnt", commId, nullptr);
}

// No buffer sizes are passed in: eventId must hold QZW_ALARM_EVENT_ID_SIZE chars and url, when
// given, QZW_ALARM_IMAGE_URL_SIZE.
int QZWCOMMHLIPC::OnCheckImagesUploadStatus(int commId, int index, char* eventId, char* url, int* status,
                                            int* progress) {
  if (pComm == nullptr) return QZWCOMMHLIPC_ERR;
  // eventId and status are required, yet a null one does not stop the other from being read. The
  // codes are joined with OR, so a nonzero result says that something failed but not which read.
  int result = eventId != nullptr ? DevReadText(pComm, commId, kEventModule, "event_id", "images", index, eventId,
                                                QZW_ALARM_EVENT_ID_SIZE)
                                  : QZWCOMMHLIPC_ERR;
  result |= status != nullptr ? pComm->GetGroupValueIntAt(status, index, "status", "images", commId, kEventModule)
                              : QZWCOMMHLIPC_ERR;
  // url and progress are optional and their results are dropped. A caller who needs to know
  // whether they arrived should preset them, because the return value will not tell.
  if (url != nullptr) DevReadText(pComm, commId, kEventModule, "url", "images", index, url, QZW_ALARM_IMAGE_URL_SIZE);
  if (progress != nullptr) pComm->GetGroupValueIntAt(progress, index, "progress", "images", commId, kEventModule);
  return result;
}
