// QZ_HTTPCLIENT: the response head (status, headers, ranges) and the
// chunked-body decoder.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "vms-libs/runtime/http_client.h"
#include "vms-libs/runtime/http_client_internal.h"
#include "vms-libs/runtime/tcp_client.h"
#include "vms-libs/util/hex_codec.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

using namespace qzhttp;

// ---------------------------------------------------------------------------
// Response head

int QZ_HTTPCLIENT::ClearResponseHeaders() {
  // ParseHead takes a non-empty Content-Length slot as proof of an earlier line in the same head,
  // so values left from another response would make it refuse a good one.
  EmptyHeaderSlots(responseHeaders);
  return 0;
}

// Length of the head through its blank line, 0 while incomplete, -1 when
// malformed.
int QZ_HTTPCLIENT::ParseHead(int64_t searchFrom) {
  const char* buf = responseBuffer;
  // The blank line may straddle what was searched and what is new.
  int64_t from = searchFrom > 3 ? searchFrom - 3 : 0;
  if (from > fill) from = 0;
  // Stepping back three bytes catches a split terminator: with searchFrom 100 and "\r\n\r" at 97
  // to 99, the search starts at 97 and finds it once the last "\n" arrives.
  const char* found = FindBytes(buf + from, fill - from, "\r\n\r\n");
  if (found == nullptr) return 0;
  const char* end = found;
  int len = static_cast<int>(end - buf) + 4;
  if (strncmp(buf, "HTTP/", 5) != 0) return NET_ERROR;
  // Status line: "HTTP/" version SP status [SP reason].
  const char* p = buf + 5;
  // Cannot be null, since the blank line just found lies within len. That CR also stops the
  // strcspn calls and the blank skipping below.
  const char* lineEnd = static_cast<const char*>(memchr(buf, '\r', static_cast<size_t>(len)));
  size_t n = strcspn(p, " \t\r");
  if (p + n > lineEnd) return NET_ERROR;
  UtilCopyText(versionText, sizeof(versionText), "");
  snprintf(versionText, sizeof(versionText), "%.*s", static_cast<int>(n < 1023 ? n : 1023), p);
  p += n;
  while (*p == ' ' || *p == '\t') ++p;
  n = strcspn(p, " \t\r");
  // "HTTP/1.1 200 OK" yields versionText "1.1" and statusText "200"; a line that ends after the
  // version has n == 0 and is refused.
  if (n == 0 || p + n > lineEnd) return NET_ERROR;
  snprintf(statusText, sizeof(statusText), "%.*s", static_cast<int>(n < 1023 ? n : 1023), p);
  // Emptied only once the status line has passed, and before the loop, so the duplicate check
  // below compares lines of this head alone.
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
      // A substring match that heeds case: a longer name containing this text fills the slot too,
      // while the table below needs the whole name in any case.
      if (strstr(name, "secret-key-id") != nullptr) {
        memcpy(responseHeaders[QZ_HTTP_HDR_SECRET_KEY_ID], v, static_cast<size_t>(vlen));
        responseHeaders[QZ_HTTP_HDR_SECRET_KEY_ID][vlen] = '\0';
      } else {
        // A repeated header overwrites its slot, so the last one wins, except for Content-Length,
        // where a repeat has to be identical.
        for (int i = 0; i < QZ_HTTP_HEADER_COUNT; ++i) {
          if (strcasecmp(name, QZ_HTTP_HEADER_NAMES[i]) != 0) continue;
          // Two different lengths leave the body's end unknown: a request
          // smuggled behind it would be read as this body.
          if (i == QZ_HTTP_HDR_CONTENT_LENGTH && responseHeaders[i][0] != '\0' &&
              (strlen(responseHeaders[i]) != static_cast<size_t>(vlen) ||
               memcmp(responseHeaders[i], v, static_cast<size_t>(vlen)) != 0)) {
            // The comparison is textual: "5" twice passes, "5" then "05" does not. ReadStep closes
            // the connection on this result.
            return -1;
          }
          memcpy(responseHeaders[i], v, static_cast<size_t>(vlen));
          responseHeaders[i][vlen] = '\0';
        }
      }
    }
    line = eol + 2;
  }
  // ReadStep stores this as headLength, the offset of the first body byte.
  return len;
}

int QZ_HTTPCLIENT::GetStatusCode(int* outCode, int* outSubCode) {
  if (outCode == nullptr) {
    QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): param is NULL, get status code error\n",
           static_cast<void*>(this));
    return NET_ERROR;
  }
  // Cut a copy, because statusText is still read whole by the log lines and by NoBodyByStatus.
  char code[QZ_HTTP_VALUE_SIZE];
  UtilCopyText(code, sizeof(code), statusText);
  char* cut = strchr(code, '.');
  // The dash counts only when there is no dot: "401.2" and "401-2" both give 401 and 2.
  if (cut == nullptr) cut = strchr(code, '-');
  const char* sub = nullptr;
  if (cut != nullptr) {
    *cut = '\0';
    sub = cut + 1;
  }
  *outCode = atoi(code);
  // Without a sub-status *outSubCode keeps its old value, so the caller sets a default first.
  if (outSubCode != nullptr && sub != nullptr) *outSubCode = atoi(sub);
  return 0;
}

