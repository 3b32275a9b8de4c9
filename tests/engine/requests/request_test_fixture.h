// What the request tests against loopback HTTPS responders share: JSON
// replies, a suite that trusts the shared test CA for 127.0.0.1, a peer that
// answers every request alike, and taking a request's result by driving its
// engine until the message comes.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "engine/comm/comm_builtin_tables.h"
#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"
#include "tests/engine/comm/qzwcomm_e2e_kit.h"
#include "tests/kit/peers/http_responder.h"
#include "tests/kit/peers/test_pki.h"
#include "vms-libs/runtime/ssl_context_registry.h"

namespace reqtest {

inline kit::HttpReply Json(const std::string& body) {
  kit::HttpReply r;
  r.headers.push_back({"Content-Type", "application/json"});
  r.body = body;
  return r;
}

// Ticks engine until a message arrives on q, which must be the result of
// id: its error code, or 1 when none came. The code the peer put in its
// answer goes to *peerCode when asked for.
inline int RunToResult(QZWCOMMUNICATION* engine, e2e::Queue* q, int id, int* peerCode = nullptr) {
  if (!e2e::TickUntil(engine, q)) return 1;
  RecordQueueHeader m;
  if (!q->Take(&m)) return 1;
  EXPECT_EQ(id, m.iID);
  if (peerCode != nullptr) *peerCode = m.iParam1;
  return m.iParam0;
}

// Runs request id of engine to its end: the code the peer put in its
// answer (0 success). A failed send or a missing result fails the test.
inline int PeerCode(QZWCOMMUNICATION* engine, e2e::Queue* q, int id) {
  EXPECT_GE(id, 0);
  int code = -12345;
  EXPECT_EQ(0, RunToResult(engine, q, id, &code));
  return code;
}

// The suite's engines trust the shared test CA for 127.0.0.1, and only for
// the suite.
class LoopbackTlsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    SslContextRegistry::Instance()->AddDomain("127.0.0.1", kit::TestPki::Shared().CaPem().c_str());
  }
  static void TearDownTestSuite() { SslContextRegistry::Instance()->ResetForTest(); }
};

// A peer over TLS on loopback that answers every request with reply_ as
// JSON, and the built-in schema of one module for the objects under test.
class CannedReplyTlsTest : public LoopbackTlsTest {
 protected:
  // Loads module's schema and starts the peer with a certificate for host.
  void StartCanned(const char* module, const char* host) {
    ASSERT_EQ(0, CommLoadBuiltinConfig(module, COMM_LANG_EN_US, &schema_));
    https_.OnAny([this](const kit::HttpRequestSeen&) { return Answer(); });
    port_ = https_.StartTls(kit::TestPki::Shared().MakeLeaf(host, {"IP:127.0.0.1"}));
    ASSERT_GT(port_, 0);
  }
  // The answer to every request; a suite may add to it.
  virtual kit::HttpReply Answer() { return Json(reply_); }
  kit::HttpRequestSeen Last() { return https_.Requests().back(); }

  CommConfig schema_;
  kit::HttpResponder https_;
  int port_ = 0;
  std::string reply_;
  e2e::Queue q_;
};

}  // namespace reqtest
