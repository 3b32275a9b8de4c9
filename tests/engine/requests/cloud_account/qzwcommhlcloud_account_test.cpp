// orvex-test-label: tsan
// The sign-in and the classic account requests end to end over HTTPS
// against a loopback responder: where the login's session is read from, the
// logout that names the account, each account builder's body, and the two
// account replies that are read.
#include <gtest/gtest.h>
#include <string.h>

#include <cjson/cJSON.h>

#include <functional>
#include <string>

#include "engine/comm/comm_builtin_tables.h"
#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "tests/engine/comm/qzwcomm_e2e_kit.h"
#include "tests/engine/requests/request_test_fixture.h"
#include "tests/kit/peers/http_responder.h"
#include "tests/kit/peers/test_pki.h"

namespace {

using reqtest::Json;

// Owns the parsed tree, so pointers got from Params are valid only while this object lives, and a
// copy would delete the tree twice. A body that is not JSON leaves root null, which the cJSON
// getters and cJSON_Delete accept; its members then read as "<absent>".
struct AccountBody {
  explicit AccountBody(const std::string& text) : root(cJSON_Parse(text.c_str())) {}
  ~AccountBody() { cJSON_Delete(root); }
  const cJSON* Params() const { return cJSON_GetObjectItemCaseSensitive(root, "params"); }
  cJSON* root;
};

// A member as text: strings as they are, numbers in decimal.
std::string AccountValueOf(const cJSON* object, const char* key) {
  // Booleans, objects and null also end as "<absent>". A member sent as an empty string gives "",
  // so the two can be told apart.
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
  if (cJSON_IsString(item)) return item->valuestring;
  if (cJSON_IsNumber(item)) return std::to_string(item->valueint);
  return "<absent>";
}

class CloudAccountTest : public reqtest::CannedReplyTlsTest {
 protected:
  void SetUp() override { StartCanned("cloud", "cloud.test"); }
  // Builds every answer from reply_ and cookie_, so a test has to set both before it issues the
  // request. An empty cookie_ sends no Set-Cookie header at all.
  kit::HttpReply Answer() override {
    kit::HttpReply r = Json(reply_);
    if (!cookie_.empty()) r.headers.push_back({"Set-Cookie", cookie_});
    return r;
  }
  // The error code of id's result message (the peer's code in peerCode_).
  int Result(QZWCOMMHLCLOUD* cloud, int id) {
    // Two outcomes are kept apart: the return value is the engine's own verdict, peerCode_ the
    // code the cloud gave. A login refused by the cloud gives 0 and -20600, while one whose reply
    // has no usable token gives -1 and 0.
    EXPECT_GE(id, 0);
    return reqtest::RunToResult(cloud->GetComm(), &q_, id, &peerCode_);
  }
  std::string Token(QZWCOMMHLCLOUD* cloud) {
    char token[QZWCOMM_TOKEN_SIZE] = "";
    cloud->GetComm()->GetToken(token);
    return token;
  }
  std::string Csrf(QZWCOMMHLCLOUD* cloud) {
    char csrf[QZWCOMM_TOKEN_SIZE] = "";
    cloud->GetComm()->GetCsrfToken(csrf);
    return csrf;
  }
  std::string cookie_;
  int peerCode_ = 0;
};

TEST_F(CloudAccountTest, LoginTakesItsSessionFromEachFormTheReplyMayUse) {
  // The cases fix the order of the sources: a token at the root wins over one in result, and the
  // cookie serves when neither is there. The token is then the cookie's name and value together,
  // "VMS_SID=s-42", with the attributes after the first semicolon dropped. A token holding a line
  // break is rejected as if there were none.
  struct Case {
    const char* name;
    const char* reply;
    const char* cookie;
    int result;  // of the result message
    int peerCode;
    const char* token;
    const char* csrf;
    int loggedIn;
  } cases[] = {
      {"token at the root", R"({"errorCode":0,"token":"root-t","result":{"csrfToken":"c1"}})", "", 0, 0, "root-t",
       "c1", 1},
      {"token inside result", R"({"errorCode":0,"result":{"token":"res-t","csrfToken":"c2","type":"KORVATID"}})", "",
       0, 0, "res-t", "c2", 1},
      {"root wins over result", R"({"errorCode":0,"token":"root-t","result":{"token":"res-t"}})", "", 0, 0,
       "root-t", "", 1},
      {"cookie only", R"({"errorCode":0,"result":{"csrfToken":"c3"}})", "VMS_SID=s-42; Path=/; Secure", 0, 0,
       "VMS_SID=s-42", "c3", 1},
      {"no token anywhere", R"({"errorCode":0,"result":{"csrfToken":"c4"}})", "", -1, 0, "", "", 0},
      {"empty token", R"({"errorCode":0,"result":{"token":""}})", "", -1, 0, "", "", 0},
      {"token that would break a header", R"({"errorCode":0,"result":{"token":"t\r\nX-Evil: 1"}})", "", -1, 0, "",
       "", 0},
      {"refused by the cloud", R"({"errorCode":-20600,"result":{"token":"other"}})", "", 0, -20600, "", "", 0},
  };
  for (const Case& c : cases) {
    // A new object for each case, so that no session of the case before can make a failed login
    // look signed in.
    QZWCOMMHLCLOUD cloud(&schema_, "127.0.0.1", port_);
    // What an earlier session left must not survive a new sign-in.
    ASSERT_EQ(0, cloud.GetComm()->SetCsrfToken("old-csrf"));
    reply_ = c.reply;
    cookie_ = c.cookie;
    int id = cloud.Login("someone@example.test", "Secret#12345", 0, &q_.q);
    EXPECT_EQ(c.result, Result(&cloud, id)) << c.name;
    EXPECT_EQ(c.peerCode, peerCode_) << c.name;
    EXPECT_EQ(c.token, Token(&cloud)) << c.name;
    // The row without a csrfToken in its reply expects "", so the "old-csrf" set above must have
    // been cleared. A reply without a token expects "" too, although it carries "c4": a failed
    // sign-in takes neither value. After a refusal by the cloud the value is not compared.
    if (c.peerCode == 0) { EXPECT_EQ(c.csrf, Csrf(&cloud)) << c.name; }
    EXPECT_EQ(c.loggedIn, cloud.GetComm()->IsLoggedIn()) << c.name;
    // The core took the token: a reader of the reply finds none.
    std::string left;
    // Asked for every row, also the ones whose sign-in fails.
    EXPECT_NE(0, cloud.GetComm()->GetValueString(&left, "token", id, "login")) << c.name;
    // The app protocol sends every sign-in to the root, without a token.
    EXPECT_EQ("/", Last().target) << c.name;
  }
}

TEST_F(CloudAccountTest, LogoutNamesTheAccountAndEndsTheSession) {
  QZWCOMMHLCLOUD cloud(&schema_, "127.0.0.1", port_);
  // Nobody signed in: the empty name breaks the account-name rule.
  EXPECT_LT(cloud.Logout(&q_.q), 0);
  // The refusal comes before anything is sent, so the responder has counted no request yet.
  EXPECT_EQ(0u, https_.RequestCount());

  reply_ = R"({"errorCode":0,"result":{"token":"sess-1","csrfToken":"c"}})";
  ASSERT_EQ(0, Result(&cloud, cloud.Login("someone@example.test", "Secret#12345", 0, &q_.q)));
  ASSERT_EQ("sess-1", Token(&cloud));

  // A classic call of the session carries its token in the URL.
  reply_ = R"({"errorCode":0,"result":{"status":2}})";
  // Another account is named here on purpose: the logout below must still name the one that signed
  // in, not the last one mentioned in a request.
  int id = cloud.GetCloudAccountStatus("other@example.test", &q_.q);
  ASSERT_EQ(0, Result(&cloud, id));
  EXPECT_EQ("/?token=sess-1", Last().target);

  reply_ = R"({"errorCode":0})";
  // Logout is given no name; the object has to remember it from the Login above.
  id = cloud.Logout(&q_.q);
  ASSERT_EQ(0, Result(&cloud, id));
  AccountBody body(Last().body);
  EXPECT_EQ("logout", AccountValueOf(body.root, "method")) << Last().body;
  EXPECT_EQ("someone@example.test", AccountValueOf(body.Params(), "cloudUserName")) << Last().body;
  EXPECT_EQ("/?token=sess-1", Last().target);  // the logout itself still carries it
  // By the time the logout's result has been taken, the session is gone from the engine.
  EXPECT_EQ("", Token(&cloud));
  EXPECT_EQ(0, cloud.GetComm()->IsLoggedIn());
}

TEST_F(CloudAccountTest, AccountBuildersSendTheirComms) {
  QZWCOMMHLCLOUD cloud(&schema_, "127.0.0.1", port_);
  // One plain success serves all the builders, because only what they send is looked at here.
  reply_ = R"({"errorCode":0})";
  using Build = std::function<int(QZWCOMMHLCLOUD*, RecordQueue*)>;
  struct Case {
    const char* comm;
    Build build;
    std::vector<std::pair<const char*, const char*>> params;  // "<absent>" for not sent
  } cases[] = {
      {"register", [](QZWCOMMHLCLOUD* c, RecordQueue* q) { return c->Register("a@b.test", "Pass#1234", "49", q); },
       {{"email", "a@b.test"}, {"cloudPassword", "Pass#1234"}, {"countryCode", "49"}}},
      {"resendRegEmail", [](QZWCOMMHLCLOUD* c, RecordQueue* q) { return c->ResendRegEmail("a@b.test", q); },
       {{"email", "a@b.test"}}},
      {"getRegVeriCode",
       [](QZWCOMMHLCLOUD* c, RecordQueue* q) { return c->GetRegVeriCode("a@b.test", "pcTool", "uuid-1", q); },
       {{"cloudUserName", "a@b.test"}, {"accountType", "0"}, {"appType", "pcTool"}, {"terminalUUID", "uuid-1"}}},
      {"getRegVeriCode",
       [](QZWCOMMHLCLOUD* c, RecordQueue* q) { return c->GetRegVeriCode("13812345678", "pcTool", "uuid-1", q); },
       {{"cloudUserName", "13812345678"}, {"accountType", "1"}}},
      {"checkRegVeriCode", [](QZWCOMMHLCLOUD* c, RecordQueue* q) { return c->CheckRegVeriCode("a@b.test", "123456", q); },
       {{"cloudUserName", "a@b.test"}, {"veriCode", "123456"}}},
      {"getResetPasswordVeriCode",
       [](QZWCOMMHLCLOUD* c, RecordQueue* q) { return c->GetResetPasswordVeriCode("13812345678", "pcTool", "", q); },
       {{"cloudUserName", "13812345678"}, {"accountType", "1"}, {"terminalUUID", ""}}},
      {"checkResetPasswordVeriCode",
       [](QZWCOMMHLCLOUD* c, RecordQueue* q) { return c->CheckResetPasswordVeriCode("a@b.test", "ab12CD", q); },
       {{"veriCode", "ab12CD"}}},
      {"resetCloudPassword",
       [](QZWCOMMHLCLOUD* c, RecordQueue* q) { return c->ResetCloudPassword("a@b.test", "Pass#1234", "654321", q); },
       {{"cloudUserName", "a@b.test"}, {"cloudPassword", "Pass#1234"}, {"veriCode", "654321"}, {"accountType", "0"}}},
      {"getResetPasswordEmail", [](QZWCOMMHLCLOUD* c, RecordQueue* q) { return c->GetResetPasswordEmail("a@b.test", q); },
       {{"email", "a@b.test"}}},
      {"modifyCloudPassword",
       [](QZWCOMMHLCLOUD* c, RecordQueue* q) { return c->ModifyCloudPassword("a@b.test", "Old#12345", "New#12345", q); },
       {{"cloudUserName", "a@b.test"}, {"oldCloudPassword", "Old#12345"}, {"newCloudPassword", "New#12345"}}},
      {"getCloudAccountStatus", [](QZWCOMMHLCLOUD* c, RecordQueue* q) { return c->GetCloudAccountStatus("any name", q); },
       {{"cloudUserName", "any name"}}},
      {"getTerminalLoginLogs", [](QZWCOMMHLCLOUD* c, RecordQueue* q) { return c->GetTerminalLoginLogs(q); }, {}},
      {"getResetDeviceLocalPwdVC",
       [](QZWCOMMHLCLOUD* c, RecordQueue* q) { return c->GetResetDeviceLocalPwdVC("sc", "enc", "en_US", q); },
       {{"secretCode", "sc"}, {"encryptedEmail", "enc"}, {"locale", "en_US"}}},
      {"getSpecDevConfVC", [](QZWCOMMHLCLOUD* c, RecordQueue* q) { return c->GetSpecDevConfVC(q); }, {}},
  };
  for (const Case& c : cases) {
    int id = c.build(&cloud, &q_.q);
    ASSERT_GE(id, 0) << c.comm;
    // Running the request to its result first makes sure that Last() below is this builder's
    // request and not the one before.
    ASSERT_EQ(0, Result(&cloud, id)) << c.comm;
    AccountBody body(Last().body);
    EXPECT_EQ(c.comm, AccountValueOf(body.root, "method")) << Last().body;
    for (const auto& p : c.params) EXPECT_EQ(p.second, AccountValueOf(body.Params(), p.first)) << c.comm << " " << p.first;
  }
}

TEST_F(CloudAccountTest, AccountBuildersRefuseWhatTheRulesRefuseAndSendNothing) {
  QZWCOMMHLCLOUD cloud(&schema_, "127.0.0.1", port_);
  // The rules belong to the single builder, not to the type of value: "12345a" is refused as a
  // registration code here, while the test above has "ab12CD" accepted as a password-reset code
  // and "any name" accepted by the account status call.
  struct Case {
    const char* name;
    std::function<int(QZWCOMMHLCLOUD*, RecordQueue*)> build;
  } cases[] = {
      {"account name neither mail nor mobile",
       [](QZWCOMMHLCLOUD* c, RecordQueue* q) { return c->GetRegVeriCode("plainname", "pcTool", "u", q); }},
      {"account name with a blank",
       [](QZWCOMMHLCLOUD* c, RecordQueue* q) { return c->ResetCloudPassword("a b@c.test", "Pass#1234", "123456", q); }},
      {"password too short", [](QZWCOMMHLCLOUD* c, RecordQueue* q) { return c->Register("a@b.test", "P#1", "49", q); }},
      {"code not six digits",
       [](QZWCOMMHLCLOUD* c, RecordQueue* q) { return c->CheckRegVeriCode("a@b.test", "12345a", q); }},
      {"terminal id too long",
       [](QZWCOMMHLCLOUD* c, RecordQueue* q) {
         // The temporary string lives until the end of this return statement, so its pointer is
         // valid for the whole call but must not be kept after it. Its 41 characters are refused,
         // whereas an empty terminal id is accepted above.
         return c->GetResetPasswordVeriCode("a@b.test", "pcTool", std::string(41, 'u').c_str(), q);
       }},
      {"missing mail", [](QZWCOMMHLCLOUD* c, RecordQueue* q) { return c->ResendRegEmail(nullptr, q); }},
      {"greeting the schema has no comm for",
       [](QZWCOMMHLCLOUD* c, RecordQueue* q) { return c->HelloCloud("terminal-1", q); }},
      {"greeting without a terminal", [](QZWCOMMHLCLOUD* c, RecordQueue* q) { return c->HelloCloud(nullptr, q); }},
  };
  for (const Case& c : cases) {
    // A comm that the schema lacks is reported the same way as a refused value, by a negative id,
    // so callers have a single check to make.
    EXPECT_LT(c.build(&cloud, &q_.q), 0) << c.name;
  }
  EXPECT_EQ(0u, https_.RequestCount());
}

TEST_F(CloudAccountTest, AccountStatusAndLoginLogReplies) {
  QZWCOMMHLCLOUD cloud(&schema_, "127.0.0.1", port_);
  // A missing status is not an error: with an empty result, or none at all, the reader returns 0
  // and leaves the caller's variable as it was. A caller therefore has to set it beforehand to
  // tell the two apart.
  struct StatusCase {
    const char* reply;
    int want;
    int status;
  } statuses[] = {
      {R"({"errorCode":0,"result":{"status":1}})", 0, 1},
      {R"({"errorCode":0,"result":{}})", 0, 7},
      {R"({"errorCode":0})", 0, 7},
  };
  for (const StatusCase& c : statuses) {
    reply_ = c.reply;
    int id = cloud.GetCloudAccountStatus("a@b.test", &q_.q);
    ASSERT_EQ(0, Result(&cloud, id));
    // 7 occurs in no reply, so it can only be the value set here.
    int status = 7;
    EXPECT_EQ(c.want, cloud.OnGetCloudAccountStatus(id, &status)) << c.reply;
    EXPECT_EQ(c.status, status) << c.reply;
  }

  // Entries in the reply against records handed back: more than the cap, fewer than the cap, and
  // none.
  struct LogCase {
    int entries;
    int count;
  } logs[] = {{14, 10}, {3, 3}, {0, 0}};
  for (const LogCase& c : logs) {
    std::string list;
    // The index goes into both the address and the terminal id, so the checks below can tell which
    // entry landed in which record.
    for (int i = 0; i < c.entries; ++i) {
      if (i > 0) list += ",";
      list += R"({"ip":"10.0.0.)" + std::to_string(i) + R"(","loginAt":"2026-12-01","location":"here","model":"m",)" +
              R"("appType":"pcTool","terminalUUID":"uuid-)" + std::to_string(i) + R"("})";
    }
    reply_ = R"({"errorCode":0,"result":{"loginLogs":[)" + list + "]}}";
    int id = cloud.GetTerminalLoginLogs(&q_.q);
    ASSERT_EQ(0, Result(&cloud, id));
    // The reader is given no capacity, so a caller's array must have room for
    // QZW_TERMINAL_LOGIN_LOG_MAX records. The one extra record here holds a marker that a write
    // past the cap would destroy.
    QZWTerminalLoginLog_s records[QZW_TERMINAL_LOGIN_LOG_MAX + 1];
    memset(records, 0, sizeof(records));
    strcpy(records[QZW_TERMINAL_LOGIN_LOG_MAX].ip, "guard");
    // Starts at -1 so that an empty list has to write its 0.
    int count = -1;
    ASSERT_EQ(0, cloud.OnGetTerminalLoginLogs(records, &count, id));
    EXPECT_EQ(c.count, count) << c.entries;
    // With no entries, count - 1 would index in front of the array.
    if (c.count > 0) {
      EXPECT_STREQ("10.0.0.0", records[0].ip);
      EXPECT_STREQ("uuid-0", records[0].terminalUUID);
      EXPECT_STREQ("pcTool", records[c.count - 1].appType);
      EXPECT_EQ("10.0.0." + std::to_string(c.count - 1), records[c.count - 1].ip);
    }
    EXPECT_STREQ("guard", records[QZW_TERMINAL_LOGIN_LOG_MAX].ip);
  }
  // Null outputs are turned down with -1 rather than written through.
  EXPECT_EQ(-1, cloud.OnGetTerminalLoginLogs(nullptr, nullptr, 1));
}

}  // namespace
