// orvex-test-label: tsan
#include <gtest/gtest.h>

#include "vms-libs/runtime/http_client.h"

#include <string.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "tests/kit/http_drive.h"
#include "tests/kit/peers/http_responder.h"
#include "platform/plat_clock.h"
#include "vms-libs/runtime/tcp_client.h"
#include "vms-libs/util/byte_ring.h"

namespace {

using kit::HttpReply;
using kit::HttpRequestSeen;
using Framing = kit::HttpReply::Framing;

void Nap() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

std::unique_ptr<QZ_HTTPCLIENT> NewClient(int port, bool keepAlive = false) {
  std::unique_ptr<QZ_HTTPCLIENT> c(new QZ_HTTPCLIENT());
  EXPECT_EQ(0, c->Open("127.0.0.1", port, nullptr));
  c->ClearHeaders(0);
  if (keepAlive) c->SetHeader(QZ_HTTP_HDR_CONNECTION, "keep-alive");
  return c;
}

HttpReply Reply(const std::string& body, Framing f = Framing::kSized) {
  HttpReply r;
  r.body = body;
  r.framing = f;
  return r;
}

TEST(HttpClientTest, HeadersLeaveInTableOrder) {
  kit::HttpResponder http;
  http.Static("/a", "ok");
  int port = http.StartPlain();
  auto c = NewClient(port);
  c->SetHeader(15, "text/plain");
  c->SetHeader(10, "orvex-test");
  c->SetHeader(6, "Keep-Alive");  // not exactly "keep-alive": keep-alive stays off
  ASSERT_EQ(0, c->SendRequest(QZ_HTTP_GET, "/a?x=1", nullptr, 0));
  ASSERT_EQ(0, kit::DriveHttp(*c));
  EXPECT_EQ("ok", kit::HttpBody(*c));
  ASSERT_EQ(1u, http.RequestCount());
  EXPECT_EQ("GET /a?x=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: Keep-Alive\r\n"
            "User-Agent: orvex-test\r\nContent-Type: text/plain\r\n\r\n",
            http.Requests()[0].head);
  // Without keep-alive the connection ends with the response.
  EXPECT_EQ(0, c->GetTransport()->HasSocket());
}

TEST(HttpClientTest, RequestBodies) {
  kit::HttpResponder http;
  http.OnAny([](const HttpRequestSeen&) { return Reply("done"); });
  int port = http.StartPlain();
  std::string longBody(2000, 'b');
  {
    auto c = NewClient(port);
    ASSERT_EQ(0, c->SendRequest(QZ_HTTP_POST, "/p", nullptr, 0));
    ASSERT_EQ(0, kit::DriveHttp(*c));
  }
  {
    auto c = NewClient(port);
    c->SetHeader(QZ_HTTP_HDR_CONTENT_LENGTH, "4");
    ASSERT_EQ(0, c->SendRequest(QZ_HTTP_POST, "/p", "abcd", 0));
    ASSERT_EQ(0, kit::DriveHttp(*c));
  }
  {
    auto c = NewClient(port);
    ASSERT_EQ(0, c->SendRequest(QZ_HTTP_POST, "/p", longBody.c_str(), static_cast<int>(longBody.size())));
    ASSERT_EQ(0, kit::DriveHttp(*c));
    EXPECT_EQ("done", kit::HttpBody(*c));
  }
  {
    auto c = NewClient(port);
    EXPECT_EQ(NET_ERROR, c->SendRequest(QZ_HTTP_GET, "/g", longBody.c_str(), 0));
    EXPECT_EQ(0, c->IsBusy());
    EXPECT_EQ(NET_OK, c->Process(nullptr, 0, nullptr));  // nothing went out
  }
  auto reqs = http.Requests();
  ASSERT_EQ(3u, reqs.size());
  EXPECT_EQ("POST /p HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", reqs[0].head);
  EXPECT_EQ("POST /p HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 4\r\n\r\n", reqs[1].head);
  EXPECT_EQ("abcd", reqs[1].body);
  EXPECT_EQ(longBody, reqs[2].body);
}

TEST(HttpClientTest, ResponseFramings) {
  struct Case {
    const char* what;
    HttpReply reply;
    int method;
    std::string body;
  };
  std::vector<Case> cases;
  cases.push_back({"sized", Reply("hello world"), QZ_HTTP_GET, "hello world"});
  cases.push_back({"chunked one chunk", Reply("abcde", Framing::kChunked), QZ_HTTP_GET, "abcde"});
  HttpReply many = Reply("0123456789abcdefghij", Framing::kChunked);
  many.chunkSize = 3;
  many.chunkExt = ";ext=1";
  many.trailers = "X-Trailer: yes\r\n";
  cases.push_back({"chunked many with trailers", many, QZ_HTTP_GET, "0123456789abcdefghij"});
  cases.push_back({"close-delimited", Reply("until close", Framing::kCloseDelimited), QZ_HTTP_GET,
                   "until close"});
  cases.push_back({"empty sized", Reply(""), QZ_HTTP_GET, ""});
  HttpReply head = Reply("ignored");
  head.raw = "HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\n";
  cases.push_back({"HEAD", head, QZ_HTTP_HEAD, ""});
  HttpReply interim = Reply("final");
  interim.interim = {"HTTP/1.1 100 Continue\r\n\r\n", "HTTP/1.1 102 Processing\r\nX-A: 1\r\n\r\n"};
  cases.push_back({"1xx skipped", interim, QZ_HTTP_GET, "final"});
  // Split so that the blank line, a size line, chunk data and a CRLF each
  // straddle steps.
  std::string wire = kit::HttpResponder::Serialize(Reply("abcde", Framing::kChunked), false);
  for (size_t cut : {wire.find("\r\n\r\n") + 2, wire.size() - 12, wire.size() - 9,
                     wire.size() - 7, wire.size() - 4}) {
    HttpReply split = Reply("abcde", Framing::kChunked);
    split.splitAt = {cut};
    cases.push_back({"split chunked", split, QZ_HTTP_GET, "abcde"});
  }
  for (const Case& k : cases) {
    kit::HttpResponder http;
    HttpReply reply = k.reply;
    http.OnAny([reply](const HttpRequestSeen&) { return reply; });
    int port = http.StartPlain();
    auto c = NewClient(port);
    ASSERT_EQ(0, c->SendRequest(k.method, "/r", nullptr, 0)) << k.what;
    EXPECT_EQ(0, kit::DriveHttp(*c)) << k.what;
    EXPECT_EQ(k.body, kit::HttpBody(*c)) << k.what;
    int code = 0;
    c->GetStatusCode(&code, nullptr);
    EXPECT_EQ(200, code) << k.what;
  }
}

TEST(HttpClientTest, KeepAliveReusesConnectionAfterChunkTrailers) {
  kit::HttpResponder http;
  HttpReply chunked = Reply(std::string(3000, 'c'), Framing::kChunked);
  chunked.chunkSize = 1000;
  chunked.trailers = "X-Checksum: 1\r\nX-More: 2\r\n";
  http.On("/one", [chunked](const HttpRequestSeen&) { return chunked; });
  http.Static("/two", "second");
  int port = http.StartPlain();
  auto c = NewClient(port, true);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(0, c->Open("127.0.0.1", port, nullptr));
    ASSERT_EQ(0, c->SendRequest(QZ_HTTP_GET, "/one", nullptr, 0));
    ASSERT_EQ(0, kit::DriveHttp(*c));
    EXPECT_EQ(std::string(3000, 'c'), kit::HttpBody(*c));
    ASSERT_EQ(0, c->SendRequest(QZ_HTTP_GET, "/two", nullptr, 0));
    ASSERT_EQ(0, kit::DriveHttp(*c));
    EXPECT_EQ("second", kit::HttpBody(*c));
  }
  EXPECT_EQ(1, http.Connections());
  EXPECT_EQ(6u, http.RequestCount());
}

