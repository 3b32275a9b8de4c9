// orvex-test-label: tsan
// End to end over the HTTP transports, against loopback peers playing a
// device, the cloud and the local server: the engine's cycles build the
// URL, headers and body, send through the pool, parse the reply and post
// one result message per method.
#include <gtest/gtest.h>
#include "engine/comm/qzwcomm.h"

#include <atomic>
#include <string>

#include "engine/comm/comm_request_body.h"
#include "tests/kit/eventually.h"
#include "tests/kit/peers/http_responder.h"
#include "tests/kit/peers/loopback_tls_server.h"
#include "tests/kit/peers/peer_digest.h"
#include "platform/plat_clock.h"
#include "platform/plat_socket.h"
#include "tests/engine/comm/qzwcomm_e2e_kit.h"
#include "vms-libs/runtime/http_client.h"
#include "vms-libs/runtime/ssl_context_registry.h"
#include "vms-libs/util/byte_ring.h"

namespace {

using e2e::Queue;
using e2e::TestRequests;

// Only the content type and body are set here, and the rest of the reply keeps its defaults.
// Callers may still add to the returned reply, as the local server login does with its Set-Cookie
// header.
kit::HttpReply JsonReply(const std::string& body) {
  kit::HttpReply r;
  r.headers.push_back({"Content-Type", "application/json"});
  r.body = body;
  return r;
}

// Certificate trust is set up once for the whole suite, while the clock is put back after each
// test. Tests using the TLS responder need the fixture for its CA, and those that set the clock to
// manual rely on it for the way back.
class HttpTransportTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    pki_ = &kit::TestPki::Shared();
    SslContextRegistry::Instance()->AddDomain("127.0.0.1", pki_->CaPem().c_str());
    SslContextRegistry::Instance()->AddDomain("127.0.0.2", pki_->CaPem().c_str());
  }
  // The registry is one instance for the process, so the test CA is taken out again before other
  // suites run. The PKI object is shared and not owned here, hence the pointer is cleared and not
  // deleted.
  static void TearDownTestSuite() {
    SslContextRegistry::Instance()->ResetForTest();
    pki_ = nullptr;
  }
  // The tests that switch to the manual clock don't switch back themselves. This also runs when a
  // failed ASSERT leaves the test early, so a stopped clock can't leak into the next test.
  void TearDown() override { PlatClockSetManual(0); }

  static const kit::TestPki* pki_;
};
const kit::TestPki* HttpTransportTest::pki_ = nullptr;

TEST_F(HttpTransportTest, DeviceLoginThenTokenPathRequestWithNamedRows) {
  auto schema = e2e::DeviceSchema();
  ASSERT_NE(nullptr, schema);
  kit::HttpResponder http;
  // The token in this login reply decides the path of the next request: "S1" turns into
  // "/stok=S1/ds", the only other path the responder serves here.
  http.On("/", [](const kit::HttpRequestSeen&) { return JsonReply("{\"error_code\":0,\"stok\":\"S1\"}"); });
  http.On("/stok=S1/ds", [](const kit::HttpRequestSeen&) {
    // Each row is an object with a single key whose ending is the instance number, so position and
    // number differ: position 0 is instance 3 and position 1 is instance 7. The first mtu is a
    // JSON string and the second a number, which lets the read below show that a quoted "1500"
    // still comes out as an integer.
    return JsonReply(
        "{\"error_code\":0,\"network\":{\"interface_info\":["
        "{\"interface_info_3\":{\"name\":\"eth0\",\"ipaddr\":\"192.168.1.9\",\"mtu\":\"1500\"}},"
        "{\"interface_info_7\":{\"name\":\"wlan0\",\"mtu\":1400}}]}}");
  });
  int port = http.StartPlain();
  ASSERT_GT(port, 0);
  TestRequests dev(schema.get(), "127.0.0.1", port, 0x20002, 1);
  QZWCOMMUNICATION* e = dev.Engine();
  Queue q;

  // The id is made before the call because the request values are stored under it first. The call
  // is then given the same id and must return it.
  int id = QZWCOMMUNICATION::GenCommID();
  ASSERT_GE(e->SetGroupValueChar(id, "admin", "username", "null", "login"), 0);
  ASSERT_GE(e->SetGroupValueChar(id, "p w", "password", "null", "login"), 0);
  ASSERT_EQ(id, e->CallMethodTyped(QZWCOMM_METHOD_DO, "null", 5000, &q.q, "login", id));
  // No executor runs in this test, so the request only moves while the test thread ticks the
  // engine.
  ASSERT_TRUE(e2e::TickUntil(e, &q));
  RecordQueueHeader m;
  ASSERT_TRUE(q.Take(&m));
  EXPECT_EQ(id, m.iID);
  EXPECT_EQ(0, m.iParam0);
  EXPECT_EQ(0, m.iParam1);
  EXPECT_EQ(1, dev.IsLoggedIn());
  char token[64] = {0};
  dev.GetToken(token);
  EXPECT_STREQ("S1", token);

  // No values were stored beforehand, so -1 leaves the choice of the id to the engine. The
  // returned id is then the key to the reply's values.
  int id2 = e->CallMethodTyped(QZWCOMM_METHOD_GET, "interface_info", 5000, &q.q, "network", -1);
  ASSERT_GT(id2, 0);
  ASSERT_TRUE(e2e::TickUntil(e, &q));
  ASSERT_TRUE(q.Take(&m));
  EXPECT_EQ(id2, m.iID);
  EXPECT_EQ(0, m.iParam0);

  auto seen = http.Requests();
  ASSERT_EQ(2u, seen.size());
  EXPECT_EQ("POST", seen[0].method);
  EXPECT_EQ("/", seen[0].path);
  EXPECT_NE(std::string::npos, seen[0].body.find("\"method\":\"do\""));
  EXPECT_NE(std::string::npos, seen[0].body.find("\"username\":\"admin\""));
  EXPECT_EQ("KORVAT_APP", seen[0].Header("User-Agent"));
  EXPECT_EQ("GET", seen[1].method);  // a device "get" goes as GET with its body
  EXPECT_EQ("/stok=S1/ds", seen[1].target);
  EXPECT_NE(std::string::npos, seen[1].body.find("\"table\":[\"interface_info\"]"));

  char name[64] = {0};
  // The index counts rows in the order of the reply, so 1 means the second row, wlan0, although
  // its key ends in 7.
  ASSERT_EQ(0, e->GetGroupValueCharAt(name, 1, "name", "interface_info", id2, "network"));
  EXPECT_STREQ("wlan0", name);
  int32_t suffix = -1;
  // The way back from position to instance number: row 0 came as "interface_info_3", so the suffix
  // is 3.
  ASSERT_EQ(0, e->GetInstanceSuffix(&suffix, 0, "name", "interface_info", id2, "network"));
  EXPECT_EQ(3, suffix);
  int32_t mtu = 0;
  ASSERT_EQ(0, e->GetGroupValueIntAt(&mtu, 0, "mtu", "interface_info", id2, "network"));
  EXPECT_EQ(1500, mtu);
}

