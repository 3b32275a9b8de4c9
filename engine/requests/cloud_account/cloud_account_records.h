// Reply records of the cloud account requests: the terminals that logged in
// to the account.
#pragma once
#include <stdint.h>

#define QZW_LOGIN_LOG_TEXT_SIZE 256
// The login-log reply keeps its newest entries only: callers hold this many.
#define QZW_TERMINAL_LOGIN_LOG_MAX 10

// One login of a terminal ("loginLogs" entry).
struct QZWTerminalLoginLog_s {
  char ip[QZW_LOGIN_LOG_TEXT_SIZE];
  char loginAt[QZW_LOGIN_LOG_TEXT_SIZE];
  char location[QZW_LOGIN_LOG_TEXT_SIZE];
  char model[QZW_LOGIN_LOG_TEXT_SIZE];
  char appType[QZW_LOGIN_LOG_TEXT_SIZE];
  char terminalUUID[QZW_LOGIN_LOG_TEXT_SIZE];
};

#define QZW_SERVICE_URL_TEXT_SIZE 256
#define QZW_SERVICE_MODELS_MAX 20
#define QZW_PLATFORM_KEY_SIZE 128

// One service of the address reply: the address as the cloud gave it and
// the host and port it names.
struct QZWServiceAddress_s {
  char address[QZW_SERVICE_URL_TEXT_SIZE];
  char host[QZW_SERVICE_URL_TEXT_SIZE];
  int port;
};

// The cloud's service addresses ("requestUrl" of type "all").
struct QZWServiceUrls_s {
  char stun[QZW_SERVICE_URL_TEXT_SIZE];
  char newCaRelay[QZW_SERVICE_URL_TEXT_SIZE];
  char newCaRelays[QZW_SERVICE_URL_TEXT_SIZE];
  char relay[QZW_SERVICE_URL_TEXT_SIZE];
  char relays[QZW_SERVICE_URL_TEXT_SIZE];
  char relayMaster[QZW_SERVICE_URL_TEXT_SIZE];
  char storage[QZW_SERVICE_URL_TEXT_SIZE];
  char hls[QZW_SERVICE_URL_TEXT_SIZE];
  char stat[QZW_SERVICE_URL_TEXT_SIZE];
  QZWServiceAddress_s deviceManager;
  QZWServiceAddress_s msg;
  QZWServiceAddress_s msgPush;
  QZWServiceAddress_s wifi;
  QZWServiceAddress_s msgAlarm;
  int modelCount;  // as many as the reply lists; models holds the first 20
  char models[QZW_SERVICE_MODELS_MAX][QZW_SERVICE_URL_TEXT_SIZE];
};

// The keys of the sharing platforms, given by the cloud at run time.
struct QZWPlatformInfo_s {
  char umengAppKey[QZW_PLATFORM_KEY_SIZE];
  char weChatAppKey[QZW_PLATFORM_KEY_SIZE];
  char weChatAppSecret[QZW_PLATFORM_KEY_SIZE];
  char qqAppKey[QZW_PLATFORM_KEY_SIZE];
  char qqAppSecret[QZW_PLATFORM_KEY_SIZE];
  char weiboAppKey[QZW_PLATFORM_KEY_SIZE];
  char weiboAppSecret[QZW_PLATFORM_KEY_SIZE];
};

#define QZW_FEEDBACK_TEXT_SIZE 300
#define QZW_PUSH_MSG_ID_SIZE 64
#define QZW_PUSH_CONTENT_SIZE 256
#define QZW_PUSH_TITLE_SIZE 68
#define QZW_PUSH_URL_SIZE 512
#define QZW_PUSH_DEVICE_ID_SIZE 68
#define QZW_PUSH_SUBTYPES_MAX 16
#define QZW_PUSH_TOKEN_SIZE 256

// One message of the feedback conversation.
struct QZWFeedbackMessage_s {
  char msg[QZW_FEEDBACK_TEXT_SIZE];
  int from;      // 0 or 1: which side wrote it
  int64_t time;  // the reply's text, decimal or "0x" hexadecimal
};

// One pushed message or notification.
struct QZWPushMessage_s {
  int64_t receiveTime;  // seconds
  int commId;
  char msgId[QZW_PUSH_MSG_ID_SIZE];
  int msgType;  // 0 new device, 1 offline, 2 share status, 3 service, 4 basic, 5 ring
  int attachmentMsgType;
  int64_t deviceTime;
  int64_t reserved;  // left alone by the readers
  char content[QZW_PUSH_CONTENT_SIZE];
  char title[QZW_PUSH_TITLE_SIZE];
  int subTypes[QZW_PUSH_SUBTYPES_MAX];
  int subTypeCount;
  char webPageUrl[QZW_PUSH_URL_SIZE];
  int channelId;
  char actionType[QZW_PUSH_MSG_ID_SIZE];
  char iconUrl[QZW_PUSH_URL_SIZE];
  int isNeedPopup;
  char snapshotUrl[QZW_PUSH_URL_SIZE];
  char deviceId[QZW_PUSH_DEVICE_ID_SIZE];
  int shareStatus;
};

// What a terminal registers for pushes with: the texts of the push
// registration, subscription, badge and notification requests.
struct QZWPushRegistration_s {
  const char* mobileType;
  int versionCode;  // sent when 0 or more
  const char* appPackageName;
  const char* appType;
  const char* pushType;     // optional
  const char* deviceToken;  // optional
  const char* terminalUUID;
  int needBadge;
};

// A feedback to the maker; the last four texts are optional.
struct QZWFeedbackUpload_s {
  const char* appName;
  const char* msg;
  const char* deviceModel;
  const char* deviceHwVer;
  const char* fwVer;
  const char* phoneNumber;
  const char* platform;
  const char* platformVer;
  const char* appVer;
};