TEST(HttpClientTest, ServerCloseOnKeepAliveKeepsPeerAddress) {
  kit::HttpResponder http;
  http.On("/c", [](const HttpRequestSeen&) {
    HttpReply r = Reply("bye");
    r.close = true;
    return r;
  });
  int port = http.StartPlain();
  auto c = NewClient(port, true);
  ASSERT_EQ(0, c->SendRequest(QZ_HTTP_GET, "/c", nullptr, 0));
  ASSERT_EQ(0, kit::DriveHttp(*c));
  EXPECT_EQ("bye", kit::HttpBody(*c));
  EXPECT_EQ(0, c->GetTransport()->HasSocket());
  char ip[52];
  ASSERT_EQ(0, c->GetPeerIp(ip));
  EXPECT_STREQ("127.0.0.1", ip);
}

TEST(HttpClientTest, CloseDelimitedWithKeepAliveEndsAsPeerClosed) {
  kit::HttpResponder http;
  http.OnAny([](const HttpRequestSeen&) { return Reply("stream", Framing::kCloseDelimited); });
  int port = http.StartPlain();
  auto c = NewClient(port, true);
  ASSERT_EQ(0, c->SendRequest(QZ_HTTP_GET, "/s", nullptr, 0));
  EXPECT_EQ(NET_PEER_CLOSED, kit::DriveHttp(*c));
  EXPECT_EQ("stream", kit::HttpBody(*c));
}

