// orvex-test-label: tsan
// The multi-version config task end to end through a started engine against
// the stand-in cloud's account fixture, signed in as the cloud road does it:
// the request carries the recorded version, the file the cloud names lands
// whole in the data folder with its recorded version, and what the cloud
// may not decide (a file name from an unknown type, a file whose MD5
// differs) never reaches the disk.
#include <gtest/gtest.h>
#include "engine/context/ipc_app_context.h"

#include <cjson/cJSON.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "engine/context/qz_message.h"
#include "platform/plat_clock.h"
#include "tests/engine/tasks/cloud_account/cloud_login_road_kit.h"
#include "tests/kit/eventually.h"
#include "tests/kit/peers/cloud_peer.h"
#include "vms-libs/util/sequence_id.h"

namespace multiconfigtest {

const char kFilePath[] = "/cfg/routerConfig-3.json";

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "(none)";
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The account fixture with its config entry changed by edit (a test's own
// edge rows; the shared fixture stays as it is).
std::string AccountWith(const std::function<void(cJSON* entry)>& edit) {
  cJSON* root = cJSON_Parse(kit::CloudPeer::FixtureText("account").c_str());
  cJSON* replies = cJSON_GetObjectItemCaseSensitive(root, "accountReplies");
  cJSON* configs = cJSON_GetObjectItemCaseSensitive(cJSON_GetObjectItemCaseSensitive(replies, "getMultiVersionConfig"),
                                                    "configs");
  edit(cJSON_GetArrayItem(configs, 0));
  char* text = cJSON_PrintUnformatted(root);
  std::string out = text;
  cJSON_free(text);
  cJSON_Delete(root);
  return out;
}

// A fixture value of the shared account fixture by dotted path.
std::string FixtureEntry(const char* key) {
  cJSON* root = cJSON_Parse(kit::CloudPeer::FixtureText("account").c_str());
  cJSON* configs = cJSON_GetObjectItemCaseSensitive(
      cJSON_GetObjectItemCaseSensitive(cJSON_GetObjectItemCaseSensitive(root, "accountReplies"),
                                       "getMultiVersionConfig"),
      "configs");
  cJSON* v = cJSON_GetObjectItemCaseSensitive(cJSON_GetArrayItem(configs, 0), key);
  std::string out = cJSON_IsString(v) ? v->valuestring : cJSON_IsNumber(v) ? std::to_string(v->valueint) : "";
  if (std::string(key) == "file") {
    cJSON* files = cJSON_GetObjectItemCaseSensitive(root, "files");
    out = cJSON_GetObjectItemCaseSensitive(files, kFilePath)->valuestring;
  }
  cJSON_Delete(root);
  return out;
}

void SetText(cJSON* entry, const char* key, const char* value) {
  cJSON_ReplaceItemInObjectCaseSensitive(entry, key, cJSON_CreateString(value));
}

class MultiVersionConfig : public loginkit::CloudRoadTest {
 protected:
  void SetUp() override {}
  void Begin(const std::string& fixture) {
    ASSERT_TRUE(cloud.Start(fixture)) << cloud.Error();
    StartEngine();
    ASSERT_EQ(0, Login().iParam0);
  }
  void TearDown() override {
    PlatClockSetManual(0);
    loginkit::CloudRoadTest::TearDown();
  }
  std::string Data(const std::string& name) { return tmp.Path() + "/" + name; }
  // A run of its own for a case: the engine and the stand-in started anew
  // on fixture, with an old file and version 1 recorded.
  void BeginWithOldFiles(const std::string& fixture) {
    if (ctx) StopEngine();
    cloud.Stop();
    Seed("routerConfig.json", "old file");
    Seed("multiVersionConfig.json", R"({"routerConfig": {"name": "old", "version": 1}})");
    Begin(fixture);
  }
  void Seed(const std::string& name, const std::string& text) {
    std::ofstream(Data(name), std::ios::binary) << text;
  }
  // The one result of a run started now.
  QZMESSAGE Run() {
    uint32_t id = 0;
    EXPECT_EQ(0, ctx->CloudReqGetMultiVersionConfig(&id));
    QZMESSAGE m = FinalOf(id);
    EXPECT_TRUE(kit::Eventually([&] { return MessagesOf(id).size() >= 1; }, 5000));
    EXPECT_EQ(1u, MessagesOf(id).size()) << "one result";
    return m;
  }
  // The recorded name and version of routerConfig ("(none)" when absent).
  std::string Recorded() {
    cJSON* root = cJSON_Parse(ReadAll(Data("multiVersionConfig.json")).c_str());
    cJSON* e = cJSON_GetObjectItemCaseSensitive(root, "routerConfig");
    cJSON* n = cJSON_GetObjectItemCaseSensitive(e, "name");
    cJSON* v = cJSON_GetObjectItemCaseSensitive(e, "version");
    std::string out = cJSON_IsString(n) && cJSON_IsNumber(v) ? std::string(n->valuestring) + "@" +
                                                                   std::to_string(v->valueint)
                                                             : "(none)";
    cJSON_Delete(root);
    return out;
  }
  // What the last query sent as the current routerConfig.
  std::string SentCurrent() {
    std::vector<kit::CloudRequest> sent = RequestsOf("getMultiVersionConfig");
    if (sent.empty()) return "(nothing sent)";
    cJSON* root = cJSON_Parse(sent.back().body.c_str());
    cJSON* params = cJSON_GetObjectItemCaseSensitive(root, "params");
    cJSON* list = cJSON_GetObjectItemCaseSensitive(params != nullptr ? params : root, "currentConfigs");
    cJSON* c = cJSON_GetArrayItem(list, 0);
    cJSON* t = cJSON_GetObjectItemCaseSensitive(c, "type");
    cJSON* n = cJSON_GetObjectItemCaseSensitive(c, "name");
    cJSON* v = cJSON_GetObjectItemCaseSensitive(c, "version");
    cJSON* app = cJSON_GetObjectItemCaseSensitive(params != nullptr ? params : root, "appType");
    std::string out = std::string(cJSON_IsString(app) ? app->valuestring : "?") + " " +
                      (cJSON_IsString(t) ? t->valuestring : "?") + " " + (cJSON_IsString(n) ? n->valuestring : "?") +
                      "@" + (cJSON_IsNumber(v) ? std::to_string(v->valueint) : "?");
    cJSON_Delete(root);
    return out;
  }
  int Broadcasts17() {
    int n = 0;
    for (const auto& d : log->All())
      if (SequenceIdTag(static_cast<uint32_t>(d.message.iID)) == 255u && d.message.iParam0 == 17) ++n;
    return n;
  }
  // Nothing but the two files the task may write is in the data folder's
  // config names, and no temporary file stayed.
  void NoStrayFiles() {
    EXPECT_FALSE(Exists(Data("routerConfig_temp")));
    EXPECT_FALSE(Exists(Data("multiVersionConfig_temp")));
  }
};

TEST_F(MultiVersionConfig, AFirstRunFetchesTheFileAndRecordsItsVersion) {
  Begin(kit::CloudPeer::FixtureText("account"));
  QZMESSAGE m = Run();
  EXPECT_EQ(0, m.iParam0) << TextOf(m);
  EXPECT_EQ("CustoviaSystem routerConfig @0", SentCurrent()) << "no record yet: an empty name and version 0";
  EXPECT_EQ(FixtureEntry("file"), ReadAll(Data("routerConfig.json")));
  EXPECT_EQ(FixtureEntry("name") + "@" + FixtureEntry("version"), Recorded());
  EXPECT_TRUE(kit::Eventually([&] { return Broadcasts17() == 1; }, 5000));
  NoStrayFiles();
  // The next run asks with what was recorded.
  EXPECT_EQ(0, Run().iParam0);
  EXPECT_EQ("CustoviaSystem routerConfig " + FixtureEntry("name") + "@" + FixtureEntry("version"), SentCurrent());
}

// Entries the task must not act on: the type never names a file, and a file
// that cannot be checked is never fetched nor its version recorded.
TEST_F(MultiVersionConfig, AnEntryItMayNotTrustChangesNoFile) {
  // The way up leads back into the test's own folder, so a task that took
  // it would write nowhere else.
  const std::string base = tmp.Path().substr(tmp.Path().rfind('/') + 1);
  const std::string up = "../" + base + "/escaped";
  const struct Case {
    const char* name;
    const char* key;
    const char* value;
  } cases[] = {
      {"a path up out of the data folder", "type", up.c_str()},
      {"a type with a separator", "type", "cfg/routerConfig"},
      {"a type with a backslash", "type", "cfg\\routerConfig"},
      {"a type the application does not keep", "type", "cameraConfig"},
      {"no MD5 beside the URL", "md5", ""},
      {"an MD5 that is no digest", "md5", "not-a-digest"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BeginWithOldFiles(AccountWith([&](cJSON* e) { SetText(e, c.key, c.value); }));
    QZMESSAGE m = Run();
    EXPECT_EQ(0, m.iParam0) << TextOf(m);
    EXPECT_EQ("old file", ReadAll(Data("routerConfig.json")));
    EXPECT_EQ("old@1", Recorded());
    EXPECT_FALSE(Exists(Data("escaped_temp")));
    EXPECT_FALSE(Exists(Data("escaped.json")));
    for (const kit::CloudRequest& r : cloud.Requests()) EXPECT_NE(kFilePath, r.path) << "never fetched";
    NoStrayFiles();
  }
}

// An entry without a URL only records its version; an empty name keeps the
// name recorded before.
TEST_F(MultiVersionConfig, AnEntryWithoutAUrlOnlyRecordsItsVersion) {
  Seed("routerConfig.json", "old file");
  Seed("multiVersionConfig.json", R"({"routerConfig": {"name": "old", "version": 1}, "other": {"x": 1}})");
  Begin(AccountWith([](cJSON* e) {
    SetText(e, "url", "");
    SetText(e, "name", "");
  }));
  EXPECT_EQ(0, Run().iParam0);
  EXPECT_EQ("old file", ReadAll(Data("routerConfig.json")));
  EXPECT_EQ("old@" + FixtureEntry("version"), Recorded());
  EXPECT_NE(std::string::npos, ReadAll(Data("multiVersionConfig.json")).find("\"other\"")) << "other members stay";
}

// A file whose MD5 differs is fetched again, never kept, until the lifetime
// ends the task with -2 and the old version stays recorded.
TEST_F(MultiVersionConfig, AFileThatKeepsFailingEndsInTheLifetime) {
  const struct Case {
    const char* name;
    std::string fixture;
    const char* faults;
  } cases[] = {
      {"MD5 differs",
       AccountWith([](cJSON* e) { SetText(e, "md5", "00000000000000000000000000000000"); }), nullptr},
      {"the file is not there", kit::CloudPeer::FixtureText("account"),
       R"({"rules": [{"path": "/cfg/routerConfig-3.json", "fault": "status", "status": 404}]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BeginWithOldFiles(c.fixture);
    if (c.faults != nullptr) {
      ASSERT_TRUE(cloud.SetFaults(c.faults));
    }
    PlatClockSetManual(1);
    uint32_t id = 0;
    ASSERT_EQ(0, ctx->CloudReqGetMultiVersionConfig(&id));
    // Two fetches, the second after the retry pause, then the lifetime.
    auto fetches = [&] {
      size_t n = 0;
      for (const kit::CloudRequest& r : cloud.Requests()) n += r.path == kFilePath ? 1 : 0;
      return n;
    };
    ASSERT_TRUE(kit::Eventually([&] { return fetches() >= 1; }, 20000));
    // The clock is paced (0.1 s every 50 ms of real time), so the task has
    // taken the first failure and set its pause before the clock passes it,
    // on a loaded machine too, and the lifetime is still far.
    auto last = std::chrono::steady_clock::now();
    ASSERT_TRUE(kit::Eventually(
        [&] {
          if (std::chrono::steady_clock::now() - last >= std::chrono::milliseconds(50)) {
            PlatClockAdvanceMs(100);
            last = std::chrono::steady_clock::now();
          }
          return fetches() >= 2;
        },
        30000));
    bool ended = EndsOnManualClock(id, 500);
    PlatClockSetManual(0);
    ASSERT_TRUE(ended);
    EXPECT_EQ(-2, MessagesOf(id)[0].iParam0);
    EXPECT_EQ("old file", ReadAll(Data("routerConfig.json")));
    EXPECT_EQ("old@1", Recorded());
    NoStrayFiles();
  }
}

// A refused query, an expired session and a cancelled fetch each give their
// result; the recorded versions and the file stay as they were.
TEST_F(MultiVersionConfig, FailuresLeaveTheFilesAsTheyWere) {
  const struct Case {
    const char* name;
    const char* faults;
    bool cancel;
    int32_t code;
  } cases[] = {
      {"a cloud error", R"({"rules": [{"comm": "getMultiVersionConfig", "fault": "error", "code": -20001}]})", false,
       -10},
      {"a session expiry", R"({"rules": [{"comm": "getMultiVersionConfig", "fault": "error", "code": -20651}]})",
       false, -10},
      {"cancelled while fetching", R"({"rules": [{"path": "/cfg/routerConfig-3.json", "fault": "hold"}]})", true,
       -13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BeginWithOldFiles(kit::CloudPeer::FixtureText("account"));
    ASSERT_TRUE(cloud.SetFaults(c.faults));
    uint32_t id = 0;
    ASSERT_EQ(0, ctx->CloudReqGetMultiVersionConfig(&id));
    if (c.cancel) {
      ASSERT_TRUE(kit::Eventually(
          [&] {
            for (const kit::CloudRequest& r : cloud.Requests()) {
              if (r.path == kFilePath) return true;
            }
            return false;
          },
          20000));
      ASSERT_EQ(0, ctx->CancelExecutorTask(id));
    }
    QZMESSAGE m = FinalOf(id);
    EXPECT_EQ(c.code, m.iParam0) << TextOf(m);
    EXPECT_EQ(1u, MessagesOf(id).size());
    EXPECT_EQ("old file", ReadAll(Data("routerConfig.json")));
    EXPECT_EQ("old@1", Recorded());
    NoStrayFiles();
  }
}

}  // namespace multiconfigtest
