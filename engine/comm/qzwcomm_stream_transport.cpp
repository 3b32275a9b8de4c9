// The TCP and in-process ring transports of the method state machine, the
// ring channel's framing and waits, and the media-stream receive of the TCP
// transport. Both transports share the engine's request buffer from the
// create step to the parse step, which is why they run one method at a
// time.
#include "engine/comm/qzwcomm.h"

#include <stdio.h>
#include <string.h>

#include "engine/comm/comm_config.h"
#include "engine/comm/comm_engine_log.h"
#include "engine/comm/comm_request_body.h"
#include "platform/plat_clock.h"
#include "vms-libs/runtime/tcp_client.h"
#include "vms-libs/util/byte_ring.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

// Runs a command as steps that each return the next execute state: StreamCreate writes the JSON
// into the shared buffer, TcpSend or RingSend sends it, and TcpRecv or RingRecv puts the reply
// over it for the parse step. A step that cannot go on yet returns its own state and is called
// again, with sendLength and recvLength holding TCP progress between calls. Failures go through
// FinishMethod, which frees the slot, so the method must not be used afterwards. StreamRecvTick
// separately moves media data into a ring and posts its own results.
const int kStreamConnectMs = 15000;
const int kStreamRecvMs = 20000;
const int kStreamSendMs = 10000;
// Goes with every receive time-out as its second argument, even when the method sets its own
// time-out.
const int kIdleMs = 20000;

bool IsStreamTcp(const QZWCOMMUNICATION* e) {
  return (e->iProtocol & (QZWCOMM_PROTOCOL_TRANSPORT_TCP | QZWCOMM_PROTOCOL_TRANSPORT_TCP_EXTERNAL)) != 0;
}

// Gives the log a name for the method's first comm, or empty text when there is no config, comm or
// name, so the result is never null.
const char* StreamCommName(const QZWCOMMUNICATION* e, const CommMethod* m) {
  if (e->config == nullptr || m->iRequestCommNum <= 0) return "";
  const char* name = e->config->GetCommName(m->commIdx[0]);
  return name != nullptr ? name : "";
}

void RecordTcpPeer(QZWCOMMUNICATION* e, CommMethod* m) {
  if (e->commandClient == nullptr) return;
  char ip[64] = {0};
  e->commandClient->GetConnectedIp(ip);
  UtilCopyText(m->peerIp, sizeof(m->peerIp), ip);
  // Copies the address to the result record as well, so GetSuccessMessage can still return it once
  // the method's slot is freed.
  e->SaveRequestIP(m->iCommID, m->peerIp);
}

// -1 while the wait lasts, -2 once it has lasted longer than the time-out.
int RingWait(SysbufferClient* client) {
  // With a time-out of 0 or less the wait has no end: the caller never gets -2.
  if (client->timeout <= 0) return -1;
  int64_t now = (int64_t)PlatClockMonotonicMs();
  // A negative start means no wait is running, so the first failed try only starts the clock. With
  // a time-out of 500 and a start at 1000, time 1500 still gives -1 and 1501 gives -2.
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
  // Only looks ahead from the read position; nothing is consumed, so an incomplete message stays
  // in the ring for the next call.
  for (int i = start; i < used; ++i) {
    if (ByteRingByteAt(i, ring) == 0) return i;
  }
  return -1;
}

}  // namespace

// ---- Set-up ----

int QZWCOMMUNICATION::SetSysbufferClient(const SysbufferClient* record) {
  if (record == nullptr) return -1;
  // Copies the record, so later changes to the caller's time-out or wait start are not seen here.
  sysbuffer = *record;
  return 0;
}

int QZWCOMMUNICATION::SetStreamRing(ByteRing* ring) {
  stream.ring = ring;
  return 0;
}

// The host must be set before this call, because the connection is opened here with it. Without
// the plain TCP flag only the port is stored.
int QZWCOMMUNICATION::SetStreamPort(int portNumber) {
  stream.port = portNumber;
  if ((iProtocol & QZWCOMM_PROTOCOL_TRANSPORT_TCP) != 0) {
    stream.client.SetConnectTimeout(defaultTimeout);
    (void)stream.client.Init(host, portNumber, nullptr);  // the stream step reports a failed connect
    stream.client.SetRecvNoTimeout(1);
  }
  return 0;
}

// Arms StreamRecvTick for one transfer of the expected number of bytes; until this sets the stream
// mode, a tick does nothing.
void QZWCOMMUNICATION::BeginMediaStream(int commId, RecordQueue* queue, int expected) {
  stream.expected = expected;
  stream.recvMode = QZWCOMM_RECV_MODE_STREAM;
  stream.commId = commId;
  stream.outQueue = queue;
  // Completion is judged by how much the ring holds, so bytes left from an earlier stream would
  // end this one too soon.
  if (stream.ring != nullptr) ByteRingReset(0, stream.ring);
}

