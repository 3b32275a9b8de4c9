// orvex-test-label: tsan
// The cloud's push registration, notification and feedback requests end to
// end against the stand-in cloud's account fixture: one table of builders
// (arguments -> the params the stand-in recorded, or nothing sent) and the
// readers' records compared with the fixture's records by the keys the
// requests' reply tables give, texts cut to their rooms.
#include <gtest/gtest.h>
#include "engine/requests/cloud_account/qzwcommhlcloud.h"

#include <stdlib.h>
#include <string.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <cjson/cJSON.h>

#include "engine/comm/comm_builtin_tables.h"
#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"
#include "tests/engine/comm/qzwcomm_e2e_kit.h"
#include "tests/engine/requests/cloud_peer_suite.h"
#include "tests/engine/requests/request_test_fixture.h"
#include "tests/kit/peers/cloud_peer.h"

namespace cloudpushpeertest {

// The account is used by the Login call in SetUp and nowhere else.
const char kUser[] = "push@cloud.test";
const char kPassword[] = "Push-pass-21";

using cloudpeer::SameJson;

class CloudPushFeedbackPeerTest : public CloudPeerSuite {
 protected:
  // This empty function hides the one inherited from the base class, so no cloud is started for
  // the suite as a whole. SetUp does that for each test.
  static void SetUpTestSuite() {}
  // Each test starts from the fixture: an upload adds to what it holds.
  void SetUp() override {
    // The restart comes before the client is built, because the client is given the port of the
    // running cloud.
    RestartCloud("account");
    if (HasFatalFailure()) return;
    ASSERT_EQ(0, CommLoadBuiltinConfig("cloud", COMM_LANG_EN_US, &schema_));
    c_.reset(new QZWCOMMHLCLOUD(&schema_, "127.0.0.1", cloud_->Port("main")));
    ASSERT_EQ(0, reqtest::RunToResult(c_->GetComm(), &q_, c_->Login(kUser, kPassword, 0, &q_.q)));
  }
  int Code(int id) { return reqtest::PeerCode(c_->GetComm(), &q_, id); }
  // The fixture's record set of a name.
  static cJSON* Records(cJSON* root, const char* set) {
    // A missing level gives null, which the cJSON lookups accept and pass on. The result is
    // borrowed from root, so it must not be deleted and is valid only as long as root is.
    return cJSON_GetObjectItemCaseSensitive(cJSON_GetObjectItemCaseSensitive(root, "recordSets"), set);
  }
  // The room counts the terminating zero, so at most room - 1 bytes are kept: "abcdef" in a room
  // of 4 becomes "abc". An absent or non-string item gives an empty text. The room must be at
  // least 1, or the subtraction wraps around.
  static std::string Cut(const cJSON* item, size_t room) {
    const char* text = cJSON_GetStringValue(item);
    return std::string(text != nullptr ? text : "").substr(0, room - 1);
  }

