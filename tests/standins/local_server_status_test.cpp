// The local server stand-in's readiness probe, pages, page forward and
// status socket, spoken to on the wire: a small WebSocket client of the
// test's own over TLS (the server verified against its certificate), so
// the server's frame handling is checked independently of Qt's.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/standins/local_server_standin.h"

namespace {

// Checks the server's probe, pages, page forward and status socket from the client's side of the
// wire. WsClient does the TLS, the upgrade and the frames by hand, keeping unread bytes in one
// buffer that the handshake and the frame reader share. A session has a fixed order: handshake,
// connect with the token, then subscribe, each answered before the next is sent. The tests then
// publish or close through the server's control channel and read the resulting frames from the
// socket. Plain requests go through Over, which opens a new connection for each.
const std::string kStatusVms = "7f3a9c1e6b2d4f80a5c7e9b1d3f5a7c9";
const std::string kStatusPath = "/api/app/vms/" + kStatusVms + "/ws/status";

// A WebSocket client over TLS: handshake, masked text frames, whole frames
// read back.
class WsClient {
 public:
  // Builds a context that trusts only the given certificate. Nothing is reported from here: a
  // failed connect or handshake leaves ok_ false, and then Write and ReadMore fail without
  // touching the TLS session.
  WsClient(int port, const std::string& caPem) {
    fd_ = standin::Connect("127.0.0.1", port);
    ctx_ = SSL_CTX_new(TLS_client_method());
    BIO* bio = BIO_new_mem_buf(caPem.data(), (int)caPem.size());
    X509* ca = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    X509_STORE_add_cert(SSL_CTX_get_cert_store(ctx_), ca);
    // The store holds a reference of its own, so this one can be dropped.
    X509_free(ca);
    SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
    ssl_ = SSL_new(ctx_);
    // SSL_VERIFY_PEER alone checks the chain; this also requires the certificate to be made out
    // for the address.
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), "127.0.0.1");
    SSL_set_fd(ssl_, fd_);
    ok_ = fd_ >= 0 && SSL_connect(ssl_) == 1;
  }
  ~WsClient() {
    SSL_free(ssl_);
    SSL_CTX_free(ctx_);
    // SSL_set_fd leaves the descriptor with the caller, so SSL_free does not close it.
    if (fd_ >= 0) close(fd_);
  }
  // The handshake's reply head ("" when none).
  std::string Handshake(const std::string& path, const std::string& extra = "") {
    // The key is fixed so that the accept value in the reply is known beforehand. Each line in
    // extra must end in its own CRLF; the last one here closes the head.
    Write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n" + extra + "\r\n");
    while (buffer_.find("\r\n\r\n") == std::string::npos) {
      if (!ReadMore()) return "";
    }
    size_t end = buffer_.find("\r\n\r\n") + 4;
    std::string head = buffer_.substr(0, end);
    // Only the head is taken out. Frames that arrived in the same read stay in the buffer for
    // Next.
    buffer_.erase(0, end);
    return head;
  }
  // One frame: masked unless told otherwise.
  bool SendFrame(int opcode, const std::string& payload, bool masked = true) {
    // 0x80 marks the frame as final: no message is split over frames here.
    std::string f(1, (char)(0x80 | opcode));
    // The length has seven bits, and 126 and 127 announce longer forms, so a payload may have at
    // most 125 bytes. A masked "hi" gets 0x80 | 2 = 0x82.
    f += (char)((masked ? 0x80 : 0) | (int)payload.size());  // short payloads only
    const char mask[4] = {0x12, 0x34, 0x56, 0x78};
    if (masked) f.append(mask, 4);
    // Each byte is XORed with the mask byte at its place modulo 4: "hi" is 68 69 in hex and goes
    // out as 7a 5d.
    for (size_t i = 0; i < payload.size(); ++i) f += masked ? (char)(payload[i] ^ mask[i % 4]) : payload[i];
    return Write(f);
  }
  bool SendText(const std::string& text) { return SendFrame(1, text); }
  // The next frame's opcode and payload; false when none came.
  bool Next(int* opcode, std::string* payload) {
    // Tries to cut one whole frame from the front of the buffer and reads more until it can. A
    // partial frame is left untouched, so one frame may take several reads and one read may hold
    // several frames.
    for (;;) {
      if (buffer_.size() >= 2) {
        size_t len = (uint8_t)buffer_[1] & 0x7f, at = 2;
        // 126 means that the real length is in the next two bytes, high byte first: 00 c8 is 200.
        // Until those bytes are here len stays 126 and at stays 2, so the check below fails and
        // more is read.
        if (len == 126 && buffer_.size() >= 4) {
          len = ((size_t)(uint8_t)buffer_[2] << 8) | (uint8_t)buffer_[3];
          at = 4;
        }
        if (len < 126 || at == 4) {
          if (buffer_.size() >= at + len) {
            *opcode = (uint8_t)buffer_[0] & 0x0f;
            *payload = buffer_.substr(at, len);
            buffer_.erase(0, at + len);
            return true;
          }
        }
      }
      if (!ReadMore()) return false;
    }
  }
  // Gives "" for a frame that is not text as well as for none. Such a frame is used up, so a test
  // that expects a pong or a close must call Next.
  std::string NextText() {
    int op = 0;
    std::string p;
    return Next(&op, &p) && op == 1 ? p : "";
  }
  bool Ok() const { return ok_; }

 private:
  bool Write(const std::string& bytes) { return ok_ && SSL_write(ssl_, bytes.data(), (int)bytes.size()) > 0; }
  bool ReadMore() {
    if (!ok_) return false;
    pollfd p{fd_, POLLIN, 0};
    // Bytes that OpenSSL has already decrypted are invisible to poll, so they are asked for first;
    // otherwise a frame already here could wait out the five seconds.
    if (SSL_pending(ssl_) == 0 && poll(&p, 1, 5000) != 1) return false;
    char chunk[4096];
    int n = SSL_read(ssl_, chunk, sizeof(chunk));
    if (n <= 0) return false;
    buffer_.append(chunk, (size_t)n);
    return true;
  }

  int fd_ = -1;
  SSL_CTX* ctx_ = nullptr;
  SSL* ssl_ = nullptr;
  bool ok_ = false;
  // Bytes received and not yet consumed, always starting at the reply head or at a frame's first
  // byte.
  std::string buffer_;
};

