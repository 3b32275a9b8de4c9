// The push channel of an engine: a TLS connection (or, on the ring-channel
// protocol, the notification ring) over which the peer pushes messages.
// Requests over it (push login, heartbeats, acknowledgements) are queued
// push methods sent one at a time; every received message is parsed into
// the reply page, acknowledged by its "id" and reported to the push out
// queue; a heartbeat goes out whenever the line stays quiet for the
// heartbeat interval.
//
// Frames: a 2-byte big-endian payload length, then the payload. A frame is
// assembled across calls in the channel's buffer; bytes of a following frame that
// arrive with it are kept. A frame whose payload cannot be held is read
// past and dropped (the channel's recvLength is then the negative count of its bytes
// still to skip), so the channel stays up.
//
// Threads: EnablePush, DisablePush and SetPushOutQueue run on the owner's
// thread, the connect thread runs once, everything else on the comm
// executor. The channel's flags and the push out queue are read and written
// under the queue mutex; the TLS client is driven by the executor only, so
// the owner's DisablePush leaves the closing of the connection to the next
// PushTick.
#include "engine/comm/qzwcomm.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <cjson/cJSON.h>

#include <vector>

#include "engine/comm/comm_config.h"
#include "engine/comm/comm_log_mask.h"
#include "engine/comm/comm_request_body.h"
#include "engine/comm/comm_engine_log.h"
#include "platform/plat_clock.h"
#include "vms-libs/runtime/qz_task_executor.h"
#include "vms-libs/util/qzwlog.h"