TEST_F(HttpTransportTest, CloudLoginStoresTokenAndLaterRequestsCarryIt) {
  auto schema = e2e::CloudSchema();
  ASSERT_NE(nullptr, schema);
  kit::TestCert leaf = pki_->MakeLeaf("cloud.test", {"IP:127.0.0.1"});
  kit::HttpResponder https;
  https.On("/", [](const kit::HttpRequestSeen&) {
    return JsonReply("{\"errorCode\":0,\"result\":{\"token\":\"T-123\"}}");
  });
  https.On("/device/list", [](const kit::HttpRequestSeen&) {
    return JsonReply("{\"errorCode\":0,\"result\":{\"alias\":\"front door\"}}");
  });
  int port = https.StartTls(leaf);
  ASSERT_GT(port, 0);
  TestRequests cloud(schema.get(), "127.0.0.1", port, 0x40004, 0);
  QZWCOMMUNICATION* e = cloud.Engine();
  Queue q;

  int id = QZWCOMMUNICATION::GenCommID();
  e->SetValueChar(id, "user@example.com", "username", "login");
  e->SetValueChar(id, "secret-pw", "password", "login");
  // The parameter text names the two values stored just above under the same id, separated by a
  // space.
  ASSERT_EQ(id, e->CallMethodTyped(0, "username password", 5000, &q.q, "login", id));
  ASSERT_TRUE(e2e::TickUntil(e, &q));
  RecordQueueHeader m;
  ASSERT_TRUE(q.Take(&m));
  EXPECT_EQ(id, m.iID);
  EXPECT_EQ(0, m.iParam0);
  EXPECT_EQ(1, cloud.IsLoggedIn());

  int id2 = QZWCOMMUNICATION::GenCommID();
  e->SetValueChar(id2, "D1", "deviceId", "getDeviceList");
  // The path is given without a leading slash and the call doesn't mention the token. The engine
  // adds both, giving "/device/list?token=T-123" as checked below.
  ASSERT_EQ(id2, e->CallMethodUrl(0, "device/list", "deviceId", 5000, &q.q, "getDeviceList", id2, nullptr));
  ASSERT_TRUE(e2e::TickUntil(e, &q));
  ASSERT_TRUE(q.Take(&m));
  EXPECT_EQ(id2, m.iID);
  EXPECT_EQ(0, m.iParam0);
  char alias[64] = {0};
  ASSERT_EQ(0, e->GetValueChar(alias, "alias", id2, "getDeviceList"));
  EXPECT_STREQ("front door", alias);

  auto seen = https.Requests();
  ASSERT_EQ(2u, seen.size());
  EXPECT_NE(std::string::npos, seen[0].body.find("\"method\":\"login\""));
  EXPECT_EQ("/device/list?token=T-123", seen[1].target);
  EXPECT_EQ("keep-alive", seen[1].Header("Connection"));
  EXPECT_EQ(1, https.Connections());  // the pooled connection was kept
}