// As in Handshake, each header in extra brings its own CRLF.
std::string Get(const std::string& path, const std::string& extra = "") {
  return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "\r\n";
}

class LocalServerStatusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(server_.Start(&why)) << why;
  }
  std::string Over(bool tls, const std::string& request) {
    standin::Client c(server_.Port(), tls, tls ? server_.CertPem() : "");
    EXPECT_TRUE(c.Ok());
    EXPECT_TRUE(c.Send(request));
    return c.Reply();
  }
  // A session past the connect and subscribed to the names.
  std::unique_ptr<WsClient> Subscribed(const std::vector<std::string>& names) {
    // The names are the last part of a topic, such as "url-forward". Each answer is read before
    // the next frame is sent, so the session is handed back with no replies left to mistake for a
    // publication.
    auto ws = std::make_unique<WsClient>(server_.Port(), server_.CertPem());
    EXPECT_EQ(standin::StatusOf(ws->Handshake(kStatusPath)), 101);
    ws->SendText("{\"method\":\"connect\",\"data\":{\"csrfToken\":\"306\"}}");
    EXPECT_EQ(ws->NextText(), "{\"errorCode\":0}");
    for (const std::string& n : names) {
      ws->SendText("{\"method\":\"subscribe\",\"topic\":\"/topic/vms/" + kStatusVms + "/" + n + "\"}");
      EXPECT_EQ(ws->NextText(), "{\"errorCode\":0}");
    }
    return ws;
  }

  standin::LocalServer server_;
};

