// The visitor and face-album requests of the cloud-service request class:
// visitor pages (all, watched, per comparison list, from the visit history),
// one visitor, its comment and deletion, the comparison lists, the watch
// list and the alarm of the visitor and ring services. Each is a form of
// qzwcommhlcloudservice_biz_forms.cpp; the replies are read in
// qzwcommhlcloudservice_biz_replies.cpp.
#include "engine/requests/cloud_services/qzwcommhlcloudservice.h"
#include "engine/requests/cloud_services/qzwcommhlcloudservice_biz_forms.h"

namespace {

// Queues the visitor, comparison, watch list and alarm requests. A method starts from
// QZWBizOnChannel, which takes the service selector, device and channel, adds the values its form
// needs, and passes form and arguments to QueueBizForm, whose result it returns. Values are not
// checked on the way. BizWithIds adds an id list by storing the caller's pointer and count, so the
// array must stay valid while the call runs. The visit and ring alarm methods share GetAlarmConfig
// and ModifyAlarmConfig and differ in the selector, 0 for visit and 1 for ring.
QZWBizCallArgs BizWithIds(QZWBizCallArgs a, const char* const* ids, int count) {
  a.texts = ids;
  a.listCount = count;
  return a;
}

}  // namespace

// The nextSequenceId handed out by OnGetVisitorListByPage is the value to pass as sequenceId for
// the following page. The limit goes on as given, so its range is not enforced here.
int QZWCommHLCloudService::GetVisitorListByPage(int visitorSel, const char* deviceId, int channelId,
                                                const char* sequenceId, int limit, int watched, RecordQueue* outQueue) {
  QZWBizCallArgs a = QZWBizOnChannel(visitorSel, deviceId, channelId);
  a.sequenceId = sequenceId;
  a.limit = limit;
  a.watched = watched;
  return QueueBizForm(BIZ_FORM_VISITOR_PAGE, a, outQueue);
}

// Device and channel come after the page arguments here, unlike in GetVisitorListByPage. The
// selector and comparisonType are neighbouring ints, so swapping them compiles without a warning
// and asks for another list.
int QZWCommHLCloudService::GetVisitorListOfComparisonByPage(int visitorSel, int comparisonType, const char* sequenceId,
                                                            int limit, const char* deviceId, int channelId,
                                                            RecordQueue* outQueue) {
  QZWBizCallArgs a = QZWBizOnChannel(visitorSel, deviceId, channelId);
  a.comparisonType = comparisonType;
  a.sequenceId = sequenceId;
  a.limit = limit;
  return QueueBizForm(BIZ_FORM_COMPARISON_PAGE, a, outQueue);
}

int QZWCommHLCloudService::AddVisitorListIntoComparison(int visitorSel, int comparisonType,
                                                        const char* const* visitorIds, int count, const char* deviceId,
                                                        int channelId, RecordQueue* outQueue) {
  // BizWithIds takes its arguments by value and returns the extended copy, which is why it can
  // wrap the result of QZWBizOnChannel directly; comparisonType is then set on that copy.
  QZWBizCallArgs a = BizWithIds(QZWBizOnChannel(visitorSel, deviceId, channelId), visitorIds, count);
  a.comparisonType = comparisonType;
  return QueueBizForm(BIZ_FORM_ADD_INTO_COMPARISON, a, outQueue);
}

// Fills the same arguments as AddVisitorListIntoComparison, so the form id alone decides between
// adding and deleting. The ids that failed are read back by OnDeleteVisitorListFromComparison.
int QZWCommHLCloudService::DeleteVisitorListFromComparison(int visitorSel, int comparisonType,
                                                           const char* const* visitorIds, int count,
                                                           const char* deviceId, int channelId, RecordQueue* outQueue) {
  QZWBizCallArgs a = BizWithIds(QZWBizOnChannel(visitorSel, deviceId, channelId), visitorIds, count);
  a.comparisonType = comparisonType;
  return QueueBizForm(BIZ_FORM_DELETE_FROM_COMPARISON, a, outQueue);
}

int QZWCommHLCloudService::GetComparisonType(const char* deviceId, int channelId, RecordQueue* outQueue) {
  // The selector is fixed at 0 because this method has no parameter for it, whereas
  // ModifyComparisonType lets the caller choose.
  return QueueBizForm(BIZ_FORM_COMPARISON_TYPE, QZWBizOnChannel(0, deviceId, channelId), outQueue);
}

int QZWCommHLCloudService::ModifyComparisonType(int visitorSel, int activeComparisonType, const char* deviceId,
                                                int channelId, RecordQueue* outQueue) {
  QZWBizCallArgs a = QZWBizOnChannel(visitorSel, deviceId, channelId);
  // A different field from the comparisonType that the add and delete calls set: this one carries
  // the type to make active, the other names the list to work on.
  a.activeComparisonType = activeComparisonType;
  return QueueBizForm(BIZ_FORM_MODIFY_COMPARISON_TYPE, a, outQueue);
}

// Here count stands before visitorIds, the reverse of the comparison methods. The reply is read by
// OnAddWatchedVisitorList.
int QZWCommHLCloudService::AddWatchedVisitorList(int visitorSel, const char* deviceId, int channelId, int count,
                                                 const char* const* visitorIds, RecordQueue* outQueue) {
  return QueueBizForm(BIZ_FORM_ADD_WATCHED,
                      BizWithIds(QZWBizOnChannel(visitorSel, deviceId, channelId), visitorIds, count), outQueue);
}

