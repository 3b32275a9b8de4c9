// Push registration, notification and feedback requests of the cloud
// request class. Every builder says its request as a list of values (key,
// text or number, optional) and one sender sets them and queues the comm
// on the wrapper the request names; the notification and feedback lists
// are read from their replies kept whole (the pushed messages and the
// notifications in qzwcommhlcloud_push_messages.cpp).
#include "engine/requests/cloud_account/qzwcommhlcloud.h"

#include <string.h>

#include <string>

#include <cjson/cJSON.h>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_account/cloud_request_util.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Turns push, notification and feedback calls into queued requests, and reads back the push token,
// the feedback list and the unread flag. A builder describes its values with the Pf helpers and
// passes them to PfSend with a PfRequest, which fixes the comm name, the entry list and the kind
// of call. PfSend sets the values under one new comm id and queues the call only if none failed.
// The readers take the id of the answered comm and use the comm name of the same PfRequest, so a
// request and its reader cannot drift apart.
const int kPfMaxValues = 9;
const int kPfMaxListTexts = 64;
// SetBadge lowers larger badges to this: 12000 is sent as 9999, while a negative badge passes
// unchanged.
const int kPfBadgeCap = 9999;

// Selects the engine call at the end of PfSend: kDo goes to CallMethodTyped, kPush to
// CallPushMethod and kPlain to CallMethodPlain.
enum class PfWrap { kDo, kPlain, kPush };

// One value of a request. An optional text that is null (or, where the
// request says so, empty) is left out, as is a number marked absent.
struct PfValue {
  const char* key;
  // Borrowed from the caller and read only inside PfSend; it may be null only when present is
  // false.
  const char* text;
  // Holds 32-bit and 64-bit numbers alike; wide decides which setter receives it.
  int64_t number;
  bool isNumber;
  bool optional;
  bool present;
  bool wide;  // a 64-bit key
};

// A required text: null becomes an empty string, so the key is still set and named in the request.
PfValue PfText(const char* key, const char* text) {
  return {key, text != nullptr ? text : "", 0, false, false, true, false};
}
// With emptyIsAbsent, both null and "" drop the key; without it, "" is still sent and only null
// drops the key.
PfValue PfOptionalText(const char* key, const char* text, bool emptyIsAbsent) {
  bool present = text != nullptr && !(emptyIsAbsent && text[0] == '\0');
  return {key, text, 0, false, true, present, false};
}
// The int32_t parameter is what makes the narrowing cast in PfSend lossless for values that are
// not wide.
PfValue PfNumber(const char* key, int32_t number, bool present = true) {
  return {key, nullptr, number, true, false, present, false};
}
PfValue PfLong(const char* key, int64_t number) { return {key, nullptr, number, true, false, true, true}; }

// A list of texts sent as the elements of one key.
struct PfTextList {
  const char* key;
  const char* const* texts;
  // Zero is allowed, even with null texts: the key is then named in the entry list but no element
  // is set.
  int count;
};

struct PfRequest {
  const char* comm;
  // A fixed list must name the keys its builder sets, since PfSend does not compare the two. Null
  // suits requests with optional values, because the list then names just those present.
  const char* entries;  // null: the keys of the values given, in order
  PfWrap wrap;
};

