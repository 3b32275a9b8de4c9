// orvex-test-label: tsan
// The group share tasks and the intimate share switch end to end through a
// started engine against the stand-in cloud's share fixture. An add sends
// each distinct device channel once to every distinct account, in requests
// of min(20, 180 / accounts) devices, marks the owner list stale, and the
// next owner-list load holds exactly the shares asked for; a modify changes
// the shares the cloud holds (no new ones) in requests of 20; the switch
// turns the owner list's enable words as the cloud answers each id. A cloud
// error, a business-token expiry, a session expiry, a time-out and a cancel
// each post one result with the task's failure text and leave the context
// as it was.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include <cjson/cJSON.h>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/share_list_context.h"
#include "engine/device/ipc_device.h"
#include "engine/tasks/sharing/ipc_share_tasks.h"
#include "platform/plat_clock.h"
#include "tests/engine/tasks/sharing/share_tasks_kit.h"
#include "tests/kit/eventually.h"
#include "tests/kit/log_capture.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

namespace sharegrouptest {

using sharekit::BodyList;

const char kAdded[] = "Add device sharing successfully.";
const char kAddTimeout[] = "Timeout: Add device sharing.";
const char kEdited[] = "Edit sharing information successfully.";
const char kEditFailed[] = "Failed to edit sharing information.";
const char kEditTimeout[] = "Timeout: edit sharing information.";
const char kKnockLog[] = "the device was not told of the share change";

std::string Friend(int i) { return "friend" + std::to_string(i) + "@cloud.test"; }

// The share fixture with accounts friend11..friend<most>@cloud.test added,
// for the rows that need more sharers than it holds.
std::string FixtureWithFriends(int most) {
  cJSON* root = cJSON_Parse(kit::CloudPeer::FixtureText("sharing").c_str());
  cJSON* accounts = cJSON_GetObjectItemCaseSensitive(root, "accounts");
  for (int i = 11; i <= most; ++i) {
    cJSON* a = cJSON_CreateObject();
    cJSON_AddStringToObject(a, "cloudUserName", Friend(i).c_str());
    cJSON_AddStringToObject(a, "password", ("Friend-pass-" + std::to_string(100 + i)).c_str());
    cJSON_AddStringToObject(a, "accountId", std::to_string(200000 + i).c_str());
    cJSON_AddStringToObject(a, "region", "default");
    cJSON_AddNumberToObject(a, "status", 1);
    cJSON_AddItemToArray(accounts, a);
  }
  char* text = cJSON_PrintUnformatted(root);
  std::string out = text;
  cJSON_free(text);
  cJSON_Delete(root);
  return out;
}

// The failure rows every task here answers alike: its comm refused, its
// business token revoked at every send, no answer until the time-out or a
// cancel, and the session ended (last: it does not come back).
struct FaultCase {
  const char* name;
  const char* rule;
  int32_t code;
  int32_t subCode;
  bool waits;
  bool cancel;
};
const FaultCase kFaultCases[] = {
    {"refused", R"("fault": "error", "code": -20680)", IPC_ERR_SERVER, -20680, false, false},
    {"business token expired", R"("fault": "biz_expired")", IPC_ERR_SERVER, -81700, false, false},
    {"no answer", R"("fault": "hold", "ms": 60000)", IPC_ERR_TIMEOUT, 0, true, false},
    {"cancelled", R"("fault": "hold", "ms": 60000)", IPC_ERR_CANCELLED, 0, true, true},
    {"session over", R"("fault": "session_expired")", IPC_ERR_SERVER, 0, false, false},
};

class ShareGroupTasks : public sharekit::ShareTaskTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(cloud.Start(FixtureWithFriends(100))) << cloud.Error();
    StartEngine();
    SignIn();
    ASSERT_EQ(0, LoadOwnerList().iParam0);
    int32_t sub = 0;
    ASSERT_EQ(0, ctx->GetBizToken(&sub));
  }
  IPCShareInfo Owned(const char* id) {
    std::vector<IPCShareInfo> list = List(1);
    const IPCShareInfo* s = Find(list, id);
    EXPECT_NE(nullptr, s) << id;
    return s != nullptr ? *s : IPCShareInfo();
  }
  // A new share of the recorder's channel for account, made from is-1001
  // (the camera's) with the recorder's device id of the cloud list.
  IPCShareInfo RecorderShare(int32_t channel, const std::string& account) {
    IPCShareInfo s = Owned("is-1001");
    IPCDeviceListContext* lists = ctx->GetDeviceListContext();
    EXPECT_EQ(0, lists->Lock());
    const IPCDEVICE* recorder = lists->FindDeviceByText(nullptr, IPC_LIST_CLOUD, 0, sharekit::kRecorder);
    s.deviceId = recorder != nullptr ? recorder->GetDeviceID() : -1;
    lists->Unlock();
    EXPECT_GT(s.deviceId, 0);
    UtilCopyText(s.cloudDeviceId, sizeof(s.cloudDeviceId), sharekit::kRecorder);
    s.shareId[0] = '\0';
    s.channel = channel;
    s.nvrFlag = 1;
    UtilCopyText(s.sharer, sizeof(s.sharer), account.c_str());
    return s;
  }
  // (sharer, cloud device id, channel) of every owner-list intimate share.
  std::multiset<std::string> OwnerTriples() {
    std::multiset<std::string> out;
    for (const IPCShareInfo& s : List(1))
      if (s.shareKind == 0) out.insert(Triple(s.sharer, s.cloudDeviceId, s.channel));
    return out;
  }
  static std::string Triple(const std::string& sharer, const std::string& device, int32_t channel) {
    return sharer + " " + device + " " + std::to_string(channel);
  }
  int32_t Stale() { return ctx->GetShareListContext()->GetSharesChanged(); }
  // Posts under the fault of c on comm and takes the one result, whose code
  // (and sub-code) must be c's.
  QZMESSAGE RunFaulted(const FaultCase& c, const char* comm, const std::function<int32_t(uint32_t*)>& post) {
    QZMESSAGE m;
    QZMessageClear(&m);
    int32_t sub = 0;
    EXPECT_TRUE(cloud.ClearFaults());
    EXPECT_EQ(0, ctx->GetBizToken(&sub));
    EXPECT_TRUE(cloud.SetFaults(std::string(R"({"rules": [{"comm": ")") + comm + "\", " + c.rule + "}]}"));
    const size_t sent = RequestsOf(comm).size();
    if (c.waits) PlatClockSetManual(1);
    uint32_t id = 0;
    EXPECT_EQ(0, post(&id));
    if (c.waits) {
      EXPECT_TRUE(kit::Eventually([&] { return RequestsOf(comm).size() > sent; }, 20000));
      if (c.cancel) {
        EXPECT_EQ(0, ctx->CancelExecutorTask(id));
      } else {
        EXPECT_TRUE(EndsOnManualClock(id, 1000));
      }
    }
    m = One(id);
    PlatClockSetManual(0);
    EXPECT_LT(sent, RequestsOf(comm).size());
    EXPECT_EQ(c.code, m.iParam0) << TextOf(m);
    if (c.subCode != 0) {
      EXPECT_EQ(c.subCode, SubCodeOf(m));
    }
    return m;
  }
  static int32_t SubCodeOf(const QZMESSAGE& m) { return (int32_t)(uint32_t)(m.llParam & 0xffffffffu); }
  // The owner list as the next load gives it: fetched again when stale.
  void ReloadOwnerList() {
    const size_t pages = RequestsOf("getIntimateShareListForOwner").size();
    ASSERT_EQ(0, Run([&](uint32_t* id) { return ctx->CloudReqLoadShareList(id, 1, 0); }).iParam0);
    EXPECT_LT(pages, RequestsOf("getIntimateShareListForOwner").size()) << "the stale list was not fetched";
  }
};

