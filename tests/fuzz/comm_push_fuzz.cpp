// Fuzz target: what a push server sends down the push channel: frames of a
// 2-byte big-endian length and a payload, split across reads anywhere,
// over-long frames read past, payloads parsed into the reply page, message
// ids acknowledged, and the reply a push login waits for. The engine reads
// its real TLS client; the client's TLS session runs in memory against a
// server end held here (a BIO pair, a key and certificate made at start-up),
// so each input is delivered as TLS records of the size it picks, without a
// socket or a thread.
//
// Input: two set-up bytes (protocol and whether a push login waits for its
// reply; the record size), then the server's bytes.
// orvex-fuzz-libs: orvex_comm OpenSSL::SSL OpenSSL::Crypto
// orvex-fuzz-options: -max_len=8192
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/comm/comm_config.h"
#include "engine/comm/comm_value_access.h"
#include "engine/comm/qzwcomm.h"
#include "fuzz_input.h"
#include "vms-libs/util/record_queue.h"

namespace {

std::string Rows(const std::vector<std::string>& lines, size_t width) {
  std::string rows;
  for (std::string row : lines) {
    row.resize(width, '\0');
    rows += row;
  }
  std::string eof = "EOF";
  eof.resize(width, '\0');
  return rows + eof;
}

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
  const char* comm;  // the push login, "" for none
  int protocol;
};
// App (classic cloud), message service, local server.
const Push kPushes[] = {{"postAppInfo", 0x40004}, {"login", 0x40010}, {"loginPushServer", 0x40800}};

CommConfig* g_config = nullptr;
SSL_CTX* g_serverCtx = nullptr;
SSL_CTX* g_clientCtx = nullptr;

// One TLS session in memory: the engine's client end and the server end.
struct Session {
  SSL* client = nullptr;
  SSL* server = nullptr;
};
Session g_session;

void DropSession() {
  if (g_session.client != nullptr) SSL_free(g_session.client);
  if (g_session.server != nullptr) SSL_free(g_session.server);
  g_session = Session();
}

bool MakeSession() {
  DropSession();
  BIO* clientBio = nullptr;
  BIO* serverBio = nullptr;
  if (BIO_new_bio_pair(&clientBio, 1 << 17, &serverBio, 1 << 17) != 1) return false;
  g_session.client = SSL_new(g_clientCtx);
  g_session.server = SSL_new(g_serverCtx);
  SSL_set_bio(g_session.client, clientBio, clientBio);
  SSL_set_bio(g_session.server, serverBio, serverBio);
  SSL_set_connect_state(g_session.client);
  SSL_set_accept_state(g_session.server);
  for (int i = 0; i < 64; ++i) {
    int c = SSL_do_handshake(g_session.client);
    int s = SSL_do_handshake(g_session.server);
    if (c == 1 && s == 1) return true;
  }
  return false;
}

bool MakeContexts() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  if (key == nullptr || cert == nullptr) return false;
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600L * 24 * 365);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("push.test"), -1, -1, 0);
  X509_set_issuer_name(cert, name);
  X509_set_pubkey(cert, key);
  if (X509_sign(cert, key, EVP_sha256()) == 0) return false;
  g_serverCtx = SSL_CTX_new(TLS_server_method());
  g_clientCtx = SSL_CTX_new(TLS_client_method());
  if (SSL_CTX_use_certificate(g_serverCtx, cert) != 1 || SSL_CTX_use_PrivateKey(g_serverCtx, key) != 1) return false;
  SSL_CTX_set_verify(g_clientCtx, SSL_VERIFY_NONE, nullptr);
  X509_free(cert);
  EVP_PKEY_free(key);
  return true;
}

// Whatever the engine sent (requests, acknowledgements) is read and dropped.
void DrainServer() {
  char sink[4096];
  while (SSL_read(g_session.server, sink, sizeof(sink)) > 0) {
  }
  ERR_clear_error();
}

CommMethod* FindMethod(QZWCOMMUNICATION* engine, int commId) {
  for (MethodQueueBlock* b = &engine->methodQueue; b != nullptr; b = b->pNext) {
    for (CommMethod& m : b->methods) {
      if (m.iCommID == commId) return &m;
    }
  }
  return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::QuietLog();
  static std::string rows = Rows(kSchema, 256);
  g_config = new CommConfig();
  if (g_config->LoadCommConfig(rows.data(), nullptr, 256, 0) != 0) abort();
  if (!MakeContexts() || !MakeSession()) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  fuzz::Input in(data, size);
  const uint8_t mode = in.Byte();
  const Push& push = kPushes[(mode & 0x7f) % 3];
  const bool awaitLogin = (mode & 0x80) != 0;
  const size_t record = 1 + in.Byte() * 8;
  std::string stream = in.Rest();

  if (g_session.client == nullptr && !MakeSession()) abort();
  std::unique_ptr<QZWCOMMUNICATION> engine(new QZWCOMMUNICATION());
  if (engine->Init(g_config, "127.0.0.1", 443, "") != 0) abort();
  engine->SetProtocol(push.protocol, 1);
  RecordQueue pushOut{};
  RecordQueue out{};
  if (RecordQueueInit(1, 0, 64, 0, &pushOut) != 0 || RecordQueueInit(1, 0, 64, 0, &out) != 0) abort();
  engine->SetPushOutQueue(&pushOut, 60000);
  // The engine's TLS client takes the established session as its connection.
  engine->pushClient.ssl = g_session.client;
  engine->pushClient.tlsState = 3;
  engine->pushClient.state = 4;
  if (awaitLogin) engine->CallPushMethod("", 10000, &out, push.comm, -1);

  // The server's bytes as records of the chosen size; the engine ticks after
  // each, as the executor would between reads.
  size_t at = 0;
  int idle = 0;
  for (int tick = 0; tick < 4096 && idle < 4; ++tick) {
    if (at < stream.size()) {
      size_t n = stream.size() - at < record ? stream.size() - at : record;
      if (SSL_write(g_session.server, stream.data() + at, static_cast<int>(n)) != static_cast<int>(n)) break;
      at += n;
    }
    engine->Tick();
    engine->PushTick();
    DrainServer();
    if (engine->pushClient.state != 4) break;  // the engine closed the channel
    bool waiting = SSL_pending(g_session.client) > 0 || BIO_ctrl_pending(SSL_get_rbio(g_session.client)) > 0;
    idle = (at < stream.size() || waiting) ? 0 : idle + 1;
  }
  ERR_clear_error();

  // What the owner reads of the reported messages.
  RecordQueueHeader h;
  while (RecordQueueTake(&h, &pushOut) == 0) {
    char title[65] = {0};
    CommGetValueChar(title, "title", h.iID, "push", engine.get());
  }
  while (RecordQueueTake(&h, &out) == 0) {
  }

  // The session outlives the engine unless the engine ended it.
  bool ended = engine->pushClient.state != 4 || engine->pushClient.ssl == nullptr ||
               SSL_get_shutdown(g_session.client) != 0;
  if (!ended) {
    // Bytes the engine left unread belong to this input only.
    char sink[4096];
    while (SSL_read(g_session.client, sink, sizeof(sink)) > 0) {
    }
    ERR_clear_error();
  }
  engine->pushClient.ssl = nullptr;
  engine->pushClient.tlsState = 1;
  engine->pushClient.state = 0;
  engine.reset();
  RecordQueueDestroy(&pushOut);
  RecordQueueDestroy(&out);
  // A session the engine closed (close_notify sent) is made afresh for the
  // next input.
  if (ended) DropSession();
  return 0;
}
