// QZ_HTTPCLIENT: the steps of an exchange (sending, streaming, reading on
// to the end of the response), closing and polling.
#include <string.h>

#include "vms-libs/runtime/http_client.h"
#include "vms-libs/runtime/http_client_internal.h"
#include "vms-libs/runtime/tcp_client.h"
#include "vms-libs/util/byte_ring.h"
#include "vms-libs/util/util_text_copy.h"

using namespace qzhttp;

// One call can finish the head, send a first piece of the body and read, because the blocks run in
// sequence, not as alternatives. With a 900-byte head of which Send takes 600, the call returns
// 600; the next sends the other 300 from offset 600 and goes straight on to reading.
int QZ_HTTPCLIENT::Process(char* buffer, int size, int* outLength) {
  if (outLength != nullptr) *outLength = 0;
  if (sendState == HTTP_SEND_IDLE && recvState == HTTP_RECV_IDLE) return 0;  // nothing under way: never "call again"
  int result = NET_AGAIN;
  if (sendState == HTTP_SEND_PREPARED) {
    const char* data = overflowBuffer != nullptr ? overflowBuffer : headBuffer;
    int n = transport->Send(data + sent, total - sent);
    if (n >= 0) {
      sent += n;
      result = n;
      if (sent >= total) {
        // Only now may the buffer go: until the last byte is sent, each call reads from it at
        // offset sent.
        FreeOverflow();
        // A deferred body waits here in HTTP_SEND_IDLE, and ReceiveStep starts streaming once the
        // first response is complete. PUT streams at once even when deferBody is set.
        SetSendState((bodyRing != nullptr && (deferBody == 0 || method == QZ_HTTP_PUT)) ? HTTP_SEND_STREAMING
                                                                                         : HTTP_SEND_IDLE);
        if (bodyRing != nullptr) result = NET_AGAIN;
        if (recvState == HTTP_RECV_IDLE) SetRecvState(HTTP_RECV_HEAD);
      }
    } else if (n != NET_AGAIN) {
      // Asked before any state changes, so a replay starts from the request as it stands.
      if (CanReplay()) return Replay();
      SetSendState(HTTP_SEND_IDLE);
      if (recvState != HTTP_RECV_IDLE) return NET_HTTP_SEND_FAILED;
      result = n;
    }
  }
  if (sendState == HTTP_SEND_STREAMING && bodyRing != nullptr) {
    int n = chunkedBody_ ? SendChunkedBodyStep() : SendBodyStep();
    if (n >= 0 || n == NET_AGAIN) {
      // Body byte counts are hidden from the caller: a step that sent 0 bytes would otherwise read
      // as "done".
      result = NET_AGAIN;
    } else {
      SetSendState(HTTP_SEND_IDLE);
      if (recvState != HTTP_RECV_IDLE) return NET_HTTP_SEND_FAILED;
      result = n;
    }
  }
  if (recvState == HTTP_RECV_HEAD || recvState == HTTP_RECV_BODY) {
    return ReceiveStep(buffer, size, outLength, false);
  }
  return result;
}

// A deferred body streams on after its response: the exchange goes on, and
// a further response may follow on the stream.
int QZ_HTTPCLIENT::StreamContinues() const {
  return (bodyRing != nullptr && deferBody != 0 && method != QZ_HTTP_PUT &&
          transport->GetState() == TCP_STATE_CONNECTED)
             ? 1
             : 0;
}

// The head length and fill return to zero so the next response is parsed from the start of the
// buffer, and the zero start time keeps the deadline from running before its first byte.
void QZ_HTTPCLIENT::ExpectNextResponse() {
  headLength = 0;
  fill = 0;
  responseStartMs_ = 0;
  SetReceivePhase(false);
  SetRecvState(HTTP_RECV_HEAD);
}

