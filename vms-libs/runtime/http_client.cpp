/*
 * Prepares HTTP requests in memory over a transport that is plain TCP or, in the derived class,
 * TLS. Open sets the peer, SetHeader fills slots that outlast a request, and SendRequest or
 * SendStreamRequest turns them into a head. A body given as bytes is placed behind the head; a
 * streamed one stays in the caller's ring. Both end in MarkRequestReady, which clears the previous
 * response and sets HTTP_SEND_PREPARED, with sent at 0 and total as the staged length. Until the
 * send state leaves that value, further requests are refused with NET_BUSY.
 */
#include "vms-libs/runtime/http_client.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "platform/plat_memory.h"
#include "vms-libs/runtime/http_client_internal.h"
#include "vms-libs/runtime/ssl_client.h"
#include "vms-libs/runtime/tcp_client.h"
#include "vms-libs/util/byte_ring.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

// The position is the header's index: requestHeaders[i] is sent under the name at i, so the order
// must match the QZ_HTTP_HDR_ constants. It is also the order in which headers appear in the head.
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

namespace qzhttp {

int Append(char* buf, int cap, int* len, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(buf + *len, static_cast<size_t>(cap - *len), fmt, ap);
  va_end(ap);
  // A result that just fills the space is refused too, as vsnprintf needs a byte for the null:
  // with 4 bytes left "abc" fits and "abcd" does not. *len moves only on success, so the cut text
  // does not count as part of the buffer.
  if (n < 0 || n >= cap - *len) return NET_ERROR;
  *len += n;
  return 0;
}

int ParseDecimal(const char* s, int64_t* out) {
  while (*s == ' ' || *s == '\t') ++s;
  // At least one digit is required, so empty texts and signs are refused, as is other text after
  // the number. *out is written only on success.
  if (*s < '0' || *s > '9') return NET_ERROR;
  int64_t v = 0;
  for (; *s >= '0' && *s <= '9'; ++s) {
    // Checked before multiplying, so v * 10 + 9 cannot overflow. The bound is slightly strict:
    // 9223372036854775799 is the largest value accepted, and INT64_MAX itself is refused.
    if (v > (INT64_MAX - 9) / 10) return NET_ERROR;
    v = v * 10 + (*s - '0');
  }
  while (*s == ' ' || *s == '\t') ++s;
  if (*s != '\0') return NET_ERROR;
  *out = v;
  return 0;
}

}  // namespace qzhttp

using namespace qzhttp;

// ---------------------------------------------------------------------------
// Construction

QZ_HTTPCLIENT::QZ_HTTPCLIENT()
    : transport(nullptr),
      sendState(HTTP_SEND_IDLE),
      recvState(HTTP_RECV_IDLE),
      overflowBuffer(nullptr),
      deferBody(0),
      digestTried(0),
      responseBuffer(nullptr),
      chunkRemaining(0),
      chunkDecoded(0),
      chunkState(0),
      trailerBytes_(0),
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
      internalSend_(0),
      reused_(0),
      replayed_(0),
      surplus_(0),
      responseLimitMs_(0),
      responseStartMs_(0),
      recvTimeoutMs_(QZ_HTTP_RECV_TIMEOUT_MS),
      chunkedBody_(0),
      bodyEnding_(0),
      lastChunkStaged_(0),
      frameLength_(0),
      frameSent_(0),
      chunkLeft_(0),
      chunkTrailer_(0) {
  // Zeroed with their whole pages handed back: see EmptyHeaderSlots.
  PlatMemoryZero(requestHeaders, sizeof(requestHeaders));
  PlatMemoryZero(responseHeaders, sizeof(responseHeaders));
  memset(headBuffer, 0, sizeof(headBuffer));
  memset(frame_, 0, sizeof(frame_));
  versionText[0] = statusText[0] = url[0] = path[0] = peerIp[0] = '\0';
  openHost_[0] = openServerName_[0] = '\0';
  responseBuffer = static_cast<char*>(calloc(1, QZ_HTTP_RESPONSE_SIZE));
  InitTransport();
}

