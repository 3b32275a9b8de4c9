// The cloud's pushed messages and its notification pages, both read into
// QZWPushMessage_s: a message's type and share state may come as a number
// or by name, its time as a number or decimal text; a pushed message is
// read from its top-level keys, each kept whole by the comm "push".
#include "engine/requests/cloud_account/qzwcommhlcloud.h"

#include <string.h>
#include <time.h>

#include <cjson/cJSON.h>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_account/cloud_request_util.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

const int kPmMaxNotifications = 1024;
const char kPmNotificationComm[] = "getNotificationByPage";

// The message types by their names; a number is taken as it is.
const char* const kPmMsgTypeNames[] = {"newDeviceMsg", "DeviceOffline", "ShareStatusChangedEvent",
                                       "serviceMsg",   "basicMsg",      "ringMsg"};

// The share states by their names; a number is taken as it is.
const char* const kPmShareStatusNames[] = {"ready", "accepted", "rejected", "canceled", "modified", "exited"};

int PmNamed(const cJSON* item, const char* const* names, int n) {
  if (cJSON_IsNumber(item)) return QZWCOMMHLCLOUD::JsonNumberAsInt(item);
  const char* text = cJSON_GetStringValue(item);
  for (int i = 0; text != nullptr && i < n; ++i) {
    if (strcmp(text, names[i]) == 0) return i;
  }
  return -1;
}

int PmMsgType(const cJSON* item) {
  return PmNamed(item, kPmMsgTypeNames, (int)(sizeof(kPmMsgTypeNames) / sizeof(kPmMsgTypeNames[0])));
}

// The comm a pushed message is read under, and its top-level keys (each
// kept whole by the comm, so a number or a text reads alike).
const char kPmPushComm[] = "push";
const char* const kPmPushKeys[] = {"msgId", "msgType", "time", "title", "content", "badge", "deviceId",
                                   "shareStatus", "attachments"};

// 0 when the object has the key, -1 when not.
int PmHas(const cJSON* from, const char* key) {
  return CloudJsonPresent(cJSON_GetObjectItemCaseSensitive(from, key)) ? 0 : -1;
}

int PmIntOf(const cJSON* from, const char* key, int* out) {
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(from, key);
  if (cJSON_IsBool(item)) {
    *out = cJSON_IsTrue(item) ? 1 : 0;
    return 0;
  }
  if (!cJSON_IsNumber(item) && !cJSON_IsString(item)) return -1;
  *out = (int)CloudIntegerText(item);
  return 0;
}

// The keys a service, basic or ring message keeps in its "attachments".
int PmReadServiceAttachments(const cJSON* a, QZWPushMessage_s* m) {
  int sub = 0;
  int r = PmIntOf(a, "subType", &sub);
  if (r == 0) {
    m->subTypes[0] = sub;
    if (sub > 0) m->subTypeCount = 1;
  }
  r |= PmHas(a, "actionType") | PmIntOf(a, "isNeedPopup", &m->isNeedPopup);
  CloudCopyJsonText(m->actionType, sizeof(m->actionType), cJSON_GetObjectItemCaseSensitive(a, "actionType"));
  CloudCopyJsonText(m->iconUrl, sizeof(m->iconUrl), cJSON_GetObjectItemCaseSensitive(a, "iconUrl"));
  CloudCopyJsonText(m->deviceId, sizeof(m->deviceId), cJSON_GetObjectItemCaseSensitive(a, "deviceId"));
  PmIntOf(a, "channelId", &m->channelId);
  CloudCopyJsonText(m->webPageUrl, sizeof(m->webPageUrl), cJSON_GetObjectItemCaseSensitive(a, "webPageUrl"));
  return r;
}

}  // namespace

