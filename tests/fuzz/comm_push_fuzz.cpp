// Fuzz target: what a push server sends down the push channel: frames of a
// 2-byte big-endian length and a payload, split across TLS records
// anywhere, over-long frames read past, payloads parsed into the reply page,
// message ids acknowledged, and the reply a push login waits for.
//
// The engine connects its own TLS client through its public calls
// (EnablePush, Tick, PushTick) to a TLS server on 127.0.0.1 run by this
// target on a thread of its own, with a key and certificate made at
// start-up. For each input the server accepts one connection, sends the
// input as records of the size it picks, closes with close_notify, and
// reads what the engine sent (login, acknowledgements) until the engine has
// closed too. The engine's loop ends when the channel goes down.
//
// Input: two set-up bytes (which push login, whether it waits for its reply;
// the record size), then the server's bytes.
// orvex-fuzz-libs: orvex_comm OpenSSL::SSL OpenSSL::Crypto
// orvex-fuzz-options: -max_len=4096
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"
#include "tests/engine/comm/comm_table_rows.h"
#include "tests/fuzz/fuzz_comm.h"
#include "tests/fuzz/fuzz_input.h"
#include "vms-libs/runtime/ssl_context_registry.h"
#include "vms-libs/util/record_queue.h"

namespace {

const std::vector<std::string> kSchema = {
    "start comm 8 8 4 8",
    "postAppInfo 6 6",
    "login 3",
    "loginPushServer 6 6",
    "push 6 6",
    "pushMsg 3",
    "heartbeat 6",
    "end comm",
    "start comm postAppInfo",
    "appId 1 c 0 64",
    "errorCode 2 i - -",
    "end comm postAppInfo",
    "start comm login",
    "token 2 c 0 64",
    "end comm login",
    "start comm loginPushServer",
    "errorCode 2 i - -",
    "end comm loginPushServer",
    "start comm push",
    "id 3 l - -",
    "error_code 1 i - -",
    "title 2 c 0 64",
    "start group body 2 1 0 0",
    "line 2 c 0 64",
    "end group body",
    "end comm push",
    "start comm pushMsg",
    "id 3 l - -",
    "error_code 1 i - -",
    "kind 2 e 2 alarm notice",
    "end comm pushMsg",
};

struct Push {
  const char* comm;  // the push login
  int protocol;
};
// App (classic cloud), message service, local server.
const Push kPushes[] = {{"postAppInfo", 0x40004}, {"login", 0x40010}, {"loginPushServer", 0x40800}};

CommConfig* g_config = nullptr;

// The push server: one connection per input, served on its own thread.
class PushServer {
 public:
  bool Start() {
    if (!MakeContext()) return false;
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(a);
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || listen(listener_, 8) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      return false;
    }
    port_ = ntohs(a.sin_port);
    std::thread([this]() { Serve(); }).detach();
    return true;
  }
  int Port() const { return port_; }

  // The bytes the next connection gets; returns the job's number.
  int Post(const std::string& bytes, size_t record) {
    std::lock_guard<std::mutex> lock(mu_);
    bytes_ = bytes;
    record_ = record;
    return ++posted_;
  }
  // Waits until the connection of job n (if it was made) is over.
  void WaitDone(int n) {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait_for(lock, std::chrono::seconds(5), [&]() { return finished_ >= n || accepted_ < n; });
  }

 private:
  bool MakeContext() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    if (key == nullptr || cert == nullptr) return false;
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600L * 24 * 365);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509_set_pubkey(cert, key);
    if (X509_sign(cert, key, EVP_sha256()) == 0) return false;
    ctx_ = SSL_CTX_new(TLS_server_method());
    bool ok = ctx_ != nullptr && SSL_CTX_use_certificate(ctx_, cert) == 1 && SSL_CTX_use_PrivateKey(ctx_, key) == 1;
    X509_free(cert);
    EVP_PKEY_free(key);
    return ok;
  }

  void Serve() {
    for (;;) {
      int fd = accept(listener_, nullptr, nullptr);
      if (fd < 0) continue;
      std::string bytes;
      size_t record;
      int job;
      {
        std::lock_guard<std::mutex> lock(mu_);
        bytes = bytes_;
        record = record_;
        job = accepted_ = posted_;
      }
      int one = 1;  // small records go out at once, not after the peer's delayed ACK
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
      timeval t{2, 0};  // a stuck peer never holds the server
      setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof(t));
      setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &t, sizeof(t));
      SSL* ssl = SSL_new(ctx_);
      SSL_set_fd(ssl, fd);
      if (SSL_accept(ssl) == 1) {
        for (size_t at = 0; at < bytes.size(); at += record) {
          size_t n = bytes.size() - at < record ? bytes.size() - at : record;
          if (SSL_write(ssl, bytes.data() + at, static_cast<int>(n)) <= 0) break;
        }
        SSL_shutdown(ssl);
        shutdown(fd, SHUT_WR);
        // What the engine sends, until it closes its end.
        char sink[4096];
        while (SSL_read(ssl, sink, sizeof(sink)) > 0) {
        }
      }
      SSL_free(ssl);
      ERR_clear_error();
      close(fd);
      {
        std::lock_guard<std::mutex> lock(mu_);
        finished_ = job;
      }
      cv_.notify_all();
    }
  }

  SSL_CTX* ctx_ = nullptr;
  int listener_ = -1;
  int port_ = 0;
  std::mutex mu_;
  std::condition_variable cv_;
  std::string bytes_;
  size_t record_ = 1;
  int posted_ = 0;
  int accepted_ = 0;
  int finished_ = 0;
};

