// orvex-test-label: tsan
// The cloud-account command request functions end to end through a started
// engine against the stand-in cloud, signed in as the cloud road does it:
// one table of rows, each posting exactly one result with its texts and
// the form its operation gives (the peer address, the account status, the
// device status's comm id), and the request as the stand-in recorded it.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include <cjson/cJSON.h>

#include "engine/context/ipc_app_context.h"
#include "engine/context/qz_message.h"
#include "tests/engine/tasks/cloud_account/cloud_login_road_kit.h"
#include "tests/kit/eventually.h"
#include "tests/kit/peers/cloud_peer.h"

namespace accountcommandtest {

using loginkit::CloudRoadTest;

// The default fixture with replies for the calls it does not answer: the
// two device-password codes and the feedback (a test-local addition), and
// the account family's platform keys.
std::string Fixture() {
  cJSON* root = cJSON_Parse(kit::CloudPeer::FixtureText().c_str());
  cJSON* replies = cJSON_GetObjectItemCaseSensitive(root, "accountReplies");
  if (replies == nullptr) replies = cJSON_AddObjectToObject(root, "accountReplies");
  for (const char* comm : {"getResetDeviceLocalPwdVC", "getSpecDevConfVC", "uploadFeedback"}) {
    cJSON_AddItemToObject(replies, comm, cJSON_CreateObject());
  }
  // The platform keys of the account family's fixture.
  cJSON* account = cJSON_Parse(kit::CloudPeer::FixtureText("account").c_str());
  cJSON_ReplaceItemInObjectCaseSensitive(root, "platformInfo", cJSON_DetachItemFromObject(account, "platformInfo"));
  cJSON_Delete(account);
  char* text = cJSON_PrintUnformatted(root);
  std::string out = text != nullptr ? text : "";
  cJSON_free(text);
  cJSON_Delete(root);
  return out;
}

class CloudAccountCommands : public CloudRoadTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(cloud.Start(Fixture())) << cloud.Error();
    StartEngine();
  }
  // The one final message of id, and that no second one followed.
  QZMESSAGE One(uint32_t id) {
    QZMESSAGE m = FinalOf(id);
    EXPECT_EQ(1u, MessagesOf(id).size()) << "one result for " << id;
    return m;
  }
};

