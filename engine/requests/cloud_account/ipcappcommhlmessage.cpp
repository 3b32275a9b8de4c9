// The device message service's request class. The two changes are one
// table of rows walked by one builder; the list's reply is read whole, its
// messages nesting their lists and their "extend" group; a pushed message
// is gathered from its top-level keys and read as one of the list's.
#include "engine/requests/cloud_account/ipcappcommhlmessage.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include <cjson/cJSON.h>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_account/cloud_request_util.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// One limit in milliseconds serves the list, both changes and the push login.
const int kMessageTimeoutMs = 5000;
// The comm core's log level of this engine.
const int kMessageLogLevel = 4;
// These comm names are shared by a request's setters, its call and its reader, so each name must
// stay the same in all three places for the values to meet.
const char kMsgListComm[] = "getMsg";
const char kMsgListPath[] = "api/v1";
const char kMsgChangePath[] = "api/v2";
const char kMsgLoginComm[] = "login";
const char kMsgPushComm[] = "pushMsg";
// The keys of a pushed message, each kept whole by the comm.
const char* const kMsgPushKeys[] = {"deviceId", "deviceType", "msgId",   "index",       "time",
                                    "createTime", "msgType",  "state",   "msgSubType",  "content",
                                    "resources",  "channelName", "channelNum", "cloudStorageStatus", "extend"};

// A change of messages: its comm, whether it sets a state, its entry list.
struct MsgChange {
  const char* comm;
  bool state;
  // Key names separated by blanks. They must match the keys that MsgSendChange sets, so a new
  // value needs both its setter there and its name here.
  const char* entries;
};

const MsgChange kMsgDelete = {"delMsg", false, "deviceId channelNum msgIndexes"};
const MsgChange kMsgState = {"setMsgState", true, "deviceId channelNum msgIndexes state"};

// Arguments are checked before a comm id is drawn, the values are set under that id, and the
// request is queued only when no setter gave a negative code. A row with state false ignores the
// state argument.
int MsgSendChange(QZWCOMMUNICATION* engine, const MsgChange& req, const char* deviceId, int channelIndex,
                  const int64_t* indexes, int n, int state, RecordQueue* outQueue) {
  // A null index list is accepted only with n 0. The bound is inclusive: 100 indexes pass, 101 are
  // refused whole rather than shortened.
  if (engine == nullptr || deviceId == nullptr || n < 0 || n > IPC_MESSAGE_INDEXES_MAX ||
      (n > 0 && indexes == nullptr)) {
    return -1;
  }
  int id = QZWCOMMUNICATION::GenCommID();
  CloudSetterResult result;
  result.Add(engine->SetValueChar(id, deviceId, "deviceId", req.comm));
  if (channelIndex >= 0) {
    // The service numbers channels from 1.
    char channel[IPC_MESSAGE_SHORT_SIZE];
    // Channel index 0 goes out as the text "1". The 16-byte buffer has room for any 32-bit number
    // with its sign and terminator.
    snprintf(channel, sizeof(channel), "%d", channelIndex + 1);
    result.Add(engine->SetValueChar(id, channel, "channelNum", req.comm));
  }
  // The loop stops at the first refused value, and does not start at all when the device id or
  // channel was already refused.
  for (int i = 0; i < n && !result.Failed(); ++i) {
    result.Add(engine->SetValueLongAt(id, indexes[i], i, "msgIndexes", req.comm));
  }
  if (req.state) result.Add(engine->SetValueInt(id, state, "state", req.comm));
  // The state setter may run after an earlier failure, but the result keeps the first negative
  // code, so the caller learns the original cause.
  if (result.Failed()) return result.First();
  return engine->CallMethodUrl(QZWCOMM_METHOD_DO, kMsgChangePath, req.entries, kMessageTimeoutMs, outQueue, req.comm,
                               id, nullptr);
}

// 0 when the entry has the key, -1 when not.
int MsgHas(const cJSON* from, const char* key) {
  // Only existence counts: a key holding JSON null still gives 0. With 0 and -1 as the two
  // answers, OR-ing several calls gives -1 as soon as one key is missing.
  return cJSON_GetObjectItemCaseSensitive(from, key) != nullptr ? 0 : -1;
}

