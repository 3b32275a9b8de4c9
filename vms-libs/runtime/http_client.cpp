#include "vms-libs/runtime/http_client.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "vms-libs/runtime/ssl_client.h"
#include "vms-libs/runtime/tcp_client.h"
#include "vms-libs/util/byte_ring.h"
#include "vms-libs/util/qzwlog.h"

const char* const QZ_HTTP_HEADER_NAMES[QZ_HTTP_HEADER_COUNT] = {
    "Accept",            "Accept-Charset",    "Accept-Encoding",      "Accept-Language",
    "Accept-Ranges",     "Authorization",     "Connection",           "Cookie",
    "From",              "Referer",           "User-Agent",           "Pragma",
    "Range",             "Content-Length",    "Content-Range",        "Content-Type",
    "Transfer-Encoding", "WWW-Authenticate",  "X-Token",              "Location",
    "Cache-Control",     "Content-MD5",       "X-Session-Id",         "X-Data-Window-Size",
    "X-Data-Sequence",   "X-Data-Received",   "X-Client-Model",       "X-Client-UUID",
    "X-Client-SessionID", "Keep-Relay",       "X-Need-Response",      "X-Client-Id",
    "X-Debug-Info",      "Key-Exchange",      "X-If-Encrypt",         "X-Authorization",
    "Set-Cookie",        "X-AI-Detection",    "secret-key-id",        "X-Support-Encryption",
    "X-Secret-Key-Id",   "X-Support-Redirect", "CSRF-TOKEN",          "SourceType",
};