  // The client is declared last so that it is destroyed before the queue and the configuration it
  // was given.
  CommConfig schema_;
  e2e::Queue q_;
  std::unique_ptr<QZWCOMMHLCLOUD> c_;
};

// The versionCode of -1 means no version: the registration case expects the key to be missing, not
// sent as -1.
const QZWPushRegistration_s kRegistration = {"windows", -1, "com.example.tool", "pc", "fcm", "dtok-1", "uuid-1", 1};

// Out-of-range values are not all treated alike. A badge of 12345 is lowered to 9999 and sent,
// while a feedback page of 11 is refused. For SubscribeMsg the third argument chooses the key: 0
// gives subscribeMsgType and 1 gives subscribeDeviceType.
TEST_F(CloudPushFeedbackPeerTest, EachBuilderSendsItsParamsOrNothing) {
  QZWCOMMHLCLOUD* c = c_.get();
  RecordQueue* q = &q_.q;
  // The case of 65 kinds passes this same array of two, so it relies on the count being refused
  // before any entry is read.
  const char* const types[] = {"serviceMsg", "basicMsg"};
  // The copy changes two fields to cover the opposite choices: 120 makes versionCode appear, and
  // the null token makes deviceToken disappear from the params.
  QZWPushRegistration_s versioned = kRegistration;
  versioned.versionCode = 120;
  versioned.deviceToken = nullptr;
  const QZWFeedbackUpload_s full = {"tool", "It works", "C100", "1.0", "5.2.1", "13800000000", "windows", "10", "3.1"};
  // Empty and null optional texts are mixed on purpose, as both must leave their key out of the
  // params.
  const QZWFeedbackUpload_s bare = {"tool", "It works", "C100", "1.0", "5.2.1", "", "", nullptr, ""};
  // The number has 12 digits, one more than the 11 in the accepted case above.
  const QZWFeedbackUpload_s badPhone = {"tool", "It works", "C100", "1.0", "5.2.1", "138000000001", "", "", ""};
  // "" params: refused, nothing sent.
  const std::vector<cloudpeer::BuilderCase> cases = {
      {"the push token",
       [&] { return c->GetPushToken("term-1", "app-1", "3.1", "301", "windows", "10", "2", "sig-1", q); },
       "getPushToken",
       R"({"termId":"term-1","appId":"app-1","appVer":"3.1","appVersionCode":"301","osType":"windows","osVer":"10",)"
       R"("protocolVersion":"2","signature":"sig-1"})"},
      {"the push registration without a version", [&] { return c->PostPushInfo(&kRegistration, q); }, "postPushInfo",
       R"({"mobileType":"windows","appPackageName":"com.example.tool","pushType":"fcm","deviceToken":"dtok-1",)"
       R"("terminalUUID":"uuid-1","appType":"pc","needBadge":1})"},
      {"the push registration with a version and no device token", [&] { return c->PostPushInfo(&versioned, q); },
       "postPushInfo",
       R"({"mobileType":"windows","versionCode":120,"appPackageName":"com.example.tool","pushType":"fcm",)"
       R"("terminalUUID":"uuid-1","appType":"pc","needBadge":1})"},
      {"message kinds", [&] { return c->SubscribeMsg(types, 2, 0, 0, q); }, "subscribeMsg",
       R"({"subscribeMsgType":["serviceMsg","basicMsg"]})"},
      {"device kinds", [&] { return c->SubscribeMsg(types, 1, 1, 0, q); }, "subscribeMsg",
       R"({"subscribeDeviceType":["serviceMsg"]})"},
      {"the app's message kinds", [&] { return c->SubscribeAppMsg(types, 2, &kRegistration, 0, q); }, "subscribeAppMsg",
       R"({"terminalUUID":"uuid-1","mobileType":"windows","deviceToken":"dtok-1","appType":"pc","pushType":"fcm",)"
       R"("msgTypes":["serviceMsg","basicMsg"]})"},
      {"a badge above its cap", [&] { return c->SetBadge(&kRegistration, 12345, q); }, "setBadge",
       R"({"terminalUUID":"uuid-1","mobileType":"windows","appType":"pc","deviceToken":"dtok-1","badge":9999})"},
      {"the newest notifications", [&] { return c->GetNotificationByPage(-1, 0, 1024, &kRegistration, types, 1, q); },
       "getNotificationByPage",
       R"({"indexTime":-1,"direction":"desc","limit":1024,"terminalUUID":"uuid-1","mobileType":"windows",)"
       R"("deviceToken":"dtok-1","appType":"pc","msgTypes":["serviceMsg"]})"},
      {"a feedback with every text", [&] { return c->UploadFeedback(&full, q); }, "uploadFeedback",
       R"({"appName":"tool","msg":"It works","deviceModel":"C100","deviceHwVer":"1.0","fwVer":"5.2.1",)"
       R"("phoneNumber":"13800000000","platform":"windows","platformVer":"10","appVer":"3.1"})"},
      {"a feedback without the optional texts", [&] { return c->UploadFeedback(&bare, q); }, "uploadFeedback",
       R"({"appName":"tool","msg":"It works","deviceModel":"C100","deviceHwVer":"1.0","fwVer":"5.2.1"})"},
      {"the feedback", [&] { return c->FetchFeedback("tool", 0, 10, 1, q); }, "fetchFeedback",
       R"({"appName":"tool","start":0,"limit":10,"backward":1})"},
      {"unread feedback", [&] { return c->CheckUnreadFeedback("tool", q); }, "checkUnreadFeedback",
       R"({"appName":"tool"})"},
      {"a phone number of 12", [&] { return c->UploadFeedback(&badPhone, q); }, "uploadFeedback", ""},
      {"a feedback page above 10", [&] { return c->FetchFeedback("tool", 0, 11, 1, q); }, "fetchFeedback", ""},
      {"65 message kinds", [&] { return c->SubscribeMsg(types, 65, 0, 0, q); }, "subscribeMsg", ""},
  };
  // The last two arguments are a request known to be accepted and its name, the same one that has
  // its own row in the table.
  cloudpeer::ExpectBuilderCases(
      *cloud_, cases, [&](int id) { return Code(id); }, [&] { return c->CheckUnreadFeedback("tool", q); },
      "checkUnreadFeedback");
}

TEST_F(CloudPushFeedbackPeerTest, TheFeedbackIsReadPageByPageAsTheFixtureHoldsIt) {
  // This tree is the test's own copy of what the cloud was started with, so the comparison does
  // not go through the client.
  cJSON* root = cJSON_Parse(kit::CloudPeer::FixtureText("account").c_str());
  const cJSON* records = Records(root, "feedback");
  const int total = cJSON_GetArraySize(records);
  // The number is fixed because the page starts below depend on it: 11 records make one full page
  // of 10 and a second page of 1. A fixture with more records needs more starts.
  ASSERT_EQ(11, total);
  int read = 0;
  // The backward argument is 0 in these calls, so the records come in fixture order.
  for (int start : {0, 10}) {
    int id = c_->FetchFeedback("tool", start, 10, 0, &q_.q);
    ASSERT_EQ(0, Code(id));
    QZWFeedbackMessage_s page[10];
    // The marker makes a count that was not written differ from an empty page.
    int count = -1;
    ASSERT_EQ(0, c_->OnFetchFeedback(id, page, 10, &count));
    for (int i = 0; i < count; ++i, ++read) {
      // The position within the page is turned back into a fixture index: on the second page,
      // start 10 and i 0 give record 10.
      const cJSON* r = cJSON_GetArrayItem(records, start + i);
      EXPECT_EQ(std::string(page[i].msg), Cut(cJSON_GetObjectItemCaseSensitive(r, "msg"), QZW_FEEDBACK_TEXT_SIZE));
      // The fixture has to give every record a from item and a time text, since both are used
      // without a null check.
      EXPECT_EQ(page[i].from, cJSON_GetObjectItemCaseSensitive(r, "from")->valueint);
      const char* time = cJSON_GetStringValue(cJSON_GetObjectItemCaseSensitive(r, "time"));
      // Decimal, or hexadecimal after "0x".
      EXPECT_EQ(page[i].time, strtoll(time, nullptr, strncmp(time, "0x", 2) == 0 ? 16 : 10)) << time;
    }
  }
  // Without this total, a page that came back empty would skip the inner loop and pass unnoticed.
  EXPECT_EQ(total, read);
  // A caller's room of 3 takes 3.
  int id = c_->FetchFeedback("tool", 0, 10, 0, &q_.q);
  ASSERT_EQ(0, Code(id));
  QZWFeedbackMessage_s room[4];
  // The fill pattern marks memory the parser has not touched. Only three of the four records are
  // offered, so the fourth must still hold 0x5a afterwards.
  memset(room, 0x5a, sizeof(room));
  int count = 0;
  ASSERT_EQ(0, c_->OnFetchFeedback(id, room, 3, &count));
  EXPECT_EQ(3, count);
  EXPECT_EQ(0x5a, (unsigned char)room[3].msg[0]);
  // The fixture accounts for the single unread message expected below.
  id = c_->CheckUnreadFeedback("tool", &q_.q);
  ASSERT_EQ(0, Code(id));
  int unread = -1;
  EXPECT_EQ(0, c_->OnCheckUnreadFeedback(id, &unread));
  EXPECT_EQ(1, unread);
  cJSON_Delete(root);
}

TEST_F(CloudPushFeedbackPeerTest, TheNotificationsAndThePushTokenAreReadAsTheFixtureHoldsThem) {
  cJSON* root = cJSON_Parse(kit::CloudPeer::FixtureText("account").c_str());
  const cJSON* records = Records(root, "notifications");
  const int total = cJSON_GetArraySize(records);
  // No message kinds are given, and the count check below expects every notification of the
  // fixture in return.
  int id = c_->GetNotificationByPage(-1, 0, 1024, &kRegistration, nullptr, 0, &q_.q);
  ASSERT_EQ(0, Code(id));
  // The vector is sized from the fixture, so its length is also the capacity handed to the parser.
  std::vector<QZWPushMessage_s> got(total);
  int count = 0;
  ASSERT_EQ(0, c_->OnGetNotificationByPage(id, got.data(), total, &count));
  // This is fatal because the loop finds each fixture record by counting back from total; with a
  // different count the pairs would no longer match.
  ASSERT_EQ(total, count);
  for (int i = 0; i < count; ++i) {
    const QZWPushMessage_s& m = got[i];
    // Newest first: the fixture's records from the last.
    const cJSON* r = cJSON_GetArrayItem(records, total - 1 - i);
    // A record may lack attachments or some of their keys. The lookups then give null, and the
    // expected text is empty or the expected number 0.
    const cJSON* a = cJSON_GetObjectItemCaseSensitive(r, "attachments");
    SCOPED_TRACE(m.msgId);
    EXPECT_EQ(std::string(m.msgId), Cut(cJSON_GetObjectItemCaseSensitive(r, "msgId"), QZW_PUSH_MSG_ID_SIZE));
    EXPECT_EQ(m.msgType, cJSON_GetObjectItemCaseSensitive(r, "msgType")->valueint);
    EXPECT_EQ(std::string(m.title), Cut(cJSON_GetObjectItemCaseSensitive(r, "title"), QZW_PUSH_TITLE_SIZE));
    EXPECT_EQ(std::string(m.content), Cut(cJSON_GetObjectItemCaseSensitive(r, "content"), QZW_PUSH_CONTENT_SIZE));
    // The fixture keeps the time as decimal text, while the record holds it as a number.
    EXPECT_EQ(m.deviceTime, atoll(cJSON_GetStringValue(cJSON_GetObjectItemCaseSensitive(r, "time"))));
    const cJSON* sub = cJSON_GetObjectItemCaseSensitive(a, "subType");
    const int subType = cJSON_IsNumber(sub) ? sub->valueint : 0;
    // A missing, non-numeric, zero or negative subType means an empty list, so the first element
    // is looked at only when a positive one is expected.
    EXPECT_EQ(m.subTypeCount, subType > 0 ? 1 : 0);
    if (subType > 0) {
      EXPECT_EQ(m.subTypes[0], subType);
    }
    // The actionType is cut to the same room as msgId.
    EXPECT_EQ(std::string(m.actionType), Cut(cJSON_GetObjectItemCaseSensitive(a, "actionType"), QZW_PUSH_MSG_ID_SIZE));
    EXPECT_EQ(std::string(m.iconUrl), Cut(cJSON_GetObjectItemCaseSensitive(a, "iconUrl"), QZW_PUSH_URL_SIZE));
    EXPECT_EQ(std::string(m.deviceId), Cut(cJSON_GetObjectItemCaseSensitive(a, "deviceId"), QZW_PUSH_DEVICE_ID_SIZE));
    EXPECT_EQ(std::string(m.webPageUrl), Cut(cJSON_GetObjectItemCaseSensitive(a, "webPageUrl"), QZW_PUSH_URL_SIZE));
    const cJSON* channel = cJSON_GetObjectItemCaseSensitive(a, "channelId");
    EXPECT_EQ(m.channelId, cJSON_IsNumber(channel) ? channel->valueint : 0);
  }
  id = c_->GetPushToken("term-1", "app-1", "3.1", "301", "windows", "10", "2", "sig-1", &q_.q);
  ASSERT_EQ(0, Code(id));
  char token[QZW_PUSH_TOKEN_SIZE];
  char url[QZW_PUSH_URL_SIZE];
  ASSERT_EQ(0, c_->OnGetPushToken(id, token, sizeof(token), url, sizeof(url)));
  const cJSON* reply =
      cJSON_GetObjectItemCaseSensitive(cJSON_GetObjectItemCaseSensitive(root, "accountReplies"), "getPushToken");
  EXPECT_EQ(std::string(token), cJSON_GetStringValue(cJSON_GetObjectItemCaseSensitive(reply, "pushToken")));
  // The address is compared with the port the cloud is running on now, not with a text from the
  // fixture.
  EXPECT_EQ(std::string(url), "ssl://127.0.0.1:" + std::to_string(cloud_->Port("main")));
  // A token that does not fit the caller's room is not cut into another.
  id = c_->GetPushToken("term-1", "app-1", "3.1", "301", "windows", "10", "2", "sig-1", &q_.q);
  ASSERT_EQ(0, Code(id));
  // The buffer is deliberately left uninitialised, so the empty text expected below can come only
  // from the parser. The fixture's token must need more than 64 bytes with its terminating zero,
  // or this case tests nothing.
  char small[64];
  EXPECT_NE(0, c_->OnGetPushToken(id, small, sizeof(small), url, sizeof(url)));
  EXPECT_EQ(std::string(small), "");
  // The tree is released last, since records and reply point into it.
  cJSON_Delete(root);
}

}  // namespace cloudpushpeertest
