// orvex-test-label: tsan
// The self-update road headless, through the context's request functions
// and its result callback, against the stand-in update cloud: the
// validation re-points the device-API object at the service address (only
// within the update-host allow-list), the version check fills the
// newest-version block, the app-version checks fill the app-version block,
// and the installer download and its cancel.
#include <gtest/gtest.h>
#include <string.h>

#include <cjson/cJSON.h>

#include <atomic>
#include <string>
#include <thread>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "tests/engine/tasks/app_update/update_road_test_kit.h"
#include "tests/kit/peers/http_responder.h"
#include "tests/kit/read_file.h"

namespace {

// Drives the context's update requests one at a time and compares the message each returns, the
// block the context keeps afterwards and the requests the peer recorded. Both cloud URLs start at
// the fixture's peer, so requests go there until a validation moves the device-API object. A
// request function fills an id, and OneResult or WaitDownload takes that id to collect the
// outcome. Tests choose the peer's replies with Set before they make the request that should see
// them.
const char kHwId[] = "0123456789abcdef0123456789abcdef";
const char kOemId[] = "fedcba9876543210fedcba9876543210";

class UpdateRequestsTest : public updatekit::UpdateRoadTest {
 protected:
  // Both URLs get the same base address, so requests over either cloud end up in one record. The
  // tests that count peer.Requests() depend on that.
  void BeforeStart() override {
    std::string base = peer.BaseUrl();
    ASSERT_EQ(0, ctx->SetDeviceApiCloudUrl(base.c_str()));
    ASSERT_EQ(0, ctx->SetDefaultCloudUrl(base.c_str()));
  }
  // Makes the request and waits for its message before it returns. EXPECT stands here because
  // gtest's ASSERT macros need a void function, so the wait still runs after a refused request.
  QZMESSAGE Validate() {
    uint32_t id = 0;
    EXPECT_EQ(0, ctx->AppReqValidateForSoftware(&id, kHwId, kOemId));
    return OneResult(id);
  }
  // The version sent is fixed at 4.1.0, which the download test looks for in the request body as
  // devFwCurrentVer.
  QZMESSAGE CheckLast() {
    uint32_t id = 0;
    EXPECT_EQ(0, ctx->AppReqCheckLastAppVersion(&id, kHwId, kOemId, "4.1.0"));
    return OneResult(id);
  }
  // Every request reached the peer in the form it expects, each POST with
  // its body's real length.
  void ExpectWellFormed(updatecloud::PeerProcess* p) {
    for (const updatecloud::Seen& r : p->Requests()) {
      EXPECT_EQ("", r.problem) << r.target;
      if (r.method == "POST") {
        EXPECT_EQ("length", r.framing) << r.target;
        // Compared as decimal text, so a body of 57 bytes needs exactly "57".
        EXPECT_EQ(std::to_string(r.body.size()), r.Header("Content-Length")) << r.target;
      }
    }
  }
  // Reads the string params.key from a request body. A body that does not parse, a missing key and
  // a value of another type all give "<absent>", since cJSON's getters, type checks and delete
  // accept null.
  std::string Param(const updatecloud::Seen& r, const char* key) {
    cJSON* root = cJSON_Parse(r.body.c_str());
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(cJSON_GetObjectItemCaseSensitive(root, "params"), key);
    std::string v = cJSON_IsString(item) ? item->valuestring : "<absent>";
    // The text is copied into v first, because valuestring belongs to the tree freed here.
    cJSON_Delete(root);
    return v;
  }