TEST_F(ShareGroupTasks, TwoAccountsOfOneChannelGetOneDeviceEntryAndTheReloadHoldsBoth) {
  std::vector<IPCShareInfo> shares = {RecorderShare(5, Friend(1)), RecorderShare(5, Friend(2)),
                                      RecorderShare(6, Friend(1))};
  const std::multiset<std::string> before = OwnerTriples();
  ASSERT_EQ(0, Stale());
  QZMESSAGE m = Run([&](uint32_t* id) { return ctx->CloudReqAddDeviceShare(id, &shares); });
  EXPECT_EQ(0, m.iParam0) << TextOf(m);
  EXPECT_EQ(kAdded, TextOf(m));
  std::vector<kit::CloudRequest> sent = RequestsOf("shareDeviceListByGroup");
  ASSERT_EQ(1u, sent.size());
  EXPECT_EQ((std::vector<std::string>{Friend(1), Friend(2)}), BodyList(sent[0], "sharerUserNameList", ""));
  EXPECT_EQ((std::vector<std::string>{"5", "6"}), BodyList(sent[0], "deviceList", "subDevice"));
  EXPECT_EQ((std::vector<std::string>{sharekit::kRecorder, sharekit::kRecorder}),
            BodyList(sent[0], "deviceList", "deviceId"));
  // Every record of a request carries the request's share group.
  const std::string group = sent[0].BodyValue("shareGroupId");
  EXPECT_FALSE(group.empty());
  EXPECT_EQ((std::vector<std::string>{group, group}), BodyList(sent[0], "shareData", "groupId"));
  // The list is not changed by the add; it is stale, and the next load
  // holds the four shares asked for beside the old ones.
  EXPECT_EQ(before, OwnerTriples());
  EXPECT_EQ(1, Stale());
  ASSERT_NO_FATAL_FAILURE(ReloadOwnerList());
  std::multiset<std::string> expected = before;
  for (int account : {1, 2})
    for (int channel : {5, 6}) expected.insert(Triple(Friend(account), sharekit::kRecorder, channel));
  EXPECT_EQ(expected, OwnerTriples());
  EXPECT_EQ(0, Stale());
}