// ---- Create, send and receive ----

int QZWCOMMUNICATION::StreamCreate(CommMethod* m) {
  if (m->iType != QZWCOMM_METHOD_TYPE_COMMAND) {
    // The shared buffer still holds the previous request: never send it again.
    Log(QZWLOG_ERROR, "(0x%p): method of type %d is not supported on this transport\n", (void*)this, m->iType);
    FinishMethod(m, QZWCOMM_RESULT_ERROR, 0);
    return QZWCOMM_EXECUTE_STATE_DONE;
  }
  Log(QZWLOG_INFO, "(0x%p): MethodExecuteStateMachine [METHOD_TYPE_COMMAND] this: %p, iExecuteState: %d, iStatus: %d \n",
      (void*)this, (void*)m, m->iExecuteState, m->iStatus);
  if (commandClient != nullptr && IsStreamTcp(this)) {
    int r = commandClient->Init(host, port, nullptr);
    Log(QZWLOG_INFO, "(0x%p): MethodExecuteStateMachine [TCP_PROTOCOL] iRetInitTcpClient= %d, IPVer: %d, Port: %d \n",
        (void*)this, r, commandClient->GetAddressVersion(), port);
    // A positive method time-out replaces all three defaults: 5000 sets connect, receive and send
    // to 5000, while 0 gives 15000, 20000 and 10000.
    commandClient->SetConnectTimeout(m->timeout > 0 ? m->timeout : kStreamConnectMs);
    commandClient->SetRecvTimeout(m->timeout > 0 ? m->timeout : kStreamRecvMs, kIdleMs);
    commandClient->SetSendTimeout(m->timeout > 0 ? m->timeout : kStreamSendMs);
  }
  if (CreateJSONRoot(buffer, m, this) != 0) {
    FinishMethod(m, QZWCOMM_RESULT_ERROR, 0);
    return QZWCOMM_EXECUTE_STATE_DONE;
  }
  LogRequest(buffer, m, url, StreamCommName(this, m));
  // TcpSend starts from this offset; a value left by the previous request would cut off the
  // beginning of this one.
  stream.sendLength = 0;
  return QZWCOMM_EXECUTE_STATE_SEND;
}

int QZWCOMMUNICATION::TcpSend(CommMethod* method, const char* text) {
  // Measured again on every call, so the text must stay unchanged until the last byte is sent.
  int total = (int)strlen(text);
  if (commandClient == nullptr) {
    Log(QZWLOG_ERROR, "(0x%p): Faild in [Request][%d]: no command client\n", (void*)this, -1);
    FinishMethod(method, QZWCOMM_RESULT_NETWORK, 0);
    return QZWCOMM_EXECUTE_STATE_DONE;
  }
  int r = commandClient->Send(text + stream.sendLength, total - stream.sendLength);
  Log(QZWLOG_INFO, "(0x%p): MethodExecuteSend TCP this:%p, iRet:%d, pCommandClient->iState: %d\n", (void*)this,
      (void*)method, r, commandClient->GetState());
  // Nothing was accepted this time: the offset stays and the same bytes are offered again.
  if (r == -3) return QZWCOMM_EXECUTE_STATE_SEND;
  if (r < 0) {
    Log(QZWLOG_ERROR, "(0x%p): Faild in [Request][%d]\n", (void*)this, r);
    // Must come before FinishMethod, because it reads the comm id from a slot that is about to be
    // freed.
    RecordTcpPeer(this, method);
    FinishMethod(method, r == -2 ? QZWCOMM_RESULT_TIMEOUT : QZWCOMM_RESULT_NETWORK, 0);
    return QZWCOMM_EXECUTE_STATE_DONE;
  }
  stream.sendLength += r;
  // A partial send continues on the next call: with 600 of 1000 bytes gone, that call sends 400
  // from offset 600.
  if (stream.sendLength < total) return QZWCOMM_EXECUTE_STATE_SEND;
  RecordTcpPeer(this, method);
  Log(QZWLOG_INFO, "(0x%p): MethodExecuteSend [TCP SEND Done] iCommID: %d, ip: %s, iTotalLength: %d \n", (void*)this,
      method->iCommID, method->peerIp, total);
  // From here on the reply overwrites the request in the shared buffer, starting at its first
  // byte.
  stream.recvLength = 0;
  return QZWCOMM_EXECUTE_STATE_RECEIVE;
}

