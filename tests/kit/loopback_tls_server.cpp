/*
 * Runs a loopback server for tests, plain or TLS, and makes the certificates it presents. TestPki
 * creates two root authorities, one of them meant to be unknown to clients, and signs leaves as
 * PEM text that SetTls loads into an OpenSSL context. Start binds the socket and launches an
 * accept thread, which gives every connection it keeps its own worker; the worker does the
 * handshake if TLS is set and runs the handler on a stream. Handlers of several connections can
 * therefore run at once. The mutex guards the recorded server names, open descriptors and worker
 * list, and Stop ends the accept thread before the workers.
 */
#include "loopback_tls_server.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace kit {

namespace {

// The key is written without a passphrase. The memory behind p belongs to the BIO, so the text is
// copied out before BIO_free.
std::string KeyToPem(EVP_PKEY* key) {
  BIO* b = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(b, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* p = nullptr;
  long n = BIO_get_mem_data(b, &p);
  std::string s(p, static_cast<size_t>(n));
  BIO_free(b);
  return s;
}

std::string CertToPem(X509* x) {
  BIO* b = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(b, x);
  char* p = nullptr;
  long n = BIO_get_mem_data(b, &p);
  std::string s(p, static_cast<size_t>(n));
  BIO_free(b);
  return s;
}

void AddExt(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  // The values are given inline, so no configuration database is attached.
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  // A value OpenSSL cannot parse adds no extension. X509_add_ext stores a copy, which is why ext
  // is freed here.
  if (ext != nullptr) {
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
  }
}

// Makes a certificate for key, signed by issuerKey (self-signed when issuer is
// null). Caller frees.
X509* MakeCert(EVP_PKEY* key, const std::string& cn, const std::string& org, bool isCa,
               X509* issuer, EVP_PKEY* issuerKey, const std::vector<std::string>& altNames,
               int validDays) {
  // Shared by all authorities and atomic, so no two certificates of one process get the same
  // serial.
  static std::atomic<long> serial{1000};
  X509* x = X509_new();
  // The field counts from zero: 2 means X.509 version 3, which extensions require.
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), serial.fetch_add(1));
  // The start lies an hour back to tolerate small clock differences. A negative validDays gives a
  // certificate that has already expired: valid from ten days ago until yesterday.
  if (validDays >= 0) {
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), static_cast<long>(validDays) * 86400);
  } else {
    X509_gmtime_adj(X509_getm_notBefore(x), -10L * 86400);
    X509_gmtime_adj(X509_getm_notAfter(x), -86400);
  }
  X509_set_pubkey(x, key);
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(org.c_str()), -1, -1, 0);
  if (!cn.empty()) {
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
  }
  // A self-signed certificate is its own signer, so its subject must be complete before being
  // copied as the issuer name.
  X509* signer = issuer != nullptr ? issuer : x;
  X509_set_issuer_name(x, X509_get_subject_name(signer));
  // The order matters when self-signed: the hash needs the public key set above, and the authority
  // identifier is taken from the signer's subject identifier, which is this one.
  AddExt(x, signer, NID_subject_key_identifier, "hash");
  AddExt(x, signer, NID_authority_key_identifier, "keyid:always");
  if (isCa) {
    AddExt(x, signer, NID_basic_constraints, "critical,CA:TRUE");
    AddExt(x, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    AddExt(x, signer, NID_basic_constraints, "critical,CA:FALSE");
    AddExt(x, signer, NID_key_usage, "critical,digitalSignature");
    AddExt(x, signer, NID_ext_key_usage, "serverAuth");
  }
  if (!altNames.empty()) {
    std::string san;
    for (const std::string& a : altNames) {
      if (!san.empty()) san += ",";
      san += a;
    }
    AddExt(x, signer, NID_subject_alt_name, san);
  }
  // Signed last, because the signature covers every field and extension set before it.
  X509_sign(x, issuerKey != nullptr ? issuerKey : key, EVP_sha256());
  return x;
}

}  // namespace

// Owns both authorities with their keys. The OpenSSL free functions accept null, so a partly
// filled object can be destroyed.
struct TestPki::Impl {
  EVP_PKEY* caKey = nullptr;
  X509* ca = nullptr;
  EVP_PKEY* otherKey = nullptr;
  X509* other = nullptr;
  ~Impl() {
    X509_free(ca);
    X509_free(other);
    EVP_PKEY_free(caKey);
    EVP_PKEY_free(otherKey);
  }
};

TestPki::TestPki() : impl_(new Impl) {
  impl_->caKey = EVP_EC_gen("P-256");
  impl_->ca = MakeCert(impl_->caKey, "Orvex Test Root CA", "Orvex Test", true, nullptr, nullptr,
                       {}, 3650);
  impl_->otherKey = EVP_EC_gen("P-256");
  impl_->other = MakeCert(impl_->otherKey, "Unknown Test Root CA", "Nobody", true, nullptr,
                          nullptr, {}, 3650);
  caPem_ = CertToPem(impl_->ca);
  otherPem_ = CertToPem(impl_->other);
}

TestPki::~TestPki() = default;

