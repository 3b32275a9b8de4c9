/*
 * Turns host patterns into TLS client contexts and hands out SSL objects prepared from them.
 * AddDomain builds one context per accepted pattern and appends it to the list. NewSsl picks the
 * first fitting entry, chooses between its context and the shared system-roots context, installs
 * the name check and offers a kept session. During the handshake OpenSSL calls back into
 * VerifyCallback, which reads what NewSsl attached to the SSL object. A pattern must be registered
 * before a connection needs it, because NewSsl answers null without an entry.
 */
#include "vms-libs/runtime/ssl_context_registry.h"

#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "platform/plat_thread.h"
#include "vms-libs/util/qzwlog.h"

namespace {


const char* SkipScheme(const char* host) {
  if (strncasecmp(host, "https://", 8) == 0) return host + 8;
  if (strncasecmp(host, "http://", 7) == 0) return host + 7;
  return host;
}

// Per-SSL data for the verification callback: the entry that chose the
// context, and whether it was chosen by server name rather than by host.
int EntryIndex() {
  static int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}
int BySniIndex() {
  static int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

// Repeating these calls is harmless, as OpenSSL does each initialisation once; the constructor and
// AddDomain both come through here.
void InitOpenSsl() {
  OPENSSL_init_ssl(0, nullptr);
  OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);
  OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
}

// The caller owns the returned context. acceptAll is fixed here for the context's life through the
// choice of callback, which SSL objects made from it inherit.
SSL_CTX* NewClientContext(int acceptAll) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  if (ctx == nullptr) return nullptr;
  // Partial writes: the clients hand SSL_write whatever is left of a buffer
  // that may move or grow between calls (a body ring).
  SSL_CTX_set_mode(ctx, SSL_MODE_AUTO_RETRY | SSL_MODE_ENABLE_PARTIAL_WRITE |
                            SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER,
                     acceptAll ? &SslContextRegistry::AcceptAllCallback
                               : &SslContextRegistry::VerifyCallback);
  SSL_CTX_set_verify_depth(ctx, 7);
  SslSessionCache::EnableOn(ctx);
  return ctx;
}

// The domain part of a pattern: "*.a.com" -> ".a.com", "*" -> "", ".a.com"
// stays; anything else is an exact name (returned with exact = 1).
const char* PatternDomain(const char* pattern, int* exact) {
  *exact = 0;
  // "*foo" comes out as "foo" with exact 0, which is neither empty nor dotted; PatternCoversHost
  // relies on that to reject it.
  if (pattern[0] == '*') return pattern + 1;
  if (pattern[0] == '.') return pattern;
  *exact = 1;
  return pattern;
}

// 1 when name ends with suffix (which starts with '.') and has at least one
// label before it, comparing without case.
int EndsWithDomain(const char* name, const char* suffix) {
  size_t n = strlen(name);
  size_t s = strlen(suffix);
  // With ".example.com" (12 characters), "a.example.com" (13) is compared from offset 1 and
  // matches, while "badexample.com" (14) is compared from offset 2, "dexample.com", and fails on
  // the dot.
  if (n <= s) return 0;
  return strcasecmp(name + n - s, suffix) == 0 ? 1 : 0;
}

}  // namespace

SslContextRegistry* SslContextRegistry::Instance() {
  static SslContextRegistry registry;
  return &registry;
}

SslContextRegistry::SslContextRegistry()
    : entries(nullptr), checkCommonName(1), acceptAll(0), systemContext(nullptr) {
  // OpenSSL first, so its exit handler runs after this object's destructor.
  InitOpenSsl();
  UtilMutexCreate(&mutex);
}

// The mutex goes last because ResetForTest still locks it.
SslContextRegistry::~SslContextRegistry() {
  ResetForTest();
  SSL_CTX_free(systemContext);
  systemContext = nullptr;
  UtilMutexDestroy(&mutex);
}

void SslContextRegistry::ResetForTest() {
  SslRegistryEntry* e;
  {
    // The list is detached under the lock and freed outside it. Pointers obtained from FindEntry,
    // and those NewSsl attached to SSL objects, dangle afterwards, so no handshake may still be
    // using them.
    UtilMutexHold hold(&mutex);
    e = entries;
    entries = nullptr;
    checkCommonName = 1;
  }
  // Sessions belong to the contexts freed here.
  sessions.Clear();
  while (e != nullptr) {
    SslRegistryEntry* next = e->next;
    FreeEntry(e);
    delete e;
    e = next;
  }
}

