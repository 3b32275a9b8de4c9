// QZ_HTTPCLIENT: multipart bodies and raw streams over the body ring.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "vms-libs/runtime/http_client.h"
#include "vms-libs/runtime/http_client_internal.h"
#include "vms-libs/runtime/tcp_client.h"
#include "vms-libs/util/byte_ring.h"
#include "vms-libs/util/qzwlog.h"

using namespace qzhttp;

// ---------------------------------------------------------------------------
// Multipart bodies and raw streams

int QZ_HTTPCLIENT::BuildPartHead(char* out, const char* boundary, int length) {
  // BuildPartHead returns the head's length, which Append keeps in len. WritePart and
  // WritePartFromRing use it for their space check, and QueuePartHead goes on appending from it.
  int len = 0;
  if (Append(out, QZ_HTTP_HEAD_SIZE, &len, "--%s\r\n", boundary) != 0) return NET_ERROR;
  for (int i = 0; i < QZ_HTTP_HEADER_COUNT; ++i) {
    // An empty slot means the header is not set; it is left out rather than sent with an empty
    // value.
    if (requestHeaders[i][0] == '\0') continue;
    if (Append(out, QZ_HTTP_HEAD_SIZE, &len, "%s: %s\r\n", QZ_HTTP_HEADER_NAMES[i], requestHeaders[i]) != 0) {
      return NET_ERROR;
    }
  }
  if (Append(out, QZ_HTTP_HEAD_SIZE, &len, "Content-Length: %d\r\n\r\n", length) != 0) return NET_ERROR;
  return len;
}

// A part goes into the ring whole or not at all: the space for head, data and closing CRLF is
// checked before the first write. With a 120-byte head and 1000 bytes of data, 1122 must be free.
// NET_BUSY leaves the ring as it was, so the same call can be repeated once the ring has drained.
int QZ_HTTPCLIENT::WritePart(const char* boundary, const void* data, int length) {
  if (bodyRing == nullptr) return NET_ERROR;
  char head[QZ_HTTP_HEAD_SIZE];
  int h = BuildPartHead(head, boundary, length);
  if (h < 0 || length < 0) return NET_ERROR;
  if (ByteRingSpace(bodyRing) < h + length + 2) return NET_BUSY;
  ByteRingWrite(head, h, bodyRing);
  ByteRingWrite(data, length, bodyRing);
  ByteRingWrite("\r\n", 2, bodyRing);
  return 0;
}

// Both rings are checked before any write. Too little data in source is NET_ERROR, while too
// little room in bodyRing is NET_BUSY, which the caller can retry.
int QZ_HTTPCLIENT::WritePartFromRing(const char* boundary, ByteRing* source, int length) {
  if (bodyRing == nullptr || source == nullptr) return NET_ERROR;
  char head[QZ_HTTP_HEAD_SIZE];
  int h = BuildPartHead(head, boundary, length);
  if (h < 0 || length < 0 || ByteRingUsed(source) < length) return NET_ERROR;
  if (ByteRingSpace(bodyRing) < h + length + 2) return NET_BUSY;
  ByteRingWrite(head, h, bodyRing);
  ByteRingCopy(source, length, bodyRing);
  ByteRingWrite("\r\n", 2, bodyRing);
  return 0;
}

// Uses headBuffer instead of the ring, so it is refused while a prepared send is pending: those
// bytes would be overwritten. length goes into Content-Length as given and is not derived from
// text.
int QZ_HTTPCLIENT::QueuePartHead(const char* boundary, const char* text, int length) {
  if (sendState == HTTP_SEND_PREPARED) {
    QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): Current state is sending, send request error\n",
           static_cast<void*>(this));
    return NET_BUSY;
  }
  int len = BuildPartHead(headBuffer, boundary, length);
  if (len < 0 || Append(headBuffer, QZ_HTTP_HEAD_SIZE, &len, "%s\r\n", text != nullptr ? text : "") != 0) {
    return NET_ERROR;
  }
  FreeOverflow();
  // total and sent describe what is in headBuffer, so they are set before the state says that a
  // send is prepared.
  total = len;
  sent = 0;
  SetSendState(HTTP_SEND_PREPARED);
  return 0;
}