TEST_F(ShareGroupTasks, RequestsCarryAtMost180SharesAndAtMost20Devices) {
  const struct Case {
    int accounts;
    int channels;
    std::vector<size_t> batches;
  } cases[] = {{7, 25, {20, 5}}, {10, 25, {18, 7}}, {100, 3, {1, 1, 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.accounts);
    std::vector<IPCShareInfo> shares;
    for (int ch = 1; ch <= c.channels; ++ch)
      for (int a = 1; a <= c.accounts; ++a) shares.push_back(RecorderShare(100 * c.accounts + ch, Friend(a)));
    const size_t before = RequestsOf("shareDeviceListByGroup").size();
    QZMESSAGE m = Run([&](uint32_t* id) { return ctx->CloudReqAddDeviceShare(id, &shares); });
    EXPECT_EQ(0, m.iParam0) << TextOf(m);
    std::vector<kit::CloudRequest> sent = RequestsOf("shareDeviceListByGroup");
    ASSERT_EQ(before + c.batches.size(), sent.size());
    std::vector<std::string> subs;
    for (size_t b = 0; b < c.batches.size(); ++b) {
      const kit::CloudRequest& r = sent[before + b];
      std::vector<std::string> batch = BodyList(r, "deviceList", "subDevice");
      EXPECT_EQ(c.batches[b], batch.size()) << "request " << b;
      EXPECT_EQ((size_t)c.accounts, BodyList(r, "sharerUserNameList", "").size());
      subs.insert(subs.end(), batch.begin(), batch.end());
    }
    // Each channel once, in the order given.
    ASSERT_EQ((size_t)c.channels, subs.size());
    for (int ch = 1; ch <= c.channels; ++ch) EXPECT_EQ(std::to_string(100 * c.accounts + ch), subs[ch - 1]);
  }
}

TEST_F(ShareGroupTasks, MoreAccountsThanAGroupTakesAreRefusedBeforeSending) {
  std::vector<IPCShareInfo> shares;
  for (int a = 1; a <= 101; ++a) shares.push_back(RecorderShare(7, Friend(a)));
  uint32_t id = 0;
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->CloudReqAddDeviceShare(&id, &shares));
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->CloudReqModifyDeviceShare(&id, &shares, 0));
  shares.pop_back();
  // One device to 100 accounts, or many devices to one: within the cap.
  std::vector<IPCShareInfo> one(shares.begin(), shares.begin() + 1);
  EXPECT_EQ(0, Run([&](uint32_t* out) { return ctx->CloudReqAddDeviceShare(out, &one); }).iParam0);
  EXPECT_EQ(1u, RequestsOf("shareDeviceListByGroup").size());
  EXPECT_EQ(1, Stale());
  const std::vector<IPCShareInfo> none;
  QZMESSAGE m = Run([&](uint32_t* out) { return ctx->CloudReqAddDeviceShare(out, &none); });
  EXPECT_EQ(0, m.iParam0);
  EXPECT_EQ(kAdded, TextOf(m));
  m = Run([&](uint32_t* out) { return ctx->CloudReqModifyDeviceShare(out, nullptr, 1); });
  EXPECT_EQ(0, m.iParam0);
  EXPECT_EQ(1u, RequestsOf("shareDeviceListByGroup").size());
}

