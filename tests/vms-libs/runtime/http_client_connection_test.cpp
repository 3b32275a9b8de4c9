// orvex-test-label: tsan
// What becomes of a connection: HTTP/1.0 servers, kept-alive connections
// the server ended, requests lost on a reused connection, and responses
// that never end.
#include <gtest/gtest.h>

#include "vms-libs/runtime/http_client.h"

#include <string.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/plat_clock.h"
#include "tests/kit/eventually.h"
#include "tests/kit/http_drive.h"
#include "tests/kit/peers/http_responder.h"
#include "vms-libs/runtime/tcp_client.h"
#include "vms-libs/util/byte_ring.h"

namespace {

using kit::HttpReply;
using kit::HttpRequestSeen;

std::unique_ptr<QZ_HTTPCLIENT> Client(int port) {
  std::unique_ptr<QZ_HTTPCLIENT> c(new QZ_HTTPCLIENT());
  EXPECT_EQ(0, c->Open("127.0.0.1", port, nullptr));
  c->ClearHeaders(0);
  c->SetHeader(QZ_HTTP_HDR_CONNECTION, "keep-alive");
  return c;
}

// A reply sent as given, then the connection closes (no "Connection:
// close" unless the bytes say so).
HttpReply RawThenClose(const std::string& bytes) {
  HttpReply r;
  r.raw = bytes;
  r.close = true;
  return r;
}

size_t CountPath(const kit::HttpResponder& http, const std::string& path) {
  size_t n = 0;
  for (const auto& q : http.Requests()) n += q.path == path;
  return n;
}

class HttpConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override { PlatClockSetManual(1); }
  void TearDown() override { PlatClockSetManual(0); }
};

TEST_F(HttpConnectionTest, Http10ResponseEndsItsConnection) {
  kit::HttpResponder http;
  // As Python's http.server answers a folder without its slash.
  http.On("/folder", [](const HttpRequestSeen&) {
    return RawThenClose("HTTP/1.0 301 Moved Permanently\r\nLocation: /folder/\r\nContent-Length: 0\r\n\r\n");
  });
  http.On("/folder/", [](const HttpRequestSeen&) {
    return RawThenClose("HTTP/1.0 200 OK\r\nContent-Length: 7\r\n\r\nlisting");
  });
  http.On("/kept", [](const HttpRequestSeen&) {
    HttpReply r;
    r.raw = "HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nContent-Length: 4\r\n\r\nkept";
    return r;
  });
  int port = http.StartPlain();
  auto c = Client(port);
  ASSERT_EQ(0, c->SendRequest(QZ_HTTP_GET, "/folder", nullptr, 0));
  ASSERT_EQ(NET_OK, kit::DriveHttp(*c));
  EXPECT_EQ("listing", kit::HttpBody(*c));
  EXPECT_EQ(2, http.Connections());  // the redirect went on a new connection
  EXPECT_EQ(0, c->GetTransport()->HasSocket());
  // The next request opens a connection of its own; one that the server
  // keeps stays open.
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(0, c->SendRequest(QZ_HTTP_GET, "/kept", nullptr, 0));
    ASSERT_EQ(NET_OK, kit::DriveHttp(*c));
    EXPECT_EQ("kept", kit::HttpBody(*c));
  }
  EXPECT_EQ(3, http.Connections());
}

TEST_F(HttpConnectionTest, KeptConnectionTheServerEndedIsReplacedBeforeUse) {
  kit::HttpResponder http;
  http.On("/a", [](const HttpRequestSeen&) { return RawThenClose("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"); });
  http.Static("/b", "bee");
  int port = http.StartPlain();
  auto c = Client(port);
  ASSERT_EQ(0, c->SendRequest(QZ_HTTP_GET, "/a", nullptr, 0));
  ASSERT_EQ(NET_OK, kit::DriveHttp(*c));
  ASSERT_EQ(1, c->GetTransport()->HasSocket());  // kept: nothing said otherwise
  // The server's close reaches the idle connection.
  ASSERT_TRUE(kit::Eventually([&] { return c->GetTransport()->IsReadable() == 1; }));
  ASSERT_EQ(0, c->SendRequest(QZ_HTTP_GET, "/b", nullptr, 0));
  ASSERT_EQ(NET_OK, kit::DriveHttp(*c));
  EXPECT_EQ("bee", kit::HttpBody(*c));
  EXPECT_EQ(2, http.Connections());
  EXPECT_EQ(1u, CountPath(http, "/b"));
}

