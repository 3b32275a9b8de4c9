// The one builder of the visitor, face-album, visit-history, ring-history
// and custom-voice requests of the cloud-service class. Each request is a
// form of the table below: its comm, how its path is chosen (a fixed path
// or one of the service selectors) and the fields it sends. The named
// members (qzwcommhlcloudservice_visitors.cpp, _histories.cpp, _voices.cpp)
// fill the arguments and name their form.
#include "engine/requests/cloud_services/qzwcommhlcloudservice_biz_forms.h"

#include <string>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_account/cloud_request_util.h"
#include "engine/requests/cloud_services/qzwcommhlcloudservice.h"

namespace {

// Turns a form index and an argument record into one queued request. QueueBizForm checks the
// arguments, draws a comm id, stores the form's fields in the engine under that id and comm,
// builds a text naming the same fields, and passes path, text and id to QueueService. Table rows
// are found by position alone, so they must stand in the order of QZWBizFormIndex. The number
// closing a row is its field count, kept by hand: a lower one silently drops the last fields, a
// higher one walks into empty slots.
const char kBizVisitorPath[] = "qcss/visitor/v1";
const char kBizFacePath[] = "qcss/face/v1";
const char kBizVisitHistoryPath[] = "qcss/visitHistory/v1";
const char kBizFaceHistoryPath[] = "qcss/faceHistory/v1";
const char kBizRingPath[] = "biz/ring/v1";
const char kBizVoicePath[] = "biz/customVoice/v1";

// A field macro fills just the member pointer that its kind reads. BizSetField and BizArgumentsOk
// pick the pointer by kind, so a kind paired with the wrong slot would go through a null member
// pointer.
#define TEXT(key, member) \
  { key, BIZ_FIELD_TEXT, &QZWBizCallArgs::member, nullptr, nullptr, nullptr }
#define INT(key, member) \
  { key, BIZ_FIELD_INT, nullptr, &QZWBizCallArgs::member, nullptr, nullptr }
#define LONG(key, member) \
  { key, BIZ_FIELD_LONG, nullptr, nullptr, &QZWBizCallArgs::member, nullptr }
// Same kind as TEXT with the group slot filled; that slot alone makes BizSetField use the group
// setter and BizNameField write parentheses.
#define GROUP_TEXT(group, key, member) \
  { key, BIZ_FIELD_TEXT, &QZWBizCallArgs::member, nullptr, nullptr, group }
#define GROUP_INT(group, key, member) \
  { key, BIZ_FIELD_INT, nullptr, &QZWBizCallArgs::member, nullptr, group }
// A list has no member pointer: it is read straight from texts and listCount. A form can therefore
// carry one text list at most, and a long list beside it would have to share the count.
#define TEXT_LIST(key) \
  { key, BIZ_FIELD_TEXT_LIST, nullptr, nullptr, nullptr, nullptr }
#define LONG_LIST(key) \
  { key, BIZ_FIELD_LONG_LIST, nullptr, nullptr, nullptr, nullptr }
// Counts as two fields in a row's total, and makes deviceId required because it is a text.
#define DEVICE TEXT("deviceId", deviceId), INT("channelId", channelId)
// Counts as three fields: DEVICE, a visitorId and SPAN give 2 + 1 + 3 = 6.
#define SPAN LONG("startTimestamp", startTimestamp), LONG("endTimestamp", endTimestamp), INT("limit", limit)
// Fields of one group must stand next to each other in a row, or the group would be opened twice
// in the entries.
#define AUDIO(key, member) GROUP_INT("audioInfo", key, member)

// clang-format off
const QZWBizCallForm kBizForms[BIZ_FORM_COUNT] = {
    // Visitors and face albums.
    {"getVisitorListByPage", BIZ_PATH_BY_VISITOR, nullptr,
     {DEVICE, TEXT("sequenceId", sequenceId), INT("limit", limit),
      {"isWatched", BIZ_FIELD_WATCHED_FILTER, nullptr, &QZWBizCallArgs::watched, nullptr, "filterAnd"}}, 5},
    {"getVisitorListOfComparisonByPage", BIZ_PATH_BY_VISITOR, nullptr,
     {DEVICE, INT("comparisonType", comparisonType), TEXT("sequenceId", sequenceId), INT("limit", limit)}, 5},
    {"addVisitorListIntoComparison", BIZ_PATH_BY_VISITOR, nullptr,
     {DEVICE, INT("comparisonType", comparisonType), TEXT_LIST("visitorIdList")}, 4},
    {"deleteVisitorListFromComparison", BIZ_PATH_BY_VISITOR, nullptr,
     {DEVICE, INT("comparisonType", comparisonType), TEXT_LIST("visitorIdList")}, 4},
    {"getComparisonType", BIZ_PATH_FIXED, kBizFacePath, {DEVICE}, 2},
    {"modifyComparisonType", BIZ_PATH_BY_VISITOR, nullptr,
     {DEVICE, INT("activeComparisonType", activeComparisonType)}, 3},
    {"addWatchedVisitorList", BIZ_PATH_BY_VISITOR, nullptr, {DEVICE, TEXT_LIST("visitorIdList")}, 3},
    {"cancelWatchedVisitorList", BIZ_PATH_BY_VISITOR, nullptr, {DEVICE, TEXT_LIST("visitorIdList")}, 3},
    {"getVisitorInfo", BIZ_PATH_BY_VISITOR, nullptr, {DEVICE, TEXT("visitorId", visitorId)}, 3},
    {"modifyVisitorComment", BIZ_PATH_BY_VISITOR, nullptr,
     {DEVICE, TEXT("visitorId", visitorId), TEXT("comment", text)}, 4},
    {"deleteVisitor", BIZ_PATH_FIXED, kBizVisitorPath, {DEVICE, TEXT("visitorId", visitorId)}, 3},
    {"getVisitorListFromHistoryByPage", BIZ_PATH_BY_HISTORY, nullptr,
     {DEVICE, TEXT("sequenceId", sequenceId), INT("limit", limit)}, 4},
    {"getVisitorListFromHistoryOfDateByPage", BIZ_PATH_BY_HISTORY, nullptr,
     {DEVICE, TEXT("date", date), TEXT("sequenceId", sequenceId), INT("limit", limit)}, 5},
    {"getAlarmConfig", BIZ_PATH_BY_RING_ALARM, nullptr, {DEVICE}, 2},
    {"modifyAlarmConfig", BIZ_PATH_BY_RING_ALARM, nullptr, {DEVICE, INT("isEnabled", isEnabled)}, 3},
    // Visit and ring history.
    {"getHistoryByPage", BIZ_PATH_BY_HISTORY, nullptr, {DEVICE, SPAN}, 5},
    {"getHistoryCalendar", BIZ_PATH_BY_HISTORY, nullptr,
     {DEVICE, TEXT("startDate", startDate), TEXT("endDate", endDate)}, 4},
    {"getHistoryCountOfDate", BIZ_PATH_BY_RING_HISTORY, nullptr, {DEVICE, TEXT("date", date)}, 3},
    {"deleteHistoryList", BIZ_PATH_BY_RING_HISTORY, nullptr, {DEVICE, LONG_LIST("timestampList")}, 3},
    {"getSingleVisitorHistoryByPage", BIZ_PATH_BY_HISTORY, nullptr,
     {DEVICE, TEXT("visitorId", visitorId), SPAN}, 6},
    {"getSingleVisitorHistoryCalendar", BIZ_PATH_BY_HISTORY, nullptr,
     {DEVICE, TEXT("visitorId", visitorId), TEXT("startDate", startDate), TEXT("endDate", endDate)}, 5},
    {"getSingleVisitorHistoryCount", BIZ_PATH_FIXED, kBizVisitHistoryPath, {DEVICE, TEXT("visitorId", visitorId)}, 3},
    {"getSingleVisitorHistoryCountOfDate", BIZ_PATH_FIXED, kBizVisitHistoryPath,
     {DEVICE, TEXT("visitorId", visitorId), TEXT("date", date)}, 4},
    {"getVisitorCountOfDate", BIZ_PATH_BY_HISTORY, nullptr, {DEVICE, TEXT("date", date)}, 3},
    {"getHistoryListByPage", BIZ_PATH_FIXED, kBizRingPath, {DEVICE, SPAN}, 5},
    {"cleanAllHistoryList", BIZ_PATH_FIXED, kBizRingPath, {DEVICE}, 2},
    // Custom voices.
    {"words2voice", BIZ_PATH_FIXED, kBizVoicePath,
     {TEXT("clientId", clientId), GROUP_TEXT("audioInfo", "text", text),
      GROUP_TEXT("audioInfo", "voiceType", voiceType), GROUP_TEXT("audioInfo", "tone", tone), AUDIO("speechRate", speechRate),
      GROUP_TEXT("audioInfo", "format", formatName), AUDIO("sampleRate", sampleRate), AUDIO("bitWidth", bitWidth),
      AUDIO("channel", channel), AUDIO("volume", volume)}, 10},
    {"getTransResult", BIZ_PATH_FIXED, kBizVoicePath, {TEXT("fileId", fileId), INT("retryTimes", retryTimes)}, 2},
    {"uploadNotify", BIZ_PATH_FIXED, kBizVoicePath, {TEXT("fileId", fileId), INT("state", state)}, 2},
    {"getUploadToken", BIZ_PATH_FIXED, kBizVoicePath, {TEXT("clientId", clientId)}, 1},
    {"getVoiceListByPage", BIZ_PATH_FIXED, kBizVoicePath,
     {INT("limit", limit), INT("start", start), INT("type", type)}, 3},
    {"getVoiceLocations", BIZ_PATH_FIXED, kBizVoicePath, {TEXT_LIST("fileIdList")}, 1},
    {"modifyVoiceText", BIZ_PATH_FIXED, kBizVoicePath, {TEXT("fileId", fileId), TEXT("text", text)}, 2},
    {"deleteVoices", BIZ_PATH_FIXED, kBizVoicePath, {TEXT_LIST("fileIdList")}, 1},
};
// clang-format on

#undef TEXT
#undef INT
#undef LONG
#undef GROUP_TEXT
#undef GROUP_INT
#undef TEXT_LIST
#undef LONG_LIST
#undef DEVICE
#undef SPAN
#undef AUDIO

// An empty list is refused, so a form with a list is not queued without at least one item.
bool BizListCountOk(int count) { return count >= 1 && count <= QZW_BIZ_LIST_MAX; }

// A filter that is not 0 or 1 is not sent at all.
bool BizSends(const QZWBizCallField& f, const QZWBizCallArgs& a) {
  // The default of -1 lands here: the field is then neither stored nor named, and the request
  // carries no "filterAnd" at all.
  return f.kind != BIZ_FIELD_WATCHED_FILTER || a.watched == 0 || a.watched == 1;
}

// Checks pointers and list counts only. Numbers pass as they are, and so does an empty text, since
// just null counts as missing.
bool BizArgumentsOk(const QZWBizCallForm& form, const QZWBizCallArgs& a) {
  for (int i = 0; i < form.fieldCount; ++i) {
    const QZWBizCallField& f = form.fields[i];
    // The kind is tested first because the text member pointer is null for the other kinds and
    // must not be followed.
    if (f.kind == BIZ_FIELD_TEXT && a.*f.text == nullptr) return false;
    if (f.kind == BIZ_FIELD_TEXT_LIST) {
      // The count is settled before the loop below uses it as its bound.
      if (a.texts == nullptr || !BizListCountOk(a.listCount)) return false;
      for (int k = 0; k < a.listCount; ++k) {
        if (a.texts[k] == nullptr) return false;
      }
    }
    // The stamps are plain numbers, so the array and its count are all there is to check.
    if (f.kind == BIZ_FIELD_LONG_LIST && (a.stamps == nullptr || !BizListCountOk(a.listCount))) return false;
  }
  return true;
}

// Stores one field's value and returns the setter's result, where a negative number ends a list
// early. It relies on BizArgumentsOk having passed, since texts and lists are used here without
// another look.
int BizSetField(QZWCOMMUNICATION* engine, int id, const char* comm, const QZWBizCallField& f, const QZWBizCallArgs& a) {
  int r = 0;
  switch (f.kind) {
    case BIZ_FIELD_TEXT:
      return f.group != nullptr ? engine->SetGroupValueChar(id, a.*f.text, f.key, f.group, comm)
                                : engine->SetValueChar(id, a.*f.text, f.key, comm);
    case BIZ_FIELD_INT:
      return f.group != nullptr ? engine->SetGroupValueInt(id, a.*f.number, f.key, f.group, comm)
                                : engine->SetValueInt(id, a.*f.number, f.key, comm);
    case BIZ_FIELD_LONG:
      return engine->SetValueLong(id, a.*f.stamp, f.key, comm);
    case BIZ_FIELD_WATCHED_FILTER:
      // The first (and only) entry of the filter list.
      return engine->SetGroupValueIntAt(id, a.*f.number, 0, f.key, f.group, comm);
    case BIZ_FIELD_TEXT_LIST:
      // The first negative result stops the list and is what the caller gets: if item 1 of 3
      // fails, item 2 is not set.
      for (int i = 0; i < a.listCount && r >= 0; ++i) r = engine->SetValueCharAt(id, a.texts[i], i, f.key, comm);
      return r;
    case BIZ_FIELD_LONG_LIST:
      for (int i = 0; i < a.listCount && r >= 0; ++i) r = engine->SetValueLongAt(id, a.stamps[i], i, f.key, comm);
      return r;
  }
  // Reached only by a kind outside the enum, which then fails the request.
  return -1;
}

// Names the field in the entries; the fields of a group stand together in
// "group ( key key )".
void BizNameField(const QZWBizCallField& f, const char** openGroup, std::string* entries) {
  // A root field or one of another group closes the open group first. Names are compared as text
  // because equal literals need not share one address.
  if (*openGroup != nullptr && (f.group == nullptr || std::string(f.group) != *openGroup)) {
    *entries += " )";
    *openGroup = nullptr;
  }
  // The separator goes in before the group name or key, so the text never starts with a space.
  if (!entries->empty()) *entries += ' ';
  // Opens the group once; later fields of it add only their keys. For words2voice the text grows
  // from "clientId" to "clientId audioInfo ( text" and then "clientId audioInfo ( text voiceType".
  // The closing parenthesis is left to the next field outside the group or to the caller.
  if (f.group != nullptr && *openGroup == nullptr) {
    *entries += f.group;
    *entries += " ( ";
    *openGroup = f.group;
  }
  *entries += f.key;
}

}  // namespace

