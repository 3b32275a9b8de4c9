// orvex-test-label: tsan
// The two share-and-friend composites end to end through their request
// functions against the stand-in cloud, signed in as the owner account: the
// friend list, the owner shares and every device's services loaded as one
// request whose id a second request shares; the friend deleted with the
// shares the owner gave it; the first failure of a counted sub-task as the
// result, the service information's failure not counted; a time-out on the
// engine's clock and a cancel that withdraw what still waits. Beside them
// the app configuration request, whose result goes to internal-appout.
// The fixture (fixtures/share_friends.json) is the share fixture with the
// owner's friends, two of them the sharers of its shares.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/context/friend_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_results.h"
#include "engine/context/share_list_context.h"
#include "engine/tasks/ipc_base_executor_task.h"
#include "platform/plat_clock.h"
#include "tests/engine/tasks/sharing/share_tasks_kit.h"
#include "tests/kit/log_capture.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/record_queue.h"

namespace sharefriendcomposite {

using sharekit::FixtureShare;
using sharekit::kOwner;

// A sharer of the owner's shares who is a friend, and the alias the
// owner gave it on the friend page; a friend the owner gave no share.
const char kFriend[] = "friend1@cloud.test";
const char kFriendAlias[] = "Uncle Joe";
const char kFriendWithoutShares[] = "13900002222";
// The friend page's friends.
const size_t kFriends = 3;
// The line the friend list task logs at its end.
const char kFriendListEnd[] = "get friend list end";
// The owner share list's comm.
const char kOwnerSharesComm[] = "getIntimateShareListForOwner";

class ShareFriendComposite : public sharekit::ShareTaskTest {
 protected:
  std::string FixtureDocument() override { return kit::CloudPeer::FixtureText("share_friends"); }
  void SetUp() override {
    sharekit::ShareTaskTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(SignIn());
    // The business token first, so that no request a test counts meets an expiry.
    int32_t sub = 0;
    ASSERT_EQ(ctx->GetBizToken(&sub), 0);
  }
  ShareListContext* Shares() { return ctx->GetShareListContext(); }
  size_t FriendCount() {
    std::vector<IPCFriendInfo> copy;
    EXPECT_EQ(ctx->GetFriendListContext()->CopyFriends(&copy), 0);
    return copy.size();
  }
  // The ids of the owner's shares the lists ask for (category "ipc") in the
  // fixture: intimate and social, or the intimate ones to one sharer.
  std::set<std::string> OwnerShareIds(const char* sharer = nullptr) {
    auto mine = [&](const FixtureShare& s) {
      return s.owner == kOwner && s.category == "ipc" && (sharer == nullptr || s.sharer == sharer);
    };
    std::set<std::string> ids = sharekit::IdsOf(sharekit::FixtureShares("intimateShares", mine));
    if (sharer == nullptr) {
      for (const std::string& id : sharekit::IdsOf(sharekit::FixtureShares("socialShares", mine))) ids.insert(id);
    }
    return ids;
  }
  // The aliases of the owner list's shares to an account.
  std::set<std::string> AliasesOf(const char* sharer) {
    std::set<std::string> out;
    for (const IPCShareInfo& s : List(1)) {
      if (std::string(s.sharer) == sharer) out.insert(s.sharerAlias);
    }
    return out;
  }
  // Holds every answer of comm (manual clock on): the sub-task that sent it
  // runs out of time only when the test moves the clock.
  void Hold(const char* comm) {
    ASSERT_TRUE(cloud.SetFaults(std::string(R"({"rules": [{"comm": ")") + comm +
                                R"(", "fault": "hold", "ms": 60000}]})"));
    PlatClockSetManual(1);
  }
  void WaitSent(const char* comm, size_t before) {
    ASSERT_TRUE(kit::Eventually([&] { return RequestsOf(comm).size() > before; }, 20000)) << comm;
  }
  QZMESSAGE EndOnClock(uint32_t id) {
    EXPECT_TRUE(EndsOnManualClock(id, 1000, 60000));
    PlatClockSetManual(0);
    return One(id);
  }
};