// Frees what the entry owns but not the entry itself, which the caller deletes. SSL objects still
// alive hold their own reference to the context.
void SslContextRegistry::FreeEntry(SslRegistryEntry* entry) {
  if (entry == nullptr) return;
  SSL_CTX_free(entry->context);
  entry->context = nullptr;
  for (char*& t : entry->caTexts) {
    free(t);
    t = nullptr;
  }
  free(entry->pattern);
  entry->pattern = nullptr;
}

int SslContextRegistry::IsIpLiteral(const char* host) {
  if (host == nullptr || host[0] == '\0') return 0;
  ASN1_OCTET_STRING* ip = a2i_IPADDRESS(host);
  if (ip == nullptr) {
    // A failed parse leaves an error in the thread's OpenSSL queue, where a later SSL_get_error on
    // an unrelated connection would find it.
    ERR_clear_error();
    return 0;
  }
  ASN1_OCTET_STRING_free(ip);
  return 1;
}

int SslContextRegistry::PatternCoversHost(const char* pattern, const char* host) {
  if (pattern == nullptr || host == nullptr) return 0;
  int exact = 0;
  const char* domain = PatternDomain(pattern, &exact);
  if (exact) return strcasecmp(domain, host) == 0 ? 1 : 0;
  if (domain[0] == '\0') return 1;  // "*"
  if (domain[0] != '.') return 0;   // "*foo": not a domain pattern
  return EndsWithDomain(host, domain);
}

// Tells whether an added pattern could never be reached behind an existing one. "*.a.com" covers
// "*.b.a.com" and "x.a.com", but not "*", so specific patterns are registered first and the
// catch-all last; after "*" every further pattern is refused.
int SslContextRegistry::PatternCoversPattern(const char* existing, const char* added) {
  int exactOld = 0;
  int exactNew = 0;
  const char* oldDomain = PatternDomain(existing, &exactOld);
  const char* newDomain = PatternDomain(added, &exactNew);
  if (!exactOld && oldDomain[0] == '\0') return 1;  // "*" covers all
  if (strcasecmp(oldDomain, newDomain) == 0) return 1;
  // An exact name covers only itself, and equality was ruled out just above.
  if (exactOld) return 0;
  if (exactNew) return PatternCoversHost(existing, newDomain);
  return EndsWithDomain(newDomain, oldDomain);
}

int32_t SslContextRegistry::AddDomain(const char* pattern, const char* caPem1,
                                      const char* caPem2, const char* caPem3) {
  if (pattern == nullptr || caPem1 == nullptr) return -1;
  UtilMutexHold hold(&mutex);
  SslRegistryEntry* last = nullptr;
  for (SslRegistryEntry* e = entries; e != nullptr; e = e->next) {
    last = e;
    if (e->pattern != nullptr && PatternCoversPattern(e->pattern, pattern)) {
      QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "Domain has been added to SSLCtx!\n");
      return -1;
    }
  }
  // The member keeps the value of the latest registration; NewSsl decides by the copy stored in
  // the entry.
  acceptAll = caPem1[0] == '\0' ? 1 : 0;
  InitOpenSsl();
  SSL_CTX* ctx = NewClientContext(acceptAll);
  if (ctx == nullptr) {
    ERR_clear_error();
    return -1;
  }
  SslRegistryEntry* entry = new SslRegistryEntry();
  memset(entry, 0, sizeof(*entry));
  entry->context = ctx;
  entry->acceptAll = acceptAll;
  const char* texts[3] = {caPem1, caPem2, caPem3};
  X509_STORE* store = SSL_CTX_get_cert_store(ctx);
  for (const char* text : texts) {
    if (text == nullptr || entry->caCount >= 8) continue;
    entry->caTexts[entry->caCount++] = strdup(text);
    if (text[0] == '\0') continue;
    // Every certificate of the text is added (a text may hold a bundle).
    BIO* bio = BIO_new_mem_buf(text, -1);
    // The store takes its own reference to each certificate, so the local one is released. The
    // loop ends on a read error, normally the end of the text, and that error is cleared below.
    while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
      X509_STORE_add_cert(store, cert);
      X509_free(cert);
    }
    BIO_free(bio);
    ERR_clear_error();
  }
  if (entry->caCount > 7) QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "RootCA is full!\n");
  entry->pattern = strdup(pattern);
  // Appending keeps registration order, which decides the winner when several entries fit a host.
  if (last == nullptr) {
    entries = entry;
  } else {
    last->next = entry;
  }
  return 0;
}