int QZWCOMMUNICATION::RingSend(CommMethod* method, const char* text) {
  // The ring client has one time-out, used by both send and receive waits, so it is set for each
  // method here.
  sysbuffer.timeout = method->timeout;
  int r = SysbufferSend(&sysbuffer, method->iCommID, text, (int)strlen(text));
  if (r == -2) {
    Log(QZWLOG_ERROR, "(0x%p): SysbufferClient send timeout in [Request][%d]\n", (void*)this, method->iCommID);
    FinishMethod(method, QZWCOMM_RESULT_TIMEOUT, 0);
    return QZWCOMM_EXECUTE_STATE_DONE;
  }
  // Other failures are tried again from the start of the text, since the ring send keeps no
  // offset.
  if (r < 0) return QZWCOMM_EXECUTE_STATE_SEND;
  stream.recvLength = 0;
  return QZWCOMM_EXECUTE_STATE_RECEIVE;
}

int QZWCOMMUNICATION::TcpRecv(CommMethod* method) {
  if (commandClient == nullptr) {
    Log(QZWLOG_ERROR, "(0x%p): TCP pCommandClient->Recv() return iRet = [%d] \n", (void*)this, -1);
    FinishMethod(method, QZWCOMM_RESULT_NETWORK, 0);
    return QZWCOMM_EXECUTE_STATE_DONE;
  }
  // One byte is held back for the terminator written once the reply is complete.
  int space = QZWCOMM_BUFFER_SIZE - 1 - stream.recvLength;
  if (space <= 0) {
    // The reply fills the buffer without closing its object: unusable.
    Log(QZWLOG_ERROR, "(0x%p): TCP reply longer than %d bytes\n", (void*)this, QZWCOMM_BUFFER_SIZE - 1);
    FinishMethod(method, QZWCOMM_RESULT_ERROR, 0);
    return QZWCOMM_EXECUTE_STATE_DONE;
  }
  int r = commandClient->Recv(buffer + stream.recvLength, space);
  Log(QZWLOG_INFO, "(0x%p): MethodExecuteRecv TCP this:%p, pCommandClient->Recv() iRet:%d, pCommandClient->iState: %d\n",
      (void*)this, (void*)method, r, commandClient->GetState());
  if (r == -3 || r == 0) return QZWCOMM_EXECUTE_STATE_RECEIVE;
  if (r < 0) {
    Log(QZWLOG_ERROR, "(0x%p): TCP pCommandClient->Recv() return iRet = [%d] \n", (void*)this, r);
    FinishMethod(method, r == -2 ? QZWCOMM_RESULT_TIMEOUT : QZWCOMM_RESULT_NETWORK, 0);
    return QZWCOMM_EXECUTE_STATE_DONE;
  }
  stream.recvLength += r;
  // The reply's end is found from the JSON itself: after each piece, everything received so far is
  // checked for a closed object.
  if (IsJsonObjectComplete(buffer, stream.recvLength) != 1) return QZWCOMM_EXECUTE_STATE_RECEIVE;
  buffer[stream.recvLength] = '\0';
  // Points into the shared buffer, not to a copy, so it must be parsed before another method is
  // created.
  method->response = buffer;
  return QZWCOMM_EXECUTE_STATE_PARSE;
}

int QZWCOMMUNICATION::RingRecv(CommMethod* method) {
  int r = SysbufferRecv(&sysbuffer, buffer);
  // The ring hands over a whole reply or none, so there is no partial length to keep as in
  // TcpRecv.
  if (r > 0) {
    method->response = buffer;
    return QZWCOMM_EXECUTE_STATE_PARSE;
  }
  if (r == -2) {
    Log(QZWLOG_ERROR, "(0x%p): SysbufferClient recv timeout in [Request][%d]\n", (void*)this, method->iCommID);
    FinishMethod(method, QZWCOMM_RESULT_TIMEOUT, 0);
    return QZWCOMM_EXECUTE_STATE_DONE;
  }
  // Reached while the wait lasts and also after an oversized reply was dropped; the method then
  // keeps waiting for another.
  return QZWCOMM_EXECUTE_STATE_RECEIVE;
}

// ---- Media stream ----