PushServer* g_server = nullptr;

// One engine for the run (a new one per input spends most of the time
// setting up its queues and pages); each input enables the channel afresh
// and leaves nothing of its own behind.
struct Rig {
  QZWCOMMUNICATION* engine = nullptr;
  RecordQueue pushOut{};
  RecordQueue initOut{};
  RecordQueue out{};
};
Rig* g_rig = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  static std::string rows = CommRows(kSchema, 256);
  g_config = new CommConfig();
  if (g_config->LoadCommConfig(rows.data(), nullptr, 256, 0) != 0) abort();
  // The server's certificate is self-signed: an address entry without CA
  // texts takes it, as the engine does for devices.
  if (SslContextRegistry::Instance()->AddDomain("127.0.0.1", "") != 0) abort();
  g_server = new PushServer();
  if (!g_server->Start()) abort();
  g_rig = new Rig();
  g_rig->engine = new QZWCOMMUNICATION();
  if (g_rig->engine->Init(g_config, "127.0.0.1", 443, "") != 0) abort();
  if (RecordQueueInit(1, 0, 256, 0, &g_rig->pushOut) != 0 || RecordQueueInit(1, 0, 4, 0, &g_rig->initOut) != 0 ||
      RecordQueueInit(1, 0, 64, 0, &g_rig->out) != 0) {
    abort();
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return 0;
  fuzz::Input in(data, size);
  const uint8_t mode = in.Byte();
  const Push& push = kPushes[(mode & 0x7f) % 3];
  const bool awaitLogin = (mode & 0x80) != 0;
  const size_t record = 1 + in.Byte() * 8;
  const int job = g_server->Post(in.Rest(), record);

  QZWCOMMUNICATION* engine = g_rig->engine;
  engine->SetProtocol(push.protocol, 1);
  const int firstId = QZWCOMMUNICATION::GenCommID();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  RecordQueueHeader h;
  if (engine->EnablePush("127.0.0.1", g_server->Port(), &g_rig->pushOut, &g_rig->initOut, 60000) > 0) {
    while (RecordQueueTake(&h, &g_rig->initOut) != 0 && std::chrono::steady_clock::now() < deadline) sched_yield();
    // The channel listens from the start; a login may wait for its reply too.
    engine->SetPushOutQueue(&g_rig->pushOut, 60000);
    if (awaitLogin) engine->CallPushMethod("", 10000, &g_rig->out, push.comm, -1);
    // Until the server's close takes the channel down.
    while (engine->IsPushInited() != 0 && std::chrono::steady_clock::now() < deadline) {
      engine->Tick();
      engine->PushTick();
      while (RecordQueueTake(&h, &g_rig->pushOut) == 0) {
        std::string title;
        engine->GetValueString(&title, "title", h.iID, "push");
      }
      sched_yield();  // the server thread's turn
    }
  }
  engine->DisablePush();
  engine->PushTick();  // closes the connection
  g_server->WaitDone(job);

  // Nothing of this input stays: methods it queued (acknowledgements,
  // heartbeats, the login), their values and messages.
  const int lastId = QZWCOMMUNICATION::GenCommID();
  for (int id = firstId; id <= lastId; ++id) engine->CancelMethod(id);
  engine->Tick();
  engine->PushTick();
  fuzz::ForgetValues(engine, firstId, lastId);
  fuzz::Drain(&g_rig->pushOut);
  fuzz::Drain(&g_rig->initOut);
  fuzz::Drain(&g_rig->out);
  return 0;
}
