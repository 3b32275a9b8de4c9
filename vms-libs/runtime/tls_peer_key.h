// TlsPeerKeyCheck: a check of the server's public key that a TLS client runs
// once per connection, right after the handshake and before any byte of a
// request goes out. Devices present self-signed certificates that no chain
// verifies; the key a device was first reached with is what tells it from
// another host on its address (the pin is kept by the layers above).
//
// The key is named by the SHA-256 of the certificate's SubjectPublicKeyInfo
// (DER): the same for every certificate a device makes anew for the same
// key, another one as soon as the key changes.
#pragma once
#include <stdint.h>

struct ssl_st;

#define TLS_PEER_KEY_HASH_BYTES 32

class TlsPeerKeyCheck {
 public:
  virtual ~TlsPeerKeyCheck() = default;
  // hash: TLS_PEER_KEY_HASH_BYTES bytes; host and port: the target as the
  // client was given it, for the check's log line. 0 lets the connection
  // go on; a negative value refuses it (the client closes it and answers
  // NET_TLS_PEER_KEY_REFUSED). Called on the thread that drives the client.
  virtual int CheckPeerKey(const unsigned char* hash, const char* host, int port) = 0;
};

// The SHA-256 of the peer certificate's SubjectPublicKeyInfo into out
// (TLS_PEER_KEY_HASH_BYTES bytes). 0, or -1 when the connection has no peer
// certificate or the key cannot be encoded.
int TlsPeerKeyHash(ssl_st* ssl, unsigned char* out);
