// QZ_HTTPCLIENT: reading responses (the head, the body in each framing, the
// end of an exchange and what becomes of its connection).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "platform/plat_clock.h"
#include "vms-libs/runtime/http_client.h"
#include "vms-libs/runtime/http_client_internal.h"
#include "vms-libs/runtime/tcp_client.h"
#include "vms-libs/util/byte_ring.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

using namespace qzhttp;

namespace {

// How much to read into the response buffer's room: no more than the
// caller's buffer takes, nor, with a ring (where the body bytes go on to),
// than the ring has space for. False when the ring is full.
bool ReadWant(const char* buffer, int size, int room, const ByteRing* ring, int* want) {
  *want = (buffer != nullptr && size < room) ? size : room;
  if (ring != nullptr) {
    int space = ByteRingSpace(ring);
    if (space <= 0) return false;
    if (space < *want) *want = space;
  }
  return true;
}

}  // namespace

// Content-Length of the response: 1 with *out set, 0 when absent, -1 when
// malformed.
int QZ_HTTPCLIENT::ExpectedLength(int64_t* out) {
  const char* cl = responseHeaders[QZ_HTTP_HDR_CONTENT_LENGTH];
  if (cl[0] == '\0') return 0;
  return ParseDecimal(cl, out) == 0 ? 1 : -1;
}

// 1 when the response carries no body whatever its headers say: to HEAD,
// and statuses 1xx, 204 and 304.
int QZ_HTTPCLIENT::NoBodyByStatus() const {
  if (method == QZ_HTTP_HEAD) return 1;
  int code = atoi(statusText);
  return ((code >= 100 && code < 200) || code == 204 || code == 304) ? 1 : 0;
}

// 0 when the server ends the connection after this response: it said
// "Connection: close", or it speaks HTTP/1.0 without "Connection: keep-alive".
int QZ_HTTPCLIENT::ServerKeepsConnection() const {
  const char* c = responseHeaders[QZ_HTTP_HDR_CONNECTION];
  if (strcasecmp(c, "close") == 0) return 0;
  if (strncmp(versionText, "1.0", 3) == 0 && strcasecmp(c, "keep-alive") != 0) return 0;
  return 1;
}