TEST_F(LocalServerStatusTest, AnswersTheReadinessProbeInTheClearAndOverTls) {
  // The number in the path decides the probe: 306 is accepted and 307 gets 401. The probe is the
  // one row answered in the clear; the page and the utility path get 404 there.
  const struct {
    bool tls;
    std::string path;
    int status;
  } cases[] = {
      {false, "/api/v1/vms/306/users/current", 200},
      {true, "/api/v1/vms/306/users/current", 200},
      {false, "/api/v1/vms/307/users/current", 401},
      {false, "/index.html", 404},  // pages only over TLS
      {false, "/api/v1/utility/" + kStatusVms + "/devices/getDiscoverConfig", 404},
  };
  for (const auto& c : cases) {
    std::string reply = Over(c.tls, Get(c.path));
    EXPECT_EQ(standin::StatusOf(reply), c.status) << c.path;
    EXPECT_FALSE(standin::BodyOf(reply).empty()) << c.path;
  }
  // With the probe set to down the server still takes the connection, but replies 503 with an
  // empty body, unlike the refusals above, which have one.
  ASSERT_TRUE(server_.Control("POST", "/mode", "{\"part\":\"probe\",\"mode\":\"down\"}") == "{\"errorCode\":0}");
  std::string down = Over(false, Get("/api/v1/vms/306/users/current"));
  EXPECT_EQ(standin::StatusOf(down), 503);
  EXPECT_EQ(standin::BodyOf(down), "");
}

TEST_F(LocalServerStatusTest, ServesTheApplicationsPagesOnly) {
  // Only names directly in the page folder are served, and "/" stands for index.html. A parent
  // path, a dot file, a subfolder and the start script get the same 404 as a missing page. The
  // type is left empty there because it is compared only on a 200.
  const struct {
    std::string path;
    int status;
    std::string type;
  } cases[] = {
      {"/index.html", 200, "text/html"}, {"/", 200, "text/html"},   {"/app.js", 200, "text/javascript"},
      {"/app.css", 200, "text/css"},     {"/../CMakeLists.txt", 404, ""}, {"/.hidden", 404, ""},
      {"/x/index.html", 404, ""},        {"/missing.html", 404, ""}, {"/start.sh", 404, ""},
  };
  for (const auto& c : cases) {
    std::string reply = Over(true, Get(c.path));
    EXPECT_EQ(standin::StatusOf(reply), c.status) << c.path;
    if (c.status == 200) {
      EXPECT_NE(reply.find("Content-Type: " + c.type), std::string::npos) << c.path;
    }
  }
}

