// The plain records of the app context (engine/context/ipc_app_context.h):
// its size limits, the task-progress entry, the request objects and their
// settings and the TLS trust entries. Kept apart so that the class header
// holds the class.
#pragma once
#include <stdint.h>

#include "engine/context/ipc_service_url_table.h"
#include "engine/context/qz_message.h"

class CommConfig;
class QZWCOMMHL;

#define IPC_CONTEXT_PATH_BYTES 512
// The stored texts of the update road, each with its terminator. One size
// for the task that writes a text, the context that keeps it, the store it
// is saved in and every buffer it is read into: a name cut on its way would
// name another file.
#define IPC_INSTALLER_NAME_BYTES 129     // an installer's file name: 128 characters
#define IPC_UPDATE_ALLOW_LIST_BYTES 512  // the update hosts a validation may move to
#define IPC_APP_VERSION_NAME_BYTES 128   // a version name of the app-version records
#define IPC_MD5_TEXT_BYTES 33            // 32 hexadecimal digits
#define IPC_NETWORK_TEXT_BYTES 320  // the network type's name and the network's
// Stored texts of the account and network keys.
#define IPC_PHONE_NUMBER_BYTES 128
#define IPC_WIFI_PASSWORD_BYTES 65
#define IPC_LAST_GROUP_BYTES 65
#define IPC_APP_WAIT_LIMIT_MS 15000   // waiting app requests
// ---- cloud login road ----
#define IPC_BIZ_TOKEN_WAIT_MS 15000   // the synchronous business-token fetch
#define IPC_CLOUD_LOGIN_WAIT_MS 15000  // each wait of a sign-in
#define IPC_CLOUD_LOGOUT_WAIT_MS 5000  // the sign-out's answer
#define IPC_CLOUD_ACCOUNT_BYTES 128    // account name and password of a login
#define IPC_CLOUD_TOKEN_BYTES 64       // session and CSRF tokens
// A group load waits for its executor task, which ends at its own life
// limit at the latest; twice the executor tasks' lifetime bounds the wait
// so that a lost result can never hold the handler thread.
#define IPC_GROUP_LOAD_WAIT_MS 120000
// ---- end cloud login road ----
#define IPC_BROADCAST_DEBOUNCE_MS 60000
#define IPC_AUX_RECORD_BYTES 668

// One long-running task's progress (filled by the executor tasks).
struct TASKINFO {
  int32_t iTaskKey;  // the task's request id
  int64_t llSubKey;
  int32_t iState;    // 1 finished; other values in progress
  QZMESSAGE progress;  // its first int repeats the task key
};

// The request objects and schemas of the comm-object set-up. The context
// reads them through the accessors; the set-up fills them.
struct IPCCommObjects {
  QZWCOMMHL* defaultCloud = nullptr;
  QZWCOMMHL* vmsCloud = nullptr;
  QZWCOMMHL* deviceApiCloud = nullptr;
  QZWCOMMHL* cloudAps1 = nullptr;
  QZWCOMMHL* cloudEuw1 = nullptr;
  QZWCOMMHL* cloudUse1 = nullptr;
  QZWCOMMHL* dm = nullptr;
  QZWCOMMHL* cloudOrder = nullptr;
  QZWCOMMHL* cloudService = nullptr;
  QZWCOMMHL* findPwd = nullptr;
  QZWCOMMHL* msgAlarm = nullptr;
  QZWCOMMHL* vms = nullptr;
  // The VMS family's REST objects: the account's cloud and a launched
  // instance (ipc_app_context_vms.cpp).
  QZWCOMMHL* vmsRest = nullptr;
  QZWCOMMHL* vmsInstance = nullptr;
  CommConfig* cloudSchema = nullptr;
  CommConfig* deviceSchema = nullptr;
  CommConfig* dmSchema = nullptr;
  CommConfig* cloudOrderSchema = nullptr;
  CommConfig* cloudServiceSchema = nullptr;
  CommConfig* findPwdSchema = nullptr;
  CommConfig* msgAlarmSchema = nullptr;
};

// ---- comm objects: settings ----
// The find-password and message-alarm objects' token before any login is a
// secret of the deployment (SetDefaultServiceToken): the tree holds none.
#define IPC_DEFAULT_SERVICE_TOKEN ""
#define IPC_REGIONAL_HOSTS_BYTES 1024
#define IPC_SERVICE_TOKEN_BYTES 64
struct IPCCommSettings {
  char deviceApiUrl[IPC_SERVICE_URL_BYTES];
  char msgAlarmUrl[IPC_SERVICE_URL_BYTES];
  char logServerUrl[IPC_SERVICE_URL_BYTES];
  char regionalHosts[IPC_REGIONAL_HOSTS_BYTES];
  char serviceToken[IPC_SERVICE_TOKEN_BYTES];
};
// ---- end comm objects: settings ----

// A TLS trust entry registered by the constructor: a pattern ("*." and a
// domain) with up to three root CA texts.
struct IPCTlsTrustEntry {
  const char* pattern;
  const char* caPem[3];
};

// A push message as the push channel hands it over: its kind (2: shares),
// its sub-kind and its text.
#define IPC_PUSH_TEXT_BYTES 1024
struct IPCPushMessage {
  int32_t kind;
  int32_t subKind;
  char text[IPC_PUSH_TEXT_BYTES];
};

// One visitor's visit history as a request function names it: the camera
// channel, the history (selector not 0 the visit history, 0 the face
// history), the visitor, and dates or times.
struct IPCVisitorHistoryArgs {
  const char* cloudDeviceId = nullptr;
  int32_t channel = 0;
  int32_t selector = 1;
  const char* visitorId = nullptr;
  const char* startDate = nullptr;
  const char* endDate = nullptr;
  int64_t start = 0;
  int64_t end = 0;
};
