// IPCCHECKWIFISTRENGTHTASK: how good the computer's link to the cloud is,
// measured against the cloud's Wi-Fi test server for a caller's duration.
//
// Contract: the server is the "wifi" host of the context's service
// addresses. A measuring thread of the task's own runs a ping series to it
// and, over one TLS connection, sends the request line (the account's
// token, mode 2, the duration + 5 s), reads the server's status line and
// then uploads zero blocks at most 524288 bytes a second while the server
// reports the speed it received line by line. Once a second the executor
// pass posts a progress message (kind 3, value minus the average ping
// delay in ms or 0x80000000 before any reply, payload the average speed);
// when the lifetime (the caller's duration) is over the thread stops and
// one final message goes out (texts 88/89/90, kind 3, value the average
// delay or 0x7fffffff, payload the average speed): result 0 for a
// measurement that ran its time, -1 for a connection, send, ping or
// thread failure or a refusing server, -13 when cancelled.
//
// Safety: the token goes only to a host that a deployment trust entry with
// its own CA names (the maker's domains), over TLS whose certificate and
// name must verify; any other host is refused before anything is sent.
// The token is never logged, and wiped with the task.
//
// Threads: Run, Cancel and the messages on the executor thread; the
// measuring thread writes the measured values, the executor pass reads
// them; every shared value is atomic, and the executor joins the thread
// only when it stops it.
#pragma once
#include <stdint.h>

#include <atomic>

#include "engine/tasks/ipc_base_executor_task.h"

struct PlatThread;

#define IPC_WIFI_REQUEST_LINE_BYTES 64
#define IPC_WIFI_HOST_BYTES 256
#define IPC_WIFI_LINE_BUFFER_BYTES 1024
#define IPC_WIFI_BLOCK_BYTES 1024

// Where the measurement stands; changed only through SetPhase.
enum WifiStrengthPhase : int32_t {
  WIFI_STRENGTH_START = 0,
  WIFI_STRENGTH_MEASURING = 1,
  WIFI_STRENGTH_DONE = 2,
};

class IPCCHECKWIFISTRENGTHTASK : public IPCBaseExecutorTask {
 public:
  static constexpr int32_t kDefaultLifetimeSeconds = 30;
  static constexpr int32_t kDefaultPort = 8085;
  static constexpr int32_t kAllowancePerSecond = 0x80000;
  static constexpr int32_t kNoDelayProgress = INT32_MIN;  // 0x80000000
  static constexpr int32_t kNoDelayFinal = 0x7fffffff;
  static constexpr int32_t kPingCount = 100;
  static constexpr int32_t kPingReplyTimeoutMs = 2000;
  static constexpr int32_t kPingIntervalMs = 1000;
  static constexpr int32_t kIdleReceiveMs = 10000;
  static constexpr uint64_t kTickMs = 1000;

  IPCCHECKWIFISTRENGTHTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context);
  ~IPCCHECKWIFISTRENGTHTASK() override;

  int32_t Run() override;
  int32_t Cancel() override;

  // 1 when a host may receive the account's token: a deployment trust
  // entry with its own CA names it.
  static int32_t IsAllowedHost(const char* host);

 private:
  int32_t Begin();
  void Finish();
  void StopThread();
  void SetPhase(WifiStrengthPhase next);
  void Fail();
  static void ThreadEntry(void* self);
  void Measure();
  // One line of the server: the status, then the speeds.
  void TakeLine(const char* line);

  std::atomic<int32_t> running{0};
  std::atomic<int32_t> phase{WIFI_STRENGTH_START};
  std::atomic<int32_t> result{0};
  char block[IPC_WIFI_BLOCK_BYTES] = {};
  char requestLine[IPC_WIFI_REQUEST_LINE_BYTES] = {};
  int32_t requestLength = 0;
  int32_t headSeen = 0;
  int32_t requestSent = 0;
  int32_t speedCount = 0;
  int32_t allowance = kAllowancePerSecond;
  std::atomic<int64_t> averageSpeed{0};
  int64_t speedSum = 0;
  std::atomic<int32_t> averageDelay{-1};  // -1: no ping answered yet
  uint64_t lastProgressMs = 0;
  uint64_t lastAllowanceMs = 0;
  PlatThread* thread = nullptr;
  int32_t posted = 0;
  char host[IPC_WIFI_HOST_BYTES] = {};
  int32_t port = kDefaultPort;
  char lines[IPC_WIFI_LINE_BUFFER_BYTES] = {};
  int32_t lineLength = 0;
};