TEST_F(ShareGroupTasks, AnAccountTheCloudRefusesFailsTheAddWithItsCode) {
  std::vector<IPCShareInfo> shares = {RecorderShare(8, Friend(1)), RecorderShare(8, "nobody@cloud.test")};
  QZMESSAGE m = Run([&](uint32_t* id) { return ctx->CloudReqAddDeviceShare(id, &shares); });
  EXPECT_EQ(IPC_ERR_SERVER, m.iParam0);
  EXPECT_EQ(-20600, SubCodeOf(m));
  EXPECT_NE(kAdded, TextOf(m));
}

// The task's machine does not renew the business token: an expiry fails it.
TEST_F(ShareGroupTasks, AFailedAddPostsOneFailureAndChangesNoList) {
  for (const FaultCase& c : kFaultCases) {
    SCOPED_TRACE(c.name);
    std::vector<IPCShareInfo> shares = {RecorderShare(9, Friend(3))};
    const std::multiset<std::string> before = OwnerTriples();
    const size_t sent = RequestsOf("shareDeviceListByGroup").size();
    QZMESSAGE m = RunFaulted(c, "shareDeviceListByGroup",
                             [&](uint32_t* id) { return ctx->CloudReqAddDeviceShare(id, &shares); });
    EXPECT_EQ(sent + 1, RequestsOf("shareDeviceListByGroup").size());
    if (c.code == IPC_ERR_TIMEOUT) {
      EXPECT_EQ(kAddTimeout, TextOf(m));
    } else {
      EXPECT_NE(kAdded, TextOf(m));
    }
    EXPECT_EQ(before, OwnerTriples());
  }
}

TEST_F(ShareGroupTasks, AModifyChangesTheSharesTheCloudHoldsAndMakesNoNewOne) {
  // One device to two accounts: is-1001 and is-1003 are the camera's.
  std::vector<IPCShareInfo> shares = {Owned("is-1001"), Owned("is-1003")};
  for (IPCShareInfo& s : shares) s.permission = IPC_SHARE_PERMIT_PREVIEW | IPC_SHARE_PERMIT_VOICE;
  const std::set<std::string> ids = ListIds(1);
  kit::LogCapture engineLog("orvex-share-log-", QZWLOG_MOD_ENGINE, QZWLOG_INFO);
  ASSERT_TRUE(engineLog.Opened());
  QZMESSAGE m = Run([&](uint32_t* id) { return ctx->CloudReqModifyDeviceShare(id, &shares, 0); });
  std::vector<kit::CloudRequest> sent = RequestsOf("shareDeviceListByGroup");
  ASSERT_EQ(1u, sent.size());
  EXPECT_EQ((std::vector<std::string>{"friend1@cloud.test", "friend2@cloud.test"}),
            BodyList(sent[0], "sharerUserNameList", ""));
  EXPECT_EQ((std::vector<std::string>{sharekit::kCamera}), BodyList(sent[0], "deviceList", "deviceId"));
  EXPECT_EQ((std::vector<std::string>{"preview|voice"}), BodyList(sent[0], "shareData", "permission"));
  // This stand-in cloud has no device behind it: the knock fails and says so.
  EXPECT_NE(std::string::npos, engineLog.Text().find(kKnockLog));
  EXPECT_EQ(IPC_ERR, m.iParam0);
  EXPECT_EQ(kEditFailed, TextOf(m));
  // The cloud changed the two shares it held; the reload shows them changed
  // under their own ids.
  EXPECT_EQ(1, Stale());
  ASSERT_NO_FATAL_FAILURE(ReloadOwnerList());
  EXPECT_EQ(ids, ListIds(1));
  EXPECT_EQ(IPC_SHARE_PERMIT_PREVIEW | IPC_SHARE_PERMIT_VOICE, Owned("is-1001").permission);
  EXPECT_EQ(IPC_SHARE_PERMIT_PREVIEW | IPC_SHARE_PERMIT_VOICE, Owned("is-1003").permission);
}

