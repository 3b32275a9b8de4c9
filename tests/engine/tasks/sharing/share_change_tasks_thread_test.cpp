// orvex-test-label: tsan
// The share tasks that change shares, end to end through a started engine
// against the stand-in cloud's share fixture: a cancel of a mix sends the
// social cancellations first, in batches of 50, then the intimate ones,
// takes exactly those shares out of the list and knocks each device; a
// social share is sent, sent again with its id, read back into the owner
// list. A knock that does not reach its device (this stand-in cloud has no
// device behind it) leaves the cloud's change in place and is reported,
// never as success.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include <cjson/cJSON.h>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/share_list_context.h"
#include "tests/engine/tasks/sharing/share_tasks_kit.h"
#include "tests/kit/log_capture.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace sharechangetest {

using sharekit::BodyList;

const char kKnockLog[] = "the device was not told of the share change";

class ShareChangeTasks : public sharekit::ShareTaskTest {
 protected:
  void SetUp() override {
    sharekit::ShareTaskTest::SetUp();
    SignIn();
    ASSERT_EQ(0, LoadOwnerList().iParam0);
  }
  std::vector<IPCShareInfo> Owned(const std::set<std::string>& ids) {
    std::vector<IPCShareInfo> out;
    for (const IPCShareInfo& s : List(1))
      if (ids.count(s.shareId) != 0) out.push_back(s);
    EXPECT_EQ(ids.size(), out.size());
    return out;
  }
  // Requests of the comms, in the order they came.
  std::vector<kit::CloudRequest> RequestsIn(const std::set<std::string>& comms) {
    std::vector<kit::CloudRequest> out;
    for (const kit::CloudRequest& r : cloud.Requests())
      if (comms.count(r.comm) != 0) out.push_back(r);
    return out;
  }
  // The share id a social share request carries in its relay request.
  static std::string RelayShareId(const kit::CloudRequest& r) {
    cJSON* root = cJSON_Parse(r.body.c_str());
    const cJSON* at = root;
    for (const char* key : {"params", "shareData", "requestRelay", "shareInfo"})
      at = cJSON_GetObjectItemCaseSensitive(at, key);
    const cJSON* id = cJSON_GetObjectItemCaseSensitive(cJSON_GetArrayItem(at, 0), "shareId");
    std::string out = cJSON_IsString(id) ? id->valuestring : "(none)";
    cJSON_Delete(root);
    return out;
  }
  static int32_t SubCodeOf(const QZMESSAGE& m) { return (int32_t)(uint32_t)(m.llParam & 0xffffffffu); }
};

TEST_F(ShareChangeTasks, AMixIsCancelledSocialFirstAndExactlyThoseSharesLeaveTheList) {
  const std::set<std::string> cancelled = {"ss-3001", "is-1001", "is-1003"};
  std::vector<IPCShareInfo> shares = Owned(cancelled);
  ASSERT_EQ(3u, shares.size());
  const std::set<std::string> before = ListIds(1);
  kit::LogCapture engineLog("orvex-share-log-", QZWLOG_MOD_ENGINE, QZWLOG_INFO);
  ASSERT_TRUE(engineLog.Opened());
  QZMESSAGE m = Run([&](uint32_t* id) { return ctx->CloudReqCancelShareList(id, 1, &shares, 0); });
  std::vector<kit::CloudRequest> sent = RequestsIn({"cancelSocialShareInfo", "deleteIntimateShareListForOwner"});
  ASSERT_EQ(2u, sent.size());
  EXPECT_EQ("cancelSocialShareInfo", sent[0].comm);
  EXPECT_EQ((std::vector<std::string>{"ss-3001"}), BodyList(sent[0], "shareIdList", ""));
  EXPECT_EQ("deleteIntimateShareListForOwner", sent[1].comm);
  std::vector<std::string> intimate = BodyList(sent[1], "shareList", "shareId");
  EXPECT_EQ((std::set<std::string>{"is-1001", "is-1003"}), std::set<std::string>(intimate.begin(), intimate.end()));
  std::set<std::string> left = before;
  for (const std::string& id : cancelled) left.erase(id);
  EXPECT_EQ(left, ListIds(1));
  // Both knocks of the camera were tried; neither reached it, and the task
  // says so in its code and text.
  const std::string log = engineLog.Text();
  EXPECT_NE(std::string::npos, log.find(kKnockLog)) << log;
  EXPECT_NE(0, m.iParam0);
  EXPECT_NE("Cancel sharing information successfully.", TextOf(m));
}