TEST_F(HttpConnectionTest, RequestLostOnAReusedConnectionIsSentOnceMore) {
  struct Case {
    int method;
    const char* path;
    int result;
    size_t seen;  // times the server saw the request
  } cases[] = {
      {QZ_HTTP_GET, "/lost", NET_OK, 2},
      {QZ_HTTP_HEAD, "/lost", NET_OK, 2},
      {QZ_HTTP_POST, "/lost", NET_ERROR, 1},  // not idempotent: not sent again
      {QZ_HTTP_GET, "/always", NET_ERROR, 2},  // once more only
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.path);
    kit::HttpResponder http;
    http.Static("/first", "first");
    std::atomic<int> lost{0};
    // Ends the kept connection as the request arrives, the first time.
    http.On("/lost", [&lost](const HttpRequestSeen& q) {
      HttpReply r;
      if (q.connection == 1 && lost++ == 0) {
        r.drop = true;
      } else {
        r.body = "found";
      }
      return r;
    });
    http.On("/always", [](const HttpRequestSeen&) {
      HttpReply r;
      r.drop = true;
      return r;
    });
    int port = http.StartPlain();
    auto c = Client(port);
    ASSERT_EQ(0, c->SendRequest(QZ_HTTP_GET, "/first", nullptr, 0));
    ASSERT_EQ(NET_OK, kit::DriveHttp(*c));
    ASSERT_EQ(0, c->SendRequest(k.method, k.path, nullptr, 0));
    EXPECT_EQ(k.result, kit::DriveHttp(*c)) << k.method;
    EXPECT_EQ(k.seen, CountPath(http, k.path)) << k.method;
    if (k.result == NET_OK && k.method == QZ_HTTP_GET) {
      EXPECT_EQ("found", kit::HttpBody(*c));
    }
  }
}