namespace {

const int kPushIdleMs = 20000;
const int kPushRequestMs = 10000;
// Payload that fits the receive buffer with its length field and terminator.
const int kMaxPayload = QZWCOMM_PUSH_BUFFER_SIZE - 3;

// The payload with secrets masked, for the debug log.
void LogPayload(const QZWCOMMUNICATION* e, const char* format, int commId, const char* payload) {
  if (!CommEngineLogs(e, 4)) return;
  static thread_local std::vector<char> masked(QZWCOMM_PUSH_BUFFER_SIZE * 2);
  if (CommMaskSecrets(payload, masked.data(), (int32_t)masked.size()) < 0) masked[0] = '\0';
  CommEngineLog(e, QZWLOG_DEBUG, format, (void*)e, commId, masked.data());
}

bool IsPlayerRing(const QZWCOMMUNICATION* e) { return (e->iProtocol & QZWCOMM_PROTOCOL_BUSINESS_PLAYER) != 0; }

const char* FirstComm(const QZWCOMMUNICATION* e, const CommMethod* m) {
  if (e->config == nullptr || m->iRequestCommNum <= 0) return "";
  const char* name = e->config->GetCommName(m->commIdx[0]);
  return name != nullptr ? name : "";
}

// The comm that received messages and their acknowledgements belong to.
const char* MessageComm(const QZWCOMMUNICATION* e) {
  return (e->iProtocol & QZWCOMM_PROTOCOL_BUSINESS_MESSAGE) != 0 ? "pushMsg" : "push";
}

RecordQueue* PushQueue(QZWCOMMUNICATION* e, CommPushChannel* p) {
  UtilMutexHold hold(&e->queueMutex);
  RecordQueue* q = p->outQueue;
  return q;
}

int PushInited(QZWCOMMUNICATION* e, CommPushChannel* p) {
  UtilMutexHold hold(&e->queueMutex);
  int v = p->inited;
  return v;
}

void SetPushInited(QZWCOMMUNICATION* e, CommPushChannel* p, int value) {
  UtilMutexHold hold(&e->queueMutex);
  p->inited = value;
}

// A message for the push out queue; nothing when the owner has dropped it
// (a null queue would fall back to the default out queue).
void PostPush(QZWCOMMUNICATION* e, CommPushChannel* p, int id, int errorCode, int value) {
  UtilMutexHold hold(&e->queueMutex);
  RecordQueue* q = p->outQueue;
  if (q != nullptr) e->PostResult(id, q, errorCode, value);
}

// The channel goes off; on the executor the connection closes at once.
void DisableHere(QZWCOMMUNICATION* e, CommPushChannel* p) {
  UtilMutexHold hold(&e->queueMutex);
  p->outQueue = nullptr;
  p->inited = 0;
  p->method.push = 0;
  p->method.iCancelled = 0;
  p->client.Close();
  p->recvLength = 0;
}

// Released without a result: the end of the step frees the slot.
void ReleaseSilently(QZWCOMMUNICATION* e, CommMethod* m) {
  UtilMutexHold hold(&e->queueMutex);
  if (m->iCommID > 0) m->iCancelled = 1;
}

int Finish(QZWCOMMUNICATION* e, CommMethod* m, int errorCode, int value) {
  e->FinishMethod(m, errorCode, value);
  return QZWCOMM_EXECUTE_STATE_DONE;
}

void RecordPeer(QZWCOMMUNICATION* e, CommPushChannel* p, CommMethod* m) {
  char ip[QZWCOMM_PEER_IP_SIZE] = {0};
  p->client.GetConnectedIp(ip);
  snprintf(m->peerIp, sizeof(m->peerIp), "%s", ip);
  e->SaveRequestIP(m->iCommID, m->peerIp);
}

// One receive step into the frame buffer. 1 with a whole frame's payload in
// out (NUL-terminated), 0 when more is needed (or a long frame is being
// skipped), else the client's failure (-2 time-out, -4 closed, -1).
int ReceiveFrame(QZWCOMMUNICATION* e, CommPushChannel* p, char* out) {
  char* buf = p->buffer;
  // A complete frame may already wait behind the previous one.
  for (int pass = 0; pass < 2; ++pass) {
    if (p->recvLength >= 2) {
      int n = ((unsigned char)buf[0] << 8) | (unsigned char)buf[1];
      if (n > kMaxPayload) {
        // Too long to hold: read past it.
        CommEngineLog(e, QZWLOG_ERROR, "(0x%p): [Push] frame of %d bytes skipped\n", (void*)e, n);
        int have = p->recvLength - 2;
        int skipLeft = n - have;
        p->recvLength = skipLeft > 0 ? -skipLeft : 0;
        if (skipLeft < 0) {
          memmove(buf, buf + 2 + n, (size_t)(-skipLeft));
          p->recvLength = -skipLeft;
          continue;
        }
        return 0;
      }
      if (p->recvLength >= 2 + n) {
        memcpy(out, buf + 2, (size_t)n);
        out[n] = '\0';
        int rest = p->recvLength - 2 - n;
        if (rest > 0) memmove(buf, buf + 2 + n, (size_t)rest);
        p->recvLength = rest;
        return 1;
      }
    }
    if (pass == 1) break;
    int r;
    if (p->recvLength < 0) {
      int want = -p->recvLength;
      if (want > QZWCOMM_PUSH_BUFFER_SIZE) want = QZWCOMM_PUSH_BUFFER_SIZE;
      r = p->client.Recv(buf, want);
      if (r > 0) p->recvLength += r;
      return r > 0 || r == -3 ? 0 : r;
    }
    r = p->client.Recv(buf + p->recvLength, QZWCOMM_PUSH_BUFFER_SIZE - p->recvLength);
    if (r == -3 || r == 0) return 0;
    if (r < 0) return r;
    p->recvLength += r;
  }
  return 0;
}

// The "id" of a payload: 1 with a usable id (a non-negative integer), 0 when
// there is none, -1 when the payload is not JSON.
int PayloadId(const char* payload, int64_t* out) {
  cJSON* root = cJSON_Parse(payload);
  if (root == nullptr) return -1;
  int found = 0;
  cJSON* id = cJSON_IsObject(root) ? cJSON_GetObjectItemCaseSensitive(root, "id") : nullptr;
  if (cJSON_IsNumber(id) && id->valuedouble >= 0) {
    *out = (int64_t)id->valuedouble;
    found = 1;
  } else if (cJSON_IsString(id) && id->valuestring != nullptr) {
    char* end = nullptr;
    long long v = strtoll(id->valuestring, &end, 10);
    if (end != id->valuestring && *end == '\0' && v >= 0) {
      *out = (int64_t)v;
      found = 1;
    }
  }
  cJSON_Delete(root);
  return found;
}

// A received message: parsed into the reply page under a new comm id,
// acknowledged by its id and reported. 0, or -1 when it is not accepted.
int HandleMessage(QZWCOMMUNICATION* e, CommPushChannel* p, const char* payload) {
  LogPayload(e, "(0x%p): [Message][%d]: PushMessageContent:\n%s\n", p->commId, payload);
  const char* comm = MessageComm(e);
  p->method.iCommID = QZWCOMMUNICATION::GenCommID();
  if (e->ParseMethod(&p->method, "", comm) != 0 || e->ParseResponse(payload, &p->method) != 0) {
    CommEngineLog(e, QZWLOG_ERROR, "(0x%p): [Push][%d] message parse error\n", (void*)e, p->commId);
    return -1;
  }
  int64_t id = -1;
  if (PayloadId(payload, &id) != 1) return -1;
  int ack = QZWCOMMUNICATION::GenCommID();
  e->SetValueInt(ack, 0, "error_code", comm);
  e->SetValueLong(ack, id, "id", comm);
  e->CallPushMethod("id error_code", kPushRequestMs, nullptr, comm, ack);
  PostPush(e, p, p->method.iCommID, 0, 0);
  return 0;
}

// The reply to a push method. 5.
int ParseReply(QZWCOMMUNICATION* e, CommPushChannel* p, CommMethod* m, const char* payload) {
  LogPayload(e, "(0x%p): QZWCOMM_EXECUTE_STATE_PARSE: [Message][%d]:\n%s\n", m->iCommID, payload);
  if (e->ParseResponse(payload, m) != 0) {
    // A reply that is not JSON is unusable, not late.
    CommEngineLog(e, QZWLOG_ERROR, "(0x%p): [Push][%d] request parse error\n", (void*)e, m->iCommID);
    return Finish(e, m, QZWCOMM_RESULT_ERROR, 0);
  }
  const char* name = FirstComm(e, m);
  if (m->resultCode == 0 &&
      (((e->iProtocol & QZWCOMM_PROTOCOL_BUSINESS_APP) != 0 && strcmp(name, "postAppInfo") == 0) ||
       ((e->iProtocol & QZWCOMM_PROTOCOL_BUSINESS_MESSAGE) != 0 && strcmp(name, "login") == 0) ||
       ((e->iProtocol & QZWCOMM_PROTOCOL_BUSINESS_VMS) != 0 && strcmp(name, "loginPushServer") == 0))) {
    SetPushInited(e, p, 1);
    CommEngineLog(
        e, QZWLOG_INFO,
        "(0x%p): PushMessageStateMachine() QZWCOMM_EXECUTE_STATE_PARSE: [PushClient.bPushInited = 1] CommName: %s \n",
        (void*)e, name);
  }
  return Finish(e, m, 0, m->resultCode);
}

}  // namespace

