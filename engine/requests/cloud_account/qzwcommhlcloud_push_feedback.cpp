// Push registration, notification and feedback requests of the cloud
// request class. Every builder says its request as a list of values (key,
// text or number, optional) and one sender sets them and queues the comm
// on the wrapper the request names; the notification and feedback lists
// are read from their replies kept whole.
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <string>

#include <cjson/cJSON.h>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_account/cloud_request_util.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

const int kMaxValues = 9;
const int kMaxListTexts = 64;
const int kBadgeCap = 9999;
const int kMaxNotifications = 1024;

enum class Wrap { kDo, kPlain, kPush };

// One value of a request. An optional text that is null (or, where the
// request says so, empty) is left out, as is a number marked absent.
struct Value {
  const char* key;
  const char* text;
  int64_t number;
  bool isNumber;
  bool optional;
  bool present;
  bool wide;  // a 64-bit key
};

Value Text(const char* key, const char* text) {
  return {key, text != nullptr ? text : "", 0, false, false, true, false};
}
Value OptionalText(const char* key, const char* text, bool emptyIsAbsent) {
  bool present = text != nullptr && !(emptyIsAbsent && text[0] == '\0');
  return {key, text, 0, false, true, present, false};
}
Value Number(const char* key, int32_t number, bool present = true) {
  return {key, nullptr, number, true, false, present, false};
}
Value Long(const char* key, int64_t number) { return {key, nullptr, number, true, false, true, true}; }

// A list of texts sent as the elements of one key.
struct TextList {
  const char* key;
  const char* const* texts;
  int count;
};

struct Request {
  const char* comm;
  const char* entries;  // null: the keys of the values given, in order
  Wrap wrap;
};

int Send(QZWCOMMUNICATION* engine, const Request& req, const Value* values, int n, const TextList* list,
         RecordQueue* outQueue) {
  if (engine == nullptr || n > kMaxValues) return -1;
  if (list != nullptr && (list->count < 0 || list->count > kMaxListTexts || (list->count > 0 && list->texts == nullptr))) {
    return -1;
  }
  int id = QZWCOMMUNICATION::GenCommID();
  CloudSetterResult result;
  std::string entries;
  for (int i = 0; i < n && !result.Failed(); ++i) {
    const Value& v = values[i];
    if (!v.present) continue;
    if (v.isNumber) {
      result.Add(v.wide ? engine->SetValueLong(id, v.number, v.key, req.comm)
                        : engine->SetValueInt(id, (int32_t)v.number, v.key, req.comm));
    } else {
      result.Add(engine->SetValueChar(id, v.text, v.key, req.comm));
    }
    entries += (entries.empty() ? "" : " ") + std::string(v.key);
  }
  if (list != nullptr) {
    for (int i = 0; i < list->count && !result.Failed(); ++i) {
      result.Add(list->texts[i] != nullptr ? engine->SetValueCharAt(id, list->texts[i], i, list->key, req.comm) : -1);
    }
    entries += (entries.empty() ? "" : " ") + std::string(list->key);
  }
  if (result.Failed()) return result.First();
  const char* spec = req.entries != nullptr ? req.entries : entries.c_str();
  switch (req.wrap) {
    case Wrap::kDo:
      return engine->CallMethodTyped(QZWCOMM_METHOD_DO, spec, QZWCOMMHLCLOUD_TIMEOUT_MS, outQueue, req.comm, id);
    case Wrap::kPush:
      return engine->CallPushMethod(spec, QZWCOMMHLCLOUD_TIMEOUT_MS, outQueue, req.comm, id);
    case Wrap::kPlain:
      break;
  }
  return engine->CallMethodPlain(spec, QZWCOMMHLCLOUD_TIMEOUT_MS, outQueue, req.comm, id);
}

const Request kPushToken = {"getPushToken",
                            " termId appId appVer appVersionCode osType osVer protocolVersion signature ", Wrap::kDo};
const Request kAppInfo = {"postAppInfo", "packageName versionCode needBadge", Wrap::kPush};
const Request kPushInfo = {"postPushInfo", nullptr, Wrap::kDo};
const Request kSetBadge = {"setBadge", nullptr, Wrap::kDo};
const Request kNotifications = {"getNotificationByPage", nullptr, Wrap::kDo};
const Request kUploadFeedback = {"uploadFeedback", nullptr, Wrap::kPlain};
const Request kFetchFeedback = {"fetchFeedback", "appName start limit backward", Wrap::kPlain};
const Request kUnreadFeedback = {"checkUnreadFeedback", "appName", Wrap::kPlain};

