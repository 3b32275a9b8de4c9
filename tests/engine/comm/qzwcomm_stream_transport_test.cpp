// orvex-test-label: tsan
// The TCP command transport and the in-process ring channel: requests and
// replies of the msg_id device protocol, replies in pieces, time-outs
// through the clock seam, and file methods refused on both.
#include <gtest/gtest.h>
#include "engine/comm/qzwcomm.h"

#include <algorithm>
#include <string>

#include "tests/kit/peers/loopback_tcp_server.h"
#include "platform/plat_clock.h"
#include "tests/engine/comm/qzwcomm_e2e_kit.h"
#include "vms-libs/util/byte_ring.h"

namespace {

using e2e::Queue;
using e2e::TestRequests;

// One command, "status", with a request field "param" and a reply field "value". The 257 in its
// row is what goes out as msg_id, as the first test checks.
std::unique_ptr<CommConfig> MsgIdSchema() {
  return e2e::Load({
      "start comm 4 4 2 4",
      "status 0 257",
      "end comm",
      "start comm status",
      "param 1 i - -",
      "value 2 i - -",
      "end comm status",
  });
}

// The in-process channel seen from the far end: a test reads what the engine put into request and
// writes its answers into reply.
struct Rings {
  ByteRing request;
  ByteRing reply;
  ByteRing notification;
  // EXPECT rather than ASSERT, because a fatal assertion returns from the function and cannot be
  // used in a constructor.
  Rings() {
    EXPECT_EQ(0, ByteRingInit(nullptr, 0, 0, 8192, &request));
    EXPECT_EQ(0, ByteRingInit(nullptr, 0, 0, 8192, &reply));
    EXPECT_EQ(0, ByteRingInit(nullptr, 0, 0, 8192, &notification));
  }
  ~Rings() {
    ByteRingReset(1, &request);
    ByteRingReset(1, &reply);
    ByteRingReset(1, &notification);
  }
  // The result only points at the three rings, so it must not be used once this object is gone.
  SysbufferClient Client() {
    SysbufferClient c;
    c.timeout = 0;
    c.waitStart = -1;
    c.replyRing = &reply;
    c.requestRing = &request;
    c.notificationRing = &notification;
    return c;
  }
};

class StreamTransportTest : public ::testing::Test {
 protected:
  // Puts the real clock back even when an assertion ended the test early; otherwise the next test
  // in this program would run on a clock that stands still.
  void TearDown() override { PlatClockSetManual(0); }
};

TEST_F(StreamTransportTest, TcpReplyInPiecesIsParsedWhenWhole) {
  auto schema = MsgIdSchema();
  ASSERT_NE(nullptr, schema);
  kit::LoopbackTcpServer server;
  // The server answers only after the command's closing brace has come in. The first piece of the
  // reply is {"rv, which ends inside a key, so a parse before the last piece would fail.
  server.SetScript(kit::Concat({{kit::Expect("}")}, kit::SendSplit("{\"rval\":0,\"value\":42}", {4, 13}, 10)}));
  ASSERT_TRUE(server.Start());
  TestRequests dev(schema.get(), "127.0.0.1", server.Port(), 0x10001, 1);
  QZWCOMMUNICATION* e = dev.Engine();
  Queue q;
  int id = QZWCOMMUNICATION::GenCommID();
  // The value is stored under a comm id before the call, so the id is generated here and passed
  // in, and the call must return that same id. With -1 the engine picks one itself.
  ASSERT_GE(e->SetValueInt(id, 7, "param", "status"), 0);
  ASSERT_EQ(id, e->CallMethodPlain("param", 3000, &q.q, "status", id));
  ASSERT_TRUE(e2e::TickUntil(e, &q));
  RecordQueueHeader m;
  ASSERT_TRUE(q.Take(&m));
  EXPECT_EQ(id, m.iID);
  EXPECT_EQ(0, m.iParam0);
  EXPECT_EQ(0, m.iParam1);
  int32_t value = 0;
  ASSERT_EQ(0, e->GetValueInt(&value, "value", id, "status"));
  EXPECT_EQ(42, value);
  std::string sent = server.Received(0);
  // The first argument of the call names the fields to send, which is why "param":7 has to appear
  // in the command next to the msg_id.
  EXPECT_NE(std::string::npos, sent.find("\"msg_id\":257"));
  EXPECT_NE(std::string::npos, sent.find("\"param\":7"));
}

TEST_F(StreamTransportTest, CancelledTcpMethodLeavesNoStaleReplyForTheNext) {
  auto schema = MsgIdSchema();
  kit::LoopbackTcpServer server;
  // The first connection answers late; the next method must not read that.
  server.AddScript({kit::Expect("}"), kit::Delay(300), kit::Send("{\"rval\":0,\"value\":1}")});
  server.AddScript({kit::Expect("}"), kit::Send("{\"rval\":0,\"value\":2}")});
  ASSERT_TRUE(server.Start());
  TestRequests dev(schema.get(), "127.0.0.1", server.Port(), 0x10001, 1);
  QZWCOMMUNICATION* e = dev.Engine();
  Queue q;
  int first = e->CallMethodPlain("", 3000, &q.q, "status", -1);
  // Cancelling waits until the server holds the whole command. Only then is a late reply on its
  // way that the next method could mistake for its own.
  ASSERT_TRUE(e2e::TickUntilTrue(e, [&]() { return server.WaitForReceived(0, "}", 0); }));
  ASSERT_EQ(0, dev.CancelMethod(first));
  RecordQueueHeader m;
  // No pass runs between the cancel and this line: the cancel itself posts the result.
  ASSERT_TRUE(q.Take(&m));
  EXPECT_EQ(QZWCOMM_RESULT_CANCELLED, m.iParam0);
  int second = e->CallMethodPlain("", 3000, &q.q, "status", -1);
  ASSERT_TRUE(e2e::TickUntil(e, &q));
  ASSERT_TRUE(q.Take(&m));
  EXPECT_EQ(second, m.iID);
  EXPECT_EQ(0, m.iParam0);
  int32_t value = 0;
  ASSERT_EQ(0, e->GetValueInt(&value, "value", second, "status"));
  // The two replies differ only in their value, so 2 shows that the answer came from the second
  // script.
  EXPECT_EQ(2, value);
  // Two connections mean that the second method did not go on with the first one, where the late
  // reply would turn up.
  EXPECT_EQ(2, server.Connections());
}

TEST_F(StreamTransportTest, FileMethodsFailOnTcpAndRingInsteadOfResending) {
  auto schema = MsgIdSchema();
  kit::LoopbackTcpServer server;
  server.SetScript({kit::Expect("}"), kit::Send("{\"rval\":0,\"value\":1}")});
  ASSERT_TRUE(server.Start());
  TestRequests tcp(schema.get(), "127.0.0.1", server.Port(), 0x10001, 1);
  Queue q;
  // A command first fills the engine's buffer.
  int first = tcp.Engine()->CallMethodPlain("", 3000, &q.q, "status", -1);
  ASSERT_TRUE(e2e::TickUntil(tcp.Engine(), &q));
  RecordQueueHeader m;
  ASSERT_TRUE(q.Take(&m));
  ASSERT_EQ(first, m.iID);
  int file = tcp.Engine()->CallMethodPostFile(QZWCOMM_METHOD_TYPE_GET_FILE, "/a.bin", nullptr, &q.q, "status", -1);
  // The call itself is accepted and returns an id. The refusal comes later as a record on the
  // queue, so callers need only one way to learn of a failure.
  ASSERT_GT(file, 0);
  ASSERT_TRUE(e2e::TickUntil(tcp.Engine(), &q));
  ASSERT_TRUE(q.Take(&m));
  EXPECT_EQ(file, m.iID);
  EXPECT_EQ(QZWCOMM_RESULT_ERROR, m.iParam0);
  // Runs further passes after the error, to give a wrong second sending of the buffered command
  // time to reach the server.
  e2e::TickPasses(tcp.Engine(), 10);
  std::string sent = server.Received(0);
  // A flat command has exactly one closing brace, so counting braces counts commands.
  EXPECT_EQ(1, (int)std::count(sent.begin(), sent.end(), '}'));  // the command went out once

  Rings rings;
  TestRequests ring(schema.get(), "", 0, 0x80001, 1);
  SysbufferClient client = rings.Client();
  ring.Engine()->SetSysbufferClient(&client);
  int put = ring.Engine()->CallMethodPostFile(QZWCOMM_METHOD_TYPE_POST_FILE, "/up", nullptr, &q.q, "status", -1);
  ASSERT_TRUE(e2e::TickUntil(ring.Engine(), &q));
  ASSERT_TRUE(q.Take(&m));
  EXPECT_EQ(put, m.iID);
  EXPECT_EQ(QZWCOMM_RESULT_ERROR, m.iParam0);
  // The refused upload must not leave part of a frame in the ring, where the other side would read
  // it as a request.
  EXPECT_EQ(0, ByteRingUsed(&rings.request));
}

TEST_F(StreamTransportTest, RingRequestAndReply) {
  auto schema = MsgIdSchema();
  Rings rings;
  TestRequests player(schema.get(), "", 0, 0x80001, 1);
  QZWCOMMUNICATION* e = player.Engine();
  SysbufferClient client = rings.Client();
  ASSERT_EQ(0, e->SetSysbufferClient(&client));
  Queue q;
  int id = QZWCOMMUNICATION::GenCommID();
  e->SetValueInt(id, 5, "param", "status");
  ASSERT_EQ(id, e->CallMethodPlain("param", 3000, &q.q, "status", id));
  // A fixed number of passes, since no result can come before the test has answered and waiting
  // for one would not end well.
  e2e::TickPasses(e, 3);
  uint32_t framedId = 0;
  // A request frame is the comm id as four bytes, high byte first, followed by the JSON text as a
  // string. Reading them in another order would lose the frame.
  ASSERT_EQ(0, ByteRingReadU32BE(&framedId, &rings.request));
  EXPECT_EQ((uint32_t)id, framedId);
  char text[512] = {0};
  ASSERT_EQ(0, ByteRingReadString(text, sizeof(text), &rings.request));
  EXPECT_NE(nullptr, strstr(text, "\"param\":5"));
  EXPECT_EQ(0, q.Count());

  const char reply[] = "{\"rval\":0,\"value\":9}";
  // sizeof counts the terminating zero, so 21 bytes go in for 20 characters. The comparison binds
  // before the question mark: a negative return becomes -1 and anything else 0.
  ASSERT_EQ(0, ByteRingWrite(reply, (int)sizeof(reply), &rings.reply) < 0 ? -1 : 0);
  ASSERT_TRUE(e2e::TickUntil(e, &q));
  RecordQueueHeader m;
  ASSERT_TRUE(q.Take(&m));
  EXPECT_EQ(id, m.iID);
  EXPECT_EQ(0, m.iParam0);
  int32_t value = 0;
  ASSERT_EQ(0, e->GetValueInt(&value, "value", id, "status"));
  EXPECT_EQ(9, value);
  // The engine has to take the terminating zero as well, or it would stand in front of the next
  // reply.
  EXPECT_EQ(0, ByteRingUsed(&rings.reply));
}

TEST_F(StreamTransportTest, RingReplyTimesOutThroughTheClock) {
  auto schema = MsgIdSchema();
  Rings rings;
  TestRequests player(schema.get(), "", 0, 0x80001, 1);
  QZWCOMMUNICATION* e = player.Engine();
  SysbufferClient client = rings.Client();
  e->SetSysbufferClient(&client);
  Queue q;
  // Switched before the call, so that the start of the wait and the later checks are measured on
  // the same clock.
  PlatClockSetManual(1);
  int id = e->CallMethodPlain("", 3000, &q.q, "status", -1);
  e2e::TickPasses(e, 5);
  // 2900 ms is still inside the time-out of 3000 and nothing may be reported; the next 200 make it
  // 3100 and the method ends.
  PlatClockAdvanceMs(2900);
  e2e::TickPasses(e, 3);
  EXPECT_EQ(0, q.Count());
  PlatClockAdvanceMs(200);
  e2e::TickPasses(e, 3);
  RecordQueueHeader m;
  ASSERT_TRUE(q.Take(&m));
  EXPECT_EQ(id, m.iID);
  EXPECT_EQ(QZWCOMM_RESULT_TIMEOUT, m.iParam0);
}

// The media stream after a "getmediadata" reply: bytes go into the
// caller's ring until the announced size is in, or the ring is full.
TEST_F(StreamTransportTest, MediaStreamFillsTheRingOrReportsItFull) {
  auto schema = MsgIdSchema();
  // The server sends 1000 bytes in both cases. They fit a ring of 4096, while one of 512 fills up
  // first.
  struct Case {
    int ringSize;
    int expected;
    int result;
  } cases[] = {{4096, 1000, QZWCOMM_RESULT_TRANSFER_DONE}, {512, 1000, QZWCOMM_RESULT_RING_FULL}};
  for (const Case& c : cases) {
    kit::LoopbackTcpServer server;
    server.SetScript(kit::SendSplit(std::string(1000, 'v'), {300, 700}, 5));
    ASSERT_TRUE(server.Start());
    // The command port is 0 because no command is sent; only the stream port set below is used.
    TestRequests dev(schema.get(), "127.0.0.1", 0, 0x10001, 1);
    QZWCOMMUNICATION* e = dev.Engine();
    ByteRing ring;
    ASSERT_EQ(0, ByteRingInit(nullptr, 0, 0, c.ringSize, &ring));
    Queue q;
    // Ring and port have to be in place before the stream begins, as BeginMediaStream is given
    // only the id, the queue and the size.
    e->SetStreamRing(&ring);
    e->SetStreamPort(server.Port());
    e->BeginMediaStream(4242, &q.q, c.expected);  // as a "getmediadata" reply does
    ASSERT_TRUE(e2e::TickUntil(e, &q));
    RecordQueueHeader m;
    ASSERT_TRUE(q.Take(&m));
    EXPECT_EQ(4242, m.iID);
    EXPECT_EQ(c.result, m.iParam0);
    // A complete transfer puts the engine back into command mode. After a full ring it is still in
    // stream mode, so the two endings leave different states behind.
    EXPECT_EQ(c.result == QZWCOMM_RESULT_TRANSFER_DONE ? QZWCOMM_RECV_MODE_COMMAND : QZWCOMM_RECV_MODE_STREAM,
              e->GetStreamForTest().recvMode);
    if (c.result == QZWCOMM_RESULT_TRANSFER_DONE) {
      EXPECT_EQ(1000, ByteRingUsed(&ring));
    }
    ByteRingReset(1, &ring);
  }
}

}  // namespace