int QZWCOMMUNICATION::PushStep(CommMethod* m) {
  QZWCOMMUNICATION* e = this;
  CommPushChannel* p = &push;
  switch (m->iExecuteState) {
    case QZWCOMM_EXECUTE_STATE_CREATE_JSON:
      m->iStatus = QZWCOMM_METHOD_STATUS_RUNNING;
      // A frame of its own: HTTP methods stepping meanwhile use the shared buffer.
      if (p->text.size() < QZWCOMM_BUFFER_SIZE) p->text.resize(QZWCOMM_BUFFER_SIZE);
      if (CreateJSONRoot(p->text.data(), m, e) != 0) {
        CommEngineLog(e, QZWLOG_ERROR,
                      "(0x%p): PushMessageStateMachine(): [STATE_CREATE_JSON] [Push][%d] message create json failed\n",
                      (void*)e, e->iProtocol);
        return Finish(e, m, QZWCOMM_RESULT_ERROR, 0);
      }
      CommEngineLog(e, QZWLOG_INFO, "(0x%p): PushMessageStateMachine(): [STATE_CREATE_JSON] [Push] iProtocol: %d, CommID: %d\n",
                    (void*)e, e->iProtocol, m->iCommID);
      p->sendLength = 0;
      return QZWCOMM_EXECUTE_STATE_SEND;
    case QZWCOMM_EXECUTE_STATE_SEND: {
      if (IsPlayerRing(e)) {
        int r = e->SysbufferSend(&e->sysbuffer, m->iCommID, p->text.data(), (int)strlen(p->text.data()));
        if (r == -2) {
          CommEngineLog(e, QZWLOG_ERROR, "(0x%p): SysbufferClient push send timeout in [Request][%d][%d]\n", (void*)e,
                        e->iProtocol, m->iCommID);
          return Finish(e, m, QZWCOMM_RESULT_NETWORK, 0);
        }
        if (r >= 0) return Finish(e, m, 0, 0);  // no reply is awaited
        return QZWCOMM_EXECUTE_STATE_SEND;
      }
      int total = RequestTextLength(p->text.data(), m, e);
      int r = p->client.Send(p->text.data() + p->sendLength, total - p->sendLength);
      if (r == -3) return QZWCOMM_EXECUTE_STATE_SEND;
      if (r < 0) {
        RecordPeer(e, p, m);
        CommEngineLog(e, QZWLOG_ERROR, "(0x%p): Faild in [Push Request][%d][%d]: %d\n", (void*)e, e->iProtocol, m->iCommID, r);
        Finish(e, m, r == -2 ? QZWCOMM_RESULT_TIMEOUT : QZWCOMM_RESULT_NETWORK, 0);
        DisableHere(e, p);
        return QZWCOMM_EXECUTE_STATE_DONE;
      }
      if (r > 0) RecordPeer(e, p, m);
      p->sendLength += r;
      if (p->sendLength < total) return QZWCOMM_EXECUTE_STATE_SEND;
      const char* name = FirstComm(e, m);
      if (strcmp(name, "heartbeat") == 0 || strcmp(name, "push") == 0 || strcmp(name, "pushMsg") == 0) {
        ReleaseSilently(e, m);  // nothing answers these
        return QZWCOMM_EXECUTE_STATE_DONE;
      }
      CommEngineLog(
          e, QZWLOG_INFO,
          "(0x%p): PushSSLClientSend(), iTotalLength= %d, iExecuteState changed to QZWCOMM_EXECUTE_STATE_RECEIVE\n",
          (void*)e, total);
      return QZWCOMM_EXECUTE_STATE_RECEIVE;
    }
    case QZWCOMM_EXECUTE_STATE_RECEIVE: {
      p->client.SetRecvTimeout(m->timeout > 0 ? m->timeout : kPushIdleMs, kPushIdleMs);
      char payload[QZWCOMM_PUSH_BUFFER_SIZE];
      int r = ReceiveFrame(e, p, payload);
      if (r == 0) return QZWCOMM_EXECUTE_STATE_RECEIVE;
      if (r < 0) {
        CommEngineLog(e, QZWLOG_ERROR, "(0x%p): [Push][%d] reply receive status = [%d]\n", (void*)e, m->iCommID, r);
        Finish(e, m, r == -2 ? QZWCOMM_RESULT_TIMEOUT : QZWCOMM_RESULT_NETWORK, 0);
        DisableHere(e, p);
        return QZWCOMM_EXECUTE_STATE_DONE;
      }
      // The reply carries the request's id; a frame with another id is a
      // message pushed meanwhile.
      int64_t id = -1;
      if (PayloadId(payload, &id) == 1 && id != (int64_t)m->iCommID) {
        HandleMessage(e, p, payload);
        return QZWCOMM_EXECUTE_STATE_RECEIVE;
      }
      return ParseReply(e, p, m, payload);
    }
    default:
      return m->iExecuteState;
  }
}

