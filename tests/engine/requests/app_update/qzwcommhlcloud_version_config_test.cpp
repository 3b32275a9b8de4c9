// orvex-test-label: tsan
// The version requests of other callers end to end over HTTPS against a
// loopback responder: the newest version for a platform, the multi-version
// configuration, a VMS organisation's latest software, the login by user
// name, and the local-server class's older app-version reader.
#include <gtest/gtest.h>
#include <string.h>

#include <cjson/cJSON.h>

#include <string>

#include "engine/comm/comm_builtin_tables.h"
#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "engine/requests/app_update/qzwcommhlvms.h"
#include "tests/engine/comm/qzwcomm_e2e_kit.h"
#include "tests/engine/requests/request_test_fixture.h"
#include "tests/kit/peers/http_responder.h"
#include "tests/kit/peers/test_pki.h"

namespace {

using reqtest::Json;

// A parsed request body; deleted with the object.
struct Body {
  // Text that is not JSON leaves root null. The cJSON lookups and cJSON_Delete accept null, so the
  // checks then fail on "<absent>" instead of crashing.
  explicit Body(const std::string& text) : root(cJSON_Parse(text.c_str())) {}
  ~Body() { cJSON_Delete(root); }
  // The pointer belongs to root and is valid only while this Body lives.
  const cJSON* Params() const { return cJSON_GetObjectItemCaseSensitive(root, "params"); }
  cJSON* root;
};

// The text is copied into the returned string, so it outlives the tree. This allows calls on a
// temporary Body, as in the organisation test. A key that is missing and one that holds no string
// both give "<absent>", which keeps them apart from an empty string.
std::string TextOf(const cJSON* object, const char* key) {
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
  return cJSON_IsString(item) ? item->valuestring : "<absent>";
}

// The reply, the queue, the port and the schema come from the base class. A test sets reply_
// first, then queues a request, runs it with Result and reads it with the matching On... method.
class CloudVersionConfigTest : public reqtest::CannedReplyTlsTest {
 protected:
  void SetUp() override { StartCanned("cloud", "cloud.test"); }
  // Runs the engine until the result of id arrives; its error code.
  int Result(QZWCOMMUNICATION* engine, int id) {
    // The engine is passed in, and not a request class, so that the cloud and the local-server
    // objects can share this helper through GetComm().
    EXPECT_GE(id, 0);
    return reqtest::RunToResult(engine, &q_, id);
  }
};

// The level and the checksum follow different rules when the reply lacks them: the level is reset
// to the normal one, while the checksum field is left alone.
TEST_F(CloudVersionConfigTest, NewestVersionWithPlatform) {
  QZWCOMMHLCLOUD cloud(&schema_, "127.0.0.1", port_);
  struct Case {
    const char* name;
    const char* user;  // null: not sent
    std::string reply;
    int level;
    const char* md5;
  } cases[] = {
      {"level as sent with a checksum", "user@example.test",
       R"({"errorCode":0,"result":{"size":"2048","versionCode":12,"versionName":"1.2","appUrl":"https://x/a.exe",
         "upgradeLevel":2000,"md5":"00112233445566778899aabbccddeeff"}})",
       2000, "00112233445566778899aabbccddeeff"},
      {"level -1 is the normal one", nullptr, R"({"errorCode":0,"result":{"upgradeLevel":-1}})", 1000, "kept"},
      {"no level is the normal one, never forced", nullptr, R"({"errorCode":0,"result":{"versionCode":3}})", 1000,
       "kept"},
  };
  for (const Case& c : cases) {
    reply_ = c.reply;
    int id = cloud.GetNewestAppVersionWithPlatform("com.example.tool", 11, "LINUX", "12", c.user, &q_.q);
    ASSERT_EQ(0, Result(cloud.GetComm(), id)) << c.name;
    QZWAppVersionInfo_s info;
    memset(&info, 0, sizeof(info));
    // No reply contains this word, so finding it afterwards proves that a missing "md5" wrote
    // nothing.
    strcpy(info.md5, "kept");
    info.upgradeLevel = 2000;  // what an earlier reply may have left
    ASSERT_EQ(0, cloud.OnGetNewestAppVersionWithPlatform(id, &info)) << c.name;
    EXPECT_EQ(c.level, info.upgradeLevel) << c.name;
    EXPECT_STREQ(c.md5, info.md5) << c.name;
    // The request is checked after its reply was read, when it is still the newest one that the
    // responder has seen.
    Body body(Last().body);
    EXPECT_EQ("getNewestAppVersionWithPlatform", TextOf(body.root, "method")) << c.name;
    EXPECT_EQ("com.example.tool", TextOf(body.Params(), "appPackageName")) << c.name;
    EXPECT_EQ("12", TextOf(body.Params(), "platformVersion")) << c.name;
    // A null user must leave the key out altogether; sending it as an empty string would fail
    // here, since TextOf returns "<absent>" only when no string is there.
    EXPECT_EQ(c.user != nullptr ? c.user : "<absent>", TextOf(body.Params(), "cloudUserName")) << c.name;
    const cJSON* code = cJSON_GetObjectItemCaseSensitive(body.Params(), "currentVersionCode");
    // The code must travel as a JSON number. TextOf would not show the difference, so the item is
    // fetched and checked directly.
    ASSERT_TRUE(cJSON_IsNumber(code)) << Last().body;
    EXPECT_EQ(11, code->valueint);
  }
  // The first case's other fields.
  reply_ = cases[0].reply;
  // The request is sent again because a reply's record lives only inside the loop. This one starts
  // from zeroes, so each value below must come from the reply.
  int id = cloud.GetNewestAppVersionWithPlatform("com.example.tool", 11, "LINUX", "12", nullptr, &q_.q);
  ASSERT_EQ(0, Result(cloud.GetComm(), id));
  QZWAppVersionInfo_s info;
  memset(&info, 0, sizeof(info));
  ASSERT_EQ(0, cloud.OnGetNewestAppVersionWithPlatform(id, &info));
  // The size is sent as the string "2048", while the version code is a plain number.
  EXPECT_EQ(2048, info.size);
  EXPECT_EQ(12, info.versionCode);
  EXPECT_STREQ("1.2", info.versionName);
  EXPECT_STREQ("https://x/a.exe", info.appUrl);
  // An empty package name is refused by the builder with -7, so there is no id to wait for.
  EXPECT_EQ(-7, cloud.GetNewestAppVersionWithPlatform("", 1, "LINUX", "1", nullptr, &q_.q));
}