// Checks the arguments, sets the values and then the list elements under one id, and queues the
// call. It returns -1 for bad arguments, the first failure if a setter refused a value, and
// otherwise the result of the engine call.
int PfSend(QZWCOMMUNICATION* engine, const PfRequest& req, const PfValue* values, int n, const PfTextList* list,
           RecordQueue* outQueue) {
  if (engine == nullptr || n > kPfMaxValues) return -1;
  // The bounds are tested before an id is taken or anything is set, so a bad list leaves nothing
  // half built in the engine.
  if (list != nullptr &&
      (list->count < 0 || list->count > kPfMaxListTexts || (list->count > 0 && list->texts == nullptr))) {
    return -1;
  }
  // This id ties the values set below to the call that sends them, so every setter and the final
  // call must use the same one.
  int id = QZWCOMMUNICATION::GenCommID();
  CloudSetterResult result;
  std::string entries;
  for (int i = 0; i < n && !result.Failed(); ++i) {
    const PfValue& v = values[i];
    // An absent value is neither set nor named, which keeps the built entry list in step with the
    // values.
    if (!v.present) continue;
    if (v.isNumber) {
      result.Add(v.wide ? engine->SetValueLong(id, v.number, v.key, req.comm)
                        : engine->SetValueInt(id, (int32_t)v.number, v.key, req.comm));
    } else {
      result.Add(engine->SetValueChar(id, v.text, v.key, req.comm));
    }
    // Keys are joined by single spaces in the order given: mobileType followed by appType yields
    // "mobileType appType".
    entries += (entries.empty() ? "" : " ") + std::string(v.key);
  }
  if (list != nullptr) {
    for (int i = 0; i < list->count && !result.Failed(); ++i) {
      // A null element fails the whole request instead of being skipped, which would leave a gap
      // in the element indexes.
      result.Add(list->texts[i] != nullptr ? engine->SetValueCharAt(id, list->texts[i], i, list->key, req.comm) : -1);
    }
    // The list key is named once, after the plain values, however many elements it has.
    entries += (entries.empty() ? "" : " ") + std::string(list->key);
  }
  if (result.Failed()) return result.First();
  // May point into the local entries string, so that string must not change or go out of scope
  // before the call below.
  const char* spec = req.entries != nullptr ? req.entries : entries.c_str();
  switch (req.wrap) {
    case PfWrap::kDo:
      return engine->CallMethodTyped(QZWCOMM_METHOD_DO, spec, QZWCOMMHLCLOUD_TIMEOUT_MS, outQueue, req.comm, id);
    case PfWrap::kPush:
      return engine->CallPushMethod(spec, QZWCOMMHLCLOUD_TIMEOUT_MS, outQueue, req.comm, id);
    case PfWrap::kPlain:
      break;
  }
  return engine->CallMethodPlain(spec, QZWCOMMHLCLOUD_TIMEOUT_MS, outQueue, req.comm, id);
}

// The fixed entry lists below repeat the keys of their builders; a key added to a builder must be
// added here too. OnGetPushToken reads its reply under this comm name.
const PfRequest kPfPushToken = {
    "getPushToken", " termId appId appVer appVersionCode osType osVer protocolVersion signature ", PfWrap::kDo};
const PfRequest kPfAppInfo = {"postAppInfo", "packageName versionCode needBadge", PfWrap::kPush};
const PfRequest kPfPushInfo = {"postPushInfo", nullptr, PfWrap::kDo};
const PfRequest kPfSetBadge = {"setBadge", nullptr, PfWrap::kDo};
const PfRequest kPfNotifications = {"getNotificationByPage", nullptr, PfWrap::kDo};
const PfRequest kPfUploadFeedback = {"uploadFeedback", nullptr, PfWrap::kPlain};
const PfRequest kPfFetchFeedback = {"fetchFeedback", "appName start limit backward", PfWrap::kPlain};
const PfRequest kPfUnreadFeedback = {"checkUnreadFeedback", "appName", PfWrap::kPlain};

}  // namespace

int QZWCOMMHLCLOUD::GetPushToken(const char* termId, const char* appId, const char* appVer, const char* appVersionCode,
                                 const char* osType, const char* osVer, const char* protocolVersion,
                                 const char* signature, RecordQueue* outQueue) {
  const PfValue v[] = {PfText("termId", termId),
                       PfText("appId", appId),
                       PfText("appVer", appVer),
                       PfText("appVersionCode", appVersionCode),
                       PfText("osType", osType),
                       PfText("osVer", osVer),
                       PfText("protocolVersion", protocolVersion),
                       PfText("signature", signature)};
  return PfSend(pComm, kPfPushToken, v, 8, nullptr, outQueue);
}

int QZWCOMMHLCLOUD::PostAppInfo(const char* packageName, int versionCode, int needBadge, RecordQueue* outQueue) {
  const PfValue v[] = {PfText("packageName", packageName), PfNumber("versionCode", versionCode),
                       PfNumber("needBadge", needBadge)};
  return PfSend(pComm, kPfAppInfo, v, 3, nullptr, outQueue);
}