// "0x" hexadecimal or decimal text (a number as it is); 0 otherwise.
int64_t IntegerText(const cJSON* item) {
  if (cJSON_IsNumber(item)) return QZWCOMMHLCLOUD::JsonNumberAsInt64(item);
  const char* text = cJSON_GetStringValue(item);
  if (text == nullptr) return 0;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) return (int64_t)strtoull(text + 2, nullptr, 16);
  return (int64_t)strtoll(text, nullptr, 10);
}

void CopyItem(char* out, size_t size, const cJSON* item) {
  const char* text = cJSON_GetStringValue(item);
  if (text != nullptr) UtilCopyText(out, size, text);
}

// The message types by their names; a number is taken as it is.
const char* const kMsgTypeNames[] = {"newDeviceMsg", "DeviceOffline", "ShareStatusChangedEvent",
                                     "serviceMsg",   "basicMsg",      "ringMsg"};

int MsgType(const cJSON* item) {
  if (cJSON_IsNumber(item)) return QZWCOMMHLCLOUD::JsonNumberAsInt(item);
  const char* text = cJSON_GetStringValue(item);
  for (int i = 0; text != nullptr && i < (int)(sizeof(kMsgTypeNames) / sizeof(kMsgTypeNames[0])); ++i) {
    if (strcmp(text, kMsgTypeNames[i]) == 0) return i;
  }
  return -1;
}

}  // namespace

int QZWCOMMHLCLOUD::GetPushToken(const char* termId, const char* appId, const char* appVer,
                                 const char* appVersionCode, const char* osType, const char* osVer,
                                 const char* protocolVersion, const char* signature, RecordQueue* outQueue) {
  const Value v[] = {Text("termId", termId),     Text("appId", appId),
                     Text("appVer", appVer),     Text("appVersionCode", appVersionCode),
                     Text("osType", osType),     Text("osVer", osVer),
                     Text("protocolVersion", protocolVersion), Text("signature", signature)};
  return Send(pComm, kPushToken, v, 8, nullptr, outQueue);
}

int QZWCOMMHLCLOUD::PostAppInfo(const char* packageName, int versionCode, int needBadge, RecordQueue* outQueue) {
  const Value v[] = {Text("packageName", packageName), Number("versionCode", versionCode),
                     Number("needBadge", needBadge)};
  return Send(pComm, kAppInfo, v, 3, nullptr, outQueue);
}

int QZWCOMMHLCLOUD::PostPushInfo(const QZWPushRegistration_s* r, RecordQueue* outQueue) {
  if (r == nullptr) return -1;
  const Value v[] = {Text("mobileType", r->mobileType),
                     Number("versionCode", r->versionCode, r->versionCode >= 0),
                     Text("appPackageName", r->appPackageName),
                     OptionalText("pushType", r->pushType, false),
                     OptionalText("deviceToken", r->deviceToken, false),
                     Text("terminalUUID", r->terminalUUID),
                     Text("appType", r->appType),
                     Number("needBadge", r->needBadge)};
  return Send(pComm, kPushInfo, v, 8, nullptr, outQueue);
}

int QZWCOMMHLCLOUD::SubscribeMsg(const char* const* types, int count, int isDeviceType, int viaPush,
                                 RecordQueue* outQueue) {
  const Request req = {"subscribeMsg", nullptr, viaPush != 0 ? Wrap::kPush : Wrap::kPlain};
  const TextList list = {isDeviceType != 0 ? "subscribeDeviceType" : "subscribeMsgType", types, count};
  return Send(pComm, req, nullptr, 0, &list, outQueue);
}

int QZWCOMMHLCLOUD::SubscribeMsgPush(const char* const* types, int count, int isDeviceType, RecordQueue* outQueue) {
  return SubscribeMsg(types, count, isDeviceType, 1, outQueue);
}

