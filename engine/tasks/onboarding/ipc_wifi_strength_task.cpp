// The Wi-Fi strength check (see the header).
#include "engine/tasks/onboarding/ipc_wifi_strength_task.h"

#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_sqlite_records.h"
#include "platform/plat_clock.h"
#include "platform/plat_thread.h"
#include "vms-libs/runtime/icmp_client.h"
#include "vms-libs/runtime/ssl_client.h"
#include "vms-libs/runtime/ssl_context_registry.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Measures ping delay and upload speed against the Wi-Fi test server on a thread of its own, while
// the executor reports the values. Run drives the phases: it starts the thread through Begin,
// posts progress while measuring, and calls Finish once the phase is done. Measure does the
// network work in one polling loop and hands results over through the atomics averageDelay,
// averageSpeed, result and phase. The buffers and counters it uses are plain fields, so the thread
// must be joined before they are wiped or destroyed.
const int32_t kWifiTextSuccess = 88;
const int32_t kWifiTextFailure = 89;
const int32_t kWifiTextTimeout = 90;
const int32_t kWifiResultKind = 3;
const int32_t kWifiMode = 2;
const int32_t kWifiExtraSeconds = 5;

void WipeBytes(char* p, size_t n) {
  volatile char* v = p;
  for (size_t i = 0; i < n; ++i) v[i] = 0;
}

}  // namespace

IPCCHECKWIFISTRENGTHTASK::IPCCHECKWIFISTRENGTHTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context)
    : IPCBaseExecutorTask(outRequestId, context, nullptr, -1) {
  SetTimeout(kDefaultLifetimeSeconds);
}

IPCCHECKWIFISTRENGTHTASK::~IPCCHECKWIFISTRENGTHTASK() {
  // The thread works on this object's fields and sends from requestLine, so it has to be joined
  // before the wipe.
  StopThread();
  WipeBytes(requestLine, sizeof(requestLine));
}

int32_t IPCCHECKWIFISTRENGTHTASK::IsAllowedHost(const char* name) {
  if (name == nullptr || name[0] == '\0') return 0;
  SslRegistryEntry* entry = SslContextRegistry::Instance()->FindEntry(name, name);
  // The catch-all and any entry without a CA of its own name no domain of
  // the deployment.
  return entry != nullptr && entry->acceptAll == 0 && entry->caCount > 0 ? 1 : 0;
}

void IPCCHECKWIFISTRENGTHTASK::SetPhase(WifiStrengthPhase next) { phase.store(next); }

void IPCCHECKWIFISTRENGTHTASK::Fail() {
  // The result is stored before the phase, because Run goes on to read the result as soon as it
  // sees the done phase.
  result.store(IPC_ERR);
  SetPhase(WIFI_STRENGTH_DONE);
}

void IPCCHECKWIFISTRENGTHTASK::StopThread() {
  // Measure sees the cleared flag at its next pass and returns, which lets the wait end. Clearing
  // the pointer makes repeated calls harmless, as when Cancel, Finish and the destructor each call
  // this. It must not run on the measuring thread, which would wait for itself.
  running.store(0);
  if (thread != nullptr) {
    PlatThreadWait(thread);
    PlatThreadClose(thread);
    thread = nullptr;
  }
}

int32_t IPCCHECKWIFISTRENGTHTASK::Begin() {
  char token[256] = {};
  ServiceUrlTable* table = pContext != nullptr ? pContext->GetServerUrlTable(nullptr) : nullptr;
  if (table == nullptr || pContext->GetCloudToken(token, sizeof(token)) != 0 || token[0] == '\0') {
    WipeBytes(token, sizeof(token));
    return IPC_ERR;
  }
  UtilCopyText(host, sizeof(host), table->wifi.host);
  port = table->wifi.port > 0 ? table->wifi.port : kDefaultPort;
  // With the default lifetime of 30 the line is the token followed by ":2:35" and a newline. The
  // lifetime is read here, so a later change does not reach the server.
  int n = snprintf(requestLine, sizeof(requestLine), "%s:%d:%d\n", token, kWifiMode, GetTimeout() + kWifiExtraSeconds);
  WipeBytes(token, sizeof(token));
  // snprintf returns the length the whole text needs, so 64 or more means the line was cut. Six
  // characters go to ":2:35" and the newline, which leaves room for a token of up to 57.
  if (n <= 0 || n >= (int)sizeof(requestLine)) return IPC_ERR;
  requestLength = n;
  // Checked before the thread exists, so a refused host gets neither a connection nor the token.
  if (IsAllowedHost(host) == 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutorCloud:: wifi test host [%s] is not a trusted domain\n",
           host);
    return IPC_ERR;
  }
  // Set before the thread is created, since Measure leaves its loop when it reads 0.
  running.store(1);
  thread = PlatThreadCreate(&IPCCHECKWIFISTRENGTHTASK::ThreadEntry, this, nullptr);
  if (thread == nullptr) {
    running.store(0);
    return IPC_ERR;
  }
  return IPC_OK;
}

