// The push channel of an engine: a TLS connection (or, on the ring-channel
// protocol, the notification ring) over which the peer pushes messages.
// Requests over it (push login, heartbeats, acknowledgements) are queued
// push methods sent one at a time; every received message is parsed into
// the reply page, acknowledged by its "id" and reported to the push out
// queue; a heartbeat goes out whenever the line stays quiet for the
// heartbeat interval.
//
// Frames: a 2-byte big-endian payload length, then the payload. A frame is
// assembled across calls in pushBuffer; bytes of a following frame that
// arrive with it are kept. A frame whose payload cannot be held is read
// past and dropped (pushRecvLength is then the negative count of its bytes
// still to skip), so the channel stays up.
//
// Threads: EnablePush, DisablePush and SetPushOutQueue run on the owner's
// thread, the connect thread runs once, everything else on the comm
// executor. The channel's flags and the push out queue are read and written
// under the queue mutex; the TLS client is driven by the executor only, so
// the owner's DisablePush leaves the closing of the connection to the next
// PushTick.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <cjson/cJSON.h>

#include <vector>

#include "engine/comm/comm_config.h"
#include "engine/comm/comm_log_mask.h"
#include "engine/comm/comm_request_body.h"
#include "engine/comm/comm_value_access.h"
#include "engine/comm/qzwcomm.h"
#include "platform/plat_clock.h"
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

bool IsRingChannel(const QZWCOMMUNICATION* e) { return (e->iProtocol & QZWCOMM_PROTOCOL_BUSINESS_PLAYER) != 0; }

const char* FirstComm(const QZWCOMMUNICATION* e, const CommMethod* m) {
  if (e->config == nullptr || m->iRequestCommNum <= 0) return "";
  const char* name = e->config->GetCommName(m->commIdx[0]);
  return name != nullptr ? name : "";
}

// The comm that received messages and their acknowledgements belong to.
const char* MessageComm(const QZWCOMMUNICATION* e) {
  return (e->iProtocol & QZWCOMM_PROTOCOL_BUSINESS_MESSAGE) != 0 ? "pushMsg" : "push";
}

RecordQueue* PushQueue(QZWCOMMUNICATION* e) {
  UtilMutexLock(&e->queueMutex);
  RecordQueue* q = e->pushOutQueue;
  UtilMutexUnlock(&e->queueMutex);
  return q;
}

int PushInited(QZWCOMMUNICATION* e) {
  UtilMutexLock(&e->queueMutex);
  int v = e->bPushInited;
  UtilMutexUnlock(&e->queueMutex);
  return v;
}

void SetPushInited(QZWCOMMUNICATION* e, int value) {
  UtilMutexLock(&e->queueMutex);
  e->bPushInited = value;
  UtilMutexUnlock(&e->queueMutex);
}

// A message for the push out queue; nothing when the owner has dropped it
// (a null queue would fall back to the default out queue).
void PostPush(QZWCOMMUNICATION* e, int id, int errorCode, int value) {
  UtilMutexLock(&e->queueMutex);
  RecordQueue* q = e->pushOutQueue;
  if (q != nullptr) e->PostResult(id, q, errorCode, value);
  UtilMutexUnlock(&e->queueMutex);
}

// The channel goes off; on the executor the connection closes at once.
void DisableHere(QZWCOMMUNICATION* e) {
  UtilMutexLock(&e->queueMutex);
  e->pushOutQueue = nullptr;
  e->bPushInited = 0;
  e->pushMethod.push = 0;
  e->pushMethod.iCancelled = 0;
  e->pushClient.Close();
  e->pushRecvLength = 0;
  UtilMutexUnlock(&e->queueMutex);
}

// Released without a result: the end of the step frees the slot.
void ReleaseSilently(QZWCOMMUNICATION* e, CommMethod* m) {
  UtilMutexLock(&e->queueMutex);
  if (m->iCommID > 0) m->iCancelled = 1;
  UtilMutexUnlock(&e->queueMutex);
}

int Finish(QZWCOMMUNICATION* e, CommMethod* m, int errorCode, int value) {
  e->FinishMethod(m, errorCode, value);
  return QZWCOMM_EXECUTE_STATE_DONE;
}

void RecordPeer(QZWCOMMUNICATION* e, CommMethod* m) {
  char ip[QZWCOMM_PEER_IP_SIZE] = {0};
  e->pushClient.GetConnectedIp(ip);
  snprintf(m->peerIp, sizeof(m->peerIp), "%s", ip);
  e->SaveRequestIP(m->iCommID, m->peerIp);
}