// Mirrors AddWatchedVisitorList with its own form; its reply keeps the rows under another group,
// so it has to be read by OnCancelWatchedVisitorList.
int QZWCommHLCloudService::CancelWatchedVisitorList(int visitorSel, const char* deviceId, int channelId, int count,
                                                    const char* const* visitorIds, RecordQueue* outQueue) {
  return QueueBizForm(BIZ_FORM_CANCEL_WATCHED,
                      BizWithIds(QZWBizOnChannel(visitorSel, deviceId, channelId), visitorIds, count), outQueue);
}

int QZWCommHLCloudService::GetVisitorInfo(int visitorSel, const char* deviceId, int channelId, const char* visitorId,
                                          RecordQueue* outQueue) {
  QZWBizCallArgs a = QZWBizOnChannel(visitorSel, deviceId, channelId);
  // A single visitor goes into visitorId and not into the texts list that BizWithIds fills; a form
  // reads one or the other, so the two cannot be exchanged.
  a.visitorId = visitorId;
  return QueueBizForm(BIZ_FORM_VISITOR_INFO, a, outQueue);
}

int QZWCommHLCloudService::ModifyVisitorComment(int visitorSel, const char* deviceId, int channelId,
                                                const char* visitorId, const char* comment, RecordQueue* outQueue) {
  QZWBizCallArgs a = QZWBizOnChannel(visitorSel, deviceId, channelId);
  a.visitorId = visitorId;
  // The comment travels in the general text field, the same one the voice requests use for the
  // words to speak and for a voice's new name.
  a.text = comment;
  return QueueBizForm(BIZ_FORM_VISITOR_COMMENT, a, outQueue);
}

int QZWCommHLCloudService::DeleteVisitor(const char* deviceId, int channelId, const char* visitorId,
                                         RecordQueue* outQueue) {
  // The selector is fixed at 1 here, not 0 as in GetComparisonType, so the two calls must not be
  // brought to one common default.
  QZWBizCallArgs a = QZWBizOnChannel(1, deviceId, channelId);
  a.visitorId = visitorId;
  return QueueBizForm(BIZ_FORM_DELETE_VISITOR, a, outQueue);
}

// The selector takes the same place in QZWBizOnChannel as visitorSel does elsewhere; it is the
// history form that gives it its meaning.
int QZWCommHLCloudService::GetVisitorListFromHistoryByPage(int historySel, const char* sequenceId, int limit,
                                                           const char* deviceId, int channelId, RecordQueue* outQueue) {
  QZWBizCallArgs a = QZWBizOnChannel(historySel, deviceId, channelId);
  a.sequenceId = sequenceId;
  a.limit = limit;
  return QueueBizForm(BIZ_FORM_HISTORY_VISITOR_PAGE, a, outQueue);
}

int QZWCommHLCloudService::GetVisitorListFromHistoryOfDateByPage(int historySel, const char* date,
                                                                 const char* sequenceId, int limit,
                                                                 const char* deviceId, int channelId,
                                                                 RecordQueue* outQueue) {
  QZWBizCallArgs a = QZWBizOnChannel(historySel, deviceId, channelId);
  // The date is passed on as text without a format check, so the caller has to write it as the
  // service expects.
  a.date = date;
  a.sequenceId = sequenceId;
  a.limit = limit;
  return QueueBizForm(BIZ_FORM_HISTORY_VISITOR_DATE_PAGE, a, outQueue);
}

// The general form behind the visit and ring getters. A caller that uses it directly must remember
// which selector it passed, since the replies have separate readers, OnGetVisitAlarmConfig and
// OnGetRingAlarmConfig, under one request name.
int QZWCommHLCloudService::GetAlarmConfig(int ringSel, const char* deviceId, int channelId, RecordQueue* outQueue) {
  return QueueBizForm(BIZ_FORM_ALARM_CONFIG, QZWBizOnChannel(ringSel, deviceId, channelId), outQueue);
}

// Only the on/off value is sent; the comparison type that OnGetVisitAlarmConfig also reports is
// changed through ModifyComparisonType.
int QZWCommHLCloudService::ModifyAlarmConfig(int ringSel, const char* deviceId, int channelId, int isEnabled,
                                             RecordQueue* outQueue) {
  QZWBizCallArgs a = QZWBizOnChannel(ringSel, deviceId, channelId);
  a.isEnabled = isEnabled;
  return QueueBizForm(BIZ_FORM_MODIFY_ALARM_CONFIG, a, outQueue);
}

int QZWCommHLCloudService::GetVisitAlarmConfig(const char* deviceId, int channelId, RecordQueue* outQueue) {
  return GetAlarmConfig(0, deviceId, channelId, outQueue);
}

int QZWCommHLCloudService::GetRingAlarmConfig(const char* deviceId, int channelId, RecordQueue* outQueue) {
  return GetAlarmConfig(1, deviceId, channelId, outQueue);
}

int QZWCommHLCloudService::ModifyVisitAlarmConfig(int isEnabled, const char* deviceId, int channelId,
                                                  RecordQueue* outQueue) {
  // isEnabled moves from first to last place here, while ModifyRingAlarmConfig already takes it
  // last. As isEnabled and channelId are both ints, check the order when copying one wrapper from
  // the other.
  return ModifyAlarmConfig(0, deviceId, channelId, isEnabled, outQueue);
}

int QZWCommHLCloudService::ModifyRingAlarmConfig(const char* deviceId, int channelId, int isEnabled,
                                                 RecordQueue* outQueue) {
  return ModifyAlarmConfig(1, deviceId, channelId, isEnabled, outQueue);
}