// The same record type serves both ways: current is what the caller already has and goes into the
// request, and out receives what the server offers.
TEST_F(CloudVersionConfigTest, MultiVersionConfigBoundedByTheCallersArray) {
  QZWCOMMHLCLOUD cloud(&schema_, "127.0.0.1", port_);
  QZWVersionConfig_s current[2];
  // Zeroing matters for the second entry, whose name is never set and so goes to the builder as an
  // empty string.
  memset(current, 0, sizeof(current));
  strcpy(current[0].type, "router");
  strcpy(current[0].name, "routerConfig.json");
  current[0].version = 3;
  strcpy(current[1].type, "plugin");
  current[1].version = 7;
  reply_ = R"({"errorCode":0,"result":{"configs":[
    {"type":"router","version":4,"name":"routerConfig.json","url":"https://x/r.json","md5":"0123456789abcdef0123456789abcdef"},
    {"type":"plugin","version":8,"name":"p.json","url":"https://x/p.json","md5":"ffffffffffffffffffffffffffffffff"},
    {"type":"extra","version":1}]}})";
  int id = cloud.GetMultiVersionConfig("PC", "LINUX", 5, nullptr, current, 2, &q_.q);
  ASSERT_EQ(0, Result(cloud.GetComm(), id));
  Body body(Last().body);
  EXPECT_EQ("getMultiVersionConfig", TextOf(body.root, "method"));
  const cJSON* list = cJSON_GetObjectItemCaseSensitive(body.Params(), "currentConfigs");
  ASSERT_TRUE(cJSON_IsArray(list)) << Last().body;
  // The count is asserted because the items are then fetched by index and read without a further
  // check.
  ASSERT_EQ(2, cJSON_GetArraySize(list));
  EXPECT_EQ("routerConfig.json", TextOf(cJSON_GetArrayItem(list, 0), "name"));
  // The list keeps the order of the caller's array: index 1 is the plugin entry with version 7.
  EXPECT_EQ(7, cJSON_GetObjectItemCaseSensitive(cJSON_GetArrayItem(list, 1), "version")->valueint);

  QZWVersionConfig_s out[2];
  memset(out, 0, sizeof(out));
  // Neither a filled nor an empty result gives -1, so the value shows whether the reader wrote the
  // count at all.
  int count = -1;
  // Three in the reply, room for two: the third (which lacks fields and
  // would fail its reads) is not read at all.
  EXPECT_EQ(0, cloud.OnGetMultiVersionConfig(id, &count, out, 2));
  // The count is what was stored, 2, and not the 3 that the reply offered, so a caller may loop up
  // to it without leaving its array.
  ASSERT_EQ(2, count);
  EXPECT_STREQ("router", out[0].type);
  EXPECT_EQ(4, out[0].version);
  EXPECT_STREQ("https://x/r.json", out[0].url);
  EXPECT_STREQ("0123456789abcdef0123456789abcdef", out[0].md5);
  EXPECT_STREQ("p.json", out[1].name);

  reply_ = R"({"errorCode":0,"result":{}})";
  id = cloud.GetMultiVersionConfig("PC", "LINUX", 5, "user@example.test", current, 1, &q_.q);
  ASSERT_EQ(0, Result(cloud.GetComm(), id));
  count = -1;
  // A reply without "configs" is a success with nothing in it: the return is 0 and the count goes
  // from -1 to 0. A caller has to test the count and not just the return value.
  EXPECT_EQ(0, cloud.OnGetMultiVersionConfig(id, &count, out, 2));
  EXPECT_EQ(0, count);
  // A null array is refused when the count says that it holds an entry.
  EXPECT_EQ(-7, cloud.GetMultiVersionConfig("PC", "LINUX", 5, nullptr, nullptr, 1, &q_.q));
}