TEST_F(LocalServerStatusTest, TheStatusSocketTakesTheTokenAndPublishesWhatIsSubscribed) {
  WsClient ws(server_.Port(), server_.CertPem());
  ASSERT_TRUE(ws.Ok());
  std::string head = ws.Handshake(kStatusPath);
  ASSERT_EQ(standin::StatusOf(head), 101);
  // The value follows from the fixed key in Handshake by the hash the WebSocket standard sets, so
  // a change of that key changes this too.
  EXPECT_NE(head.find("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo="), std::string::npos);

  // Nothing before the connect, and the connect only with the token.
  const std::string subscribe = "{\"method\":\"subscribe\",\"topic\":\"/topic/vms/" + kStatusVms + "/url-forward\"}";
  // Refusals do not end the session: the same socket gets -40101 before the connect and for a
  // wrong token, -40106 for text that is not JSON, and can still connect after them.
  ws.SendText(subscribe);
  EXPECT_EQ(ws.NextText(), "{\"errorCode\":-40101,\"msg\":\"Unauthorized\"}");
  ws.SendText("{\"method\":\"connect\",\"data\":{\"csrfToken\":\"999\"}}");
  EXPECT_EQ(ws.NextText(), "{\"errorCode\":-40101,\"msg\":\"Unauthorized\"}");
  ws.SendText("not json");
  EXPECT_EQ(ws.NextText(), "{\"errorCode\":-40106,\"msg\":\"Refused\"}");
  ws.SendText("{\"method\":\"connect\",\"data\":{\"csrfToken\":\"306\"}}");
  EXPECT_EQ(ws.NextText(), "{\"errorCode\":0}");
  // A topic under another id is refused even once connected.
  ws.SendText("{\"method\":\"subscribe\",\"topic\":\"/topic/vms/other/url-forward\"}");
  EXPECT_EQ(ws.NextText(), "{\"errorCode\":-40106,\"msg\":\"Refused\"}");
  ws.SendText(subscribe);
  EXPECT_EQ(ws.NextText(), "{\"errorCode\":0}");

  // A ping is answered; a topic not subscribed is not sent.
  ASSERT_TRUE(ws.SendFrame(9, "hi"));
  int op = 0;
  std::string payload;
  ASSERT_TRUE(ws.Next(&op, &payload));
  // Opcode 9 is a ping and 10 its pong, which must carry the ping's payload back.
  EXPECT_EQ(op, 10);
  EXPECT_EQ(payload, "hi");
  // "delivered" counts the sessions that got the message; this one has not subscribed to the
  // topic, hence 0.
  EXPECT_EQ(server_.Control("POST", "/publish", "{\"topic\":\"interface-start-up\"}"),
            "{\"delivered\":0,\"errorCode\":0}");
  EXPECT_EQ(server_.Control("POST", "/publish", "{\"topic\":\"url-forward\",\"url\":\"https://a.example/\"}"),
            "{\"delivered\":1,\"errorCode\":0}");
  // The control channel takes the short topic name and the frame carries the full one. That this
  // is the next frame also shows that the start-up message was not sent here.
  EXPECT_EQ(ws.NextText(), "{\"topic\":\"/topic/vms/" + kStatusVms + "/url-forward\",\"url\":\"https://a.example/\"}");
  // Position 1 is just after the opening brace, so the code is checked while the rest of the reply
  // is left open.
  EXPECT_EQ(server_.Control("POST", "/publish", "{\"topic\":\"no-such-topic\"}").find("\"errorCode\":-1"), 1u);

  // Every frame is recorded, in order.
  standin::Json calls = server_.Calls();
  std::vector<std::string> frames;
  for (const cJSON* c = calls ? calls->child : nullptr; c != nullptr; c = c->next) {
    if (standin::Text(c, "transport") == "wss") frames.push_back(standin::Text(c, "body"));
  }
  // The six are the text frames sent above, from the early subscribe to the accepted one; the ping
  // is not among them.
  ASSERT_EQ(frames.size(), 6u);
  EXPECT_EQ(frames[0], subscribe);
  EXPECT_EQ(frames[5], subscribe);

  // Closed by the control channel: a close frame with the code asked for.
  EXPECT_EQ(server_.Control("POST", "/status/close", "{\"code\":1001}"), "{\"closed\":1,\"errorCode\":0}");
  ASSERT_TRUE(ws.Next(&op, &payload));
  EXPECT_EQ(op, 8);
  // A close payload begins with the code in two bytes, high byte first: 1001 is 03 e9.
  EXPECT_EQ(payload.substr(0, 2), std::string("\x03\xe9", 2));
}

// The page can start before the tool's status socket is back after a
// restart of the server: its start-up then waits for the first session that
// subscribes to it, once; a topic that is no state is not held.
TEST_F(LocalServerStatusTest, AStartUpNobodyHeardGoesToTheNextSubscriberOnce) {
  EXPECT_EQ(server_.Control("POST", "/publish", "{\"topic\":\"interface-start-up\",\"n\":1}"),
            "{\"delivered\":0,\"errorCode\":0}");
  EXPECT_EQ(server_.Control("POST", "/publish", "{\"topic\":\"url-forward\",\"url\":\"https://a.example/\"}"),
            "{\"delivered\":0,\"errorCode\":0}");
  // Left open on purpose: a topic name and the closing quote and brace complete it.
  const std::string prefix = "{\"method\":\"subscribe\",\"topic\":\"/topic/vms/" + kStatusVms + "/";
  for (int session = 0; session < 2; ++session) {
    WsClient ws(server_.Port(), server_.CertPem());
    ASSERT_TRUE(ws.Ok());
    ASSERT_EQ(standin::StatusOf(ws.Handshake(kStatusPath)), 101);
    ws.SendText("{\"method\":\"connect\",\"data\":{\"csrfToken\":\"306\"}}");
    EXPECT_EQ(ws.NextText(), "{\"errorCode\":0}");
    // A held url-forward message would come right after this answer and be read as the reply to
    // the next subscribe, failing that check.
    ws.SendText(prefix + "url-forward\"}");
    EXPECT_EQ(ws.NextText(), "{\"errorCode\":0}");
    ws.SendText(prefix + "interface-start-up\"}");
    EXPECT_EQ(ws.NextText(), "{\"errorCode\":0}");
    // The ping's answer comes next when nothing is held for this session.
    ASSERT_TRUE(ws.SendFrame(9, "after"));
    int op = 0;
    std::string payload;
    ASSERT_TRUE(ws.Next(&op, &payload));
    // Only the first session gets the held message, before the pong; for the second the pong is
    // already the first frame.
    if (session == 0) {
      EXPECT_EQ(op, 1) << session;
      EXPECT_EQ(payload, "{\"n\":1,\"topic\":\"/topic/vms/" + kStatusVms + "/interface-start-up\"}");
      ASSERT_TRUE(ws.Next(&op, &payload));
    }
    EXPECT_EQ(op, 10) << session;
    EXPECT_EQ(payload, "after") << session;
  }
}