TEST_F(ShareGroupTasks, AFailedModifyPostsOneFailureKnocksNoDeviceAndChangesNoList) {
  for (const FaultCase& c : kFaultCases) {
    SCOPED_TRACE(c.name);
    std::vector<IPCShareInfo> shares = {Owned("is-1001")};
    shares[0].permission = IPC_SHARE_PERMIT_PLAYBACK;
    const int32_t permission = Owned("is-1001").permission;
    const std::set<std::string> ids = ListIds(1);
    kit::LogCapture engineLog("orvex-share-log-", QZWLOG_MOD_ENGINE, QZWLOG_INFO);
    ASSERT_TRUE(engineLog.Opened());
    QZMESSAGE m = RunFaulted(c, "shareDeviceListByGroup",
                             [&](uint32_t* id) { return ctx->CloudReqModifyDeviceShare(id, &shares, 0); });
    if (c.code == IPC_ERR_TIMEOUT) {
      EXPECT_EQ(kEditTimeout, TextOf(m));
    } else {
      EXPECT_NE(kEdited, TextOf(m));
    }
    EXPECT_EQ(std::string::npos, engineLog.Text().find(kKnockLog)) << "a refused change knocks no device";
    EXPECT_EQ(ids, ListIds(1));
    EXPECT_EQ(permission, Owned("is-1001").permission);
  }
}

TEST_F(ShareGroupTasks, AOneSharerModifyGoesInTwenties) {
  std::vector<IPCShareInfo> shares;
  for (int ch = 1; ch <= 21; ++ch) shares.push_back(RecorderShare(ch, Friend(4)));
  kit::LogCapture engineLog("orvex-share-log-", QZWLOG_MOD_ENGINE, QZWLOG_INFO);
  ASSERT_TRUE(engineLog.Opened());
  QZMESSAGE m = Run([&](uint32_t* id) { return ctx->CloudReqModifyDeviceShare(id, &shares, 1); });
  std::vector<kit::CloudRequest> sent = RequestsOf("shareDeviceListByGroup");
  ASSERT_EQ(2u, sent.size()) << TextOf(m);
  EXPECT_EQ(20u, BodyList(sent[0], "deviceList", "subDevice").size());
  EXPECT_EQ((std::vector<std::string>{"21"}), BodyList(sent[1], "deviceList", "subDevice"));
  for (const kit::CloudRequest& r : sent) {
    EXPECT_EQ((std::vector<std::string>{Friend(4)}), BodyList(r, "sharerUserNameList", ""));
  }
  // The recorder is not behind this stand-in cloud: its knocks fail, told.
  EXPECT_NE(std::string::npos, engineLog.Text().find(kKnockLog));
  EXPECT_NE(kEdited, TextOf(m));
}

TEST_F(ShareGroupTasks, TheSwitchFollowsEachIdTheCloudTakes) {
  ASSERT_EQ(1, Owned("is-1001").enable);
  ASSERT_EQ(1, Owned("is-1003").enable);
  // is-1002 is the recorder's: the camera's switch does not hold it, and
  // the cloud refuses it.
  const std::vector<std::string> off = {"is-1001", "is-1002"};
  QZMESSAGE m = Run([&](uint32_t* id) {
    return ctx->CloudReqChangeIntimateShareEnableStatus(id, &off, nullptr, sharekit::kCamera, 0);
  });
  EXPECT_EQ(0, m.iParam0) << TextOf(m);
  EXPECT_EQ("Success", TextOf(m));
  EXPECT_EQ(0, Owned("is-1001").enable);
  EXPECT_EQ(1, Owned("is-1003").enable);
  std::vector<kit::CloudRequest> sent = RequestsOf("changeIntimateShareEnableStatus");
  ASSERT_EQ(1u, sent.size());
  EXPECT_EQ(sharekit::kCamera, sent[0].BodyValue("deviceId"));
  EXPECT_EQ("0", sent[0].BodyValue("subDevice"));
  EXPECT_EQ(off, BodyList(sent[0], "disableShareIdList", ""));
  // The reload shows the cloud's words: the same.
  ASSERT_EQ(0, LoadOwnerList().iParam0);
  EXPECT_EQ(0, Owned("is-1001").enable);
  EXPECT_EQ(1, Owned("is-1003").enable);
  const std::vector<std::string> on = {"is-1001"};
  const std::vector<std::string> alsoOff = {"is-1003"};
  m = Run([&](uint32_t* id) {
    return ctx->CloudReqChangeIntimateShareEnableStatus(id, &alsoOff, &on, sharekit::kCamera, 0);
  });
  EXPECT_EQ(0, m.iParam0);
  EXPECT_EQ(1, Owned("is-1001").enable);
  EXPECT_EQ(0, Owned("is-1003").enable);
}