int QZ_HTTPCLIENT::GetResponseHeader(int index, char* out) {
  if (index < 0 || index >= QZ_HTTP_HEADER_COUNT || out == nullptr) return NET_ERROR;
  // A header sent with an empty value cannot be told from an absent one.
  if (responseHeaders[index][0] == '\0') return NET_ERROR;
  // No size is passed: out needs room for QZ_HTTP_VALUE_SIZE bytes, the most ParseHead stores with
  // the terminator.
  memcpy(out, responseHeaders[index], strlen(responseHeaders[index]) + 1);
  return 0;
}

char* QZ_HTTPCLIENT::GetResponseData(int whole) {
  return whole ? responseBuffer : responseBuffer + headLength;
}

int QZ_HTTPCLIENT::GetResponseLength(int whole) {
  // ReadStep also adds to fill the unchunked body bytes it receives straight into a caller's
  // buffer or the ring, so this can exceed what responseBuffer holds.
  int64_t n = whole ? fill : fill - headLength;
  return n > 0 ? static_cast<int>(n) : 0;
}

int QZ_HTTPCLIENT::GetContentRange(int64_t* outStart, int64_t* outEnd, int64_t* outTotal) {
  if (outStart == nullptr || outEnd == nullptr || outTotal == nullptr) return NET_ERROR;
  const char* unit = responseHeaders[QZ_HTTP_HDR_ACCEPT_RANGES];
  const char* range = responseHeaders[QZ_HTTP_HDR_CONTENT_RANGE];
  if (unit[0] == '\0' || range[0] == '\0') {
    QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): Response range param, get error\n", static_cast<void*>(this));
    return NET_ERROR;
  }
  // The unit named by Accept-Ranges is looked up in Content-Range: with "bytes" and "bytes
  // 0-499/1234" the results are 0, 499 and 1234.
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
  // Finish saves the address here before it closes a connection the server will not keep;
  // otherwise the transport is asked.
  if (peerIp[0] != '\0') {
    UtilCopyText(out, sizeof(peerIp), peerIp);
    return 0;
  }
  char ip[48] = {0};
  transport->GetConnectedIp(ip);
  UtilCopyText(out, sizeof(peerIp), ip);
  return 0;
}

// ---------------------------------------------------------------------------
// Chunked bodies

int QZ_HTTPCLIENT::ChunkDecode(char* data, int length, int* decoded, int* rest) {
  // Decodes in place: in reads, out writes and never overtakes it. chunkState (0 size line, 1
  // data, 2 CRLF after data, 3 trailers, 4 done) and chunkRemaining carry over between calls, so
  // input may be cut at any byte.
  int in = 0;
  int out = 0;
  int result = NET_AGAIN;
  while (result == NET_AGAIN) {
    int left = length - in;
    if (chunkState == 0 || chunkState == 3) {
      const char* crlf = FindBytes(data + in, left, "\r\n");
      if (crlf == nullptr) {
        // An unfinished line waits for more input, but only up to the limit, so a line without an
        // end cannot grow on.
        if (left > kChunkLineMax) result = NET_ERROR;
        break;
      }
      int lineLen = static_cast<int>(crlf - (data + in));
      if (lineLen > kChunkLineMax) {
        result = NET_ERROR;
        break;
      }
      if (chunkState == 3) {
        // Trailers are head lines after the body: together with the head
        // they fit the head's bound, or lines without end are read for ever.
        trailerBytes_ += lineLen + 2;
        if (headLength + trailerBytes_ > kRespMax) {
          result = NET_ERROR;
          break;
        }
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
        // Stops at the first non-hex character, which skips chunk extensions: "1a;x=y" gives 26.
        if (d < 0) break;
        v = v * 16 + d;
        // Checked at each digit, so v cannot overflow however many follow, and the size fits the
        // int chunkRemaining.
        if (v > 0x7fffffff) {
          result = NET_ERROR;
          break;
        }
        ++digits;
      }
      // The break above leaves only the digit loop; this one leaves the decoder.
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
      // Source and target can overlap, as the data only moves down over the removed size lines.
      memmove(data + out, data + in, static_cast<size_t>(take));
      out += take;
      in += take;
      chunkRemaining -= take;
      // All input is used up: "5\r\nhel" leaves chunkRemaining at 2, and the next call goes on in
      // state 1.
      if (chunkRemaining > 0) break;
      chunkState = 2;
    } else if (chunkState == 2) {
      // A lone CR stays in the leftover until its LF arrives.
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
  // Undecoded bytes move up against the decoded ones, so the next receive can be appended:
  // "3\r\nabc\r\n1" becomes "abc1" with decoded 3 and rest 1.
  if (result != NET_ERROR && leftover > 0) memmove(data + out, data + in, static_cast<size_t>(leftover));
  *decoded = out;
  *rest = result == 0 ? 0 : (leftover > 0 ? leftover : 0);
  return result;
}