TEST_F(LocalServerStatusTest, RefusesForeignOriginsAndBrokenFrames) {
  // The accepted origin names localhost and the server's own port, although the client connects to
  // 127.0.0.1.
  const std::string own = "Origin: https://localhost:" + std::to_string(server_.Port()) + "\r\n";
  {
    WsClient ws(server_.Port(), server_.CertPem());
    EXPECT_EQ(standin::StatusOf(ws.Handshake(kStatusPath, "Origin: https://evil.example\r\n")), 404);
  }
  {
    WsClient ws(server_.Port(), server_.CertPem());
    EXPECT_EQ(standin::StatusOf(ws.Handshake(kStatusPath, own)), 101);
  }
  {
    WsClient ws(server_.Port(), server_.CertPem());
    EXPECT_EQ(standin::StatusOf(ws.Handshake("/api/app/vms/other/ws/status")), 404);
  }
  {
    // Plain HTTP: no status socket in the clear.
    standin::Client c(server_.Port(), false);
    // The same upgrade request as the handshake sends, so the missing TLS is what makes it a 404.
    ASSERT_TRUE(c.Send(Get(kStatusPath, "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                                        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n")));
    EXPECT_EQ(standin::StatusOf(c.Reply()), 404);
  }
  {
    // A client frame without a mask ends the session with 1002.
    WsClient ws(server_.Port(), server_.CertPem());
    ASSERT_EQ(standin::StatusOf(ws.Handshake(kStatusPath)), 101);
    ASSERT_TRUE(ws.SendFrame(1, "{}", false));
    int op = 0;
    std::string payload;
    ASSERT_TRUE(ws.Next(&op, &payload));
    EXPECT_EQ(op, 8);
    // 1002, the protocol error code, is 03 ea.
    EXPECT_EQ(payload.substr(0, 2), std::string("\x03\xea", 2));
  }
}

TEST_F(LocalServerStatusTest, ThePageForwardPublishesFromTheApplicationOnly) {
  // Subscribed before any forward is posted, as a url-forward or folder message with no subscriber
  // is not known to be kept for later.
  auto ws = Subscribed({"folder-path-forward"});
  const std::string path = "/api/v1/app/vms/" + kStatusVms + "/page/forward";
  const std::string body = "{\"topic\":\"folder-path-forward\",\"folderPath\":\"/srv/x\"}";
  const std::string own = "Origin: https://localhost:" + std::to_string(server_.Port()) + "\r\n";
  // The first three rows each spoil one thing: the origin, the content type, which is why that
  // request is written out by hand, and the topic. The last has all three right and is the one
  // that publishes.
  const struct {
    std::string request;
    int status;
  } cases[] = {
      {standin::Post(path, body, "Origin: https://evil.example\r\n"), 404},
      {"POST " + path + " HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n" + own + "\r\n" + body,
       400},
      {standin::Post(path, "{\"topic\":\"no-such-topic\"}", own), 400},
      {standin::Post(path, body, own), 200},
  };
  for (const auto& c : cases) EXPECT_EQ(standin::StatusOf(Over(true, c.request)), c.status) << c.request;
  EXPECT_EQ(standin::StatusOf(Over(false, standin::Post(path, body))), 404);  // not in the clear
  // The frame is the posted body with the topic in its full form and the keys in alphabetical
  // order.
  EXPECT_EQ(ws->NextText(),
            "{\"folderPath\":\"/srv/x\",\"topic\":\"/topic/vms/" + kStatusVms + "/folder-path-forward\"}");
}

}  // namespace
