// orvex-test-label: tsan
// Update-cloud requests end to end over HTTPS against loopback responders:
// the validation's path, body and reply address (and the re-pointing it
// allows), the newest-installer reply in its forms, and the app versions.
#include <gtest/gtest.h>
#include <string.h>

#include <cjson/cJSON.h>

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

// Each test starts its own responders with the shared leaf_, so one test can run two servers at
// once while the engine is given one host and port at a time.
class CloudSoftwareTest : public reqtest::LoopbackTlsTest {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body, so no test builds an engine on a
    // schema that did not load.
    ASSERT_EQ(0, CommLoadBuiltinConfig("cloud", COMM_LANG_EN_US, &schema_));
    leaf_ = kit::TestPki::Shared().MakeLeaf("update.test", {"IP:127.0.0.1"});
  }
  // Runs the engine until the result of id arrives; its error code.
  int Result(QZWCOMMHLCLOUD* cloud, e2e::Queue* q, int id) {
    // A negative id is a builder's refusal. This is an EXPECT because gtest's fatal assertions
    // cannot be used in a function that returns a value.
    EXPECT_GE(id, 0);
    // Two codes come back. The return value tells whether the exchange itself worked, and
    // lastPeerCode_ takes the "errorCode" of the reply. A reply with errorCode -23001 thus gives 0
    // here and -23001 in lastPeerCode_.
    return reqtest::RunToResult(cloud->GetComm(), q, id, &lastPeerCode_);
  }

  CommConfig schema_;
  kit::TestCert leaf_;
  int lastPeerCode_ = 0;  // the error code the peer put in its answer
};

// The caller owns the returned tree and must pass it to cJSON_Delete. A body that is not JSON
// gives null, so the callers assert on the pointer before they look inside.
cJSON* ParseBody(const kit::HttpRequestSeen& r) { return cJSON_Parse(r.body.c_str()); }

