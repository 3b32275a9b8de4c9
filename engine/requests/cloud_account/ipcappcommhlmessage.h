// IPCAPPCOMMHLMESSAGE: the request class of the device message service:
// the messages of a device page by page, deleting them and marking their
// state. Requests go to "/<path>?token=<token>" ("api/v1" for the list,
// "api/v2" for the changes); bodies are {"method": <comm>, "params": {...}}.
// The service also pushes messages: its owner opens the push channel
// (EnablePush on the engine), logs in on it with the devices whose messages
// it wants (Login) and reads each message the channel reports (OnPushMsg).
// The class has no built-in schema module: its creator gives it one that
// declares getMsg, delMsg and setMsgState with the keys named here, each
// reply kept whole as "result"; login (deviceIds, token) and pushMsg, whose
// top-level keys are each kept whole.
//
// Threads: the owner's one thread; the engine guards its own pages.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "engine/comm/qzwcommhl.h"

class CommConfig;
struct RecordQueue;

// Message-service calls over the HTTPS pool, the token in the query.
#define IPCAPPCOMMHLMESSAGE_PROTOCOL 0x40010

#define IPC_MESSAGE_DEVICE_ID_SIZE 68
#define IPC_MESSAGE_ID_SIZE 64
#define IPC_MESSAGE_SUBTYPES_MAX 24
#define IPC_MESSAGE_CONTENT_SIZE 256
#define IPC_MESSAGE_RESOURCES_MAX 8
#define IPC_MESSAGE_RESOURCE_SIZE 64
#define IPC_MESSAGE_CHANNEL_NAME_SIZE 64
#define IPC_MESSAGE_SHORT_SIZE 16
#define IPC_MESSAGE_FACE_COMMENT_SIZE 128
#define IPC_MESSAGE_VISITOR_COMMENTS_MAX 5
#define IPC_MESSAGE_VISITOR_COMMENT_SIZE 32
// The most indexes one change names.
#define IPC_MESSAGE_INDEXES_MAX 100
// The device ids a push login names: consecutive texts of this size, at
// most as many as a cloud list holds.
#define IPC_MESSAGE_LOGIN_ID_SIZE 65
#define IPC_MESSAGE_LOGIN_DEVICES_MAX 304
// The longest token the push login carries.
#define IPC_MESSAGE_TOKEN_MAX 64

// One message of a device.
struct DeviceMessageRecord {
  char deviceId[IPC_MESSAGE_DEVICE_ID_SIZE];
  int32_t deviceType;  // -1 when the reply gives none
  char msgId[IPC_MESSAGE_ID_SIZE];
  int64_t index;
  int64_t time;  // milliseconds (the reply's seconds times 1000)
  int64_t createTime;
  int32_t msgType;
  int32_t state;
  int32_t msgSubTypes[IPC_MESSAGE_SUBTYPES_MAX];
  int32_t msgSubTypeCount;
  char content[IPC_MESSAGE_CONTENT_SIZE];
  char resources[IPC_MESSAGE_RESOURCES_MAX][IPC_MESSAGE_RESOURCE_SIZE];
  int32_t resourceCount;
  char channelName[IPC_MESSAGE_CHANNEL_NAME_SIZE];
  char channelNum[IPC_MESSAGE_SHORT_SIZE];
  int32_t cloudStorageStatus;
  int32_t diskType;
  char diskName[IPC_MESSAGE_SHORT_SIZE];
  char poePort[IPC_MESSAGE_SHORT_SIZE];
  char faceComment[IPC_MESSAGE_FACE_COMMENT_SIZE];
  int32_t faceCategory;
  char visitorComments[IPC_MESSAGE_VISITOR_COMMENTS_MAX][IPC_MESSAGE_VISITOR_COMMENT_SIZE];
  int32_t visitorCommentCount;
  int32_t visitorCategory;
};

class IPCAPPCOMMHLMESSAGE : public QZWCOMMHL {
 public:
  IPCAPPCOMMHLMESSAGE(CommConfig* schema, const char* host, int port);
  ~IPCAPPCOMMHLMESSAGE() override;

  // count messages from start in direction (0 older, 1 newer); a non-empty
  // filter narrows them. The comm id, or a negative code (nothing sent).
  int GetMsg(const char* deviceId, int64_t start, int direction, int count, const char* filter, RecordQueue* outQueue);
  // channelIndex below 0 names no channel; n indexes 0..100.
  int DelMsg(const char* deviceId, int channelIndex, const int64_t* msgIndexes, int n, RecordQueue* outQueue);
  int SetMsgState(const char* deviceId, int channelIndex, const int64_t* msgIndexes, int n, int state,
                  RecordQueue* outQueue);
  // At most capacity records, *count the number written; the OR of the
  // reads of the device id and of each message's id, index, times, state
  // and type (0 when all were present); -1 for a null output.
  int OnGetMsg(int commId, DeviceMessageRecord* records, int capacity, int* count);
  // The push login: n ids of IPC_MESSAGE_LOGIN_ID_SIZE bytes each, and the
  // engine's token (refused when longer than IPC_MESSAGE_TOKEN_MAX, as a
  // cut token would not sign in). The comm id, or a negative code.
  int Login(const char* deviceIds, int n, RecordQueue* outQueue);
  // One pushed message into record (keys it lacks leave their fields as
  // they were): the OR of the reads of its device id, id, index, times,
  // type, content and state; -1 for a null record.
  int OnPushMsg(int commId, DeviceMessageRecord* record);
};