// The reader needs the latest software but treats the forced upgrade as optional, and it looks for
// both at the root of the reply and not under "result".
TEST_F(CloudVersionConfigTest, LatestSoftwareOfAnOrganisation) {
  QZWCOMMHLCLOUD cloud(&schema_, "127.0.0.1", port_);
  // The second argument selects the "type" in the body: 1 sends "PC_CLIENT" and 0 sends "PLUGIN".
  // Another value such as 2 gives -1, while an empty organisation gives -7.
  EXPECT_EQ(-1, cloud.GetLatestSoftwareVersion("vms1", 2, &q_.q));
  EXPECT_EQ(-7, cloud.GetLatestSoftwareVersion("", 1, &q_.q));
  EXPECT_EQ(0u, https_.RequestCount());

  // The two groups stand at the root of the reply, beside "errorCode".
  reply_ = R"({"errorCode":0,"message":"success",
    "latestSoftware":{"version":"5.1.0","versionCode":51,"releaseNote":"notes","releaseDate":"2026-01-01",
                      "fileSize":123456,"downloadUrl":"https://x/s.exe"},
    "latestForceUpgradeSoftware":{"version":"4.0.0","versionCode":40}})";
  int id = cloud.GetLatestSoftwareVersion("vms1", 1, &q_.q);
  ASSERT_EQ(0, Result(cloud.GetComm(), id));
  EXPECT_EQ("PC_CLIENT", TextOf(Body(Last().body).root, "type")) << Last().body;
  QZWLatestSoftwareInfo_s info;
  memset(&info, 0, sizeof(info));
  // The record comes first and the id second here, the reverse of the other readers in these
  // tests.
  ASSERT_EQ(0, cloud.OnGetLatestSoftwareVersion(&info, id));
  EXPECT_EQ(51, info.versionCode);
  // The forced upgrade has its own fields in the record, so 40 and "4.0.0" do not overwrite the 51
  // and "5.1.0" of the latest software.
  EXPECT_EQ(40, info.forceVersionCode);
  EXPECT_EQ(123456, info.fileSize);
  EXPECT_STREQ("5.1.0", info.version);
  EXPECT_STREQ("4.0.0", info.forceVersion);
  EXPECT_STREQ("notes", info.releaseNote);
  EXPECT_STREQ("2026-01-01", info.releaseDate);
  EXPECT_STREQ("https://x/s.exe", info.downloadUrl);

  // Without the forced upgrade the result is still 0; without the latest
  // software it is a failure.
  reply_ = R"({"errorCode":0,"latestSoftware":{"version":"5.2","versionCode":52,"releaseNote":"n",
    "releaseDate":"d","fileSize":1,"downloadUrl":"u"}})";
  id = cloud.GetLatestSoftwareVersion("vms1", 0, &q_.q);
  ASSERT_EQ(0, Result(cloud.GetComm(), id));
  EXPECT_EQ("PLUGIN", TextOf(Body(Last().body).root, "type"));
  EXPECT_EQ(0, cloud.OnGetLatestSoftwareVersion(&info, id));
  // The 40 is left over from the first reply, since info was not cleared in between. A caller that
  // must know whether this reply had a forced upgrade has to zero the record before the read.
  EXPECT_EQ(40, info.forceVersionCode);  // left as it was
  reply_ = R"({"errorCode":0,"result":{}})";
  id = cloud.GetLatestSoftwareVersion("vms1", 0, &q_.q);
  ASSERT_EQ(0, Result(cloud.GetComm(), id));
  // The exchange succeeded and the server's code is 0, yet the read fails, so both results have to
  // be checked.
  EXPECT_EQ(-1, cloud.OnGetLatestSoftwareVersion(&info, id));
  // Groups inside "result" are not where the reply puts them.
  reply_ = R"({"errorCode":0,"result":{"latestSoftware":{"version":"9","versionCode":9,"releaseNote":"n",
    "releaseDate":"d","fileSize":1,"downloadUrl":"u"}}})";
  id = cloud.GetLatestSoftwareVersion("vms1", 0, &q_.q);
  ASSERT_EQ(0, Result(cloud.GetComm(), id));
  // The group is complete and would be accepted at the root, so its place alone causes the
  // failure.
  EXPECT_EQ(-1, cloud.OnGetLatestSoftwareVersion(&info, id));
}

