// QZ_SSLCLIENT: the TLS variant of the non-blocking TCP client. Its connect
// step adds the TLS handshake, and its raw send and receive go through
// OpenSSL. The SSL object comes from SslContextRegistry (trust per host
// pattern, server name indication, and the session kept from an earlier
// connection to the same host, port and server name, resumed when the
// server still knows it).
//
// Results as the TCP client's (runtime_code.h). A peer's orderly TLS close
// (close_notify) reads as NET_PEER_CLOSED, like a TCP close. A handshake that fails is
// retried on a fresh connection while connectRetries lasts; then -1.
//
// With a peer-key check set (SetPeerKeyCheck), a completed handshake is
// handed to it before the connection counts as up: a refused key closes the
// connection with nothing sent and answers NET_TLS_PEER_KEY_REFUSED (no
// retry: a new handshake would meet the same key).
//
// With a verified peer asked for (SetVerifiedPeerOnly), a host given as an
// IP address that no trust entry names is verified against the system's
// roots like a name, instead of being taken on its key alone. A handshake
// whose certificate did not verify reads as NET_ERROR like any other failed
// handshake; CertificateRefused tells it apart.
#pragma once
#include <stdint.h>

#include "vms-libs/runtime/tcp_client.h"

struct ssl_st;
class TlsPeerKeyCheck;

// The TLS layer's life; the values are part of the interface.
enum TlsClientState : int {
  TLS_STATE_NOT_STARTED = 1,  // the TCP connection is not up yet
  TLS_STATE_HANDSHAKE = 2,    // TCP is up, the handshake runs
  TLS_STATE_ESTABLISHED = 3,  // records flow
};

// "TLS_STATE_NOT_STARTED" and so on, for log lines.
const char* TlsClientStateName(int state);

class QZ_SSLCLIENT : public QZ_TCPCLIENT {
 public:
  QZ_SSLCLIENT();
  ~QZ_SSLCLIENT() override;

  [[nodiscard]] int Init(const char* hostOrUrl, int port, const char* serverName = nullptr) override;
  int Close() override;
  [[nodiscard]] int SendRaw(const void* data, int length) override;
  int RecvRaw(void* buffer, int size) override;
  int ConnectSocket() override;

  int GetTlsState() const { return tlsState_; }
  // 1 when the established connection resumed a kept session (no full
  // handshake), else 0.
  int SessionReused() const;
  // Not owned; null (the default) for none. It stays for later targets of
  // this client (a redirect is checked against the same key).
  void SetPeerKeyCheck(TlsPeerKeyCheck* check) { peerKeyCheck_ = check; }
  // 1: the server's certificate must verify (see above); 0, the default: the
  // registry's rule for the host. Applies from the next Init of a target.
  void SetVerifiedPeerOnly(int on);
  // 1 when the last handshake failed because the server's certificate did
  // not verify (chain, name or address), until the next handshake starts.
  int CertificateRefused() const { return certificateRefused_; }

 private:
  // Every change of the TLS state goes through here (logged at debug level).
  void SetTlsState(int next);
  int RestartHandshake();
  // 0, or NET_TLS_PEER_KEY_REFUSED once the connection is closed.
  int CheckPeerKey();

  int tlsState_;  // TlsClientState
  ssl_st* ssl_;   // owned; replaced by Init for another host
  char serverName_[128];
  TlsPeerKeyCheck* peerKeyCheck_;
  int verifiedOnly_ = 0;
  int certificateRefused_ = 0;
};
