// Method execution: the per-cycle Tick of an engine, the method state
// machine (create, send, receive, parse) and the choice of transport by the
// protocol bits. The transports themselves are in qzwcomm_http_transport.cpp
// (the HTTP and HTTPS pool) and qzwcomm_stream_transport.cpp (the TCP
// command client, the in-process ring and the media stream).
//
// Every step does a bounded amount of non-blocking work. A method is stepped
// only while the executor holds its claim (BeginMethodStep / EndMethodStep),
// so a cancel from a request thread never races a step and a cancelled
// method is not stepped again.
#include "engine/comm/qzwcomm.h"

#include <string.h>

#include <vector>

#include "engine/comm/comm_engine_log.h"
#include "engine/comm/comm_log_mask.h"
#include "platform/plat_clock.h"
#include "vms-libs/runtime/http_client.h"
#include "vms-libs/runtime/tcp_client.h"
#include "vms-libs/util/qzwlog.h"

namespace {

bool IsHttp(const QZWCOMMUNICATION* e) {
  return (e->iProtocol & (QZWCOMM_PROTOCOL_TRANSPORT_HTTP | QZWCOMM_PROTOCOL_TRANSPORT_HTTPS)) != 0;
}
bool IsTcp(const QZWCOMMUNICATION* e) {
  return (e->iProtocol & (QZWCOMM_PROTOCOL_TRANSPORT_TCP | QZWCOMM_PROTOCOL_TRANSPORT_TCP_EXTERNAL)) != 0;
}
bool IsRing(const QZWCOMMUNICATION* e) { return (e->iProtocol & QZWCOMM_PROTOCOL_TRANSPORT_SYSBUFFER) != 0; }

}  // namespace

const char* QzwcommExecuteStateName(int32_t state) {
  switch (state) {
    case QZWCOMM_EXECUTE_STATE_CREATE_JSON: return "create";
    case QZWCOMM_EXECUTE_STATE_SEND: return "send";
    case QZWCOMM_EXECUTE_STATE_RECEIVE: return "receive";
    case QZWCOMM_EXECUTE_STATE_PARSE: return "parse";
    case QZWCOMM_EXECUTE_STATE_DONE: return "done";
    default: return "none";
  }
}

int QZWCOMMUNICATION::SetExecuteState(CommMethod* method, int state) {
  if (method->iExecuteState != state) {
    Log(QZWLOG_DEBUG, "(0x%p): method %d: %s -> %s\n", (void*)this, method->iCommID,
        QzwcommExecuteStateName(method->iExecuteState), QzwcommExecuteStateName(state));
  }
  method->iExecuteState = state;
  return state;
}

int QZWCOMMUNICATION::SetProtocol(int protocol, int oneAtATimeFlag) {
  iProtocol = protocol;
  oneAtATime = oneAtATimeFlag;
  if ((protocol & (QZWCOMM_PROTOCOL_TRANSPORT_TCP | QZWCOMM_PROTOCOL_TRANSPORT_TCP_EXTERNAL)) != 0) {
    stream.recvMode = QZWCOMM_RECV_MODE_COMMAND;
    delete commandClient;
    commandClient = nullptr;
    if ((protocol & QZWCOMM_PROTOCOL_TRANSPORT_TCP_EXTERNAL) == 0) commandClient = new QZ_TCPCLIENT();
  } else if ((protocol & QZWCOMM_PROTOCOL_TRANSPORT_HTTPS) != 0) {
    if (clientPool.GetPoolSize() < 0 && clientPool.Init(CLIENT_POOL_TYPE_HTTPS, 10) == 0) {
      clientPool.SetExpiryEnabled(1);
    }
  } else if ((protocol & QZWCOMM_PROTOCOL_TRANSPORT_HTTP) != 0) {
    if (clientPool.GetPoolSize() < 0 && clientPool.Init(CLIENT_POOL_TYPE_HTTP, oneAtATimeFlag != 0 ? 1 : 128) == 0) {
      clientPool.SetExpiryEnabled(0);
    }
  }
  return 0;
}

// ---------------------------------------------------------------------------
// The cycle

void QZWCOMMUNICATION::TidyWhenDue(uint64_t now) {
  // A clock set back (by hand, in tests) tidies at once.
  if (tidied != 0 && now >= lastTidyMs && now - lastTidyMs < QZWCOMM_TIDY_PERIOD_MS) return;
  tidied = 1;
  lastTidyMs = now;
  requestPage.SweepExpiredPages();
  replyPage.SweepExpiredPages();
  clientPool.ExpireClients();
  ExpireQueues();
}

int QZWCOMMUNICATION::Tick() { return TickAt(PlatClockMonotonicMs()); }