void IPCCHECKWIFISTRENGTHTASK::ThreadEntry(void* self) { static_cast<IPCCHECKWIFISTRENGTHTASK*>(self)->Measure(); }

void IPCCHECKWIFISTRENGTHTASK::Measure() {
  std::unique_ptr<ICMPClient> ping(new ICMPClient());
  std::unique_ptr<QZ_SSLCLIENT> tls(new QZ_SSLCLIENT());
  tls->SetVerifiedPeerOnly(1);
  if (ping->SetTarget(host) != 0 || tls->Init(host, port, host) != 0) {
    Fail();
    return;
  }
  tls->SetRecvTimeout(-1, kIdleReceiveMs);
  int32_t pinging = 1;
  int32_t connected = 0;
  lastAllowanceMs = PlatClockMonotonicMs();
  while (running.load() != 0 && phase.load() != WIFI_STRENGTH_DONE) {
    // 1. The ping series; once its count is done the delay stays.
    if (pinging != 0) {
      int r = ping->Ping(kPingCount, kPingReplyTimeoutMs, kPingIntervalMs);
      // Published only once a ping has been counted; until then the value stays -1 and the
      // messages carry the no-delay constants.
      if (ping->pingsDone > 0) averageDelay.store(ping->GetAverageDelay());
      if (r == 0) {
        pinging = 0;
      } else if (r != -3) {
        Fail();
        break;
      }
    }
    // 2. The connection, the request line, then the upload within its
    // allowance.
    int c = connected != 0 ? 0 : tls->Connect();
    if (c == 0) connected = 1;
    // Here -3 means not ready yet. The pass ends early, but the ping series still advances on each
    // round while the connection is being made.
    if (c == -3) {
      PlatThreadSleepMs(1);
      continue;
    }
    if (c != 0) {
      Fail();
      break;
    }
    if (requestSent < requestLength) {
      // A send may take only part of the line; requestSent keeps the offset from which the next
      // pass goes on.
      int s = tls->SendRaw(requestLine + requestSent, requestLength - requestSent);
      if (s > 0) requestSent += s;
      if (s < 0 && s != -3) {
        Fail();
        break;
      }
    } else if (headSeen != 0) {
      // Uploading waits for the status line. An allowance of 524288 bytes is 512 full blocks of
      // 1024; when it is used up, s becomes -3 and the loop sleeps instead of sending.
      int s = allowance >= 1 ? tls->SendRaw(block, allowance < (int32_t)sizeof(block) ? allowance : sizeof(block)) : -3;
      if (s > 0) allowance -= s;
      if (s < 0 && s != -3) {
        Fail();
        break;
      }
      if (s <= 0) PlatThreadSleepMs(1);
    } else {
      PlatThreadSleepMs(1);
    }
    // 3. The server's lines.
    if (requestSent >= requestLength) {
      int free = (int)sizeof(lines) - 1 - lineLength;
      int got = free > 0 ? tls->RecvRaw(lines + lineLength, free) : -3;
      // Leaving the loop does not change the phase, so Run keeps posting progress with the last
      // values until the lifetime ends.
      if (got == 0 || (got < 0 && got != -3)) {
        // The server ended the measurement: what was measured stands.
        break;
      }
      if (got > 0) lineLength += got;
      lines[lineLength] = '\0';
      char* start = lines;
      char* end = nullptr;
      // One read can bring several lines. The phase is checked again because TakeLine may have
      // failed the task on the status line.
      while ((end = strchr(start, '\n')) != nullptr && phase.load() != WIFI_STRENGTH_DONE) {
        *end = '\0';
        TakeLine(start);
        start = end + 1;
      }
      lineLength = (int32_t)strlen(start);
      // The unfinished rest moves to the front with its terminator. After "0\n1200\n13" two lines
      // are taken and "13" stays, with lineLength 2, until its newline arrives.
      memmove(lines, start, (size_t)lineLength + 1);
      // A line longer than the buffer is no line of the server's.
      if (lineLength >= (int32_t)sizeof(lines) - 1) lineLength = 0;
    }
    // 4. A new allowance every second.
    uint64_t now = PlatClockMonotonicMs();
    // The allowance is set anew, not added to, so bytes left unused in one second are not carried
    // into the next.
    if (now - lastAllowanceMs > kTickMs) {
      allowance = kAllowancePerSecond;
      lastAllowanceMs = now;
    }
  }
  tls->Close();
  ping->Close();
}