// One receive step into the frame buffer. 1 with a whole frame's payload in
// out (NUL-terminated), 0 when more is needed (or a long frame is being
// skipped), else the client's failure (-2 time-out, -4 closed, -1).
int ReceiveFrame(QZWCOMMUNICATION* e, char* out) {
  char* buf = e->pushBuffer;
  // A complete frame may already wait behind the previous one.
  for (int pass = 0; pass < 2; ++pass) {
    if (e->pushRecvLength >= 2) {
      int n = ((unsigned char)buf[0] << 8) | (unsigned char)buf[1];
      if (n > kMaxPayload) {
        // Too long to hold: read past it.
        CommEngineLog(e, QZWLOG_ERROR, "(0x%p): [Push] frame of %d bytes skipped\n", (void*)e, n);
        int have = e->pushRecvLength - 2;
        int skipLeft = n - have;
        e->pushRecvLength = skipLeft > 0 ? -skipLeft : 0;
        if (skipLeft < 0) {
          memmove(buf, buf + 2 + n, (size_t)(-skipLeft));
          e->pushRecvLength = -skipLeft;
          continue;
        }
        return 0;
      }
      if (e->pushRecvLength >= 2 + n) {
        memcpy(out, buf + 2, (size_t)n);
        out[n] = '\0';
        int rest = e->pushRecvLength - 2 - n;
        if (rest > 0) memmove(buf, buf + 2 + n, (size_t)rest);
        e->pushRecvLength = rest;
        return 1;
      }
    }
    if (pass == 1) break;
    int r;
    if (e->pushRecvLength < 0) {
      int want = -e->pushRecvLength;
      if (want > QZWCOMM_PUSH_BUFFER_SIZE) want = QZWCOMM_PUSH_BUFFER_SIZE;
      r = e->pushClient.Recv(buf, want);
      if (r > 0) e->pushRecvLength += r;
      return r > 0 || r == -3 ? 0 : r;
    }
    r = e->pushClient.Recv(buf + e->pushRecvLength, QZWCOMM_PUSH_BUFFER_SIZE - e->pushRecvLength);
    if (r == -3 || r == 0) return 0;
    if (r < 0) return r;
    e->pushRecvLength += r;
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
int HandleMessage(QZWCOMMUNICATION* e, const char* payload) {
  LogPayload(e, "(0x%p): [Message][%d]: PushMessageContent:\n%s\n", e->pushCommId, payload);
  const char* comm = MessageComm(e);
  e->pushMethod.iCommID = QZWCOMMUNICATION::GenCommID();
  if (e->ParseMethod(&e->pushMethod, "", comm) != 0 || e->ParseResponse(payload, &e->pushMethod) != 0) {
    CommEngineLog(e, QZWLOG_ERROR, "(0x%p): [Push][%d] message parse error\n", (void*)e, e->pushCommId);
    return -1;
  }
  int64_t id = -1;
  if (PayloadId(payload, &id) != 1) return -1;
  int ack = QZWCOMMUNICATION::GenCommID();
  CommSetValueInt(ack, 0, "error_code", comm, e);
  CommSetValueLong(ack, id, "id", comm, e);
  e->CallPushMethod("id error_code", kPushRequestMs, nullptr, comm, ack);
  PostPush(e, e->pushMethod.iCommID, 0, 0);
  return 0;
}

// The reply to a push method. 5.
int ParseReply(QZWCOMMUNICATION* e, CommMethod* m, const char* payload) {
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
    SetPushInited(e, 1);
    CommEngineLog(
        e, QZWLOG_INFO,
        "(0x%p): PushMessageStateMachine() QZWCOMM_EXECUTE_STATE_PARSE: [PushClient.bPushInited = 1] CommName: %s \n",
        (void*)e, name);
  }
  return Finish(e, m, 0, m->resultCode);
}

int StepWithMethod(QZWCOMMUNICATION* e, CommMethod* m) {
  switch (m->iExecuteState) {
    case QZWCOMM_EXECUTE_STATE_CREATE_JSON:
      m->iStatus = QZWCOMM_METHOD_STATUS_RUNNING;
      if (CreateJSONRoot(e->buffer, m, e) != 0) {
        CommEngineLog(e, QZWLOG_ERROR,
                      "(0x%p): PushMessageStateMachine(): [STATE_CREATE_JSON] [Push][%d] message create json failed\n",
                      (void*)e, e->iProtocol);
        return Finish(e, m, QZWCOMM_RESULT_ERROR, 0);
      }
      CommEngineLog(e, QZWLOG_INFO, "(0x%p): PushMessageStateMachine(): [STATE_CREATE_JSON] [Push] iProtocol: %d, CommID: %d\n",
                    (void*)e, e->iProtocol, m->iCommID);
      e->sendLength = 0;
      return QZWCOMM_EXECUTE_STATE_SEND;
    case QZWCOMM_EXECUTE_STATE_SEND: {
      if (IsRingChannel(e)) {
        int r = e->SysbufferSend(&e->sysbuffer, m->iCommID, e->buffer, (int)strlen(e->buffer));
        if (r == -2) {
          CommEngineLog(e, QZWLOG_ERROR, "(0x%p): SysbufferClient push send timeout in [Request][%d][%d]\n", (void*)e,
                        e->iProtocol, m->iCommID);
          return Finish(e, m, QZWCOMM_RESULT_NETWORK, 0);
        }
        if (r >= 0) return Finish(e, m, 0, 0);  // no reply is awaited
        return QZWCOMM_EXECUTE_STATE_SEND;
      }
      int total = RequestTextLength(e->buffer, m, e);
      int r = e->pushClient.Send(e->buffer + e->sendLength, total - e->sendLength);
      if (r == -3) return QZWCOMM_EXECUTE_STATE_SEND;
      if (r < 0) {
        RecordPeer(e, m);
        CommEngineLog(e, QZWLOG_ERROR, "(0x%p): Faild in [Push Request][%d][%d]: %d\n", (void*)e, e->iProtocol, m->iCommID, r);
        Finish(e, m, r == -2 ? QZWCOMM_RESULT_TIMEOUT : QZWCOMM_RESULT_NETWORK, 0);
        DisableHere(e);
        return QZWCOMM_EXECUTE_STATE_DONE;
      }
      if (r > 0) RecordPeer(e, m);
      e->sendLength += r;
      if (e->sendLength < total) return QZWCOMM_EXECUTE_STATE_SEND;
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
      e->pushClient.SetRecvTimeout(m->timeout > 0 ? m->timeout : kPushIdleMs, kPushIdleMs);
      char payload[QZWCOMM_PUSH_BUFFER_SIZE];
      int r = ReceiveFrame(e, payload);
      if (r == 0) return QZWCOMM_EXECUTE_STATE_RECEIVE;
      if (r < 0) {
        CommEngineLog(e, QZWLOG_ERROR, "(0x%p): [Push][%d] reply receive status = [%d]\n", (void*)e, m->iCommID, r);
        Finish(e, m, r == -2 ? QZWCOMM_RESULT_TIMEOUT : QZWCOMM_RESULT_NETWORK, 0);
        DisableHere(e);
        return QZWCOMM_EXECUTE_STATE_DONE;
      }
      // The reply carries the request's id; a frame with another id is a
      // message pushed meanwhile.
      int64_t id = -1;
      if (PayloadId(payload, &id) == 1 && id != (int64_t)m->iCommID) {
        HandleMessage(e, payload);
        return QZWCOMM_EXECUTE_STATE_RECEIVE;
      }
      return ParseReply(e, m, payload);
    }
    default:
      return m->iExecuteState;
  }
}

int Listen(QZWCOMMUNICATION* e) {
  if (PushInited(e) == 0) return -1;
  if (IsRingChannel(e)) {
    int value = 0;
    if (e->SysbufferReadNotification(&e->sysbuffer, &value, e->pushBuffer) != 0) return 0;
    LogPayload(e, "(0x%p): [Message][%d]:\n%s\n", e->pushCommId, e->pushBuffer);
    e->pushMethod.iCommID = QZWCOMMUNICATION::GenCommID();
    if (e->ParseMethod(&e->pushMethod, "", "playerPrototol") != 0 ||
        e->ParseResponse(e->pushBuffer, &e->pushMethod) != 0) {
      CommEngineLog(e, QZWLOG_ERROR, "(0x%p): [Push][%d], playing push message parse error\n", (void*)e, e->pushCommId);
      return -1;
    }
    PostPush(e, e->pushMethod.iCommID, 0, value);
    return 0;
  }
  e->pushClient.SetRecvTimeout(e->pushHeartbeat, kPushIdleMs);
  char payload[QZWCOMM_PUSH_BUFFER_SIZE];
  int r = ReceiveFrame(e, payload);
  if (r == 1) return HandleMessage(e, payload);
  if (r == 0) return 0;
  if (r == -2) {
    CommEngineLog(e, QZWLOG_INFO, "(0x%p): [Push][%d] Receive Push timeout(%d), send heartbeat, %lld\n", (void*)e, e->pushCommId,
                  e->pushHeartbeat, (long long)PlatClockMonotonicUs());
    e->CallPushMethod("", kPushRequestMs, PushQueue(e), "heartbeat", -1);
    return 0;
  }
  CommEngineLog(e, QZWLOG_ERROR, "(0x%p): [Push][%d] SSL receive status = [%d]\n", (void*)e, e->pushCommId, r);
  PostPush(e, 0, QZWCOMM_RESULT_NETWORK, 0);
  DisableHere(e);
  return 0;
}

}  // namespace