TEST(HttpClientTest, Redirects) {
  kit::HttpResponder other;
  other.Static("/there", "from the other host");
  int otherStarted = other.StartPlain("127.0.0.2");
  ASSERT_GT(otherStarted, 0);
  kit::HttpResponder http;
  http.Redirect("/a", "/b");
  http.Static("/b", "bee");
  http.Redirect("/far", "http://127.0.0.2:" + std::to_string(otherStarted) + "/there", 301);
  http.Redirect("/loop", "/loop");
  http.Redirect("/rel/x", "y");
  http.Static("/rel/y", "relative");
  http.On("/nowhere", [](const HttpRequestSeen&) {
    HttpReply r = Reply("");
    r.status = 302;
    return r;
  });
  http.Redirect("/post", "/posted", 307);
  http.On("/posted", [](const HttpRequestSeen& q) { return Reply("got " + q.body); });
  int port = http.StartPlain();

  auto c = NewClient(port, true);
  ASSERT_EQ(0, c->SendRequest(QZ_HTTP_GET, "/a", nullptr, 0));
  ASSERT_EQ(0, kit::DriveHttp(*c));
  EXPECT_EQ("bee", kit::HttpBody(*c));
  EXPECT_EQ(1, http.Connections());  // followed on the same connection

  ASSERT_EQ(0, c->SendRequest(QZ_HTTP_GET, "/rel/x", nullptr, 0));
  ASSERT_EQ(0, kit::DriveHttp(*c));
  EXPECT_EQ("relative", kit::HttpBody(*c));

  ASSERT_EQ(0, c->SendRequest(QZ_HTTP_GET, "/far", nullptr, 0));
  ASSERT_EQ(0, kit::DriveHttp(*c));
  EXPECT_EQ("from the other host", kit::HttpBody(*c));
  ASSERT_EQ(1u, other.RequestCount());
  EXPECT_EQ("127.0.0.2", other.Requests()[0].Header("Host"));

  auto d = NewClient(port);
  ASSERT_EQ(0, d->SendRequest(QZ_HTTP_GET, "/loop", nullptr, 0));
  EXPECT_EQ(NET_ERROR, kit::DriveHttp(*d));
  size_t loops = 0;
  for (const auto& q : http.Requests()) loops += q.path == "/loop";
  EXPECT_EQ(6u, loops);  // the request and five redirects

  auto e = NewClient(port);
  ASSERT_EQ(0, e->SendRequest(QZ_HTTP_GET, "/nowhere", nullptr, 0));
  EXPECT_EQ(NET_ERROR, kit::DriveHttp(*e));

  auto f = NewClient(port);
  ASSERT_EQ(0, f->SendRequest(QZ_HTTP_POST, "/post", "payload", 0));
  ASSERT_EQ(0, kit::DriveHttp(*f));
  EXPECT_EQ("got payload", kit::HttpBody(*f));
}