TEST_F(HttpTransportTest, LocalServerCookieAndCsrfLogin) {
  auto schema = e2e::VmsSchema();
  ASSERT_NE(nullptr, schema);
  kit::TestCert leaf = pki_->MakeLeaf("vms.test", {"IP:127.0.0.1"});
  kit::HttpResponder https;
  https.On("/api/v1/app/login", [](const kit::HttpRequestSeen&) {
    // The login hands out two credentials by different routes: the CSRF token in the JSON body and
    // the session in a header. The next request must return both. No regionUrl is sent, which is
    // the case the region check below covers.
    kit::HttpReply r = JsonReply("{\"errorCode\":0,\"result\":{\"csrfToken\":\"C-9\",\"type\":\"LOCAL\"}}");
    r.headers.push_back({"Set-Cookie", "SESSION=abc123; Path=/; HttpOnly"});
    return r;
  });
  https.On("/api/v1/app/currentUser", [](const kit::HttpRequestSeen&) {
    return JsonReply("{\"errorCode\":0,\"result\":{\"name\":\"admin\"}}");
  });
  int port = https.StartTls(leaf);
  TestRequests vms(schema.get(), "127.0.0.1", port, 0x40800, 0);
  QZWCOMMUNICATION* e = vms.Engine();
  Queue q;

  int id = QZWCOMMUNICATION::GenCommID();
  e->SetValueChar(id, "admin", "username", "login");
  e->SetValueChar(id, "pw", "password", "login");
  // The URL argument is only the base. The comm name is appended to it, so "/api/v1/app" with
  // "login" is requested as "/api/v1/app/login".
  ASSERT_EQ(id, e->CallMethodUrl(0, "/api/v1/app", "username password", 5000, &q.q, "login", id, nullptr));
  ASSERT_TRUE(e2e::TickUntil(e, &q));
  RecordQueueHeader m;
  ASSERT_TRUE(q.Take(&m));
  EXPECT_EQ(0, m.iParam0);
  EXPECT_EQ(1, vms.IsLoggedIn());
  EXPECT_EQ(1, vms.GetRegionUnchanged());

  int id2 = e->CallMethodUrl(0, "/api/v1/app", "", 5000, &q.q, "currentUser", -1, nullptr);
  ASSERT_GT(id2, 0);
  ASSERT_TRUE(e2e::TickUntil(e, &q));
  ASSERT_TRUE(q.Take(&m));
  EXPECT_EQ(0, m.iParam0);

  auto seen = https.Requests();
  ASSERT_EQ(2u, seen.size());
  EXPECT_EQ("/api/v1/app/login", seen[0].path);
  EXPECT_EQ("https://127.0.0.1:" + std::to_string(port) + "/", seen[0].Header("Referer"));
  EXPECT_EQ("/api/v1/app/currentUser", seen[1].path);
  // Only the name and value pair goes back to the server. The attributes after the first
  // semicolon, Path and HttpOnly, must not appear in the Cookie header.
  EXPECT_EQ("SESSION=abc123", seen[1].Header("Cookie"));
  EXPECT_EQ("C-9", seen[1].Header("CSRF-TOKEN"));
  EXPECT_EQ("vms_pc_client", seen[1].Header("SourceType"));
}

// One refused request gives two messages: the method's own result on the queue of the call, and a
// notice with id -1 on the engine's default queue. Both carry the server's code in iParam1 while
// iParam0 stays 0, because the exchange itself worked.
TEST_F(HttpTransportTest, UnauthorisedReplyPostsNoticeToDefaultQueue) {
  auto schema = e2e::DeviceSchema();
  kit::HttpResponder http;
  http.OnAny([](const kit::HttpRequestSeen&) { return JsonReply("{\"error_code\":-2500}"); });
  int port = http.StartPlain();
  TestRequests dev(schema.get(), "127.0.0.1", port, 0x20002, 1);
  QZWCOMMUNICATION* e = dev.Engine();
  Queue q;
  Queue defaults;
  // The default queue is kept apart from the queue of the call, so the test can tell which message
  // went where.
  ASSERT_EQ(0, e->SetOutQueue(&defaults.q));
  // Token and login state are set by hand in place of a login request. The state has to start at 1
  // for its drop to 0 below to mean anything.
  e->SetToken("S1");
  e->SetLoggedIn(1);

  int id = e->CallMethodTyped(QZWCOMM_METHOD_GET, "sys", 5000, &q.q, "system", -1);
  ASSERT_TRUE(e2e::TickUntil(e, &q));
  RecordQueueHeader m;
  ASSERT_TRUE(q.Take(&m));
  EXPECT_EQ(id, m.iID);
  EXPECT_EQ(0, m.iParam0);
  EXPECT_EQ(-2500, m.iParam1);
  // Taken without further ticks: by the end of the pass that delivers the method's result, the
  // notice has to be posted as well.
  ASSERT_TRUE(defaults.Take(&m));
  EXPECT_EQ(-1, m.iID);
  EXPECT_EQ(0, m.iParam0);
  EXPECT_EQ(-2500, m.iParam1);
  EXPECT_EQ(0, dev.IsLoggedIn());
  char text[512] = {0};
  int level = -1;
  EXPECT_EQ(0, dev.GetServerErrorMessage(-2500, text, &level));
  EXPECT_STREQ("Not authorised.", text);
}