int QZWCOMMUNICATION::EnablePush(const char* pushHostText, int portNumber, RecordQueue* outQueue,
                                 RecordQueue* initQueue, int heartbeat) {
  if (pushHostText == nullptr || outQueue == nullptr) return -1;
  // A connect thread of an earlier enable has long ended; reap it first.
  if (pushThreadStarted != 0) {
    UtilThreadJoin(&pushThread);
    pushThreadStarted = 0;
  }
  int id = GenCommID();
  UtilMutexLock(&queueMutex);
  snprintf(pushHost, sizeof(pushHost), "%s", pushHostText);
  initOutQueue = initQueue;
  pushHeartbeat = heartbeat;
  pushPort = portNumber;
  pushOutQueue = outQueue;
  pushCommId = id;
  pushMethod.push = 1;
  // The channel is off, so the executor does not drive the client now:
  // drop any old connection before the connect thread opens a new one.
  pushMethod.iCancelled = 0;
  pushClient.Close();
  pushRecvLength = 0;
  UtilMutexUnlock(&queueMutex);
  if (UtilThreadStart(&QZWCOMMUNICATION::PushReceiveThread, this, 0, &pushThread) != 0) return -1;
  pushThreadStarted = 1;
  CommEngineLog(this, QZWLOG_INFO,
                "(0x%p): COMM EnablePush()\n  iPushPort: %d, bPush: %d,  pPushOutQueue: %p, pInitOutQueue: %p, iSSLCommID: %d, iHeartbeat: %d \n",
                (void*)this, portNumber, 1, (void*)outQueue, (void*)initQueue, id, heartbeat);
  return id;
}