// Two responders play two servers. The first answers the validation with the second's address, the
// engine is re-pointed there, and the installer request must then arrive at the second and not at
// the first.
TEST_F(CloudSoftwareTest, ValidationSendsItsPathAndBodyAndNamesTheServiceAddress) {
  kit::HttpResponder second;
  second.On("/eap/v1/batchGetIntlFwList", [](const kit::HttpRequestSeen&) {
    return Json(R"({"errorCode":0,"result":{"fwList":[{"fwVer":"2.1.0 Build 20260101","fwType":4,
      "fwUrl":"https://127.0.0.1/setup.exe","fwMD5":"0123456789abcdef0123456789ABCDEF","fwReleaseLog":"fixes"}]}})");
  });
  // The second responder has to listen before the first reply can be written, because its port
  // becomes part of that reply.
  int secondPort = second.StartTls(leaf_);
  ASSERT_GT(secondPort, 0);
  std::string service = "https://127.0.0.1:" + std::to_string(secondPort);
  kit::HttpResponder first;
  // The handler holds service by reference. The string is declared before the responder, so it is
  // destroyed after it and stays valid for as long as the handler can run.
  first.On("/eap/v1/validateForSoftware", [&](const kit::HttpRequestSeen&) {
    return Json(R"({"errorCode":0,"result":{"serverUrl":"https://old.test","serverUrlV2":")" + service +
                R"("}})");
  });
  int port = first.StartTls(leaf_);
  ASSERT_GT(port, 0);

  // The engine starts with the first responder's port. It learns the second one only through
  // SetHostFromReply further down.
  QZWCOMMHLCLOUD cloud(&schema_, "127.0.0.1", port);
  e2e::Queue q;
  int id = cloud.ValidateForSoftware("HW0123", "OEM4567", &q.q);
  ASSERT_EQ(0, Result(&cloud, &q, id));
  char url[QZW_SERVER_URL_SIZE] = "unchanged";
  ASSERT_EQ(0, cloud.OnValidateForSoftware(id, url));
  EXPECT_EQ(service, url);  // the second address wins
  char again[QZW_SERVER_URL_SIZE] = "";
  // The first call used up "serverUrlV2", so this one falls back to "serverUrl", and the third
  // call finds neither and returns -1.
  EXPECT_EQ(0, cloud.OnValidateForSoftware(id, again));  // each value is read once
  EXPECT_STREQ("https://old.test", again);
  EXPECT_EQ(-1, cloud.OnValidateForSoftware(id, again));

  auto seen = first.Requests();
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ("POST", seen[0].method);
  // The whole target is compared, so the order of the query parameters matters and an empty fwVer
  // must still appear as "fwVer=". The hardware version is "1.0" here but "default" in the body's
  // "deviceHwVer".
  EXPECT_EQ("/eap/v1/validateForSoftware?model=default&hwId=HW0123&hwVer=1.0&oemId=OEM4567&fwVer=&deviceType="
            "VOD.PC.CLIENTSOFTWARE",
            seen[0].target);
  cJSON* body = ParseBody(seen[0]);
  ASSERT_NE(nullptr, body) << seen[0].body;
  // Fields expected to be empty are listed too: they must be present as empty strings, since a
  // missing key fails the string check below.
  struct {
    const char* key;
    const char* value;
  } const want[] = {{"deviceType", "VOD.PC.CLIENTSOFTWARE"}, {"deviceModel", "default"}, {"hwId", "HW0123"},
                    {"deviceHwVer", "default"}, {"fwVer", ""}, {"fwId", ""}, {"controllerVersion", ""},
                    {"pellancId", "xxx"}, {"oemId", "OEM4567"}, {"deviceName", "default"},
                    {"deviceMac", "default"}};
  for (const auto& w : want) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(body, w.key);
    // This must stop the test, because the next line reads item->valuestring.
    ASSERT_TRUE(cJSON_IsString(item)) << w.key << " in " << seen[0].body;
    EXPECT_STREQ(w.value, item->valuestring) << w.key;
  }
  cJSON_Delete(body);

  // The reply's address is taken only within the allow-list.
  EXPECT_EQ(-1, cloud.SetHostFromReply(url, "update.test.example"));
  // A refused address leaves the engine on its old host, so a caller that ignores the -1 goes on
  // talking to the first server.
  EXPECT_STREQ("127.0.0.1", cloud.GetHostName());
  // The url names the same host as before but another port. What changes is the port, and the
  // request counts below prove it.
  ASSERT_EQ(0, cloud.SetHostFromReply(url, "127.0.0.1"));

  int id2 = cloud.GetIntlFwList("HW0123", "OEM4567", "2.0.0", "en_US", &q.q);
  ASSERT_EQ(0, Result(&cloud, &q, id2));
  QZWNewestVersionInfo_s info;
  ASSERT_EQ(0, cloud.OnGetIntlFwList(id2, &info));
  EXPECT_EQ(QZW_FW_TYPE_FORCED, info.fwType);
  // The list entry has no "errorCode" of its own and reads as -1, even though the reply around it
  // says 0.
  EXPECT_EQ(-1, info.errorCode);
  // versionName is the part of "fwVer" before the build mark: "2.1.0 Build 20260101" gives
  // "2.1.0". The full text stays in info.fwVer.
  EXPECT_STREQ("2.1.0", info.versionName);
  EXPECT_STREQ("2.1.0 Build 20260101", info.fwVer);
  EXPECT_STREQ("https://127.0.0.1/setup.exe", info.fwUrl);
  EXPECT_STREQ("0123456789abcdef0123456789ABCDEF", info.md5);
  EXPECT_STREQ("fixes", info.releaseLog);
  ASSERT_EQ(1u, second.Requests().size());
  // The first responder has still seen the validation alone: one request minus one is 0, and a
  // stray second request would give 1.
  EXPECT_EQ(0u, first.Requests().size() - 1);
  kit::HttpRequestSeen r = second.Requests()[0];
  EXPECT_NE(std::string::npos, r.target.find("deviceType=ORVEX_CONFIG_TOOL&user=default"));
  cJSON* fwBody = ParseBody(r);
  ASSERT_NE(nullptr, fwBody) << r.body;
  // cJSON's lookups return null for a null parent, so the single check below covers both a missing
  // "queryList" and an empty one.
  const cJSON* query = cJSON_GetArrayItem(cJSON_GetObjectItem(fwBody, "queryList"), 0);
  ASSERT_NE(nullptr, query) << r.body;
  EXPECT_STREQ("2.0.0", cJSON_GetObjectItem(query, "devFwCurrentVer")->valuestring);
  EXPECT_STREQ("en_US", cJSON_GetObjectItem(query, "locale")->valuestring);
  EXPECT_STREQ("xxx", cJSON_GetObjectItem(fwBody, "pellancId")->valuestring);
  cJSON_Delete(fwBody);
}

