// QZ_HTTPCLIENT: reading responses (head parsing, bodies, chunked decoding).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "vms-libs/runtime/http_client.h"
#include "vms-libs/runtime/http_client_internal.h"
#include "vms-libs/runtime/tcp_client.h"
#include "vms-libs/util/byte_ring.h"
#include "vms-libs/util/hex_codec.h"
#include "vms-libs/util/qzwlog.h"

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

// ---------------------------------------------------------------------------
// Response head

int QZ_HTTPCLIENT::ClearResponseHeaders() {
  for (auto& h : responseHeaders) h[0] = '\0';
  return 0;
}

// Length of the head through its blank line, 0 while incomplete, -1 when
// malformed.
int QZ_HTTPCLIENT::ParseHead() {
  const char* buf = responseBuffer;
  const char* end = FindBytes(buf, fill, "\r\n\r\n");
  if (end == nullptr) return 0;
  int len = static_cast<int>(end - buf) + 4;
  if (strncmp(buf, "HTTP/", 5) != 0) return NET_ERROR;
  // Status line: "HTTP/" version SP status [SP reason].
  const char* p = buf + 5;
  const char* lineEnd = static_cast<const char*>(memchr(buf, '\r', static_cast<size_t>(len)));
  size_t n = strcspn(p, " \t\r");
  if (p + n > lineEnd) return NET_ERROR;
  CopyTextTruncated(versionText, sizeof(versionText), "");
  snprintf(versionText, sizeof(versionText), "%.*s", static_cast<int>(n < 1023 ? n : 1023), p);
  p += n;
  while (*p == ' ' || *p == '\t') ++p;
  n = strcspn(p, " \t\r");
  if (n == 0 || p + n > lineEnd) return NET_ERROR;
  snprintf(statusText, sizeof(statusText), "%.*s", static_cast<int>(n < 1023 ? n : 1023), p);
  ClearResponseHeaders();
  const char* line = lineEnd + 2;
  const char* headEnd = buf + len - 2;  // the blank line
  while (line < headEnd) {
    const char* eol = static_cast<const char*>(memchr(line, '\r', static_cast<size_t>(headEnd - line)));
    if (eol == nullptr) eol = headEnd;
    const char* colon = static_cast<const char*>(memchr(line, ':', static_cast<size_t>(eol - line)));
    // Lines without a colon, folded lines and over-long names are skipped.
    if (colon != nullptr && colon > line && line[0] != ' ' && line[0] != '\t' &&
        colon - line <= kNameMax) {
      char name[kNameMax + 1];
      memcpy(name, line, static_cast<size_t>(colon - line));
      name[colon - line] = '\0';
      const char* v = colon + 1;
      while (v < eol && (*v == ' ' || *v == '\t')) ++v;
      int vlen = static_cast<int>(eol - v);
      if (vlen > QZ_HTTP_VALUE_SIZE - 1) vlen = QZ_HTTP_VALUE_SIZE - 1;
      if (strstr(name, "secret-key-id") != nullptr) {
        memcpy(responseHeaders[QZ_HTTP_HDR_SECRET_KEY_ID], v, static_cast<size_t>(vlen));
        responseHeaders[QZ_HTTP_HDR_SECRET_KEY_ID][vlen] = '\0';
      } else {
        for (int i = 0; i < QZ_HTTP_HEADER_COUNT; ++i) {
          if (strcasecmp(name, QZ_HTTP_HEADER_NAMES[i]) == 0) {
            memcpy(responseHeaders[i], v, static_cast<size_t>(vlen));
            responseHeaders[i][vlen] = '\0';
          }
        }
      }
    }
    line = eol + 2;
  }
  return len;
}

int QZ_HTTPCLIENT::GetStatusCode(int* outCode, int* outSubCode) {
  if (outCode == nullptr) {
    QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): param is NULL, get status code error\n",
           static_cast<void*>(this));
    return NET_ERROR;
  }
  char code[QZ_HTTP_VALUE_SIZE];
  CopyTextTruncated(code, sizeof(code), statusText);
  char* cut = strchr(code, '.');
  if (cut == nullptr) cut = strchr(code, '-');
  const char* sub = nullptr;
  if (cut != nullptr) {
    *cut = '\0';
    sub = cut + 1;
  }
  *outCode = atoi(code);
  if (outSubCode != nullptr && sub != nullptr) *outSubCode = atoi(sub);
  return 0;
}