const char* HttpSendStateName(int state) {
  switch (state) {
    case HTTP_SEND_IDLE: return "HTTP_SEND_IDLE";
    case HTTP_SEND_PREPARED: return "HTTP_SEND_PREPARED";
    case HTTP_SEND_STREAMING: return "HTTP_SEND_STREAMING";
    default: return "HTTP_SEND_UNKNOWN";
  }
}

const char* HttpRecvStateName(int state) {
  switch (state) {
    case HTTP_RECV_IDLE: return "HTTP_RECV_IDLE";
    case HTTP_RECV_HEAD: return "HTTP_RECV_HEAD";
    case HTTP_RECV_BODY: return "HTTP_RECV_BODY";
    default: return "HTTP_RECV_UNKNOWN";
  }
}

// State changes go through here so that each real change is logged with its old and new name;
// setting the same state again stays silent.
void QZ_HTTPCLIENT::SetSendState(int next) {
  if (next == sendState) return;
  QZWLog(QZWLOG_MOD_NET, QZWLOG_DEBUG, "NetClient(0x%p): %s -> %s\n", static_cast<void*>(this),
         HttpSendStateName(sendState), HttpSendStateName(next));
  sendState = next;
}

void QZ_HTTPCLIENT::SetRecvState(int next) {
  if (next == recvState) return;
  QZWLog(QZWLOG_MOD_NET, QZWLOG_DEBUG, "NetClient(0x%p): %s -> %s\n", static_cast<void*>(this),
         HttpRecvStateName(recvState), HttpRecvStateName(next));
  recvState = next;
}

// Returns an empty text for a bad index, never null. Otherwise the pointer leads into this object,
// and a later SetHeader or ClearHeaders changes what it shows.
const char* QZ_HTTPCLIENT::GetRequestHeader(int index) const {
  if (index < 0 || index >= QZ_HTTP_HEADER_COUNT) return "";
  return requestHeaders[index];
}

void QZ_HTTPCLIENT::InitTransport() {
  // Settings made on the old transport go with it. Only the receive timeout is kept in this class,
  // and SetReceivePhase hands it to the new one.
  delete transport;
  transport = CreateTransport();
  SetReceivePhase(false);
}

QZ_HTTPCLIENT::~QZ_HTTPCLIENT() {
  // The response and body rings are not freed, as they belong to the caller.
  delete transport;
  transport = nullptr;
  FreeOverflow();
  FreeBodyCopy();
  free(responseBuffer);
}

QZ_TCPCLIENT* QZ_HTTPCLIENT::CreateTransport() { return new QZ_TCPCLIENT(); }

void QZ_HTTPCLIENT::SetPeerKeyCheck(TlsPeerKeyCheck* check) {
  // The cast gives null on a plain TCP transport, where the check is then not installed and the
  // caller is not told. The next two methods find the TLS transport the same way.
  QZ_SSLCLIENT* tls = dynamic_cast<QZ_SSLCLIENT*>(transport);
  if (tls != nullptr) tls->SetPeerKeyCheck(check);
}

void QZ_HTTPCLIENT::SetVerifiedPeerOnly(int on) {
  QZ_SSLCLIENT* tls = dynamic_cast<QZ_SSLCLIENT*>(transport);
  if (tls != nullptr) tls->SetVerifiedPeerOnly(on);
}

int QZ_HTTPCLIENT::CertificateRefused() const {
  const QZ_SSLCLIENT* tls = dynamic_cast<const QZ_SSLCLIENT*>(transport);
  return tls != nullptr ? tls->CertificateRefused() : 0;
}

// While the base constructor runs, CreateTransport resolves to the base version and makes a plain
// QZ_TCPCLIENT. This second InitTransport deletes it and puts a QZ_SSLCLIENT in its place.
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
  // Both rings are dropped here, so SetResponseRing has to be called after Open.
  responseRing = nullptr;
  bodyRing = nullptr;
  SetSendState(HTTP_SEND_IDLE);
  ForgetResponse();
  peerIp[0] = '\0';
  UtilCopyText(openHost_, sizeof(openHost_), hostOrUrl);
  openPort_ = port;
  UtilCopyText(openServerName_, sizeof(openServerName_), serverName);
  return transport->Init(hostOrUrl, port, serverName);
}

