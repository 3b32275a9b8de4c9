// The stand-in cloud's device calls driven by libcurl: an account's devices
// made by a fixture rule and read page by page, the regional listeners, a
// bind that adds the device to the account's list and one refused because
// another account holds it, an unbind of an unknown device, and the local
// password that the record holds masked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <cjson/cJSON.h>

#include "tests/peers/cloud/cloud_curl.h"

namespace clouddevpeer {

using namespace cloudtest;

// Drives the cloud's device calls through two helpers: a test first signs in for a session token,
// then sends that token with each call and picks values out of the JSON reply. Replies are checked
// by dotted path where a single value is meant, by row count for lists, and by plain text search
// for fields inside list rows. The steps within a test build on each other, since a bind, an
// unbind or an alias change is confirmed by a later read in the same session. A refusal shows up
// as a nonzero error_code in the reply body.
class CloudPeerDevicesTest : public CloudPeerFixture {
 protected:
  // A refused sign-in is recorded as a failure but does not stop the test, because a function that
  // returns a value cannot use the ASSERT macros. The caller then goes on with whatever token the
  // reply yielded.
  std::string SignInAs(const std::string& user, const std::string& password, const std::string& listener = "main") {
    Answer a = Post(cloud_, cloud_.Url(listener) + "/", LoginBody(user, password));
    EXPECT_EQ(Value(a.body, "error_code"), "0") << a.body;
    return Value(a.body, "result.token");
  }
  // The token travels in the URL query and the method with its params in the body. The token is a
  // parameter rather than fixture state, so a test can also send one that no sign-in gave out.
  Answer Call(const std::string& token, const std::string& method, const std::string& params,
              const std::string& listener = "main") {
    return Post(cloud_, cloud_.Url(listener) + "/?token=" + token, Classic(method, params));
  }
  // The number of entries of a reply's list at a dotted path.
  static int Rows(const std::string& body, const char* list) {
    // The list is looked up as one key directly under "result". cJSON lookups on a null parent
    // give null, so a body that does not parse or lacks the list ends as -1, which keeps it apart
    // from an empty list's 0. The count is taken before the delete because rows belongs to root.
    cJSON* root = cJSON_Parse(body.c_str());
    const cJSON* rows = cJSON_GetObjectItemCaseSensitive(cJSON_GetObjectItemCaseSensitive(root, "result"), list);
    int n = cJSON_IsArray(rows) ? cJSON_GetArraySize(rows) : -1;
    cJSON_Delete(root);
    return n;
  }
};

TEST_F(CloudPeerDevicesTest, AGeneratedAccountIsReadPageByPage) {
  const std::string token = SignInAs("many@cloud.test", "Many-pass-5");
  struct Case {
    // The index is a row offset, not a page number: with 45 devices and a limit of 20, index 40
    // leaves 45 - 40 = 5 rows, and index 45 is still a success, with an empty list.
    int index, rows;
  } pages[] = {{0, 20}, {20, 20}, {40, 5}, {45, 0}};
  for (const Case& p : pages) {
    Answer a = Call(token, "getDeviceListByPage",
                    "{\"deviceTypeList\":[\"RORIR.IPCAM\",\"RORIR.NVR\"],\"index\":" + std::to_string(p.index) +
                        ",\"limit\":20}");
    EXPECT_EQ(Value(a.body, "error_code"), "0") << p.index;
    EXPECT_EQ(Rows(a.body, "deviceList"), p.rows) << p.index;
    EXPECT_EQ(Value(a.body, "result.totalNum"), "45") << p.index;
    EXPECT_EQ(Value(a.body, "result.currentIndex"), std::to_string(p.index)) << p.index;
  }
  Answer first = Call(token, "getDeviceListByPage", "{\"index\":0,\"limit\":1}");
  // The text search relies on the reply being printed with one space after each colon. A change in
  // how the reply is formatted would break these checks without any value changing.
  EXPECT_NE(first.body.find("\"deviceId\": \"8100000000000000000000000000000000000001\""), std::string::npos)
      << first.body;
  EXPECT_NE(first.body.find("\"appServerUrl\": \"" + cloud_.Url("main") + "\""), std::string::npos) << first.body;
  // The fifth device is offline by the rule.
  Answer fifth = Call(token, "getDeviceListByPage", "{\"index\":4,\"limit\":1}");
  // Offsets start at zero, so index 4 is the fifth device, and the limit of 1 keeps other devices'
  // status out of the searched text.
  EXPECT_NE(fifth.body.find("\"status\": 0"), std::string::npos) << fifth.body;
  // Another type holds none; a limit above a page is refused.
  EXPECT_EQ(Value(Call(token, "getDeviceListByPage", "{\"deviceTypeList\":[\"RORIR.NVR\"],\"index\":0,\"limit\":20}")
                      .body,
                  "result.totalNum"),
            "0");
  // The loop above passes with a limit of 20, so 21 is the smallest value that goes over.
  EXPECT_EQ(Value(Call(token, "getDeviceListByPage", "{\"index\":0,\"limit\":21}").body, "error_code"), "-40101");
  // The large group pages as the group calls do.
  const std::string dm = cloud_.Url() + "/app?token=" + token;
  // Group calls go to the /app path with the same session token, so this posts directly instead of
  // using Call, which targets the root path.
  Answer group = Post(cloud_, dm, Classic("getDeviceGroupList", "{}"));
  EXPECT_NE(group.body.find("\"deviceNumber\": 300"), std::string::npos) << group.body;
}

TEST_F(CloudPeerDevicesTest, TheRouterAccountListsItsRoutersOfBothTypesOverTwoPages) {
  const std::string token = SignInAs("router@cloud.test", "Router-pass-6");
  // A fragment without braces, so that each request below can put it in front of its own index and
  // limit.
  const std::string types = "\"deviceTypeList\":[\"WIRELESSROUTER\",\"SMARTROUTER\"]";
  const struct Case {
    int index, rows;
  } pages[] = {{0, 20}, {20, 2}};
  for (const Case& p : pages) {
    Answer a = Call(token, "getDeviceListByPage",
                    "{" + types + ",\"index\":" + std::to_string(p.index) + ",\"limit\":20}");
    EXPECT_EQ(Rows(a.body, "deviceList"), p.rows) << p.index;
    EXPECT_EQ(Value(a.body, "result.totalNum"), "22") << p.index;  // the camera of the account is not one
  }
  // The maker's router the onboarding camera joins is the last one, its MAC
  // 02-0A-0B-20-00-00 as a number.
  Answer last = Call(token, "getDeviceListByPage", "{" + types + ",\"index\":21,\"limit\":1}");
  // With 22 routers counted from zero, index 21 is the last row.
  EXPECT_NE(last.body.find("\"deviceId\": \"8000000000000000000000000000000000000401\""), std::string::npos)
      << last.body;
  // The six bytes are read as one hexadecimal number, first byte highest: 0x020A0B200000 = 522 *
  // 4294967296 + 186646528 = 2242159575040. It needs more than 32 bits.
  EXPECT_NE(last.body.find("\"deviceMac\": 2242159575040"), std::string::npos) << last.body;
  EXPECT_NE(last.body.find("\"deviceType\": \"SMARTROUTER\""), std::string::npos) << last.body;
}

TEST_F(CloudPeerDevicesTest, TheRegionalListenersAnswerForTheSameSession) {
  const std::string token = SignIn();
  // The token comes from a single sign-in, so every pass shows a listener accepting a session it
  // is merely handed.
  for (const char* listener : {"main", "euw1", "aps1", "use1"}) {
    Answer a = Call(token, "getDeviceInfo", "{\"deviceId\":\"8000000000000000000000000000000000000002\"}", listener);
    EXPECT_EQ(Value(a.body, "error_code"), "0") << listener;
    EXPECT_EQ(Value(a.body, "result.alias"), "Shop") << listener;
    // The recorder's app server is the listener of its region.
    EXPECT_EQ(Value(a.body, "result.appServerUrl"), cloud_.Url("euw1")) << listener;
    // The value stays 0 even when the question is asked through euw1, so it does not depend on the
    // listener used.
    EXPECT_EQ(Value(a.body, "result.isSameRegion"), "0") << listener;
  }
  Answer all = Call(token, "getDeviceList", "{\"deviceType\":\"RORIR.IPCAM\"}");
  EXPECT_EQ(Rows(all.body, "deviceList"), 2);
  EXPECT_EQ(all.body.find("appServerUrl"), std::string::npos) << "the whole list names no region";
}

TEST_F(CloudPeerDevicesTest, ABindAddsTheDeviceAndAnUnbindTakesItAway) {
  const std::string token = SignIn();
  const std::string fresh = "8000000000000000000000000000000000000010";
  Answer status = Call(token, "getDeviceStatusByQRCode", "{\"qrCode\":\"QRFREE000000010\"}");
  EXPECT_EQ(Value(status.body, "result.bindStatus"), "0");
  EXPECT_EQ(Value(status.body, "result.online"), "1");
  struct Case {
    const char* name;
    const char* method;
    std::string params;
    const char* code;
    // The kind of password the record keeps beside the mask: "no-check" for the marker vwwfl,
    // "given" for other text.
    const char* masked;
  } cases[] = {
      {"a wrong local password", "bindDeviceByQRCode",
       R"({"qrCode":"QRFREE000000010","localUserName":"admin","localPassword":"Wrong-pass"})", "-20505", "given"},
      {"a device another account holds", "bindDeviceByQRCode",
       R"({"qrCode":"QRTAKEN00000011","localUserName":"admin","localPassword":"vwwfl"})", "-20506", "no-check"},
      {"an unknown code", "bind", R"({"barcode":"BC-NONE","localUserName":"admin","localPassword":"x"})", "-20507",
       "given"},
      {"the no-check marker", "bindDeviceByQRCode",
       R"({"qrCode":"QRFREE000000010","localUserName":"admin","localPassword":"vwwfl"})", "0", "no-check"},
  };
  // The order matters: the bind that succeeds comes last, because the first case uses the same QR
  // code and needs the device still unbound. Those two cases differ in the password alone, so the
  // refusal of the first is down to the password.
  for (const Case& c : cases) {
    Answer a = Call(token, c.method, c.params);
    EXPECT_EQ(Value(a.body, "error_code"), c.code) << c.name;
    // Read straight after the call, while the bind is still the newest recorded request.
    kit::CloudRequest r = cloud_.Requests().back();
    EXPECT_EQ(r.BodyValue("params.localPassword"), "***") << c.name;
    EXPECT_EQ(r.masked["params.localPassword"], c.masked) << c.name;
    EXPECT_EQ(r.body.find("vwwfl"), std::string::npos) << c.name;
  }
  Answer list = Call(token, "getDeviceList", "{}");
  // One of the four binds succeeded, so the account's three devices become four; the unbind below
  // brings the count back to three.
  EXPECT_EQ(Rows(list.body, "deviceList"), 4);
  EXPECT_NE(list.body.find(fresh), std::string::npos);
  EXPECT_EQ(Value(Call(token, "getDeviceStatusByQRCode", "{\"qrCode\":\"QRFREE000000010\"}").body,
                  "result.bindStatus"),
            "1");

  Answer unbind = Call(token, "unbindDevice", "{\"deviceId\":\"" + fresh + "\",\"cloudUserName\":\"" + kUser + "\"}");
  EXPECT_EQ(Value(unbind.body, "error_code"), "0");
  EXPECT_EQ(Rows(Call(token, "getDeviceList", "{}").body, "deviceList"), 3);
  // The repeat gets the code that the unknown barcode got above: once unbound, the device is no
  // longer one the account can name.
  Answer again = Call(token, "unbindDevice", "{\"deviceId\":\"" + fresh + "\",\"cloudUserName\":\"" + kUser + "\"}");
  EXPECT_EQ(Value(again.body, "error_code"), "-20507");
}

TEST_F(CloudPeerDevicesTest, PerDeviceStatesAndAddresses) {
  const std::string token = SignIn();
  // The quotes are part of the text, so both ids can be joined straight into a JSON list.
  const std::string held = "\"8000000000000000000000000000000000000002\"";
  const std::string unknown = "\"8000000000000000000000000000000000000099\"";
  Answer offline =
      Call(token, "getLastOfflineTimeByDeviceList", "{\"deviceIdList\":[" + held + "," + unknown + "]}");
  EXPECT_NE(offline.body.find("\"offlineTime\": \"1765000000002\""), std::string::npos) << offline.body;
  // The error stands in the same reply as the held device's time, so one unknown id does not fail
  // the whole request.
  EXPECT_NE(offline.body.find("\"error_code\": -20507"), std::string::npos) << offline.body;
  Answer storage =
      Call(token, "checkStorageSupport", R"({"deviceIdList":["8000000000000000000000000000000000000001"]})");
  EXPECT_NE(storage.body.find("\"isSupport\": true"), std::string::npos) << storage.body;
  EXPECT_NE(storage.body.find("\"storageVersion\": \"2.0\""), std::string::npos) << storage.body;
  Answer qr = Call(token, "getQRCodeByDeviceId", R"({"deviceId":"8000000000000000000000000000000000000003"})");
  EXPECT_EQ(Value(qr.body, "result.qrCode"), "QRC000000000003");
  Answer ips = Call(token, "getIpInfo", R"({"ipList":["127.0.0.2","127.0.0.9","192.0.2.1"]})");
  EXPECT_NE(ips.body.find("\"Test lab\""), std::string::npos) << ips.body;
  EXPECT_NE(ips.body.find("\"Loopback\""), std::string::npos) << ips.body;
  EXPECT_NE(ips.body.find("\"Unknown\""), std::string::npos) << ips.body;
  // The success code alone would not show that the name was stored, so the alias is read back with
  // a separate call.
  Answer alias = Call(token, "setAlias", R"({"deviceId":"8000000000000000000000000000000000000001","alias":"Front"})");
  EXPECT_EQ(Value(alias.body, "error_code"), "0");
  EXPECT_EQ(Value(Call(token, "getDeviceInfo", R"({"deviceId":"8000000000000000000000000000000000000001"})").body,
                  "result.alias"),
            "Front");
  // Without a session nothing about devices is told.
  EXPECT_EQ(Value(Call("not-a-session", "getDeviceList", "{}").body, "error_code"), "-20651");
}

}  // namespace clouddevpeer
