// orvex-test-label: tsan
// The local server's utility requests against a scripted HTTPS responder:
// the builders' checks (nothing queued on a refusal), the request bodies
// in their edge forms, and the reply parsers with replies the real server
// does not send (no isDefault, a range without its end, null or missing
// result, a second read).
#include <gtest/gtest.h>
#include "engine/comm/qzwcomm.h"

#include <cjson/cJSON.h>

#include <string>
#include <vector>

#include "engine/comm/comm_builtin_tables.h"
#include "engine/comm/comm_config.h"
#include "engine/requests/app_update/qzwcommhlvms.h"
#include "tests/engine/comm/qzwcomm_e2e_kit.h"
#include "tests/engine/requests/request_test_fixture.h"
#include "tests/kit/peers/http_responder.h"
#include "tests/kit/peers/test_pki.h"

namespace {

// The builders put this id into the request path unchanged. It has none of the characters that the
// refusal test below shows to be rejected.
const char kVms[] = "7f3a9c1e6b2d4f80a5c7e9b1d3f5a7c9";

using reqtest::Json;

// One responder answers any path with reply_, so a test chooses the server's behaviour by setting
// that string before it queues a request.
class VmsUtilityTest : public reqtest::LoopbackTlsTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, CommLoadBuiltinConfig("cloud", COMM_LANG_EN_US, &schema_));
    http_.OnAny([this](const kit::HttpRequestSeen&) { return Json(reply_); });
    int port = http_.StartTls(kit::TestPki::Shared().MakeLeaf("local.test", {"IP:127.0.0.1"}));
    ASSERT_GT(port, 0);
    // The object is created here and not as a plain member because its port is known only once the
    // responder listens.
    vms_.reset(new QZWCOMMHLVMS(&schema_, "127.0.0.1", port));
  }
  // Runs the engine until the result of id arrives; its error code.
  int Result(int id) {
    // Zero is rejected as well as a negative code, so a builder that returned 0 without queueing
    // would be noticed.
    EXPECT_GT(id, 0);
    return reqtest::RunToResult(vms_->GetComm(), &q_, id);
  }
  // Sends one request, lets it be answered with the given reply and returns the record as the
  // parser left it. The parser's own return value goes to parsed.
  QZWDiscoverConfig_s Read(const std::string& reply, int* parsed) {
    reply_ = reply;
    int id = vms_->GetDiscoverConfig(kVms, &q_.q);
    EXPECT_EQ(0, Result(id));
    QZWDiscoverConfig_s c;
    // These starting values differ from what the tests expect, so a field that the parser forgets
    // to set shows up as 77, a 9 or a wrong flag.
    c.errorCode = 77;
    c.isDefault = 0;
    c.starts = {9, 9};
    c.ends = {9};
    *parsed = vms_->OnGetDiscoverConfig(id, &c);
    // Kept so that a test can read the same reply a second time.
    lastId_ = id;
    return c;
  }
  std::string LastBody() { return http_.Requests().back().body; }

  CommConfig schema_;
  kit::HttpResponder http_;
  // The body test relies on this default, as it looks at requests only and never sets a reply.
  std::string reply_ = R"({"errorCode":0})";
  // Declared after schema_, whose address it was given, so it is destroyed first.
  std::unique_ptr<QZWCOMMHLVMS> vms_;
  e2e::Queue q_;
  int lastId_ = 0;
};

TEST_F(VmsUtilityTest, BuildersRefuseWhatTheyCannotSendAndQueueNothing) {
  // The letter itself is allowed, so only the length of 128 can be the reason for the refusal.
  const std::string longId(128, 'a');
  // A slash, a question mark or a percent sign would change the meaning of the path that the id is
  // placed in.
  const char* ids[] = {nullptr, "", "a/b", "../x", "a?b=1", "a%2f", longId.c_str()};
  for (const char* id : ids) {
    EXPECT_EQ(-7, vms_->GetDiscoverConfig(id, &q_.q)) << (id ? id : "null");
    // The other arguments are valid in these calls, so -7 must come from the id.
    EXPECT_EQ(-7, vms_->SetDownloadPath(id, true, "", &q_.q));
    EXPECT_EQ(-7, vms_->MessageForward(id, true, "web", "windowMode", &q_.q));
    EXPECT_EQ(-7, vms_->SetDiscoverConfig(id, true, {}, {}, &q_.q));
  }
  // A range without its end names no range.
  EXPECT_EQ(-7, vms_->SetDiscoverConfig(kVms, false, {1, 5}, {2}, &q_.q));
  // Values outside the schema's rules: the setter's own code.
  EXPECT_LT(vms_->SetDiscoverConfig(kVms, false, {-1}, {2}, &q_.q), 0);
  EXPECT_LT(vms_->MessageForward(kVms, true, "", "windowMode", &q_.q), 0);
  EXPECT_LT(vms_->SetDownloadPath(kVms, false, std::string(600, 'f').c_str(), &q_.q), 0);
  // Without these passes the two zero counts would prove little: a request queued by mistake needs
  // the engine to run before it can reach the responder.
  e2e::TickPasses(vms_->GetComm(), 20);
  EXPECT_EQ(0, q_.Count());
  EXPECT_EQ(0u, http_.RequestCount());
}