TEST_F(CloudAccountCommands, EachCommandPostsOneResultWithItsForm) {
  ASSERT_EQ(0, Login().iParam0);
  IPCAPPCONTEXT* c = ctx.get();
  const std::string user = loginkit::kUser;
  struct Row {
    const char* name;
    std::function<int32_t(uint32_t*)> post;
    const char* comm;
    std::vector<std::pair<const char*, std::string>> params;
    int32_t code;
    std::string text;  // "" when the message carries a value in place of its text number
    int32_t value;     // iParam1 of a value result; INT32_MIN: not checked
    bool peerAddress;  // the message's text is the cloud's address
  } rows[] = {
      {"the sign-up code",
       [&](uint32_t* id) { return c->CloudReqSendRegisterVerifyCode(id, "new@cloud.test"); },
       "getRegVeriCode",
       {{"cloudUserName", "new@cloud.test"}, {"accountType", "0"}},
       0,
       "Send verification code successfully. ",
       INT32_MIN,
       true},
      {"the sign-up code check",
       [&](uint32_t* id) { return c->CloudReqCheckRegisterVerifyCode(id, "new@cloud.test", "123456"); },
       "checkRegVeriCode",
       {{"cloudUserName", "new@cloud.test"}, {"veriCode", "123456"}},
       0,
       "Check verification code successfully.",
       INT32_MIN,
       true},
      {"the reset code of a phone",
       [&](uint32_t* id) { return c->CloudReqSendResetPwdVerifyCode(id, "13800000000"); },
       "getResetPasswordVeriCode",
       {{"cloudUserName", "13800000000"}, {"accountType", "1"}},
       0,
       "Get verification code successfully.",
       INT32_MIN,
       false},
      {"the reset code check",
       [&](uint32_t* id) { return c->CloudReqCheckResetPwdVerifyCode(id, "13800000000", "654321"); },
       "checkResetPasswordVeriCode",
       {{"veriCode", "654321"}},
       0,
       "Check verification code successfully.",
       INT32_MIN,
       false},
      {"the status of an account",
       [&](uint32_t* id) { return c->CloudReqGetAccountStatus(id, user.c_str()); },
       "getCloudAccountStatus",
       {{"cloudUserName", user}},
       0,
       "",
       1,
       false},
      {"the status of nobody",
       [&](uint32_t* id) { return c->CloudReqGetAccountStatus(id, "nobody@cloud.test"); },
       "getCloudAccountStatus",
       {{"cloudUserName", "nobody@cloud.test"}},
       0,
       "",
       0,
       false},
      {"the reset e-mail",
       [&](uint32_t* id) { return c->CloudReqGetResetPasswordEmail(id, user.c_str()); },
       "getResetPasswordEmail",
       {{"email", user}},
       0,
       "Success",
       INT32_MIN,
       false},
      {"the sign-up e-mail again",
       [&](uint32_t* id) { return c->CloudReqResendEmail(id, "new@cloud.test"); },
       "resendRegEmail",
       {{"email", "new@cloud.test"}},
       0,
       "Success",
       INT32_MIN,
       false},
      {"a device's local-password code",
       [&](uint32_t* id) { return c->CloudReqGetResetDeviceLocalPwdVC(id, "secret-1", "enc-1", "en_US"); },
       "getResetDeviceLocalPwdVC",
       {{"secretCode", "secret-1"}, {"encryptedEmail", "enc-1"}, {"locale", "en_US"}},
       0,
       "Success",
       INT32_MIN,
       false},
      {"the device-password code",
       [&](uint32_t* id) { return c->CloudReqSendModifyDevPwdVerifyCode(id); },
       "getSpecDevConfVC",
       {},
       0,
       "Get verification code successfully.",
       INT32_MIN,
       false},
      {"a device by its QR code",
       [&](uint32_t* id) { return c->CloudReqGetDeviceStatus(id, "QRFREE000000010", 0); },
       "getDeviceStatusByQRCode",
       {{"qrCode", "QRFREE000000010"}},
       0,
       "Get device status successfully. ",
       INT32_MIN,
       true},
      // The bar code is the text after its first three characters, at most 16.
      {"a device by its bar code",
       [&](uint32_t* id) { return c->CloudReqGetDeviceStatus(id, "XYZBCFREE000010", 1); },
       "getDeviceStatusByBarcode",
       {{"barcode", "BCFREE000010"}},
       0,
       "Get device status successfully. ",
       INT32_MIN,
       true},
      {"a code text of 22",
       [&](uint32_t* id) { return c->CloudReqGetDeviceStatus(id, "XYZBCFREE000010ABCDEFG", 1); },
       "getDeviceStatusByBarcode",
       {{"barcode", "BCFREE000010ABCD"}},
       -10,
       "",
       INT32_MIN,
       false},
      {"a listed device's QR code",
       [&](uint32_t* id) { return c->CloudReqGetQrcodeByDeviceID(id, "8000000000000000000000000000000000000001"); },
       "getQRCodeByDeviceId",
       {{"deviceId", "8000000000000000000000000000000000000001"}},
       0,
       "Success",
       INT32_MIN,
       false},
      {"a feedback without a phone",
       [&](uint32_t* id) { return c->CloudReqUploadFeedback(id, "tool", "It works", nullptr, "windows", "10", "3.1"); },
       "uploadFeedback",
       {{"appName", "tool"}, {"msg", "It works"}, {"phoneNumber", ""}, {"platform", "windows"}},
       0,
       "Send feedback successfully.",
       INT32_MIN,
       false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const size_t before = RequestsOf(r.comm).size();
    uint32_t id = 0;
    ASSERT_EQ(0, r.post(&id));
    QZMESSAGE m = One(id);
    EXPECT_EQ(r.code, m.iParam0) << TextOf(m);
    if (!r.text.empty()) {
      EXPECT_EQ(r.text, TextOf(m));
    }
    if (r.value != INT32_MIN) {
      EXPECT_EQ(r.value, m.iParam1);
    }
    if (r.peerAddress) {
      EXPECT_EQ(std::string(m.acText), "127.0.0.1");
    }
    std::vector<kit::CloudRequest> seen = RequestsOf(r.comm);
    ASSERT_EQ(before + 1, seen.size());
    for (const auto& p : r.params)
      EXPECT_EQ(seen.back().BodyValue(std::string("params.") + p.first), p.second) << p.first;
  }
  // The device status's result gives its comm id as payload.
  uint32_t id = 0;
  ASSERT_EQ(0, c->CloudReqGetDeviceStatus(&id, "QRFREE000000010", 0));
  QZMESSAGE m = One(id);
  EXPECT_GT(m.llParam, 0);
  // The caller reads the reply itself with that comm id: the fixture's
  // device is online and held by nobody.
  int32_t online = -1, bound = -1;
  EXPECT_EQ(0, c->PeekDeviceStatusByQRCode(&online, &bound, static_cast<int32_t>(m.llParam)));
  EXPECT_EQ(1, online);
  EXPECT_EQ(0, bound);
  ASSERT_EQ(0, c->CloudReqGetDeviceStatus(&id, "QRTAKEN00000011", 0));
  m = One(id);
  EXPECT_EQ(0, c->PeekDeviceStatusByQRCode(&online, &bound, static_cast<int32_t>(m.llParam)));
  EXPECT_EQ(-1, bound);
  // A comm id with no reply reads nothing.
  EXPECT_NE(0, c->PeekDeviceStatusByQRCode(&online, &bound, 999999));
  EXPECT_EQ(-1, bound);
}

TEST_F(CloudAccountCommands, SignUpPasswordChangeAndReset) {
  ASSERT_EQ(0, Login().iParam0);
  IPCAPPCONTEXT* c = ctx.get();
  // A sign-up without the flag reports its code shifted by 200.
  uint32_t id = 0;
  ASSERT_EQ(0, c->CloudReqRegister(&id, "new@cloud.test", "New-pass-77", "86", 0));
  QZMESSAGE m = One(id);
  EXPECT_EQ(-200, m.iParam0);
  EXPECT_EQ(TextOf(m), "Sign up successfully.");
  EXPECT_EQ(std::string(m.acText), "127.0.0.1");
  ASSERT_EQ(0, c->CloudReqRegister(&id, "new@cloud.test", "New-pass-77", "86", 1));
  EXPECT_EQ(101, One(id).iParam0);
  EXPECT_EQ(RequestsOf("register").back().BodyValue("params.countryCode"), "86");

  const struct Change {
    const char* name;
    const char* oldPassword;
    int32_t code;
    const char* text;
  } changes[] = {
      {"a wrong old password", "Wrong-pass-0", -10, "Incorrect original password."},
      {"the right one", loginkit::kPassword, 0, "Change account password successfully."},
  };
  for (const Change& k : changes) {
    SCOPED_TRACE(k.name);
    ASSERT_EQ(0, c->CloudReqModifyPwd(&id, loginkit::kUser, k.oldPassword, "Changed-pass-2", 0));
    m = One(id);
    EXPECT_EQ(k.code, m.iParam0);
    EXPECT_EQ(TextOf(m), k.text);
  }
  // With the sign-out after it: code 102, then the logout's result.
  ASSERT_EQ(0, c->CloudReqModifyPwd(&id, loginkit::kUser, "Changed-pass-2", loginkit::kPassword, 1));
  ASSERT_TRUE(kit::Eventually([&] { return MessagesOf(id).size() >= 2; }, 20000));
  std::vector<QZMESSAGE> two = MessagesOf(id);
  EXPECT_EQ(102, two[0].iParam0);
  EXPECT_EQ(0, two[1].iParam0) << TextOf(two[1]);

  ASSERT_EQ(0, c->CloudReqResetPwd(&id, loginkit::kUser, "Reset-pass-3", "123456", 0));
  m = One(id);
  EXPECT_EQ(0, m.iParam0);
  EXPECT_EQ(TextOf(m), "Set password successfully.");
  EXPECT_EQ(RequestsOf("resetCloudPassword").back().BodyValue("params.veriCode"), "123456");
  // With the sign-in after it: code 103, then the login's messages.
  ASSERT_EQ(0, c->CloudReqResetPwd(&id, loginkit::kUser, loginkit::kPassword, "123456", 1));
  ASSERT_TRUE(kit::Eventually([&] { return MessagesOf(id).size() >= 2; }, 40000));
  EXPECT_EQ(103, MessagesOf(id)[0].iParam0);
}

// The sharing platforms' keys are kept for a device of the cloud list only,
// as the fixture's platform table holds them.
TEST_F(CloudAccountCommands, ThePlatformKeysAreKeptForAListedDevice) {
  ASSERT_EQ(0, Login().iParam0);
  ASSERT_TRUE(CloudListLoaded());
  uint32_t id = 0;
  ASSERT_EQ(0, ctx->CloudReqGetPlatformInfo(&id, "8000000000000000000000000000000099999999"));
  EXPECT_EQ(0, One(id).iParam0);
  QZWPlatformInfo_s info;
  ASSERT_EQ(0, ctx->GetPlatformInfo(&info));
  EXPECT_STREQ(info.weChatAppKey, "") << "no listed device: nothing kept";
  ASSERT_EQ(0, ctx->CloudReqGetPlatformInfo(&id, "8000000000000000000000000000000000000001"));
  QZMESSAGE m = One(id);
  EXPECT_EQ(0, m.iParam0);
  ASSERT_EQ(0, ctx->GetPlatformInfo(&info));
  cJSON* root = cJSON_Parse(kit::CloudPeer::FixtureText("account").c_str());
  const cJSON* table = cJSON_GetObjectItemCaseSensitive(root, "platformInfo");
  auto key = [&](const char* group, const char* name) {
    const char* text =
        cJSON_GetStringValue(cJSON_GetObjectItemCaseSensitive(cJSON_GetObjectItemCaseSensitive(table, group), name));
    return std::string(text != nullptr ? text : "").substr(0, QZW_PLATFORM_KEY_SIZE - 1);
  };
  EXPECT_EQ(info.umengAppKey, key("umeng", "appKey"));
  EXPECT_EQ(info.weChatAppKey, key("weChat", "appKey"));
  EXPECT_EQ(info.weChatAppSecret, key("weChat", "appSecret"));
  EXPECT_EQ(info.qqAppKey, key("qq", "appKey"));
  EXPECT_EQ(info.weiboAppSecret, key("weibo", "appSecret"));
  EXPECT_NE(std::string(info.weChatAppKey), "");
  EXPECT_EQ(127u, strlen(info.qqAppSecret)) << "a secret over its room is cut";
  cJSON_Delete(root);
}

}  // namespace accountcommandtest