// The bytes are copied, so the caller may reuse data at once. At most QZ_HTTP_HEAD_SIZE bytes are
// taken, and total holds the number queued.
int QZ_HTTPCLIENT::QueueRaw(const void* data, int length) {
  if (sendState == HTTP_SEND_PREPARED) {
    QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): Current state is sending, send request error\n",
           static_cast<void*>(this));
    return NET_BUSY;
  }
  if (data == nullptr || length < 0) return NET_ERROR;
  if (length > QZ_HTTP_HEAD_SIZE) length = QZ_HTTP_HEAD_SIZE;
  FreeOverflow();
  memcpy(headBuffer, data, static_cast<size_t>(length));
  total = length;
  sent = 0;
  SetSendState(HTTP_SEND_PREPARED);
  return 0;
}

int QZ_HTTPCLIENT::WriteRequestToRing(int m, const char* target, const char* body) {
  if (bodyRing == nullptr) return NET_ERROR;
  int len = BuildRequestHead(m, target);
  if (len < 0) return NET_ERROR;
  int bodyLen = body != nullptr ? static_cast<int>(strlen(body)) : 0;
  // A Content-Length set by the caller wins; one is computed only for a non-empty body with that
  // slot empty.
  if (bodyLen > 0 && requestHeaders[QZ_HTTP_HDR_CONTENT_LENGTH][0] == '\0' &&
      Append(headBuffer, QZ_HTTP_HEAD_SIZE, &len, "Content-Length: %d\r\n", bodyLen) != 0) {
    return NET_ERROR;
  }
  // BuildRequestHead leaves the head open so that lines can still be added; this blank line closes
  // it.
  if (Append(headBuffer, QZ_HTTP_HEAD_SIZE, &len, "\r\n") != 0) return NET_ERROR;
  if (ByteRingSpace(bodyRing) < len + bodyLen) return NET_BUSY;
  ByteRingWrite(headBuffer, len, bodyRing);
  if (bodyLen > 0) ByteRingWrite(body, bodyLen, bodyRing);
  return 0;
}

// Needs the head and its blank line to fit in one contiguous stretch of the ring. The result is
// everything the ring then holds, including bytes that were there before, not just the head's
// length.
int QZ_HTTPCLIENT::WriteHeadToRing(const char* target, ByteRing* ring) {
  if (ring == nullptr) return NET_ERROR;
  int len = BuildRequestHead(QZ_HTTP_POST, target);
  if (len < 0 || ByteRingContiguousSpace(ring) < len + 2) return NET_ERROR;
  ByteRingWrite(headBuffer, len, ring);
  ByteRingWrite("\r\n", 2, ring);
  return ByteRingUsed(ring);
}

int QZ_HTTPCLIENT::ReadResponseToRing(ByteRing* ring) {
  if (ring == nullptr) return NET_ERROR;
  int space = ByteRingContiguousSpace(ring);
  if (space <= 0) {
    QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): pSYSBuffer is full, recv failed\n", static_cast<void*>(this));
    return NET_NO_BUFFER;
  }
  int count = 0;
  // Reads straight into the ring's memory, so one call takes no more than the contiguous free
  // space. The bytes count only once committed, and that happens even when r reports an error, so
  // data that arrived before a failure is kept.
  int r = ReadStep(reinterpret_cast<char*>(ByteRingWritePointer(ring)), space, &count);
  if (count > 0) ByteRingCommitWrite(count, ring);
  if (r == 0 || r == NET_AGAIN) return count;
  if (r < 0) SetRecvState(HTTP_RECV_IDLE);
  return r;
}

int QZ_HTTPCLIENT::ReadResponseInternal() {
  int count = 0;
  return ReadStep(nullptr, 0, &count);
}

// With out null only the length is returned, so a caller can size its buffer first. No NUL is
// added.
int QZ_HTTPCLIENT::CopyResponse(char* out, int whole) {
  int len = GetResponseLength(whole);
  if (out != nullptr && len > 0) memcpy(out, GetResponseData(whole), static_cast<size_t>(len));
  return len;
}

int QZ_HTTPCLIENT::Connect() { return transport->Connect(); }
int QZ_HTTPCLIENT::CloseTransport() { return transport->Close(); }