TEST_F(ShareFriendComposite, TheListsLoadAsOneRequestThatASecondOneShares) {
  // Nothing changed and no force: answered at once, nothing asked.
  Shares()->SetSharesChanged(0);
  const size_t pages = RequestsOf("getFriendListByPage").size();
  QZMESSAGE m = Run([&](uint32_t* id) { return ctx->CloudReqGetShareListAndFriendList(id, 0); });
  EXPECT_EQ(m.iParam0, IPC_OK);
  EXPECT_EQ(TextOf(m), "Success");
  EXPECT_EQ(RequestsOf("getFriendListByPage").size(), pages);

  // A push said the shares changed: the three sub-tasks run.
  Shares()->SetSharesChanged(1);
  const size_t services = RequestsOf("getServiceInfo").size();
  m = Run([&](uint32_t* id) { return ctx->CloudReqGetShareListAndFriendList(id, 0); });
  EXPECT_EQ(m.iParam0, IPC_OK);
  EXPECT_EQ(TextOf(m), "Success");
  // Three friends: one page.
  EXPECT_EQ(RequestsOf("getFriendListByPage").size() - pages, 1u);
  EXPECT_EQ(FriendCount(), kFriends);
  EXPECT_EQ(ListIds(1), OwnerShareIds());
  EXPECT_GT(RequestsOf("getServiceInfo").size(), services);
  // The friend's alias went to the owner's shares of it.
  EXPECT_EQ(AliasesOf(kFriend), std::set<std::string>{kFriendAlias});
  EXPECT_EQ(Shares()->GetSharesChanged(), 0);
  EXPECT_EQ(Shares()->GetRunningFetchId(), 0u);

  // While one runs, a second and a forced third request get its id and
  // start nothing; the wait runs out on the engine's clock.
  ASSERT_NO_FATAL_FAILURE(Hold("getFriendListByPage"));
  const size_t held = RequestsOf("getFriendListByPage").size();
  uint32_t first = 0, second = 0, third = 0;
  ASSERT_EQ(ctx->CloudReqGetShareListAndFriendList(&first, 1), 0);
  ASSERT_NO_FATAL_FAILURE(WaitSent("getFriendListByPage", held));
  Shares()->SetSharesChanged(1);
  EXPECT_EQ(ctx->CloudReqGetShareListAndFriendList(&second, 0), 0);
  EXPECT_EQ(ctx->CloudReqGetShareListAndFriendList(&third, 1), 0);
  EXPECT_EQ(second, first);
  EXPECT_EQ(third, first);
  m = EndOnClock(first);
  EXPECT_EQ(m.iParam0, IPC_ERR_TIMEOUT);
  EXPECT_EQ(TextOf(m), "Timeout");
  EXPECT_EQ(RequestsOf("getFriendListByPage").size() - held, 1u);
  EXPECT_EQ(Shares()->GetRunningFetchId(), 0u);
  ASSERT_TRUE(cloud.SetFaults(R"({"rules": []})"));
  // The next forced request is a fetch of its own.
  uint32_t next = 0;
  ASSERT_EQ(ctx->CloudReqGetShareListAndFriendList(&next, 1), 0);
  EXPECT_NE(next, first);
  EXPECT_EQ(One(next).iParam0, IPC_OK);
}

