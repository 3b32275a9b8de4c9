/*
 * Keeps resumable TLS sessions in a fixed table and gives them to later connections with an equal
 * key. Offer ties an SSL object to the cache and its key before the handshake; when the server
 * issues a session, OpenSSL calls NewSessionCallback, which finds the tie and passes the session
 * to Store. Each filled slot owns one session reference, and references are moved or added under
 * the mutex.
 */
#include "vms-libs/runtime/ssl_session_cache.h"

#include <stdio.h>
#include <string.h>

#include <openssl/ssl.h>

#include "vms-libs/util/util_text_copy.h"

namespace {

// What an SSL object carries to the new-session callback: the cache and
// the key its sessions are kept under. Freed with the SSL object.
struct SslSessionTie {
  // Not owned: the cache must outlive the SSL objects tied to it.
  SslSessionCache* cache;
  char key[SSL_SESSION_KEY_SIZE];
};

// OpenSSL runs this when an SSL object is freed, also for one never offered a key, where ptr is
// null and delete does nothing.
void FreeSessionTie(void*, void* ptr, CRYPTO_EX_DATA*, int, long, void*) {
  delete static_cast<SslSessionTie*>(ptr);
}

int SessionTieIndex() {
  static int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, &FreeSessionTie);
  return index;
}

}  // namespace

SslSessionCache::SslSessionCache() : stamp(0) {
  memset(kept, 0, sizeof(kept));
  UtilMutexCreate(&mutex);
}

SslSessionCache::~SslSessionCache() {
  Clear();
  UtilMutexDestroy(&mutex);
}

void SslSessionCache::EnableOn(SSL_CTX* ctx) {
  if (ctx == nullptr) return;
  // The library's own client store is not used: it has no key by host.
  SSL_CTX_set_session_cache_mode(ctx, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
  SSL_CTX_sess_set_new_cb(ctx, &SslSessionCache::NewSessionCallback);
}

int32_t SslSessionCache::MakeKey(char* out, int32_t size, const void* context, const char* host, int port,
                                 const char* serverName, int32_t verification) {
  if (out == nullptr || size <= 0 || host == nullptr) return -1;
  // Host a.com, port 443, no server name and verification 3 give "<context>|a.com:443||3".
  int n = snprintf(out, (size_t)size, "%p|%s:%d|%s|%d", context, host, port, serverName != nullptr ? serverName : "",
                   (int)verification);
  // snprintf returns the length it needed, so n >= size means truncation. A cut key is refused
  // because two long names could share it.
  if (n < 0 || n >= size) {
    out[0] = '\0';
    return -1;
  }
  return 0;
}

// Call it at most once per SSL object: replacing the tie would not free the earlier one.
int32_t SslSessionCache::Offer(SSL* ssl, const char* key) {
  if (ssl == nullptr || key == nullptr || key[0] == '\0') return 0;
  SslSessionTie* tie = new SslSessionTie();
  tie->cache = this;
  UtilCopyText(tie->key, sizeof(tie->key), key);
  if (SSL_set_ex_data(ssl, SessionTieIndex(), tie) != 1) {
    delete tie;
    return -1;
  }
  SSL_SESSION* session = nullptr;
  bool taken = false;
  {
    UtilMutexHold hold(&mutex);
    Slot* newest = nullptr;
    for (Slot& s : kept) {
      if (s.session != nullptr && strcmp(s.key, key) == 0 && (newest == nullptr || s.stored > newest->stored)) {
        newest = &s;
      }
    }
    if (newest != nullptr) {
      session = newest->session;
      // A TLS 1.3 ticket is for one connection: it leaves the cache.
      taken = SSL_SESSION_get_protocol_version(session) == TLS1_3_VERSION;
      // Either way the local pointer ends up with one reference: a TLS 1.3 session gives up the
      // slot's, an older one gets an extra. The extra is taken under the lock, since a Store on
      // another thread could otherwise free the session first.
      if (taken) {
        newest->session = nullptr;
        newest->key[0] = '\0';
      } else {
        SSL_SESSION_up_ref(session);
      }
    }
  }
  // The tie stays, so sessions from this first connection are still kept.
  if (session == nullptr) return 0;
  int set = SSL_set_session(ssl, session);
  SSL_SESSION_free(session);  // the SSL object holds its own reference
  return set == 1 ? 1 : -1;
}

// The text lives in the tie and is valid only as long as the SSL object.
const char* SslSessionCache::KeyOf(SSL* ssl) {
  auto* tie = ssl != nullptr ? static_cast<SslSessionTie*>(SSL_get_ex_data(ssl, SessionTieIndex())) : nullptr;
  return tie != nullptr ? tie->key : "";
}

int SslSessionCache::NewSessionCallback(SSL* ssl, SSL_SESSION* session) {
  auto* tie = static_cast<SslSessionTie*>(SSL_get_ex_data(ssl, SessionTieIndex()));
  // Returning 0 leaves the reference with OpenSSL, which drops it.
  if (tie == nullptr || tie->cache == nullptr || SSL_SESSION_is_resumable(session) != 1) return 0;
  tie->cache->Store(tie->key, session);
  return 1;  // the cache keeps the reference it was given
}

void SslSessionCache::Store(const char* key, SSL_SESSION* session) {
  SSL_SESSION* dropped = nullptr;
  {
    UtilMutexHold hold(&mutex);
    Slot* target = nullptr;
    Slot* oldestOfKey = nullptr;
    Slot* oldest = nullptr;
    int32_t ofKey = 0;
    for (Slot& s : kept) {
      if (s.session == nullptr) {
        if (target == nullptr) target = &s;
        continue;
      }
      if (strcmp(s.key, key) == 0) {
        ofKey++;
        if (oldestOfKey == nullptr || s.stored < oldestOfKey->stored) oldestOfKey = &s;
      }
      if (oldest == nullptr || s.stored < oldest->stored) oldest = &s;
    }
    // The limit per key comes before free slots: with two sessions of a key stamped 5 and 9, a
    // third replaces 5 even in a half-empty table. Otherwise a free slot is used, or the oldest of
    // all when the table is full.
    if (ofKey >= SSL_SESSION_CACHE_PER_KEY) {
      target = oldestOfKey;
    } else if (target == nullptr) {
      target = oldest;
    }
    dropped = target->session;
    UtilCopyText(target->key, sizeof(target->key), key);
    target->session = session;
    target->stored = ++stamp;
  }
  // Freed after the lock is released; null when the slot was free.
  if (dropped != nullptr) SSL_SESSION_free(dropped);
}

// Connections still using a session keep it alive through their own reference.
void SslSessionCache::Clear() {
  SSL_SESSION* held[SSL_SESSION_CACHE_CAPACITY];
  int32_t n = 0;
  {
    UtilMutexHold hold(&mutex);
    for (Slot& s : kept) {
      if (s.session != nullptr) held[n++] = s.session;
      s.session = nullptr;
      s.key[0] = '\0';
    }
  }
  for (int32_t i = 0; i < n; ++i) SSL_SESSION_free(held[i]);
}

int32_t SslSessionCache::Count() {
  UtilMutexHold hold(&mutex);
  int32_t n = 0;
  for (const Slot& s : kept) n += s.session != nullptr ? 1 : 0;
  return n;
}

int32_t SslSessionCache::CountFor(const char* key) {
  if (key == nullptr) return 0;
  UtilMutexHold hold(&mutex);
  int32_t n = 0;
  for (const Slot& s : kept) n += s.session != nullptr && strcmp(s.key, key) == 0 ? 1 : 0;
  return n;
}