// An empty "result" and a missing one are treated alike: the read returns -1 and leaves the
// caller's buffer as it was.
TEST_F(CloudSoftwareTest, ValidationReplyWithOnlyTheFirstAddressOrNone) {
  std::string reply;
  kit::HttpResponder https;
  // The handler reads the string when a request arrives, so the loop can change the answer without
  // a new responder. It must therefore be set before the request is queued.
  https.On("/eap/v1/validateForSoftware", [&](const kit::HttpRequestSeen&) { return Json(reply); });
  int port = https.StartTls(leaf_);
  ASSERT_GT(port, 0);
  QZWCOMMHLCLOUD cloud(&schema_, "127.0.0.1", port);
  e2e::Queue q;
  struct Case {
    const char* reply;
    int want;
    const char* url;
  } cases[] = {
      {R"({"errorCode":0,"result":{"serverUrl":"https://a.test"}})", 0, "https://a.test"},
      {R"({"errorCode":0,"result":{}})", -1, "kept"},
      {R"({"errorCode":0})", -1, "kept"},
  };
  for (const Case& c : cases) {
    reply = c.reply;
    int id = cloud.ValidateForSoftware("HW", "OEM", &q.q);
    ASSERT_EQ(0, Result(&cloud, &q, id)) << c.reply;
    // The buffer is set afresh for each case, so "kept" at the end can only mean that this read
    // wrote nothing.
    char url[QZW_SERVER_URL_SIZE] = "kept";
    EXPECT_EQ(c.want, cloud.OnValidateForSoftware(id, url)) << c.reply;
    EXPECT_STREQ(c.url, url) << c.reply;
  }
}

// The parser has to clear the record on failure as well as on success. A reply with no usable
// entry returns -1 but still leaves type 1 and empty strings behind.
TEST_F(CloudSoftwareTest, NewestInstallerReplies) {
  std::string reply;
  kit::HttpResponder https;
  https.On("/eap/v1/batchGetIntlFwList", [&](const kit::HttpRequestSeen&) { return Json(reply); });
  int port = https.StartTls(leaf_);
  ASSERT_GT(port, 0);
  QZWCOMMHLCLOUD cloud(&schema_, "127.0.0.1", port);
  e2e::Queue q;
  struct Case {
    const char* name;
    std::string reply;
    int wantPeerCode;  // of the result message
    int wantParse;
    int fwType;
    const char* versionName;
    const char* md5;
  } cases[] = {
      {"optional with build mark", R"({"errorCode":0,"result":{"fwList":[{"fwVer":"1.2 Build 7","fwType":2,
        "fwMD5":"00112233445566778899aabbccddeeff","fwUrl":"https://x/y.exe","errorCode":0}]}})",
       0, 0, 1, "1.2", "00112233445566778899aabbccddeeff"},
      {"forced without build mark", R"({"errorCode":0,"result":{"fwList":[{"fwVer":"3.0","fwType":4}]}})", 0, 0, 4,
       "3.0", ""},
      {"missing type is optional", R"({"errorCode":0,"result":{"fwList":[{"fwVer":"3.1"}]}})", 0, 0, 1, "3.1", ""},
      {"checksum of the wrong length is dropped",
       R"({"errorCode":0,"result":{"fwList":[{"fwMD5":"00112233445566778899aabbccddeeff00","fwUrl":"u"}]}})", 0, 0,
       1, "", ""},
      {"empty list", R"({"errorCode":0,"result":{"fwList":[]}})", 0, -1, 1, "", ""},
      {"no list", R"({"errorCode":0,"result":{}})", 0, -1, 1, "", ""},
      {"null result", R"({"errorCode":0,"result":null})", 0, -1, 1, "", ""},
      {"up to date", R"({"errorCode":-23001,"msg":"up to date"})", -23001, -1, 1, "", ""},
  };
  for (const Case& c : cases) {
    reply = c.reply;
    int id = cloud.GetIntlFwList("HW", "OEM", "1.0", "en_US", &q.q);
    // The "up to date" case also expects 0 here: a server error code inside a well-formed answer
    // is not a failed exchange.
    ASSERT_EQ(0, Result(&cloud, &q, id)) << c.name;
    EXPECT_EQ(c.wantPeerCode, lastPeerCode_) << c.name;
    QZWNewestVersionInfo_s info;
    // What an earlier reply left must not survive into this one.
    memset(&info, 0, sizeof(info));
    strcpy(info.fwUrl, "https://old/setup.exe");
    strcpy(info.md5, "ffffffffffffffffffffffffffffffff");
    strcpy(info.versionName, "old");
    EXPECT_EQ(c.wantParse, cloud.OnGetIntlFwList(id, &info)) << c.name;
    // Type 4 stays 4, while type 2 and a missing type both come out as 1, so an incomplete reply
    // cannot force an update.
    EXPECT_EQ(c.fwType, info.fwType) << c.name;
    EXPECT_STREQ(c.versionName, info.versionName) << c.name;
    // The checksum in the wrong-length case has 34 digits where 32 are taken. It is dropped
    // without failing the entry, which still returns 0.
    EXPECT_STREQ(c.md5, info.md5) << c.name;
    // Only the stale address is looked for, since some replies bring a new one and others bring
    // none.
    EXPECT_EQ(nullptr, strstr(info.fwUrl, "old")) << c.name;
  }
}