int QZ_HTTPCLIENT::ClearHeaders(int resetResponse) {
  EmptyHeaderSlots(requestHeaders);
  if (resetResponse) {
    SetRecvState(HTTP_RECV_HEAD);
    digestTried = 0;
    headLength = 0;
    fill = 0;
    // Back to idle, so that a request left in HTTP_SEND_PREPARED no longer blocks the next one.
    SetSendState(HTTP_SEND_IDLE);
  }
  return 0;
}

int QZ_HTTPCLIENT::SetHeader(int index, const char* value) {
  if (index < 0 || index >= QZ_HTTP_HEADER_COUNT) return NET_ERROR;
  // A value may not carry a line break: it would start a header of its own.
  char clean[QZ_HTTP_VALUE_SIZE];
  // A value longer than the buffer is cut without an error. Null becomes an empty text, which
  // removes the header, since BuildRequestHead skips empty slots. "a\r\nb" is stored as "ab".
  size_t n = 0;
  for (const char* p = value != nullptr ? value : ""; *p != '\0' && n + 1 < sizeof(clean); ++p) {
    if (*p != '\r' && *p != '\n') clean[n++] = *p;
  }
  clean[n] = '\0';
  memcpy(requestHeaders[index], clean, n + 1);
  // Only the exact text "keep-alive" turns keepAlive on; another value, or clearing the header,
  // turns it off.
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
int QZ_HTTPCLIENT::SetRecvTimeout(int ms) {
  recvTimeoutMs_ = ms;
  // A non-zero responseStartMs_ means a response is under way, so the new value takes effect at
  // once without disturbing the phase.
  SetReceivePhase(responseStartMs_ != 0);
  return 0;
}

void QZ_HTTPCLIENT::SetReceivePhase(bool inResponse) {
  // Before a response begins the caller's timeout applies; once it has begun that is replaced by
  // -1, while the idle timeout is passed in both phases.
  if (transport != nullptr) transport->SetRecvTimeout(inResponse ? -1 : recvTimeoutMs_, QZ_HTTP_IDLE_TIMEOUT_MS);
}
int QZ_HTTPCLIENT::SetConnectRetries(int n) {
  return transport->SetConnectRetries(n);
}
int QZ_HTTPCLIENT::SetResponseRing(ByteRing* ring) {
  responseRing = ring;
  return 0;
}
int QZ_HTTPCLIENT::SetResponseTimeLimit(int ms) {
  // Positive values are kept as they are, a negative one means no deadline and 0 means the
  // default, which ResponseLimitMs works out from the receive timeout.
  responseLimitMs_ = ms > 0 ? ms : (ms < 0 ? QZ_HTTP_DEADLINE_NONE : QZ_HTTP_DEADLINE_DEFAULT);
  return 0;
}

// The deadline in ms, 0 for none. Idle time and size alone would let a peer
// that sends a byte now and then hold the request for ever.
int64_t QZ_HTTPCLIENT::ResponseLimitMs() const {
  if (responseLimitMs_ == QZ_HTTP_DEADLINE_NONE) return 0;
  if (responseLimitMs_ > 0) return responseLimitMs_;
  // Worked out at each call, so a later SetRecvTimeout moves the default deadline as well: 5000 ms
  // gives 5000 times QZ_HTTP_DEADLINE_FACTOR. The 64-bit type keeps the product from overflowing
  // an int.
  int64_t wait = recvTimeoutMs_ > 0 ? recvTimeoutMs_ : QZ_HTTP_RECV_TIMEOUT_MS;
  return wait * QZ_HTTP_DEADLINE_FACTOR;
}

// ---------------------------------------------------------------------------
// Request heads

int QZ_HTTPCLIENT::BuildRequestHead(int m, const char* target) {
  method = m;
  if (target != url) UtilCopyText(url, sizeof(url), target);  // a re-send passes url itself
  // path is the target without its query: "/a?b=1" gives "/a", while url and the request line keep
  // the whole text.
  UtilCopyText(path, sizeof(path), url);
  char* q = strchr(path, '?');
  if (q != nullptr) *q = '\0';
  int len = 0;
  const int cap = QZ_HTTP_HEAD_SIZE;
  if (Append(headBuffer, cap, &len, "%s", MethodWord(m)) != 0 ||
      Append(headBuffer, cap, &len, " %s HTTP/1.1\r\n", url) != 0) {
    return NET_ERROR;
  }
  // The host as given to Open and without port, which devices expect; an
  // IPv6 literal goes in brackets, or servers refuse the head.
  int r;
  const char* host = transport->GetHost();
  if (host[0] != '\0') {
    r = strchr(host, ':') != nullptr ? Append(headBuffer, cap, &len, "Host: [%s]\r\n", host)
                                     : Append(headBuffer, cap, &len, "Host: %s\r\n", host);
  } else {
    // Without a host name the peer's address and port are read from the transport, so the head is
    // built after PrepareConnection.
    char ip[48] = {0};
    transport->GetConnectedIp(ip);
    r = strchr(ip, ':') != nullptr ? Append(headBuffer, cap, &len, "Host: [%s]:%d\r\n", ip, transport->GetPort())
                                   : Append(headBuffer, cap, &len, "Host: %s:%d\r\n", ip, transport->GetPort());
  }
  if (r != 0) return NET_ERROR;
  for (int i = 0; i < QZ_HTTP_HEADER_COUNT; ++i) {
    if (requestHeaders[i][0] == '\0') continue;
    if (Append(headBuffer, cap, &len, "%s: %s\r\n", QZ_HTTP_HEADER_NAMES[i], requestHeaders[i]) != 0) {
      return NET_ERROR;
    }
  }
  sent = 0;
  // The length leaves out the closing blank line, so callers can still add Content-Length or
  // Transfer-Encoding.
  return len;
}

// Completes the head in headBuffer (length total) with Content-Length, the
// blank line and the body. A head and body that reach the head buffer's size
// are refused (refuseLong) or sent from an overflow buffer.
int QZ_HTTPCLIENT::FinishHeadWithBody(const char* body, int length, int refuseLong) {
  int len = total;
  // Without a body only the blank line is added and no Content-Length is made up.
  if (body == nullptr || length <= 0) {
    if (Append(headBuffer, QZ_HTTP_HEAD_SIZE, &len, "\r\n") != 0) return NET_ERROR;
    total = len;
    return 0;
  }
  // A Content-Length set by the caller is already in the head; a second one is not added.
  if (requestHeaders[QZ_HTTP_HDR_CONTENT_LENGTH][0] == '\0' &&
      Append(headBuffer, QZ_HTTP_HEAD_SIZE, &len, "Content-Length: %d\r\n", length) != 0) {
    return NET_ERROR;
  }
  if (Append(headBuffer, QZ_HTTP_HEAD_SIZE, &len, "\r\n") != 0) return NET_ERROR;
  // A sum equal to QZ_HTTP_HEAD_SIZE already counts as too long, because the closing null needs a
  // byte. The head alone must fit headBuffer in either case.
  if (len + length >= QZ_HTTP_HEAD_SIZE) {
    if (refuseLong) {
      QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): Request Data Length Error: length=%d\n",
             static_cast<void*>(this), length);
      return NET_ERROR;
    }
    QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): Send request too long, attach outside buffer, [%d]\n",
           static_cast<void*>(this), len + length);
    FreeOverflow();
    overflowBuffer = static_cast<char*>(malloc(static_cast<size_t>(len) + length + 1));
    if (overflowBuffer == nullptr) return NET_ERROR;
    // The head is copied along, so the overflow buffer holds the complete request and total
    // describes one continuous run of bytes.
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