  // gtest builds a new fixture for each test, so the folder starts empty and a test may demand
  // that it is still empty at the end.
  kit::TempDir target{"orvex-update-target-"};
};

// The shell reads the newest-version block on its thread while a check
// task writes it on the executor's: every read is one whole reply.
TEST_F(UpdateRequestsTest, NewestVersionBlockIsReadWholeWhileACheckWritesIt) {
  std::atomic<bool> done{false};
  // The reader thread only counts, and the test thread judges the counts after the join.
  std::atomic<int> torn{0}, reads{0};
  std::thread reader([&] {
    while (!done.load()) {
      // Zeroed, so a read before the first reply compares nothing: an empty versionName gives
      // strncmp a length of 0, which counts as whole. Once filled, "4.2.0" is matched against the
      // first five characters of "4.2.0 Build 20260101".
      QZWNewestVersionInfo_s copy{};
      ctx->GetNewestVersionInfo(&copy);
      // The version name is the full version up to its build mark.
      if (strncmp(copy.fwVer, copy.versionName, strlen(copy.versionName)) != 0) torn++;
      reads++;
    }
  });
  for (int i = 0; i < 3; i++) EXPECT_EQ(0, CheckLast().iParam0) << i;
  // Set before the join, since the reader loops until it sees this flag.
  done = true;
  reader.join();
  EXPECT_EQ(0, torn.load());
  // No torn reads would prove nothing if the reader had never got a turn.
  EXPECT_GT(reads.load(), 0);
  QZWNewestVersionInfo_s last{};
  ASSERT_EQ(0, ctx->GetNewestVersionInfo(&last));
  // An empty version name always passes the reader's comparison, so the block must hold a real one
  // by the end.
  EXPECT_NE('\0', last.versionName[0]);
}

TEST_F(UpdateRequestsTest, ValidationMovesToTheServiceThenCheckAndDownloadGoThere) {
  // Declared before service, so the folder outlives the process object that was given its path.
  kit::TempDir secondDir("orvex-update-peer2-");
  updatecloud::PeerProcess service;
  ASSERT_TRUE(service.Start(updatecloud::PeerProcess::DefaultProgram(), secondDir.Path(),
                            kit::TestPki::Shared().MakeLeaf("update.test", {"IP:127.0.0.1"}),
                            {"--size", "600000", "--version", "4.2.0"}));
  // The first peer's validation reply now names the second peer's address.
  ASSERT_TRUE(peer.Set("service", service.BaseUrl()));
  // The second entry is the one that matters here, so the blank after the comma must not spoil the
  // match.
  ASSERT_EQ(0, ctx->SetUpdateHostAllowList("update.example.test, 127.0.0.1"));

  QZMESSAGE m = Validate();
  EXPECT_EQ(0, m.iParam0);
  EXPECT_EQ("Success", TextOf(m));
  QZWCOMMHLCLOUD* api = ctx->GetDeviceApiComm();
  ASSERT_NE(nullptr, api);
  EXPECT_EQ(service.Port(), api->GetPort());
  EXPECT_STREQ("127.0.0.1", api->GetHostName());

  m = CheckLast();
  EXPECT_EQ(0, m.iParam0);
  EXPECT_EQ("Check update information successfully.", TextOf(m));
  int64_t size = 0;
  std::string md5, url;
  ASSERT_TRUE(service.Installer(&size, &md5, &url));
  QZWNewestVersionInfo_s copy{};
  ASSERT_EQ(0, ctx->GetNewestVersionInfo(&copy));
  const QZWNewestVersionInfo_s* block = &copy;
  EXPECT_EQ(QZW_FW_TYPE_OPTIONAL, block->fwType);
  EXPECT_STREQ("4.2.0", block->versionName);
  EXPECT_STREQ("4.2.0 Build 20260101", block->fwVer);
  EXPECT_EQ(url, block->fwUrl);
  EXPECT_EQ(md5, block->md5);
  EXPECT_STREQ("Release 4.2.0", block->releaseLog);

  uint32_t id = 0;
  // URL and MD5 come from the copied block, so a wrong value there would also break the download.
  // The target folder stands before the other path here, while the task's constructor takes it
  // last of the two.
  ASSERT_EQ(0, ctx->AppReqDownloadNewestVersion(&id, block->fwUrl, target.Path().c_str(), "/tmp", block->md5));
  updatekit::DownloadRun run = WaitDownload(id);
  EXPECT_EQ(DOWNLOAD_MSG_DONE, run.end.iParam0);
  EXPECT_FALSE(run.progress.empty());
  std::string bytes = kit::ReadFile(target.Path() + "/OrvexConfigTool_Setup.exe");
  EXPECT_EQ((size_t)size, bytes.size());
  EXPECT_EQ(md5, kit::KitMd5Hex(bytes));

  // The entry peer saw the validation alone; the service the rest.
  auto first = peer.Requests();
  ASSERT_EQ(1u, first.size());
  EXPECT_EQ("/eap/v1/validateForSoftware", first[0].path);
  EXPECT_EQ(kHwId, first[0].query["hwId"]);
  auto second = service.Requests();
  ASSERT_EQ(2u, second.size());
  EXPECT_EQ("/eap/v1/batchGetIntlFwList", second[0].path);
  // Matched as raw text, so the body must be printed without blanks around the colon.
  EXPECT_NE(std::string::npos, second[0].body.find("\"devFwCurrentVer\":\"4.1.0\"")) << second[0].body;
  EXPECT_EQ("GET", second[1].method);
  ExpectWellFormed(&peer);
  ExpectWellFormed(&service);
}

TEST_F(UpdateRequestsTest, ValidationTakesOnlyAllowedHttpsAddresses) {
  int port = peer.Port();
  std::string self = peer.BaseUrl();
  struct Case {
    const char* name;
    std::string service;
    std::string allow;  // "": the default (the device-API object's host)
    // code is the message's iParam0 and sub its llParam, cut to 32 bits so that -40401 compares as
    // it stands.
    int32_t code, sub;
  } cases[] = {
      {"the default list allows the own host", "self", "", 0, 0},
      {"only the older field", "v1", "127.0.0.1", 0, 0},
      {"a host outside the list", "https://elsewhere.example.test:" + std::to_string(port), "127.0.0.1", -1, 0},
      {"plain http", "http://127.0.0.1:" + std::to_string(port), "127.0.0.1", -1, 0},
      {"a path behind the host", self + "/other", "127.0.0.1", -1, 0},
      {"a host:port entry names that port only", self, "127.0.0.1:1", -1, 0},
      {"no address", "none", "127.0.0.1", -1, -1},
      {"the cloud's own error", "error:-40401", "127.0.0.1", -10, -40401},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(peer.Set("service", c.service)) << c.name;
    // Set anew for each row, because all rows share one context and an earlier list would
    // otherwise decide the next one.
    ASSERT_EQ(0, ctx->SetUpdateHostAllowList(c.allow.c_str()));
    QZMESSAGE m = Validate();
    EXPECT_EQ(c.code, m.iParam0) << c.name;
    EXPECT_EQ(c.sub, (int32_t)m.llParam) << c.name;
    // -10 carries the cloud's own text for its code.
    if (c.code != -10) {
      EXPECT_EQ(c.code == 0 ? "Success" : "Failed", TextOf(m)) << c.name;
    }
    // Never moved away from the peer.
    EXPECT_EQ(port, ctx->GetDeviceApiComm()->GetPort()) << c.name;
    EXPECT_STREQ("127.0.0.1", ctx->GetDeviceApiComm()->GetHostName()) << c.name;
  }
  ExpectWellFormed(&peer);
  // A reply naming the address in use keeps the kept-alive connection.
  EXPECT_EQ("ok 1 1", peer.Command("connections"));
  // A list of 600 characters is refused with -1.
  EXPECT_EQ(-1, ctx->SetUpdateHostAllowList(std::string(600, 'h').c_str()));
}

// The order of the rows matters. "empty" follows a row that leaves URL and MD5 filled, so finding
// them blank shows that they were cleared. "nomd5" comes last because the download below needs its
// block, with a URL but no MD5.
TEST_F(UpdateRequestsTest, VersionCheckRepliesFillOrClearTheBlock) {
  struct Case {
    const char* mode;
    int32_t code, sub;
    const char* text;
    // A cleared block also reads as optional, so the type alone does not show a clearing; hasUrl
    // and hasMd5 do.
    int32_t fwType;
    bool hasUrl, hasMd5;
  } cases[] = {
      {"forced", 0, 0, "Check update information successfully.", QZW_FW_TYPE_FORCED, true, true},
      {"optional", 0, 0, "Check update information successfully.", QZW_FW_TYPE_OPTIONAL, true, true},
      {"uptodate", -10, -23001, "This utility is up-to-date.", QZW_FW_TYPE_OPTIONAL, true, true},
      {"empty", -1, -1, "Failed to check update information.", QZW_FW_TYPE_OPTIONAL, false, false},
      {"missing", -1, -1, "Failed to check update information.", QZW_FW_TYPE_OPTIONAL, false, false},
      {"nomd5", 0, 0, "Check update information successfully.", QZW_FW_TYPE_OPTIONAL, true, false},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(peer.Set("fwlist", c.mode)) << c.mode;
    QZMESSAGE m = CheckLast();
    EXPECT_EQ(c.code, m.iParam0) << c.mode;
    EXPECT_EQ(c.sub, (int32_t)m.llParam) << c.mode;
    EXPECT_EQ(c.text, TextOf(m)) << c.mode;
    QZWNewestVersionInfo_s copy{};
    ASSERT_EQ(0, ctx->GetNewestVersionInfo(&copy));
    const QZWNewestVersionInfo_s* block = &copy;
    // A failed reply leaves nothing of an earlier one; the up-to-date
    // answer is the cloud's error and the block is not read at all.
    EXPECT_EQ(c.fwType, block->fwType) << c.mode;
    // Only presence is checked here; the download test compares the contents.
    EXPECT_EQ(c.hasUrl, block->fwUrl[0] != '\0') << c.mode;
    EXPECT_EQ(c.hasMd5, block->md5[0] != '\0') << c.mode;
  }
  // An installer listed without an MD5 is not fetched, and never done.
  QZWNewestVersionInfo_s copy{};
  ASSERT_EQ(0, ctx->GetNewestVersionInfo(&copy));
  const QZWNewestVersionInfo_s* block = &copy;
  // Drops the record of the version checks, so the empty list expected below speaks for the
  // download alone.
  ASSERT_TRUE(peer.Clear());
  uint32_t id = 0;
  ASSERT_EQ(0, ctx->AppReqDownloadNewestVersion(&id, block->fwUrl, target.Path().c_str(), "/tmp", block->md5));
  updatekit::DownloadRun run = WaitDownload(id);
  EXPECT_EQ(DOWNLOAD_MSG_FAILED, run.end.iParam0);
  EXPECT_EQ(DOWNLOAD_ERR_MD5, run.end.iParam1);
  EXPECT_TRUE(peer.Requests().empty());
  EXPECT_TRUE(updatekit::FolderNames(target.Path()).empty());
}

TEST_F(UpdateRequestsTest, AppVersionChecksFillTheAppVersionBlock) {
  uint32_t id = 0;
  ASSERT_EQ(0, ctx->AppReqCheckAppVersion(&id, "com.example.tool", 10));
  QZMESSAGE m = OneResult(id);
  EXPECT_EQ(0, m.iParam0);
  EXPECT_EQ("Check update information successfully.", TextOf(m));
  QZWAppVersionInfo_s copy{};
  ASSERT_EQ(0, ctx->GetAppVersionInfo(&copy));
  // Points at copy, so the later GetAppVersionInfo calls in the loop show through it without a new
  // assignment.
  const QZWAppVersionInfo_s* info = &copy;
  EXPECT_EQ(30, info->versionCode);  // the first of the highest even codes
  EXPECT_STREQ("1.0.30", info->versionName);
  EXPECT_EQ(QZW_UPGRADE_LEVEL_NORMAL, info->upgradeLevel);
  auto seen = peer.Requests();
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ("WINDOWS", Param(seen[0], "platform"));  // the OS type in capitals
  EXPECT_EQ("en_US", Param(seen[0], "locale"));

  // A reply without a type counts the same as type "2", and "3" gives the other level.
  struct Case {
    const char* type;
    int32_t level;
  } cases[] = {{"absent", QZW_UPGRADE_LEVEL_NORMAL}, {"2", QZW_UPGRADE_LEVEL_NORMAL}, {"3", QZW_UPGRADE_LEVEL_OTHER}};
  for (const Case& c : cases) {
    ASSERT_TRUE(peer.Set("newesttype", c.type));
    ASSERT_EQ(0, ctx->AppReqCheckNewestAppVersion(&id, "com.example.tool", 7));
    m = OneResult(id);
    EXPECT_EQ(0, m.iParam0) << c.type;
    ASSERT_EQ(0, ctx->GetAppVersionInfo(&copy));
    EXPECT_EQ(c.level, info->upgradeLevel) << c.type;
    // The first check left 30 in the block, so 99 shows that this kind of check overwrote it, even
    // where the level stays the same.
    EXPECT_EQ(99, info->versionCode) << c.type;
  }
  ExpectWellFormed(&peer);
}

TEST_F(UpdateRequestsTest, DownloadCancelledThroughTheContext) {
  // Keeps the transfer from finishing, or a loopback download could be over before the cancel
  // arrives.
  ASSERT_TRUE(peer.Set("stall", "200000"));
  int64_t size = 0;
  std::string md5, url;
  ASSERT_TRUE(peer.Installer(&size, &md5, &url));
  uint32_t id = 0;
  ASSERT_EQ(0, ctx->AppReqDownloadNewestVersion(&id, url.c_str(), target.Path().c_str(), "/tmp", md5.c_str()));
  // Progress means that body bytes have arrived, so the cancel meets a running transfer and not a
  // request still waiting to start.
  ASSERT_TRUE(kit::Eventually([&] { return ProgressSeen(id); }, 20000));
  EXPECT_EQ(0, ctx->CancelRequest(id));
  updatekit::DownloadRun run = WaitDownload(id);
  // The cancel itself must end the download exactly once, with no second end message after it.
  EXPECT_EQ(1, run.ends);
  EXPECT_EQ(DOWNLOAD_ERR_CANCELLED, run.end.iParam1);
  EXPECT_TRUE(updatekit::FolderNames(target.Path()).empty());
}

TEST_F(UpdateRequestsTest, WithoutTheirRequestObjectsNothingIsMade) {
  IPCCommObjects kept = ctx->CommObjects();
  // Only EXPECTs stand between this swap and the restore below, since a failing ASSERT would
  // return and leave the context without its objects.
  ctx->CommObjects() = IPCCommObjects();
  uint32_t id = 0;
  EXPECT_EQ(IPC_ERR, ctx->AppReqValidateForSoftware(&id, kHwId, kOemId));
  EXPECT_EQ(IPC_ERR, ctx->AppReqCheckLastAppVersion(&id, kHwId, kOemId, "1"));
  EXPECT_EQ(IPC_ERR, ctx->AppReqCheckAppVersion(&id, "p", 1));
  EXPECT_EQ(IPC_ERR, ctx->AppReqCheckNewestAppVersion(&id, "p", 1));
  // A refused request leaves the caller's id untouched, so no one waits for a result that will not
  // come.
  EXPECT_EQ(0u, id);
  ctx->CommObjects() = kept;
  EXPECT_TRUE(peer.Requests().empty());
}

}  // namespace