// An absent key or a value that is no text leaves out as it was, so callers preset whatever
// default they need.
void MsgText(char* out, size_t size, const cJSON* from, const char* key) {
  const char* text = CloudJsonText(cJSON_GetObjectItemCaseSensitive(from, key));
  if (text != nullptr) UtilCopyText(out, size, text);
}

void MsgInt(int32_t* out, const cJSON* from, const char* key) {
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(from, key);
  // Both 12 and "12" give 12, while a text without leading digits gives 0. An absent key, JSON
  // null, a boolean or an object leaves *out alone.
  if (cJSON_IsNumber(item) || cJSON_IsString(item)) *out = QZWCOMMHLCLOUD::JsonNumberAsInt(item);
}

void MsgLong(int64_t* out, const cJSON* from, const char* key) {
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(from, key);
  if (cJSON_IsNumber(item) || cJSON_IsString(item)) *out = QZWCOMMHLCLOUD::JsonNumberAsInt64(item);
}

// The texts of a list into at most `most` rows of `size`: the number kept.
int32_t MsgTexts(char* rows, size_t size, int most, const cJSON* list) {
  // A null list has no elements and gives 0.
  int32_t n = 0;
  const cJSON* item = nullptr;
  cJSON_ArrayForEach(item, list) {
    if (n >= most) break;
    const char* text = CloudJsonText(item);
    // An element that is no text still takes a row, left empty, so later rows keep their positions
    // in the list. With size 64, row 2 starts at byte 128.
    UtilCopyText(rows + (size_t)n * size, size, text != nullptr ? text : "");
    ++n;
  }
  return n;
}

// Shared by the list and push readers, which fill the device id and type themselves. Missing plain
// values keep the record's old content, but the three counts are rewritten on every call, so a
// reused record shows no stale list entries.
int MsgReadMessage(const cJSON* m, DeviceMessageRecord* r) {
  // Only these six keys decide the result; the values read further down are optional here. The
  // single | evaluates to 0 or -1 without ending the reading early.
  int result = MsgHas(m, "msgId") | MsgHas(m, "index") | MsgHas(m, "time") | MsgHas(m, "createTime") |
               MsgHas(m, "state") | MsgHas(m, "msgType");
  MsgText(r->msgId, sizeof(r->msgId), m, "msgId");
  MsgLong(&r->index, m, "index");
  int64_t seconds = 0;
  if (MsgHas(m, "time") == 0) {
    MsgLong(&seconds, m, "time");
    // 1700000000 seconds become 1700000000000 milliseconds, multiplied in 64 bits. The presence
    // test keeps a missing time from overwriting the field with 0; createTime is stored without
    // scaling.
    r->time = seconds * 1000;
  }
  MsgLong(&r->createTime, m, "createTime");
  MsgInt(&r->state, m, "state");
  MsgInt(&r->msgType, m, "msgType");
  MsgText(r->content, sizeof(r->content), m, "content");
  MsgText(r->channelName, sizeof(r->channelName), m, "channelName");
  MsgText(r->channelNum, sizeof(r->channelNum), m, "channelNum");
  MsgInt(&r->cloudStorageStatus, m, "cloudStorageStatus");
  r->msgSubTypeCount = 0;
  const cJSON* sub = nullptr;
  cJSON_ArrayForEach(sub, cJSON_GetObjectItemCaseSensitive(m, "msgSubType")) {
    // Codes past the 24th are dropped without affecting the result.
    if (r->msgSubTypeCount >= IPC_MESSAGE_SUBTYPES_MAX) break;
    r->msgSubTypes[r->msgSubTypeCount++] = QZWCOMMHLCLOUD::JsonNumberAsInt(sub);
  }
  // The two-dimensional array is passed as flat bytes, so the row size given must equal its second
  // dimension.
  r->resourceCount = MsgTexts(&r->resources[0][0], IPC_MESSAGE_RESOURCE_SIZE, IPC_MESSAGE_RESOURCES_MAX,
                              cJSON_GetObjectItemCaseSensitive(m, "resources"));
  // Without an "extend" group this is null and the lookups below find nothing: the plain fields
  // stay as they were and visitorCommentCount becomes 0.
  const cJSON* extend = cJSON_GetObjectItemCaseSensitive(m, "extend");
  MsgInt(&r->diskType, extend, "diskType");
  MsgText(r->diskName, sizeof(r->diskName), extend, "diskName");
  MsgText(r->poePort, sizeof(r->poePort), extend, "poePort");
  MsgText(r->faceComment, sizeof(r->faceComment), extend, "faceComment");
  MsgInt(&r->faceCategory, extend, "faceCategory");
  MsgInt(&r->visitorCategory, extend, "visitorCategory");
  r->visitorCommentCount =
      MsgTexts(&r->visitorComments[0][0], IPC_MESSAGE_VISITOR_COMMENT_SIZE, IPC_MESSAGE_VISITOR_COMMENTS_MAX,
               cJSON_GetObjectItemCaseSensitive(extend, "visitorCommentList"));
  return result;
}

}  // namespace

