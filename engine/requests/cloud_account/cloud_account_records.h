// Reply records of the cloud account requests: the terminals that logged in
// to the account.
#pragma once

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