int64_t QZWCOMMUNICATION::PushReceiveThread(void* argument) {
  QZWCOMMUNICATION* e = static_cast<QZWCOMMUNICATION*>(argument);
  int r = e->pushClient.Init(e->pushHost, e->pushPort, nullptr);
  UtilMutexLock(&e->queueMutex);
  if (e->initOutQueue != nullptr) e->PostResult(e->pushCommId, e->initOutQueue, r, r);
  UtilMutexUnlock(&e->queueMutex);
  return 0;
}

int QZWCOMMUNICATION::DisablePush() {
  UtilMutexLock(&queueMutex);
  pushOutQueue = nullptr;
  bPushInited = 0;
  pushMethod.push = 0;
  pushMethod.iCancelled = 1;  // the executor closes the connection
  UtilMutexUnlock(&queueMutex);
  return 0;
}

int QZWCOMMUNICATION::SetPushOutQueue(RecordQueue* queue, int heartbeat) {
  UtilMutexLock(&queueMutex);
  pushOutQueue = queue;
  pushHeartbeat = heartbeat;
  bPushInited = 1;
  pushMethod.push = 1;
  UtilMutexUnlock(&queueMutex);
  return 0;
}

int QZWCOMMUNICATION::PushTick() {
  UtilMutexLock(&queueMutex);
  if (pushMethod.iCancelled != 0) {
    pushMethod.iCancelled = 0;
    pushClient.Close();
    pushRecvLength = 0;
  }
  UtilMutexUnlock(&queueMutex);
  const int pushBits = QZWCOMM_PROTOCOL_BUSINESS_APP | QZWCOMM_PROTOCOL_BUSINESS_MESSAGE |
                       QZWCOMM_PROTOCOL_BUSINESS_PLAYER | QZWCOMM_PROTOCOL_BUSINESS_VMS;
  if ((iProtocol & pushBits) == 0) return 0;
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
  if (method == nullptr) return Listen(this);
  int state = StepWithMethod(this, method);
  method->iExecuteState = state;
  return 0;
}
