// orvex-test-label: tsan
#include <gtest/gtest.h>
#include "engine/comm/qzwcomm.h"

#include "engine/comm/comm_reply_parse.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/engine/comm/comm_reply_test_schema.h"
#include "tests/kit/log_capture.h"
#include "vms-libs/util/qzwlog.h"

namespace {

using replytest::Drain;
using replytest::Message;

// The protocol value given to the engine decides which member of a reply holds the result code and
// where the payload sits. A test may therefore pair one schema with several protocols.
const int kDevice = 0x20002;
const int kCloud = 0x40004;
const int kVms = 0x40800;
const int kRing = 0x80020;

// In the opening block, a second number after a comm's name is its response type. On the cloud
// protocol a comm without one takes its values from the reply's result member, while type 6, as
// for passthrough and forward, reads them at the root.
const std::vector<std::string> kCloudSchema = {
    "start comm 6 4 2 4",
    "login 3",
    "passthrough 6 6",
    "forward 6 6",
    "getmediadata 3",
    "end comm",
    "start comm login",
    "username 1 c 1 64",
    "token 2 c 0 64",
    "end comm login",
    "start comm passthrough",
    "param 1 c 0 4096",
    "result 2 cij 0 32768",
    "errorCode 2 i - -",
    "end comm passthrough",
    "start comm forward",
    "content 2 c 0 32768",
    "end comm forward",
    "start comm getmediadata",
    "rem_size 2 i - -",
    "end comm getmediadata",
};

// The group called null is an ordinary member with that name, not a JSON null. stok is declared
// beside it and inside it because a login reply may carry the token in either place.
const std::vector<std::string> kDeviceSchema = {
    "start comm 4 4 3 4",
    "login 2",
    "network 2",
    "user_management 2",
    "end comm",
    "start comm login",
    "username 1 c 1 64",
    "stok 2 c 0 64",
    "start group null 2 0 0 0",
    "stok 2 c 0 64",
    "end group null",
    "end comm login",
    "start comm network",
    "start group lan 3 0 0 0",
    "ipaddr 3 p",
    "end group lan",
    "end comm network",
    "start comm user_management",
    "start group change_user_info 3 0 0 0",
    "password 1 c 0 32",
    "end group change_user_info",
    "end comm user_management",
};

// login has response type 4, which stores groups found at the root but no single entries. That is
// how the reply's result object fills the group result.
const std::vector<std::string> kVmsSchema = {
    "start comm 2 4 2 4",
    "login 6 4",
    "end comm",
    "start comm login",
    "username 1 c 1 64",
    "start group result 2 0 0 0",
    "csrfToken 2 c 0 64",
    "regionUrl 2 c 0 256",
    "type 2 c 0 32",
    "end group result",
    "end comm login",
};

// One engine with its out queues; methods are queued and their replies
// handed to the parse step as the transport would.
class Peer {
 public:
  // The checks are EXPECT because ASSERT returns from the function, which a constructor does not
  // allow. Results of queued methods arrive on out and notices that belong to no request on
  // defaults, so a test can check the two apart.
  Peer(const std::vector<std::string>& schema, int protocol) {
    config = replytest::Schema(schema);
    EXPECT_NE(nullptr, config);
    engine = replytest::Engine(config.get(), protocol);
    EXPECT_EQ(0, RecordQueueInit(1, 0, 64, 0, &out));
    EXPECT_EQ(0, RecordQueueInit(1, 0, 64, 0, &defaults));
    engine->SetOutQueue(&defaults);
  }
  // The engine goes first: it was given the address of defaults, and its queued methods name out.
  // Both queues must outlive whatever may still post to them.
  ~Peer() {
    engine.reset();
    RecordQueueDestroy(&out);
    RecordQueueDestroy(&defaults);
  }
  int Queue(const char* comm, const char* entries, int methodType = 0) {
    return engine->CallMethodTyped(methodType, entries, 0, &out, comm, -1);
  }
  // The parse step of a queued method; its next state.
  int Reply(int commId, const char* text) {
    // The reply is put straight into the method's slot, so no transport runs. A missing slot fails
    // the test and gives -1, which is neither 5 (finished) nor 3 (still waiting for its own
    // reply).
    CommMethod* m = replytest::Slot(engine.get(), commId);
    EXPECT_NE(nullptr, m);
    if (m == nullptr) return -1;
    m->response = text;
    return engine->MethodExecuteParse(m);
  }
  std::unique_ptr<CommConfig> config;
  std::unique_ptr<QZWCOMMUNICATION> engine;
  RecordQueue out{};
  RecordQueue defaults{};
};

struct CodeCase {
  int protocol;
  const char* reply;
  int code;
};

TEST(ReplyParse, ResultCodeByProtocol) {
  // On the cloud protocol errorCode wins over error_code, which is only the fallback: -20600
  // beside 1 gives -20600. With -5213 the message text is parsed as well, and its error_code
  // -40401 replaces the outer code; if it is not JSON, -5213 stays. The device protocol keeps
  // -5213 whatever the message says. Fractions are cut, so 12.9 gives 12.
  const CodeCase cases[] = {
      {kDevice, "{\"error_code\": -40210}", -40210},
      {kDevice, "{\"errorCode\": -3}", 0},  // missing keys count as success
      {kDevice, "{\"error_code\": -5213, \"message\": \"{\\\"error_code\\\": -40401}\"}", -5213},
      {kCloud, "{\"errorCode\": -20600, \"error_code\": 1}", -20600},
      {kCloud, "{\"error_code\": -4}", -4},
      {kCloud, "{\"result\": {\"token\": \"t\"}}", 0},  // a login without a token has no session
      {kCloud, "{\"errorCode\": -5213, \"message\": \"{\\\"error_code\\\": -40401}\"}", -40401},
      {kCloud, "{\"errorCode\": -5213, \"message\": \"not json\"}", -5213},
      {kCloud, "{\"errorCode\": 12.9}", 12},
      {kVms, "{\"errorCode\": -1}", -1},
      {0x20001, "{\"rval\": -9, \"msg_id\": 3}", -9},
      {0x40200, "{\"errCode\": 7}", 7},
      {0x40080, "{\"error_code\": 7}", 0},
      {0x20000, "{\"error_code\": 7}", 0},
  };
  for (const CodeCase& c : cases) {
    // A new peer for each case keeps login state and leftover messages of one reply from reaching
    // the next.
    Peer peer(kCloudSchema, c.protocol);
    int id = peer.Queue("login", "username");
    ASSERT_GT(id, 0);
    // State 5 ends the method for success and failure codes alike. The message holds id, error and
    // value: error is 0 because the reply could be parsed, and value carries the code found in it.
    EXPECT_EQ(5, peer.Reply(id, c.reply));
    EXPECT_EQ((std::vector<Message>{{id, 0, c.code}}), Drain(&peer.out)) << std::hex << c.protocol << " " << c.reply;
  }
}

TEST(ReplyParse, TextThatIsNotJsonEndsWithError) {
  Peer peer(kCloudSchema, kCloud);
  int id = peer.Queue("login", "username");
  // Unreadable text also finishes the method, but with error -1 and value 0, so the receiver can
  // tell a broken reply from a code sent by the server.
  EXPECT_EQ(5, peer.Reply(id, "<html>oops</html>"));
  EXPECT_EQ((std::vector<Message>{{id, -1, 0}}), Drain(&peer.out));
  EXPECT_EQ(-1, peer.engine->ParseResponse(nullptr, replytest::Slot(peer.engine.get(), id)));
}

TEST(ReplyParse, UnauthorisedReplySavesLoginLimitsAndNotifies) {
  Peer peer(kCloudSchema, kCloud);
  peer.engine->SetLoggedIn(1);
  ASSERT_EQ(0, peer.engine->SetToken("kept"));
  int id = peer.Queue("login", "username");
  // Code -2500 does three things at once: the data member fills the login limits, the logged-in
  // flag drops, and a notice goes out in addition to the request's own result.
  peer.Reply(id, "{\"errorCode\": -2500, \"data\": {\"code\": 3, \"time\": 10, \"max_time\": 30}}");
  int code = 0, time = 0, maxTime = 0;
  peer.engine.get()->GetLoginFailInfo(&code, &time, &maxTime);
  EXPECT_EQ(3, code);
  EXPECT_EQ(10, time);
  EXPECT_EQ(30, maxTime);
  EXPECT_EQ(0, peer.engine->IsLoggedIn());
  // The notice has id -1 because it concerns the session, not a request, and it goes to the
  // default queue. Draining here also empties that queue for the second check below.
  EXPECT_EQ((std::vector<Message>{{-1, 0, -2500}}), Drain(&peer.defaults));
  EXPECT_EQ((std::vector<Message>{{id, 0, -2500}}), Drain(&peer.out));

  // -20651 notifies with the same value.
  int again = peer.Queue("login", "username");
  peer.Reply(again, "{\"errorCode\": -20651}");
  EXPECT_EQ((std::vector<Message>{{-1, 0, -2500}}), Drain(&peer.defaults));
}

TEST(ReplyParse, CloudLoginTakesTheTokenOutOfTheReply) {
  Peer peer(kCloudSchema, kCloud);
  int id = peer.Queue("login", "username");
  peer.Reply(id, "{\"errorCode\": 0, \"result\": {\"token\": \"t-123\"}}");
  char token[QZWCOMM_TOKEN_SIZE];
  peer.engine.get()->GetToken(token);
  EXPECT_STREQ("t-123", token);
  EXPECT_EQ(1, peer.engine->IsLoggedIn());
  std::string again;
  // The engine keeps the token for the session and removes it from the stored reply values, so
  // reading it by comm id fails although the login succeeded.
  EXPECT_EQ(-1, peer.engine.get()->GetValueString(&again, "token", id, "login"));
  EXPECT_EQ((std::vector<Message>{{id, 0, 0}}), Drain(&peer.out));

  // The peer is still logged in with t-123 here. A failed login must drop that session and must
  // not take over the token that came with the error.
  int failed = peer.Queue("login", "username");
  peer.Reply(failed, "{\"errorCode\": -20600, \"result\": {\"token\": \"other\"}}");
  peer.engine.get()->GetToken(token);
  EXPECT_STREQ("", token);
  EXPECT_EQ(0, peer.engine->IsLoggedIn());
  EXPECT_EQ((std::vector<Message>{{failed, 0, -20600}}), Drain(&peer.out));
}

TEST(ReplyParse, TokensWithControlCharactersAreRefused) {
  // The escapes are doubled so that the JSON parser, not the C++ compiler, turns them into real
  // line breaks. The third token holds only digits but is longer than the 64 its schema line
  // names; it is refused the same way.
  struct Case {
    const std::vector<std::string>* schema;
    int protocol;
    const char* reply;
  } cases[] = {
      {&kCloudSchema, kCloud, "{\"errorCode\": 0, \"result\": {\"token\": \"t\\r\\nX-Evil: 1\"}}"},
      {&kDeviceSchema, kDevice, "{\"error_code\": 0, \"stok\": \"ab\\ncd\"}"},
      {&kDeviceSchema, kDevice, "{\"error_code\": 0, \"stok\": \"0123456789012345678901234567890123456789012345678901234567890123456789\"}"},
      {&kVmsSchema, kVms, "{\"errorCode\": 0, \"result\": {\"csrfToken\": \"c\\r1\"}}"},
  };
  for (const Case& c : cases) {
    Peer peer(*c.schema, c.protocol);
    // An older token is set first to show that a refusal does not fall back to it: the token ends
    // up empty and the session logged out, even though the reply's own code is 0.
    ASSERT_EQ(0, peer.engine->SetToken("before"));
    int id = peer.Queue("login", "username", c.protocol == kDevice ? QZWCOMM_METHOD_DO : 0);
    EXPECT_EQ(5, peer.Reply(id, c.reply));
    EXPECT_EQ((std::vector<Message>{{id, -1, 0}}), Drain(&peer.out)) << c.reply;
    EXPECT_EQ(0, peer.engine->IsLoggedIn()) << c.reply;
    char token[QZWCOMM_TOKEN_SIZE];
    peer.engine.get()->GetToken(token);
    EXPECT_STREQ("", token) << c.reply;
  }
}

TEST(ReplyParse, DeviceLoginTokenFromReplyOrNullGroup) {
  // The first reply has stok at the root, the second inside the member named null. Both must give
  // the same session token.
  for (const char* reply : {"{\"error_code\": 0, \"stok\": \"s1\"}", "{\"error_code\": 0, \"null\": {\"stok\": \"s1\"}}"}) {
    Peer peer(kDeviceSchema, kDevice);
    int id = peer.Queue("login", "username", QZWCOMM_METHOD_DO);
    peer.Reply(id, reply);
    char token[QZWCOMM_TOKEN_SIZE];
    peer.engine.get()->GetToken(token);
    EXPECT_STREQ("s1", token) << reply;
    EXPECT_EQ(1, peer.engine->IsLoggedIn());
  }
  Peer peer(kDeviceSchema, kDevice);
  // Starting from a logged-in state makes the last check meaningful: only the failed login reply
  // can have cleared the flag.
  peer.engine->SetLoggedIn(1);
  int id = peer.Queue("login", "username", QZWCOMM_METHOD_DO);
  peer.Reply(id, "{\"error_code\": -40401}");
  EXPECT_EQ(0, peer.engine->IsLoggedIn());
}

TEST(ReplyParse, DeviceGetReadsTheCommMemberOrTheRoot) {
  Peer peer(kDeviceSchema, kDevice);
  int a = peer.Queue("network", "lan", QZWCOMM_METHOD_GET);
  peer.Reply(a, "{\"error_code\": 0, \"network\": {\"lan\": {\"ipaddr\": \"10.0.0.2\"}}}");
  int b = peer.Queue("network", "lan", QZWCOMM_METHOD_GET);
  peer.Reply(b, "{\"error_code\": 0, \"lan\": {\"ipaddr\": \"10.0.0.3\"}}");
  int v = 0;
  ASSERT_EQ(0, peer.engine.get()->GetGroupValueInt(&v, "ipaddr", "lan", a, nullptr));
  EXPECT_EQ(0x0A000002, v);
  ASSERT_EQ(0, peer.engine.get()->GetGroupValueInt(&v, "ipaddr", "lan", b, nullptr));
  EXPECT_EQ(0x0A000003, v);
}

TEST(ReplyParse, ChangingTheUserClearsTheLogin) {
  Peer peer(kDeviceSchema, kDevice);
  peer.engine->SetLoggedIn(1);
  ASSERT_EQ(0, peer.engine->SetToken("s1"));
  // The name in parentheses picks the key of the group that the request carries. Once the device
  // confirms the change with code 0, the old session is dropped, flag and token both.
  int id = peer.Queue("user_management", "change_user_info ( password )", QZWCOMM_METHOD_SET);
  ASSERT_GT(id, 0);
  peer.Reply(id, "{\"error_code\": 0}");
  EXPECT_EQ(0, peer.engine->IsLoggedIn());
  char token[QZWCOMM_TOKEN_SIZE];
  peer.engine.get()->GetToken(token);
  EXPECT_STREQ("", token);
}

TEST(ReplyParse, LocalServerLoginMovesOnlyToHttpsRegions) {
  struct Case {
    const char* region;
    const char* host;
    int unchanged;
  } cases[] = {
      {"https://eu.vms.example.test", "https://eu.vms.example.test", 0},
      {"http://eu.vms.example.test", "127.0.0.1", 1},
      {"https://eu.vms.example.test/\\r\\nX", "127.0.0.1", 1},
      {"", "127.0.0.1", 1},
  };
  for (const Case& c : cases) {
    Peer peer(kVmsSchema, kVms);
    int id = peer.Queue("login", "username");
    // The region is pasted into the JSON text as it stands, so the backslash sequences of the
    // third case become a real CR and LF once the reply is parsed.
    std::string reply = std::string("{\"errorCode\": 0, \"result\": {\"csrfToken\": \"c1\", \"regionUrl\": \"") +
                        c.region + "\", \"type\": \"QEMS\"}}";
    peer.Reply(id, reply.c_str());
    char host[QZWCOMM_TEXT_SIZE];
    peer.engine.get()->GetHost(host);
    EXPECT_STREQ(c.host, host) << c.region;
    EXPECT_EQ(c.unchanged, peer.engine->GetRegionUnchanged()) << c.region;
    EXPECT_EQ(1, peer.engine->GetUrlForwardMode());
    EXPECT_EQ(1, peer.engine->IsLoggedIn());
    char csrf[QZWCOMM_TOKEN_SIZE];
    peer.engine.get()->GetCsrfToken(csrf);
    EXPECT_STREQ("c1", csrf);
  }
  // Forward mode starts at 1 to show that the reply resets it. The type has to match exactly: QEMS
  // followed by a blank does not count. A reply without regionUrl leaves the region unchanged.
  Peer peer(kVmsSchema, kVms);
  peer.engine->SetUrlForwardMode(1);
  int id = peer.Queue("login", "username");
  peer.Reply(id, "{\"errorCode\": 0, \"result\": {\"type\": \"QEMS \"}}");
  EXPECT_EQ(0, peer.engine->GetUrlForwardMode());
  EXPECT_EQ(1, peer.engine->GetRegionUnchanged());
}

// The scheme is compared without regard to case, and a port, a path or a bracketed IPv6 host is
// allowed. A missing host, blanks and control characters are refused, and null gives 0 as well.
TEST(ReplyParse, HttpsRegionUrls) {
  EXPECT_EQ(1, CommIsHttpsRegionUrl("https://a.example.test"));
  EXPECT_EQ(1, CommIsHttpsRegionUrl("HTTPS://a.example.test:8443/api"));
  EXPECT_EQ(1, CommIsHttpsRegionUrl("https://[::1]:443"));
  EXPECT_EQ(0, CommIsHttpsRegionUrl("http://a.example.test"));
  EXPECT_EQ(0, CommIsHttpsRegionUrl("https://"));
  EXPECT_EQ(0, CommIsHttpsRegionUrl("https://a b"));
  // In a URL the part before the @ is user information and the host only follows it, so such text
  // is refused as a region.
  EXPECT_EQ(0, CommIsHttpsRegionUrl("https://user@a.example.test"));
  EXPECT_EQ(0, CommIsHttpsRegionUrl("https://a.example.test/x\ny"));
  EXPECT_EQ(0, CommIsHttpsRegionUrl("a.example.test"));
  EXPECT_EQ(0, CommIsHttpsRegionUrl(nullptr));
}

// A forwarded device request: the inner record as the device request class
// makes it (C allocator, parsed by the device engine).
CommMethod* InnerMethod(Peer* device, const char* comm, const char* entries) {
  // calloc leaves every field zero, and the ones set below are what the wrapped call needs: an id,
  // the queue for the result and the parsed entries. The device engine parses them because lan is
  // known to its schema, not to the cloud's.
  CommMethod* inner = static_cast<CommMethod*>(calloc(1, sizeof(CommMethod)));
  inner->iMethodType = QZWCOMM_METHOD_GET;
  inner->iCommID = QZWCOMMUNICATION::GenCommID();
  inner->outQueue = &device->out;
  EXPECT_EQ(0, device->engine->ParseMethod(inner, entries, comm));
  return inner;
}

TEST(ReplyParse, PassthroughResultGoesToTheInnerRequest) {
  Peer cloud(kCloudSchema, kCloud);
  Peer device(kDeviceSchema, kDevice);
  CommMethod* inner = InnerMethod(&device, "network", "lan");
  // The id is copied before the record is handed to CallMethodWrapped; from then on the tests use
  // the id and leave the pointer alone.
  int innerId = inner->iCommID;
  int outer = cloud.engine->CallMethodWrapped(device.engine.get(), inner, 0, "param", 0, &cloud.out, "passthrough", -1);
  ASSERT_GT(outer, 0);
  EXPECT_EQ(5, cloud.Reply(outer, "{\"errorCode\": 0, \"result\": {\"error_code\": -7, \"network\": "
                                  "{\"lan\": {\"ipaddr\": \"10.1.2.3\"}}}}"));
  // The outer code is 0 but the inner reply says -7, and it is the inner code that is reported,
  // under the inner id and on the device queue. The cloud queue stays empty, so one exchange never
  // yields two results.
  EXPECT_EQ((std::vector<Message>{{innerId, 0, -7}}), Drain(&device.out));
  EXPECT_TRUE(Drain(&cloud.out).empty());
  int v = 0;
  ASSERT_EQ(0, device.engine.get()->GetGroupValueInt(&v, "ipaddr", "lan", innerId, nullptr));
  EXPECT_EQ(0x0A010203, v);
  EXPECT_EQ(nullptr, replytest::Slot(cloud.engine.get(), outer));
}

TEST(ReplyParse, PassthroughWithoutItsInnerEngineFinishesNormally) {
  Peer cloud(kCloudSchema, kCloud);
  Peer device(kDeviceSchema, kDevice);
  CommMethod* inner = InnerMethod(&device, "network", "lan");
  int innerId = inner->iCommID;
  int outer = cloud.engine->CallMethodWrapped(device.engine.get(), inner, 0, "param", 0, &cloud.out, "passthrough", -1);
  // This cuts the tie to the device engine while the outer request is still pending. The device
  // code -7 can no longer be taken from the result, so the inner request ends with the outer code
  // 0.
  cloud.engine->CancelPassthroughMethod(device.engine.get());
  cloud.Reply(outer, "{\"errorCode\": 0, \"result\": {\"error_code\": -7}}");
  // The inner chain still gets the one result (the outer code).
  EXPECT_EQ((std::vector<Message>{{innerId, 0, 0}}), Drain(&device.out));
  EXPECT_TRUE(Drain(&cloud.out).empty());
}

TEST(ReplyParse, PassthroughErrorWithoutResultReportsUnderItsOwnId) {
  Peer cloud(kCloudSchema, kCloud);
  Peer device(kDeviceSchema, kDevice);
  CommMethod* inner = InnerMethod(&device, "network", "lan");
  int outer = cloud.engine->CallMethodWrapped(device.engine.get(), inner, 0, "param", 0, &cloud.out, "passthrough", -1);
  // Without a result member there is nothing to hand to the inner request, so the message goes out
  // under the outer id on the cloud queue.
  EXPECT_EQ(5, cloud.Reply(outer, "{\"errorCode\": 0}"));
  EXPECT_EQ((std::vector<Message>{{outer, 0, 0}}), Drain(&cloud.out));
  EXPECT_TRUE(Drain(&device.out).empty());
}

// A method text joined with its comm ("[comm text") must fit the method
// text room whole: one byte more is refused, never cut.
TEST(ReplyParse, MethodTextsFitTheirRoomWholeOrAreRefused) {
  Peer cloud(kCloudSchema, kCloud);
  struct Case {
    const char* comm;  // null: the text names its comm itself
    size_t length;     // of the joined text
    int expect;
  } cases[] = {
      {"login", QZWCOMM_METHOD_TEXT_SIZE - 1, 0},
      {"login", QZWCOMM_METHOD_TEXT_SIZE, -1},
      {nullptr, QZWCOMM_METHOD_TEXT_SIZE - 1, 0},
      {nullptr, QZWCOMM_METHOD_TEXT_SIZE, -1},
  };
  for (const Case& c : cases) {
    std::string text = c.comm != nullptr ? "username" : "[login username";
    // Joining adds two characters, the bracket and the blank: login (5) + 2 + username (8) makes
    // 15, the same length as the text that names its comm itself. The padding then brings both
    // forms to exactly the length under test.
    size_t joined = c.comm != nullptr ? strlen(c.comm) + 2 + text.size() : text.size();
    text.append(c.length - joined, ' ');  // blanks part no entries
    std::unique_ptr<CommMethod> method(new CommMethod());
    CommMethodClear(method.get());
    EXPECT_EQ(c.expect, cloud.engine->ParseMethod(method.get(), text.c_str(), c.comm))
        << (c.comm != nullptr ? c.comm : "(no comm)") << " " << c.length;
    if (c.expect == 0) {
      EXPECT_EQ(1, method->iRequestCommNum);
    }
  }
}

TEST(ReplyParse, ForwardContentIsParsedForTheInnerMethod) {
  Peer cloud(kCloudSchema, kCloud);
  CommMethod* inner = static_cast<CommMethod*>(calloc(1, sizeof(CommMethod)));
  inner->iCommID = QZWCOMMUNICATION::GenCommID();
  inner->outQueue = &cloud.out;
  ASSERT_EQ(0, cloud.engine->ParseMethod(inner, "username", "login"));
  int innerId = inner->iCommID;
  // No inner engine is given, so the cloud engine itself parses the content for the inner method.
  // Both methods share one queue here, and the single message expected below shows that the outer
  // one stays silent.
  int outer = cloud.engine->CallMethodWrapped(nullptr, inner, 0, "", 0, &cloud.out, "forward", -1);
  ASSERT_GT(outer, 0);
  // content is a string that holds JSON, hence the double escaping. It has to be parsed a second
  // time to reach the inner code -3.
  cloud.Reply(outer, "{\"errorCode\": 0, \"content\": \"{\\\"errorCode\\\": -3, \\\"result\\\": {\\\"token\\\": \\\"x\\\"}}\"}");
  EXPECT_EQ((std::vector<Message>{{innerId, 0, -3}}), Drain(&cloud.out));
  std::string token;
  // Unlike a direct login, a forwarded one leaves its token among the stored values, where the
  // caller can read it.
  EXPECT_EQ(0, cloud.engine.get()->GetValueString(&token, "token", innerId, "login"));
  EXPECT_EQ("x", token);
}

TEST(ReplyParse, MediaReplyOpensTheStream) {
  Peer cloud(kCloudSchema, kCloud);
  int id = cloud.Queue("getmediadata", "rem_size");
  cloud.Reply(id, "{\"errorCode\": 0, \"result\": {\"rem_size\": 4096}}");
  const CommStreamState& stream = cloud.engine->GetStreamForTest();
  // rem_size becomes the number of bytes the stream still expects. The stream also takes over the
  // id and queue of the request, so later media data can be reported to the same receiver.
  EXPECT_EQ(4096, stream.expected);
  EXPECT_EQ(QZWCOMM_RECV_MODE_STREAM, stream.recvMode);
  EXPECT_EQ(id, stream.commId);
  EXPECT_EQ(&cloud.out, stream.outQueue);
}

TEST(ReplyParse, RingChannelSkipsRepliesOfAnotherSeq) {
  Peer peer(kDeviceSchema, kRing);
  int id = peer.Queue("network", "lan", QZWCOMM_METHOD_GET);
  // The engine chose the sequence number when the method was queued, so it is read from the slot
  // to build one reply that matches and one that does not.
  CommMethod* m = replytest::Slot(peer.engine.get(), id);
  ASSERT_NE(nullptr, m);
  std::string other = "{\"seq\": " + std::to_string(m->seq + 1) + ", \"params\": {\"error_code\": -1}}";
  // State 3 keeps the method waiting: a reply with another seq is dropped without a message, and
  // its error code -1 must not be taken for this request.
  EXPECT_EQ(3, peer.Reply(id, other.c_str()));
  EXPECT_TRUE(Drain(&peer.out).empty());
  std::string mine = "{\"seq\": " + std::to_string(m->seq) +
                     ", \"params\": {\"error_code\": -9, \"network\": {\"lan\": {\"ipaddr\": \"1.2.3.4\"}}}}";
  EXPECT_EQ(5, peer.Reply(id, mine.c_str()));
  EXPECT_EQ((std::vector<Message>{{id, 0, -9}}), Drain(&peer.out));
  int v = 0;
  EXPECT_EQ(0, peer.engine.get()->GetGroupValueInt(&v, "ipaddr", "lan", id, "network"));
  EXPECT_EQ(0x01020304, v);
}

// Where a reply's values are, by the comm's response type.
TEST(ReplyParse, ResponseTypesFindTheirValues) {
  // r0 has no second number and so gets the default type; r1 to r6 name theirs. The loop below
  // gives all seven the same body, an entry a and a group g with b, so only the type can make a
  // difference.
  std::vector<std::string> schema = {"start comm 7 2 1 2", "r0 3", "r1 3 1", "r2 3 2", "r3 3 3",
                                     "r4 6 4",           "r5 6 5", "r6 6 6", "end comm"};
  for (int t = 0; t <= 6; ++t) {
    std::string name = "r" + std::to_string(t);
    for (const char* line : {"start comm %s", "a 2 i - -", "start group g 2 0 0 0", "b 2 i - -", "end group g",
                             "end comm %s"}) {
      // Lines without a %s simply ignore the extra argument, which printf allows.
      char text[64];
      snprintf(text, sizeof(text), line, name.c_str());
      schema.push_back(text);
    }
  }
  // Type 0 reads below result, type 1 below param, type 2 in the elements of a param array, and
  // type 3 takes the options member of an entry below param. Types 4 to 6 read at the root: 4 only
  // groups, 5 only single entries and only if a result member exists, 6 both.
  struct Case {
    const char* comm;
    const char* reply;
    int a;  // -1: not stored
    int b;
  } cases[] = {
      {"r0", "{\"errorCode\": 0, \"result\": {\"a\": 1, \"g\": {\"b\": 2}}}", 1, 2},
      {"r0", "{\"errorCode\": 0, \"a\": 1}", -1, -1},
      {"r1", "{\"param\": {\"a\": 3, \"g\": {\"b\": 4}}}", 3, 4},
      {"r1", "{\"a\": 3}", -1, -1},
      {"r2", "{\"param\": [{\"x\": 9}, {\"a\": 5}]}", 5, -1},
      {"r3", "{\"param\": {\"a\": {\"options\": 6}}}", 6, -1},
      {"r4", "{\"a\": 7, \"g\": {\"b\": 8}}", -1, 8},
      {"r5", "{\"result\": {}, \"a\": 9, \"g\": {\"b\": 1}}", 9, -1},
      {"r5", "{\"a\": 9}", -1, -1},
      {"r6", "{\"a\": 10, \"g\": {\"b\": 11}}", 10, 11},
  };
  for (const Case& c : cases) {
    Peer peer(schema, kCloud);
    int id = peer.Queue(c.comm, "a g");
    ASSERT_GT(id, 0) << c.comm;
    peer.Reply(id, c.reply);
    // The getters' return codes are ignored on purpose: a value that was not stored leaves -1 in
    // place, which is what the table expects for it.
    int a = -1, b = -1;
    peer.engine.get()->GetValueInt(&a, "a", id, c.comm);
    peer.engine.get()->GetGroupValueInt(&b, "b", "g", id, c.comm);
    EXPECT_EQ(c.a, a) << c.comm << " " << c.reply;
    EXPECT_EQ(c.b, b) << c.comm << " " << c.reply;
  }
}

}  // namespace