int QZWCOMMUNICATION::PushListen() {
  QZWCOMMUNICATION* e = this;
  CommPushChannel* p = &push;
  if (PushInited(e, p) == 0) return -1;
  if (IsPlayerRing(e)) {
    int value = 0;
    if (e->SysbufferReadNotification(&e->sysbuffer, &value, p->buffer) != 0) return 0;
    LogPayload(e, "(0x%p): [Message][%d]:\n%s\n", p->commId, p->buffer);
    p->method.iCommID = QZWCOMMUNICATION::GenCommID();
    if (e->ParseMethod(&p->method, "", "playerPrototol") != 0 ||
        e->ParseResponse(p->buffer, &p->method) != 0) {
      CommEngineLog(e, QZWLOG_ERROR, "(0x%p): [Push][%d], playing push message parse error\n", (void*)e, p->commId);
      return -1;
    }
    PostPush(e, p, p->method.iCommID, 0, value);
    return 0;
  }
  p->client.SetRecvTimeout(p->heartbeat, kPushIdleMs);
  char payload[QZWCOMM_PUSH_BUFFER_SIZE];
  int r = ReceiveFrame(e, p, payload);
  if (r == 1) return HandleMessage(e, p, payload);
  if (r == 0) return 0;
  if (r == -2) {
    CommEngineLog(e, QZWLOG_INFO, "(0x%p): [Push][%d] Receive Push timeout(%d), send heartbeat, %lld\n", (void*)e, p->commId,
                  p->heartbeat, (long long)PlatClockMonotonicUs());
    e->CallPushMethod("", kPushRequestMs, PushQueue(e, p), "heartbeat", -1);
    return 0;
  }
  CommEngineLog(e, QZWLOG_ERROR, "(0x%p): [Push][%d] SSL receive status = [%d]\n", (void*)e, p->commId, r);
  PostPush(e, p, 0, QZWCOMM_RESULT_NETWORK, 0);
  DisableHere(e, p);
  return 0;
}