namespace {

const int kLog = 3;
const int kRespMax = QZ_HTTP_RESPONSE_SIZE - 1;  // one byte stays for the NUL
const int kChunkLineMax = 1024;
const int kNameMax = 127;

const char* MethodWord(int method) {
  switch (method) {
    case QZ_HTTP_POST: return "POST";
    case QZ_HTTP_GET: return "GET";
    case QZ_HTTP_PUT: return "PUT";
    case QZ_HTTP_HEAD: return "HEAD";
    default: return "";
  }
}

void CopyCut(char* out, size_t size, const char* in) {
  snprintf(out, size, "%s", in != nullptr ? in : "");
}

// Appends formatted text at *len of buf (capacity cap); -1 when it does not fit.
int Append(char* buf, int cap, int* len, const char* fmt, ...) __attribute__((format(printf, 4, 5)));
int Append(char* buf, int cap, int* len, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(buf + *len, static_cast<size_t>(cap - *len), fmt, ap);
  va_end(ap);
  if (n < 0 || n >= cap - *len) return -1;
  *len += n;
  return 0;
}

// Strict decimal, no sign; -1 when not a number or too large.
int ParseDecimal(const char* s, int64_t* out) {
  while (*s == ' ' || *s == '\t') ++s;
  if (*s < '0' || *s > '9') return -1;
  int64_t v = 0;
  for (; *s >= '0' && *s <= '9'; ++s) {
    if (v > (INT64_MAX - 9) / 10) return -1;
    v = v * 10 + (*s - '0');
  }
  while (*s == ' ' || *s == '\t') ++s;
  if (*s != '\0') return -1;
  *out = v;
  return 0;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

const char* FindBytes(const char* hay, int64_t hayLen, const char* needle) {
  size_t n = strlen(needle);
  if (hayLen < static_cast<int64_t>(n)) return nullptr;
  return static_cast<const char*>(memmem(hay, static_cast<size_t>(hayLen), needle, n));
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

QZ_HTTPCLIENT::QZ_HTTPCLIENT()
    : transport(nullptr),
      overflowBuffer(nullptr),
      deferBody(0),
      sendState(0),
      recvState(0),
      digestTried(0),
      responseBuffer(nullptr),
      chunkRemaining(0),
      chunkDecoded(0),
      chunkState(0),
      headLength(0),
      fill(0),
      sent(0),
      total(0),
      keepAlive(0),
      responseRing(nullptr),
      bodyRing(nullptr),
      method(0),
      bodyCopy_(nullptr),
      bodyCopyLength_(0),
      redirects_(0),
      openPort_(0),
      internalSend_(0) {
  memset(requestHeaders, 0, sizeof(requestHeaders));
  memset(responseHeaders, 0, sizeof(responseHeaders));
  memset(headBuffer, 0, sizeof(headBuffer));
  versionText[0] = statusText[0] = url[0] = path[0] = peerIp[0] = '\0';
  openHost_[0] = openServerName_[0] = '\0';
  responseBuffer = static_cast<char*>(calloc(1, QZ_HTTP_RESPONSE_SIZE));
  InitTransport();
}

void QZ_HTTPCLIENT::InitTransport() {
  delete transport;
  transport = CreateTransport();
}

QZ_HTTPCLIENT::~QZ_HTTPCLIENT() {
  delete transport;
  transport = nullptr;
  FreeOverflow();
  FreeBodyCopy();
  free(responseBuffer);
}

QZ_TCPCLIENT* QZ_HTTPCLIENT::CreateTransport() { return new QZ_TCPCLIENT(); }

QZ_HTTPSCLIENT::QZ_HTTPSCLIENT() { InitTransport(); }
QZ_HTTPSCLIENT::~QZ_HTTPSCLIENT() = default;
QZ_TCPCLIENT* QZ_HTTPSCLIENT::CreateTransport() { return new QZ_SSLCLIENT(); }

void QZ_HTTPCLIENT::FreeOverflow() {
  free(overflowBuffer);
  overflowBuffer = nullptr;
}

void QZ_HTTPCLIENT::FreeBodyCopy() {
  free(bodyCopy_);
  bodyCopy_ = nullptr;
  bodyCopyLength_ = 0;
}

// ---------------------------------------------------------------------------
// Set-up and settings

int QZ_HTTPCLIENT::Open(const char* hostOrUrl, int port, const char* serverName) {
  responseRing = nullptr;
  bodyRing = nullptr;
  headLength = 0;
  fill = 0;
  sendState = 0;
  statusText[0] = '\0';
  peerIp[0] = '\0';
  CopyCut(openHost_, sizeof(openHost_), hostOrUrl);
  openPort_ = port;
  CopyCut(openServerName_, sizeof(openServerName_), serverName);
  return transport->Init(hostOrUrl, port, serverName);
}

int QZ_HTTPCLIENT::ClearHeaders(int resetResponse) {
  for (auto& h : requestHeaders) h[0] = '\0';
  if (resetResponse) {
    recvState = 1;
    digestTried = 0;
    headLength = 0;
    fill = 0;
    sendState = 0;
  }
  return 0;
}

int QZ_HTTPCLIENT::SetHeader(int index, const char* value) {
  if (index < 0 || index >= QZ_HTTP_HEADER_COUNT) return -1;
  // A value may not carry a line break: it would start a header of its own.
  char clean[QZ_HTTP_VALUE_SIZE];
  size_t n = 0;
  for (const char* p = value != nullptr ? value : ""; *p != '\0' && n + 1 < sizeof(clean); ++p) {
    if (*p != '\r' && *p != '\n') clean[n++] = *p;
  }
  clean[n] = '\0';
  memcpy(requestHeaders[index], clean, n + 1);
  if (index == QZ_HTTP_HDR_CONNECTION) keepAlive = strcmp(clean, "keep-alive") == 0 ? 1 : 0;
  return 0;
}

int QZ_HTTPCLIENT::SetHeaderInt(int index, int value) {
  char t[32];
  snprintf(t, sizeof(t), "%d", value);
  return SetHeader(index, t);
}

int QZ_HTTPCLIENT::SetHeaderInt64(int index, long long value) {
  char t[32];
  snprintf(t, sizeof(t), "%lld", value);
  return SetHeader(index, t);
}

int QZ_HTTPCLIENT::SetConnectTimeout(int ms) { return transport->SetConnectTimeout(ms); }
int QZ_HTTPCLIENT::SetSendTimeout(int ms) { return transport->SetSendTimeout(ms); }
int QZ_HTTPCLIENT::SetRecvTimeout(int ms) { return transport->SetRecvTimeout(ms, 20000); }
int QZ_HTTPCLIENT::SetConnectRetries(int n) {
  transport->connectRetries = n;
  return 0;
}
int QZ_HTTPCLIENT::SetResponseRing(ByteRing* ring) {
  responseRing = ring;
  return 0;
}

// ---------------------------------------------------------------------------
// Request heads

int QZ_HTTPCLIENT::BuildRequestHead(int m, const char* target) {
  method = m;
  if (target != url) CopyCut(url, sizeof(url), target);  // a re-send passes url itself
  CopyCut(path, sizeof(path), url);
  char* q = strchr(path, '?');
  if (q != nullptr) *q = '\0';
  int len = 0;
  const int cap = QZ_HTTP_HEAD_SIZE;
  if (Append(headBuffer, cap, &len, "%s", MethodWord(m)) != 0 ||
      Append(headBuffer, cap, &len, " %s HTTP/1.1\r\n", url) != 0) {
    return -1;
  }
  int r;
  if (transport->host[0] != '\0') {
    r = Append(headBuffer, cap, &len, "Host: %s\r\n", transport->host);
  } else {
    char ip[48] = {0};
    transport->GetConnectedIp(ip);
    r = Append(headBuffer, cap, &len, "Host: %s:%d\r\n", ip, transport->port);
  }
  if (r != 0) return -1;
  for (int i = 0; i < QZ_HTTP_HEADER_COUNT; ++i) {
    if (requestHeaders[i][0] == '\0') continue;
    if (Append(headBuffer, cap, &len, "%s: %s\r\n", QZ_HTTP_HEADER_NAMES[i], requestHeaders[i]) != 0) {
      return -1;
    }
  }
  sent = 0;
  return len;
}

// Completes the head in headBuffer (length total) with Content-Length, the
// blank line and the body. A head and body that reach the head buffer's size
// are refused (refuseLong) or sent from an overflow buffer.
int QZ_HTTPCLIENT::FinishHeadWithBody(const char* body, int length, int refuseLong) {
  int len = total;
  if (body == nullptr || length <= 0) {
    if (Append(headBuffer, QZ_HTTP_HEAD_SIZE, &len, "\r\n") != 0) return -1;
    total = len;
    return 0;
  }
  if (requestHeaders[QZ_HTTP_HDR_CONTENT_LENGTH][0] == '\0' &&
      Append(headBuffer, QZ_HTTP_HEAD_SIZE, &len, "Content-Length: %d\r\n", length) != 0) {
    return -1;
  }
  if (Append(headBuffer, QZ_HTTP_HEAD_SIZE, &len, "\r\n") != 0) return -1;
  if (len + length >= QZ_HTTP_HEAD_SIZE) {
    if (refuseLong) {
      QZWLog(kLog, 2, "NetClient(0x%p): Request Data Length Error: length=%d\n",
             static_cast<void*>(this), length);
      return -1;
    }
    QZWLog(kLog, 2, "NetClient(0x%p): Send request too long, attach outside buffer, [%d]\n",
           static_cast<void*>(this), len + length);
    FreeOverflow();
    overflowBuffer = static_cast<char*>(malloc(static_cast<size_t>(len) + length + 1));
    if (overflowBuffer == nullptr) return -1;
    memcpy(overflowBuffer, headBuffer, static_cast<size_t>(len));
    memcpy(overflowBuffer + len, body, static_cast<size_t>(length));
    overflowBuffer[len + length] = '\0';
  } else {
    memcpy(headBuffer + len, body, static_cast<size_t>(length));
    headBuffer[len + length] = '\0';
  }
  total = len + length;
  return 0;
}

// ---------------------------------------------------------------------------
// Sending

int QZ_HTTPCLIENT::SendRequest(int m, const char* target, const char* body, int length) {
  if (sendState == 1) {
    QZWLog(kLog, 2, "NetClient(0x%p): Current state is sending, send request error\n",
           static_cast<void*>(this));
    return -6;
  }
  if (body != nullptr && length <= 0) length = static_cast<int>(strlen(body));
  if (body == nullptr) length = 0;
  // A body kept from the previous request may be what is being sent again.
  char* keep = nullptr;
  if (length > 0) {
    keep = static_cast<char*>(malloc(static_cast<size_t>(length)));
    if (keep == nullptr) return -1;
    memcpy(keep, body, static_cast<size_t>(length));
  }
  FreeOverflow();
  int head = BuildRequestHead(m, target);
  if (head < 0) {
    QZWLog(kLog, 2, "NetClient(0x%p): request head too long\n", static_cast<void*>(this));
    free(keep);
    return -1;
  }
  total = head;
  bodyRing = nullptr;
  int refuseLong = (m == QZ_HTTP_POST || m == QZ_HTTP_PUT) ? 0 : 1;
  if (FinishHeadWithBody(keep, length, refuseLong) != 0) {
    free(keep);
    return -1;
  }
  FreeBodyCopy();
  bodyCopy_ = keep;
  bodyCopyLength_ = length;
  if (!internalSend_) {
    redirects_ = 0;
    digestTried = 0;
  }
  headLength = 0;
  fill = 0;
  statusText[0] = '\0';
  sendState = 1;
  return 0;
}

int QZ_HTTPCLIENT::SendStreamRequest(int m, const char* target, ByteRing* ring, int defer) {
  if (sendState != 0) {
    QZWLog(kLog, 2, "NetClient(0x%p): Current state is sending, send request error\n",
           static_cast<void*>(this));
    return -6;
  }
  if (ring == nullptr) {
    QZWLog(kLog, 2, "NetClient(0x%p): pSYSBuffer2Post is NULL, send request error\n",
           static_cast<void*>(this));
    return -1;
  }
  deferBody = defer;
  bodyRing = ring;
  transport->SetRecvNoTimeout(1);
  FreeOverflow();
  FreeBodyCopy();
  int len = BuildRequestHead(m, target);
  if (len < 0) return -1;
  if (m == QZ_HTTP_POST && requestHeaders[QZ_HTTP_HDR_CONTENT_LENGTH][0] == '\0' &&
      Append(headBuffer, QZ_HTTP_HEAD_SIZE, &len, "Content-Length: -1\r\n") != 0) {
    return -1;
  }
  if (Append(headBuffer, QZ_HTTP_HEAD_SIZE, &len, "\r\n") != 0) return -1;
  total = len;
  if (!internalSend_) {
    redirects_ = 0;
    digestTried = 0;
  }
  headLength = 0;
  fill = 0;
  statusText[0] = '\0';
  sendState = 1;
  return 0;
}

int QZ_HTTPCLIENT::Process(char* buffer, int size, int* outLength) {
  if (outLength != nullptr) *outLength = 0;
  int result = -3;
  if (sendState == 1) {
    const char* data = overflowBuffer != nullptr ? overflowBuffer : headBuffer;
    int n = transport->Send(data + sent, total - sent);
    if (n >= 0) {
      sent += n;
      result = n;
      if (sent >= total) {
        FreeOverflow();
        sendState = (bodyRing != nullptr && (deferBody == 0 || method == QZ_HTTP_PUT)) ? 2 : 0;
        if (bodyRing != nullptr) result = -3;
        if (recvState == 0) recvState = 1;
      }
    } else if (n != -3) {
      sendState = 0;
      if (recvState != 0) return -66;
      result = n;
    }
  }
  if (sendState == 2 && bodyRing != nullptr && ByteRingUsed(bodyRing) > 0) {
    int cu = ByteRingContiguousUsed(bodyRing);
    int n = transport->Send(ByteRingReadPointer(bodyRing), cu);
    if (n >= 0) {
      ByteRingSkip(n, bodyRing);
      result = -3;
    } else if (n != -3) {
      sendState = 0;
      if (recvState != 0) return -66;
      result = n;
    }
  }
  if (recvState == 1 || recvState == 2) {
    int count = 0;
    int useCaller = (buffer != nullptr && size > 0 && outLength != nullptr) ? 1 : 0;
    int r = ReadStep(useCaller ? buffer : nullptr, useCaller ? size : 0, &count);
    if (outLength != nullptr) *outLength = count;
    if (r == 0) {
      if (bodyRing != nullptr) {
        fill = 0;
        recvState = 1;
      } else {
        recvState = 0;
      }
      return 0;
    }
    if (r != -3) recvState = 0;
    return r;
  }
  return result;
}

int QZ_HTTPCLIENT::ProcessStream(char* buffer, int size, int* outLength) {
  if (outLength != nullptr) *outLength = 0;
  int result = -3;
  if ((sendState == 1 || sendState == 2) && bodyRing != nullptr && ByteRingUsed(bodyRing) > 0) {
    int cu = ByteRingContiguousUsed(bodyRing);
    int n = transport->Send(ByteRingReadPointer(bodyRing), cu);
    if (n >= 0) {
      ByteRingSkip(n, bodyRing);
      if (recvState == 0) recvState = 1;
      result = -3;
    } else if (n != -3) {
      sendState = 0;
      if (recvState != 0) return -66;
      result = n;
    }
  }
  if (recvState == 1 || recvState == 2) {
    int count = 0;
    int useCaller = (buffer != nullptr && size > 0 && outLength != nullptr) ? 1 : 0;
    int r = ReadStep(useCaller ? buffer : nullptr, useCaller ? size : 0, &count);
    if (outLength != nullptr) *outLength = count;
    if (r == 0) {
      fill = 0;
      recvState = 1;
      return 0;
    }
    if (r != -3) recvState = 0;
    return r;
  }
  return result;
}

int QZ_HTTPCLIENT::Close() {
  recvState = 0;
  sendState = 0;
  digestTried = 0;
  char ip[52] = {0};
  transport->GetConnectedIp(ip);
  if (ip[0] != '\0') CopyCut(peerIp, sizeof(peerIp), ip);
  transport->Close();
  return 0;
}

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
  if (strncmp(buf, "HTTP/", 5) != 0) return -1;
  // Status line: "HTTP/" version SP status [SP reason].
  const char* p = buf + 5;
  const char* lineEnd = static_cast<const char*>(memchr(buf, '\r', static_cast<size_t>(len)));
  size_t n = strcspn(p, " \t\r");
  if (p + n > lineEnd) return -1;
  CopyCut(versionText, sizeof(versionText), "");
  snprintf(versionText, sizeof(versionText), "%.*s", static_cast<int>(n < 1023 ? n : 1023), p);
  p += n;
  while (*p == ' ' || *p == '\t') ++p;
  n = strcspn(p, " \t\r");
  if (n == 0 || p + n > lineEnd) return -1;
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
    QZWLog(kLog, 2, "NetClient(0x%p): param is NULL, get status code error\n",
           static_cast<void*>(this));
    return -1;
  }
  char code[QZ_HTTP_VALUE_SIZE];
  CopyCut(code, sizeof(code), statusText);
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
  if (index < 0 || index >= QZ_HTTP_HEADER_COUNT || out == nullptr) return -1;
  if (responseHeaders[index][0] == '\0') return -1;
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
  if (outStart == nullptr || outEnd == nullptr || outTotal == nullptr) return -1;
  const char* unit = responseHeaders[QZ_HTTP_HDR_ACCEPT_RANGES];
  const char* range = responseHeaders[QZ_HTTP_HDR_CONTENT_RANGE];
  if (unit[0] == '\0' || range[0] == '\0') {
    QZWLog(kLog, 2, "NetClient(0x%p): Response range param, get error\n", static_cast<void*>(this));
    return -1;
  }
  const char* at = strstr(range, unit);
  if (at == nullptr) {
    QZWLog(kLog, 2, "NetClient(0x%p): Response range ACCEPT_RANGES, get error\n",
           static_cast<void*>(this));
    return -1;
  }
  const char* p = at + strlen(unit);
  if (*p != '\0') ++p;
  const char* dash = strchr(p, '-');
  if (dash == nullptr) {
    QZWLog(kLog, 2, "NetClient(0x%p): Response range -, get error\n", static_cast<void*>(this));
    return -1;
  }
  const char* slash = strchr(dash, '/');
  if (slash == nullptr) {
    QZWLog(kLog, 2, "NetClient(0x%p): Response range /, get error\n", static_cast<void*>(this));
    return -1;
  }
  *outStart = strtoll(p, nullptr, 10);
  *outEnd = strtoll(dash + 1, nullptr, 10);
  *outTotal = strtoll(slash + 1, nullptr, 10);
  return 0;
}

int QZ_HTTPCLIENT::GetPeerIp(char* out) {
  if (out == nullptr) return -1;
  if (peerIp[0] != '\0') {
    CopyCut(out, sizeof(peerIp), peerIp);
    return 0;
  }
  char ip[48] = {0};
  transport->GetConnectedIp(ip);
  CopyCut(out, sizeof(peerIp), ip);
  return 0;
}

// ---------------------------------------------------------------------------
// Reading

// Content-Length of the response: 1 with *out set, 0 when absent, -1 when
// malformed.
int QZ_HTTPCLIENT::ExpectedLength(int64_t* out) {
  const char* cl = responseHeaders[QZ_HTTP_HDR_CONTENT_LENGTH];
  if (cl[0] == '\0') return 0;
  return ParseDecimal(cl, out) == 0 ? 1 : -1;
}

static int IsChunked(const char* te) { return strcasecmp(te, "chunked") == 0 ? 1 : 0; }

int QZ_HTTPCLIENT::ReadStep(char* buffer, int size, int* outCount) {
  *outCount = 0;
  int n;
  if (recvState == 1) {
    int room = kRespMax - static_cast<int>(fill);
    if (room <= 0) {
      QZWLog(kLog, 2, "NetClient(0x%p): response head too long\n", static_cast<void*>(this));
      Close();
      return -1;
    }
    int want = (buffer != nullptr && size < room) ? size : room;
    if (responseRing != nullptr) {
      // Body bytes that come with the head go into the ring: no more than fit.
      int space = ByteRingSpace(responseRing);
      if (space <= 0) return -6;
      if (space < want) want = space;
    }
    n = transport->Recv(responseBuffer + fill, want);
    if (n != -4) {
      if (n <= 0) return n;
      fill += n;
      responseBuffer[fill] = '\0';
    }
    for (;;) {
      int h = ParseHead();
      if (h < 0) {
        QZWLog(kLog, 2, "NetClient(0x%p): malformed response head\n", static_cast<void*>(this));
        Close();
        return -1;
      }
      if (h == 0) {
        if (n == -4) break;  // closed before a complete head: fails below
        return -3;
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
      recvState = 2;
      chunkRemaining = 0;
      chunkDecoded = 0;
      chunkState = 0;
      int first = static_cast<int>(fill - headLength);
      int chunked = IsChunked(responseHeaders[QZ_HTTP_HDR_TRANSFER_ENCODING]);
      int code3xx = code >= 300 && code < 400;
      if (first > 0 && !chunked && !code3xx) {
        if (responseRing != nullptr) {
          if (ByteRingWrite(responseBuffer + headLength, first, responseRing) != 0) {
            QZWLog(kLog, 2, "NetClient(0x%p): response ring full\n", static_cast<void*>(this));
            Close();
            return -6;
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
      QZWLog(kLog, 2, "NetClient(0x%p): http pcStatusCode is [%s]\n", static_cast<void*>(this),
             statusText);
      Close();
      return -1;
    }
    return AfterData(n == -4 ? -4 : 1, buffer, size, outCount);
  }
  // Body.
  int chunked = IsChunked(responseHeaders[QZ_HTTP_HDR_TRANSFER_ENCODING]);
  int64_t expect = 0;
  int hasLength = chunked ? 0 : ExpectedLength(&expect);
  if (responseRing != nullptr && !chunked) {
    if (ByteRingContiguousSpace(responseRing) <= 0) return -6;
    n = transport->RecvToRing(responseRing);
    if (n > 0) fill += n;
  } else if (chunked) {
    int room = kRespMax - static_cast<int>(fill);
    if (room <= 0) {
      QZWLog(kLog, 2, "NetClient(0x%p): no availiable buffer, size:%d\n", static_cast<void*>(this),
             room);
      Close();
      return -5;
    }
    int want = (buffer != nullptr && size < room) ? size : room;
    if (responseRing != nullptr) {
      int space = ByteRingSpace(responseRing);
      if (space <= 0) return -6;
      if (space < want) want = space;
    }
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
      QZWLog(kLog, 2, "NetClient(0x%p): no availiable buffer, size:%d\n", static_cast<void*>(this),
             want);
      Close();
      return -5;
    }
    n = transport->Recv(target, want);
    if (n > 0) {
      fill += n;
      if (buffer == nullptr) responseBuffer[fill] = '\0';
    }
  }
  if (n > 0) {
    *outCount = n;
  } else if (n != -4) {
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
    QZWLog(kLog, 2, "NetClient(0x%p): http pcStatusCode is [%s]\n", static_cast<void*>(this),
           statusText);
    return -1;
  }
  if (IsChunked(responseHeaders[QZ_HTTP_HDR_TRANSFER_ENCODING])) {
    if (n == -4) {
      // The connection ended inside a chunked body: it is incomplete.
      QZWLog(kLog, 2, "NetClient(0x%p): http ChunkParse failed\n", static_cast<void*>(this));
      Close();
      return chunkState == 4 ? 0 : -1;
    }
    char* data = responseBuffer + headLength + chunkDecoded;
    int length = static_cast<int>(fill - headLength - chunkDecoded);
    int decoded = 0;
    int rest = 0;
    int r = ChunkDecode(data, length, &decoded, &rest);
    if (r == -1) {
      QZWLog(kLog, 2, "NetClient(0x%p): http ChunkParse failed\n", static_cast<void*>(this));
      Close();
      return -1;
    }
    if (buffer == nullptr && responseRing == nullptr) {
      chunkDecoded += decoded;
      fill = headLength + chunkDecoded + rest;
      responseBuffer[fill] = '\0';
      *outCount = decoded;
    } else {
      if (responseRing != nullptr) {
        if (decoded > 0 && ByteRingWrite(data, decoded, responseRing) != 0) {
          QZWLog(kLog, 2, "NetClient(0x%p): response ring full\n", static_cast<void*>(this));
          Close();
          return -6;
        }
      } else {
        memcpy(buffer, data, static_cast<size_t>(decoded));
      }
      *outCount = decoded;
      memmove(responseBuffer + headLength, data + decoded, static_cast<size_t>(rest));
      chunkDecoded = 0;
      fill = headLength + rest;
    }
    if (r == -3) return -3;
    return Finish(n, buffer, size, *outCount);
  }
  int64_t expect = 0;
  int hasLength = ExpectedLength(&expect);
  if (hasLength < 0) {
    QZWLog(kLog, 2, "NetClient(0x%p): malformed Content-Length\n", static_cast<void*>(this));
    Close();
    return -1;
  }
  if (hasLength == 1) {
    if (fill - headLength >= expect || method == QZ_HTTP_PUT || method == QZ_HTTP_HEAD) {
      return Finish(n, buffer, size, *outCount);
    }
    if (n == -4) {
      // Closed before Content-Length bytes arrived: the body is cut short.
      QZWLog(kLog, 2, "NetClient(0x%p): connection closed inside the body\n",
             static_cast<void*>(this));
      Close();
      return -1;
    }
    return -3;
  }
  if (n == -4 || method == QZ_HTTP_HEAD) return Finish(n, buffer, size, *outCount);
  if (bodyRing != nullptr && sendState == 0) sendState = 2;
  return -3;
}

int QZ_HTTPCLIENT::Finish(int n, char* buffer, int size, int outCount) {
  int code = 0;
  GetStatusCode(&code, nullptr);
  if (code == 401) {
    if (!digestTried) return -64;
    Close();
    QZWLog(kLog, 2, "NetClient(0x%p): http auth failed\n", static_cast<void*>(this));
    return -65;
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
    if (n == -4) {
      Close();
      return -4;
    }
    if (strcasecmp(responseHeaders[QZ_HTTP_HDR_CONNECTION], "close") == 0) {
      char ip[48] = {0};
      transport->GetConnectedIp(ip);
      CopyCut(peerIp, sizeof(peerIp), ip);
      transport->Close();
      QZWLog(kLog, 2, "NetClient(0x%p): http get connect close from server, close the socket\n",
             static_cast<void*>(this));
    }
  }
  if (bodyRing != nullptr) {
    if (sendState == 0) sendState = 2;
    return -3;
  }
  return 0;
}

int QZ_HTTPCLIENT::ChunkDecode(char* data, int length, int* decoded, int* rest) {
  int in = 0;
  int out = 0;
  int result = -3;
  while (result == -3) {
    int left = length - in;
    if (chunkState == 0 || chunkState == 3) {
      const char* crlf = FindBytes(data + in, left, "\r\n");
      if (crlf == nullptr) {
        if (left > kChunkLineMax) result = -1;
        break;
      }
      int lineLen = static_cast<int>(crlf - (data + in));
      if (lineLen > kChunkLineMax) {
        result = -1;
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
        int d = HexDigit(data[in + i]);
        if (d < 0) break;
        v = v * 16 + d;
        if (v > 0x7fffffff) {
          result = -1;
          break;
        }
        ++digits;
      }
      if (result == -1) break;
      if (digits == 0) {
        result = -1;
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
        result = -1;
        break;
      }
      in += 2;
      chunkState = 0;
    } else {
      result = 0;  // already complete
    }
  }
  int leftover = length - in;
  if (result != -1 && leftover > 0) memmove(data + out, data + in, static_cast<size_t>(leftover));
  *decoded = out;
  *rest = result == 0 ? 0 : (leftover > 0 ? leftover : 0);
  return result;
}

// ---------------------------------------------------------------------------
// Redirects and re-sends

// Opens the transport again when it is no longer connected (the server
// closed it, or Close was called), to the host last given to Open.
int QZ_HTTPCLIENT::EnsureOpen() {
  if (transport->state != 0) return 0;
  return transport->Init(openHost_, openPort_, openServerName_[0] ? openServerName_ : nullptr);
}

// 1 when the response just read ended exactly at its framing on an open
// connection that the server keeps, so the next request can follow on it.
int QZ_HTTPCLIENT::CanReuseConnection() {
  if (transport->state != 4) return 0;
  if (strcasecmp(responseHeaders[QZ_HTTP_HDR_CONNECTION], "close") == 0) return 0;
  if (IsChunked(responseHeaders[QZ_HTTP_HDR_TRANSFER_ENCODING])) return chunkState == 4 ? 1 : 0;
  int64_t expect = 0;
  return ExpectedLength(&expect) == 1 && fill - headLength == expect ? 1 : 0;
}

int QZ_HTTPCLIENT::ResendCurrent() {
  internalSend_ = 1;
  int r;
  if (bodyRing != nullptr) {
    ByteRing* ring = bodyRing;
    sendState = 0;
    r = SendStreamRequest(method, url, ring, 1);
  } else {
    sendState = 0;
    char* body = bodyCopy_;
    int length = bodyCopyLength_;
    bodyCopy_ = nullptr;  // SendRequest copies it again
    bodyCopyLength_ = 0;
    r = SendRequest(method, url, body, length);
    free(body);
  }
  internalSend_ = 0;
  return r;
}

int QZ_HTTPCLIENT::Redirect() {
  const char* loc = responseHeaders[QZ_HTTP_HDR_LOCATION];
  if (loc[0] == '\0') {
    Close();
    QZWLog(kLog, 2, "NetClient(0x%p): http redirection pcStatusCode is [%s] missing location\n",
           static_cast<void*>(this), statusText);
    return -1;
  }
  if (++redirects_ > QZ_HTTP_MAX_REDIRECTS) {
    Close();
    QZWLog(kLog, 2, "NetClient(0x%p): too many redirections (%d)\n", static_cast<void*>(this),
           QZ_HTTP_MAX_REDIRECTS);
    return -1;
  }
  if (bodyRing != nullptr && method != QZ_HTTP_GET && method != QZ_HTTP_HEAD) {
    Close();
    QZWLog(kLog, 2, "NetClient(0x%p): a streamed body cannot follow a redirection\n",
           static_cast<void*>(this));
    return -1;
  }
  int reuse = CanReuseConnection();
  // Where to: an absolute URL of the same scheme, or a path on this host.
  int tls = dynamic_cast<QZ_SSLCLIENT*>(transport) != nullptr ? 1 : 0;
  char target[QZ_HTTP_VALUE_SIZE];
  char newHost[256] = {0};
  int newPort = 0;
  const char* rest = nullptr;
  if (strncasecmp(loc, "http://", 7) == 0 || strncasecmp(loc, "https://", 8) == 0) {
    int locTls = strncasecmp(loc, "https://", 8) == 0 ? 1 : 0;
    if (locTls != tls) {
      Close();
      QZWLog(kLog, 2, "NetClient(0x%p): redirection to another scheme refused\n",
             static_cast<void*>(this));
      return -1;
    }
    const char* h = loc + (locTls ? 8 : 7);
    size_t hl = strcspn(h, "/?#");
    const char* portSep = nullptr;
    if (h[0] == '[') {
      const char* close = static_cast<const char*>(memchr(h, ']', hl));
      if (close == nullptr) return Close(), -1;
      if (close + 1 < h + hl && close[1] == ':') portSep = close + 1;
      snprintf(newHost, sizeof(newHost), "%.*s", static_cast<int>(close - h - 1), h + 1);
    } else {
      portSep = static_cast<const char*>(memchr(h, ':', hl));
      size_t nameLen = portSep != nullptr ? static_cast<size_t>(portSep - h) : hl;
      if (nameLen == 0 || nameLen >= sizeof(newHost)) return Close(), -1;
      snprintf(newHost, sizeof(newHost), "%.*s", static_cast<int>(nameLen), h);
    }
    newPort = locTls ? 443 : 80;
    if (portSep != nullptr) {
      newPort = atoi(portSep + 1);
      if (newPort <= 0 || newPort > 65535) return Close(), -1;
    }
    rest = h + hl;
    CopyCut(target, sizeof(target), rest[0] == '\0' ? "/" : rest);
    if (target[0] != '/') snprintf(target, sizeof(target), "/%s", rest);
    int sameHost = strcasecmp(newHost, transport->host[0] ? transport->host : openHost_) == 0 &&
                   newPort == transport->port;
    if (!sameHost) reuse = 0;
    if (!reuse) {
      CopyCut(openHost_, sizeof(openHost_), newHost);
      openPort_ = newPort;
      if (!sameHost) openServerName_[0] = '\0';
    }
  } else if (loc[0] == '/') {
    CopyCut(target, sizeof(target), loc);
  } else {
    // Relative to the current path's folder.
    char base[QZ_HTTP_VALUE_SIZE];
    CopyCut(base, sizeof(base), path);
    char* slash = strrchr(base, '/');
    if (slash != nullptr) slash[1] = '\0';
    else CopyCut(base, sizeof(base), "/");
    size_t b = strlen(base);
    size_t l = strlen(loc);
    if (b + l >= sizeof(target)) {
      Close();
      return -1;
    }
    memcpy(target, base, b);
    memcpy(target + b, loc, l + 1);
  }
  headLength = 0;
  fill = 0;
  if (sendState == 1) {
    QZWLog(kLog, 2, "NetClient(0x%p): Current state is sending, send request error\n",
           static_cast<void*>(this));
    recvState = 0;
    return -3;
  }
  if (!reuse) {
    transport->Close();
    if (EnsureOpen() != 0) {
      Close();
      return -1;
    }
  }
  CopyCut(url, sizeof(url), target);
  int r = ResendCurrent();
  if (r != 0) {
    Close();
    return -1;
  }
  recvState = 0;
  return -3;
}

// ---------------------------------------------------------------------------
// Polling

int QZ_HTTPCLIENT::GetPollFlags() {
  int flags = 1;
  if ((sendState == 1 && sent < total) ||
      (sendState == 2 && bodyRing != nullptr && ByteRingUsed(bodyRing) > 0)) {
    flags |= 2;
  }
  if (transport->GetPollFlags() & 4) flags |= 4;
  return flags;
}

int QZ_HTTPCLIENT::FillFdSets(PlatSocketSet* readSet, PlatSocketSet* writeSet,
                              PlatSocketSet* errorSet) {
  PlatSocket s = transport->GetSocket();
  if (s == PLAT_INVALID_SOCKET) return -1;
  int flags = GetPollFlags();
  if (readSet != nullptr && (flags & 5)) PlatSocketSetAdd(s, readSet);
  if (writeSet != nullptr && (flags & 2)) PlatSocketSetAdd(s, writeSet);
  if (errorSet != nullptr && flags != 0) PlatSocketSetAdd(s, errorSet);
  return s;
}

// ---------------------------------------------------------------------------
// Multipart bodies and raw streams

int QZ_HTTPCLIENT::BuildPartHead(char* out, const char* boundary, int length) {
  int len = 0;
  if (Append(out, QZ_HTTP_HEAD_SIZE, &len, "--%s\r\n", boundary) != 0) return -1;
  for (int i = 0; i < QZ_HTTP_HEADER_COUNT; ++i) {
    if (requestHeaders[i][0] == '\0') continue;
    if (Append(out, QZ_HTTP_HEAD_SIZE, &len, "%s: %s\r\n", QZ_HTTP_HEADER_NAMES[i], requestHeaders[i]) != 0) {
      return -1;
    }
  }
  if (Append(out, QZ_HTTP_HEAD_SIZE, &len, "Content-Length: %d\r\n\r\n", length) != 0) return -1;
  return len;
}

int QZ_HTTPCLIENT::WritePart(const char* boundary, const void* data, int length) {
  if (bodyRing == nullptr) return -1;
  char head[QZ_HTTP_HEAD_SIZE];
  int h = BuildPartHead(head, boundary, length);
  if (h < 0 || length < 0) return -1;
  if (ByteRingSpace(bodyRing) < h + length + 2) return -6;
  ByteRingWrite(head, h, bodyRing);
  ByteRingWrite(data, length, bodyRing);
  ByteRingWrite("\r\n", 2, bodyRing);
  return 0;
}

int QZ_HTTPCLIENT::WritePartFromRing(const char* boundary, ByteRing* source, int length) {
  if (bodyRing == nullptr || source == nullptr) return -1;
  char head[QZ_HTTP_HEAD_SIZE];
  int h = BuildPartHead(head, boundary, length);
  if (h < 0 || length < 0 || ByteRingUsed(source) < length) return -1;
  if (ByteRingSpace(bodyRing) < h + length + 2) return -6;
  ByteRingWrite(head, h, bodyRing);
  ByteRingCopy(source, length, bodyRing);
  ByteRingWrite("\r\n", 2, bodyRing);
  return 0;
}

int QZ_HTTPCLIENT::QueuePartHead(const char* boundary, const char* text, int length) {
  if (sendState == 1) {
    QZWLog(kLog, 2, "NetClient(0x%p): Current state is sending, send request error\n",
           static_cast<void*>(this));
    return -6;
  }
  int len = BuildPartHead(headBuffer, boundary, length);
  if (len < 0 || Append(headBuffer, QZ_HTTP_HEAD_SIZE, &len, "%s\r\n", text != nullptr ? text : "") != 0) {
    return -1;
  }
  FreeOverflow();
  total = len;
  sent = 0;
  sendState = 1;
  return 0;
}

int QZ_HTTPCLIENT::QueueRaw(const void* data, int length) {
  if (sendState == 1) {
    QZWLog(kLog, 2, "NetClient(0x%p): Current state is sending, send request error\n",
           static_cast<void*>(this));
    return -6;
  }
  if (data == nullptr || length < 0) return -1;
  if (length > QZ_HTTP_HEAD_SIZE) length = QZ_HTTP_HEAD_SIZE;
  FreeOverflow();
  memcpy(headBuffer, data, static_cast<size_t>(length));
  total = length;
  sent = 0;
  sendState = 1;
  return 0;
}

int QZ_HTTPCLIENT::WriteRequestToRing(int m, const char* target, const char* body) {
  if (bodyRing == nullptr) return -1;
  int len = BuildRequestHead(m, target);
  if (len < 0) return -1;
  int bodyLen = body != nullptr ? static_cast<int>(strlen(body)) : 0;
  if (bodyLen > 0 && requestHeaders[QZ_HTTP_HDR_CONTENT_LENGTH][0] == '\0' &&
      Append(headBuffer, QZ_HTTP_HEAD_SIZE, &len, "Content-Length: %d\r\n", bodyLen) != 0) {
    return -1;
  }
  if (Append(headBuffer, QZ_HTTP_HEAD_SIZE, &len, "\r\n") != 0) return -1;
  if (ByteRingSpace(bodyRing) < len + bodyLen) return -6;
  ByteRingWrite(headBuffer, len, bodyRing);
  if (bodyLen > 0) ByteRingWrite(body, bodyLen, bodyRing);
  return 0;
}

int QZ_HTTPCLIENT::WriteHeadToRing(const char* target, ByteRing* ring) {
  if (ring == nullptr) return -1;
  int len = BuildRequestHead(QZ_HTTP_POST, target);
  if (len < 0 || ByteRingContiguousSpace(ring) < len + 2) return -1;
  ByteRingWrite(headBuffer, len, ring);
  ByteRingWrite("\r\n", 2, ring);
  return ByteRingUsed(ring);
}

int QZ_HTTPCLIENT::ReadResponseToRing(ByteRing* ring) {
  if (ring == nullptr) return -1;
  int space = ByteRingContiguousSpace(ring);
  if (space <= 0) {
    QZWLog(kLog, 2, "NetClient(0x%p): pSYSBuffer is full, recv failed\n", static_cast<void*>(this));
    return -5;
  }
  int count = 0;
  int r = ReadStep(reinterpret_cast<char*>(ByteRingWritePointer(ring)), space, &count);
  if (count > 0) ByteRingCommitWrite(count, ring);
  if (r == 0 || r == -3) return count;
  if (r < 0) recvState = 0;
  return r;
}

int QZ_HTTPCLIENT::ReadResponseInternal() {
  int count = 0;
  return ReadStep(nullptr, 0, &count);
}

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

int QZ_HTTPCLIENT::ResetState() {
  deferBody = 0;
  chunkRemaining = chunkDecoded = chunkState = 0;
  recvState = 0;
  digestTried = 0;
  keepAlive = 0;
  headLength = 0;
  fill = 0;
  sendState = 0;
  FreeOverflow();
  peerIp[0] = '\0';
  return 0;
}