int QZWCOMMUNICATION::StreamRecvTick() {
  if (stream.recvMode != QZWCOMM_RECV_MODE_STREAM) return 0;
  int result = 0;
  // A missing ring is treated as a failed receive, which ends the stream instead of leaving it
  // armed.
  int r = stream.ring != nullptr ? stream.client.RecvToRing(stream.ring) : -1;
  // A call that brought no data still checks the fill level, as the ring may already hold enough.
  if (r >= 0 || r == -3) {
    if (stream.ring != nullptr && ByteRingUsed(stream.ring) >= stream.expected) {
      stream.recvMode = QZWCOMM_RECV_MODE_COMMAND;
      result = QZWCOMM_RESULT_TRANSFER_DONE;
    }
  } else if (r == -5) {
    Log(QZWLOG_ERROR, "(0x%p): recv tcp data client buffer full, outside need to resume the data\n", (void*)this);
    // The stream mode stays on, so ticks resume once the owner has drained the ring. Each tick
    // that finds it full posts this result again.
    result = QZWCOMM_RESULT_RING_FULL;
  } else {
    stream.recvMode = QZWCOMM_RECV_MODE_COMMAND;
    Log(QZWLOG_ERROR, "(0x%p): Faild to recv tcp data client %d\n", (void*)this, r);
    result = QZWCOMM_RESULT_TIMEOUT;
  }
  if (result != 0) PostResult(stream.commId, stream.outQueue, result, 0);
  return result;
}

// ---- Ring channel ----

int QZWCOMMUNICATION::SysbufferSend(SysbufferClient* client, int commId, const char* text, int length) {
  if (client == nullptr || text == nullptr || length < 0) return -1;
  if (client->requestRing == nullptr) return -2;  // no peer: the wait could never end
  // A frame is a four-byte id, the text and a NUL, so 10 characters need 15 bytes. Checking the
  // whole size first keeps half a frame from being written when space is short.
  if (ByteRingSpace(client->requestRing) < 4 + length + 1) return RingWait(client);
  // Ends the current wait, so the next one gets its full time-out.
  client->waitStart = -1;
  if (ByteRingWriteU32BE((uint32_t)commId, client->requestRing) < 0) return -1;
  int r = ByteRingWrite(text, length, client->requestRing);
  if (r < 0) return r;
  static const char kNul = '\0';
  return ByteRingWrite(&kNul, 1, client->requestRing) < 0 ? -1 : 0;
}

int QZWCOMMUNICATION::SysbufferRecv(SysbufferClient* client, char* out) {
  if (client == nullptr || out == nullptr) return -1;
  // Without a ring no reply can come, so the time-out code is returned at once and RingRecv
  // finishes the method.
  if (client->replyRing == nullptr) return -2;
  int nul = FindNul(client->replyRing, 0);
  if (nul < 0) return RingWait(client);
  client->waitStart = -1;
  // The offset counts from 0, so a NUL at 9 means a reply of 10 bytes with its terminator.
  if (nul + 1 > QZWCOMM_BUFFER_SIZE) {
    // Cannot be held: dropped whole, so the next reply starts in step.
    Log(QZWLOG_ERROR, "(0x%p): SysbufferClient reply of %d bytes dropped\n", (void*)this, nul + 1);
    ByteRingSkip(nul + 1, client->replyRing);
    return -1;
  }
  // Peeking leaves the reply in the ring; it is removed only after the copy has succeeded.
  int n = ByteRingPeekString(out, QZWCOMM_BUFFER_SIZE, client->replyRing);
  if (n <= 0) return -1;
  ByteRingSkip(n, client->replyRing);
  return n;
}

int QZWCOMMUNICATION::SysbufferReadNotification(SysbufferClient* client, int* valueOut, char* textOut) {
  if (client == nullptr || client->notificationRing == nullptr || textOut == nullptr) return -1;
  ByteRing* ring = client->notificationRing;
  // Five bytes are the smallest notification: the four-byte value and the NUL of an empty text.
  if (ByteRingUsed(ring) < 5) return -1;
  // The search skips the value, whose own zero bytes would look like the end of the text: 1 is
  // stored as 00 00 00 01.
  int nul = FindNul(ring, 4);
  if (nul < 0) return -1;  // the text is not complete yet
  uint32_t value = 0;
  // Consumed only now that the full text is known to be there; taking it earlier would leave the
  // text without its value.
  ByteRingReadU32BE(&value, ring);
  // The text's size with its NUL: a NUL at offset 9 gives 6 bytes, five characters and the
  // terminator.
  int length = nul - 4 + 1;
  if (length > QZWCOMM_PUSH_BUFFER_SIZE) {
    Log(QZWLOG_ERROR, "(0x%p): SysbufferClient notification of %d bytes dropped\n", (void*)this, length);
    // The value is already out of the ring, so skipping the text alone brings the next
    // notification to the front.
    ByteRingSkip(length, ring);
    return -1;
  }
  // Copies the terminator too; textOut must have room for QZWCOMM_PUSH_BUFFER_SIZE bytes, as its
  // size is not passed in.
  ByteRingRead(textOut, length, ring);
  if (valueOut != nullptr) *valueOut = (int)value;
  return 0;
}