TEST_F(ShareChangeTasks, OneHundredAndTwentySocialSharesGoInBatchesOf50_50_20) {
  std::vector<IPCShareInfo> shares(120, Owned({"ss-3001"})[0]);
  for (size_t i = 0; i < shares.size(); ++i) {
    UtilCopyText(shares[i].shareId, sizeof(shares[i].shareId), ("ss-b" + std::to_string(i)).c_str());
  }
  Run([&](uint32_t* id) { return ctx->CloudReqCancelShareList(id, 1, &shares, 0); });
  std::vector<kit::CloudRequest> sent = RequestsIn({"cancelSocialShareInfo"});
  ASSERT_EQ(3u, sent.size());
  EXPECT_EQ(50u, BodyList(sent[0], "shareIdList", "").size());
  EXPECT_EQ(50u, BodyList(sent[1], "shareIdList", "").size());
  EXPECT_EQ(20u, BodyList(sent[2], "shareIdList", "").size());
  EXPECT_EQ("ss-b100", BodyList(sent[2], "shareIdList", "")[0]);
}

TEST_F(ShareChangeTasks, NothingToCancelEndsAtOnceWithSuccess) {
  const std::vector<IPCShareInfo> none;
  QZMESSAGE m = Run([&](uint32_t* id) { return ctx->CloudReqCancelShareList(id, 1, &none, 0); });
  EXPECT_EQ(0, m.iParam0);
  EXPECT_EQ("Cancel sharing information successfully.", TextOf(m));
  m = Run([&](uint32_t* id) { return ctx->CloudReqCancelShare(id, 1, "nobody@cloud.test", 0); });
  EXPECT_EQ(0, m.iParam0);
  EXPECT_TRUE(RequestsIn({"cancelSocialShareInfo", "deleteIntimateShareListForOwner"}).empty());
}

