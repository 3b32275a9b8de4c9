// The layouts of the log service's event records, one per event type: the
// head (type and version texts), then the values of that type. The
// log-service context keeps as many bytes of a posted record as its type's
// layout holds; the log request class reads them back by these layouts.
// Times are in the activity's unit, like its start tick; addresses are
// IPv4 numbers with the first octet in the top byte.
#pragma once
#include <stdint.h>

#include "engine/requests/app_log_records.h"

#define IPC_LOG_PUBLIC_PORTS 7
#define IPC_LOG_PUBLIC_PORT_OFFSETS 6

struct IPCAppLogFirstPlayEvent {
  IPCAppLogServiceEventHead head;
  int64_t time;
};

struct IPCAppLogFinishEvent {
  IPCAppLogServiceEventHead head;
  int64_t endTime;
  int64_t bytesReceived;
  char reason[24];
};

struct IPCAppLogPunchEvent {
  IPCAppLogServiceEventHead head;
  int32_t impVersion;
  int32_t devImpVersion;
  int64_t startTime, readyTime, punchStartTime, punchStopTime, stunQuery, stunResp, synRecv, ackRecv, endTime;
  int32_t appNATType, devNATType;
  uint32_t stunServerIP, ackSrcIP;
  int32_t ackSrcPort, punchCounter, retryPunch, stage, errorCode, punchSupport, punchSuccess;
  int32_t publicPorts[IPC_LOG_PUBLIC_PORTS];
  int32_t publicPortsTimeOffset[IPC_LOG_PUBLIC_PORT_OFFSETS];
  char sessionID[72];
};

struct IPCAppLogP2pEvent {
  IPCAppLogServiceEventHead head;
  int64_t streamStartTime;
  int64_t endTime;
  int64_t bytesReceived;
  int32_t stopReason;
  char sessionID[68];
};

struct IPCAppLogRelayEvent {
  IPCAppLogServiceEventHead head;
  int64_t startTime;
  int64_t streamStartTime;
  int64_t endTime;
  int64_t bytesReceived;
  int32_t impVersion;
  int32_t stopReason;
  char reserved[8];
};

struct IPCAppLogR2pEvent {
  IPCAppLogServiceEventHead head;
  int64_t startTime;
  int64_t endTime;
  int32_t count;
  int32_t errorCode;
};

struct IPCAppLogCloudStorageEvent {
  IPCAppLogServiceEventHead head;
  int64_t streamStartTime;
  int64_t endTime;
  int64_t bytesReceived;
};

// "hwDecode" and "hwEncode".
struct IPCAppLogCodecEvent {
  IPCAppLogServiceEventHead head;
  char codecType[6];
  int32_t width;
  int32_t height;
  int32_t stopReason;
};

// The sizes the log-service context keeps of each type.
static_assert(sizeof(IPCAppLogFirstPlayEvent) == 40, "firstPlayTime record");
static_assert(sizeof(IPCAppLogFinishEvent) == 72, "finish record");
static_assert(sizeof(IPCAppLogPunchEvent) == 280, "punch record");
static_assert(sizeof(IPCAppLogP2pEvent) == 128, "p2p record");
static_assert(sizeof(IPCAppLogRelayEvent) == 80, "relay record");
static_assert(sizeof(IPCAppLogR2pEvent) == 56, "r2p record");
static_assert(sizeof(IPCAppLogCloudStorageEvent) == 56, "cloudStorage record");
static_assert(sizeof(IPCAppLogCodecEvent) == 48, "hwDecode and hwEncode record");