TEST_F(VmsUtilityTest, BodiesInTheirEdgeForms) {
  struct Case {
    // The builder is stored and not called here, so each request is sent in its own turn of the
    // loop and is the newest one when it is checked.
    std::function<int()> build;
    std::string path;
    std::string body;
  } cases[] = {
      {[&] { return vms_->SetDiscoverConfig(kVms, true, {}, {}, &q_.q); },
       "/api/v1/utility/" + std::string(kVms) + "/devices/setDiscoverConfig", R"({"isDefault":true,"segmentList":[]})"},
      {[&] { return vms_->SetDiscoverConfig(kVms, false, {4294967040}, {4294967295}, &q_.q); },
       "/api/v1/utility/" + std::string(kVms) + "/devices/setDiscoverConfig",
       R"({"isDefault":false,"segmentList":[{"start":4294967040,"end":4294967295}]})"},
      {[&] { return vms_->MessageForward(kVms, false, "web", "windowMode", &q_.q); },
       "/api/v1/utility/" + std::string(kVms) + "/messageForward",
       R"({"message":{"openModal":false},"messageTo":"web","messageType":"windowMode"})"},
      {[&] { return vms_->SetDownloadPath(kVms, true, "", &q_.q); },
       "/api/v1/utility/" + std::string(kVms) + "/devices/setDownloadPath", R"({"isDefault":true,"downloadPath":""})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(0, Result(c.build())) << c.body;
    ASSERT_GT(http_.RequestCount(), 0u);
    kit::HttpRequestSeen seen = http_.Requests().back();
    EXPECT_EQ("POST", seen.method);
    EXPECT_EQ(c.path, seen.path);
    // The text is compared as a whole, which fixes the key order and the lack of spaces. It also
    // shows that 4294967295, the largest unsigned 32-bit value, is written in plain digits,
    // neither negative nor with an exponent.
    EXPECT_EQ(c.body, seen.body);
    EXPECT_EQ(std::to_string(seen.body.size()), seen.Header("Content-Length"));
  }
}

TEST_F(VmsUtilityTest, ScopeRepliesInTheirEdgeForms) {
  struct Case {
    const char* reply;
    int parsed;
    int32_t errorCode, isDefault;
    // The lists can differ in length. For {"start":1},{"start":5,"end":6} they are {1, 5} and {6},
    // so equal indexes do not always belong to the same range.
    std::vector<int64_t> starts, ends;
  } cases[] = {
      {R"({"errorCode":0,"result":{"segmentList":[{"start":1,"end":2}]}})", 0, 0, 1, {1}, {2}},
      {R"({"errorCode":0,"result":{"isDefault":false,"segmentList":[{"start":1},{"start":5,"end":6}]}})", 0, 0, 0,
       {1, 5}, {6}},
      {R"({"errorCode":0,"result":{"isDefault":0,"segmentList":[{"start":"7","end":3000000000.9}]}})", 0, 0, 0,
       {7}, {3000000000}},
      {R"({"errorCode":0,"result":{"isDefault":true,"segmentList":{"start":1}}})", 0, 0, 1, {}, {}},
      {R"({"errorCode":0,"result":null})", -1, 0, 1, {}, {}},
      {R"({"errorCode":0})", -1, 0, 1, {}, {}},
      {R"({"errorCode":0,"result":"not json"})", 0, 0, 1, {}, {}},
  };
  for (const Case& c : cases) {
    int parsed = 0;
    QZWDiscoverConfig_s got = Read(c.reply, &parsed);
    // A null or missing "result" fails with -1, but a "result" that is a string with no JSON in it
    // returns 0 with the defaults.
    EXPECT_EQ(c.parsed, parsed) << c.reply;
    EXPECT_EQ(c.errorCode, got.errorCode) << c.reply;
    // A missing flag counts as 1, while both false and the number 0 give 0.
    EXPECT_EQ(c.isDefault, got.isDefault) << c.reply;
    // The string "7" is read as 7, and 3000000000.9 loses its fraction. That value does not fit a
    // signed 32-bit integer, which is why the lists hold int64_t.
    EXPECT_EQ(c.starts, got.starts) << c.reply;
    EXPECT_EQ(c.ends, got.ends) << c.reply;
  }
  // A reply is read once: the second read finds nothing.
  int parsed = 0;
  Read(R"({"errorCode":0,"result":{"isDefault":false,"segmentList":[{"start":1,"end":2}]}})", &parsed);
  QZWDiscoverConfig_s again;
  again.isDefault = 0;
  // The old content makes the check meaningful: a failed read must still empty the lists and set
  // the flag back to 1.
  again.starts = {3};
  EXPECT_EQ(-1, vms_->OnGetDiscoverConfig(lastId_, &again));
  EXPECT_TRUE(again.starts.empty());
  EXPECT_EQ(1, again.isDefault);
}

TEST_F(VmsUtilityTest, SetAndForwardRepliesKeepTheServersCode) {
  reply_ = R"({"errorCode":-80423,"msg":"too many"})";
  int id = vms_->SetDiscoverConfig(kVms, false, {1}, {3000}, &q_.q);
  EXPECT_EQ(0, Result(id));
  int32_t cell = 5;
  // The return value only says that the read worked. The server's code goes into the cell, so
  // -80423 arrives there beside a return of 0.
  EXPECT_EQ(0, vms_->OnSetDiscoverConfig(id, &cell));
  EXPECT_EQ(-80423, cell);

  reply_ = R"({"errorCode":-5})";
  id = vms_->MessageForward(kVms, true, "web", "windowMode", &q_.q);
  EXPECT_EQ(0, Result(id));
  // This reader has no cell and returns the server's code itself, so its result must not be tested
  // like those of the two setters' readers.
  EXPECT_EQ(-5, vms_->OnMessageForward(id));

  reply_ = R"({"msg":"no code"})";
  id = vms_->SetDownloadPath(kVms, false, "/srv/cams", &q_.q);
  EXPECT_EQ(0, Result(id));
  cell = 5;
  // A reply without a code still returns 0, so a caller has to give the cell a starting value to
  // notice that nothing came.
  EXPECT_EQ(0, vms_->OnSetDownloadPath(id, &cell));
  EXPECT_EQ(5, cell);  // nothing to read: left as it was
}

}  // namespace