int QZWCOMMHLCLOUD::SubscribeAppMsg(const char* const* msgTypes, int count, const QZWPushRegistration_s* r,
                                    int viaPush, RecordQueue* outQueue) {
  if (r == nullptr) return -1;
  const Request req = {"subscribeAppMsg", nullptr, viaPush != 0 ? Wrap::kPush : Wrap::kPlain};
  // The push channel carries no push type.
  const Value v[] = {Text("terminalUUID", r->terminalUUID), Text("mobileType", r->mobileType),
                     OptionalText("deviceToken", r->deviceToken, false), Text("appType", r->appType),
                     OptionalText("pushType", viaPush != 0 ? nullptr : r->pushType, false)};
  const TextList list = {"msgTypes", msgTypes, count};
  return Send(pComm, req, v, 5, &list, outQueue);
}

int QZWCOMMHLCLOUD::SetBadge(const QZWPushRegistration_s* r, int badge, RecordQueue* outQueue) {
  if (r == nullptr) return -1;
  const Value v[] = {Text("terminalUUID", r->terminalUUID), Text("mobileType", r->mobileType),
                     Text("appType", r->appType), OptionalText("deviceToken", r->deviceToken, false),
                     Number("badge", badge > kBadgeCap ? kBadgeCap : badge)};
  return Send(pComm, kSetBadge, v, 5, nullptr, outQueue);
}

int QZWCOMMHLCLOUD::GetNotificationByPage(int64_t indexTime, int direction, int limit,
                                          const QZWPushRegistration_s* registration, const char* const* msgTypes,
                                          int count, RecordQueue* outQueue) {
  if (registration == nullptr) return -1;
  const QZWPushRegistration_s* r = registration;
  const Value v[] = {Long("indexTime", indexTime),         Number("direction", direction != 0 ? 1 : 0),
                     Number("limit", limit),                 Text("terminalUUID", r->terminalUUID),
                     Text("mobileType", r->mobileType),      OptionalText("deviceToken", r->deviceToken, false),
                     Text("appType", r->appType)};
  const TextList list = {"msgTypes", msgTypes, count};
  return Send(pComm, kNotifications, v, 7, &list, outQueue);
}

int QZWCOMMHLCLOUD::UploadFeedback(const QZWFeedbackUpload_s* f, RecordQueue* outQueue) {
  if (f == nullptr) return -1;
  const Value v[] = {Text("appName", f->appName),
                     Text("msg", f->msg),
                     Text("deviceModel", f->deviceModel),
                     Text("deviceHwVer", f->deviceHwVer),
                     Text("fwVer", f->fwVer),
                     OptionalText("phoneNumber", f->phoneNumber, true),
                     OptionalText("platform", f->platform, true),
                     OptionalText("platformVer", f->platformVer, true),
                     OptionalText("appVer", f->appVer, true)};
  return Send(pComm, kUploadFeedback, v, 9, nullptr, outQueue);
}

int QZWCOMMHLCLOUD::FetchFeedback(const char* appName, int start, int limit, int backward, RecordQueue* outQueue) {
  const Value v[] = {Text("appName", appName), Number("start", start), Number("limit", limit),
                     Number("backward", backward)};
  return Send(pComm, kFetchFeedback, v, 4, nullptr, outQueue);
}

int QZWCOMMHLCLOUD::CheckUnreadFeedback(const char* appName, RecordQueue* outQueue) {
  const Value v[] = {Text("appName", appName)};
  return Send(pComm, kUnreadFeedback, v, 1, nullptr, outQueue);
}

int QZWCOMMHLCLOUD::OnGetPushToken(int commId, char* pushToken, size_t tokenSize, char* pushServerUrl,
                                   size_t urlSize) {
  if (pushToken == nullptr || pushServerUrl == nullptr || tokenSize == 0 || urlSize == 0 || pComm == nullptr) {
    return -1;
  }
  pushToken[0] = '\0';
  pushServerUrl[0] = '\0';
  std::string token;
  std::string url;
  int r = pComm->GetValueString(&token, "pushToken", commId, kPushToken.comm);
  r |= pComm->GetValueString(&url, "pushServerUrl", commId, kPushToken.comm);
  // The token is a credential of the push channel: whole or not at all.
  if (!CloudCopyWhole(pushToken, tokenSize, token)) r = -1;
  UtilCopyText(pushServerUrl, urlSize, url.c_str());
  return r;
}