int QZWCOMMUNICATION::EnablePush(const char* pushHostText, int portNumber, RecordQueue* outQueue,
                                 RecordQueue* initQueue, int heartbeat) {
  if (pushHostText == nullptr || outQueue == nullptr) return -1;
  // A connect thread of an earlier enable has long ended; reap it first.
  if (push.threadStarted != 0) {
    UtilThreadJoin(&push.thread);
    push.threadStarted = 0;
  }
  int id = GenCommID();
  {
    UtilMutexHold hold(&queueMutex);
    snprintf(push.host, sizeof(push.host), "%s", pushHostText);
    push.initOutQueue = initQueue;
    push.heartbeat = heartbeat;
    push.port = portNumber;
    push.outQueue = outQueue;
    push.commId = id;
    push.method.push = 1;
    // The channel is off, so the executor does not drive the client now:
    // drop any old connection before the connect thread opens a new one.
    push.method.iCancelled = 0;
    push.client.Close();
    push.recvLength = 0;
  }
  if (UtilThreadStart(&QZWCOMMUNICATION::PushReceiveThread, this, 0, &push.thread) != 0) return -1;
  push.threadStarted = 1;
  CommEngineLog(this, QZWLOG_INFO,
                "(0x%p): COMM EnablePush()\n  iPushPort: %d, bPush: %d,  pPushOutQueue: %p, pInitOutQueue: %p, iSSLCommID: %d, iHeartbeat: %d \n",
                (void*)this, portNumber, 1, (void*)outQueue, (void*)initQueue, id, heartbeat);
  return id;
}