int QZWCOMMHLCLOUD::OnGetNotificationByPage(int commId, QZWPushMessage_s* messages, int capacity, int* count) {
  if (messages == nullptr || count == nullptr || capacity < 0) return -1;
  *count = 0;
  cJSON* root = nullptr;
  if (CloudReadJsonEntry(pComm, "result", commId, kPmNotificationComm, &root) <= 0) return 0;
  const cJSON* list = cJSON_GetObjectItemCaseSensitive(root, "notifications");
  const cJSON* attachments = cJSON_GetObjectItemCaseSensitive(root, "attachments");
  int r = 0;
  const cJSON* entry = nullptr;
  int i = 0;
  cJSON_ArrayForEach(entry, list) {
    if (i >= capacity || i >= kPmMaxNotifications) break;
    QZWPushMessage_s* m = &messages[i];
    memset(m, 0, sizeof(*m));
    m->commId = commId;
    const cJSON* id = cJSON_GetObjectItemCaseSensitive(entry, "msgId");
    const cJSON* type = cJSON_GetObjectItemCaseSensitive(entry, "msgType");
    const cJSON* time = cJSON_GetObjectItemCaseSensitive(entry, "time");
    if (!cJSON_IsString(id) || type == nullptr || time == nullptr) r = -1;
    CloudCopyJsonText(m->msgId, sizeof(m->msgId), id);
    m->msgType = PmMsgType(type);
    CloudCopyJsonText(m->title, sizeof(m->title), cJSON_GetObjectItemCaseSensitive(entry, "title"));
    CloudCopyJsonText(m->content, sizeof(m->content), cJSON_GetObjectItemCaseSensitive(entry, "content"));
    m->deviceTime = CloudIntegerText(time);
    // The attachment of notification i is entry i of the parallel list.
    const cJSON* a = cJSON_GetArrayItem(attachments, i);
    const cJSON* sub = cJSON_GetObjectItemCaseSensitive(a, "subType");
    m->subTypes[0] = cJSON_IsNumber(sub) ? QZWCOMMHLCLOUD::JsonNumberAsInt(sub) : 0;
    m->subTypeCount = m->subTypes[0] > 0 ? 1 : 0;
    CloudCopyJsonText(m->actionType, sizeof(m->actionType), cJSON_GetObjectItemCaseSensitive(a, "actionType"));
    CloudCopyJsonText(m->iconUrl, sizeof(m->iconUrl), cJSON_GetObjectItemCaseSensitive(a, "iconUrl"));
    CloudCopyJsonText(m->deviceId, sizeof(m->deviceId), cJSON_GetObjectItemCaseSensitive(a, "deviceId"));
    const cJSON* channel = cJSON_GetObjectItemCaseSensitive(a, "channelId");
    if (cJSON_IsNumber(channel)) m->channelId = QZWCOMMHLCLOUD::JsonNumberAsInt(channel);
    CloudCopyJsonText(m->webPageUrl, sizeof(m->webPageUrl), cJSON_GetObjectItemCaseSensitive(a, "webPageUrl"));
    m->receiveTime = (int64_t)::time(nullptr);
    ++i;
  }
  *count = i;
  cJSON_Delete(root);
  return r;
}

int QZWCOMMHLCLOUD::OnGetPushMsg(int commId, QZWPushMessage_s* m, int* badge) {
  if (m == nullptr) return -1;
  m->commId = commId;
  m->receiveTime = (int64_t)::time(nullptr);
  cJSON* root = CloudGatherWholeKeys(pComm, commId, kPmPushComm, kPmPushKeys,
                                     (int)(sizeof(kPmPushKeys) / sizeof(kPmPushKeys[0])));
  if (root == nullptr) return -1;
  const cJSON* time = cJSON_GetObjectItemCaseSensitive(root, "time");
  int r = PmHas(root, "msgId") | PmHas(root, "msgType") | PmHas(root, "time") | PmHas(root, "content");
  CloudCopyJsonText(m->msgId, sizeof(m->msgId), cJSON_GetObjectItemCaseSensitive(root, "msgId"));
  if (PmHas(root, "msgType") == 0) m->msgType = PmMsgType(cJSON_GetObjectItemCaseSensitive(root, "msgType"));
  if (CloudJsonPresent(time)) {
    m->deviceTime = CloudIntegerText(time);
    QZWLog(QZWLOG_MOD_COMM, QZWLOG_INFO, "OnGetPushMsg:llDevTime = %lld\n", (long long)m->deviceTime);
  }
  CloudCopyJsonText(m->title, sizeof(m->title), cJSON_GetObjectItemCaseSensitive(root, "title"));
  CloudCopyJsonText(m->content, sizeof(m->content), cJSON_GetObjectItemCaseSensitive(root, "content"));
  int ignored = 0;
  r |= PmIntOf(root, "badge", badge != nullptr ? badge : &ignored);
  const cJSON* a = cJSON_GetObjectItemCaseSensitive(root, "attachments");
  switch (m->msgType) {
    case 0: {
      r |= PmHas(root, "deviceId");
      CloudCopyJsonText(m->deviceId, sizeof(m->deviceId), cJSON_GetObjectItemCaseSensitive(root, "deviceId"));
      PmIntOf(a, "msgType", &m->attachmentMsgType);
      // The list holds QZW_PUSH_SUBTYPES_MAX; the count is of those kept.
      m->subTypeCount = 0;
      const cJSON* sub = nullptr;
      cJSON_ArrayForEach(sub, cJSON_GetObjectItemCaseSensitive(a, "msgSubType")) {
        if (m->subTypeCount >= QZW_PUSH_SUBTYPES_MAX) break;
        m->subTypes[m->subTypeCount++] = (int)CloudIntegerText(sub);
      }
      break;
    }
    case 2: {
      const cJSON* status = cJSON_GetObjectItemCaseSensitive(root, "shareStatus");
      r |= PmHas(root, "shareStatus");
      if (CloudJsonPresent(status)) {
        m->shareStatus =
            PmNamed(status, kPmShareStatusNames, (int)(sizeof(kPmShareStatusNames) / sizeof(kPmShareStatusNames[0])));
      }
      break;
    }
    case 5:
      r |= PmHas(a, "snapshotUrl");
      CloudCopyJsonText(m->snapshotUrl, sizeof(m->snapshotUrl), cJSON_GetObjectItemCaseSensitive(a, "snapshotUrl"));
      r |= PmReadServiceAttachments(a, m);
      break;
    case 3:
    case 4:
      r |= PmReadServiceAttachments(a, m);
      break;
    default:
      break;  // an offline notice carries the common keys only
  }
  cJSON_Delete(root);
  return r;
}