// Both kinds of login run on one engine, the one without a password first, to show that each
// request carries its own login type.
TEST_F(CloudVersionConfigTest, LoginByUserNameSendsNoPassword) {
  QZWCOMMHLCLOUD cloud(&schema_, "127.0.0.1", port_);
  reply_ = R"({"errorCode":0,"result":{"csrfToken":"c","token":"t1"}})";
  int id = cloud.LoginByUserName("someone@example.test", &q_.q);
  ASSERT_EQ(0, Result(cloud.GetComm(), id));
  Body body(Last().body);
  EXPECT_EQ("someone@example.test", TextOf(body.root, "username")) << Last().body;
  EXPECT_EQ("KORVATID", TextOf(body.root, "idmLoginType"));
  // The key itself must be missing; an empty password would come back as "" and fail.
  EXPECT_EQ("<absent>", TextOf(body.root, "password"));
  char name[288] = {};
  // The engine keeps the name of the login, so it can be asked for after the request has finished.
  cloud.GetComm()->GetUserName(name);
  EXPECT_STREQ("someone@example.test", name);

  id = cloud.Login("someone@example.test", "Secret#12345", 1, &q_.q);
  ASSERT_EQ(0, Result(cloud.GetComm(), id));
  Body second(Last().body);
  // With a password the type changes from "KORVATID" to "IDM", so nothing of the earlier login's
  // type is carried over.
  EXPECT_EQ("IDM", TextOf(second.root, "idmLoginType"));
  EXPECT_EQ("Secret#12345", TextOf(second.root, "password"));
  // A user name the field refuses queues nothing.
  size_t before = https_.RequestCount();
  // Only the sign is checked, because the code comes from the field's setter and not from a fixed
  // refusal such as -7.
  EXPECT_LT(cloud.LoginByUserName(std::string(40, 'a').c_str(), &q_.q), 0);
  EXPECT_EQ(before, https_.RequestCount());
}