int QZ_HTTPCLIENT::ReadStep(char* buffer, int size, int* outCount) {
  *outCount = 0;
  int64_t limit = ResponseLimitMs();
  if (limit > 0 && responseStartMs_ != 0 &&
      PlatClockMonotonicMs() - responseStartMs_ > static_cast<uint64_t>(limit)) {
    QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): response not complete within %lld ms\n",
           static_cast<void*>(this), static_cast<long long>(limit));
    Close();
    return NET_TIMEOUT;
  }
  int n;
  if (recvState == HTTP_RECV_HEAD) {
    int room = kRespMax - static_cast<int>(fill);
    if (room <= 0) {
      QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): response head too long\n", static_cast<void*>(this));
      Close();
      return NET_ERROR;
    }
    int want;
    if (!ReadWant(buffer, size, room, responseRing, &want)) return NET_BUSY;
    n = transport->Recv(responseBuffer + fill, want);
    // A kept-alive connection the server dropped as the request came: the
    // request goes once more on a new one.
    if ((n == NET_PEER_CLOSED || n == NET_ERROR) && fill == 0 && CanReplay()) return Replay();
    int64_t searched = fill;
    if (n != NET_PEER_CLOSED) {
      if (n <= 0) return n;
      if (responseStartMs_ == 0) {
        // The response has begun: from here only a pause longer than the
        // idle limit ends it, however long it takes as a whole.
        responseStartMs_ = PlatClockMonotonicMs();
        SetReceivePhase(true);
      }
      fill += n;
      responseBuffer[fill] = '\0';
    }
    for (;;) {
      int h = ParseHead(searched);
      searched = 0;  // after a skipped 1xx head the rest is new to the search
      if (h < 0) {
        QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): malformed response head\n", static_cast<void*>(this));
        Close();
        return NET_ERROR;
      }
      if (h == 0) {
        if (n == NET_PEER_CLOSED) break;  // closed before a complete head: fails below
        return NET_AGAIN;
      }
      int code = atoi(statusText);
      if (code >= 100 && code < 200 && code != 101) {
        // Interim response: drop it and look for the final one.
        memmove(responseBuffer, responseBuffer + h, static_cast<size_t>(fill - h));
        fill -= h;
        responseBuffer[fill] = '\0';
        statusText[0] = '\0';
        ClearResponseHeaders();
        continue;
      }
      headLength = h;
      SetRecvState(HTTP_RECV_BODY);
      chunkRemaining = 0;
      chunkDecoded = 0;
      chunkState = 0;
      trailerBytes_ = 0;
      int first = static_cast<int>(fill - headLength);
      int chunked = IsChunked(responseHeaders[QZ_HTTP_HDR_TRANSFER_ENCODING]);
      int64_t expect = 0;
      int hasLength = chunked ? 0 : ExpectedLength(&expect);
      // What came past the response's framing is not its body (and leaves
      // the connection out of step).
      int64_t keep = NoBodyByStatus() ? 0 : (hasLength == 1 ? expect : first);
      if (!chunked && first > keep) {
        surplus_ = 1;
        first = static_cast<int>(keep);
        fill = headLength + first;
        responseBuffer[fill] = '\0';
      }
      int code3xx = code >= 300 && code < 400 && code != 304;
      if (first > 0 && !chunked && !code3xx) {
        if (responseRing != nullptr) {
          if (ByteRingWrite(responseBuffer + headLength, first, responseRing) != 0) {
            QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): response ring full\n", static_cast<void*>(this));
            Close();
            return NET_BUSY;
          }
        } else if (buffer != nullptr) {
          memcpy(buffer, responseBuffer + headLength, static_cast<size_t>(first));
        }
      }
      *outCount = chunked ? 0 : first;
      // A deferred body starts once a response head is in.
      if (bodyRing != nullptr && sendState == HTTP_SEND_IDLE && deferBody != 0 && method != QZ_HTTP_PUT &&
          !(chunkedBody_ && lastChunkStaged_)) {
        SetSendState(HTTP_SEND_STREAMING);
      }
      break;
    }
    if (headLength == 0) {
      // The connection ended before a complete head.
      QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): http pcStatusCode is [%s]\n", static_cast<void*>(this),
             statusText);
      Close();
      return NET_ERROR;
    }
    return AfterData(n == NET_PEER_CLOSED ? NET_PEER_CLOSED : 1, buffer, size, outCount);
  }
  // Body.
  if (NoBodyByStatus()) return AfterData(1, buffer, size, outCount);
  int chunked = IsChunked(responseHeaders[QZ_HTTP_HDR_TRANSFER_ENCODING]);
  int64_t expect = 0;
  int hasLength = chunked ? 0 : ExpectedLength(&expect);
  if (responseRing != nullptr && !chunked) {
    if (ByteRingContiguousSpace(responseRing) <= 0) return NET_BUSY;
    n = transport->RecvToRing(responseRing);
    if (n > 0) fill += n;
  } else if (chunked) {
    int room = kRespMax - static_cast<int>(fill);
    if (room <= 0) {
      QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): no availiable buffer, size:%d\n", static_cast<void*>(this),
             room);
      Close();
      return NET_NO_BUFFER;
    }
    int want;
    if (!ReadWant(buffer, size, room, responseRing, &want)) return NET_BUSY;
    n = transport->Recv(responseBuffer + fill, want);
    if (n > 0) fill += n;
  } else {
    char* target = buffer;
    int want = size;
    if (target == nullptr) {
      target = responseBuffer + fill;
      want = kRespMax - static_cast<int>(fill);
    }
    // Never read past the body: the next response on the connection follows.
    if (hasLength == 1 && expect - (fill - headLength) < want) {
      want = static_cast<int>(expect - (fill - headLength));
    }
    if (want <= 0) {
      QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): no availiable buffer, size:%d\n", static_cast<void*>(this),
             want);
      Close();
      return NET_NO_BUFFER;
    }
    n = transport->Recv(target, want);
    if (n > 0) {
      fill += n;
      if (buffer == nullptr) responseBuffer[fill] = '\0';
    }
  }
  if (n > 0) {
    *outCount = n;
  } else if (n != NET_PEER_CLOSED) {
    return n;
  }
  return AfterData(n, buffer, size, outCount);
}