// Both tests are made entry by entry, so an earlier entry covering the host wins over a later one
// whose pattern equals serverName. The server name is compared with the whole pattern text:
// "x.a.com" does not select "*.a.com" this way.
SslRegistryEntry* SslContextRegistry::FindEntry(const char* host, const char* serverName) {
  if (host == nullptr) return nullptr;
  host = SkipScheme(host);
  UtilMutexHold lock(&mutex);
  for (SslRegistryEntry* e = entries; e != nullptr; e = e->next) {
    if (e->pattern == nullptr) continue;
    if ((serverName != nullptr && serverName[0] != '\0' &&
         strcasecmp(e->pattern, serverName) == 0) ||
        PatternCoversHost(e->pattern, host)) {
      return e;
    }
  }
  return nullptr;
}

SSL_CTX* SslContextRegistry::SystemContext() {
  // Called under the mutex.
  if (systemContext == nullptr) {
    // Made on first need and kept until the destructor. If the system roots cannot be loaded the
    // context is still kept, and chains then fail verification for want of a root.
    systemContext = NewClientContext(0);
    if (systemContext != nullptr && SSL_CTX_set_default_verify_paths(systemContext) != 1) {
      QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "SslContextRegistry: system trust store not available\n");
    }
    ERR_clear_error();
  }
  return systemContext;
}

SSL* SslContextRegistry::NewSsl(const char* host, const char* serverName, int port, int verifiedOnly) {
  if (host == nullptr) return nullptr;
  host = SkipScheme(host);
  SslRegistryEntry* entry = FindEntry(host, serverName);
  if (entry == nullptr) return nullptr;
  int isIp = IsIpLiteral(host);
  int bySni = PatternCoversHost(entry->pattern, host) ? 0 : 1;
  SSL_CTX* ctx = entry->context;
  int verify = 1;
  if (entry->acceptAll) {
    if (isIp && verifiedOnly == 0) {
      verify = 0;  // devices and the local server: self-signed certificates
    } else {
      // FindEntry has already released the mutex; it is taken again because SystemContext may
      // create the shared context.
      UtilMutexHold lock(&mutex);
      ctx = SystemContext();
      // The system context replaces the entry's trust, so the certificate is checked against the
      // host itself and not against the entry's pattern.
      bySni = 0;
    }
  }
  if (ctx == nullptr) return nullptr;
  SSL* ssl = SSL_new(ctx);
  if (ssl == nullptr) {
    ERR_clear_error();
    return nullptr;
  }
  SSL_set_tlsext_host_name(ssl, host);
  if (verify && checkCommonName) {
    if (bySni) {
      // The host is not under the pattern: the certificate's own names must be.
      SSL_set_ex_data(ssl, EntryIndex(), entry);
      // The value is only a non-null flag for VerifyCallback; it is never dereferenced.
      SSL_set_ex_data(ssl, BySniIndex(), reinterpret_cast<void*>(1));
    } else if (isIp) {
      // An address needs its own check, since the host check compares DNS names.
      X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host);
    } else {
      SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
      SSL_set1_host(ssl, host);
    }
  }
  if (port > 0) {
    // Resumed only under the same trust and checks the session was verified
    // with when it was made.
    int32_t verification = verify | (checkCommonName ? 2 : 0) | (bySni ? 4 : 0);
    // The bits are 1 for a verified chain, 2 for the name check and 4 for a check by pattern: an
    // ordinary verified host gives 3, one chosen by server name 7, an accepted address under "*"
    // 2. The differing numbers keep their sessions apart.
    char key[SSL_SESSION_KEY_SIZE];
    if (SslSessionCache::MakeKey(key, sizeof(key), ctx, host, port, serverName, verification) == 0 &&
        sessions.Offer(ssl, key) < 0) {
      // Not fatal: the connection goes on without the kept session.
      QZWLog(QZWLOG_MOD_NET, QZWLOG_INFO, "SslContextRegistry: kept session not offered to %s:%d\n", host, port);
    }
  }
  ERR_clear_error();
  return ssl;
}