// The index is not range-checked and must be below BIZ_FORM_COUNT. The reference is to the
// constant table, so it stays good for the whole run.
const QZWBizCallForm& QZWBizForm(QZWBizFormIndex index) { return kBizForms[index]; }

// Any selector other than 0, negative ones included, takes the first path of a pair. The fixed
// path is ignored by the selector kinds, and the selector by the fixed kind.
const char* QZWBizPathOf(QZWBizPathKind kind, const char* fixed, int selector) {
  switch (kind) {
    case BIZ_PATH_FIXED:
      return fixed;
    case BIZ_PATH_BY_VISITOR:
      return selector != 0 ? kBizVisitorPath : kBizFacePath;
    case BIZ_PATH_BY_HISTORY:
      return selector != 0 ? kBizVisitHistoryPath : kBizFaceHistoryPath;
    case BIZ_PATH_BY_RING_ALARM:
      return selector != 0 ? kBizRingPath : kBizVisitorPath;
    case BIZ_PATH_BY_RING_HISTORY:
      // Selector 0 means the visit history here but the face history under BIZ_PATH_BY_HISTORY, so
      // a selector value cannot be carried over from one form to another.
      return selector != 0 ? kBizRingPath : kBizVisitHistoryPath;
  }
  return fixed;
}

int QZWCommHLCloudService::QueueBizForm(QZWBizFormIndex index, const QZWBizCallArgs& args, RecordQueue* outQueue) {
  const QZWBizCallForm& form = kBizForms[index];
  // Arguments first: a missing text or list queues nothing and draws no id.
  if (pComm == nullptr || !BizArgumentsOk(form, args)) return -1;
  // This id ties the stored values to the queued request, so the setters and QueueService must be
  // given the same one.
  const int id = QZWCOMMUNICATION::GenCommID();
  CloudSetterResult result;
  std::string entries;
  const char* openGroup = nullptr;
  // Ends at the first failed setter, as the request will not be queued anyway.
  for (int i = 0; i < form.fieldCount && !result.Failed(); ++i) {
    const QZWBizCallField& f = form.fields[i];
    if (!BizSends(f, args)) continue;
    // Storing and naming happen in the same pass, after the same skip, so the entries name just
    // the fields that were given a value.
    result.Add(BizSetField(pComm, id, form.comm, f, args));
    BizNameField(f, &openGroup, &entries);
  }
  // A group that ends the form has no later field to close it. A visitor page with watched 1
  // stands at "deviceId channelId sequenceId limit filterAnd ( isWatched" here and still needs its
  // parenthesis.
  if (openGroup != nullptr) entries += " )";
  // Nothing has reached the queue yet, so a failed setter leaves outQueue as it was.
  if (result.Failed()) return result.First();
  return QueueService(QZWBizPathOf(form.pathKind, form.path, args.selector), entries.c_str(), outQueue, form.comm, id);
}