TEST_F(HttpTransportTest, RefusedServerCertificateIsNetworkFailure) {
  auto schema = e2e::CloudSchema();
  // The certificate names the right address and differs from a good one in its signer, so the
  // unknown CA is what the handshake must fail on.
  kit::TestCert rogue = pki_->MakeLeaf("cloud.test", {"IP:127.0.0.2"}, /*byUnknownCa=*/true);
  kit::HttpResponder https;
  https.OnAny([](const kit::HttpRequestSeen&) { return JsonReply("{\"errorCode\":0}"); });
  int port = https.StartTls(rogue, "127.0.0.2");
  ASSERT_GT(port, 0);
  TestRequests cloud(schema.get(), "127.0.0.2", port, 0x40004, 0);
  QZWCOMMUNICATION* e = cloud.Engine();
  Queue q;
  e->SetToken("T");
  int id = e->CallMethodUrl(0, "device/list", "", 5000, &q.q, "getDeviceList", -1, nullptr);
  ASSERT_TRUE(e2e::TickUntil(e, &q));
  RecordQueueHeader m;
  ASSERT_TRUE(q.Take(&m));
  EXPECT_EQ(id, m.iID);
  EXPECT_EQ(QZWCOMM_RESULT_NETWORK, m.iParam0);
  // The responder saw no request at all, so the token in the URL was not sent to a peer whose
  // certificate was refused.
  EXPECT_EQ(0u, https.RequestCount());
  // The server notes the failed handshake on its own thread.
  ASSERT_TRUE(e2e::TickUntilTrue(e, [&]() { return https.Server().FailedHandshakes() >= 1; }));
  EXPECT_GE(https.Server().FailedHandshakes(), 1);
}

TEST_F(HttpTransportTest, UrlLongerThanItsFieldFailsInsteadOfCuttingTheToken) {
  auto schema = e2e::CloudSchema();
  kit::HttpResponder http;
  http.OnAny([](const kit::HttpRequestSeen&) { return JsonReply("{\"errorCode\":0}"); });
  int port = http.StartPlain();
  TestRequests cloud(schema.get(), "127.0.0.1", port, 0x20004, 0);
  QZWCOMMUNICATION* e = cloud.Engine();
  Queue q;
  // The path and the token are each accepted alone. Joined as "/" + 240 + "?token=" + 60 they make
  // 308 characters, which is what the request URL can't hold.
  ASSERT_EQ(0, e->SetToken(std::string(60, 't').c_str()));
  std::string path(240, 'p');  // fits the method URL, not the request URL with the token
  int id = e->CallMethodUrl(0, path.c_str(), "", 5000, &q.q, "getDeviceList", -1, nullptr);
  ASSERT_GT(id, 0);
  ASSERT_TRUE(e2e::TickUntil(e, &q));
  RecordQueueHeader m;
  ASSERT_TRUE(q.Take(&m));
  EXPECT_EQ(id, m.iID);
  EXPECT_EQ(QZWCOMM_RESULT_ERROR, m.iParam0);
  // A request that was sent in spite of the error could still turn up in a later pass, so a few
  // more run before the count is checked.
  e2e::TickPasses(e, 5);
  EXPECT_EQ(0u, http.RequestCount());
}

