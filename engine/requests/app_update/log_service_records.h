// Records the log-service requests read: the client's identity, an activity
// with its devices and its event. The log-service context fills them; the
// request class only reads them.
#pragma once
#include <stdint.h>

#define IPC_LOG_TEXT_SIZE 64
#define IPC_LOG_BUILD_SIZE 256
#define IPC_LOG_KIND_SIZE 20
#define IPC_LOG_VERSION_SIZE 10
#define IPC_LOG_SESSION_SIZE 256
#define IPC_LOG_CODEC_SIZE 6
#define IPC_LOG_DEVICE_ID_SIZE 65
#define IPC_LOG_FIRMWARE_SIZE 129
#define IPC_LOG_MODEL_SIZE 65
#define IPC_LOG_ACTIVITY_MAX_DEVICES 32
#define IPC_LOG_PUBLIC_PORTS 7
#define IPC_LOG_PUBLIC_PORT_OFFSETS 6

struct IPCAppLogServiceClientInfo {
  char model[IPC_LOG_TEXT_SIZE];
  char systemVersion[IPC_LOG_TEXT_SIZE];
  char buildNumber[IPC_LOG_BUILD_SIZE];
  char appID[IPC_LOG_TEXT_SIZE];
  char appCategory[IPC_LOG_TEXT_SIZE];
};

struct IPCAppLogServiceDevice {
  char devID[IPC_LOG_DEVICE_ID_SIZE];
  char firmwareVersion[IPC_LOG_FIRMWARE_SIZE];
  char devModel[IPC_LOG_MODEL_SIZE];
};

// One event; which fields count depends on the type. Times are in the
// activity's unit, like its start tick.
struct IPCAppLogServiceEvent {
  char type[IPC_LOG_KIND_SIZE];
  char version[IPC_LOG_VERSION_SIZE];
  int64_t time;  // firstPlayTime
  char reason[IPC_LOG_TEXT_SIZE];
  char sessionID[IPC_LOG_SESSION_SIZE];
  char codecType[IPC_LOG_CODEC_SIZE];
  int64_t bytesReceived;
  int64_t startTime, readyTime, punchStartTime, punchStopTime, stunQuery, stunResp, synRecv, ackRecv;
  int64_t streamStartTime, endTime;
  int32_t impVersion, devImpVersion;
  int32_t appNATType, devNATType;
  uint32_t stunServerIP, ackSrcIP;  // first octet in the top byte
  int32_t ackSrcPort, punchCounter, retryPunch, stage, errorCode, punchSupport, punchSuccess;
  int32_t publicPorts[IPC_LOG_PUBLIC_PORTS];
  int32_t publicPortsTimeOffset[IPC_LOG_PUBLIC_PORT_OFFSETS];
  int32_t stopReason, count, width, height;
};

struct IPCAPPLOGSERVICEACTIVITY {
  int64_t startTick;
  int32_t eventCount;  // events held at event (0 or more)
  int32_t firstSend;   // 1 until the first upload completed
  int32_t deviceCount;
  int32_t uploadAttempts;
  int32_t finished;
  int64_t activityId;
  char userType[IPC_LOG_KIND_SIZE];
  char activityType[IPC_LOG_KIND_SIZE];
  IPCAppLogServiceDevice devices[IPC_LOG_ACTIVITY_MAX_DEVICES];
  IPCAppLogServiceEvent* event;  // eventCount records, owned by the context
};

// Which statistics the service wants (1 enabled, 0 disabled).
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