// A slow, steady response: pieces come further apart than nothing but
// closer than the idle limit, for far longer in all than the receive
// time-out. It is read to its end; a pause beyond the idle limit ends it.
// The clock moves by the gap each time a piece is taken.
TEST_F(HttpConnectionTest, ASlowSteadyResponseIsBoundedByIdleTimeNotTotalTime) {
  struct Case {
    const char* what;
    int gapMs;    // clock time between two pieces
    int pauseMs;  // real time between two pieces: the client is waiting when the clock moves
    int pieces;
    int deadline;  // SetResponseTimeLimit
    int result;
  } cases[] = {
      {"gaps below the idle limit, far longer in all than the time-out", QZ_HTTP_IDLE_TIMEOUT_MS - 5000, 5, 10,
       QZ_HTTP_DEADLINE_DEFAULT, NET_OK},
      {"a gap above the idle limit", QZ_HTTP_IDLE_TIMEOUT_MS + 1000, 300, 10, QZ_HTTP_DEADLINE_DEFAULT, NET_TIMEOUT},
      {"longer in all than the deadline: stopped", QZ_HTTP_IDLE_TIMEOUT_MS - 5000, 5, 20, QZ_HTTP_DEADLINE_DEFAULT,
       NET_TIMEOUT},
      {"longer in all than the deadline, a download's lifted deadline", QZ_HTTP_IDLE_TIMEOUT_MS - 5000, 5, 20,
       QZ_HTTP_DEADLINE_NONE, NET_OK},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const std::string body(static_cast<size_t>(k.pieces) * 64, 'b');
    kit::HttpResponder http;
    http.OnAny([&body, k](const HttpRequestSeen&) {
      HttpReply r;
      r.body = body;
      std::string head = kit::HttpResponder::Serialize(r, false);
      size_t headBytes = head.size() - body.size();
      for (int i = 1; i < k.pieces; i++) r.splitAt.push_back(headBytes + static_cast<size_t>(i) * 64);
      r.splitPauseMs = k.pauseMs;
      return r;
    });
    int port = http.StartPlain();
    auto c = Client(port);
    c->SetRecvTimeout(QZ_HTTP_RECV_TIMEOUT_MS);
    c->SetResponseTimeLimit(k.deadline);
    ASSERT_EQ(0, c->SendRequest(QZ_HTTP_GET, "/", nullptr, 0));
    int r = NET_AGAIN;
    int64_t seen = 0, advanced = 0;
    for (int i = 0; i < 20000 && (r == NET_AGAIN || r > 0); ++i) {
      r = c->Process(nullptr, 0, nullptr);
      int64_t have = c->GetResponseLength(1);
      if (r == NET_AGAIN && have > seen) {
        seen = have;
        PlatClockAdvanceMs(k.gapMs);
        advanced += k.gapMs;
      } else if (r == NET_AGAIN) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    EXPECT_EQ(k.result, r);
    if (k.result == NET_OK) {
      EXPECT_EQ(body, kit::HttpBody(*c));
      EXPECT_GT(advanced, QZ_HTTP_RECV_TIMEOUT_MS);  // the response took longer than the time-out
    }
  }
}

TEST_F(HttpConnectionTest, AResponseThatNeverEndsIsStopped) {
  struct Case {
    const char* what;
    int recvTimeout;
    int limit;       // QZ_HTTP_DEADLINE_DEFAULT: not set
    bool streamed;   // a streamed request: receiving never times out
    int stoppedAfter;  // ms on the clock; 0: not stopped within 300 s
  } cases[] = {
      {"the deadline: ten times the receive time-out", 5000, QZ_HTTP_DEADLINE_DEFAULT, false,
       5000 * QZ_HTTP_DEADLINE_FACTOR},
      {"the deadline of an unbounded wait: ten times the default one", -1, QZ_HTTP_DEADLINE_DEFAULT, false,
       QZ_HTTP_RECV_TIMEOUT_MS * QZ_HTTP_DEADLINE_FACTOR},
      {"the setting bounds a streamed request", 20000, 3000, true, 3000},
      {"the setting wins over the receive time-out", 20000, 1000, false, 1000},
      {"downloads lift the deadline: no bound", -1, QZ_HTTP_DEADLINE_NONE, false, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    kit::HttpResponder http;
    http.OnAny([](const HttpRequestSeen&) {
      HttpReply r;
      r.framing = HttpReply::Framing::kCloseDelimited;
      r.endless = true;
      return r;
    });
    int port = http.StartPlain();
    auto c = Client(port);
    c->SetRecvTimeout(k.recvTimeout);
    if (k.limit != QZ_HTTP_DEADLINE_DEFAULT) c->SetResponseTimeLimit(k.limit);
    ByteRing ring;
    ASSERT_EQ(0, ByteRingInit(nullptr, 0, 0, 256, &ring));
    if (k.streamed) {
      c->SetHeaderInt(QZ_HTTP_HDR_CONTENT_LENGTH, 0);
      ASSERT_EQ(0, c->SendStreamRequest(QZ_HTTP_POST, "/", &ring, 0));
    } else {
      ASSERT_EQ(0, c->SendRequest(QZ_HTTP_GET, "/", nullptr, 0));
    }
    // Read into a caller's buffer, as downloads do; the clock moves 100 ms
    // with each piece of body.
    char buf[8192];
    int r = NET_AGAIN;
    int64_t bytes = 0;
    uint64_t start = 0;
    for (int i = 0; i < 40000 && (r == NET_AGAIN || r > 0); ++i) {
      int got = 0;
      r = c->Process(buf, sizeof(buf), &got);
      if (got > 0) {
        if (start == 0) start = PlatClockMonotonicMs();
        bytes += got;
        PlatClockAdvanceMs(100);
      }
      if (start != 0 && PlatClockMonotonicMs() - start > 300000) break;
      if (got == 0 && r == NET_AGAIN) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GT(bytes, 0);
    uint64_t ran = PlatClockMonotonicMs() - start;
    if (k.stoppedAfter > 0) {
      EXPECT_EQ(NET_TIMEOUT, r);
      EXPECT_GT(ran, static_cast<uint64_t>(k.stoppedAfter));
      EXPECT_LE(ran, static_cast<uint64_t>(k.stoppedAfter) + 200);
    } else {
      EXPECT_TRUE(r == NET_AGAIN || r > 0) << r;
    }
    c.reset();  // ends the connection: the server's writes fail and it stops
    ByteRingReset(1, &ring);
  }
}

}  // namespace