TEST(HttpClientTest, StatusCodes) {
  struct Case {
    const char* statusLine;
    int result;
    int code;
    int sub;
  } cases[] = {
      {"HTTP/1.1 404 Not Found", -1, 404, -7},
      {"HTTP/1.1 500 Oops", -1, 500, -7},
      {"HTTP/1.1 200.3 OK", 0, 200, 3},
      {"HTTP/1.1 200-1 OK", 0, 200, 1},
      {"HTTP/1.0 204 No Content", 0, 204, -7},
  };
  for (const Case& k : cases) {
    kit::HttpResponder http;
    std::string raw = std::string(k.statusLine) + "\r\nContent-Length: 2\r\n\r\nxy";
    http.OnAny([raw](const HttpRequestSeen&) {
      HttpReply r;
      r.raw = raw;
      return r;
    });
    int port = http.StartPlain();
    auto c = NewClient(port);
    ASSERT_EQ(0, c->SendRequest(QZ_HTTP_GET, "/", nullptr, 0));
    EXPECT_EQ(k.result, kit::DriveHttp(*c)) << k.statusLine;
    int code = 0;
    int sub = -7;
    ASSERT_EQ(0, c->GetStatusCode(&code, &sub));
    EXPECT_EQ(k.code, code) << k.statusLine;
    EXPECT_EQ(k.sub, sub) << k.statusLine;
  }
}

TEST(HttpClientTest, MalformedResponsesFail) {
  const char* raws[] = {
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n",
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nfffffffff\r\nabc",
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabcXX0\r\n\r\n",
      "HTTP/1.1 200 OK\r\nContent-Length: 12abc\r\n\r\nxx",
      "SIP/2.0 200 OK\r\nContent-Length: 0\r\n\r\n",
      "HTTP/1.1 200 OK\r\nContent-Length: 10\r\nConnection: close\r\n\r\nshort",
  };
  for (const char* raw : raws) {
    kit::HttpResponder http;
    std::string text = raw;
    http.OnAny([text](const HttpRequestSeen&) {
      HttpReply r;
      r.raw = text;
      r.close = true;
      return r;
    });
    int port = http.StartPlain();
    auto c = NewClient(port);
    ASSERT_EQ(0, c->SendRequest(QZ_HTTP_GET, "/", nullptr, 0));
    EXPECT_EQ(NET_ERROR, kit::DriveHttp(*c)) << raw;
  }
}

TEST(HttpClientTest, ByteRanges) {
  std::string content;
  for (int i = 0; i < 1000; ++i) content += static_cast<char>('a' + i % 26);
  kit::HttpResponder http;
  http.RangeFile("/f", content);
  http.On("/noranges", [](const HttpRequestSeen&) {
    HttpReply r = Reply("x");
    r.status = 206;
    r.headers.push_back({"Content-Range", "bytes 0-0/1"});
    return r;
  });
  int port = http.StartPlain();
  auto c = NewClient(port);
  c->SetHeader(12, "bytes=100-199");
  ASSERT_EQ(0, c->SendRequest(QZ_HTTP_GET, "/f", nullptr, 0));
  ASSERT_EQ(0, kit::DriveHttp(*c));
  EXPECT_EQ(content.substr(100, 100), kit::HttpBody(*c));
  int64_t start = 0, end = 0, total = 0;
  ASSERT_EQ(0, c->GetContentRange(&start, &end, &total));
  EXPECT_EQ(100, start);
  EXPECT_EQ(199, end);
  EXPECT_EQ(1000, total);
  auto d = NewClient(port);
  ASSERT_EQ(0, d->SendRequest(QZ_HTTP_GET, "/noranges", nullptr, 0));
  ASSERT_EQ(0, kit::DriveHttp(*d));
  EXPECT_EQ(NET_ERROR, d->GetContentRange(&start, &end, &total));
}