IPCAPPCOMMHLMESSAGE::IPCAPPCOMMHLMESSAGE(CommConfig* schema, const char* host, int port) {
  pComm = new QZWCOMMUNICATION();
  // A cloud engine: it sends the account's token and pins no key, so its
  // servers' certificates must verify, also at an IP address.
  pComm->SetVerifiedTlsOnly(1);
  pComm->SetLogLevel(kMessageLogLevel);
  // A constructor returns no code, so a failed Init is only logged and the object still exists
  // with its engine.
  if (pComm->Init(schema, host, port, "") != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "message request object: engine init failed\n");
  }
  pComm->SetProtocol(IPCAPPCOMMHLMESSAGE_PROTOCOL, 0);
}

// The base deletes the owned engine.
IPCAPPCOMMHLMESSAGE::~IPCAPPCOMMHLMESSAGE() = default;

int IPCAPPCOMMHLMESSAGE::GetMsg(const char* deviceId, int64_t start, int direction, int count, const char* filter,
                                RecordQueue* outQueue) {
  if (pComm == nullptr || deviceId == nullptr) return -1;
  int id = QZWCOMMUNICATION::GenCommID();
  CloudSetterResult result;
  result.Add(pComm->SetValueChar(id, deviceId, "deviceId", kMsgListComm));
  result.Add(pComm->SetValueLong(id, start, "start", kMsgListComm));
  result.Add(pComm->SetValueInt(id, direction, "direction", kMsgListComm));
  result.Add(pComm->SetValueInt(id, count, "count", kMsgListComm));
  // A null and an empty filter mean the same: neither the value nor its key name is sent.
  const bool filtered = filter != nullptr && filter[0] != '\0';
  if (filtered) result.Add(pComm->SetValueChar(id, filter, "filter", kMsgListComm));
  if (result.Failed()) return result.First();
  // The key list follows the same condition as the setter above, so "filter" is named only when a
  // value was set for it.
  const char* entries = filtered ? "deviceId start direction count filter" : "deviceId start direction count";
  return pComm->CallMethodUrl(QZWCOMM_METHOD_DO, kMsgListPath, entries, kMessageTimeoutMs, outQueue, kMsgListComm, id,
                              nullptr);
}

int IPCAPPCOMMHLMESSAGE::DelMsg(const char* deviceId, int channelIndex, const int64_t* msgIndexes, int n,
                                RecordQueue* outQueue) {
  // The 0 fills the state parameter, which the delete row never sends. A null engine is refused
  // inside MsgSendChange.
  return MsgSendChange(pComm, kMsgDelete, deviceId, channelIndex, msgIndexes, n, 0, outQueue);
}

int IPCAPPCOMMHLMESSAGE::SetMsgState(const char* deviceId, int channelIndex, const int64_t* msgIndexes, int n,
                                     int state, RecordQueue* outQueue) {
  return MsgSendChange(pComm, kMsgState, deviceId, channelIndex, msgIndexes, n, state, outQueue);
}