int QZWCOMMHLCLOUD::PostPushInfo(const QZWPushRegistration_s* r, RecordQueue* outQueue) {
  if (r == nullptr) return -1;
  const PfValue v[] = {PfText("mobileType", r->mobileType),
                       PfNumber("versionCode", r->versionCode, r->versionCode >= 0),
                       PfText("appPackageName", r->appPackageName),
                       PfOptionalText("pushType", r->pushType, false),
                       PfOptionalText("deviceToken", r->deviceToken, false),
                       PfText("terminalUUID", r->terminalUUID),
                       PfText("appType", r->appType),
                       PfNumber("needBadge", r->needBadge)};
  return PfSend(pComm, kPfPushInfo, v, 8, nullptr, outQueue);
}

// Sends nothing but the list: PfSend gets no plain values, and with n at 0 it does not touch the
// null array. The isDeviceType flag changes only the key that the types are sent under.
int QZWCOMMHLCLOUD::SubscribeMsg(const char* const* types, int count, int isDeviceType, int viaPush,
                                 RecordQueue* outQueue) {
  const PfRequest req = {"subscribeMsg", nullptr, viaPush != 0 ? PfWrap::kPush : PfWrap::kPlain};
  const PfTextList list = {isDeviceType != 0 ? "subscribeDeviceType" : "subscribeMsgType", types, count};
  return PfSend(pComm, req, nullptr, 0, &list, outQueue);
}

int QZWCOMMHLCLOUD::SubscribeMsgPush(const char* const* types, int count, int isDeviceType, RecordQueue* outQueue) {
  return SubscribeMsg(types, count, isDeviceType, 1, outQueue);
}

int QZWCOMMHLCLOUD::SubscribeAppMsg(const char* const* msgTypes, int count, const QZWPushRegistration_s* r, int viaPush,
                                    RecordQueue* outQueue) {
  if (r == nullptr) return -1;
  const PfRequest req = {"subscribeAppMsg", nullptr, viaPush != 0 ? PfWrap::kPush : PfWrap::kPlain};
  // The push channel carries no push type.
  const PfValue v[] = {PfText("terminalUUID", r->terminalUUID), PfText("mobileType", r->mobileType),
                       PfOptionalText("deviceToken", r->deviceToken, false), PfText("appType", r->appType),
                       PfOptionalText("pushType", viaPush != 0 ? nullptr : r->pushType, false)};
  const PfTextList list = {"msgTypes", msgTypes, count};
  return PfSend(pComm, req, v, 5, &list, outQueue);
}

int QZWCOMMHLCLOUD::SetBadge(const QZWPushRegistration_s* r, int badge, RecordQueue* outQueue) {
  if (r == nullptr) return -1;
  const PfValue v[] = {PfText("terminalUUID", r->terminalUUID), PfText("mobileType", r->mobileType),
                       PfText("appType", r->appType), PfOptionalText("deviceToken", r->deviceToken, false),
                       PfNumber("badge", badge > kPfBadgeCap ? kPfBadgeCap : badge)};
  return PfSend(pComm, kPfSetBadge, v, 5, nullptr, outQueue);
}

int QZWCOMMHLCLOUD::GetNotificationByPage(int64_t indexTime, int direction, int limit,
                                          const QZWPushRegistration_s* registration, const char* const* msgTypes,
                                          int count, RecordQueue* outQueue) {
  if (registration == nullptr) return -1;
  const QZWPushRegistration_s* r = registration;
  // The index time goes through the 64-bit setter, as narrowing it to 32 bits could lose its upper
  // part.
  const PfValue v[] = {PfLong("indexTime", indexTime),
                       PfNumber("direction", direction != 0 ? 1 : 0),
                       PfNumber("limit", limit),
                       PfText("terminalUUID", r->terminalUUID),
                       PfText("mobileType", r->mobileType),
                       PfOptionalText("deviceToken", r->deviceToken, false),
                       PfText("appType", r->appType)};
  const PfTextList list = {"msgTypes", msgTypes, count};
  return PfSend(pComm, kPfNotifications, v, 7, &list, outQueue);
}

int QZWCOMMHLCLOUD::UploadFeedback(const QZWFeedbackUpload_s* f, RecordQueue* outQueue) {
  if (f == nullptr) return -1;
  // Nine values fill kPfMaxValues exactly; with a tenth, PfSend would return -1 unless the limit
  // is raised. The last four are left out when null or empty.
  const PfValue v[] = {PfText("appName", f->appName),
                       PfText("msg", f->msg),
                       PfText("deviceModel", f->deviceModel),
                       PfText("deviceHwVer", f->deviceHwVer),
                       PfText("fwVer", f->fwVer),
                       PfOptionalText("phoneNumber", f->phoneNumber, true),
                       PfOptionalText("platform", f->platform, true),
                       PfOptionalText("platformVer", f->platformVer, true),
                       PfOptionalText("appVer", f->appVer, true)};
  return PfSend(pComm, kPfUploadFeedback, v, 9, nullptr, outQueue);
}