TEST_F(ShareChangeTasks, ACancelByAccountOrDeviceTakesTheSharesTheListHoldsForIt) {
  struct Case {
    const char* name;
    std::function<int32_t(uint32_t*)> post;
    std::set<std::string> gone;
  } cases[] = {
      {"the account's intimate shares",
       [&](uint32_t* id) { return ctx->CloudReqCancelShare(id, 1, "friend2@cloud.test", 0); }, {"is-1003"}},
      {"by id", [&](uint32_t* id) {
         std::vector<std::string> ids = {"is-1001"};
         return ctx->CloudReqCancelShareById(id, 1, &ids, 0);
       },
       {"is-1001"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::set<std::string> left = ListIds(1);
    Run(c.post);
    for (const std::string& id : c.gone) left.erase(id);
    EXPECT_EQ(left, ListIds(1));
    std::vector<kit::CloudRequest> sent = RequestsIn({"deleteIntimateShareListForOwner"});
    ASSERT_FALSE(sent.empty());
    std::vector<std::string> ids = BodyList(sent.back(), "shareList", "shareId");
    EXPECT_EQ(c.gone, std::set<std::string>(ids.begin(), ids.end()));
  }
}

TEST_F(ShareChangeTasks, ARefusedCancelKeepsTheListAndKnocksNoDevice) {
  ASSERT_TRUE(cloud.SetFaults(R"({"rules": [{"comm": "deleteIntimateShareListForOwner", "fault": "error",)"
                              R"( "code": -20680}]})"));
  std::vector<IPCShareInfo> shares = Owned({"is-1001"});
  const std::set<std::string> before = ListIds(1);
  kit::LogCapture engineLog("orvex-share-log-", QZWLOG_MOD_ENGINE, QZWLOG_INFO);
  QZMESSAGE m = Run([&](uint32_t* id) { return ctx->CloudReqCancelShareList(id, 1, &shares, 0); });
  EXPECT_EQ(IPC_ERR_SERVER, m.iParam0);
  EXPECT_EQ(-20680, SubCodeOf(m));
  EXPECT_EQ(before, ListIds(1));
  EXPECT_EQ(std::string::npos, engineLog.Text().find(kKnockLog));
}

TEST_F(ShareChangeTasks, ASocialShareIsSentTwiceReadBackAndHeldUnderTheCloudsId) {
  IPCShareInfo share = Owned({"ss-3001"})[0];
  share.shareId[0] = '\0';
  UtilCopyText(share.shareName, sizeof(share.shareName), "Porch again");
  kit::LogCapture engineLog("orvex-share-log-", QZWLOG_MOD_ENGINE, QZWLOG_INFO);
  QZMESSAGE m = Run([&](uint32_t* id) { return ctx->CloudReqAddSocialShare(id, &share); });
  std::vector<kit::CloudRequest> sent = RequestsIn({"shareDeviceSocial", "getShareInfoSocialForApp"});
  ASSERT_EQ(3u, sent.size()) << TextOf(m);
  EXPECT_EQ("shareDeviceSocial", sent[0].comm);
  EXPECT_EQ("shareDeviceSocial", sent[1].comm);
  EXPECT_EQ("getShareInfoSocialForApp", sent[2].comm);
  const std::string id = sent[2].BodyValue("params.shareId");
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(id, m.acText) << "the result carries the share id";
  // The first send names no share; the second names the one the first made.
  EXPECT_EQ("", RelayShareId(sent[0]));
  EXPECT_NE("", RelayShareId(sent[1]));
  const std::vector<IPCShareInfo> owned = List(1);
  const IPCShareInfo* held = Find(owned, id);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(1, held->shareKind);
  EXPECT_STREQ(sharekit::kCamera, held->cloudDeviceId);
  // The camera was not reached: the share stays, the failure is told.
  EXPECT_NE(std::string::npos, engineLog.Text().find(kKnockLog));
  EXPECT_NE(0, m.iParam0);
  // The second send changed the share the first made: the cloud holds one
  // new share, under that id.
  const std::set<std::string> before = ListIds(1);
  ASSERT_EQ(0, LoadOwnerList().iParam0);
  std::set<std::string> added = ListIds(1);
  for (const std::string& old : before) added.erase(old);
  EXPECT_TRUE(added.empty()) << "the cloud holds a share the task does not: " << *added.begin();
}

TEST_F(ShareChangeTasks, ASocialShareTheCloudRefusesIsNeitherReadBackNorHeld) {
  ASSERT_TRUE(cloud.SetFaults(R"({"rules": [{"comm": "shareDeviceSocial", "fault": "error", "code": -20680}]})"));
  IPCShareInfo share = Owned({"ss-3001"})[0];
  share.shareId[0] = '\0';
  const std::set<std::string> before = ListIds(1);
  QZMESSAGE m = Run([&](uint32_t* id) { return ctx->CloudReqAddSocialShare(id, &share); });
  EXPECT_EQ(IPC_ERR_SERVER, m.iParam0);
  EXPECT_EQ(-20680, SubCodeOf(m));
  EXPECT_EQ(1u, RequestsIn({"shareDeviceSocial", "getShareInfoSocialForApp"}).size());
  EXPECT_EQ(before, ListIds(1));
}

}  // namespace sharechangetest