int IPCAPPCOMMHLMESSAGE::OnGetMsg(int commId, DeviceMessageRecord* records, int capacity, int* count) {
  if (records == nullptr || count == nullptr || capacity < 0) return -1;
  *count = 0;
  cJSON* root = nullptr;
  // An absent, unreadable or JSON null result all end here, with *count already 0.
  if (CloudReadJsonEntry(pComm, "result", commId, kMsgListComm, &root) <= 0) return -1;
  // The reply names the device once, outside "msgs", so it is read first and copied into each
  // record. Starting empty, a missing id overwrites old record text with an empty one.
  char deviceId[IPC_MESSAGE_DEVICE_ID_SIZE] = {};
  int result = MsgHas(root, "deviceId");
  MsgText(deviceId, sizeof(deviceId), root, "deviceId");
  int32_t deviceType = -1;
  MsgInt(&deviceType, root, "deviceType");
  const cJSON* m = nullptr;
  cJSON_ArrayForEach(m, cJSON_GetObjectItemCaseSensitive(root, "msgs")) {
    // Messages beyond capacity are neither stored nor checked, so keys missing from them do not
    // change the result.
    if (*count >= capacity) break;
    DeviceMessageRecord* r = &records[*count];
    UtilCopyText(r->deviceId, sizeof(r->deviceId), deviceId);
    r->deviceType = deviceType;
    // A message lacking a key is still kept and counted. The return can therefore be -1 while
    // *count is above 0, and callers must look at both.
    result |= MsgReadMessage(m, r);
    ++*count;
  }
  // The records hold copies of the texts, so the tree can go before they are used.
  cJSON_Delete(root);
  return result;
}

int IPCAPPCOMMHLMESSAGE::Login(const char* deviceIds, int n, RecordQueue* outQueue) {
  if (pComm == nullptr || n < 0 || n > IPC_MESSAGE_LOGIN_DEVICES_MAX || (n > 0 && deviceIds == nullptr)) return -1;
  // With 64 as the limit this is 66 bytes: a 65-character text still ends in a zero here, so the
  // length test below can see that it is too long.
  char token[IPC_MESSAGE_TOKEN_MAX + 2] = {};
  if (pComm->GetToken(token) != 0 || strlen(token) > IPC_MESSAGE_TOKEN_MAX) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "message push login: no usable token\n");
    return -1;
  }
  int id = QZWCOMMUNICATION::GenCommID();
  CloudSetterResult result;
  for (int i = 0; i < n && !result.Failed(); ++i) {
    // Each id is read within its own slot, terminated or not.
    char one[IPC_MESSAGE_LOGIN_ID_SIZE + 1] = {};
    // The ids lie back to back, id 2 starting at byte 130. Copying 65 bytes into 66 zeroed ones
    // leaves a terminator even when the slot is full.
    memcpy(one, deviceIds + (size_t)i * IPC_MESSAGE_LOGIN_ID_SIZE, IPC_MESSAGE_LOGIN_ID_SIZE);
    result.Add(pComm->SetValueCharAt(id, one, i, "deviceIds", kMsgLoginComm));
  }
  result.Add(pComm->SetValueChar(id, token, "token", kMsgLoginComm));
  memset(token, 0, sizeof(token));
  if (result.Failed()) return result.First();
  // Unlike the other requests this one names no path, as it goes over the push channel.
  return pComm->CallPushMethod("deviceIds token", kMessageTimeoutMs, outQueue, kMsgLoginComm, id);
}

int IPCAPPCOMMHLMESSAGE::OnPushMsg(int commId, DeviceMessageRecord* record) {
  if (record == nullptr) return -1;
  // The key count comes from the table itself, so a key added there is gathered without a change
  // here.
  cJSON* m = CloudGatherWholeKeys(pComm, commId, kMsgPushComm, kMsgPushKeys,
                                  (int)(sizeof(kMsgPushKeys) / sizeof(kMsgPushKeys[0])));
  if (m == nullptr) return -1;
  // A pushed message must also carry "content", which the list reader treats as optional.
  int result = MsgHas(m, "deviceId") | MsgHas(m, "content");
  MsgText(record->deviceId, sizeof(record->deviceId), m, "deviceId");
  // Without "deviceType" the record keeps its earlier value, whereas the list reader writes -1, so
  // a caller wanting a default sets it beforehand.
  MsgInt(&record->deviceType, m, "deviceType");
  result |= MsgReadMessage(m, record);
  cJSON_Delete(m);
  return result;
}