TEST_F(HttpTransportTest, FileDownloadIntoARingAndFilePost) {
  auto schema = e2e::CloudSchema();
  kit::HttpResponder http;
  std::string content(3000, 'z');
  http.Static("/files/a.bin", content, "application/octet-stream");
  http.On("/upload", [](const kit::HttpRequestSeen& r) {
    // The handler compares the whole body. A short or changed upload would come back as -7, which
    // the iParam1 check below would show.
    return JsonReply(r.body == "payload-bytes" ? "{\"errorCode\":0}" : "{\"errorCode\":-7}");
  });
  int port = http.StartPlain();
  TestRequests cloud(schema.get(), "127.0.0.1", port, 0x20004, 0);
  QZWCOMMUNICATION* e = cloud.Engine();
  Queue q;
  ByteRing ring;
  ASSERT_EQ(0, ByteRingInit(nullptr, 0, 0, 8192, &ring));
  // For a download the ring is the destination. It has room for 8192 bytes, so the 3000 bytes of
  // the file fit without anyone reading from it meanwhile.
  int get = e->CallMethodPostFile(QZWCOMM_METHOD_TYPE_GET_FILE, "/files/a.bin", &ring, &q.q, "login", -1);
  ASSERT_GT(get, 0);
  ASSERT_TRUE(e2e::TickUntil(e, &q));
  RecordQueueHeader m;
  ASSERT_TRUE(q.Take(&m));
  EXPECT_EQ(get, m.iID);
  EXPECT_EQ(QZWCOMM_RESULT_TRANSFER_DONE, m.iParam0);  // no parsing: the data is in the ring
  EXPECT_EQ(0, m.iParam1);
  EXPECT_EQ(3000, ByteRingUsed(&ring));
  // The same ring is the source of the upload below. What is left of the download has to go first,
  // or it would be sent ahead of the payload.
  ByteRingSkip(ByteRingUsed(&ring), &ring);

  ByteRingWrite("payload-bytes", 13, &ring);
  int post = e->CallMethodPostFile(QZWCOMM_METHOD_TYPE_POST_FILE, "/upload", &ring, &q.q, "getDeviceList", -1);
  ASSERT_GT(post, 0);
  ASSERT_TRUE(e2e::TickUntil(e, &q));
  ASSERT_TRUE(q.Take(&m));
  EXPECT_EQ(post, m.iID);
  // Unlike the download, a file post ends with an ordinary result: iParam0 is 0 and not "transfer
  // done", and iParam1 holds the code from the JSON reply.
  EXPECT_EQ(0, m.iParam0);
  EXPECT_EQ(0, m.iParam1);
  EXPECT_EQ(13, ByteRingUsed(&ring));  // posted without being consumed
  auto seen = http.Requests();
  ASSERT_EQ(2u, seen.size());
  EXPECT_EQ("application/octet-stream", seen[1].Header("Content-Type"));
  ByteRingReset(1, &ring);
}

// A PUT upload streams the ring to the peer with the size and MD5 the
// caller set, and ends with "transfer complete" once the peer answered.
TEST_F(HttpTransportTest, PutUploadStreamsTheRingToThePeer) {
  auto schema = e2e::CloudSchema();
  kit::HttpResponder http;
  http.On("/store/a.bin", [](const kit::HttpRequestSeen&) { return JsonReply("{\"errorCode\":0}"); });
  int port = http.StartPlain();
  TestRequests cloud(schema.get(), "127.0.0.1", port, 0x20004, 0);
  QZWCOMMUNICATION* e = cloud.Engine();
  Queue q;
  std::string content;
  // The letters repeat every 26 bytes, so a piece that is lost, doubled or out of place shows up
  // in the comparison, which a run of one character would only reveal by its length.
  for (int i = 0; i < 20000; ++i) content += (char)('a' + i % 26);
  ByteRing ring;
  // The ring is larger than the 20000 bytes of content, so all of it can be written before the
  // call and nobody has to refill the ring during the upload.
  ASSERT_EQ(0, ByteRingInit(nullptr, 0, 0, 32768, &ring));
  ASSERT_EQ(0, ByteRingWrite(content.data(), (int)content.size(), &ring));
  // The digest comes from the peer's side of the test kit, in the Base64 form that the Content-MD5
  // header uses.
  std::string md5 = kit::PeerBase64Md5(content);
  int id = QZWCOMMUNICATION::GenCommID();
  // Size and digest travel as request values under the id, so they must be stored before the call
  // that uses them. They come out as the Content-Length and Content-MD5 headers.
  ASSERT_EQ(0, e->SetValueInt(id, (int)content.size(), "filesize", "putfile"));
  ASSERT_EQ(0, e->SetValueChar(id, md5.c_str(), "filemd5", "putfile"));
  ASSERT_EQ(id, e->CallMethodPostFile(QZWCOMM_METHOD_TYPE_PUT_FILE, "/store/a.bin", &ring, &q.q, "putfile", id));
  ASSERT_TRUE(e2e::TickUntil(e, &q));
  RecordQueueHeader m;
  ASSERT_TRUE(q.Take(&m));
  EXPECT_EQ(id, m.iID);
  EXPECT_EQ(QZWCOMM_RESULT_TRANSFER_DONE, m.iParam0);
  auto seen = http.Requests();
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ("PUT", seen[0].method);
  EXPECT_EQ("/store/a.bin", seen[0].target);
  EXPECT_EQ("20000", seen[0].Header("Content-Length"));
  EXPECT_EQ(md5, seen[0].Header("Content-MD5"));
  // Compared through EXPECT_TRUE so that a failure prints the number of bytes that arrived and not
  // two texts of 20000 characters.
  EXPECT_TRUE(seen[0].body == content) << seen[0].body.size() << " bytes arrived";
  EXPECT_EQ(-1, e->requestPage.GetCommIndex(id));  // size and MD5 were taken
  ByteRingReset(1, &ring);
}

