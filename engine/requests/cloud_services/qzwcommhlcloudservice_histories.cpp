// The visit-history and ring-history requests of the cloud-service request
// class: history pages, calendars and counts of the visit or face history,
// one visitor's visits, deletions, and the doorbell's rings. Each is a form
// of qzwcommhlcloudservice_biz_forms.cpp; the replies are read in
// qzwcommhlcloudservice_biz_replies.cpp.
#include "engine/requests/cloud_services/qzwcommhlcloudservice.h"
#include "engine/requests/cloud_services/qzwcommhlcloudservice_biz_forms.h"

namespace {

// Turns each history call into a QZWBizCallArgs value and passes it to QueueBizForm with the form
// constant that picks the request. QZWBizOnChannel starts the value from a selector, a device id
// and a channel; BizSpan works on its own copy to add the time span and limit, and the calls
// assign whatever else they need. No argument is checked here, and the result of QueueBizForm goes
// back to the caller as it is. The visit and ring wrappers at the end fix the selector, 0 for
// visits and 1 for rings, and go through the shared count and deletion methods.
QZWBizCallArgs BizSpan(QZWBizCallArgs a, int64_t startTimestamp, int64_t endTimestamp, int limit) {
  a.startTimestamp = startTimestamp;
  a.endTimestamp = endTimestamp;
  a.limit = limit;
  return a;
}

}  // namespace

// The selector goes in with the device and channel and BizSpan adds the rest, so the same form
// serves whatever historySel the caller passes.
int QZWCommHLCloudService::GetHistoryByPage(int historySel, int64_t startTimestamp, int64_t endTimestamp, int limit,
                                            const char* deviceId, int channelId, RecordQueue* outQueue) {
  return QueueBizForm(BIZ_FORM_HISTORY_PAGE,
                      BizSpan(QZWBizOnChannel(historySel, deviceId, channelId), startTimestamp, endTimestamp, limit),
                      outQueue);
}

// A calendar is bounded by two date texts instead of timestamps and a limit, so BizSpan is not
// used and those members stay as QZWBizOnChannel left them.
int QZWCommHLCloudService::GetHistoryCalendar(int historySel, const char* startDate, const char* endDate,
                                              const char* deviceId, int channelId, RecordQueue* outQueue) {
  QZWBizCallArgs a = QZWBizOnChannel(historySel, deviceId, channelId);
  a.startDate = startDate;
  a.endDate = endDate;
  return QueueBizForm(BIZ_FORM_HISTORY_CALENDAR, a, outQueue);
}

// With ringSel 0 the count is of visits and with 1 of rings; the two wrappers further down pass
// exactly these values.
int QZWCommHLCloudService::GetHistoryCountOfDate(int ringSel, const char* date, const char* deviceId, int channelId,
                                                 RecordQueue* outQueue) {
  QZWBizCallArgs a = QZWBizOnChannel(ringSel, deviceId, channelId);
  a.date = date;
  return QueueBizForm(BIZ_FORM_HISTORY_COUNT_OF_DATE, a, outQueue);
}

int QZWCommHLCloudService::DeleteHistoryList(int ringSel, const int64_t* timestamps, int count, const char* deviceId,
                                             int channelId, RecordQueue* outQueue) {
  QZWBizCallArgs a = QZWBizOnChannel(ringSel, deviceId, channelId);
  // Only the pointer is stored, so the array must stay alive at least until QueueBizForm returns,
  // and count must not exceed its length.
  a.stamps = timestamps;
  a.listCount = count;
  return QueueBizForm(BIZ_FORM_DELETE_HISTORY, a, outQueue);
}

int QZWCommHLCloudService::GetSingleVisitorHistoryByPage(const QZWSingleVisitorPage& page, RecordQueue* outQueue) {
  QZWBizCallArgs a = BizSpan(QZWBizOnChannel(page.historySel, page.deviceId, page.channelId), page.startTimestamp,
                             page.endTimestamp, page.limit);
  // The visitor id is the one value added to what GetHistoryByPage sends; the rest comes out of
  // the page struct.
  a.visitorId = page.visitorId;
  return QueueBizForm(BIZ_FORM_SINGLE_HISTORY_PAGE, a, outQueue);
}