int QZWCOMMUNICATION::TickAt(uint64_t nowMs) {
  TidyWhenDue(nowMs);

  if (oneAtATime != 0) {
    // Nothing queued: no look for a submitted method (the queueing wakes
    // the executor).
    if (currentMethod == nullptr && mayHaveMethods.load(std::memory_order_acquire) != 0) {
      currentMethod = GetSubmittedMethod();
    }
    if (currentMethod != nullptr && currentMethod->push == 0) {
      // A method cancelled or finished elsewhere is dropped, not stepped.
      if (BeginMethodStep(currentMethod, currentCommId) == 1) {
        int state = MethodExecuteStateMachine(currentMethod);
        EndMethodStep(currentMethod);
        if (state == QZWCOMM_EXECUTE_STATE_DONE) currentMethod = nullptr;
      } else {
        // Cancelled: its reply may still come on the command connection,
        // where the next method would take it for its own.
        currentMethod = nullptr;
        if (IsTcp(this) && commandClient != nullptr) commandClient->Close();
        stream.recvLength = 0;
      }
    }
    StreamRecvTick();
    return 0;
  }

  // Nothing queued: no claim to make (the queueing wakes the executor).
  if (mayHaveMethods.load(std::memory_order_acquire) == 0) return 0;
  static thread_local std::vector<CommMethod*> claimed(64);
  int n = 0;
  for (;;) {
    n = ClaimRunnableMethods(claimed.data(), (int)claimed.size());
    if (n < (int)claimed.size()) break;
    EndMethodSteps(claimed.data(), n);
    claimed.resize(claimed.size() * 2);
  }
  for (int i = 0; i < n; ++i) {
    CommMethod* m = claimed[i];
    if (m->push != 0) {
      // Push methods are sent by the push channel, one at a time.
      if (m->iStatus == QZWCOMM_METHOD_STATUS_SUBMITTED && currentMethod == nullptr) {
        currentMethod = m;
        currentCommId = m->iCommID;
      }
      continue;
    }
    int canStart = (commandClient != nullptr || clientPool.HasAvaliableClient() == 1) ? 1 : 0;
    if (m->iStatus == QZWCOMM_METHOD_STATUS_SUBMITTED) {
      if (canStart == 0) continue;
      SetExecuteState(m, QZWCOMM_EXECUTE_STATE_CREATE_JSON);
    }
    MethodExecuteStateMachine(m);
  }
  EndMethodSteps(claimed.data(), n);
  return 0;
}

int QZWCOMMUNICATION::MethodExecuteStateMachine(CommMethod* method) {
  if (method == nullptr) return QZWCOMM_EXECUTE_STATE_DONE;
  int state = method->iExecuteState;
  switch (state) {
    case QZWCOMM_EXECUTE_STATE_CREATE_JSON:
      method->iStatus = QZWCOMM_METHOD_STATUS_RUNNING;
      if (IsHttp(this)) {
        state = HttpCreate(method);
      } else if (IsTcp(this) || IsRing(this)) {
        state = StreamCreate(method);
      } else {
        Log(QZWLOG_ERROR, "(0x%p): no transport in protocol 0x%X\n", (void*)this, (unsigned)iProtocol);
        FinishMethod(method, QZWCOMM_RESULT_NETWORK, 0);
        state = QZWCOMM_EXECUTE_STATE_DONE;
      }
      break;
    case QZWCOMM_EXECUTE_STATE_SEND:
      state = MethodExecuteSend(method, buffer);
      break;
    case QZWCOMM_EXECUTE_STATE_RECEIVE:
      state = MethodExecuteRecv(method);
      break;
    case QZWCOMM_EXECUTE_STATE_PARSE:
      state = MethodExecuteParse(method);
      break;
    default:
      break;
  }
  return SetExecuteState(method, state);
}

int QZWCOMMUNICATION::MethodExecuteSend(CommMethod* method, char* text) {
  if (IsTcp(this)) return TcpSend(method, text);
  if (IsRing(this)) return RingSend(method, text);
  // HTTP: the request went out in the create step.
  stream.recvLength = 0;
  return QZWCOMM_EXECUTE_STATE_RECEIVE;
}

int QZWCOMMUNICATION::MethodExecuteRecv(CommMethod* method) {
  if (IsTcp(this)) return TcpRecv(method);
  if (IsRing(this)) return RingRecv(method);
  return HttpRecv(method);
}

// ---------------------------------------------------------------------------
// Request log: debug level, secrets masked.

void QZWCOMMUNICATION::LogRequest(const char* text, CommMethod* method, const char* urlText, const char* commName) {
  if (!CommEngineLogs(this, QZWLOG_DEBUG)) return;
  QZ_TCPCLIENT* transport = method != nullptr && method->pClient != nullptr ? method->pClient->GetTransport() : nullptr;
  if (transport != nullptr) {
    char ip[64] = {0};
    transport->GetConnectedIp(ip);
    Log(QZWLOG_DEBUG, "(0x%p): pcServerIP: %s\n", (void*)this, ip);
    Log(QZWLOG_DEBUG, "(0x%p): pcDomain: %s\n", (void*)this, transport->GetHost());
  }
  // Tokens, passwords, keys and signatures never reach the log.
  static thread_local std::vector<char> masked(QZWCOMM_BUFFER_SIZE);
  static thread_local std::vector<char> maskedUrl(QZWCOMM_TEXT_SIZE * 2);
  if (CommMaskSecrets(text != nullptr ? text : "", masked.data(), (int32_t)masked.size()) < 0) masked[0] = '\0';
  if (CommMaskSecrets(urlText != nullptr ? urlText : "", maskedUrl.data(), (int32_t)maskedUrl.size()) < 0) {
    maskedUrl[0] = '\0';
  }
  int commId = method != nullptr ? method->iCommID : 0;
  if ((iProtocol & (QZWCOMM_PROTOCOL_BUSINESS_SERVICE | QZWCOMM_PROTOCOL_BUSINESS_VMS)) != 0) {
    Log(QZWLOG_DEBUG, "(0x%p): [Request][%d]:\n%s\n%s\n", (void*)this, commId, maskedUrl.data(), masked.data());
  } else if ((iProtocol & QZWCOMM_PROTOCOL_BUSINESS_STAT) != 0) {
    Log(QZWLOG_DEBUG, "(0x%p): [Request][%d]:\n%s\n%s\n", (void*)this, commId, commName != nullptr ? commName : "",
        masked.data());
  } else {
    Log(QZWLOG_DEBUG, "(0x%p): [Request][%d]:\n%s\n", (void*)this, commId, masked.data());
  }
}
