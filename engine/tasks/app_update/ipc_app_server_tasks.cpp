/*
 * Probes whether servers can be reached by opening a connection and closing it again. One task
 * first asks whether the computer has a live network, then tries a single host and port and posts
 * one result. The other builds a table of endpoints, tries them in turn with one TLS client, posts
 * a line of text for each and finishes with an empty text. Both wait for the connect on the
 * calling thread, so Run lasts as long as the attempts do. The network check and two of the tested
 * hosts come from process-wide state that setters can replace.
 */
#include "engine/tasks/app_update/ipc_app_server_tasks.h"

#include <stdio.h>
#include <string.h>

#include <atomic>
#include <mutex>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "platform/plat_clock.h"
#include "platform/plat_socket.h"
#include "platform/plat_winerr.h"
#include "vms-libs/runtime/ssl_client.h"
#include "vms-libs/runtime/tcp_client.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"
#include "vms-libs/util/util_thread.h"

namespace {

// Null selects the adapter scan below; atomic because a task may read it while another thread
// stores a new function.
std::atomic<IPCNetworkAliveFn> networkAlive{nullptr};

// Guards both names together, so a test run cannot pair the first host of one call with the second
// of another.
std::mutex fixedHostsMutex;
char fixedHosts[2][128] = {};

int32_t AdaptersAlive(int32_t* flags) {
  PlatAdapterAddress adapters[32];
  int n = PlatGetAdapterIPv4(adapters, 32);
  int32_t alive = 0;
  for (int i = 0; i < n; ++i) {
    // Loopback is left out because it can be up with no network at all: loopback alone gives 0,
    // loopback plus one adapter that is up gives 1.
    if (adapters[i].up && !adapters[i].loopback) alive = 1;
  }
  if (flags != nullptr) *flags = alive ? 1 : 0;
  return alive;
}

// Steps a client's connect to its end: 0 connected, negative failed.
int ConnectToEnd(QZ_TCPCLIENT* client) {
  // A return of -3 means the connect is still under way, and the 1 ms sleep keeps the wait from
  // spinning. The loop has no limit of its own; it ends when the client gives another answer.
  int r;
  while ((r = client->Connect()) == -3) SleepMs(1);
  return r;
}

struct Endpoint {
  char host[IPC_SERVICE_HOST_BYTES];
  int32_t port;
};

void SetEndpoint(Endpoint* e, const char* host, int32_t port) {
  UtilCopyText(e->host, sizeof(e->host), host);
  e->port = port;
}

}  // namespace

IPCAPPCHECKSERVERCONNECTED::IPCAPPCHECKSERVERCONNECTED(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                       const char* hostText, int32_t portNumber)
    : IPCBaseHandlerTask(outRequestId, context), port(portNumber) {
  UtilCopyText(host, sizeof(host), hostText);
}

void IPCAPPCHECKSERVERCONNECTED::SetNetworkAliveFunction(IPCNetworkAliveFn fn) { networkAlive.store(fn); }

int32_t IPCAPPCHECKSERVERCONNECTED::IsNetworkAlive(int32_t* flags) {
  // Loaded once, so the null test and the call use the same pointer even if it is replaced in
  // between.
  IPCNetworkAliveFn fn = networkAlive.load();
  return fn != nullptr ? fn(flags) : AdaptersAlive(flags);
}

int32_t IPCAPPCHECKSERVERCONNECTED::Run() {
  iErrorCode = 0;
  int32_t flags = 0;
  if (!IsNetworkAlive(&flags)) {
    iErrorCode = IPC_ERR_NETWORK;
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppHandler:: %s(%d), not connected physical, flag=%d\n", host,
           port, flags);
  } else {
    QZ_TCPCLIENT client;
    if (client.Init(host, port) < 0) {
      iErrorCode = IPC_ERR_NETWORK;
    } else {
      // Set before ConnectToEnd, whose loop counts no time itself.
      client.SetConnectTimeout(kConnectTimeoutMs);
      int r = ConnectToEnd(&client);
      client.Close();
      if (r < 0) {
        iErrorCode = IPC_ERR_NETWORK;
        QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppHandler:: %s(%d), not connected ret=%d\n", host, port, r);
      } else {
        QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppHandler:: %s(%d), connected\n", host, port);
      }
    }
  }
  // A success says so (the historical success id 555 reads "Server
  // disconnected."); both failures carry the no-internet text of -15.
  PostResultFormatted(ENGINE_TEXT_SUCCESS, ENGINE_TEXT_NETWORK_DISCONNECTED, ENGINE_TEXT_TIMEOUT, -1, -1, -1,
                      nullptr);
  return 0;
}

