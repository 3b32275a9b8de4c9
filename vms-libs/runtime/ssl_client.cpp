#include "vms-libs/runtime/ssl_client.h"

#include <errno.h>
#include <string.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include "platform/plat_clock.h"
#include "vms-libs/runtime/ssl_context_registry.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_crash_report.h"

namespace {


}  // namespace

QZ_SSLCLIENT::QZ_SSLCLIENT() : tlsState(1), ssl(nullptr) { serverName_[0] = '\0'; }

QZ_SSLCLIENT::~QZ_SSLCLIENT() {
  Close();
  if (ssl != nullptr) SSL_free(ssl);
  ssl = nullptr;
}

int QZ_SSLCLIENT::Init(const char* hostOrUrl, int port, const char* serverName) {
  startTime = 0;
  if (hostOrUrl != nullptr && IsSameTarget(hostOrUrl, port)) return 0;
  int r = QZ_TCPCLIENT::Init(hostOrUrl, port, serverName);
  if (r != 0) return r;
  if (ssl != nullptr) SSL_free(ssl);
  CopyTextTruncated(serverName_, sizeof(serverName_), serverName);
  ssl = SslContextRegistry::Instance()->NewSsl(host, serverName_);
  if (ssl == nullptr) {
    QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): new open ssl failed\n", static_cast<void*>(this));
    return -1;
  }
  return 0;
}

int QZ_SSLCLIENT::Close() {
  if (tlsState == 3 && ssl != nullptr) {
    SSL_shutdown(ssl);  // one non-blocking close_notify; no wait for the reply
    ERR_clear_error();
  }
  tlsState = 1;
  return QZ_TCPCLIENT::Close();
}

int QZ_SSLCLIENT::SendRaw(const void* data, int length) {
  if (ssl == nullptr) return -1;
  errno = 0;
  int n = SSL_write(ssl, data, length);
  if (n > 0) return n;
  int err = SSL_get_error(ssl, n);
  if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) return -3;
  unsigned long e = ERR_get_error();
  char text[256];
  ERR_error_string_n(e, text, sizeof(text));
  QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): ssl write failed, iErr: %d, %s, ERR_get_error: %lu(%s)\n",
         static_cast<void*>(this), err, strerror(errno), e, text);
  ERR_clear_error();
  return -1;
}

int QZ_SSLCLIENT::RecvRaw(void* buffer, int size) {
  if (ssl == nullptr) return -1;
  errno = 0;
  int n = SSL_read(ssl, buffer, size);
  if (n > 0) return n;
  int err = SSL_get_error(ssl, n);
  if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) return -3;
  if (err == SSL_ERROR_ZERO_RETURN) return 0;  // close_notify: the peer closed
  unsigned long e = ERR_get_error();
  char text[256];
  ERR_error_string_n(e, text, sizeof(text));
  QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR,
         "NetClient(0x%p): ssl read failed, SSL_read() returned iNumBytes:%d, iErr: %d, %s, "
         "ERR_get_error: %lu(%s)\n",
         static_cast<void*>(this), n, err, strerror(errno), e, text);
  ERR_clear_error();
  return -1;
}

// A failed handshake cannot be resumed: start again from a new TCP
// connection with a new SSL object for the same host.
int QZ_SSLCLIENT::RestartHandshake() {
  char savedHost[128];
  CopyTextTruncated(savedHost, sizeof(savedHost), host);
  int savedPort = port;
  Close();
  if (QZ_TCPCLIENT::Init(savedHost, savedPort, nullptr) != 0) return -1;
  if (ssl != nullptr) SSL_free(ssl);
  ssl = SslContextRegistry::Instance()->NewSsl(host, serverName_);
  return ssl != nullptr ? -3 : -1;
}

int QZ_SSLCLIENT::ConnectSocket() {
  if (ssl == nullptr) {
    QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): ssl context can not found\n", static_cast<void*>(this));
    return -1;
  }
  if (tlsState == 1) {
    int r = QZ_TCPCLIENT::ConnectSocket();
    if (r != 0) return r;
    SSL_set_fd(ssl, socket);
    tlsState = 2;
    startTime = PlatClockMonotonicMs();
  }
  if (tlsState == 3) return 0;
  if (tlsState != 2) return -1;
  errno = 0;
  int r = SSL_connect(ssl);
  if (r == 1) {
    tlsState = 3;
    return 0;
  }
  int err = SSL_get_error(ssl, r);
  if (asyncMode) {
    if (PlatClockMonotonicMs() - startTime > static_cast<uint64_t>(connectTimeout)) {
      QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): ssl connect timeout\n", static_cast<void*>(this));
      ERR_clear_error();
      return -2;
    }
    if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) return -3;
  }
  if (connectRetries > 0) {
    connectRetries--;
    ERR_clear_error();
    return RestartHandshake();
  }
  const char* sysText = strerror(errno);
  unsigned long e = ERR_peek_error();
  char text[256];
  ERR_error_string_n(e, text, sizeof(text));
  QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): ssl connect failed, iErr: %d, %s, ERR_get_error: %lu(%s)\n",
         static_cast<void*>(this), err, sysText, e, text);
  QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): ssl connect failed, iErr: %d, %s, ERR_get_error: %d\n",
         static_cast<void*>(this), err, sysText, static_cast<int>(ERR_get_error()));
  ERR_clear_error();
  Close();
  return -1;
}