// One record is carried through the steps on purpose, so each read shows which fields it
// overwrites and which it leaves.
TEST_F(CloudSoftwareTest, AppVersionsChooserAndNewestVersion) {
  std::string reply;
  kit::HttpResponder https;
  https.On("/", [&](const kit::HttpRequestSeen&) { return Json(reply); });
  int port = https.StartTls(leaf_);
  ASSERT_GT(port, 0);
  QZWCOMMHLCLOUD cloud(&schema_, "127.0.0.1", port);
  e2e::Queue q;

  // Code 41 is passed over although it is the highest. Of the two entries with 30 the first wins,
  // which is why the name must be "3.0" and not "second", and 12 loses to 30.
  reply = R"({"errorCode":0,"result":{"appVersions":[
    {"versionCode":30,"versionName":"3.0","size":"1024","appUrl":"https://x/a","appUpdateType":3},
    {"versionCode":41},{"versionCode":30,"versionName":"second"},{"versionCode":12}]}})";
  int id = cloud.GetAppVersions("com.example.tool", "LINUX", "en_US", 10, &q.q);
  ASSERT_EQ(0, Result(&cloud, &q, id));
  QZWAppVersionInfo_s info;
  memset(&info, 0, sizeof(info));
  ASSERT_EQ(0, cloud.OnGetAppVersions(id, &info));
  EXPECT_EQ(30, info.versionCode);
  EXPECT_STREQ("3.0", info.versionName);
  // The reply sends the size as the string "1024", and the reader turns it into a number.
  EXPECT_EQ(1024, info.size);
  EXPECT_EQ(QZW_UPGRADE_LEVEL_OTHER, info.upgradeLevel);
  cJSON* body = cJSON_Parse(https.Requests().back().body.c_str());
  ASSERT_NE(nullptr, body);
  EXPECT_STREQ("getAppVersions", cJSON_GetObjectItem(body, "method")->valuestring);
  EXPECT_STREQ("LINUX", cJSON_GetObjectItem(cJSON_GetObjectItem(body, "params"), "platform")->valuestring);
  cJSON_Delete(body);

  reply = R"({"errorCode":0,"result":{"appVersions":[{"versionCode":41},{"versionCode":43}]}})";
  id = cloud.GetAppVersions("com.example.tool", "LINUX", "en_US", 10, &q.q);
  ASSERT_EQ(0, Result(&cloud, &q, id));
  QZWAppVersionInfo_s before = info;
  // The return is 0 whether or not an entry was chosen, so a caller has to look at the record to
  // tell the two apart.
  EXPECT_EQ(0, cloud.OnGetAppVersions(id, &info));
  EXPECT_EQ(0, memcmp(&before, &info, sizeof(info)));  // nothing chosen, record kept

  reply = R"({"errorCode":0,"result":{"appVersions":[{"versionCode":8}]}})";
  id = cloud.GetAppVersions("com.example.tool", "LINUX", "en_US", 10, &q.q);
  ASSERT_EQ(0, Result(&cloud, &q, id));
  // The entry has code 8, below the 10 sent as the current version, and is still taken. The record
  // holds the name "3.0" from the first read, so the empty name below shows that a chosen entry
  // also clears the fields it lacks.
  ASSERT_EQ(0, cloud.OnGetAppVersions(id, &info));
  EXPECT_EQ(QZW_UPGRADE_LEVEL_NORMAL, info.upgradeLevel);  // missing type: optional
  EXPECT_STREQ("", info.versionName);

  // Here "result" is the version itself and not a list. Type 2 maps to level 1000 and type 3 to
  // 2000.
  struct Case {
    const char* reply;
    int level;
  } cases[] = {
      {R"({"errorCode":0,"result":{"versionCode":9,"versionName":"9.0","size":"77","appUpdateType":2}})", 1000},
      {R"({"errorCode":0,"result":{"versionCode":9,"appUpdateType":3}})", 2000},
      {R"({"errorCode":0,"result":{"versionCode":9}})", 1000},  // missing: optional, never forced
  };
  for (const Case& c : cases) {
    reply = c.reply;
    id = cloud.GetNewestAppVersion("com.example.tool", "LINUX", "en_US", &q.q);
    ASSERT_EQ(0, Result(&cloud, &q, id)) << c.reply;
    // Planting 2000 makes the last case meaningful: a reader that skipped a missing type would
    // leave 2000 instead of 1000.
    info.upgradeLevel = 2000;
    ASSERT_EQ(0, cloud.OnGetNewestAppVersion(id, &info)) << c.reply;
    EXPECT_EQ(9, info.versionCode);
    EXPECT_EQ(c.level, info.upgradeLevel) << c.reply;
  }
}

}  // namespace