int QZWCOMMHLCLOUD::OnGetNotificationByPage(int commId, QZWPushMessage_s* messages, int capacity, int* count) {
  if (messages == nullptr || count == nullptr || capacity < 0) return -1;
  *count = 0;
  cJSON* root = nullptr;
  if (CloudReadJsonEntry(pComm, "result", commId, kNotifications.comm, &root) <= 0) return 0;
  const cJSON* list = cJSON_GetObjectItemCaseSensitive(root, "notifications");
  const cJSON* attachments = cJSON_GetObjectItemCaseSensitive(root, "attachments");
  int r = 0;
  const cJSON* entry = nullptr;
  int i = 0;
  cJSON_ArrayForEach(entry, list) {
    if (i >= capacity || i >= kMaxNotifications) break;
    QZWPushMessage_s* m = &messages[i];
    memset(m, 0, sizeof(*m));
    m->commId = commId;
    const cJSON* id = cJSON_GetObjectItemCaseSensitive(entry, "msgId");
    const cJSON* type = cJSON_GetObjectItemCaseSensitive(entry, "msgType");
    const cJSON* time = cJSON_GetObjectItemCaseSensitive(entry, "time");
    if (!cJSON_IsString(id) || type == nullptr || time == nullptr) r = -1;
    CopyItem(m->msgId, sizeof(m->msgId), id);
    m->msgType = MsgType(type);
    CopyItem(m->title, sizeof(m->title), cJSON_GetObjectItemCaseSensitive(entry, "title"));
    CopyItem(m->content, sizeof(m->content), cJSON_GetObjectItemCaseSensitive(entry, "content"));
    m->deviceTime = IntegerText(time);
    // The attachment of notification i is entry i of the parallel list.
    const cJSON* a = cJSON_GetArrayItem(attachments, i);
    const cJSON* sub = cJSON_GetObjectItemCaseSensitive(a, "subType");
    m->subTypes[0] = cJSON_IsNumber(sub) ? QZWCOMMHLCLOUD::JsonNumberAsInt(sub) : 0;
    m->subTypeCount = m->subTypes[0] > 0 ? 1 : 0;
    CopyItem(m->actionType, sizeof(m->actionType), cJSON_GetObjectItemCaseSensitive(a, "actionType"));
    CopyItem(m->iconUrl, sizeof(m->iconUrl), cJSON_GetObjectItemCaseSensitive(a, "iconUrl"));
    CopyItem(m->deviceId, sizeof(m->deviceId), cJSON_GetObjectItemCaseSensitive(a, "deviceId"));
    const cJSON* channel = cJSON_GetObjectItemCaseSensitive(a, "channelId");
    if (cJSON_IsNumber(channel)) m->channelId = QZWCOMMHLCLOUD::JsonNumberAsInt(channel);
    CopyItem(m->webPageUrl, sizeof(m->webPageUrl), cJSON_GetObjectItemCaseSensitive(a, "webPageUrl"));
    m->receiveTime = (int64_t)::time(nullptr);
    ++i;
  }
  *count = i;
  cJSON_Delete(root);
  return r;
}

int QZWCOMMHLCLOUD::OnFetchFeedback(int commId, QZWFeedbackMessage_s* messages, int capacity, int* count) {
  if (messages == nullptr || count == nullptr || capacity < 0) return -1;
  *count = 0;
  cJSON* root = nullptr;
  if (CloudReadJsonEntry(pComm, "result", commId, kFetchFeedback.comm, &root) <= 0) return 0;
  const cJSON* entry = nullptr;
  cJSON_ArrayForEach(entry, cJSON_GetObjectItemCaseSensitive(root, "fbMsgs")) {
    if (*count >= capacity) break;
    QZWFeedbackMessage_s* m = &messages[*count];
    memset(m, 0, sizeof(*m));
    CopyItem(m->msg, sizeof(m->msg), cJSON_GetObjectItemCaseSensitive(entry, "msg"));
    const cJSON* from = cJSON_GetObjectItemCaseSensitive(entry, "from");
    m->from = cJSON_IsNumber(from) ? QZWCOMMHLCLOUD::JsonNumberAsInt(from) : 0;
    m->time = IntegerText(cJSON_GetObjectItemCaseSensitive(entry, "time"));
    ++*count;
  }
  cJSON_Delete(root);
  return 0;
}

int QZWCOMMHLCLOUD::OnCheckUnreadFeedback(int commId, int* unread) {
  if (unread == nullptr) return 0;
  if (pComm == nullptr) return -1;
  return pComm->GetValueInt(unread, "unread", commId, kUnreadFeedback.comm);
}
