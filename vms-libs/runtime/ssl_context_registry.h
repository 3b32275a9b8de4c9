// SslContextRegistry: the process-wide table of TLS client contexts by host
// pattern. Every TLS connection of the engine takes its SSL object here.
//
// Patterns: "*" (every host), "*.example.com" (hosts under example.com, on a
// label boundary: "a.example.com" and "a.b.example.com", not
// "badexample.com" nor "example.com.evil.net"), or an exact host name or
// address. Each pattern has up to three CA certificates (PEM); an entry is
// chosen by the first pattern that covers the host, in registration order.
//
// Trust:
// - An entry with CA certificates verifies the server's chain against them
//   and checks the certificate's name against the host with OpenSSL's
//   RFC 6125 host check (subjectAltName first, wildcards only as a whole
//   left-most label; an IP host against the certificate's IP entries).
// - An entry with an empty CA text (the catch-all "*" of the engine and the
//   devices' addresses) accepts unverifiable certificates only for hosts
//   given as IP addresses (devices and the local server present self-signed
//   ones). A DNS name under such an entry is verified against the system's
//   trusted roots with the host check. What stands in for the chain there is
//   the client's peer-key check (tls_peer_key.h): the engine pins each
//   device's key on first use. A client that asks for a verified peer (the
//   cloud's, which sends account passwords and has no pinned key) has an IP
//   host there verified like a name: the system's roots, the certificate's
//   IP entries.
// - A serverName equal to a pattern (any case) picks that entry; the
//   certificate must then carry a name covered by that pattern.
//
// Log lines go to module 3. Thread-safe: the list is guarded by the
// registry's mutex; entries are only appended and live until exit.
#pragma once
#include <stdint.h>

#include "vms-libs/runtime/ssl_session_cache.h"
#include "vms-libs/util/util_mutex.h"

struct ssl_st;
struct ssl_ctx_st;
struct x509_store_ctx_st;

struct SslRegistryEntry {
  ssl_ctx_st* context;  // owned
  char* pattern;        // owned copy; null until the entry is complete
  char* caTexts[8];     // owned copies of the CA texts
  int32_t caCount;
  int32_t acceptAll;    // 1: registered without CA text
  SslRegistryEntry* next;
};

class SslContextRegistry {
 public:
  static SslContextRegistry* Instance();

  // 0, or -1 for a null pattern or first CA text, a pattern already covered
  // by an earlier one ("Domain has been added to SSLCtx!\n"), or a context
  // that cannot be made. Null second and third texts are skipped.
  int32_t AddDomain(const char* pattern, const char* caPem1, const char* caPem2 = nullptr,
                    const char* caPem3 = nullptr);
  // A new SSL object for host (an "http://"/"https://" prefix is skipped),
  // with server name indication and the trust rule above; null when no
  // entry covers the host. With a port above 0 it is offered the session
  // kept for the same host, port, server name and trust (Sessions()), and
  // keeps the sessions it makes there. verifiedOnly 1: an IP host under an
  // entry without CA text is verified too (see above).
  ssl_st* NewSsl(const char* host, const char* serverName, int port = 0, int verifiedOnly = 0);
  ssl_st* NewSslForHost(const char* host) { return NewSsl(host, nullptr); }
  // The entry that NewSsl would use, or null.
  SslRegistryEntry* FindEntry(const char* host, const char* serverName);
  // Turns the certificate name check off for SSL objects made afterwards
  // (the chain is still verified).
  void DisableCommonNameCheck() { checkCommonName = 0; }
  static void FreeEntry(SslRegistryEntry* entry);

  static int VerifyCallback(int preverifyOk, x509_store_ctx_st* store);
  static int AcceptAllCallback(int preverifyOk, x509_store_ctx_st* store);
  // Thread callbacks of the shape older OpenSSL releases took; OpenSSL 3
  // needs neither. LockingCallback locks when bit 1 of mode is set.
  static void LockingCallback(int mode, int n);
  static unsigned long ThreadIdCallback();

  // Matching rules, exposed for tests. 1 or 0.
  static int PatternCoversHost(const char* pattern, const char* host);
  static int PatternCoversPattern(const char* existing, const char* added);
  static int IsIpLiteral(const char* host);

  SslSessionCache* Sessions() { return &sessions; }

  // Test support: frees every entry and kept session (the registry starts
  // empty again).
  void ResetForTest();

  SslContextRegistry();
  ~SslContextRegistry();
  SslContextRegistry(const SslContextRegistry&) = delete;
  SslContextRegistry& operator=(const SslContextRegistry&) = delete;

  SslRegistryEntry* entries;
  UtilMutex mutex;
  int32_t checkCommonName;
  int32_t acceptAll;

 private:
  ssl_ctx_st* SystemContext();
  ssl_ctx_st* systemContext;  // system roots, for DNS names under an accept-all entry
  SslSessionCache sessions;
};