// The response logic after a receive (n > 0 data, NET_PEER_CLOSED).
int QZ_HTTPCLIENT::AfterData(int n, char* buffer, int size, int* outCount) {
  int code = 0;
  GetStatusCode(&code, nullptr);
  if (code >= 300 && code <= 399 && code != 304) {
    *outCount = 0;
    return Redirect();
  }
  if (!((code >= 200 && code <= 299) || code == 401 || code == 304)) {
    Close();
    QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): http pcStatusCode is [%s]\n", static_cast<void*>(this),
           statusText);
    return NET_ERROR;
  }
  if (NoBodyByStatus()) return Finish(n, buffer, size, *outCount);
  if (IsChunked(responseHeaders[QZ_HTTP_HDR_TRANSFER_ENCODING])) {
    if (n == NET_PEER_CLOSED) {
      // The connection ended inside a chunked body: it is incomplete.
      if (chunkState == 4) return Finish(n, buffer, size, *outCount);
      QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): http ChunkParse failed\n", static_cast<void*>(this));
      Close();
      return NET_ERROR;
    }
    char* data = responseBuffer + headLength + chunkDecoded;
    int length = static_cast<int>(fill - headLength - chunkDecoded);
    int decoded = 0;
    int rest = 0;
    int r = ChunkDecode(data, length, &decoded, &rest);
    if (r == NET_ERROR) {
      QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): http ChunkParse failed\n", static_cast<void*>(this));
      Close();
      return NET_ERROR;
    }
    if (buffer == nullptr && responseRing == nullptr) {
      chunkDecoded += decoded;
      fill = headLength + chunkDecoded + rest;
      responseBuffer[fill] = '\0';
      *outCount = decoded;
    } else {
      if (responseRing != nullptr) {
        if (decoded > 0 && ByteRingWrite(data, decoded, responseRing) != 0) {
          QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): response ring full\n", static_cast<void*>(this));
          Close();
          return NET_BUSY;
        }
      } else {
        memcpy(buffer, data, static_cast<size_t>(decoded));
      }
      *outCount = decoded;
      memmove(responseBuffer + headLength, data + decoded, static_cast<size_t>(rest));
      chunkDecoded = 0;
      fill = headLength + rest;
    }
    if (r == NET_AGAIN) return NET_AGAIN;
    return Finish(n, buffer, size, *outCount);
  }
  int64_t expect = 0;
  int hasLength = ExpectedLength(&expect);
  if (hasLength < 0) {
    QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): malformed Content-Length\n", static_cast<void*>(this));
    Close();
    return NET_ERROR;
  }
  if (hasLength == 1) {
    if (fill - headLength >= expect) return Finish(n, buffer, size, *outCount);
    if (n == NET_PEER_CLOSED) {
      // Closed before Content-Length bytes arrived: the body is cut short.
      QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): connection closed inside the body\n",
             static_cast<void*>(this));
      Close();
      return NET_ERROR;
    }
    return NET_AGAIN;
  }
  if (n == NET_PEER_CLOSED) return Finish(n, buffer, size, *outCount);
  return NET_AGAIN;
}

int QZ_HTTPCLIENT::Finish(int n, char* buffer, int size, int outCount) {
  int code = 0;
  GetStatusCode(&code, nullptr);
  if (code == 401) {
    if (!digestTried) return NET_HTTP_AUTH_REQUIRED;
    Close();
    QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): http auth failed\n", static_cast<void*>(this));
    return NET_HTTP_AUTH_FAILED;
  }
  if (responseRing == nullptr) {
    if (buffer != nullptr) {
      if (outCount < size) buffer[outCount] = '\0';
    } else {
      responseBuffer[fill] = '\0';
    }
  }
  if (keepAlive == 0) {
    Close();
  } else {
    if (n == NET_PEER_CLOSED) {
      Close();
      return NET_PEER_CLOSED;
    }
    if (surplus_ || !ServerKeepsConnection()) {
      char ip[48] = {0};
      transport->GetConnectedIp(ip);
      UtilCopyText(peerIp, sizeof(peerIp), ip);
      transport->Close();
      QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): http get connect close from server, close the socket\n",
             static_cast<void*>(this));
    }
  }
  return 0;
}