// What the comm executor may wait on: nothing for a method that can start,
// the connection of a method waiting for its reply, nothing once it is over.
TEST_F(HttpTransportTest, WaitSetsHoldTheSocketsOfMethodsInFlight) {
  auto schema = e2e::CloudSchema();
  kit::HttpResponder http;
  // The handler holds its reply until the test sets this flag, which keeps the method in flight
  // long enough to look at its wait sets. The handler gives up after 5 s, so a failed test doesn't
  // leave it blocked.
  std::atomic<int> release{0};
  http.OnAny([&release](const kit::HttpRequestSeen&) {
    kit::Eventually([&release]() { return release.load() != 0; }, 5000);
    return JsonReply("{\"errorCode\":0}");
  });
  int port = http.StartPlain();
  TestRequests cloud(schema.get(), "127.0.0.1", port, 0x20004, 0);
  QZWCOMMUNICATION* e = cloud.Engine();
  Queue q;
  struct Sets {
    PlatSocketSet r, w, x;
    // The sets are emptied before each call, so the counts describe the engine's present state and
    // not sockets left from an earlier look.
    int Fill(QZWCOMMUNICATION* engine) {
      PlatSocketSetZero(&r);
      PlatSocketSetZero(&w);
      PlatSocketSetZero(&x);
      return engine->FillWaitSets(&r, &w, &x);
    }
  } sets;
  // A return of 0 means there is nothing to do at once, which holds both for an idle engine and
  // for one awaiting a reply. The count of the read set tells the two apart: 0 here, 1 while the
  // reply is outstanding.
  EXPECT_EQ(0, sets.Fill(e));
  EXPECT_EQ(0, sets.r.count);
  int id = e->CallMethodUrl(0, "device/list", "", 5000, &q.q, "getDeviceList", -1, nullptr);
  ASSERT_GT(id, 0);
  EXPECT_EQ(1, sets.Fill(e));  // it can start at once
  // Sent; once its connection is up it waits for the reply on it.
  ASSERT_TRUE(e2e::TickUntilTrue(e, [&]() { return sets.Fill(e) == 0; }));
  EXPECT_EQ(1, sets.r.count);
  // The flag has to be set before ticking for the result. Otherwise the handler would sit out its
  // own 5 s, as long as TickUntil waits.
  release.store(1);
  ASSERT_TRUE(e2e::TickUntil(e, &q));
  EXPECT_EQ(0, sets.Fill(e));
  EXPECT_EQ(0, sets.r.count);
}

TEST_F(HttpTransportTest, ReplyTimeOutThroughTheClock) {
  auto schema = e2e::DeviceSchema();
  kit::HttpResponder http;
  http.OnAny([](const kit::HttpRequestSeen&) {
    kit::HttpReply r;
    r.silent = true;
    return r;
  });
  int port = http.StartPlain();
  TestRequests dev(schema.get(), "127.0.0.1", port, 0x20002, 1);
  QZWCOMMUNICATION* e = dev.Engine();
  Queue q;
  e->SetToken("S1");
  // Set before the call, so that the times the engine notes for this method all come from the
  // manual clock.
  PlatClockSetManual(1);
  // A time-out of 0 selects the built-in limit, which the steps of the clock below are measured
  // against.
  int id = e->CallMethodTyped(QZWCOMM_METHOD_GET, "sys", 0, &q.q, "system", -1);
  // Socket traffic takes real time even though the clock stands still, so the test waits for the
  // peer to have the request before it moves the clock.
  ASSERT_TRUE(e2e::TickUntilTrue(e, [&]() { return http.RequestCount() != 0; }));
  ASSERT_EQ(1u, http.RequestCount());
  e2e::TickPasses(e, 5);
  EXPECT_EQ(0, q.Count());
  PlatClockAdvanceMs(19000);  // the built-in receive time-out is 20 s
  e2e::TickPasses(e, 5);
  EXPECT_EQ(0, q.Count());
  // The two steps enclose the limit: at 19000 ms nothing may have been posted, and at 20500 ms the
  // 20000 ms are over.
  PlatClockAdvanceMs(1500);
  ASSERT_TRUE(e2e::TickUntil(e, &q, 2000));
  RecordQueueHeader m;
  ASSERT_TRUE(q.Take(&m));
  EXPECT_EQ(id, m.iID);
  EXPECT_EQ(QZWCOMM_RESULT_TIMEOUT, m.iParam0);
}