// This reader goes by position: with codes 40 and 21 in that order it takes 21. The cloud class's
// reader, given several entries, does not simply take the last.
TEST_F(CloudVersionConfigTest, LocalServerAppVersionsTakeTheLastEntry) {
  QZWCOMMHLVMS vms(&schema_, "127.0.0.1", port_);
  QZWCOMMUNICATION* e = vms.GetComm();
  // The same name groups the stored values and is the method of the call, so the two uses must
  // agree.
  const char* comm = "getAppVersions";
  struct Case {
    const char* name;
    std::string reply;
    // A missing list returns 0, but an empty list and a null result return -1. The record keeps
    // its 5 in all three, so 0 alone does not mean that an entry was read.
    int want;
    int code;  // versionCode after the read (5: the record as it was)
  } cases[] = {
      {"last entry, not the highest", R"({"errorCode":0,"result":{"appVersions":[{"versionCode":40},
         {"versionCode":21,"versionName":"2.1","appUpdateType":3}]}})", 0, 21},
      {"empty list", R"({"errorCode":0,"result":{"appVersions":[]}})", -1, 5},
      {"no list", R"({"errorCode":0,"result":{}})", 0, 5},
      {"null result", R"({"errorCode":0,"result":null})", -1, 5},
  };
  for (const Case& c : cases) {
    reply_ = c.reply;
    // The local-server class has no builder of its own for it: the request
    // is queued on its engine directly.
    int id = QZWCOMMUNICATION::GenCommID();
    // The values are stored under the id before the call, which then picks them up by the names in
    // its space-separated list. A name left out of that list, or a value stored under another id,
    // would not belong to this request.
    ASSERT_EQ(0, e->SetValueChar(id, "com.example.tool", "appPackageName", comm));
    ASSERT_EQ(0, e->SetValueChar(id, "LINUX", "platform", comm));
    ASSERT_EQ(0, e->SetValueChar(id, "en_US", "locale", comm));
    ASSERT_EQ(0, e->SetValueInt(id, 1, "versionCode", comm));
    // On success the call returns the id it was given, so the comparison also catches a refusal.
    ASSERT_EQ(id, e->CallMethodPlain("appPackageName platform locale versionCode", 5000, &q_.q, comm, id));
    ASSERT_EQ(0, Result(e, id)) << c.name;
    QZWAppVersionInfo_s info;
    memset(&info, 0, sizeof(info));
    info.versionCode = 5;
    EXPECT_EQ(c.want, vms.OnGetAppVersions(id, &info)) << c.name;
    EXPECT_EQ(c.code, info.versionCode) << c.name;
    // Code 21 marks the one case whose entry is really read, so only there can the other fields be
    // checked.
    if (c.code == 21) {
      EXPECT_EQ(QZW_UPGRADE_LEVEL_OTHER, info.upgradeLevel);
      EXPECT_STREQ("2.1", info.versionName);
    }
  }
  // A null record is answered with -1 and not dereferenced.
  EXPECT_EQ(-1, vms.OnGetAppVersions(1, nullptr));
}

}  // namespace