int QZWCommHLCloudService::GetSingleVisitorHistoryCalendar(int historySel, const char* visitorId, const char* startDate,
                                                           const char* endDate, const char* deviceId, int channelId,
                                                           RecordQueue* outQueue) {
  QZWBizCallArgs a = QZWBizOnChannel(historySel, deviceId, channelId);
  a.visitorId = visitorId;
  a.startDate = startDate;
  a.endDate = endDate;
  return QueueBizForm(BIZ_FORM_SINGLE_HISTORY_CALENDAR, a, outQueue);
}

int QZWCommHLCloudService::GetSingleVisitorHistoryCount(const char* visitorId, const char* deviceId, int channelId,
                                                        RecordQueue* outQueue) {
  // This call takes no selector from its caller, so 1 is filled in, as in the count of one date
  // below.
  QZWBizCallArgs a = QZWBizOnChannel(1, deviceId, channelId);
  a.visitorId = visitorId;
  return QueueBizForm(BIZ_FORM_SINGLE_HISTORY_COUNT, a, outQueue);
}

int QZWCommHLCloudService::GetSingleVisitorHistoryCountOfDate(const char* date, const char* visitorId,
                                                              const char* deviceId, int channelId,
                                                              RecordQueue* outQueue) {
  QZWBizCallArgs a = QZWBizOnChannel(1, deviceId, channelId);
  a.visitorId = visitorId;
  a.date = date;
  return QueueBizForm(BIZ_FORM_SINGLE_HISTORY_COUNT_OF_DATE, a, outQueue);
}

int QZWCommHLCloudService::GetVisitorCountOfDate(int historySel, const char* date, const char* deviceId, int channelId,
                                                 RecordQueue* outQueue) {
  QZWBizCallArgs a = QZWBizOnChannel(historySel, deviceId, channelId);
  a.date = date;
  return QueueBizForm(BIZ_FORM_VISITOR_COUNT_OF_DATE, a, outQueue);
}

int QZWCommHLCloudService::GetHistoryListByPage(const char* deviceId, int channelId, int64_t startTimestamp,
                                                int64_t endTimestamp, int limit, RecordQueue* outQueue) {
  // Ring pages have a form of their own, apart from the page form of GetHistoryByPage, with the
  // selector fixed to 1.
  return QueueBizForm(BIZ_FORM_RING_PAGE,
                      BizSpan(QZWBizOnChannel(1, deviceId, channelId), startTimestamp, endTimestamp, limit), outQueue);
}

int QZWCommHLCloudService::CleanAllHistoryList(const char* deviceId, int channelId, RecordQueue* outQueue) {
  // No span, limit or list of timestamps is set: the device and channel are the whole scope of the
  // clean-up.
  return QueueBizForm(BIZ_FORM_CLEAN_RINGS, QZWBizOnChannel(1, deviceId, channelId), outQueue);
}

int QZWCommHLCloudService::GetVisitHistoryCountOfDate(const char* date, const char* deviceId, int channelId,
                                                      RecordQueue* outQueue) {
  return GetHistoryCountOfDate(0, date, deviceId, channelId, outQueue);
}

int QZWCommHLCloudService::GetRingHistoryCountOfDate(const char* deviceId, int channelId, const char* date,
                                                     RecordQueue* outQueue) {
  // The ring wrapper takes its date last while the visit wrapper takes it first. Both id and date
  // are plain text pointers, so a swap would still compile; the call here restores the shared
  // order.
  return GetHistoryCountOfDate(1, date, deviceId, channelId, outQueue);
}

int QZWCommHLCloudService::DeleteVisitHistoryList(const int64_t* timestamps, int count, const char* deviceId,
                                                  int channelId, RecordQueue* outQueue) {
  return DeleteHistoryList(0, timestamps, count, deviceId, channelId, outQueue);
}

int QZWCommHLCloudService::DeleteRingHistoryList(const char* deviceId, int channelId, int count,
                                                 const int64_t* timestamps, RecordQueue* outQueue) {
  // The count comes before the timestamps in this signature, the reverse of
  // DeleteVisitHistoryList, and is put back in the shared order here.
  return DeleteHistoryList(1, timestamps, count, deviceId, channelId, outQueue);
}