TEST(HttpClientTest, BodyIntoCallerBufferAndRing) {
  std::string big;
  for (int i = 0; i < 256 * 1024; ++i) big += static_cast<char>(i * 7);
  kit::HttpResponder http;
  HttpReply chunked = Reply(big, Framing::kChunked);
  chunked.chunkSize = 10000;
  http.On("/chunked", [chunked](const HttpRequestSeen&) { return chunked; });
  http.Static("/sized", big);
  int port = http.StartPlain();
  for (const char* p : {"/chunked", "/sized"}) {
    auto c = NewClient(port);
    ASSERT_EQ(0, c->SendRequest(QZ_HTTP_GET, p, nullptr, 0));
    char buf[8192];
    std::string got;
    ASSERT_EQ(0, kit::DriveHttp(*c, buf, sizeof(buf), &got)) << p;
    EXPECT_TRUE(got == big) << p << " got " << got.size();
  }
  // Into a response ring, drained as it fills.
  ByteRing ring;
  ASSERT_EQ(0, ByteRingInit(nullptr, 0, 0, 64 * 1024, &ring));
  for (const char* p : {"/chunked", "/sized"}) {
    auto c = NewClient(port);
    c->SetResponseRing(&ring);
    ASSERT_EQ(0, c->SendRequest(QZ_HTTP_GET, p, nullptr, 0));
    std::string got;
    int r = -3;
    for (int i = 0; i < 20000 && (r == NET_AGAIN || r > 0); ++i) {
      r = c->Process(nullptr, 0, nullptr);
      while (ByteRingUsed(&ring) > 0) {
        int n = ByteRingContiguousUsed(&ring);
        got.append(reinterpret_cast<char*>(ByteRingReadPointer(&ring)), static_cast<size_t>(n));
        ByteRingSkip(n, &ring);
      }
      if (r == NET_AGAIN) Nap();
    }
    EXPECT_EQ(0, r) << p;
    EXPECT_TRUE(got == big) << p << " got " << got.size();
  }
  ByteRingReset(1, &ring);
}

TEST(HttpClientTest, ReceiveTimesOutOnTheClock) {
  kit::HttpResponder http;
  http.OnAny([](const HttpRequestSeen&) {
    HttpReply r;
    r.silent = true;
    return r;
  });
  int port = http.StartPlain();
  PlatClockSetManual(1);
  auto c = NewClient(port);
  c->SetRecvTimeout(5000);
  ASSERT_EQ(0, c->SendRequest(QZ_HTTP_GET, "/", nullptr, 0));
  for (int i = 0; i < 3000 && http.RequestCount() == 0; ++i) {
    int r = c->Process(nullptr, 0, nullptr);
    ASSERT_TRUE(r == NET_AGAIN || r > 0) << r;
    Nap();
  }
  EXPECT_EQ(NET_AGAIN, c->Process(nullptr, 0, nullptr));
  PlatClockAdvanceMs(4000);
  EXPECT_EQ(NET_AGAIN, c->Process(nullptr, 0, nullptr));
  PlatClockAdvanceMs(1001);
  EXPECT_EQ(NET_TIMEOUT, c->Process(nullptr, 0, nullptr));
  PlatClockSetManual(0);
}

TEST(HttpClientTest, HeadValuesAreCutNotOverrun) {
  std::string longValue(5000, 'v');
  kit::HttpResponder http;
  http.OnAny([longValue](const HttpRequestSeen&) {
    HttpReply r = Reply("ok");
    r.headers.push_back({"X-Token", longValue});
    r.headers.push_back({std::string(300, 'n'), "ignored"});
    r.headers.push_back({"secret-key-id-v2", "k1"});
    return r;
  });
  int port = http.StartPlain();
  auto c = NewClient(port);
  ASSERT_EQ(0, c->SendRequest(QZ_HTTP_GET, "/", nullptr, 0));
  ASSERT_EQ(0, kit::DriveHttp(*c));
  char v[QZ_HTTP_VALUE_SIZE];
  ASSERT_EQ(0, c->GetResponseHeader(18, v));
  EXPECT_EQ(std::string(1023, 'v'), v);
  ASSERT_EQ(0, c->GetResponseHeader(QZ_HTTP_HDR_SECRET_KEY_ID, v));
  EXPECT_STREQ("k1", v);
  EXPECT_EQ(NET_ERROR, c->GetResponseHeader(44, v));
  EXPECT_EQ("ok", kit::HttpBody(*c));
}

}  // namespace