namespace {

TEST(ReplyParseLog, SecretsOfRepliesAndValuesNeverReachTheLog) {
  kit::LogCapture capture("orvex-reply-log-", QZWLOG_MOD_COMM);
  ASSERT_TRUE(capture.Opened());
  {
    // The block ends the peer before the log is read, so lines written while the engine shuts down
    // are checked too.
    Peer peer(kCloudSchema, kCloud);
    int id = peer.Queue("login", "username");
    peer.Reply(id, "{\"errorCode\": 0, \"result\": {\"token\": \"SeCrEt-TOKEN-1\"}}");
    // A refused token is named, never shown.
    int bad = peer.Queue("login", "username");
    peer.Reply(bad, "{\"errorCode\": 0, \"result\": {\"token\": \"SeCrEt\\r\\n2\"}}");
  }
  std::string log = capture.Text();
  // Finding these two marks proves that the replies were logged at all; otherwise the search for
  // the secret would pass on an empty log. Both tokens contain the same word, so one search covers
  // them.
  EXPECT_NE(std::string::npos, log.find("[Response]"));
  EXPECT_NE(std::string::npos, log.find("[token] refused"));
  EXPECT_EQ(std::string::npos, log.find("SeCrEt")) << log;
}

}  // namespace

namespace {

// A cancel on a request thread while the executor parses a passthrough
// reply: the inner request gets exactly one result, whichever wins.
TEST(ReplyParseThreads, CancelDuringPassthroughParsePostsOneResult) {
  Peer cloud(kCloudSchema, kCloud);
  Peer device(kDeviceSchema, kDevice);
  const char* reply = "{\"errorCode\": 0, \"result\": {\"error_code\": -7}}";
  // Which side wins depends on timing, so many rounds are needed to meet both outcomes.
  for (int round = 0; round < 200; ++round) {
    CommMethod* inner = InnerMethod(&device, "network", "lan");
    int innerId = inner->iCommID;
    int outer =
        cloud.engine->CallMethodWrapped(device.engine.get(), inner, 0, "param", 0, &cloud.out, "passthrough", -1);
    CommMethod* m = replytest::Slot(cloud.engine.get(), outer);
    // This check and the response must come before the thread starts. An early return with a
    // running std::thread would end the program, and starting the thread makes the written
    // response visible to it.
    ASSERT_NE(nullptr, m);
    m->response = reply;
    std::thread canceller([&] { cloud.engine->CancelMethod(outer); });
    // A result of 0 means the step may not begin, so the parse is skipped and the cancel alone
    // reports. Otherwise EndMethodStep must follow the parse to close the step.
    if (cloud.engine->BeginMethodStep(m, outer) != 0) {
      cloud.engine->MethodExecuteParse(m);
      cloud.engine->EndMethodStep(m);
    }
    // Joining first makes sure both sides have finished, so a second result could not arrive after
    // the queue is drained.
    canceller.join();
    std::vector<Message> got = Drain(&device.out);
    ASSERT_EQ(1u, got.size()) << "round " << round;
    EXPECT_EQ(innerId, got[0].id);
    // Error -3 is the cancel's result; error 0 with value -7 is the parsed device reply. In both
    // cases the outer slot must be free again.
    EXPECT_TRUE(got[0].error == -3 || (got[0].error == 0 && got[0].value == -7)) << got[0];
    EXPECT_TRUE(Drain(&cloud.out).empty());
    EXPECT_EQ(nullptr, replytest::Slot(cloud.engine.get(), outer));
  }
}

}  // namespace
