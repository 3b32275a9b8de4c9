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
