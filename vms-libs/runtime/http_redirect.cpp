// QZ_HTTPCLIENT: redirects and re-sends of the current request.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "vms-libs/runtime/http_client.h"
#include "vms-libs/runtime/http_client_internal.h"
#include "vms-libs/runtime/ssl_client.h"
#include "vms-libs/runtime/tcp_client.h"
#include "vms-libs/util/byte_ring.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

using namespace qzhttp;

// ---------------------------------------------------------------------------
// Redirects and re-sends

// Opens the transport again when it is no longer connected (the server
// closed it, or Close was called), to the host last given to Open.
int QZ_HTTPCLIENT::EnsureOpen() {
  if (transport->GetState() != TCP_STATE_NONE) return 0;
  return transport->Init(openHost_, openPort_, openServerName_[0] ? openServerName_ : nullptr);
}

// 1 when the response just read ended exactly at its framing on an open
// connection that the server keeps, so the next request can follow on it.
int QZ_HTTPCLIENT::CanReuseConnection() {
  if (transport->GetState() != TCP_STATE_CONNECTED) return 0;
  if (surplus_ || !ServerKeepsConnection()) return 0;
  if (NoBodyByStatus()) return 1;
  if (IsChunked(responseHeaders[QZ_HTTP_HDR_TRANSFER_ENCODING])) return chunkState == 4 ? 1 : 0;
  int64_t expect = 0;
  return ExpectedLength(&expect) == 1 && fill - headLength == expect ? 1 : 0;
}

// A kept-alive connection is reused only while idle: readable now means
// the server closed it (or sent what nobody asked for), and a request on it
// would fail. Such a connection is replaced before the request goes out.
void QZ_HTTPCLIENT::PrepareConnection() {
  reused_ = 0;
  // The server ended the last connection (or the client did): the request
  // goes to the host last opened, on a new one.
  // A failure to open shows when the request goes out.
  if (transport->GetState() == TCP_STATE_NONE) {
    if (openHost_[0] != '\0') EnsureOpen();
    return;
  }
  if (transport->GetState() != TCP_STATE_CONNECTED) return;
  if (transport->IsReadable()) {
    QZWLog(QZWLOG_MOD_NET, QZWLOG_INFO, "NetClient(0x%p): kept-alive connection ended by the server, connecting again\n",
           static_cast<void*>(this));
    transport->Close();
    EnsureOpen();
    return;
  }
  reused_ = 1;
}

// A request that failed on a reused connection before any byte of its
// response may go once more on a new connection: only when it is
// idempotent and its body can be sent again (a streamed body cannot).
int QZ_HTTPCLIENT::CanReplay() const {
  if (!reused_ || replayed_ || bodyRing != nullptr || headLength != 0 || fill != 0) return 0;
  return (method == QZ_HTTP_GET || method == QZ_HTTP_HEAD || method == QZ_HTTP_PUT) ? 1 : 0;
}

int QZ_HTTPCLIENT::Replay() {
  replayed_ = 1;
  QZWLog(QZWLOG_MOD_NET, QZWLOG_INFO, "NetClient(0x%p): kept-alive connection lost before the response, sending again\n",
         static_cast<void*>(this));
  transport->Close();
  SetSendState(HTTP_SEND_IDLE);
  if (EnsureOpen() != 0 || ResendCurrent() != 0) {
    Close();
    return NET_ERROR;
  }
  SetRecvState(HTTP_RECV_IDLE);
  return NET_AGAIN;
}

int QZ_HTTPCLIENT::ResendCurrent() {
  internalSend_ = 1;
  int r;
  if (bodyRing != nullptr) {
    ByteRing* ring = bodyRing;
    SetSendState(HTTP_SEND_IDLE);
    r = SendStreamRequest(method, url, ring, 1);
  } else {
    SetSendState(HTTP_SEND_IDLE);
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
    QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): http redirection pcStatusCode is [%s] missing location\n",
           static_cast<void*>(this), statusText);
    return NET_ERROR;
  }
  if (++redirects_ > QZ_HTTP_MAX_REDIRECTS) {
    Close();
    QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): too many redirections (%d)\n", static_cast<void*>(this),
           QZ_HTTP_MAX_REDIRECTS);
    return NET_ERROR;
  }
  if (bodyRing != nullptr && method != QZ_HTTP_GET && method != QZ_HTTP_HEAD) {
    Close();
    QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): a streamed body cannot follow a redirection\n",
           static_cast<void*>(this));
    return NET_ERROR;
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
      QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): redirection to another scheme refused\n",
             static_cast<void*>(this));
      return NET_ERROR;
    }
    const char* h = loc + (locTls ? 8 : 7);
    size_t hl = strcspn(h, "/?#");
    const char* portSep = nullptr;
    if (h[0] == '[') {
      const char* close = static_cast<const char*>(memchr(h, ']', hl));
      if (close == nullptr) return Close(), NET_ERROR;
      if (close + 1 < h + hl && close[1] == ':') portSep = close + 1;
      snprintf(newHost, sizeof(newHost), "%.*s", static_cast<int>(close - h - 1), h + 1);
    } else {
      portSep = static_cast<const char*>(memchr(h, ':', hl));
      size_t nameLen = portSep != nullptr ? static_cast<size_t>(portSep - h) : hl;
      if (nameLen == 0 || nameLen >= sizeof(newHost)) return Close(), NET_ERROR;
      snprintf(newHost, sizeof(newHost), "%.*s", static_cast<int>(nameLen), h);
    }
    newPort = locTls ? 443 : 80;
    if (portSep != nullptr) {
      newPort = atoi(portSep + 1);
      if (newPort <= 0 || newPort > 65535) return Close(), NET_ERROR;
    }
    rest = h + hl;
    UtilCopyText(target, sizeof(target), rest[0] == '\0' ? "/" : rest);
    if (target[0] != '/') snprintf(target, sizeof(target), "/%s", rest);
    int sameHost = strcasecmp(newHost, transport->GetHost()[0] ? transport->GetHost() : openHost_) == 0 &&
                   newPort == transport->GetPort();
    if (!sameHost) reuse = 0;
    if (!reuse) {
      UtilCopyText(openHost_, sizeof(openHost_), newHost);
      openPort_ = newPort;
      if (!sameHost) openServerName_[0] = '\0';
    }
  } else if (loc[0] == '/') {
    UtilCopyText(target, sizeof(target), loc);
  } else {
    // Relative to the current path's folder.
    char base[QZ_HTTP_VALUE_SIZE];
    UtilCopyText(base, sizeof(base), path);
    char* slash = strrchr(base, '/');
    if (slash != nullptr) slash[1] = '\0';
    else UtilCopyText(base, sizeof(base), "/");
    size_t b = strlen(base);
    size_t l = strlen(loc);
    if (b + l >= sizeof(target)) {
      Close();
      return NET_ERROR;
    }
    memcpy(target, base, b);
    memcpy(target + b, loc, l + 1);
  }
  headLength = 0;
  fill = 0;
  if (sendState == HTTP_SEND_PREPARED) {
    QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): Current state is sending, send request error\n",
           static_cast<void*>(this));
    SetRecvState(HTTP_RECV_IDLE);
    return NET_AGAIN;
  }
  if (!reuse) {
    transport->Close();
    if (EnsureOpen() != 0) {
      Close();
      return NET_ERROR;
    }
  }
  UtilCopyText(url, sizeof(url), target);
  int r = ResendCurrent();
  if (r != 0) {
    Close();
    return NET_ERROR;
  }
  SetRecvState(HTTP_RECV_IDLE);
  return NET_AGAIN;
}