void IPCAPPTESTSERVERTASK::SetFixedTestHosts(const char* first, const char* second) {
  std::lock_guard<std::mutex> hold(fixedHostsMutex);
  UtilCopyText(fixedHosts[0], sizeof(fixedHosts[0]), first);
  UtilCopyText(fixedHosts[1], sizeof(fixedHosts[1]), second);
}

int32_t IPCAPPTESTSERVERTASK::Run() {
  // Zero-filled, so with a null context the entries keep an empty host and port 0 and are reported
  // as failed inits.
  Endpoint endpoints[kEndpoints] = {};
  if (pContext != nullptr) {
    const ServiceUrlTable* t = pContext->GetServiceUrlTable(IPC_REGION_DEFAULT);
    SetEndpoint(&endpoints[0], pContext->GetDefaultCloudUrl(), 443);
    SetEndpoint(&endpoints[1], t->deviceManager.host, t->deviceManager.port);
    // Slots 2 and 3 have no host, yet still yield a line, "[/443] init failed" with the error
    // number.
    SetEndpoint(&endpoints[2], "", 443);
    SetEndpoint(&endpoints[3], "", 443);
    {
      // The names are copied under the lock, which is released before the slow connects, so a
      // setter does not wait for the test run.
      std::lock_guard<std::mutex> hold(fixedHostsMutex);
      SetEndpoint(&endpoints[4], fixedHosts[0], 443);
      SetEndpoint(&endpoints[5], fixedHosts[1], 50553);
    }
    SetEndpoint(&endpoints[6], t->msg.host, t->msg.port);
    SetEndpoint(&endpoints[7], t->msgPush.host, t->msgPush.port);
    SetEndpoint(&endpoints[8], t->msgAlarm.host, t->msgAlarm.port);
    SetEndpoint(&endpoints[9], t->wifi.host, t->wifi.port);
  }
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "TestingServer start\n");
  QZ_SSLCLIENT* client = new QZ_SSLCLIENT();
  char text[ENGINE_TEXT_BYTES];
  for (const Endpoint& e : endpoints) {
    // Started before Close and Init, so the reported microseconds cover more than the connect
    // itself.
    uint64_t start = PlatClockMonotonicUs();
    // The one client serves the whole table, so the previous endpoint's connection is dropped
    // before the next Init.
    client->Close();
    // An empty host is refused here: nothing names it.
    int r = e.host[0] != '\0' ? client->Init(e.host, e.port) : -1;
    if (r < 0) {
      // Read before the log call, which could change the last error.
      int32_t err = PlatGetLastError();
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "TestingServer [%s/%d] init failed, errno:%d\n", e.host, e.port, err);
      snprintf(text, sizeof(text), "[%.255s/%d] init failed\n, errno:%d", e.host, e.port, err);
    } else {
      r = ConnectToEnd(client);
      long long us = static_cast<long long>(PlatClockMonotonicUs() - start);
      char address[64] = {};
      client->GetConnectedIp(address);
      if (r < 0) {
        int32_t err = PlatGetLastError();
        QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "TestingServer [%s/%d](%s) connect failed, take %lld us, errno:%d\n",
               e.host, e.port, address, us, err);
        snprintf(text, sizeof(text), "[%.255s/%d](%s) connect failed, take %lld us, errno:%d\n", e.host, e.port, address,
                 us, err);
      } else {
        QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "TestingServer [%s/%d](%s) connect ok, take %lld us\n", e.host, e.port,
               address, us);
        snprintf(text, sizeof(text), "[%.255s/%d](%s) connect ok, take %lld us\n", e.host, e.port, address, us);
      }
    }
    // Stays 0 for an unreachable endpoint as well: the verdict is in the text, and the run goes on
    // to the next entry.
    iErrorCode = 0;
    PostResult(text, -1, -1, -1, nullptr);
  }
  delete client;
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "TestingServer done\n");
  iErrorCode = 0;
  // The endpoint results carry text, so this empty one marks the end of the series.
  PostResult("", -1, -1, -1, nullptr);
  return 0;
}