// A device that answers a byte at a time without end holds no request
// past its deadline: ten times the method's time-out, on the clock, from
// the reply's first byte, although no gap comes near the idle limit.
TEST_F(HttpTransportTest, AReplyTrickledWithoutEndStopsAtItsDeadline) {
  auto schema = e2e::DeviceSchema();
  kit::HttpResponder http;
  http.OnAny([](const kit::HttpRequestSeen&) {
    kit::HttpReply r;
    // The status line is complete, but header lines follow without end, so the blank line that
    // closes the headers never comes and the reply can't finish by itself.
    r.raw = "HTTP/1.1 200 OK\r\n";
    r.endlessTail = "X-Pad: a\r\n";
    r.trickleMs = 1;
    return r;
  });
  int port = http.StartPlain();
  TestRequests dev(schema.get(), "127.0.0.1", port, 0x20002, 1);
  QZWCOMMUNICATION* e = dev.Engine();
  Queue q;
  e->SetToken("S1");
  PlatClockSetManual(1);
  const int kTimeoutMs = 2000;
  // With a factor of ten this is 2000 * 10 = 20000 ms on the manual clock.
  const uint64_t kDeadlineMs = static_cast<uint64_t>(kTimeoutMs) * QZ_HTTP_DEADLINE_FACTOR;
  int id = e->CallMethodTyped(QZWCOMM_METHOD_GET, "sys", kTimeoutMs, &q.q, "system", -1);
  ASSERT_TRUE(e2e::TickUntilTrue(e, [&]() { return http.BytesTrickled() > 0; }));
  e2e::TickPasses(e, 2);  // the first byte is read: the deadline runs from here
  const uint64_t start = PlatClockMonotonicMs();
  // The clock moves 100 ms a pass, while the peer sends a byte every 1 ms.
  bool ended = e2e::TickUntilTrue(
      e,
      [&]() {
        // The queue is checked before the clock moves, so the time measured afterwards doesn't
        // include a step made after the result was posted.
        if (q.Count() > 0) return true;
        PlatClockAdvanceMs(100);
        // This ends the loop at ten times the deadline, 200000 ms on the clock, for a method that
        // never stops. The loop succeeds either way, and the queue count below tells which of the
        // two happened.
        return PlatClockMonotonicMs() - start > 10 * kDeadlineMs;
      },
      20000);
  ASSERT_TRUE(ended);
  const uint64_t ran = PlatClockMonotonicMs() - start;
  ASSERT_EQ(1, q.Count()) << "still running after " << ran << " ms on the clock";
  RecordQueueHeader m;
  ASSERT_TRUE(q.Take(&m));
  EXPECT_EQ(id, m.iID);
  EXPECT_EQ(QZWCOMM_RESULT_TIMEOUT, m.iParam0);
  EXPECT_GE(ran, kDeadlineMs);
  // The result may come up to one time-out late: from 20000 to under 22000 ms, or 20 steps of 100
  // ms. An end at the idle limit of 2000 ms would fail the lower bound.
  EXPECT_LT(ran, kDeadlineMs + static_cast<uint64_t>(kTimeoutMs));
}

TEST_F(HttpTransportTest, CancellingTheRunningMethodStopsIt) {
  auto schema = e2e::DeviceSchema();
  kit::HttpResponder http;
  std::atomic<int> calls{0};
  http.OnAny([&calls](const kit::HttpRequestSeen&) {
    // Only the first request is left without a reply. The one sent after the cancellation is
    // answered, so it can show that the engine still works.
    if (calls.fetch_add(1) == 0) {
      kit::HttpReply r;
      r.silent = true;
      return r;
    }
    return JsonReply("{\"error_code\":0}");
  });
  int port = http.StartPlain();
  TestRequests dev(schema.get(), "127.0.0.1", port, 0x20002, 1);
  QZWCOMMUNICATION* e = dev.Engine();
  Queue q;
  e->SetToken("S1");
  int id = e->CallMethodTyped(QZWCOMM_METHOD_GET, "sys", 5000, &q.q, "system", -1);
  // The cancel must hit a method whose request is already with the peer, not one still waiting to
  // start.
  ASSERT_TRUE(e2e::TickUntilTrue(e, [&]() { return http.RequestCount() != 0; }));
  ASSERT_EQ(1u, http.RequestCount());
  ASSERT_EQ(0, dev.CancelMethod(id));
  RecordQueueHeader m;
  // No tick lies between the cancel and this line, so CancelMethod itself has to post the result.
  ASSERT_TRUE(q.Take(&m));
  EXPECT_EQ(id, m.iID);
  EXPECT_EQ(QZWCOMM_RESULT_CANCELLED, m.iParam0);
  // Had the cancelled request stayed active, these passes would give it the chance to post again.
  e2e::TickPasses(e, 20);
  EXPECT_EQ(0, q.Count());  // no second result for it
  EXPECT_EQ(1, e->IsIdle());

  // The one-at-a-time slot is free for the next method.
  int id2 = e->CallMethodTyped(QZWCOMM_METHOD_GET, "sys", 5000, &q.q, "system", -1);
  ASSERT_TRUE(e2e::TickUntil(e, &q));
  ASSERT_TRUE(q.Take(&m));
  EXPECT_EQ(id2, m.iID);
  EXPECT_EQ(0, m.iParam0);
}