int QZ_HTTPCLIENT::GetResponseHeader(int index, char* out) {
  if (index < 0 || index >= QZ_HTTP_HEADER_COUNT || out == nullptr) return NET_ERROR;
  if (responseHeaders[index][0] == '\0') return NET_ERROR;
  memcpy(out, responseHeaders[index], strlen(responseHeaders[index]) + 1);
  return 0;
}

char* QZ_HTTPCLIENT::GetResponseData(int whole) {
  return whole ? responseBuffer : responseBuffer + headLength;
}

int QZ_HTTPCLIENT::GetResponseLength(int whole) {
  return static_cast<int>(whole ? fill : fill - headLength);
}

int QZ_HTTPCLIENT::GetContentRange(int64_t* outStart, int64_t* outEnd, int64_t* outTotal) {
  if (outStart == nullptr || outEnd == nullptr || outTotal == nullptr) return NET_ERROR;
  const char* unit = responseHeaders[QZ_HTTP_HDR_ACCEPT_RANGES];
  const char* range = responseHeaders[QZ_HTTP_HDR_CONTENT_RANGE];
  if (unit[0] == '\0' || range[0] == '\0') {
    QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): Response range param, get error\n", static_cast<void*>(this));
    return NET_ERROR;
  }
  const char* at = strstr(range, unit);
  if (at == nullptr) {
    QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): Response range ACCEPT_RANGES, get error\n",
           static_cast<void*>(this));
    return NET_ERROR;
  }
  const char* p = at + strlen(unit);
  if (*p != '\0') ++p;
  const char* dash = strchr(p, '-');
  if (dash == nullptr) {
    QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): Response range -, get error\n", static_cast<void*>(this));
    return NET_ERROR;
  }
  const char* slash = strchr(dash, '/');
  if (slash == nullptr) {
    QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): Response range /, get error\n", static_cast<void*>(this));
    return NET_ERROR;
  }
  *outStart = strtoll(p, nullptr, 10);
  *outEnd = strtoll(dash + 1, nullptr, 10);
  *outTotal = strtoll(slash + 1, nullptr, 10);
  return 0;
}

int QZ_HTTPCLIENT::GetPeerIp(char* out) {
  if (out == nullptr) return NET_ERROR;
  if (peerIp[0] != '\0') {
    CopyTextTruncated(out, sizeof(peerIp), peerIp);
    return 0;
  }
  char ip[48] = {0};
  transport->GetConnectedIp(ip);
  CopyTextTruncated(out, sizeof(peerIp), ip);
  return 0;
}

// ---------------------------------------------------------------------------
// Reading

// Content-Length of the response: 1 with *out set, 0 when absent, -1 when
// malformed.
int QZ_HTTPCLIENT::ExpectedLength(int64_t* out) {
  const char* cl = responseHeaders[QZ_HTTP_HDR_CONTENT_LENGTH];
  if (cl[0] == '\0') return 0;
  return ParseDecimal(cl, out) == 0 ? 1 : NET_ERROR;
}