// A new request's bytes are ready: the response state starts over, and a
// request of the caller's own (not a redirect or Digest resend) resets the
// follow-up counters.
void QZ_HTTPCLIENT::MarkRequestReady() {
  // A redirect or Digest resend is a follow-up to the same request, so its counts carry on instead
  // of starting from zero.
  if (!internalSend_) {
    redirects_ = 0;
    digestTried = 0;
    replayed_ = 0;
  }
  ForgetResponse();
  SetSendState(HTTP_SEND_PREPARED);
}

// Nothing of an earlier response may be taken for this one's, also when
// this one fails before its head.
void QZ_HTTPCLIENT::ForgetResponse() {
  headLength = 0;
  fill = 0;
  statusText[0] = '\0';
  versionText[0] = '\0';
  ClearResponseHeaders();
  surplus_ = 0;
  // Zero marks that no response has begun, which SetRecvTimeout reads; the next call puts the
  // transport back on the waiting timeout to match.
  responseStartMs_ = 0;
  SetReceivePhase(false);
}

int QZ_HTTPCLIENT::SendRequest(int m, const char* target, const char* body, int length) {
  // Tested before anything is touched, so a refused call leaves the staged request intact.
  if (sendState == HTTP_SEND_PREPARED) {
    QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): Current state is sending, send request error\n",
           static_cast<void*>(this));
    return NET_BUSY;
  }
  ForgetResponse();
  // A length of 0 or less means a null-terminated text, so a body with zero bytes inside needs its
  // length given.
  if (body != nullptr && length <= 0) length = static_cast<int>(strlen(body));
  if (body == nullptr) length = 0;
  // A body kept from the previous request may be what is being sent again.
  char* keep = nullptr;
  if (length > 0) {
    // Copied before buffers are released, because body may point into bodyCopy_ or the overflow
    // buffer.
    keep = static_cast<char*>(malloc(static_cast<size_t>(length)));
    if (keep == nullptr) return NET_ERROR;
    memcpy(keep, body, static_cast<size_t>(length));
  }
  FreeOverflow();
  PrepareConnection();
  int head = BuildRequestHead(m, target);
  if (head < 0) {
    QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): request head too long\n", static_cast<void*>(this));
    free(keep);
    return NET_ERROR;
  }
  total = head;
  bodyRing = nullptr;
  // Only POST and PUT may outgrow the head buffer; other methods fail with NET_ERROR.
  int refuseLong = (m == QZ_HTTP_POST || m == QZ_HTTP_PUT) ? 0 : 1;
  if (FinishHeadWithBody(keep, length, refuseLong) != 0) {
    free(keep);
    return NET_ERROR;
  }
  // The old copy goes only once the new request is complete, so a failure above leaves it in
  // place. From here the object owns keep.
  FreeBodyCopy();
  bodyCopy_ = keep;
  bodyCopyLength_ = length;
  MarkRequestReady();
  return 0;
}