// What the device class does for a forwarded request: the inner record is
// prepared on the device engine and its JSON travels as a request value of
// the outer comm.
int QueueForwarded(QZWCOMMUNICATION* outer, QZWCOMMUNICATION* device, RecordQueue* q, const char* text,
                   const char* comm, int methodType, int* innerIdOut) {
  // Zeroed memory, so the fields not set here start at 0. This function frees the record only on
  // the two early failures. Once it has gone into the wrapped call, it is no longer touched here.
  CommMethod* inner = (CommMethod*)calloc(1, sizeof(CommMethod));
  inner->iMethodType = methodType;
  inner->timeout = 5000;
  inner->outQueue = q;
  inner->iCommID = QZWCOMMUNICATION::GenCommID();
  // The text is parsed on the device engine because the inner comm belongs to the device's schema
  // and not to the outer one. It must come before the JSON is built, which reads the parsed
  // record.
  if (device->ParseMethod(inner, text, comm) != 0) {
    free(inner);
    return -1;
  }
  // One buffer serves all calls, so this function must not run on two threads at once.
  static char body[QZWCOMM_BUFFER_SIZE];
  if (CreateJSONRoot(body, inner, device) != 0) {
    free(inner);
    return -1;
  }
  *innerIdOut = inner->iCommID;
  int outerId = QZWCOMMUNICATION::GenCommID();
  // The value has to be stored under the outer id and the name "request" before the call, which
  // names it in its parameter text.
  outer->SetValueChar(outerId, body, "request", "passthrough");
  // The outer call gets no queue of its own. The result is meant for the queue stored in the inner
  // record.
  return outer->CallMethodWrappedUrl(device, inner, "request", "relay", 5000, nullptr, "passthrough", outerId);
}

TEST_F(HttpTransportTest, PassthroughGivesItsResultToTheInnerComm) {
  auto cloudSchema = e2e::CloudSchema();
  auto deviceSchema = e2e::DeviceSchema();
  kit::HttpResponder http;
  http.On("/relay", [](const kit::HttpRequestSeen&) {
    // Two replies in one: the outer errorCode is the cloud's, and the object under "result" is the
    // device's full reply with its own error_code.
    return JsonReply("{\"errorCode\":0,\"result\":{\"error_code\":0,\"system\":{\"sys\":{\"dev_name\":\"cam1\"}}}}");
  });
  int port = http.StartPlain();
  TestRequests cloud(cloudSchema.get(), "127.0.0.1", port, 0x20004, 0);
  TestRequests dev(deviceSchema.get(), "127.0.0.1", 1, 0x20002, 1);
  Queue outerQ;
  Queue innerQ;
  // With a default queue set, a message for the outer id would have somewhere to land, which gives
  // the check for an empty outer queue its meaning.
  cloud.Engine()->SetOutQueue(&outerQ.q);
  cloud.SetToken("T");
  int innerId = -1;
  int outerId = QueueForwarded(cloud.Engine(), dev.Engine(), &innerQ.q, "sys", "system", QZWCOMM_METHOD_GET, &innerId);
  ASSERT_GT(outerId, 0);
  // The cloud engine is ticked while the inner queue is watched. The device engine gets no pass of
  // its own, yet the values are read from it below.
  ASSERT_TRUE(e2e::TickUntil(cloud.Engine(), &innerQ));
  RecordQueueHeader m;
  ASSERT_TRUE(innerQ.Take(&m));
  EXPECT_EQ(innerId, m.iID);
  EXPECT_EQ(0, m.iParam0);
  EXPECT_EQ(0, m.iParam1);
  EXPECT_EQ(0, outerQ.Count());  // the outer comm id reports nothing
  char name[64] = {0};
  ASSERT_EQ(0, dev.Engine()->GetGroupValueChar(name, "dev_name", "sys", innerId, "system"));
  EXPECT_STREQ("cam1", name);
  auto seen = http.Requests();
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ("/relay?token=T", seen[0].target);
  // The inner JSON has to be embedded as an object. Sent as a quoted string, its quotes would be
  // escaped and this text would not be found.
  EXPECT_NE(std::string::npos, seen[0].body.find("\"request\":{\"method\":\"get\""));
}

}  // namespace
