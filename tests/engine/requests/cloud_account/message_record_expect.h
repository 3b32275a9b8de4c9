// What a reader of the device message service must have made of one
// message: each field of DeviceMessageRecord against the message's own keys
// as the record's table gives them (times in milliseconds, lists at their
// caps, texts cut to their fields' sizes). Shared by the list's and the
// push channel's peer tests.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include <cjson/cJSON.h>

#include "engine/requests/cloud_account/ipcappcommhlmessage.h"

namespace messageexpect {

inline std::string Cut(const cJSON* from, const char* key, size_t room) {
  const char* text = cJSON_GetStringValue(cJSON_GetObjectItemCaseSensitive(from, key));
  return std::string(text != nullptr ? text : "").substr(0, room - 1);
}

inline long long Num(const cJSON* from, const char* key) {
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(from, key);
  return cJSON_IsNumber(item) ? (long long)item->valuedouble : 0LL;
}

// What a message without a key leaves: the list's reader gives a missing
// device type -1, the push reader keeps the field as it was; both keep a
// missing time.
struct Missing {
  int32_t deviceType;
  int64_t time;
};

// The texts of list i of from against rows of size room, at most most.
inline void ExpectTexts(const char (*rows)[IPC_MESSAGE_RESOURCE_SIZE], int32_t count, const cJSON* list, int most,
                        size_t room) {
  EXPECT_EQ(count, std::min(cJSON_GetArraySize(list), most));
  for (int i = 0; i < count && i < most; ++i) {
    const char* text = cJSON_GetStringValue(cJSON_GetArrayItem(list, i));
    EXPECT_EQ(std::string(rows[i]), std::string(text != nullptr ? text : "").substr(0, room - 1)) << i;
  }
}

inline void ExpectMessage(const DeviceMessageRecord& r, const cJSON* m, const Missing& missing) {
  SCOPED_TRACE(r.msgId);
  const cJSON* extend = cJSON_GetObjectItemCaseSensitive(m, "extend");
  EXPECT_EQ(std::string(r.deviceId), Cut(m, "deviceId", IPC_MESSAGE_DEVICE_ID_SIZE));
  EXPECT_EQ(std::string(r.msgId), Cut(m, "msgId", IPC_MESSAGE_ID_SIZE));
  EXPECT_EQ(r.index, Num(m, "index"));
  EXPECT_EQ(r.time, cJSON_HasObjectItem(m, "time") ? Num(m, "time") * 1000 : missing.time);
  EXPECT_EQ(r.createTime, Num(m, "createTime"));
  EXPECT_EQ(r.msgType, Num(m, "msgType"));
  EXPECT_EQ(r.state, Num(m, "state"));
  EXPECT_EQ(r.deviceType, cJSON_HasObjectItem(m, "deviceType") ? Num(m, "deviceType") : missing.deviceType);
  const cJSON* subs = cJSON_GetObjectItemCaseSensitive(m, "msgSubType");
  EXPECT_EQ(r.msgSubTypeCount, std::min(cJSON_GetArraySize(subs), IPC_MESSAGE_SUBTYPES_MAX));
  for (int i = 0; i < r.msgSubTypeCount && i < IPC_MESSAGE_SUBTYPES_MAX; ++i) {
    EXPECT_EQ(r.msgSubTypes[i], cJSON_GetArrayItem(subs, i)->valueint) << i;
  }
  ExpectTexts(r.resources, r.resourceCount, cJSON_GetObjectItemCaseSensitive(m, "resources"),
              IPC_MESSAGE_RESOURCES_MAX, IPC_MESSAGE_RESOURCE_SIZE);
  EXPECT_EQ(std::string(r.content), Cut(m, "content", IPC_MESSAGE_CONTENT_SIZE));
  EXPECT_EQ(std::string(r.channelName), Cut(m, "channelName", IPC_MESSAGE_CHANNEL_NAME_SIZE));
  EXPECT_EQ(std::string(r.channelNum), Cut(m, "channelNum", IPC_MESSAGE_SHORT_SIZE));
  EXPECT_EQ(r.cloudStorageStatus, Num(m, "cloudStorageStatus"));
  EXPECT_EQ(r.diskType, Num(extend, "diskType"));
  EXPECT_EQ(std::string(r.diskName), Cut(extend, "diskName", IPC_MESSAGE_SHORT_SIZE));
  EXPECT_EQ(std::string(r.poePort), Cut(extend, "poePort", IPC_MESSAGE_SHORT_SIZE));
  EXPECT_EQ(std::string(r.faceComment), Cut(extend, "faceComment", IPC_MESSAGE_FACE_COMMENT_SIZE));
  EXPECT_EQ(r.faceCategory, Num(extend, "faceCategory"));
  EXPECT_EQ(r.visitorCategory, Num(extend, "visitorCategory"));
  const cJSON* comments = cJSON_GetObjectItemCaseSensitive(extend, "visitorCommentList");
  EXPECT_EQ(r.visitorCommentCount, std::min(cJSON_GetArraySize(comments), IPC_MESSAGE_VISITOR_COMMENTS_MAX));
  for (int i = 0; i < r.visitorCommentCount && i < IPC_MESSAGE_VISITOR_COMMENTS_MAX; ++i) {
    const char* text = cJSON_GetStringValue(cJSON_GetArrayItem(comments, i));
    EXPECT_EQ(std::string(r.visitorComments[i]),
              std::string(text != nullptr ? text : "").substr(0, IPC_MESSAGE_VISITOR_COMMENT_SIZE - 1))
        << i;
  }
}

}  // namespace messageexpect