void IPCCHECKWIFISTRENGTHTASK::TakeLine(const char* line) {
  if (headSeen == 0) {
    int status = atoi(line);
    headSeen = 1;
    // Restarts the second at the status line, so that the first allowance is not renewed early
    // because of time spent connecting.
    lastAllowanceMs = PlatClockMonotonicMs();
    if (status < 0) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutorCloud:: parse wifi speed error! iErrorCode: %d\n",
             status);
      Fail();
    }
    return;
  }
  long long speed = strtoll(line, nullptr, 10);
  speedSum += speed;
  speedCount += 1;
  // An integer mean over all reports so far: 100 and then 101 give 201 / 2 = 100. The sum and
  // count belong to the measuring thread; only the average is shared.
  averageSpeed.store(speedSum / speedCount);
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO,
         "IPCAppExecutorCloud:: ullSpeed: %lld, ullSpeedSum: %lld, iSpeedCount: %d, iSpeedAverage: %lld\n", speed,
         (long long)speedSum, speedCount, (long long)averageSpeed.load());
}

void IPCCHECKWIFISTRENGTHTASK::Finish() {
  // Joining first means that the delay and speed read below are final.
  StopThread();
  if (posted != 0) return;
  posted = 1;
  iErrorCode = result.load();
  // The lifetime ending is how a measurement ends.
  if (iErrorCode == IPC_ERR_TIMEOUT) iErrorCode = IPC_OK;
  const int32_t delay = averageDelay.load();
  PostResultFormatted(kWifiTextSuccess, kWifiTextFailure, kWifiTextTimeout, kWifiResultKind,
                      delay >= 0 ? delay : kNoDelayFinal, averageSpeed.load(), nullptr);
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_INFO, "IPCAppExecutorCloud:: #### get wifi strength finished\n");
}

int32_t IPCCHECKWIFISTRENGTHTASK::Run() {
  if (posted != 0) return IPC_ERR;
  const int32_t now = phase.load();
  if (now == WIFI_STRENGTH_START) {
    // A failed start still returns IPC_OK; the next Run finds the done phase and posts the failure
    // through Finish.
    if (Begin() != 0) {
      Fail();
    } else {
      result.store(IPC_OK);
      SetPhase(WIFI_STRENGTH_MEASURING);
    }
    return IPC_OK;
  }
  if (now == WIFI_STRENGTH_MEASURING) {
    uint64_t tick = PlatClockMonotonicMs();
    if (tick - lastProgressMs > kTickMs) {
      // The first measuring pass only notes the time, so the first progress message comes more
      // than a second later.
      if (lastProgressMs != 0) {
        const int32_t delay = averageDelay.load();
        iErrorCode = result.load();
        // Progress carries the delay negated and the final message carries it as it is: 25 ms is
        // sent as -25 here and as 25 by Finish.
        PostResultFormatted(kWifiTextSuccess, kWifiTextFailure, kWifiTextTimeout, kWifiResultKind,
                            delay >= 0 ? -delay : kNoDelayProgress, averageSpeed.load(), nullptr);
      }
      lastProgressMs = tick;
    }
    if (CheckTimeout() != 0) {
      result.store(IPC_ERR_TIMEOUT);
      SetPhase(WIFI_STRENGTH_DONE);
    }
    return IPC_OK;
  }
  Finish();
  return IPC_ERR;
}

int32_t IPCCHECKWIFISTRENGTHTASK::Cancel() {
  // One result even so: a cancelled check says so once.
  StopThread();
  // Stored after the thread is joined, so that a late Fail cannot replace the cancelled result. If
  // a final message already went out, Finish posts no second one.
  result.store(IPC_ERR_CANCELLED);
  SetPhase(WIFI_STRENGTH_DONE);
  Finish();
  return 0;
}
