// orvex-test-label: tsan
// Hostile peers: a response that trickles in a byte at a time (head, body,
// chunks, trailers), or one that never ends. Idle time and size bound none
// of them, so each request has a deadline of its own; a download lifts it.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/plat_clock.h"
#include "tests/kit/peers/http_responder.h"
#include "vms-libs/runtime/http_client.h"

namespace {

using kit::HttpReply;
using kit::HttpRequestSeen;

const int kRecvTimeoutMs = 2000;  // short, so the deadline comes after a few steps
const int kDeadlineMs = kRecvTimeoutMs * QZ_HTTP_DEADLINE_FACTOR;
const std::string kChunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

class HttpDeadlineTest : public ::testing::Test {
 protected:
  void SetUp() override { PlatClockSetManual(1); }
  void TearDown() override { PlatClockSetManual(0); }
};

struct Outcome {
  int result = NET_AGAIN;
  uint64_t ranMs = 0;  // on the clock, from the first byte of the response
  std::string body;    // what reached the caller's buffer
};

// Steps the client until the exchange ends. Each step that took bytes moves
// the clock by stepMs (a peer sending one byte a second, when it trickles);
// a step that took nothing naps 1 ms of real time. Stops by itself once the
// clock is far past the deadline, or after a minute of real time: a stop
// for a client that hangs, far above what the slowest tree (ThreadSanitizer
// on a loaded machine) needs to take a megabyte of endless trailers.
Outcome Drive(QZ_HTTPCLIENT& c, bool callerBuffer, int stepMs) {
  Outcome o;
  char buf[8192];
  int64_t last = 0;
  uint64_t start = 0;
  auto began = std::chrono::steady_clock::now();
  while (o.result == NET_AGAIN || o.result > 0) {
    int got = 0;
    o.result = callerBuffer ? c.Process(buf, sizeof(buf), &got) : c.Process(nullptr, 0, nullptr);
    if (got > 0) o.body.append(buf, static_cast<size_t>(got));
    int64_t now = c.GetResponseLength(1);
    bool took = got > 0 || now != last;
    last = now;
    if (took && start == 0) start = PlatClockMonotonicMs();
    if (o.result != NET_AGAIN && o.result <= 0) break;
    if (took) {
      PlatClockAdvanceMs(static_cast<uint64_t>(stepMs));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (start != 0 && PlatClockMonotonicMs() - start > static_cast<uint64_t>(kDeadlineMs) * 20) break;
    if (std::chrono::steady_clock::now() - began > std::chrono::seconds(60)) break;
  }
  o.ranMs = start != 0 ? PlatClockMonotonicMs() - start : 0;
  return o;
}

TEST_F(HttpDeadlineTest, AHostilePeerIsStoppedByTheDeadlineOrTheHeadBound) {
  struct Case {
    const char* what;
    HttpReply reply;
    bool callerBuffer;  // a streaming caller: the body goes to its buffer
    int deadline;       // SetResponseTimeLimit; QZ_HTTP_DEADLINE_DEFAULT: not set
    int stepMs;         // clock moved per step that took bytes
    int result;
    bool atDeadline;    // stopped just past the deadline
  };
  auto trickled = [](HttpReply r) {
    r.trickleMs = 1;
    return r;
  };
  HttpReply slowHead;
  slowHead.raw = "HTTP/1.1 200 OK\r\n";
  slowHead.endlessTail = "X-Pad: a\r\n";
  HttpReply slowBody;
  slowBody.body = std::string(200, 'b');
  HttpReply slowChunks = slowBody;
  slowChunks.framing = HttpReply::Framing::kChunked;
  slowChunks.chunkSize = 1;
  HttpReply endlessBody;
  endlessBody.framing = HttpReply::Framing::kCloseDelimited;
  endlessBody.endless = true;
  HttpReply endlessTrailers;
  endlessTrailers.raw = kChunkedHead + "3\r\nabc\r\n0\r\n";
  for (int i = 0; i < 64; ++i) endlessTrailers.endlessTail += "X-Trailer: t\r\n";
  HttpReply steadyBody;
  steadyBody.body = std::string(40, 's');
  Case cases[] = {
      {"slow head", trickled(slowHead), false, QZ_HTTP_DEADLINE_DEFAULT, 1000, NET_TIMEOUT, true},
      {"slow body", trickled(slowBody), false, QZ_HTTP_DEADLINE_DEFAULT, 1000, NET_TIMEOUT, true},
      {"slow body to a streaming caller", trickled(slowBody), true, QZ_HTTP_DEADLINE_DEFAULT, 1000, NET_TIMEOUT,
       true},
      {"slow chunks", trickled(slowChunks), false, QZ_HTTP_DEADLINE_DEFAULT, 1000, NET_TIMEOUT, true},
      {"slow trailers", trickled(endlessTrailers), false, QZ_HTTP_DEADLINE_DEFAULT, 1000, NET_TIMEOUT, true},
      {"endless body to a streaming caller", endlessBody, true, QZ_HTTP_DEADLINE_DEFAULT, 100, NET_TIMEOUT, true},
      {"endless trailers: past the head bound", endlessTrailers, false, QZ_HTTP_DEADLINE_DEFAULT, 0, NET_ERROR,
       false},
      {"a deadline set shorter", trickled(slowBody), false, 5000, 1000, NET_TIMEOUT, true},
      // A download's way: a slow, steady body longer than the deadline would
      // allow is read to its end once the deadline is lifted.
      {"deadline lifted: a slow steady body ends", trickled(steadyBody), true, QZ_HTTP_DEADLINE_NONE, 1000, NET_OK,
       false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    kit::HttpResponder http;
    HttpReply reply = k.reply;
    http.OnAny([reply](const HttpRequestSeen&) { return reply; });
    int port = http.StartPlain();
    std::unique_ptr<QZ_HTTPCLIENT> c(new QZ_HTTPCLIENT());
    ASSERT_EQ(0, c->Open("127.0.0.1", port, nullptr));
    c->ClearHeaders(0);
    c->SetRecvTimeout(kRecvTimeoutMs);
    if (k.deadline != QZ_HTTP_DEADLINE_DEFAULT) c->SetResponseTimeLimit(k.deadline);
    ASSERT_EQ(0, c->SendRequest(QZ_HTTP_GET, "/", nullptr, 0));
    Outcome o = Drive(*c, k.callerBuffer, k.stepMs);
    EXPECT_EQ(k.result, o.result);
    if (k.atDeadline) {
      uint64_t deadline = k.deadline > 0 ? static_cast<uint64_t>(k.deadline) : kDeadlineMs;
      EXPECT_GT(o.ranMs, deadline);
      EXPECT_LE(o.ranMs, deadline + static_cast<uint64_t>(k.stepMs));
    }
    if (k.result == NET_OK) {
      EXPECT_EQ(k.reply.body, o.body);
      EXPECT_GT(o.ranMs, static_cast<uint64_t>(kDeadlineMs));  // longer than the default deadline
    }
    c.reset();  // ends the connection: the peer's writes fail and it stops
  }
}

}  // namespace