TEST_F(ShareFriendComposite, TheFirstFailureOfAFriendOrShareSubTaskIsTheResult) {
  struct Case {
    const char* name;
    const char* faults;
    int32_t code;
    int32_t subCode;
    bool held;  // a held answer ends on the engine's clock
  } const cases[] = {
      {"the friend list refused", R"({"rules": [{"comm": "getFriendListByPage", "fault": "error", "code": -83001}]})",
       -10, -83001, false},
      {"the owner shares refused", R"({"rules": [{"comm": "getIntimateShareListForOwner", "fault": "error", "code": -83002}]})",
       -10, -83002, false},
      // The services are fetched for the context only.
      {"the services refused", R"({"rules": [{"comm": "getServiceInfo", "fault": "error", "code": -83003}]})", 0, 0,
       false},
      // The friend list fails first, the shares run out of time later: the
      // first code stands (or-ed, -10 | -2 would be -2).
      {"a refusal, then a time-out",
       R"({"rules": [{"comm": "getFriendListByPage", "fault": "error", "code": -83004},)"
       R"( {"comm": "getIntimateShareListForOwner", "fault": "hold", "ms": 60000}]})",
       -10, -83004, true},
      // Last: the session is gone after it.
      {"an ended session", R"({"rules": [{"comm": "getFriendListByPage", "fault": "session_expired"}]})", -10, -20651,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(cloud.SetFaults(c.faults));
    if (c.held) PlatClockSetManual(1);
    kit::LogCapture log("orvex-composite-log-", QZWLOG_MOD_ENGINE);
    uint32_t id = 0;
    ASSERT_EQ(ctx->CloudReqGetShareListAndFriendList(&id, 1), 0);
    if (c.held) {
      // The clock moves only once the refused friend list has ended: moved
      // before, it would end that sub-task by its own time-out first.
      EXPECT_TRUE(kit::Eventually([&] { return log.Peek().find(kFriendListEnd) != std::string::npos; }, 20000));
    }
    QZMESSAGE m = c.held ? EndOnClock(id) : One(id);
    EXPECT_EQ(m.iParam0, c.code);
    EXPECT_EQ((int32_t)(m.llParam & 0xffffffff), c.subCode);
    if (c.code == 0) {
      EXPECT_EQ(TextOf(m), "Success");
    } else {
      EXPECT_NE(TextOf(m), "Success");
    }
    EXPECT_EQ(Shares()->GetRunningFetchId(), 0u);
  }
}

TEST_F(ShareFriendComposite, ACancelWithdrawsTheSubTasksStillRunning) {
  ASSERT_NO_FATAL_FAILURE(Hold(kOwnerSharesComm));
  const size_t before = RequestsOf(kOwnerSharesComm).size();
  const int32_t waiting = RecordQueueCount(ctx->GetAppOutQueue(1));
  uint32_t id = 0;
  ASSERT_EQ(ctx->CloudReqGetShareListAndFriendList(&id, 1), 0);
  ASSERT_NO_FATAL_FAILURE(WaitSent(kOwnerSharesComm, before));
  ASSERT_EQ(ctx->CancelExecutorTask(id), 0);
  QZMESSAGE m = One(id);
  PlatClockSetManual(0);
  EXPECT_EQ(m.iParam0, IPC_ERR_CANCELLED);
  EXPECT_EQ(Shares()->GetRunningFetchId(), 0u);
  // The sub-tasks went with it: no result of theirs is left on
  // internal-appout, where it would push out another task's answer.
  EXPECT_EQ(RecordQueueCount(ctx->GetAppOutQueue(1)), waiting);
  ASSERT_TRUE(cloud.SetFaults(R"({"rules": []})"));
  EXPECT_EQ(RequestsOf(kOwnerSharesComm).size() - before, 1u);
}

TEST_F(ShareFriendComposite, DeletingAFriendCancelsOnlyTheSharesTheOwnerGaveIt) {
  ASSERT_EQ(LoadOwnerList().iParam0, IPC_OK);
  ASSERT_EQ(ListIds(1), OwnerShareIds());
  std::set<std::string> kept = OwnerShareIds();
  for (const std::string& id : OwnerShareIds(kFriend)) kept.erase(id);

  // An account longer than its field is refused before anything is sent.
  const size_t deletes = RequestsOf("deleteFriend").size();
  uint32_t id = 0;
  EXPECT_EQ(ctx->CloudReqDeleteFriendAndShareInfos(&id, std::string(256, 'a').c_str()), IPC_ERR_ARGUMENT);
  EXPECT_EQ(RequestsOf("deleteFriend").size(), deletes);

  // No account: the delete has no friend to name and fails unsent; no
  // share is cancelled (the social shares name no account either).
  const size_t cancels = RequestsOf("deleteIntimateShareListForOwner").size();
  QZMESSAGE m = Run([&](uint32_t* out) { return ctx->CloudReqDeleteFriendAndShareInfos(out, nullptr); });
  EXPECT_NE(m.iParam0, IPC_OK);
  EXPECT_EQ(RequestsOf("deleteFriend").size(), deletes);
  EXPECT_EQ(RequestsOf("deleteIntimateShareListForOwner").size(), cancels);
  EXPECT_EQ(ListIds(1), OwnerShareIds());

  // A refused delete is the result (it answers first; the cancel's device
  // knock, which no device behind this stand-in answers, fails later); the
  // shares are cancelled all the same.
  ASSERT_TRUE(cloud.SetFaults(R"({"rules": [{"comm": "deleteFriend", "fault": "error", "code": -83005}]})"));
  m = Run([&](uint32_t* out) { return ctx->CloudReqDeleteFriendAndShareInfos(out, kFriend); });
  EXPECT_EQ(m.iParam0, -10);
  EXPECT_EQ((int32_t)(m.llParam & 0xffffffff), -83005);
  ASSERT_EQ(RequestsOf("deleteFriend").size() - deletes, 1u);
  EXPECT_EQ(RequestsOf("deleteFriend").back().BodyValue("cloudUserName"), kFriend);
  ASSERT_EQ(RequestsOf("deleteIntimateShareListForOwner").size() - cancels, 1u);
  const std::vector<std::string> sent =
      sharekit::BodyList(RequestsOf("deleteIntimateShareListForOwner").back(), "shareList", "shareId");
  EXPECT_EQ(std::set<std::string>(sent.begin(), sent.end()), OwnerShareIds(kFriend));
  EXPECT_EQ(ListIds(1), kept);
  ASSERT_TRUE(cloud.SetFaults(R"({"rules": []})"));
}

// Each request function runs once end to end: its queue, the comms the
// stand-in recorded, its result.
TEST_F(ShareFriendComposite, EachRequestFunctionRunsEndToEnd) {
  ASSERT_EQ(LoadOwnerList().iParam0, IPC_OK);
  struct Row {
    const char* name;
    std::function<int32_t(uint32_t*)> post;
    bool internal;  // the result on internal-appout
    std::vector<std::string> comms;
  } const rows[] = {
      {"CloudReqGetShareListAndFriendList", [&](uint32_t* id) { return ctx->CloudReqGetShareListAndFriendList(id, 1); },
       false, {"getFriendListByPage", kOwnerSharesComm, "getServiceInfo"}},
      // A friend the owner gave no share: nothing to cancel.
      {"CloudReqDeleteFriendAndShareInfos",
       [&](uint32_t* id) { return ctx->CloudReqDeleteFriendAndShareInfos(id, kFriendWithoutShares); }, false,
       {"deleteFriend"}},
      {"CloudReqGetAppConfig",
       [&](uint32_t* id) {
         int32_t comm = 0;
         int32_t posted = ctx->CloudReqGetAppConfig(id, &comm);
         // Nothing was sent when the task was made.
         EXPECT_EQ(comm, IPCBaseExecutorTask::kNoRequest);
         return posted;
       },
       true, {"getConfig"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<size_t> before;
    for (const std::string& c : r.comms) before.push_back(RequestsOf(c).size());
    uint32_t id = 0;
    ASSERT_EQ(r.post(&id), 0);
    QZMESSAGE m;
    QZMessageClear(&m);
    if (r.internal) {
      ASSERT_TRUE(kit::Eventually(
          [&] { return IPCUtils::WaitForResult(id, 0, &m, ctx->GetAppOutQueue(1)) == 0; }, 40000));
      EXPECT_TRUE(MessagesOf(id).empty());
    } else {
      m = One(id);
    }
    EXPECT_EQ(m.iParam0, IPC_OK);
    EXPECT_EQ(TextOf(m), "Success");
    for (size_t i = 0; i < r.comms.size(); ++i) EXPECT_GT(RequestsOf(r.comms[i]).size(), before[i]) << r.comms[i];
  }
  // The app configuration as the cloud recorded it.
  const kit::CloudRequest config = RequestsOf("getConfig").back();
  EXPECT_EQ(config.path, "/biz/appConfig/v1/getConfig");
  EXPECT_EQ(config.BodyValue("ospf"), std::string(ctx->GetOsType()) + " " + ctx->GetOsVersion());
  EXPECT_EQ(config.BodyValue("versionCode"), std::to_string(atoi(ctx->GetExtraText())));
  EXPECT_EQ(sharekit::BodyList(config, "configNames", ""), std::vector<std::string>{"showMallConfig"});
  EXPECT_EQ(RequestsOf("deleteFriend").back().BodyValue("cloudUserName"), kFriendWithoutShares);
  EXPECT_EQ(ListIds(1), OwnerShareIds());
}

}  // namespace sharefriendcomposite