int QZWCOMMHLCLOUD::FetchFeedback(const char* appName, int start, int limit, int backward, RecordQueue* outQueue) {
  const PfValue v[] = {PfText("appName", appName), PfNumber("start", start), PfNumber("limit", limit),
                       PfNumber("backward", backward)};
  return PfSend(pComm, kPfFetchFeedback, v, 4, nullptr, outQueue);
}

int QZWCOMMHLCLOUD::CheckUnreadFeedback(const char* appName, RecordQueue* outQueue) {
  const PfValue v[] = {PfText("appName", appName)};
  return PfSend(pComm, kPfUnreadFeedback, v, 1, nullptr, outQueue);
}

// Fills both buffers from the reply to GetPushToken. The result is 0 only if both reads return 0
// and the token fits its buffer.
int QZWCOMMHLCLOUD::OnGetPushToken(int commId, char* pushToken, size_t tokenSize, char* pushServerUrl, size_t urlSize) {
  if (pushToken == nullptr || pushServerUrl == nullptr || tokenSize == 0 || urlSize == 0 || pComm == nullptr) {
    return -1;
  }
  // Both outputs are emptied before the reads, so no text from an earlier call remains in them.
  pushToken[0] = '\0';
  pushServerUrl[0] = '\0';
  std::string token;
  std::string url;
  int r = pComm->GetValueString(&token, "pushToken", commId, kPfPushToken.comm);
  // OR keeps the result nonzero if either read failed, and the address is still read when the
  // token is missing.
  r |= pComm->GetValueString(&url, "pushServerUrl", commId, kPfPushToken.comm);
  // The token is a credential of the push channel: whole or not at all.
  if (!CloudCopyWhole(pushToken, tokenSize, token)) r = -1;
  UtilCopyText(pushServerUrl, urlSize, url.c_str());
  return r;
}

// Copies at most capacity messages and sets count to the number written: with room for 2 and 5 in
// the reply, count ends at 2.
int QZWCOMMHLCLOUD::OnFetchFeedback(int commId, QZWFeedbackMessage_s* messages, int capacity, int* count) {
  if (messages == nullptr || count == nullptr || capacity < 0) return -1;
  *count = 0;
  cJSON* root = nullptr;
  // A result that cannot be read counts as an empty list: the call returns 0 with count at 0.
  if (CloudReadJsonEntry(pComm, "result", commId, kPfFetchFeedback.comm, &root) <= 0) return 0;
  const cJSON* entry = nullptr;
  // A missing fbMsgs gives a null list, which the loop treats as having no elements.
  cJSON_ArrayForEach(entry, cJSON_GetObjectItemCaseSensitive(root, "fbMsgs")) {
    if (*count >= capacity) break;
    QZWFeedbackMessage_s* m = &messages[*count];
    // Cleared first, so fields missing from this entry do not keep data from an earlier use of the
    // array.
    memset(m, 0, sizeof(*m));
    CloudCopyJsonText(m->msg, sizeof(m->msg), cJSON_GetObjectItemCaseSensitive(entry, "msg"));
    const cJSON* from = cJSON_GetObjectItemCaseSensitive(entry, "from");
    m->from = cJSON_IsNumber(from) ? QZWCOMMHLCLOUD::JsonNumberAsInt(from) : 0;
    m->time = CloudIntegerText(cJSON_GetObjectItemCaseSensitive(entry, "time"));
    ++*count;
  }
  // The entries belong to this tree, so it may be freed only after their texts have been copied
  // out.
  cJSON_Delete(root);
  return 0;
}

int QZWCOMMHLCLOUD::OnCheckUnreadFeedback(int commId, int* unread) {
  // With nowhere to store the flag there is nothing to read, so this returns 0 even without an
  // engine.
  if (unread == nullptr) return 0;
  if (pComm == nullptr) return -1;
  return pComm->GetValueInt(unread, "unread", commId, kPfUnreadFeedback.comm);
}
