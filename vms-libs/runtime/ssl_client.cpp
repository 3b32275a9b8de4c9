#include "vms-libs/runtime/ssl_client.h"

#include <errno.h>
#include <string.h>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include "platform/plat_clock.h"
#include "vms-libs/runtime/ssl_context_registry.h"
#include "vms-libs/runtime/tls_peer_key.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

const char* TlsClientStateName(int state) {
  switch (state) {
    case TLS_STATE_NOT_STARTED: return "TLS_STATE_NOT_STARTED";
    case TLS_STATE_HANDSHAKE: return "TLS_STATE_HANDSHAKE";
    case TLS_STATE_ESTABLISHED: return "TLS_STATE_ESTABLISHED";
    default: return "TLS_STATE_UNKNOWN";
  }
}

QZ_SSLCLIENT::QZ_SSLCLIENT() : tlsState_(TLS_STATE_NOT_STARTED), ssl_(nullptr), peerKeyCheck_(nullptr) {
  serverName_[0] = '\0';
}

void QZ_SSLCLIENT::SetTlsState(int next) {
  if (next == tlsState_) return;
  QZWLog(QZWLOG_MOD_NET, QZWLOG_DEBUG, "NetClient(0x%p): %s -> %s\n", static_cast<void*>(this),
         TlsClientStateName(tlsState_), TlsClientStateName(next));
  tlsState_ = next;
}

QZ_SSLCLIENT::~QZ_SSLCLIENT() {
  Close();
  if (ssl_ != nullptr) SSL_free(ssl_);
  ssl_ = nullptr;
}

void QZ_SSLCLIENT::SetVerifiedPeerOnly(int on) {
  on = on != 0 ? 1 : 0;
  if (on == verifiedOnly_) return;
  verifiedOnly_ = on;
  // The SSL object was made under the other rule: the next Init makes a
  // new one, also for the same target.
  Close();
  if (ssl_ != nullptr) SSL_free(ssl_);
  ssl_ = nullptr;
}

int QZ_SSLCLIENT::Init(const char* hostOrUrl, int port, const char* serverName) {
  startTime = 0;
  if (ssl_ != nullptr && hostOrUrl != nullptr && IsSameTarget(hostOrUrl, port)) return 0;
  int r = QZ_TCPCLIENT::Init(hostOrUrl, port, serverName);
  if (r != 0) return r;
  if (ssl_ != nullptr) SSL_free(ssl_);
  UtilCopyText(serverName_, sizeof(serverName_), serverName);
  ssl_ = SslContextRegistry::Instance()->NewSsl(host, serverName_, port, verifiedOnly_);
  if (ssl_ == nullptr) {
    QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): new open ssl failed\n", static_cast<void*>(this));
    return NET_ERROR;
  }
  return 0;
}

int QZ_SSLCLIENT::SessionReused() const {
  return tlsState_ == TLS_STATE_ESTABLISHED && ssl_ != nullptr && SSL_session_reused(ssl_) == 1 ? 1 : 0;
}

int QZ_SSLCLIENT::Close() {
  if (tlsState_ == TLS_STATE_ESTABLISHED && ssl_ != nullptr) {
    SSL_shutdown(ssl_);  // one non-blocking close_notify; no wait for the reply
    ERR_clear_error();
  }
  SetTlsState(TLS_STATE_NOT_STARTED);
  return QZ_TCPCLIENT::Close();
}

int QZ_SSLCLIENT::SendRaw(const void* data, int length) {
  if (ssl_ == nullptr) return NET_ERROR;
  errno = 0;
  int n = SSL_write(ssl_, data, length);
  if (n > 0) return n;
  int err = SSL_get_error(ssl_, n);
  if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) return NET_AGAIN;
  unsigned long e = ERR_get_error();
  char text[256];
  ERR_error_string_n(e, text, sizeof(text));
  QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): ssl write failed, iErr: %d, %s, ERR_get_error: %lu(%s)\n",
         static_cast<void*>(this), err, strerror(errno), e, text);
  ERR_clear_error();
  return NET_ERROR;
}