int QZ_HTTPCLIENT::GetLocalAddress(char* out, int size, int* outPort) {
  return transport->GetLocalAddress(out, size, outPort);
}

// Clears what the last exchange left behind. CanReplay and CanReuseConnection judge by headLength,
// fill and chunkState, so stale values here would mislead them. No call is made on transport.
int QZ_HTTPCLIENT::ResetState() {
  deferBody = 0;
  chunkRemaining = chunkDecoded = chunkState = 0;
  trailerBytes_ = 0;
  SetRecvState(HTTP_RECV_IDLE);
  digestTried = 0;
  keepAlive = 0;
  headLength = 0;
  fill = 0;
  SetSendState(HTTP_SEND_IDLE);
  FreeOverflow();
  peerIp[0] = '\0';
  return 0;
}


// ---------------------------------------------------------------------------
// Streamed request bodies

// The ring's readable bytes up to its end, as they are.
int QZ_HTTPCLIENT::SendBodyStep() {
  int cu = ByteRingContiguousUsed(bodyRing);
  if (cu <= 0) return NET_AGAIN;
  int n = transport->Send(ByteRingReadPointer(bodyRing), cu);
  // Only what Send accepted is skipped, so the rest goes out on a later call, as do bytes beyond
  // the ring's wrap.
  if (n > 0) ByteRingSkip(n, bodyRing);
  return n;
}

// Stages a short piece of chunk framing. frameSent_ below frameLength_ means that it is still
// going out. Text that does not fit is refused before either field changes.
int QZ_HTTPCLIENT::StageFrame(const char* fmt, int value) {
  int n = snprintf(frame_, sizeof(frame_), fmt, value);
  if (n < 0 || n >= static_cast<int>(sizeof(frame_))) return NET_ERROR;
  frameLength_ = n;
  frameSent_ = 0;
  return 0;
}

// One send of a chunked body: a chunk's size line, its data from the ring,
// its CRLF, and once EndStreamBody was called and the ring is drained, the
// last chunk. The body is complete when that has gone.
int QZ_HTTPCLIENT::SendChunkedBodyStep() {
  // The previous piece is out, so the next is chosen. With 300 contiguous bytes, "12c\r\n" is
  // staged and chunkLeft_ becomes 300; later calls send the data, then the CRLF.
  if (frameSent_ >= frameLength_ && chunkLeft_ == 0) {
    if (chunkTrailer_) {
      chunkTrailer_ = 0;
      StageFrame("\r\n", 0);
    } else {
      int cu = ByteRingContiguousUsed(bodyRing);
      if (cu > 0) {
        if (StageFrame("%x\r\n", cu) != 0) return NET_ERROR;
        chunkLeft_ = cu;
        chunkTrailer_ = 1;
      } else if (bodyEnding_) {
        // Reached only with the ring empty, so data written before EndStreamBody still goes first.
        bodyEnding_ = 0;
        lastChunkStaged_ = 1;
        StageFrame("0\r\n\r\n", 0);
      } else {
        return NET_AGAIN;  // the caller has not written more yet
      }
    }
  }
  // Framing goes before data: chunkLeft_ is already set while the size line is still being sent.
  if (frameSent_ < frameLength_) {
    int n = transport->Send(frame_ + frameSent_, frameLength_ - frameSent_);
    if (n < 0) return n;
    frameSent_ += n;
    if (frameSent_ >= frameLength_ && lastChunkStaged_) SetSendState(HTTP_SEND_IDLE);
    return NET_AGAIN;
  }
  int cu = ByteRingContiguousUsed(bodyRing);
  // Capped at chunkLeft_, because bytes added to the ring after the size line went out belong to
  // the next chunk.
  int n = transport->Send(ByteRingReadPointer(bodyRing), cu < chunkLeft_ ? cu : chunkLeft_);
  if (n < 0) return n;
  ByteRingSkip(n, bodyRing);
  chunkLeft_ -= n;
  return NET_AGAIN;
}

int QZ_HTTPCLIENT::EndStreamBody() {
  if (!chunkedBody_ || bodyRing == nullptr || lastChunkStaged_) return NET_ERROR;
  bodyEnding_ = 1;
  return 0;
}