namespace {

TEST(HttpClientTest, RedirectWithUnreadBodyMovesToAFreshConnection) {
  kit::HttpResponder http;
  http.On("/a", [](const HttpRequestSeen&) {
    HttpReply r = Reply("a redirect body that is chunked", Framing::kChunked);
    r.status = 302;
    r.headers.push_back({"Location", "/b"});
    return r;
  });
  http.Static("/b", "bee");
  int port = http.StartPlain();
  auto c = NewClient(port, true);
  ASSERT_EQ(0, c->SendRequest(QZ_HTTP_GET, "/a", nullptr, 0));
  ASSERT_EQ(0, kit::DriveHttp(*c));
  EXPECT_EQ("bee", kit::HttpBody(*c));
  EXPECT_EQ(2, http.Connections());
}

TEST(HttpClientTest, ReceiveClockRestartsForEachKeptAliveRequest) {
  kit::HttpResponder http;
  http.Static("/a", "one");
  int port = http.StartPlain();
  PlatClockSetManual(1);
  auto c = NewClient(port, true);
  c->SetRecvTimeout(5000);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(0, c->Open("127.0.0.1", port, nullptr));
    ASSERT_EQ(0, c->SendRequest(QZ_HTTP_GET, "/a", nullptr, 0));
    ASSERT_EQ(0, kit::DriveHttp(*c)) << i;
    PlatClockAdvanceMs(6000);  // idle between requests: longer than the time-out
  }
  EXPECT_EQ(1, http.Connections());
  PlatClockSetManual(0);
}

}  // namespace

namespace {

TEST(HttpClientTest, MultipartPiecesAndPollFlags) {
  kit::HttpResponder http;
  http.SetOpenLengthBody(0);
  http.OnAny([](const HttpRequestSeen& q) { return Reply("n=" + std::to_string(q.body.size())); });
  int port = http.StartPlain();
  auto c = NewClient(port);
  EXPECT_EQ(NET_ERROR, c->WritePart("B", "x", 1));  // no body ring yet
  c->SetHeader(15, "image/jpeg");
  char part[QZ_HTTP_HEAD_SIZE];
  int n = c->BuildPartHead(part, "B0undary", 3);
  EXPECT_EQ("--B0undary\r\nContent-Type: image/jpeg\r\nContent-Length: 3\r\n\r\n",
            std::string(part, static_cast<size_t>(n)));

  ByteRing ring;
  ASSERT_EQ(0, ByteRingInit(nullptr, 0, 0, 256, &ring));
  c->ClearHeaders(0);
  c->SetHeaderInt64(QZ_HTTP_HDR_CONTENT_LENGTH, 0);
  ASSERT_EQ(0, c->SendStreamRequest(QZ_HTTP_POST, "/up", &ring, 0));
  EXPECT_EQ(NET_ERROR, c->FillFdSets(nullptr, nullptr, nullptr));  // no socket yet
  EXPECT_EQ(3, c->GetPollFlags());
  c->ClearHeaders(0);
  ASSERT_EQ(0, c->WritePart("B", "abc", 3));
  EXPECT_EQ(NET_BUSY, c->WritePart("B", std::string(300, 'x').c_str(), 300));  // does not fit
  std::string expected = "--B\r\nContent-Length: 3\r\n\r\nabc\r\n";
  EXPECT_EQ(static_cast<int>(expected.size()), ByteRingUsed(&ring));
  ByteRingReset(1, &ring);
}

}  // namespace
