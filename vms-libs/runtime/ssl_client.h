// QZ_SSLCLIENT: the TLS variant of the non-blocking TCP client. Its connect
// step adds the TLS handshake, and its raw send and receive go through
// OpenSSL. The SSL object comes from SslContextRegistry (trust per host
// pattern, server name indication).
//
// Results as the TCP client's. A peer's orderly TLS close (close_notify)
// reads as peer closed (-4), like a TCP close. A handshake that fails is
// retried on a fresh connection while connectRetries lasts; then -1.
#pragma once
#include <stdint.h>

#include "vms-libs/runtime/tcp_client.h"

struct ssl_st;

class QZ_SSLCLIENT : public QZ_TCPCLIENT {
 public:
  QZ_SSLCLIENT();
  ~QZ_SSLCLIENT() override;

  int Init(const char* hostOrUrl, int port, const char* serverName = nullptr) override;
  int Close() override;
  int SendRaw(const void* data, int length) override;
  int RecvRaw(void* buffer, int size) override;
  int ConnectSocket() override;

  int tlsState;  // 1 TLS not started, 2 handshake in progress, 3 established
  ssl_st* ssl;   // owned

 private:
  int RestartHandshake();
  char serverName_[128];
};