int QZ_HTTPCLIENT::SendStreamRequest(int m, const char* target, ByteRing* ring, int defer) {
  // Stricter than SendRequest: anything but HTTP_SEND_IDLE is refused, so a stream still being
  // sent cannot have its ring replaced.
  if (sendState != HTTP_SEND_IDLE) {
    QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): Current state is sending, send request error\n",
           static_cast<void*>(this));
    return NET_BUSY;
  }
  if (ring == nullptr) {
    QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): pSYSBuffer2Post is NULL, send request error\n",
           static_cast<void*>(this));
    return NET_ERROR;
  }
  ForgetResponse();
  deferBody = defer;
  // The ring is borrowed, not copied, so it must stay alive while the body is being sent.
  bodyRing = ring;
  transport->SetRecvNoTimeout(1);
  FreeOverflow();
  FreeBodyCopy();
  PrepareConnection();
  int len = BuildRequestHead(m, target);
  if (len < 0) return NET_ERROR;
  // A body of open length goes in chunks: servers refuse a
  // "Content-Length: -1".
  chunkedBody_ = (m == QZ_HTTP_POST && requestHeaders[QZ_HTTP_HDR_CONTENT_LENGTH][0] == '\0' &&
                  requestHeaders[QZ_HTTP_HDR_TRANSFER_ENCODING][0] == '\0')
                     ? 1
                     : 0;
  bodyEnding_ = lastChunkStaged_ = 0;
  // Chunk framing starts from nothing, or a half-sent frame of an earlier stream would run into
  // this body.
  frameLength_ = frameSent_ = chunkLeft_ = chunkTrailer_ = 0;
  // Has to come before the blank line that ends the head. A POST with its own Content-Length or
  // Transfer-Encoding skips this and keeps the caller's header.
  if (chunkedBody_ && Append(headBuffer, QZ_HTTP_HEAD_SIZE, &len, "Transfer-Encoding: chunked\r\n") != 0) {
    return NET_ERROR;
  }
  if (Append(headBuffer, QZ_HTTP_HEAD_SIZE, &len, "\r\n") != 0) return NET_ERROR;
  // Covers the head alone, as the body stays in the ring.
  total = len;
  MarkRequestReady();
  return 0;
}