int QZ_HTTPCLIENT::ReadStep(char* buffer, int size, int* outCount) {
  *outCount = 0;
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
    if (n != NET_PEER_CLOSED) {
      if (n <= 0) return n;
      fill += n;
      responseBuffer[fill] = '\0';
    }
    for (;;) {
      int h = ParseHead();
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
      int first = static_cast<int>(fill - headLength);
      int chunked = IsChunked(responseHeaders[QZ_HTTP_HDR_TRANSFER_ENCODING]);
      int code3xx = code >= 300 && code < 400;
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

// The response logic after a receive (n > 0 data, -4 peer closed).
int QZ_HTTPCLIENT::AfterData(int n, char* buffer, int size, int* outCount) {
  int code = 0;
  GetStatusCode(&code, nullptr);
  if (code >= 300 && code <= 399) {
    *outCount = 0;
    return Redirect();
  }
  if (!((code >= 200 && code <= 299) || code == 401)) {
    Close();
    QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): http pcStatusCode is [%s]\n", static_cast<void*>(this),
           statusText);
    return NET_ERROR;
  }
  if (IsChunked(responseHeaders[QZ_HTTP_HDR_TRANSFER_ENCODING])) {
    if (n == NET_PEER_CLOSED) {
      // The connection ended inside a chunked body: it is incomplete.
      QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): http ChunkParse failed\n", static_cast<void*>(this));
      Close();
      return chunkState == 4 ? 0 : NET_ERROR;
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
    if (fill - headLength >= expect || method == QZ_HTTP_PUT || method == QZ_HTTP_HEAD) {
      return Finish(n, buffer, size, *outCount);
    }
    if (n == NET_PEER_CLOSED) {
      // Closed before Content-Length bytes arrived: the body is cut short.
      QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): connection closed inside the body\n",
             static_cast<void*>(this));
      Close();
      return NET_ERROR;
    }
    return NET_AGAIN;
  }
  if (n == NET_PEER_CLOSED || method == QZ_HTTP_HEAD) return Finish(n, buffer, size, *outCount);
  if (bodyRing != nullptr && sendState == HTTP_SEND_IDLE) SetSendState(HTTP_SEND_STREAMING);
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
    if (strcasecmp(responseHeaders[QZ_HTTP_HDR_CONNECTION], "close") == 0) {
      char ip[48] = {0};
      transport->GetConnectedIp(ip);
      CopyTextTruncated(peerIp, sizeof(peerIp), ip);
      transport->Close();
      QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): http get connect close from server, close the socket\n",
             static_cast<void*>(this));
    }
  }
  if (bodyRing != nullptr) {
    if (sendState == HTTP_SEND_IDLE) SetSendState(HTTP_SEND_STREAMING);
    return NET_AGAIN;
  }
  return 0;
}

int QZ_HTTPCLIENT::ChunkDecode(char* data, int length, int* decoded, int* rest) {
  int in = 0;
  int out = 0;
  int result = NET_AGAIN;
  while (result == NET_AGAIN) {
    int left = length - in;
    if (chunkState == 0 || chunkState == 3) {
      const char* crlf = FindBytes(data + in, left, "\r\n");
      if (crlf == nullptr) {
        if (left > kChunkLineMax) result = NET_ERROR;
        break;
      }
      int lineLen = static_cast<int>(crlf - (data + in));
      if (lineLen > kChunkLineMax) {
        result = NET_ERROR;
        break;
      }
      if (chunkState == 3) {
        in += lineLen + 2;
        if (lineLen == 0) {
          chunkState = 4;  // end of trailers: the body is complete
          result = 0;
        }
        continue;
      }
      int64_t v = 0;
      int digits = 0;
      for (int i = 0; i < lineLen; ++i) {
        int d = HexDigitValue(data[in + i]);
        if (d < 0) break;
        v = v * 16 + d;
        if (v > 0x7fffffff) {
          result = NET_ERROR;
          break;
        }
        ++digits;
      }
      if (result == NET_ERROR) break;
      if (digits == 0) {
        result = NET_ERROR;
        break;
      }
      in += lineLen + 2;
      if (v == 0) {
        chunkState = 3;  // trailer lines up to the blank line
        continue;
      }
      chunkRemaining = static_cast<int>(v);
      chunkState = 1;
    } else if (chunkState == 1) {
      int take = left < chunkRemaining ? left : chunkRemaining;
      memmove(data + out, data + in, static_cast<size_t>(take));
      out += take;
      in += take;
      chunkRemaining -= take;
      if (chunkRemaining > 0) break;
      chunkState = 2;
    } else if (chunkState == 2) {
      if (left < 2) break;
      if (data[in] != '\r' || data[in + 1] != '\n') {
        result = NET_ERROR;
        break;
      }
      in += 2;
      chunkState = 0;
    } else {
      result = 0;  // already complete
    }
  }
  int leftover = length - in;
  if (result != NET_ERROR && leftover > 0) memmove(data + out, data + in, static_cast<size_t>(leftover));
  *decoded = out;
  *rest = result == 0 ? 0 : (leftover > 0 ? leftover : 0);
  return result;
}

