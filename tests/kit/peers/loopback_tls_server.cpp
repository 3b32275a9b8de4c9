// Plain and TLS loopback stream peers over the shared accept loop.
#include "tests/kit/peers/loopback_tls_server.h"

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

namespace kit {

// Serves loopback connections over plain TCP or TLS behind one stream interface, so a handler can
// be written once for both. SetTls prepares the OpenSSL context before Start; the accept loop then
// passes each socket to OnAccepted, which starts a worker running Serve. Serve does the handshake
// if there is a context, calls the handler and closes the descriptor, which the streams themselves
// only shut down. mu_ guards the open descriptors, the workers and the recorded server names;
// Stop() uses the first two to wake blocked workers and join them.
struct LoopbackStreamServer::Tls {
  SSL_CTX* ctx = nullptr;
  ~Tls() { SSL_CTX_free(ctx); }
};

namespace {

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
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      p += n;
      len -= static_cast<size_t>(n);
    }
    return true;
  }
  // Shuts the connection down but keeps the descriptor, so its number cannot be reused while
  // openFds_ still lists it.
  void Close(bool) override { shutdown(fd_, SHUT_RDWR); }
  bool WaitReadable(int ms) override {
    pollfd p{fd_, POLLIN, 0};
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
    // Must come before ERR_clear_error(), because SSL_get_error also looks at the error queue.
    int e = SSL_get_error(ssl_, n);
    ERR_clear_error();
    // Only a close_notify from the client counts as a regular end; a TCP connection that ends
    // without one gives -1.
    return e == SSL_ERROR_ZERO_RETURN ? 0 : -1;
  }
  bool WriteAll(const void* data, size_t len) override {
    const char* p = static_cast<const char*>(data);
    while (len > 0) {
      int n = SSL_write(ssl_, p, static_cast<int>(len));
      if (n <= 0) {
        ERR_clear_error();
        return false;
      }
      p += n;
      len -= static_cast<size_t>(n);
    }
    return true;
  }
  void Close(bool orderly) override {
    // Called once, so it sends close_notify without waiting for the client's answer.
    if (orderly) SSL_shutdown(ssl_);
    ERR_clear_error();
    shutdown(fd_, SHUT_RDWR);
  }
  bool WaitReadable(int ms) override {
    // poll cannot see bytes OpenSSL has already decrypted: reading 10 bytes of a 100-byte record
    // leaves 90 pending while the socket may be silent.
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

// The MSG_NOSIGNAL in PlainStream does not cover writes made by OpenSSL, so the signal is ignored
// for the whole process.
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
  // The context holds its own references to the certificate and key, so the local ones are
  // released.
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
  // The chain loop ends on a failed PEM read, which leaves an entry in this thread's error queue.
  ERR_clear_error();
  tls_ = tls;
}

// Runs for every ClientHello, so failed handshakes record their name too.
int LoopbackStreamServer::OnServerName(SSL* ssl, int*, void* arg) {
  auto* self = static_cast<LoopbackStreamServer*>(arg);
  const char* s = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
  std::lock_guard<std::mutex> lk(self->mu_);
  self->sni_.push_back(s != nullptr ? s : "");
  // The name is only recorded; the handshake goes on with the same certificate whatever the client
  // asked for.
  return SSL_TLSEXT_ERR_OK;
}

int LoopbackStreamServer::Start(Handler handler, int port) {
  // The range is checked before the cast to 16 bits, where 65536 would turn into 0 and select an
  // ephemeral port.
  if (acceptor_.Listening() || port < 0 || port > 65535) return -1;
  // Set before the accept loop starts, since the workers read handler_ without a lock.
  handler_ = std::move(handler);
  if (!acceptor_.Listen(bindIp_.c_str(), static_cast<uint16_t>(port), 64)) return -1;
  port_ = acceptor_.Port();
  stop_ = false;
  acceptor_.Start([this](int fd) { OnAccepted(fd); });
  return port_;
}

void LoopbackStreamServer::Stop() {
  if (!acceptor_.Listening()) return;
  stop_ = true;
  acceptor_.Stop();
  std::vector<std::thread> workers;
  {
    std::lock_guard<std::mutex> lk(mu_);
    // Wakes workers blocked in a read, write or handshake. Listed descriptors are still open,
    // because Serve removes and closes them under the same lock.
    for (int fd : openFds_) shutdown(fd, SHUT_RDWR);
    workers.swap(workers_);
  }
  // Joined after mu_ is released, as each worker needs it to remove its descriptor.
  for (std::thread& t : workers) t.join();
}

std::vector<std::string> LoopbackStreamServer::SniSeen() const {
  std::lock_guard<std::mutex> lk(mu_);
  return sni_;
}

void LoopbackStreamServer::OnAccepted(int fd) {
  accepted_++;
  std::lock_guard<std::mutex> lk(mu_);
  openFds_.push_back(fd);
  // Started with mu_ held and fd already listed, so even a very short Serve finds its entry to
  // remove.
  workers_.emplace_back([this, fd] { Serve(fd); });
}

void LoopbackStreamServer::Serve(int fd) {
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
    // SSL_set_fd does not hand over the descriptor, so it is still open after this and is closed
    // below.
    SSL_free(ssl);
  }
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
