// orvex-test-label: tsan
// Where a response ends and what of it is body: statuses without a body,
// bytes past the framing, PUT and POST responses, streamed requests, and
// what is left of a response once a later request fails.
#include <gtest/gtest.h>

#include "vms-libs/runtime/http_client.h"

#include <string.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/plat_clock.h"
#include "tests/kit/http_drive.h"
#include "tests/kit/peers/http_responder.h"
#include "vms-libs/runtime/tcp_client.h"
#include "vms-libs/util/byte_ring.h"

namespace {

using kit::HttpReply;
using kit::HttpRequestSeen;

const int kXToken = 18;  // index of X-Token in QZ_HTTP_HEADER_NAMES

std::unique_ptr<QZ_HTTPCLIENT> FramingClient(int port, bool keepAlive) {
  std::unique_ptr<QZ_HTTPCLIENT> c(new QZ_HTTPCLIENT());
  EXPECT_EQ(0, c->Open("127.0.0.1", port, nullptr));
  c->ClearHeaders(0);
  if (keepAlive) c->SetHeader(QZ_HTTP_HDR_CONNECTION, "keep-alive");
  return c;
}

HttpReply Raw(const std::string& bytes) {
  HttpReply r;
  r.raw = bytes;
  return r;
}

// Steps the exchange at most 3000 times; -3 when it has not ended by then.
// With the clock on manual no time-out ends it: only the response can.
int Drive(QZ_HTTPCLIENT& c) {
  for (int i = 0; i < 3000; ++i) {
    int r = c.Process(nullptr, 0, nullptr);
    if (r != NET_AGAIN && r <= 0) return r;
    if (r == NET_AGAIN) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return NET_AGAIN;
}

class HttpFramingTest : public ::testing::Test {
 protected:
  void SetUp() override { PlatClockSetManual(1); }
  void TearDown() override { PlatClockSetManual(0); }
};

TEST_F(HttpFramingTest, StatusesWithoutABodyEndAtTheirHead) {
  struct Case {
    const char* head;
    int code;
  } cases[] = {
      {"HTTP/1.1 204 No Content\r\n\r\n", 204},
      {"HTTP/1.1 304 Not Modified\r\nETag: \"v1\"\r\n\r\n", 304},
      {"HTTP/1.1 304 Not Modified\r\nContent-Length: 99\r\n\r\n", 304},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.head);
    kit::HttpResponder http;
    std::string head = k.head;
    http.On("/empty", [head](const HttpRequestSeen&) { return Raw(head); });
    http.Static("/next", "next");
    int port = http.StartPlain();
    auto c = FramingClient(port, true);
    ASSERT_EQ(0, c->SendRequest(QZ_HTTP_GET, "/empty", nullptr, 0));
    ASSERT_EQ(NET_OK, Drive(*c));
    int code = 0;
    ASSERT_EQ(0, c->GetStatusCode(&code, nullptr));
    EXPECT_EQ(k.code, code);
    EXPECT_EQ(0, c->GetResponseLength(0));
    // The connection is in step: the next request follows on it.
    ASSERT_EQ(0, c->SendRequest(QZ_HTTP_GET, "/next", nullptr, 0));
    ASSERT_EQ(NET_OK, Drive(*c));
    EXPECT_EQ("next", kit::HttpBody(*c));
    EXPECT_EQ(1, http.Connections());
  }
}

TEST_F(HttpFramingTest, HostHeaderIsTheHostWithoutPortAndIpv6InBrackets) {
  // Heads only: nothing connects to these addresses.
  struct Case {
    const char* host;
    int port;
    const char* line;
  } cases[] = {
      {"::1", 8080, "Host: [::1]\r\n"},
      {"fe80::2", 80, "Host: [fe80::2]\r\n"},
      {"127.0.0.1", 8080, "Host: 127.0.0.1\r\n"},
      {"http://cam.example", 8080, "Host: cam.example\r\n"},
  };
  for (const Case& k : cases) {
    QZ_HTTPCLIENT c;
    ASSERT_EQ(0, c.Open(k.host, k.port, nullptr));
    ASSERT_GT(c.BuildRequestHead(QZ_HTTP_GET, "/x"), 0);
    std::string head = c.GetRequestBytes();
    EXPECT_NE(std::string::npos, head.find(std::string("\r\n") + k.line)) << head;
  }
}

TEST_F(HttpFramingTest, BytesPastContentLengthAreNotBody) {
  kit::HttpResponder http;
  http.On("/short", [](const HttpRequestSeen&) {
    return Raw("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nokHTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nforged");
  });
  http.Static("/next", "next");
  int port = http.StartPlain();
  auto c = FramingClient(port, true);
  ASSERT_EQ(0, c->SendRequest(QZ_HTTP_GET, "/short", nullptr, 0));
  ASSERT_EQ(NET_OK, Drive(*c));
  EXPECT_EQ("ok", kit::HttpBody(*c));
  // What followed is not taken for the next response: that one comes on a
  // new connection.
  ASSERT_EQ(0, c->SendRequest(QZ_HTTP_GET, "/next", nullptr, 0));
  ASSERT_EQ(NET_OK, Drive(*c));
  EXPECT_EQ("next", kit::HttpBody(*c));
  EXPECT_EQ(2, http.Connections());
}

// The head is searched for its blank line only where new bytes came, so a
// head that trickles in costs no repeated search; a blank line cut between
// two receives is still found, also behind a 1xx head.
TEST_F(HttpFramingTest, HeadCutInsideItsBlankLineIsFound) {
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nbody";
  const size_t blank = head.find("\r\n\r\n");
  const std::vector<std::vector<size_t>> cuts = {
      {blank + 1}, {blank + 2}, {blank + 3}, {5, blank + 1, blank + 3}};
  for (const auto& at : cuts) {
    kit::HttpResponder http;
    http.On("/x", [&](const HttpRequestSeen&) {
      HttpReply r = Raw(head);
      r.splitAt = at;
      r.splitPauseMs = 20;
      return r;
    });
    int port = http.StartPlain();
    auto c = FramingClient(port, false);
    ASSERT_EQ(0, c->SendRequest(QZ_HTTP_GET, "/x", nullptr, 0));
    ASSERT_EQ(NET_OK, Drive(*c)) << "cut at " << at[0];
    EXPECT_EQ("body", kit::HttpBody(*c));
  }
  kit::HttpResponder http;
  http.On("/y", [&](const HttpRequestSeen&) {
    HttpReply r = Raw("HTTP/1.1 100 Continue\r\n\r\n" + head);
    r.splitAt = {10, 30};
    return r;
  });
  int port = http.StartPlain();
  auto c = FramingClient(port, false);
  ASSERT_EQ(0, c->SendRequest(QZ_HTTP_GET, "/y", nullptr, 0));
  ASSERT_EQ(NET_OK, Drive(*c));
  EXPECT_EQ("body", kit::HttpBody(*c));
}

TEST_F(HttpFramingTest, TwoDifferentContentLengthsAreMalformed) {
  struct Case {
    const char* raw;
    int result;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 5\r\n\r\nokabc", NET_ERROR},
      {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\ncontent-length: 2\r\n\r\nok", NET_OK},
  };
  for (const Case& k : cases) {
    kit::HttpResponder http;
    std::string raw = k.raw;
    http.OnAny([raw](const HttpRequestSeen&) { return Raw(raw); });
    int port = http.StartPlain();
    auto c = FramingClient(port, false);
    ASSERT_EQ(0, c->SendRequest(QZ_HTTP_GET, "/", nullptr, 0));
    EXPECT_EQ(k.result, Drive(*c)) << k.raw;
  }
}

TEST_F(HttpFramingTest, PutAndPostResponsesAreReadToTheirEnd) {
  kit::HttpResponder http;
  HttpReply late;
  late.body = "the whole reply";
  // The head goes first, the body after a pause.
  std::string wire = kit::HttpResponder::Serialize(late, false);
  late.splitAt = {wire.find("\r\n\r\n") + 4};
  late.splitPauseMs = 30;
  http.On("/up", [late](const HttpRequestSeen&) { return late; });
  http.Static("/next", "next");
  int port = http.StartPlain();
  for (int method : {QZ_HTTP_PUT, QZ_HTTP_POST}) {
    auto c = FramingClient(port, true);
    ASSERT_EQ(0, c->SendRequest(method, "/up", "data", 0));
    ASSERT_EQ(NET_OK, Drive(*c)) << method;
    EXPECT_EQ("the whole reply", kit::HttpBody(*c)) << method;
    ASSERT_EQ(0, c->SendRequest(QZ_HTTP_GET, "/next", nullptr, 0));
    ASSERT_EQ(NET_OK, Drive(*c)) << method;
    EXPECT_EQ("next", kit::HttpBody(*c)) << method;
  }
  EXPECT_EQ(2, http.Connections());  // one per client, each kept in step
}

TEST_F(HttpFramingTest, StreamedPostWithoutLengthGoesChunked) {
  kit::HttpResponder http;
  http.OnAny([](const HttpRequestSeen& q) {
    HttpReply r;
    r.body = "len " + std::to_string(q.body.size());
    return r;
  });
  int port = http.StartPlain();
  ByteRing ring;
  ASSERT_EQ(0, ByteRingInit(nullptr, 0, 0, 4096, &ring));
  auto c = FramingClient(port, false);
  EXPECT_EQ(NET_ERROR, c->EndStreamBody());  // nothing streamed yet
  ASSERT_EQ(0, c->SendStreamRequest(QZ_HTTP_POST, "/up", &ring, 0));
  EXPECT_EQ(NET_BUSY, c->SendStreamRequest(QZ_HTTP_POST, "/up", &ring, 0));
  ASSERT_EQ(0, ByteRingWrite("01234", 5, &ring));
  for (int i = 0; i < 20; ++i) ASSERT_EQ(NET_AGAIN, c->Process(nullptr, 0, nullptr));
  ASSERT_EQ(0, ByteRingWrite("56789", 5, &ring));
  ASSERT_EQ(0, c->EndStreamBody());
  ASSERT_EQ(NET_OK, Drive(*c));
  EXPECT_EQ("len 10", kit::HttpBody(*c));
  auto q = http.Requests();
  ASSERT_EQ(1u, q.size());
  EXPECT_EQ("chunked", q[0].Header("Transfer-Encoding"));
  EXPECT_FALSE(q[0].HasHeader("Content-Length"));
  EXPECT_EQ("0123456789", q[0].body);
  ByteRingReset(1, &ring);
}

TEST_F(HttpFramingTest, StreamedPutEndsWithZeroOnceItsResponseIsComplete) {
  kit::HttpResponder http;
  http.OnAny([](const HttpRequestSeen& q) {
    HttpReply r;
    r.body = "stored " + q.body;
    return r;
  });
  int port = http.StartPlain();
  ByteRing ring;
  ASSERT_EQ(0, ByteRingInit(nullptr, 0, 0, 4096, &ring));
  auto c = FramingClient(port, true);
  for (const char* file : {"first file", "second"}) {
    // As the communication core uploads: a known length, body deferred
    // (a PUT streams right after its head all the same).
    c->ClearHeaders(0);
    c->SetHeader(QZ_HTTP_HDR_CONNECTION, "keep-alive");
    c->SetHeaderInt(QZ_HTTP_HDR_CONTENT_LENGTH, static_cast<int>(strlen(file)));
    ASSERT_EQ(0, ByteRingWrite(file, static_cast<int>(strlen(file)), &ring));
    ASSERT_EQ(0, c->SendStreamRequest(QZ_HTTP_PUT, "/files/a", &ring, 1));
    ASSERT_EQ(NET_OK, Drive(*c)) << file;
    EXPECT_EQ(std::string("stored ") + file, kit::HttpBody(*c));
    EXPECT_EQ(static_cast<int>(strlen(file)) + 7, c->GetResponseLength(0));
    EXPECT_EQ(0, c->IsBusy());
  }
  EXPECT_EQ(1, http.Connections());
  ByteRingReset(1, &ring);
}

TEST_F(HttpFramingTest, AFailedRequestLeavesNoEarlierResponse) {
  kit::HttpResponder http;
  http.On("/a", [](const HttpRequestSeen&) {
    HttpReply r;
    r.body = "first";
    r.headers.push_back({"X-Token", "t1"});
    return r;
  });
  http.On("/gone", [](const HttpRequestSeen&) {
    HttpReply r;
    r.drop = true;
    return r;
  });
  int port = http.StartPlain();
  auto c = FramingClient(port, false);
  ASSERT_EQ(0, c->SendRequest(QZ_HTTP_GET, "/a", nullptr, 0));
  ASSERT_EQ(NET_OK, Drive(*c));
  char v[QZ_HTTP_VALUE_SIZE];
  ASSERT_EQ(0, c->GetResponseHeader(kXToken, v));
  ASSERT_EQ(0, c->Open("127.0.0.1", port, nullptr));
  ASSERT_EQ(0, c->SendRequest(QZ_HTTP_GET, "/gone", nullptr, 0));
  EXPECT_EQ(NET_ERROR, Drive(*c));
  int code = -7;
  ASSERT_EQ(0, c->GetStatusCode(&code, nullptr));
  EXPECT_EQ(0, code);
  EXPECT_EQ(NET_ERROR, c->GetResponseHeader(kXToken, v));
  EXPECT_EQ(0, c->HasResponseHead());
  EXPECT_EQ(0, c->GetResponseLength(0));
}

}  // namespace
