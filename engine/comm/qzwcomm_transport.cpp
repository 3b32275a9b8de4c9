// Method execution: the per-cycle Tick of an engine and the method state
// machine (create, send, receive, parse) over the HTTP/HTTPS pool, the TCP
// command client and the in-process ring channel, plus the media-stream
// receive step.
//
// Every step does a bounded amount of non-blocking work. A method is stepped
// only while the executor holds its claim (BeginMethodStep / EndMethodStep),
// so a cancel from a request thread never races a step and a cancelled
// method is not stepped again.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/comm/comm_config.h"
#include "engine/comm/comm_log_mask.h"
#include "engine/comm/comm_value_access.h"
#include "engine/comm/qzwcomm.h"
#include "engine/comm/qzwcomm_request_build.h"
#include "platform/plat_clock.h"
#include "vms-libs/runtime/http_client.h"
#include "vms-libs/runtime/tcp_client.h"
#include "vms-libs/util/byte_ring.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_crash_report.h"
#include "vms-libs/util/util_text.h"

namespace {

// HTTP header indexes used here.
enum {
  kHdrConnection = 6,
  kHdrReferer = 9,
  kHdrUserAgent = 10,
  kHdrContentLength = 13,
  kHdrContentType = 15,
  kHdrContentMd5 = 21,
};

const int kConnectMs = 15000;
const int kRecvMs = 20000;
const int kSendMs = 10000;
const int kIdleMs = 20000;
const int kHttpsConnectRetries = 3;

// A file URI at the debug level, its secrets (signed queries) masked.
void LogUri(const QZWCOMMUNICATION* e, const char* format, const char* uri) {
  if (!CommEngineLogs(e, 4)) return;
  char masked[QZWCOMM_URI_SIZE * 2];
  if (CommMaskSecrets(uri, masked, (int32_t)sizeof(masked)) < 0) masked[0] = '\0';
  QZWLog(QZWLOG_MOD_COMM, QZWLOG_DEBUG, format, (void*)e, masked);
}

bool IsHttp(const QZWCOMMUNICATION* e) {
  return (e->iProtocol & (QZWCOMM_PROTOCOL_TRANSPORT_HTTP | QZWCOMM_PROTOCOL_TRANSPORT_HTTPS)) != 0;
}
bool IsHttps(const QZWCOMMUNICATION* e) { return (e->iProtocol & QZWCOMM_PROTOCOL_TRANSPORT_HTTPS) != 0; }
bool IsTcp(const QZWCOMMUNICATION* e) {
  return (e->iProtocol & (QZWCOMM_PROTOCOL_TRANSPORT_TCP | QZWCOMM_PROTOCOL_TRANSPORT_TCP_EXTERNAL)) != 0;
}
bool IsRing(const QZWCOMMUNICATION* e) { return (e->iProtocol & QZWCOMM_PROTOCOL_TRANSPORT_SYSBUFFER) != 0; }

const char* FirstCommName(const QZWCOMMUNICATION* e, const CommMethod* m) {
  if (e->config == nullptr || m->iRequestCommNum <= 0) return "";
  const char* name = e->config->GetCommName(m->commIdx[0]);
  return name != nullptr ? name : "";
}

void RecordPeer(QZWCOMMUNICATION* e, CommMethod* m, const char* ip) {
  CopyTextTruncated(m->peerIp, sizeof(m->peerIp), ip);
  e->SaveRequestIP(m->iCommID, m->peerIp);
}

void RecordHttpPeer(QZWCOMMUNICATION* e, CommMethod* m) {
  if (m->pClient == nullptr) return;
  char ip[64] = {0};
  m->pClient->GetPeerIp(ip);
  RecordPeer(e, m, ip);
}

void RecordTcpPeer(QZWCOMMUNICATION* e, CommMethod* m) {
  if (e->commandClient == nullptr) return;
  char ip[64] = {0};
  e->commandClient->GetConnectedIp(ip);
  RecordPeer(e, m, ip);
}

int Finish(QZWCOMMUNICATION* e, CommMethod* m, int errorCode) {
  e->FinishMethod(m, errorCode, 0);
  return QZWCOMM_EXECUTE_STATE_DONE;
}

// ---- State 1 on the HTTP transports ----

const char* HostFor(const QZWCOMMUNICATION* e, const CommMethod* m) {
  if (!IsHttps(e)) return e->host;
  const char* name = FirstCommName(e, m);
  // The two extra hosts are settings; while one is unset the engine's own
  // host serves those comms too.
  if (strstr(name, "Feedback") != nullptr && e->feedbackHost[0] != '\0') return e->feedbackHost;
  if ((strstr(name, "requestUrl") != nullptr || strstr(name, "requestPlatformInfo") != nullptr) &&
      e->platformInfoHost[0] != '\0') {
    return e->platformInfoHost;
  }
  return e->host;
}

int HttpSetHeaders(QZWCOMMUNICATION* e, CommMethod* m, QZ_HTTPCLIENT* c) {
  c->ClearHeaders(0);
  switch (m->iType) {
    case QZWCOMM_METHOD_TYPE_GET_FILE:
      if (m->ringFlag != 1) return -1;  // nowhere to put the body
      c->SetResponseRing(m->dataRing);
      CopyTextTruncated(e->buffer, sizeof(e->buffer), m->uri);
      LogUri(e, "(0x%p): [HTTP GET]:\n%s\n", e->buffer);
      return 0;
    case QZWCOMM_METHOD_TYPE_PUT_FILE: {
      CopyTextTruncated(e->buffer, sizeof(e->buffer), m->uri);
      int putIdx = e->config != nullptr ? e->config->GetCommIdx("putfile") : -1;
      if (putIdx < 0) return -1;
      m->commIdx[0] = putIdx;
      m->firstCommIdx = putIdx;
      if (m->iRequestCommNum < 1) m->iRequestCommNum = 1;
      char md5[64] = {0};
      int size = 0;
      CommRequestTakeFileInfo(e, m, &size, md5, sizeof(md5));
      if (md5[0] != '\0') c->SetHeader(kHdrContentMd5, md5);
      if (size > 0) c->SetHeaderInt(kHdrContentLength, size);
      LogUri(e, "(0x%p): [HTTP Upload]:\n%s\n", e->buffer);
      return 0;
    }
    case QZWCOMM_METHOD_TYPE_POST_FILE:
      CopyTextTruncated(e->buffer, sizeof(e->buffer), m->uri);
      c->SetHeader(kHdrContentType, "application/octet-stream");
      return 0;
    case QZWCOMM_METHOD_TYPE_COMMAND:
      c->SetHeader(kHdrUserAgent, "KORVAT_APP");
      c->SetHeader(kHdrContentType, "application/json; charset=UTF-8");
      if (e->clientPool.IsExpiryEnabled() == 1) c->SetHeader(kHdrConnection, "keep-alive");
      if ((e->iProtocol & QZWCOMM_PROTOCOL_BUSINESS_VMS) != 0) {
        char referer[QZWCOMM_TEXT_SIZE + 32];
        snprintf(referer, sizeof(referer), "https://%s:%d/", e->host, e->port);
        c->SetHeader(kHdrReferer, referer);
      }
      return 0;
    default:
      return -1;
  }
}

int HttpSend(QZWCOMMUNICATION* e, CommMethod* m, QZ_HTTPCLIENT* c) {
  switch (m->iType) {
    case QZWCOMM_METHOD_TYPE_GET_FILE:
      return c->SendRequest(QZ_HTTP_GET, m->uri, nullptr, 0);
    case QZWCOMM_METHOD_TYPE_PUT_FILE:
      return c->SendStreamRequest(QZ_HTTP_PUT, m->uri, m->dataRing, 1);
    case QZWCOMM_METHOD_TYPE_POST_FILE: {
      int used = m->dataRing != nullptr ? ByteRingUsed(m->dataRing) : 0;
      if (used <= 0) return c->SendRequest(QZ_HTTP_POST, m->uri, nullptr, 0);
      char* copy = (char*)malloc((size_t)used);
      if (copy == nullptr) return -1;
      int r = ByteRingPeek(copy, used, m->dataRing) < 0 ? -1 : c->SendRequest(QZ_HTTP_POST, m->uri, copy, used);
      free(copy);
      return r;
    }
    default:
      break;
  }
  if (m->iMethodType == QZWCOMM_METHOD_POST) return c->SendRequest(QZ_HTTP_POST, "/factory_default", nullptr, 0);
  int length = (int)strlen(e->buffer);
  const char* body = length > 0 ? e->buffer : nullptr;
  if (m->iMethodType == QZWCOMM_METHOD_GET) return c->SendRequest(QZ_HTTP_GET, e->url, body, length);
  return c->SendRequest(QZ_HTTP_POST, e->url, body, length);
}

int HttpCreate(QZWCOMMUNICATION* e, CommMethod* m) {
  QZ_HTTPCLIENT* c = e->clientPool.GetAvaliableClient();
  if (c == nullptr) return QZWCOMM_EXECUTE_STATE_CREATE_JSON;  // waits for a client
  m->pClient = c;
  // A client given back in the middle of an exchange (its method was
  // cancelled) still has that reply coming: a new request on the same
  // connection would read it as its own.
  if (c->sendState != 0 || c->recvState != 0) c->Close();
  const char* host = HostFor(e, m);
  if (IsHttps(e)) c->SetConnectRetries(kHttpsConnectRetries);
  c->SetConnectTimeout(m->timeout > 0 ? m->timeout : kConnectMs);
  c->SetRecvTimeout(m->timeout > 0 ? m->timeout : kRecvMs);
  c->SetSendTimeout(m->timeout > 0 ? m->timeout : kSendMs);
  int r = c->Open(host, e->port, e->serverName);
  if (r != 0) {
    CommEngineLog(e, QZWLOG_ERROR, "(0x%p): http init failed: %d, %s, %d\n", (void*)e, r, host, e->port);
    bool logout = IsHttps(e) && strcmp(FirstCommName(e, m), "logout") == 0;
    Finish(e, m, QZWCOMM_RESULT_NETWORK);
    if (logout) {
      e->ClearLogin();
      CommEngineLog(e, QZWLOG_DEBUG, "(0x%p): logout, clear token\n", (void*)e);
    }
    return QZWCOMM_EXECUTE_STATE_DONE;
  }
  if (HttpSetHeaders(e, m, c) != 0) {
    CommEngineLog(e, QZWLOG_ERROR, "(0x%p): method of type %d has nothing to send\n", (void*)e, m->iType);
    return Finish(e, m, QZWCOMM_RESULT_ERROR);
  }
  if (m->iType == QZWCOMM_METHOD_TYPE_COMMAND) {
    // A URL that does not fit is refused rather than sent with a cut token.
    if (CommRequestBuildUrl(e, m) != 0) {
      CommEngineLog(e, QZWLOG_ERROR, "(0x%p): request url of [%s] cannot be built\n", (void*)e, FirstCommName(e, m));
      return Finish(e, m, QZWCOMM_RESULT_ERROR);
    }
    if (CommRequestBuildHttpBody(e, m) != 0) {
      CommEngineLog(e, QZWLOG_ERROR, "(0x%p): request body of [%s] cannot be built\n", (void*)e, FirstCommName(e, m));
      return Finish(e, m, QZWCOMM_RESULT_ERROR);
    }
    if (m->iMethodType != QZWCOMM_METHOD_POST && m->iMethodType != QZWCOMM_METHOD_QUERY) {
      e->LogRequest(e->buffer, m, e->url, FirstCommName(e, m));
    }
  }
  r = HttpSend(e, m, c);
  if (r < 0) {
    CommEngineLog(e, QZWLOG_ERROR, "(0x%p): Faild in [HTTP %d]: %d\n", (void*)e, m->iType, r);
    return Finish(e, m, QZWCOMM_RESULT_NETWORK);
  }
  return QZWCOMM_EXECUTE_STATE_RECEIVE;
}

// ---- State 1 on the TCP and ring transports ----

int StreamCreate(QZWCOMMUNICATION* e, CommMethod* m) {
  if (m->iType != QZWCOMM_METHOD_TYPE_COMMAND) {
    // The shared buffer still holds the previous request: never send it again.
    CommEngineLog(e, QZWLOG_ERROR, "(0x%p): method of type %d is not supported on this transport\n", (void*)e, m->iType);
    return Finish(e, m, QZWCOMM_RESULT_ERROR);
  }
  CommEngineLog(e, QZWLOG_INFO,
                "(0x%p): MethodExecuteStateMachine [METHOD_TYPE_COMMAND] this: %p, iExecuteState: %d, iStatus: %d \n",
                (void*)e, (void*)m, m->iExecuteState, m->iStatus);
  if (e->commandClient != nullptr && IsTcp(e)) {
    int r = e->commandClient->Init(e->host, e->port, nullptr);
    CommEngineLog(e, QZWLOG_INFO,
                  "(0x%p): MethodExecuteStateMachine [TCP_PROTOCOL] iRetInitTcpClient= %d, IPVer: %d, Port: %d \n",
                  (void*)e, r, e->commandClient->ipVersion, e->port);
    e->commandClient->SetConnectTimeout(m->timeout > 0 ? m->timeout : kConnectMs);
    e->commandClient->SetRecvTimeout(m->timeout > 0 ? m->timeout : kRecvMs, kIdleMs);
    e->commandClient->SetSendTimeout(m->timeout > 0 ? m->timeout : kSendMs);
  }
  if (CommRequestBuildJson(e, m) != 0) return Finish(e, m, QZWCOMM_RESULT_ERROR);
  e->LogRequest(e->buffer, m, e->url, FirstCommName(e, m));
  e->sendLength = 0;
  return QZWCOMM_EXECUTE_STATE_SEND;
}

// ---- Ring channel helpers ----

// -1 while the wait lasts, -2 once it has lasted longer than the time-out.
int RingWait(SysbufferClient* client) {
  if (client->timeout <= 0) return -1;
  int64_t now = (int64_t)PlatClockMonotonicMs();
  if (client->waitStart < 0) {
    client->waitStart = now;
    return -1;
  }
  if (now - client->waitStart > client->timeout) {
    client->waitStart = -1;
    return -2;
  }
  return -1;
}

// Offset of the NUL ending the text at offset start, or -1.
int FindNul(const ByteRing* ring, int start) {
  int used = ByteRingUsed(ring);
  for (int i = start; i < used; ++i) {
    if (ByteRingByteAt(i, ring) == 0) return i;
  }
  return -1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Protocol and set-up

int QZWCOMMUNICATION::SetProtocol(int protocol, int oneAtATimeFlag) {
  iProtocol = protocol;
  oneAtATime = oneAtATimeFlag;
  if ((protocol & (QZWCOMM_PROTOCOL_TRANSPORT_TCP | QZWCOMM_PROTOCOL_TRANSPORT_TCP_EXTERNAL)) != 0) {
    tcpRecvMode = 8;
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

int QZWCOMMUNICATION::SetSysbufferClient(const SysbufferClient* record) {
  if (record == nullptr) return -1;
  sysbuffer = *record;
  return 0;
}

int QZWCOMMUNICATION::SetStreamRing(ByteRing* ring) {
  streamRing = ring;
  return 0;
}

int QZWCOMMUNICATION::SetStreamPort(int portNumber) {
  streamPort = portNumber;
  if ((iProtocol & QZWCOMM_PROTOCOL_TRANSPORT_TCP) != 0) {
    streamClient.SetConnectTimeout(defaultTimeout);
    streamClient.Init(host, portNumber, nullptr);
    streamClient.SetRecvNoTimeout(1);
  }
  return 0;
}

// ---------------------------------------------------------------------------
// The cycle

int QZWCOMMUNICATION::Tick() {
  requestPage.SweepExpiredPages();
  replyPage.SweepExpiredPages();
  clientPool.ExpireClients();
  ExpireQueues();

  if (oneAtATime != 0) {
    if (currentMethod == nullptr) currentMethod = GetSubmittedMethod();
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
        tcpRecvLength = 0;
      }
    }
    StreamRecvTick();
    return 0;
  }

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
      m->iExecuteState = QZWCOMM_EXECUTE_STATE_CREATE_JSON;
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
        state = HttpCreate(this, method);
      } else if (IsTcp(this) || IsRing(this)) {
        state = StreamCreate(this, method);
      } else {
        CommEngineLog(this, QZWLOG_ERROR, "(0x%p): no transport in protocol 0x%X\n", (void*)this, (unsigned)iProtocol);
        state = Finish(this, method, QZWCOMM_RESULT_NETWORK);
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
  method->iExecuteState = state;
  return state;
}

int QZWCOMMUNICATION::MethodExecuteSend(CommMethod* method, char* text) {
  if (IsTcp(this)) {
    int total = (int)strlen(text);
    if (commandClient == nullptr) {
      CommEngineLog(this, QZWLOG_ERROR, "(0x%p): Faild in [Request][%d]: no command client\n", (void*)this, -1);
      return Finish(this, method, QZWCOMM_RESULT_NETWORK);
    }
    int r = commandClient->Send(text + sendLength, total - sendLength);
    CommEngineLog(this, QZWLOG_INFO, "(0x%p): MethodExecuteSend TCP this:%p, iRet:%d, pCommandClient->iState: %d\n", (void*)this,
                  (void*)method, r, commandClient->state);
    if (r == -3) return QZWCOMM_EXECUTE_STATE_SEND;
    if (r < 0) {
      CommEngineLog(this, QZWLOG_ERROR, "(0x%p): Faild in [Request][%d]\n", (void*)this, r);
      RecordTcpPeer(this, method);
      return Finish(this, method, r == -2 ? QZWCOMM_RESULT_TIMEOUT : QZWCOMM_RESULT_NETWORK);
    }
    sendLength += r;
    if (sendLength < total) return QZWCOMM_EXECUTE_STATE_SEND;
    RecordTcpPeer(this, method);
    CommEngineLog(this, QZWLOG_INFO, "(0x%p): MethodExecuteSend [TCP SEND Done] iCommID: %d, ip: %s, iTotalLength: %d \n",
                  (void*)this, method->iCommID, method->peerIp, total);
    tcpRecvLength = 0;
    return QZWCOMM_EXECUTE_STATE_RECEIVE;
  }
  if (IsRing(this)) {
    sysbuffer.timeout = method->timeout;
    int r = SysbufferSend(&sysbuffer, method->iCommID, text, (int)strlen(text));
    if (r == -2) {
      CommEngineLog(this, QZWLOG_ERROR, "(0x%p): SysbufferClient send timeout in [Request][%d]\n", (void*)this, method->iCommID);
      return Finish(this, method, QZWCOMM_RESULT_TIMEOUT);
    }
    if (r < 0) return QZWCOMM_EXECUTE_STATE_SEND;
    tcpRecvLength = 0;
    return QZWCOMM_EXECUTE_STATE_RECEIVE;
  }
  tcpRecvLength = 0;
  return QZWCOMM_EXECUTE_STATE_RECEIVE;
}

int QZWCOMMUNICATION::MethodExecuteRecv(CommMethod* method) {
  if (IsTcp(this)) {
    if (commandClient == nullptr) {
      CommEngineLog(this, QZWLOG_ERROR, "(0x%p): TCP pCommandClient->Recv() return iRet = [%d] \n", (void*)this, -1);
      return Finish(this, method, QZWCOMM_RESULT_NETWORK);
    }
    int space = QZWCOMM_BUFFER_SIZE - 1 - tcpRecvLength;
    if (space <= 0) {
      // The reply fills the buffer without closing its object: unusable.
      CommEngineLog(this, QZWLOG_ERROR, "(0x%p): TCP reply longer than %d bytes\n", (void*)this, QZWCOMM_BUFFER_SIZE - 1);
      return Finish(this, method, QZWCOMM_RESULT_ERROR);
    }
    int r = commandClient->Recv(buffer + tcpRecvLength, space);
    CommEngineLog(this, QZWLOG_INFO,
                  "(0x%p): MethodExecuteRecv TCP this:%p, pCommandClient->Recv() iRet:%d, pCommandClient->iState: %d\n",
                  (void*)this, (void*)method, r, commandClient->state);
    if (r == -3 || r == 0) return QZWCOMM_EXECUTE_STATE_RECEIVE;
    if (r < 0) {
      CommEngineLog(this, QZWLOG_ERROR, "(0x%p): TCP pCommandClient->Recv() return iRet = [%d] \n", (void*)this, r);
      return Finish(this, method, r == -2 ? QZWCOMM_RESULT_TIMEOUT : QZWCOMM_RESULT_NETWORK);
    }
    tcpRecvLength += r;
    if (IsJsonObjectComplete(buffer, tcpRecvLength) != 1) return QZWCOMM_EXECUTE_STATE_RECEIVE;
    buffer[tcpRecvLength] = '\0';
    method->response = buffer;
    return QZWCOMM_EXECUTE_STATE_PARSE;
  }
  if (IsRing(this)) {
    int r = SysbufferRecv(&sysbuffer, buffer);
    if (r > 0) {
      method->response = buffer;
      return QZWCOMM_EXECUTE_STATE_PARSE;
    }
    if (r == -2) {
      CommEngineLog(this, QZWLOG_ERROR, "(0x%p): SysbufferClient recv timeout in [Request][%d]\n", (void*)this, method->iCommID);
      return Finish(this, method, QZWCOMM_RESULT_TIMEOUT);
    }
    return QZWCOMM_EXECUTE_STATE_RECEIVE;
  }
  QZ_HTTPCLIENT* c = method->pClient;
  if (c == nullptr) return Finish(this, method, QZWCOMM_RESULT_NETWORK);
  int r = c->Process(nullptr, 0, nullptr);
  if (r == 0 || r == -64) {
    // -64: a 401 that is not answered with Digest; its body is the reply.
    RecordHttpPeer(this, method);
    if (r == -64) c->Close();
    method->response = c->GetResponseData(0);
    if (method->iType == QZWCOMM_METHOD_TYPE_GET_FILE || method->iType == QZWCOMM_METHOD_TYPE_PUT_FILE) {
      return Finish(this, method, QZWCOMM_RESULT_TRANSFER_DONE);
    }
    if (method->response == nullptr) method->response = "";
    return QZWCOMM_EXECUTE_STATE_PARSE;
  }
  if (r == -3 || r >= 0) return QZWCOMM_EXECUTE_STATE_RECEIVE;
  CommEngineLog(this, QZWLOG_ERROR, "(0x%p): qzwcomm socket execute status = [%d]\n", (void*)this, r);
  RecordHttpPeer(this, method);
  char uri[QZWCOMM_URI_SIZE * 2] = {0};  // a signed URI carries secrets in its query
  if (method->iType != QZWCOMM_METHOD_TYPE_COMMAND && CommMaskSecrets(method->uri, uri, (int32_t)sizeof(uri)) < 0) {
    uri[0] = '\0';
  }
  CommEngineLog(this, QZWLOG_ERROR, "(0x%p): MethodExecuteRecv(): pCurMethod:\nCommID: %d\nIP: %s\nURI: %s\n", (void*)this,
                method->iCommID, method->peerIp, uri);
  c->Close();
  return Finish(this, method, r == -2 ? QZWCOMM_RESULT_TIMEOUT : QZWCOMM_RESULT_NETWORK);
}

// ---------------------------------------------------------------------------
// Media stream

int QZWCOMMUNICATION::StreamRecvTick() {
  if (tcpRecvMode != 7) return 0;
  int result = 0;
  int r = streamRing != nullptr ? streamClient.RecvToRing(streamRing) : -1;
  if (r >= 0 || r == -3) {
    if (streamRing != nullptr && ByteRingUsed(streamRing) >= streamExpected) {
      tcpRecvMode = 8;
      result = QZWCOMM_RESULT_TRANSFER_DONE;
    }
  } else if (r == -5) {
    CommEngineLog(this, QZWLOG_ERROR, "(0x%p): recv tcp data client buffer full, outside need to resume the data\n", (void*)this);
    result = QZWCOMM_RESULT_RING_FULL;
  } else {
    tcpRecvMode = 8;
    CommEngineLog(this, QZWLOG_ERROR, "(0x%p): Faild to recv tcp data client %d\n", (void*)this, r);
    result = QZWCOMM_RESULT_TIMEOUT;
  }
  if (result != 0) PostResult(streamCommId, streamOutQueue, result, 0);
  return result;
}

// ---------------------------------------------------------------------------
// Ring channel

int QZWCOMMUNICATION::SysbufferSend(SysbufferClient* client, int commId, const char* text, int length) {
  if (client == nullptr || text == nullptr || length < 0) return -1;
  if (client->requestRing == nullptr) return -2;  // no peer: the wait could never end
  if (ByteRingSpace(client->requestRing) < 4 + length + 1) return RingWait(client);
  client->waitStart = -1;
  if (ByteRingWriteU32BE((uint32_t)commId, client->requestRing) < 0) return -1;
  int r = ByteRingWrite(text, length, client->requestRing);
  if (r < 0) return r;
  static const char kNul = '\0';
  return ByteRingWrite(&kNul, 1, client->requestRing) < 0 ? -1 : 0;
}

int QZWCOMMUNICATION::SysbufferRecv(SysbufferClient* client, char* out) {
  if (client == nullptr || out == nullptr) return -1;
  if (client->replyRing == nullptr) return -2;
  int nul = FindNul(client->replyRing, 0);
  if (nul < 0) return RingWait(client);
  client->waitStart = -1;
  if (nul + 1 > QZWCOMM_BUFFER_SIZE) {
    // Cannot be held: dropped whole, so the next reply starts in step.
    CommEngineLog(this, QZWLOG_ERROR, "(0x%p): SysbufferClient reply of %d bytes dropped\n", (void*)this, nul + 1);
    ByteRingSkip(nul + 1, client->replyRing);
    return -1;
  }
  int n = ByteRingPeekString(out, QZWCOMM_BUFFER_SIZE, client->replyRing);
  if (n <= 0) return -1;
  ByteRingSkip(n, client->replyRing);
  return n;
}

int QZWCOMMUNICATION::SysbufferReadNotification(SysbufferClient* client, int* valueOut, char* textOut) {
  if (client == nullptr || client->notificationRing == nullptr || textOut == nullptr) return -1;
  ByteRing* ring = client->notificationRing;
  if (ByteRingUsed(ring) < 5) return -1;
  int nul = FindNul(ring, 4);
  if (nul < 0) return -1;  // the text is not complete yet
  uint32_t value = 0;
  ByteRingReadU32BE(&value, ring);
  int length = nul - 4 + 1;
  if (length > QZWCOMM_PUSH_BUFFER_SIZE) {
    CommEngineLog(this, QZWLOG_ERROR, "(0x%p): SysbufferClient notification of %d bytes dropped\n", (void*)this, length);
    ByteRingSkip(length, ring);
    return -1;
  }
  ByteRingRead(textOut, length, ring);
  if (valueOut != nullptr) *valueOut = (int)value;
  return 0;
}

// ---------------------------------------------------------------------------
// Request log: debug level, secrets masked.

void QZWCOMMUNICATION::LogRequest(const char* text, CommMethod* method, const char* urlText, const char* commName) {
  if (!CommEngineLogs(this, 4)) return;
  if (method != nullptr && method->pClient != nullptr && method->pClient->transport != nullptr) {
    CommEngineLog(this, QZWLOG_DEBUG, "(0x%p): pcServerIP: %s\n", (void*)this, method->pClient->transport->ip);
    CommEngineLog(this, QZWLOG_DEBUG, "(0x%p): pcDomain: %s\n", (void*)this, method->pClient->transport->host);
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
    CommEngineLog(this, QZWLOG_DEBUG, "(0x%p): [Request][%d]:\n%s\n%s\n", (void*)this, commId, maskedUrl.data(), masked.data());
  } else if ((iProtocol & QZWCOMM_PROTOCOL_BUSINESS_STAT) != 0) {
    CommEngineLog(this, QZWLOG_DEBUG, "(0x%p): [Request][%d]:\n%s\n%s\n", (void*)this, commId, commName != nullptr ? commName : "",
                  masked.data());
  } else {
    CommEngineLog(this, QZWLOG_DEBUG, "(0x%p): [Request][%d]:\n%s\n", (void*)this, commId, masked.data());
  }
}