// One step of reading a response. A complete one ends the exchange (0),
// unless a deferred body streams on; on a raw stream (nextOnStream) the
// client then reads the next response.
int QZ_HTTPCLIENT::ReceiveStep(char* buffer, int size, int* outLength, bool nextOnStream) {
  int count = 0;
  // The caller's buffer is used only when its size and outLength come with it; otherwise ReadStep
  // gets null and 0.
  int useCaller = (buffer != nullptr && size > 0 && outLength != nullptr) ? 1 : 0;
  int r = ReadStep(useCaller ? buffer : nullptr, useCaller ? size : 0, &count);
  // Set before the result is examined, so bytes may be delivered together with NET_AGAIN or an
  // error.
  if (outLength != nullptr) *outLength = count;
  if (r == 0) {
    if (nextOnStream) {
      ExpectNextResponse();
      // Here 0 means one response is complete, while the client stays in HTTP_RECV_HEAD and IsBusy
      // remains 1.
      return 0;
    }
    if (StreamContinues()) {
      if (sendState == HTTP_SEND_IDLE) SetSendState(HTTP_SEND_STREAMING);
      ExpectNextResponse();
      return NET_AGAIN;
    }
    if (bodyRing != nullptr && sendState != HTTP_SEND_IDLE) {
      // Answered before the whole body went: the server read part of it,
      // so the connection is out of step.
      if (ByteRingUsed(bodyRing) > 0 || frameSent_ < frameLength_ || chunkLeft_ > 0) transport->Close();
      SetSendState(HTTP_SEND_IDLE);
    }
    SetRecvState(HTTP_RECV_IDLE);
    return 0;
  }
  if (r != NET_AGAIN && recvState != HTTP_RECV_IDLE) SetRecvState(HTTP_RECV_IDLE);
  return r;
}

// Sends the ring's bytes exactly as queued, with no prepared head and no chunk framing, then
// reads.
int QZ_HTTPCLIENT::ProcessStream(char* buffer, int size, int* outLength) {
  if (outLength != nullptr) *outLength = 0;
  int result = NET_AGAIN;
  if ((sendState == HTTP_SEND_PREPARED || sendState == HTTP_SEND_STREAMING) && bodyRing != nullptr && ByteRingUsed(bodyRing) > 0) {
    // Only the unwrapped run is offered. With 300 bytes used and 100 of them before the ring's
    // end, one call sends at most 100 and the wrapped 200 wait for a later one.
    int cu = ByteRingContiguousUsed(bodyRing);
    int n = transport->Send(ByteRingReadPointer(bodyRing), cu);
    if (n >= 0) {
      ByteRingSkip(n, bodyRing);
      if (recvState == HTTP_RECV_IDLE) SetRecvState(HTTP_RECV_HEAD);
      result = NET_AGAIN;
    } else if (n != NET_AGAIN) {
      SetSendState(HTTP_SEND_IDLE);
      if (recvState != HTTP_RECV_IDLE) return NET_HTTP_SEND_FAILED;
      result = n;
    }
  }
  if (recvState == HTTP_RECV_HEAD || recvState == HTTP_RECV_BODY) return ReceiveStep(buffer, size, outLength, true);
  return result;
}

int QZ_HTTPCLIENT::Close() {
  SetRecvState(HTTP_RECV_IDLE);
  SetSendState(HTTP_SEND_IDLE);
  digestTried = 0;
  char ip[52] = {0};
  // The address is fetched before the transport closes; an empty one leaves the earlier peerIp in
  // place.
  transport->GetConnectedIp(ip);
  if (ip[0] != '\0') UtilCopyText(peerIp, sizeof(peerIp), ip);
  transport->Close();
  return 0;
}

// ---------------------------------------------------------------------------
// Polling

int QZ_HTTPCLIENT::GetPollFlags() {
  int flags = 1;
  // bodyEnding_ counts even with an empty ring, since the last chunk must still go out.
  if ((sendState == HTTP_SEND_PREPARED && sent < total) ||
      (sendState == HTTP_SEND_STREAMING && bodyRing != nullptr &&
       (ByteRingUsed(bodyRing) > 0 || frameSent_ < frameLength_ || bodyEnding_))) {
    flags |= 2;
  }
  if (transport->GetPollFlags() & 4) flags |= 4;
  return flags;
}

int QZ_HTTPCLIENT::FillFdSets(PlatSocketSet* readSet, PlatSocketSet* writeSet,
                              PlatSocketSet* errorSet) {
  PlatSocket s = transport->GetSocket();
  if (s == PLAT_INVALID_SOCKET) return NET_ERROR;
  int flags = GetPollFlags();
  // The mask 5 is bit 1 or bit 4.
  if (readSet != nullptr && (flags & 5)) PlatSocketSetAdd(s, readSet);
  if (writeSet != nullptr && (flags & 2)) PlatSocketSetAdd(s, writeSet);
  if (errorSet != nullptr && flags != 0) PlatSocketSetAdd(s, errorSet);
  return s;
}