// The leaf gets a fresh key each time and is signed by the unknown root when byUnknownCa is set,
// so a client trusting only the first root must refuse it. The chain text stays empty, as the root
// signs directly.
TestCert TestPki::MakeLeaf(const std::string& commonName, const std::vector<std::string>& altNames,
                           bool byUnknownCa, int validDays) const {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* issuer = byUnknownCa ? impl_->other : impl_->ca;
  EVP_PKEY* issuerKey = byUnknownCa ? impl_->otherKey : impl_->caKey;
  X509* x = MakeCert(key, commonName, "Orvex Test Server", false, issuer, issuerKey, altNames,
                     validDays);
  TestCert out{CertToPem(x), KeyToPem(key), ""};
  X509_free(x);
  EVP_PKEY_free(key);
  return out;
}

// The certificate is signed with its own key and lasts 30 days, so neither root vouches for it.
TestCert TestPki::MakeSelfSigned(const std::string& commonName,
                                 const std::vector<std::string>& altNames) const {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* x = MakeCert(key, commonName, "Orvex Test Device", false, nullptr, nullptr, altNames, 30);
  TestCert out{CertToPem(x), KeyToPem(key), ""};
  X509_free(x);
  EVP_PKEY_free(key);
  return out;
}

// ---------------------------------------------------------------------------

struct LoopbackStreamServer::Tls {
  SSL_CTX* ctx = nullptr;
  ~Tls() { SSL_CTX_free(ctx); }
};

namespace {

// Borrows the descriptor: Close only shuts the connection down, and Serve closes the descriptor
// after the handler returns. Read gives 0 at the peer's end of stream and -1 on an error.
class PlainStream : public KitStream {
 public:
  explicit PlainStream(int fd) : fd_(fd) {}
  int Read(void* buf, size_t len) override {
    for (;;) {
      ssize_t n = recv(fd_, buf, len, 0);
      if (n < 0 && errno == EINTR) continue;
      return n < 0 ? -1 : static_cast<int>(n);
    }
  }
  bool WriteAll(const void* data, size_t len) override {
    const char* p = static_cast<const char*>(data);
    while (len > 0) {
      ssize_t n = send(fd_, p, len, MSG_NOSIGNAL);
      // send may take only part of the data, so the loop goes on from where it stopped;
      // MSG_NOSIGNAL turns a vanished peer into an error return.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      p += n;
      len -= static_cast<size_t>(n);
    }
    return true;
  }
  void Close(bool) override { shutdown(fd_, SHUT_RDWR); }
  bool WaitReadable(int ms) override {
    pollfd p{fd_, POLLIN, 0};
    // An ended connection also counts as readable, so the following Read reports the end.
    return poll(&p, 1, ms) > 0;
  }
  bool IsTls() const override { return false; }
  std::string Sni() const override { return ""; }

 protected:
  int fd_;
};

class TlsStream : public PlainStream {
 public:
  TlsStream(int fd, SSL* ssl) : PlainStream(fd), ssl_(ssl) {}
  int Read(void* buf, size_t len) override {
    int n = SSL_read(ssl_, buf, static_cast<int>(len));
    if (n > 0) return n;
    int e = SSL_get_error(ssl_, n);
    ERR_clear_error();
    // Only a close_notify from the peer gives 0. A connection cut without one gives -1, so a
    // handler can tell the two apart.
    return e == SSL_ERROR_ZERO_RETURN ? 0 : -1;
  }
  bool WriteAll(const void* data, size_t len) override {
    const char* p = static_cast<const char*>(data);
    while (len > 0) {
      int n = SSL_write(ssl_, p, static_cast<int>(len));
      if (n <= 0) {
        // The error queue belongs to the thread and SSL_get_error consults it, so leftovers would
        // distort the result of a later call.
        ERR_clear_error();
        return false;
      }
      p += n;
      len -= static_cast<size_t>(n);
    }
    return true;
  }
  void Close(bool orderly) override {
    // Sends close_notify before the socket goes down; without orderly the peer sees a truncated
    // TLS stream.
    if (orderly) SSL_shutdown(ssl_);
    ERR_clear_error();
    shutdown(fd_, SHUT_RDWR);
  }
  bool WaitReadable(int ms) override {
    // Decrypted bytes waiting inside the SSL object are invisible to poll: reading 10 bytes of a
    // 100-byte record leaves 90 here with the socket perhaps idle.
    if (SSL_pending(ssl_) > 0) return true;
    return PlainStream::WaitReadable(ms);
  }
  bool IsTls() const override { return true; }
  std::string Sni() const override {
    const char* s = SSL_get_servername(ssl_, TLSEXT_NAMETYPE_host_name);
    return s != nullptr ? s : "";
  }

 private:
  SSL* ssl_;
};

}  // namespace

// OpenSSL writes to the socket without MSG_NOSIGNAL, so a peer that has gone would otherwise kill
// the test. The setting is process-wide.
LoopbackStreamServer::LoopbackStreamServer() { signal(SIGPIPE, SIG_IGN); }

LoopbackStreamServer::~LoopbackStreamServer() { Stop(); }

