// SslSessionCache: the TLS client sessions kept for resumption, so that a
// new connection to a server the process has already verified (a request
// object rebuilt for the next account, a connection the server closed)
// resumes the session instead of running a full handshake.
//
// A session is kept under the key of the connection that made it: the
// client context (its trust set), the host, port and server name, and the
// verification the connection was made under. Only a connection with the
// very same key is offered it, so a resumed session is always one whose
// certificate was checked, when it was made, against the same host name
// and trust; a server that does not know the session simply runs a full
// handshake with every check.
//
// TLS 1.3 tickets are used once (each connection brings fresh ones, and
// up to SSL_SESSION_CACHE_PER_KEY are kept so that connections opened side
// by side each have one); a TLS 1.2 session stays until it is replaced.
// At most SSL_SESSION_CACHE_CAPACITY sessions are held, the least recently
// stored going first. Thread-safe (one mutex); sessions are freed by
// Clear and the destructor.
#pragma once
#include <stdint.h>

#include "vms-libs/util/util_mutex.h"

struct ssl_st;
struct ssl_ctx_st;
struct ssl_session_st;

#define SSL_SESSION_CACHE_CAPACITY 32
#define SSL_SESSION_CACHE_PER_KEY 2
// "context|host:port|server name|verification"; a longer key is not cached.
#define SSL_SESSION_KEY_SIZE 384

class SslSessionCache {
 public:
  SslSessionCache();
  ~SslSessionCache();
  SslSessionCache(const SslSessionCache&) = delete;
  SslSessionCache& operator=(const SslSessionCache&) = delete;

  // Client session caching on ctx, new sessions handed to the cache of the
  // SSL object that made them (see Offer).
  static void EnableOn(ssl_ctx_st* ctx);
  // Ties ssl to key (made with MakeKey) and sets the newest session kept
  // under it. 1 when a session was set, 0 when none (or no key), -1 on
  // failure (ssl then makes a full handshake, its sessions not kept).
  int32_t Offer(ssl_st* ssl, const char* key);
  // The key of a connection; 0, or -1 when it does not fit.
  static int32_t MakeKey(char* out, int32_t size, const void* context, const char* host, int port,
                         const char* serverName, int32_t verification);

  // Keeps session under key, taking over the caller's reference (the new
  // session callback's path; public for tests).
  void Store(const char* key, ssl_session_st* session);
  // The key ssl was offered under ("" when none).
  static const char* KeyOf(ssl_st* ssl);
  // Frees every session kept.
  void Clear();
  int32_t Count();
  int32_t CountFor(const char* key);

 private:
  struct Slot {
    char key[SSL_SESSION_KEY_SIZE];
    ssl_session_st* session;  // owned; null for a free slot
    uint64_t stored;          // order of storing, for eviction
  };
  static int NewSessionCallback(ssl_st* ssl, ssl_session_st* session);

  Slot kept[SSL_SESSION_CACHE_CAPACITY];
  uint64_t stamp;
  UtilMutex mutex;
};
