// Records of the app's log and usage service: the switches the service
// hands out, the client information sent with uploads, and one player
// activity with its devices and its event. The log-service context fills
// them; the log request class reads them to build its uploads and fills
// the switches from the query reply. Texts are NUL-terminated within their
// field.
#pragma once
#include <stdint.h>

// Field widths of the client information.
#define IPC_LOG_SYSTEM_MODEL_BYTES 30
#define IPC_LOG_SYSTEM_VERSION_BYTES 20
#define IPC_LOG_BUILD_NUMBER_BYTES 256
#define IPC_LOG_APP_ID_BYTES 64
#define IPC_LOG_APP_CATEGORY_BYTES 64
#define IPC_LOG_NETWORK_TYPE_BYTES 66
// Field widths of an activity.
#define IPC_LOG_USER_TYPE_BYTES 20
#define IPC_LOG_ACTIVITY_TYPE_BYTES 20
#define IPC_LOG_DEVICE_ID_BYTES 65
#define IPC_LOG_FIRMWARE_VERSION_BYTES 129
#define IPC_LOG_DEVICE_MODEL_BYTES 65
#define IPC_LOG_MAX_DEVICES 32
// An event record: its type and version texts, then the fields of its type.
#define IPC_LOG_EVENT_TYPE_BYTES 20
#define IPC_LOG_EVENT_VERSION_BYTES 10
#define IPC_LOG_EVENT_MAX_BYTES 512

// The service's switches, 1 enabled, 0 disabled.
struct QuerySwitchFlags {
  int32_t firstPlayTime;
  int32_t finish;
  int32_t punch;
  int32_t p2p;
  int32_t relay;
  int32_t cloudStorage;
  int32_t changeType;
  int32_t networkChange;
};

struct IPCAppLogServiceClientInfo {
  char systemModel[IPC_LOG_SYSTEM_MODEL_BYTES];
  char systemVersion[IPC_LOG_SYSTEM_VERSION_BYTES];
  char buildNumber[IPC_LOG_BUILD_NUMBER_BYTES];
  char appId[IPC_LOG_APP_ID_BYTES];
  char appCategory[IPC_LOG_APP_CATEGORY_BYTES];
  char networkType[IPC_LOG_NETWORK_TYPE_BYTES];
};

struct IPCAppLogServiceDevice {
  char deviceId[IPC_LOG_DEVICE_ID_BYTES];
  char firmwareVersion[IPC_LOG_FIRMWARE_VERSION_BYTES];
  char deviceModel[IPC_LOG_DEVICE_MODEL_BYTES];
};

// The head every event record starts with.
struct IPCAppLogServiceEventHead {
  char type[IPC_LOG_EVENT_TYPE_BYTES];
  char version[IPC_LOG_EVENT_VERSION_BYTES];
};

struct IPCAPPLOGSERVICEACTIVITY {
  int64_t startTick;  // ms; event times are sent relative to it
  int32_t eventCount;  // 0 or 1
  int32_t firstSend;   // 1 until the first upload completed
  int32_t deviceCount;
  int32_t uploadAttempts;
  int32_t finished;
  int64_t activityId;
  char userType[IPC_LOG_USER_TYPE_BYTES];
  char activityType[IPC_LOG_ACTIVITY_TYPE_BYTES];  // "p2p": a peer-to-peer connection
  IPCAppLogServiceDevice devices[IPC_LOG_MAX_DEVICES];
  unsigned char* event;  // eventBytes of a copied event record, owned by the context
  int32_t eventBytes;
};