void LoopbackStreamServer::SetTls(const TestCert& cert) {
  auto tls = std::make_shared<Tls>();
  tls->ctx = SSL_CTX_new(TLS_server_method());
  BIO* b = BIO_new_mem_buf(cert.certPem.data(), static_cast<int>(cert.certPem.size()));
  X509* x = PEM_read_bio_X509(b, nullptr, nullptr, nullptr);
  BIO_free(b);
  b = BIO_new_mem_buf(cert.keyPem.data(), static_cast<int>(cert.keyPem.size()));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(b, nullptr, nullptr, nullptr);
  BIO_free(b);
  SSL_CTX_use_certificate(tls->ctx, x);
  SSL_CTX_use_PrivateKey(tls->ctx, key);
  // The context holds its own references to certificate and key, so these are released.
  X509_free(x);
  EVP_PKEY_free(key);
  if (!cert.chainPem.empty()) {
    b = BIO_new_mem_buf(cert.chainPem.data(), static_cast<int>(cert.chainPem.size()));
    while (X509* c = PEM_read_bio_X509(b, nullptr, nullptr, nullptr)) {
      SSL_CTX_add_extra_chain_cert(tls->ctx, c);  // takes ownership
    }
    BIO_free(b);
  }
  SSL_CTX_set_tlsext_servername_callback(tls->ctx, &LoopbackStreamServer::OnServerName);
  SSL_CTX_set_tlsext_servername_arg(tls->ctx, this);
  // The chain loop ends on a failed read, which leaves an error queued.
  ERR_clear_error();
  tls_ = tls;
}

// Runs for every ClientHello, so failed handshakes record their name too.
int LoopbackStreamServer::OnServerName(SSL* ssl, int*, void* arg) {
  auto* self = static_cast<LoopbackStreamServer*>(arg);
  const char* s = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
  std::lock_guard<std::mutex> lk(self->mu_);
  // A client that sends no name is recorded as an empty string. The lock is needed because
  // handshakes run on separate worker threads.
  self->sni_.push_back(s != nullptr ? s : "");
  return SSL_TLSEXT_ERR_OK;
}

// Port 0 lets the system choose; the port actually bound is read back and returned, or -1 on
// failure. A listenFd_ of -1 means not running, which is what Stop tests.
int LoopbackStreamServer::Start(Handler handler, int port) {
  handler_ = std::move(handler);
  listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) return -1;
  int one = 1;
  setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, bindIp_.c_str(), &a.sin_addr);
  if (bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 ||
      listen(listenFd_, 64) != 0) {
    close(listenFd_);
    listenFd_ = -1;
    return -1;
  }
  socklen_t len = sizeof(a);
  getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
  stop_ = false;
  acceptThread_ = std::thread([this] { AcceptLoop(); });
  return port_;
}

void LoopbackStreamServer::Stop() {
  if (listenFd_ < 0) return;
  stop_ = true;
  // Joined first, so no connection or worker can be added while the lists below are emptied.
  if (acceptThread_.joinable()) acceptThread_.join();
  close(listenFd_);
  listenFd_ = -1;
  std::vector<std::thread> workers;
  {
    std::lock_guard<std::mutex> lk(mu_);
    // Wakes handlers blocked on their socket. The joins come after the lock is released, since
    // each worker takes mu_ to finish; a handler waiting on something else delays Stop.
    for (int fd : openFds_) shutdown(fd, SHUT_RDWR);
    workers.swap(workers_);
  }
  for (std::thread& t : workers) t.join();
}

std::vector<std::string> LoopbackStreamServer::SniSeen() const {
  std::lock_guard<std::mutex> lk(mu_);
  return sni_;
}

void LoopbackStreamServer::AcceptLoop() {
  while (!stop_) {
    pollfd p{listenFd_, POLLIN, 0};
    // The 20 ms limit bounds how long a stop request goes unnoticed.
    if (poll(&p, 1, 20) <= 0) continue;
    int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    accepted_++;
    std::lock_guard<std::mutex> lk(mu_);
    // Stop may have been called since the loop test; such a connection is counted as accepted but
    // never served.
    if (stop_) {
      close(fd);
      break;
    }
    openFds_.push_back(fd);
    workers_.emplace_back([this, fd] { Serve(fd); });
  }
}

void LoopbackStreamServer::Serve(int fd) {
  // This copy keeps the context alive for the whole connection, even if tls_ is replaced
  // meanwhile.
  std::shared_ptr<Tls> tls = tls_;
  if (!tls) {
    PlainStream s(fd);
    handler_(s);
  } else {
    SSL* ssl = SSL_new(tls->ctx);
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) == 1) {
      TlsStream s(fd, ssl);
      handshakes_++;
      handler_(s);
    } else {
      failedHandshakes_++;
    }
    ERR_clear_error();
    SSL_free(ssl);
  }
  // Held until after close, so Stop cannot shut down a descriptor number that has been closed and
  // reused for something else.
  std::lock_guard<std::mutex> lk(mu_);
  for (size_t i = 0; i < openFds_.size(); ++i) {
    if (openFds_[i] == fd) {
      openFds_.erase(openFds_.begin() + static_cast<long>(i));
      break;
    }
  }
  close(fd);
}

}  // namespace kit