TEST_F(ShareGroupTasks, TheSwitchRefusesListsAndIdsThatDoNotFit) {
  uint32_t id = 0;
  const std::vector<std::string> many(QZW_SHARE_ENABLE_IDS_MAX + 1, "is-1001");
  const std::vector<std::string> longId = {std::string(IPC_SHARE_ID_BYTES, 'i')};
  const std::string device65(65, '8');
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->CloudReqChangeIntimateShareEnableStatus(&id, &many, nullptr, sharekit::kCamera, 0));
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->CloudReqChangeIntimateShareEnableStatus(&id, nullptr, &many, sharekit::kCamera, 0));
  EXPECT_EQ(IPC_ERR_ARGUMENT,
            ctx->CloudReqChangeIntimateShareEnableStatus(&id, &longId, nullptr, sharekit::kCamera, 0));
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->CloudReqChangeIntimateShareEnableStatus(&id, nullptr, nullptr, device65.c_str(), 0));
  EXPECT_TRUE(RequestsOf("changeIntimateShareEnableStatus").empty());
}

TEST_F(ShareGroupTasks, AnExpiredBusinessTokenIsRenewedOnceForTheSwitch) {
  const struct Case {
    const char* faults;
    int32_t code;
    int32_t enable;
  } cases[] = {
      {R"({"rules": [{"comm": "changeIntimateShareEnableStatus", "fault": "biz_expired", "times": 1}]})", IPC_OK, 0},
      {R"({"rules": [{"comm": "changeIntimateShareEnableStatus", "fault": "biz_expired"}]})", IPC_ERR_SERVER, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.faults);
    ASSERT_TRUE(cloud.SetFaults(c.faults));
    const size_t tokens = RequestsOf("getBizToken").size();
    const size_t sends = RequestsOf("changeIntimateShareEnableStatus").size();
    const std::vector<std::string> off = {"is-1001"};
    QZMESSAGE m = Run([&](uint32_t* id) {
      return ctx->CloudReqChangeIntimateShareEnableStatus(id, &off, nullptr, sharekit::kCamera, 0);
    });
    EXPECT_EQ(c.code, m.iParam0) << TextOf(m);
    EXPECT_EQ(1u, RequestsOf("getBizToken").size() - tokens);
    EXPECT_EQ(2u, RequestsOf("changeIntimateShareEnableStatus").size() - sends);
    EXPECT_EQ(c.enable, Owned("is-1001").enable);
    // Back on for the next case.
    ASSERT_TRUE(cloud.ClearFaults());
    const std::vector<std::string> on = {"is-1001"};
    ASSERT_EQ(0, Run([&](uint32_t* id) {
                   return ctx->CloudReqChangeIntimateShareEnableStatus(id, nullptr, &on, sharekit::kCamera, 0);
                 }).iParam0);
  }
}

// An expiry at every send is renewed once and then fails the switch.
TEST_F(ShareGroupTasks, AFailedSwitchPostsOneFailureAndKeepsEveryWord) {
  for (const FaultCase& c : kFaultCases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> off = {"is-1001", "is-1003"};
    QZMESSAGE m = RunFaulted(c, "changeIntimateShareEnableStatus", [&](uint32_t* id) {
      return ctx->CloudReqChangeIntimateShareEnableStatus(id, &off, nullptr, sharekit::kCamera, 0);
    });
    if (c.code == IPC_ERR_TIMEOUT) {
      EXPECT_EQ("Timeout", TextOf(m));
    } else {
      EXPECT_NE("Success", TextOf(m));
    }
    EXPECT_EQ(1, Owned("is-1001").enable);
    EXPECT_EQ(1, Owned("is-1003").enable);
  }
}

}  // namespace sharegrouptest
