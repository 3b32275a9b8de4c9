// The connectivity tasks of the app: check that one server can be
// reached over TCP, and test the cloud endpoints one after another with a
// TLS-capable client, reporting each endpoint's line.
#pragma once
#include <stdint.h>

#include "engine/tasks/ipc_base_handler_task.h"

// Network state as the system reports it: non-zero when a network is up,
// the flags in *flags (1 LAN).
typedef int32_t (*IPCNetworkAliveFn)(int32_t* flags);

// Reports 0 when host:port accepts a TCP connection within 10 s, else -15
// (no network, an address that cannot be used, or a failed connect), with
// texts 537 (success), 556, 540.
class IPCAPPCHECKSERVERCONNECTED : public IPCBaseHandlerTask {
 public:
  static constexpr int32_t kConnectTimeoutMs = 10000;

  // host is cut to 127 characters.
  IPCAPPCHECKSERVERCONNECTED(uint32_t* outRequestId, IPCAPPCONTEXT* context, const char* host, int32_t port);
  int32_t Run() override;

  // The system's network state (default: an adapter other than loopback is
  // up). Tests set their own; null restores the default.
  static void SetNetworkAliveFunction(IPCNetworkAliveFn fn);
  static int32_t IsNetworkAlive(int32_t* flags);

  char host[128] = {};
  int32_t port = -1;
};

// Tests ten endpoints in order: the default cloud address (443), the
// device-manager address of the default region, two empty hosts (443),
// the two fixed test hosts (443, 50553), then the message, message-push,
// message-alarm and Wi-Fi addresses of the default region. One result
// message per endpoint with its line as the result text, then one with an
// empty text; every message has code 0.
class IPCAPPTESTSERVERTASK : public IPCBaseHandlerTask {
 public:
  static constexpr int32_t kEndpoints = 10;

  using IPCBaseHandlerTask::IPCBaseHandlerTask;
  int32_t Run() override;

  // Deployment settings of the two fixed test hosts (empty by default; an
  // empty host reports an init failure).
  static void SetFixedTestHosts(const char* first, const char* second);
};