int QZ_SSLCLIENT::RecvRaw(void* buffer, int size) {
  if (ssl_ == nullptr) return NET_ERROR;
  errno = 0;
  uint64_t before = BIO_number_read(SSL_get_rbio(ssl_));
  int n = SSL_read(ssl_, buffer, size);
  // Acknowledged at once whenever bytes came off the socket, also when they
  // held no application data (a TLS 1.3 server's session tickets after the
  // handshake): a server that writes a small reply while those bytes are
  // unacknowledged holds it back (Nagle) until the delayed ACK, ~40 ms.
  if (BIO_number_read(SSL_get_rbio(ssl_)) != before) (void)PlatSocketAckNow(socket);
  if (n > 0) return n;
  int err = SSL_get_error(ssl_, n);
  if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) return NET_AGAIN;
  if (err == SSL_ERROR_ZERO_RETURN) return 0;  // close_notify: the peer closed
  unsigned long e = ERR_get_error();
  char text[256];
  ERR_error_string_n(e, text, sizeof(text));
  QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR,
         "NetClient(0x%p): ssl read failed, SSL_read() returned iNumBytes:%d, iErr: %d, %s, "
         "ERR_get_error: %lu(%s)\n",
         static_cast<void*>(this), n, err, strerror(errno), e, text);
  ERR_clear_error();
  return NET_ERROR;
}

// A failed handshake cannot be resumed: start again from a new TCP
// connection with a new SSL object for the same host.
int QZ_SSLCLIENT::RestartHandshake() {
  char savedHost[128];
  UtilCopyText(savedHost, sizeof(savedHost), host);
  int savedPort = port;
  Close();
  if (QZ_TCPCLIENT::Init(savedHost, savedPort, nullptr) != 0) return NET_ERROR;
  if (ssl_ != nullptr) SSL_free(ssl_);
  ssl_ = SslContextRegistry::Instance()->NewSsl(host, serverName_, port, verifiedOnly_);
  return ssl_ != nullptr ? NET_AGAIN : NET_ERROR;
}

// The handshake is complete but nothing of the caller's has gone out yet:
// a refused key ends the connection here, without a close_notify (the
// state is still the handshake's), so not one request byte reaches the peer.
int QZ_SSLCLIENT::CheckPeerKey() {
  if (peerKeyCheck_ == nullptr) return 0;
  unsigned char hash[TLS_PEER_KEY_HASH_BYTES];
  int r = TlsPeerKeyHash(ssl_, hash) == 0 ? peerKeyCheck_->CheckPeerKey(hash, host, port) : -1;
  if (r == 0) return 0;
  QZWLog(QZWLOG_MOD_NET, QZWLOG_DEBUG, "NetClient(0x%p): peer key refused, connection closed\n",
         static_cast<void*>(this));
  Close();
  return NET_TLS_PEER_KEY_REFUSED;
}

int QZ_SSLCLIENT::ConnectSocket() {
  if (ssl_ == nullptr) {
    QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): ssl context can not found\n", static_cast<void*>(this));
    return NET_ERROR;
  }
  if (tlsState_ == TLS_STATE_NOT_STARTED) {
    int r = QZ_TCPCLIENT::ConnectSocket();
    if (r != 0) return r;
    SSL_set_fd(ssl_, socket);
    certificateRefused_ = 0;
    SetTlsState(TLS_STATE_HANDSHAKE);
    startTime = PlatClockMonotonicMs();
  }
  if (tlsState_ == TLS_STATE_ESTABLISHED) return 0;
  if (tlsState_ != TLS_STATE_HANDSHAKE) return NET_ERROR;
  errno = 0;
  int r = SSL_connect(ssl_);
  if (r == 1) {
    if (CheckPeerKey() != 0) return NET_TLS_PEER_KEY_REFUSED;
    SetTlsState(TLS_STATE_ESTABLISHED);
    return 0;
  }
  int err = SSL_get_error(ssl_, r);
  if (asyncMode) {
    if (PlatClockMonotonicMs() - startTime > static_cast<uint64_t>(connectTimeout)) {
      QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): ssl connect timeout\n", static_cast<void*>(this));
      ERR_clear_error();
      return NET_TIMEOUT;
    }
    if (err == SSL_ERROR_WANT_READ || err == SSL_ERROR_WANT_WRITE) return NET_AGAIN;
  }
  const int refused = SSL_get_verify_result(ssl_) != X509_V_OK ? 1 : 0;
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
  certificateRefused_ = refused;
  return NET_ERROR;
}