namespace {

// 1 when one of the certificate's DNS names (subjectAltName, or the common
// name when it has none) is covered by the pattern.
int CertNameUnderPattern(X509* cert, const char* pattern) {
  // Certificate wildcards are compared as plain text: "*.a.com" is covered by the pattern
  // "*.a.com", but not by the exact pattern "x.a.com".
  int found = 0;
  int haveDns = 0;
  GENERAL_NAMES* names =
      static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, NID_subject_alt_name, nullptr, nullptr));
  for (int i = 0; names != nullptr && i < sk_GENERAL_NAME_num(names) && !found; ++i) {
    GENERAL_NAME* gn = sk_GENERAL_NAME_value(names, i);
    if (gn->type != GEN_DNS) continue;
    // Set before the length checks, so even an unusable DNS name rules out the fallback to the
    // common name.
    haveDns = 1;
    const unsigned char* data = ASN1_STRING_get0_data(gn->d.dNSName);
    int len = ASN1_STRING_length(gn->d.dNSName);
    char name[256];
    if (len <= 0 || len >= static_cast<int>(sizeof(name))) continue;
    memcpy(name, data, static_cast<size_t>(len));
    name[len] = '\0';
    // A name of 12 bytes holding "x.a.com", a NUL and "evil" has strlen 7; without this test it
    // would match as "x.a.com".
    if (strlen(name) != static_cast<size_t>(len)) continue;  // embedded NUL
    found = SslContextRegistry::PatternCoversHost(pattern, name);
  }
  GENERAL_NAMES_free(names);
  if (!found && !haveDns) {
    char cn[256] = {0};
    if (X509_NAME_get_text_by_NID(X509_get_subject_name(cert), NID_commonName, cn,
                                  sizeof(cn)) > 0) {
      found = SslContextRegistry::PatternCoversHost(pattern, cn);
    }
  }
  return found;
}

}  // namespace

// OpenSSL calls this for certificates along the chain and for each problem found, including a
// mismatch from its own host or address check; depth 0 is the server's certificate. Returning 0
// ends the verification and fails the handshake.
int SslContextRegistry::VerifyCallback(int preverifyOk, X509_STORE_CTX* store) {
  X509* cert = X509_STORE_CTX_get_current_cert(store);
  int depth = X509_STORE_CTX_get_error_depth(store);
  char subject[512] = {0};
  char issuer[512] = {0};
  if (cert != nullptr) {
    X509_NAME_oneline(X509_get_subject_name(cert), subject, sizeof(subject));
    X509_NAME_oneline(X509_get_issuer_name(cert), issuer, sizeof(issuer));
  }
  QZWLog(QZWLOG_MOD_NET, QZWLOG_DEBUG, "iPreverifyOk:%d, iDepth: %d, name: %s, issuer: %s\n", preverifyOk, depth,
         subject, issuer);
  if (!preverifyOk) {
    int err = X509_STORE_CTX_get_error(store);
    QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "verify error:num=%d:%s\n", err, X509_verify_cert_error_string(err));
    return 0;
  }
  if (depth != 0) return preverifyOk;
  SSL* ssl = static_cast<SSL*>(
      X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
  // Without the flag, the name was left to OpenSSL's own check or the check is off, so its verdict
  // stands.
  if (ssl == nullptr || SSL_get_ex_data(ssl, BySniIndex()) == nullptr) return preverifyOk;
  auto* entry = static_cast<SslRegistryEntry*>(SSL_get_ex_data(ssl, EntryIndex()));
  if (entry == nullptr || entry->pattern == nullptr || cert == nullptr ||
      !CertNameUnderPattern(cert, entry->pattern)) {
    QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "verify error:CN mismatch: %s\n", subject);
    // The chain itself was good, so the error must be set here for the verify result to show the
    // mismatch.
    X509_STORE_CTX_set_error(store, X509_V_ERR_HOSTNAME_MISMATCH);
    return 0;
  }
  return 1;
}

int SslContextRegistry::AcceptAllCallback(int, X509_STORE_CTX*) { return 1; }

// The lock number is ignored: the registry's one mutex serves for all of them.
void SslContextRegistry::LockingCallback(int mode, int) {
  SslContextRegistry* r = Instance();
  if (mode & 1) {
    (void)UtilMutexLock(&r->mutex);  // the callback's shape has no result
  } else {
    UtilMutexUnlock(&r->mutex);
  }
}

unsigned long SslContextRegistry::ThreadIdCallback() {
  return static_cast<unsigned long>(PlatThreadCurrentId());
}