int64_t QZWCOMMUNICATION::PushReceiveThread(void* argument) {
  QZWCOMMUNICATION* e = static_cast<QZWCOMMUNICATION*>(argument);
  e->push.client.SetVerifiedPeerOnly(e->verifiedTlsOnly.load());
  int r = e->push.client.Init(e->push.host, e->push.port, nullptr);
  UtilMutexHold hold(&e->queueMutex);
  if (e->push.initOutQueue != nullptr) e->PostResult(e->push.commId, e->push.initOutQueue, r, r);
  return 0;
}

int QZWCOMMUNICATION::DisablePush() {
  {
    UtilMutexHold hold(&queueMutex);
    push.outQueue = nullptr;
    push.inited = 0;
    push.method.push = 0;
    push.method.iCancelled = 1;  // the executor closes the connection
    pushClosePending.store(1, std::memory_order_release);
  }
  WakeForPush();
  return 0;
}

int QZWCOMMUNICATION::SetPushOutQueue(RecordQueue* queue, int heartbeat) {
  {
    UtilMutexHold hold(&queueMutex);
    push.outQueue = queue;
    push.heartbeat = heartbeat;
    push.inited = 1;
    push.method.push = 1;
  }
  WakeForPush();
  return 0;
}

int QZWCOMMUNICATION::PushPassWanted() {
  // Asked of every engine in every round: one without a push business and
  // without a close left to do answers without the lock.
  if (HasPushBusiness() == 0 && pushClosePending.load(std::memory_order_acquire) == 0) return 0;
  UtilMutexHold hold(&queueMutex);
  if (push.method.iCancelled != 0) return 1;
  return push.inited != 0 && HasPushBusiness() != 0 ? 1 : 0;
}

int QZWCOMMUNICATION::PushMethodInFlight() const {
  return HasPushBusiness() != 0 && currentMethod != nullptr && currentMethod->push != 0 ? 1 : 0;
}

void QZWCOMMUNICATION::WakeForPush() {
  // After the change, outside the queue lock: the round this wake brings
  // sees the channel and sets the executor's ticks for it.
  if (QZTASKEXECUTOR* target = wakeTarget.load(std::memory_order_acquire)) target->Wake();
}

int QZWCOMMUNICATION::IsPushInited() {
  UtilMutexHold hold(&queueMutex);
  int v = push.inited;
  return v;
}

int QZWCOMMUNICATION::PushTick() {
  // An engine without a push business only closes a channel turned off:
  // every other pass over it is one look, without the lock.
  if (HasPushBusiness() == 0 && pushClosePending.load(std::memory_order_acquire) == 0) return 0;
  {
    UtilMutexHold hold(&queueMutex);
    pushClosePending.store(0, std::memory_order_relaxed);
    if (push.method.iCancelled != 0) {
      push.method.iCancelled = 0;
      push.client.Close();
      push.recvLength = 0;
    }
  }
  if (HasPushBusiness() == 0) return 0;
  CommMethod* m = currentMethod;
  if (m != nullptr && m->push != 0) {
    if (BeginMethodStep(m, currentCommId) == 1) {
      PushMessageStateMachine(m);
      int state = m->iExecuteState;
      EndMethodStep(m);
      if (state == QZWCOMM_EXECUTE_STATE_DONE) currentMethod = nullptr;
    } else {
      currentMethod = nullptr;  // cancelled or finished meanwhile
    }
    return 0;
  }
  PushMessageStateMachine(nullptr);
  return 0;
}

int QZWCOMMUNICATION::PushMessageStateMachine(CommMethod* method) {
  if (method == nullptr) return PushListen();
  SetExecuteState(method, PushStep(method));
  return 0;
}
