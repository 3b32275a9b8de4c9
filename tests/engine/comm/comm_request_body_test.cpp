// orvex-test-label: tsan
// Request bodies: envelopes per comm type and protocol, value forms, device
// method rules, tables, push and ring frames, query strings.
#include <gtest/gtest.h>

#include "engine/comm/comm_request_body.h"

#include <stdint.h>
#include <string.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <cjson/cJSON.h>

#include "tests/engine/comm/comm_request_test_schema.h"
#include "vms-libs/util/password_encoder.h"

namespace {

// Builds request texts from stored values and compares them, mostly whole, with literal JSON,
// framed pushes or query strings. The tests share one path: the bench is reset to a protocol, a
// method text is parsed for a comm, values are stored under the bench's comm id, and the body is
// built into the bench's buffer. A successful build also empties the store of those values, while
// a failed one leaves both the store and the buffer as they were. The last test runs that path
// from two threads over one engine.
const int kDeviceHttp = 0x20002;   // device API over HTTP
const int kCloudHttps = 0x40004;   // classic cloud over HTTPS
const int kMsgIdHttp = 0x20001;    // msg_id device protocol over HTTP
const int kMsgIdTcp = 0x10001;     // msg_id device protocol over TCP
const int kRingChannel = 0x80020;  // ring-channel envelope on the in-process ring

struct BodyCase {
  const char* title;
  int protocol;
  int methodType;
  const char* comm;
  const char* text;
  // Null where a case stores no values, as with get and delete, whose texts come from the method
  // text alone; the loop tests it before the call.
  std::function<void(reqtest::Bench&)> set;
  const char* expected;
};

// GoogleTest makes a new fixture object for each test, so the bench is not shared between tests.
// Within a test it is reused, and Reset separates one case from the next.
class RequestBodyTest : public ::testing::Test {
 protected:
  reqtest::Bench b;
  // A failed build comes back as a text that no expected JSON equals, so it shows up as an
  // ordinary mismatch. The string ends at the first NUL, so this suits plain bodies only: a short
  // push frame begins with a zero length byte and would read as empty.
  std::string Build() {
    int rc = CreateJSONRoot(b.buffer(), b.method(), b.engine());
    if (rc != 0) return "<failed>";
    return std::string(b.buffer());
  }
};

TEST_F(RequestBodyTest, EnvelopesAndValueForms) {
  const BodyCase cases[] = {
      {"device set of a plain group: object under the group, texts percent-encoded, integers as text",
       kDeviceHttp, 2, "system", "basic ( a b )",
       [](reqtest::Bench& t) {
         // Escapes use lower-case hex digits: the space becomes %20 and the slash %2f.
         t.SubStr("system", "basic", "a", "x y/z");
         t.SubInt("system", "basic", "b", 5);
       },
       R"({"method":"set","system":{"basic":{"a":"x%20y%2fz","b":"5"}}})"},
      {"device add to an array group: table, row name by the stored instance, para", kDeviceHttp, 3, "system",
       "rule ( start end )",
       [](reqtest::Bench& t) {
         // The trailing 3 is the stored instance. It reaches the text only through the row name,
         // rule_3, not as a member of para.
         t.SubInt("system", "rule", "start", 1, 3);
         t.SubInt("system", "rule", "end", 2, 3);
       },
       R"({"method":"add","system":{"table":"rule","name":"rule_3","para":{"start":"1","end":"2"}}})"},
      {"device delete by the instance numbers of the method text", kDeviceHttp, 4, "system", "rule : 1 4", nullptr,
       R"({"method":"delete","system":{"name":["rule_1","rule_4"]}})"},
      {"device get of two comms: one root, JSON keys and groups listed by name", kDeviceHttp, 1, "system",
       "json basic rule [network cfg", nullptr,
       R"({"method":"get","system":{"name":["json","basic"],"table":["rule"]},"network":{"name":["cfg"]}})"},
      {"device set of two rows of a named-row group: each row goes out", kDeviceHttp, 2, "system",
       "rule ( start end )",
       [](reqtest::Bench& t) {
         // Stored out of order on purpose: row 2 before row 1, and the ends the other way round.
         // The text still has rule_1 before rule_2 and start before end, so the order of storing
         // must not show.
         t.SubInt("system", "rule", "start", 20, 2);
         t.SubInt("system", "rule", "start", 10, 1);
         t.SubInt("system", "rule", "end", 11, 1);
         t.SubInt("system", "rule", "end", 21, 2);
       },
       R"({"method":"set","system":{"rule_1":{"start":"10","end":"11"},"rule_2":{"start":"20","end":"21"}}})"},
      {"device integers: decimal text unless out-format 2; passwordNoCheck goes as password", kDeviceHttp, 2,
       "system", "count num2 passwordNoCheck",
       [](reqtest::Bench& t) {
         t.Int("system", "count", 7);
         t.Int("system", "num2", 8);
         t.Str("system", "passwordNoCheck", "pw");
       },
       R"({"method":"set","system":{"count":"7","num2":8,"password":"pw"}})"},
      {"device forward: entries in the root", kDeviceHttp, 6, "system", "count",
       [](reqtest::Bench& t) { t.Int("system", "count", 3); }, R"({"method":"forward","count":"3"})"},
      {"method type 7: the comm name is the method, entries under param", kCloudHttps, 7, "system", "count",
       [](reqtest::Bench& t) { t.Int("system", "count", 3); }, R"({"method":"system","param":{"count":3}})"},
      {"cloud call: method and params, array elements in element order", kCloudHttps, 0, "getUser", "userId list",
       [](reqtest::Bench& t) {
         // Element 1 is stored before element 0, and userId last, yet the text has userId first
         // and the list as a, b. The space in "u 1" stays as it is, since this protocol does not
         // percent-encode body texts.
         t.Str("getUser", "list", "b", 1);
         t.Str("getUser", "list", "a", 0);
         t.Str("getUser", "userId", "u 1");
       },
       R"({"method":"getUser","params":{"userId":"u 1","list":["a","b"]}})"},
      {"service call: entries and array groups in the root", kCloudHttps, 0, "svcCall", "x items",
       [](reqtest::Bench& t) {
         // The tag "q" belongs to row 1, element 0. Row 0 has no tag and still gets an empty
         // array, unlike a plain key without a value, which is left out.
         t.Int("svcCall", "x", 3);
         t.SubInt("svcCall", "items", "id", 2, 1);
         t.SubInt("svcCall", "items", "id", 1, 0);
         t.SubStr("svcCall", "items", "tags", "q", 1, 0);
       },
       R"({"x":3,"items":[{"id":1,"tags":[]},{"id":2,"tags":["q"]}]})"},
      {"root call: the null group writes its sub-keys straight in", kCloudHttps, 0, "rootCall", "r null",
       [](reqtest::Bench& t) {
         t.Str("rootCall", "r", "1");
         t.SubStr("rootCall", "null", "n1", "v");
       },
       R"({"r":"1","n1":"v"})"},
      {"log service: arrays and groups under data, plain keys in the root", kCloudHttps, 0, "activity_event",
       "k ev data1",
       [](reqtest::Bench& t) {
         // The data object comes before k in the text although k is listed first in the method
         // text.
         t.Str("activity_event", "k", "v");
         t.Str("activity_event", "ev", "e1", 0);
         t.SubStr("activity_event", "data1", "d", "z");
       },
       R"({"data":{"ev":["e1"],"data1":{"d":"z"}},"k":"v"})"},
      {"query_mobileInfo: no data member, arrays and groups not written", kCloudHttps, 0, "query_mobileInfo",
       "m arr g",
       [](reqtest::Bench& t) {
         // The value of arr is stored but never written. The check after the build still expects
         // an empty store, so values that are skipped have to be removed too.
         t.Str("query_mobileInfo", "m", "mm");
         t.Str("query_mobileInfo", "arr", "q", 0);
       },
       R"({"m":"mm"})"},
      {"msg_id protocol over HTTP: msg_id and seq", kMsgIdHttp, 0, "msgGet", "p",
       [](reqtest::Bench& t) { t.Int("msgGet", "p", 4); }, R"({"msg_id":257,"seq":9,"p":4})"},
      {"msg_id type 1 over TCP: the login number as token", kMsgIdTcp, 0, "msgTok", "",
       [](reqtest::Bench& t) { t.engine()->SetLoginNumber(77); }, R"({"msg_id":258,"token":77})"},
      {"msg_id type 1 over HTTP: seq and the token text", kMsgIdHttp, 0, "msgTok", "",
       [](reqtest::Bench& t) { t.engine()->SetToken("abc"); }, R"({"msg_id":258,"seq":9,"token":"abc"})"},
      {"value forms: names, JSON booleans, out-of-range names empty, addresses, exact 64-bit, embedded JSON",
       kCloudHttps, 0, "valComm", "flag jb mode ip mac big bigText json",
       [](reqtest::Bench& t) {
         // Flag 1 gives the name "on", while jb 0 gives a bare false. Mode 5 lies beyond the names
         // and gives an empty text. The address is read from the high byte down: C0 A8 01 02 is
         // 192.168.1.2. The value of big is 2^53 + 1, which a double cannot hold, so a writer that
         // passed it through a double would send 9007199254740992.
         t.Int("valComm", "flag", 1);
         t.Int("valComm", "jb", 0);
         t.Int("valComm", "mode", 5);
         t.Int("valComm", "ip", (int)0xC0A80102u);
         t.Long("valComm", "mac", 0x0011223344AALL);
         t.Long("valComm", "big", 9007199254740993LL);
         t.Long("valComm", "bigText", -123);
         t.Str("valComm", "json", "{\"a\":[1,2]}");
       },
       R"({"method":"valComm","params":{"flag":"on","jb":false,"mode":"","ip":"192.168.1.2",)"
       R"("mac":"00-11-22-33-44-AA","big":9007199254740993,"bigText":"-123","json":{"a":[1,2]}}})"},
      {"tables: rows of an array group, named rows wrapped by the entry name", kCloudHttps, 0, "tableComm",
       "tbl ntbl",
       [](reqtest::Bench& t) {
         // Row 1 has no nm, so its object holds only the id. For the named rows the wrapper is
         // built from the entry name and the instance, ntbl_2, and not from the group name nrows.
         t.SubInt("tableComm", "rows", "id", 2, 1);
         t.SubInt("tableComm", "rows", "id", 1, 0);
         t.SubStr("tableComm", "rows", "nm", "a", 0);
         t.SubInt("tableComm", "nrows", "v", 5, 2);
       },
       R"({"method":"tableComm","params":{"rows":[{"id":1,"nm":"a"},{"id":2}],"ntbl_2":{"v":5}}})"},
      {"ring channel: request wrapper with seq; entries of a device comm in the root", kRingChannel, 2, "system",
       "count", [](reqtest::Bench& t) { t.Int("system", "count", 7); },
       R"({"type":"request","seq":9,"params":{"method":"set","count":7}})"},
      {"a value missing for a listed key writes nothing", kCloudHttps, 0, "getUser", "userId", nullptr,
       R"({"method":"getUser","params":{}})"},
  };
  for (const BodyCase& c : cases) {
    SCOPED_TRACE(c.title);
    // Needed per case because the protocol differs between cases and the bench is reused.
    b.Reset(c.protocol);
    ASSERT_EQ(0, b.Method(c.methodType, c.comm, c.text));
    if (c.set) c.set(b);
    EXPECT_EQ(c.expected, Build());
    // Has to follow Build, since building is what takes the values out of the store.
    EXPECT_EQ(0, b.Stored()) << "request values left after the body was made";
  }
}

TEST_F(RequestBodyTest, PasswordOutFormatGoesThroughTheKeyedEncoder) {
  b.Reset(kCloudHttps);
  ASSERT_EQ(0, b.Method(0, "login", "username password"));
  b.Str("login", "username", "me");
  b.Str("login", "password", "secret1");
  char encoded[64];
  ASSERT_EQ(0, EncodePasswordText("secret1", encoded));
  // The expected text is built with cJSON because the encoded password is only known at run time;
  // the printer then escapes any character that needs it.
  cJSON* expected = cJSON_CreateObject();
  cJSON_AddStringToObject(expected, "method", "login");
  cJSON* params = cJSON_AddObjectToObject(expected, "params");
  cJSON_AddStringToObject(params, "username", "me");
  cJSON_AddStringToObject(params, "password", encoded);
  char* text = cJSON_PrintUnformatted(expected);
  EXPECT_EQ(std::string(text), Build());
  cJSON_free(text);
  // Frees params as well, which belongs to the root once added; the printed text is a separate
  // allocation.
  cJSON_Delete(expected);
}

TEST_F(RequestBodyTest, PushFramesCarryLengthAndIdExceptForPushComms) {
  struct {
    const char* comm;
    const char* json;
  } cases[] = {
      {"pushMsg", R"({"msg":"hi"})"},
      {"push", R"({"msg":"hi"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.comm);
    b.Reset(kCloudHttps);
    ASSERT_EQ(0, b.Method(0, c.comm, "msg"));
    b.method()->push = 1;
    b.Str(c.comm, "msg", "hi");
    ASSERT_EQ(0, CreateJSONRoot(b.buffer(), b.method(), b.engine()));
    // Read as unsigned, because a length byte above 127 would turn negative in a signed char and
    // spoil the sum.
    const unsigned char* buf = (const unsigned char*)b.buffer();
    size_t n = strlen(c.json);
    // The length is big-endian and counts the JSON without its own two bytes: {"msg":"hi"} has 12
    // characters, so the bytes are 0 and 12, and RequestTextLength below gives 14.
    EXPECT_EQ(n, ((size_t)buf[0] << 8) | buf[1]);
    EXPECT_EQ(std::string(c.json), std::string((const char*)buf + 2));
    EXPECT_EQ((int)n + 2, RequestTextLength(b.buffer(), b.method(), b.engine()));
  }
  // Any other push comm carries its comm id.
  b.Reset(kCloudHttps);
  // Here the method and params envelope stays, and the id follows params as a bare number. It is
  // taken from the bench, as it is not a fixed value.
  ASSERT_EQ(0, b.Method(0, "notify", "msg"));
  b.method()->push = 1;
  b.Str("notify", "msg", "hi");
  ASSERT_EQ(0, CreateJSONRoot(b.buffer(), b.method(), b.engine()));
  std::string expected = R"({"method":"notify","params":{"msg":"hi"},"id":)" + std::to_string(b.id()) + "}";
  EXPECT_EQ(expected, std::string(b.buffer() + 2));

  // On the ring channel a push is a notification.
  b.Reset(kRingChannel);
  ASSERT_EQ(0, b.Method(0, "pushMsg", "msg"));
  b.method()->push = 1;
  b.Str("pushMsg", "msg", "x");
  ASSERT_EQ(0, CreateJSONRoot(b.buffer(), b.method(), b.engine()));
  // Compared from the first byte: a ring notification has no length prefix, and no seq either,
  // unlike the ring request in the table above.
  EXPECT_STREQ(R"({"type":"notification","params":{"msg":"x"}})", b.buffer());
}

TEST_F(RequestBodyTest, HeartbeatIsTheOneByteFrame) {
  b.Reset(kCloudHttps);
  ASSERT_EQ(0, b.Method(0, "heartbeat", ""));
  b.method()->push = 1;
  ASSERT_EQ(0, CreateJSONRoot(b.buffer(), b.method(), b.engine()));
  // Compared as bytes because the frame starts with a zero, which would end a string comparison at
  // once. The frame is length 1 followed by H, three bytes in total.
  EXPECT_EQ(0, memcmp(b.buffer(), "\x00\x01H", 3));
  EXPECT_EQ(3, RequestTextLength(b.buffer(), b.method(), b.engine()));
}

TEST_F(RequestBodyTest, FailuresLeaveTheValuesAndPlaceNothing) {
  // Only device comms combine.
  b.Reset(kCloudHttps);
  ASSERT_EQ(0, b.Method(0, "getUser", "userId [system count"));
  b.Str("getUser", "userId", "u");
  // A marker text: if it is still there after the call, the failed build has not written to the
  // buffer.
  strcpy(b.buffer(), "previous");
  EXPECT_EQ(-1, CreateJSONRoot(b.buffer(), b.method(), b.engine()));
  EXPECT_STREQ("previous", b.buffer());
  // The stored value survives the failure; only a successful build removes it.
  EXPECT_EQ(1, b.Stored());

  // A device comm followed by a cloud call does not combine either.
  b.Reset(kDeviceHttp);
  ASSERT_EQ(0, b.Method(1, "system", "count [getUser userId"));
  EXPECT_EQ(-1, CreateJSONRoot(b.buffer(), b.method(), b.engine()));

  // A method without comms.
  b.Reset(kCloudHttps);
  // Reset without a following Method leaves no comm to build from.
  EXPECT_EQ(-1, CreateJSONRoot(b.buffer(), b.method(), b.engine()));

  // A text that does not fit the buffer is not placed, not even in part.
  // {"method":"getUser","params":{"userId":"..."}} and ,"id":NNNN for a push.
  const size_t kPlain = 43;
  // The 43 characters of the plain envelope plus 10 for the id member, which holds only while the
  // comm id has four digits. An id of another width would shift the push limits below.
  const size_t kPushed = 53;
  struct {
    int push;
    // Two pairs, each the longest userId that fits and one character more. Plain: 32724 + 43 =
    // 32767 fits and 32768 does not. Push: 32712 + 53 = 32765, and the two length bytes bring it
    // to 32767.
    size_t length;
  } sizes[] = {{0, 32767 - kPlain}, {0, 32768 - kPlain}, {1, 32765 - kPushed}, {1, 32766 - kPushed}};
  for (const auto& c : sizes) {
    SCOPED_TRACE(c.length);
    b.Reset(kCloudHttps);
    ASSERT_EQ(0, b.Method(0, "getUser", "userId"));
    b.method()->push = c.push;
    // The letter x needs no JSON escape, so each character adds exactly one to the text.
    std::string big(c.length, 'x');
    b.Str("getUser", "userId", big.c_str());
    strcpy(b.buffer(), "previous");
    int rc = CreateJSONRoot(b.buffer(), b.method(), b.engine());
    bool fits = (c.push == 0 && c.length == 32767 - kPlain) || (c.push == 1 && c.length == 32765 - kPushed);
    if (fits) {
      EXPECT_EQ(0, rc);
      // Both fitting cases reach the same total, since the length of a push includes its two
      // prefix bytes.
      EXPECT_EQ(32767, RequestTextLength(b.buffer(), b.method(), b.engine()));
    } else {
      EXPECT_EQ(-1, rc);
      EXPECT_STREQ("previous", b.buffer());
    }
  }
}

TEST_F(RequestBodyTest, EmbeddedTextThatIsNotJsonIsNotSent) {
  b.Reset(kCloudHttps);
  ASSERT_EQ(0, b.Method(0, "valComm", "json flag"));
  // Text that does not parse drops only its own key: the build still succeeds and the flag listed
  // after it is sent.
  b.Str("valComm", "json", "{broken");
  b.Int("valComm", "flag", 0);
  EXPECT_EQ(R"({"method":"valComm","params":{"flag":"off"}})", Build());
}

TEST_F(RequestBodyTest, ValuesNotListedAreRemovedWithTheBody) {
  b.Reset(kCloudHttps);
  ASSERT_EQ(0, b.Method(0, "getUser", "userId"));
  b.Str("getUser", "userId", "u");
  // The method text lists only userId, so this element is not written, but it must not stay behind
  // in the store once the body is made.
  b.Str("getUser", "list", "stray", 0);
  EXPECT_EQ(R"({"method":"getUser","params":{"userId":"u"}})", Build());
  EXPECT_EQ(0, b.Stored());
}

TEST_F(RequestBodyTest, WriteEntryJsonAndGetValueRefuseUnknownEntries) {
  b.Reset(kCloudHttps);
  Tag bad = {0, 99, -1, -1, -1, -1, -1};
  cJSON* obj = cJSON_CreateObject();
  // An unknown entry is refused with -1. The object still belongs to the caller afterwards, so the
  // test deletes it.
  EXPECT_EQ(-1, WriteEntryJson(b.id(), &bad, obj, b.engine()));
  cJSON_Delete(obj);
  std::string s;
  EXPECT_EQ(-1, GetValue(b.id(), &bad, &s, b.engine()));
  Tag t = b.KeyTag("queryDevice", "id");
  // A known entry without a stored value returns 1, which keeps "nothing there" apart from the -1
  // of an unknown entry.
  EXPECT_EQ(1, GetValue(b.id(), &t, &s, b.engine()));
  b.Str("queryDevice", "id", "first");
  // Stored twice under one key. A single GetValue must leave the store empty, so reading takes the
  // value out and no earlier setting remains.
  b.Str("queryDevice", "id", "second");
  EXPECT_EQ(0, GetValue(b.id(), &t, &s, b.engine()));
  EXPECT_EQ(0, b.Stored());
}

TEST_F(RequestBodyTest, QueryStrings) {
  struct {
    const char* title;
    int protocol;
    std::function<void(reqtest::Bench&)> set;
    const char* expected;
  } cases[] = {
      {"values percent-encoded as query components; arrays and missing keys left out", kCloudHttps,
       [](reqtest::Bench& t) {
         // Left unencoded, the & would start a new pair. The array element is stored but does not
         // appear in the result.
         t.Str("queryDevice", "id", "a b&c=d");
         t.Int("queryDevice", "flag", 1);
         t.Str("queryDevice", "arr", "x", 0);
       },
       "?id=a%20b%26c%3dd&flag=true"},
      {"device API texts are encoded once", kDeviceHttp,
       [](reqtest::Bench& t) {
         // Name is stored first but id leads the query, as in the method text. Encoding twice
         // would turn the space into %2520 instead of %20.
         t.Str("queryDevice", "name", "a b");
         t.Str("queryDevice", "id", "1");
       },
       "?id=1&name=a%20b"},
      {"no values: empty", kCloudHttps, nullptr, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    b.Reset(c.protocol);
    ASSERT_EQ(0, b.Method(9, "queryDevice", "id name flag arr"));
    if (c.set) c.set(b);
    // A leftover text shows that the result is replaced, not appended to, even when there are no
    // values and it must become empty.
    std::string q = "stale";
    EXPECT_EQ(0, CreateQueryString(b.method(), &q, b.engine()));
    EXPECT_EQ(c.expected, q);
  }
}

TEST_F(RequestBodyTest, BodiesOfTwoThreadsShareTheRequestPage) {
  // A request thread stores values while the executor builds other bodies.
  b.Reset(kCloudHttps);
  ASSERT_EQ(0, b.Method(0, "getUser", "userId"));
  QZWCOMMUNICATION* e = b.engine();
  Tag tag = b.KeyTag("getUser", "userId");
  // The threads share only the engine with its request page, and the model, which they just read.
  // Each has its own method copy, buffer and counter, so any data race would lie in the shared
  // engine.
  auto run = [e, tag](const CommMethod* model, int firstId, int* built) {
    std::unique_ptr<CommMethod> m(new CommMethod(*model));
    std::unique_ptr<char[]> buffer(new char[QZWCOMM_BUFFER_SIZE]);
    for (int i = 0; i < 200; ++i) {
      // The ids run from 100000 to 100199 in one thread and from 200000 to 200199 in the other.
      // They never meet, so a body can only find the value its own thread stored.
      m->iCommID = firstId + i;
      e->requestPage.PutString(m->iCommID, "u", &tag);
      if (CreateJSONRoot(buffer.get(), m.get(), e) == 0 &&
          strcmp(buffer.get(), R"({"method":"getUser","params":{"userId":"u"}})") == 0) {
        // A plain int is enough: one thread writes it, and the test reads it only after the join.
        ++*built;
      }
    }
  };
  int builtA = 0, builtB = 0;
  std::thread a(run, b.method(), 100000, &builtA);
  std::thread c(run, b.method(), 200000, &builtB);
  a.join();
  c.join();
  EXPECT_EQ(200, builtA);
  EXPECT_EQ(200, builtB);
}

}  // namespace
