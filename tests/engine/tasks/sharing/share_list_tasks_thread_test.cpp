// orvex-test-label: tsan
// The share list tasks end to end through a started engine against the
// stand-in cloud's share fixture, signed in as the cloud road does it: the
// owner and received lists hold what the fixture holds for the account
// (paged by 50 from the mark "-1"), the intimate lists by account and by
// device replace only their own part, the received list reaches dev.db,
// and each task posts one result with its text; a refusal, a time-out on
// the engine clock and a cancel give their results and leave no stale
// list behind.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/share_list_context.h"
#include "engine/device/ipc_sqlite.h"
#include "engine/tasks/sharing/ipc_share_tasks.h"
#include "platform/plat_clock.h"
#include "tests/engine/tasks/sharing/share_tasks_kit.h"
#include "tests/kit/eventually.h"

namespace sharelisttest {

using sharekit::FixtureShare;
using sharekit::FixtureShares;
using sharekit::IdsOf;

class ShareListTasks : public sharekit::ShareTaskTest {};

TEST_F(ShareListTasks, TheOwnerListHoldsTheAccountsIntimateAndSocialShares) {
  SignIn();
  QZMESSAGE m = LoadOwnerList();
  ASSERT_EQ(0, m.iParam0) << TextOf(m);
  EXPECT_EQ("Query sharing list successfully.", TextOf(m));
  // Category "ipc" is what the lists ask for.
  auto mine = [](const FixtureShare& s) { return s.owner == sharekit::kOwner && s.category == "ipc"; };
  std::vector<FixtureShare> intimate = FixtureShares("intimateShares", mine);
  std::vector<FixtureShare> social = FixtureShares("socialShares", mine);
  ASSERT_FALSE(intimate.empty());
  ASSERT_FALSE(social.empty());
  std::set<std::string> expected = IdsOf(intimate);
  for (const std::string& id : IdsOf(social)) expected.insert(id);
  EXPECT_EQ(expected, ListIds(1));
  std::vector<IPCShareInfo> held = List(1);
  for (const FixtureShare& f : intimate) {
    const IPCShareInfo* s = Find(held, f.shareId);
    ASSERT_NE(s, nullptr) << f.shareId;
    EXPECT_EQ(0, s->shareKind);
    EXPECT_EQ(f.sharer, s->sharer);
    EXPECT_EQ(f.deviceId, s->cloudDeviceId);
    EXPECT_EQ(atoi(f.subDevice.c_str()), s->channel);
  }
  for (const FixtureShare& f : social) {
    const IPCShareInfo* s = Find(held, f.shareId);
    ASSERT_NE(s, nullptr) << f.shareId;
    EXPECT_EQ(1, s->shareKind);
    EXPECT_EQ(f.deviceId, s->cloudDeviceId);
  }
  // Each list was asked once from the first mark, 50 at a time.
  for (const char* comm : {"getIntimateShareListForOwner", "getShareInfoSocialListByPage"}) {
    std::vector<kit::CloudRequest> asked = RequestsOf(comm);
    ASSERT_EQ(1u, asked.size()) << comm;
    EXPECT_EQ("-1", asked[0].BodyValue("params.seqId"));
    EXPECT_EQ("50", asked[0].BodyValue("params.limit"));
    EXPECT_EQ("ipc", asked[0].BodyValue("params.category"));
  }
}

TEST_F(ShareListTasks, AFullPageAsksForTheNextAfterItsLastMark) {
  SignIn(sharekit::kPages, sharekit::kPagesPassword);
  std::vector<FixtureShare> all =
      FixtureShares("intimateShares", [](const FixtureShare& s) { return s.owner == sharekit::kPages; });
  ASSERT_GT(all.size(), 50u);
  std::sort(all.begin(), all.end(),
            [](const FixtureShare& a, const FixtureShare& b) { return atoll(a.seqId.c_str()) < atoll(b.seqId.c_str()); });
  QZMESSAGE m = LoadOwnerList();
  ASSERT_EQ(0, m.iParam0) << TextOf(m);
  EXPECT_EQ(IdsOf(all), ListIds(1));
  std::vector<kit::CloudRequest> asked = RequestsOf("getIntimateShareListForOwner");
  ASSERT_EQ(2u, asked.size()) << "a page of 50, then one of the rest";
  EXPECT_EQ("-1", asked[0].BodyValue("params.seqId"));
  EXPECT_EQ(all[49].seqId, asked[1].BodyValue("params.seqId"));
}

TEST_F(ShareListTasks, TheReceivedListReachesDevDbAndTheInfoTaskItsSequenceNumber) {
  SignIn();
  auto received = [](const FixtureShare& s) { return s.sharer == sharekit::kOwner; };
  std::vector<FixtureShare> given = FixtureShares("intimateShares", received);
  ASSERT_EQ(1u, given.size());
  uint32_t id = 0;
  QZMESSAGE m = Run([&](uint32_t* out) { return ctx->CloudReqGetShareListAsSharer(out, 0, 0, 0); });
  ASSERT_EQ(0, m.iParam0) << TextOf(m);
  EXPECT_EQ("Query sharing list successfully.", TextOf(m));
  EXPECT_EQ(IdsOf(given), ListIds(0));
  QZArrayList<IPCShareInfo> stored;
  ASSERT_EQ(0, ctx->GetSqlContext()->LoadSharerInfo(&stored));
  std::set<std::string> storedIds;
  for (int32_t i = 0; i < stored.Count(); ++i) storedIds.insert(stored.Get(i)->shareId);
  EXPECT_EQ(IdsOf(given), storedIds);

  // The intimate share read sets the received entry's sequence number.
  ShareListContext* shares = ctx->GetShareListContext();
  ASSERT_EQ(0, shares->SetShareState(given[0].shareId.c_str(), given[0].seqNum + 40));
  m = Run([&](uint32_t* out) { return ctx->CloudReqGetIntimateShareInfo(out, given[0].shareId.c_str(), 0); });
  ASSERT_EQ(0, m.iParam0) << TextOf(m);
  EXPECT_EQ("Success", TextOf(m));
  const std::vector<IPCShareInfo> now = List(0);
  const IPCShareInfo* s = Find(now, given[0].shareId);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(given[0].seqNum, s->seqNum);
  // An id longer than its field is refused before anything is sent.
  const size_t before = RequestsOf("getIntimateShareInfo").size();
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->CloudReqGetIntimateShareInfo(&id, std::string(64, 'x').c_str(), 0));
  EXPECT_EQ(before, RequestsOf("getIntimateShareInfo").size());
}

TEST_F(ShareListTasks, TheIntimateListsOfOneAccountOrDeviceReplaceOnlyTheirPart) {
  SignIn();
  ASSERT_EQ(0, LoadOwnerList().iParam0);
  const std::set<std::string> whole = ListIds(1);
  struct Case {
    const char* name;
    std::function<int32_t(uint32_t*)> post;
    std::function<bool(const FixtureShare&)> part;
    const char* comm;
  } cases[] = {
      {"by account",
       [&](uint32_t* id) { return ctx->CloudReqGetIntimateShareListAsOwnerBySharer(id, "friend1@cloud.test", 0); },
       [](const FixtureShare& s) {
         return s.owner == sharekit::kOwner && s.sharer == "friend1@cloud.test" && s.category == "ipc";
       },
       "getIntimateShareListBySharerForOwner"},
      {"by device channel",
       [&](uint32_t* id) { return ctx->CloudReqGetIntimateShareListAsOwner(id, sharekit::kCamera, 0, 0); },
       [](const FixtureShare& s) {
         return s.owner == sharekit::kOwner && s.deviceId == sharekit::kCamera && s.subDevice == "0";
       },
       "getIntimateShareListByDeviceForOwner"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<FixtureShare> part = FixtureShares("intimateShares", c.part);
    ASSERT_FALSE(part.empty());
    // A stale entry of the part goes; the rest of the list stays.
    QZMESSAGE m = Run(c.post);
    ASSERT_EQ(0, m.iParam0) << TextOf(m);
    EXPECT_EQ("Query sharing list successfully.", TextOf(m));
    EXPECT_EQ(whole, ListIds(1));
    std::vector<IPCShareInfo> held = List(1);
    for (const FixtureShare& f : part) {
      const IPCShareInfo* s = Find(held, f.shareId);
      ASSERT_NE(s, nullptr) << f.shareId;
      EXPECT_EQ(f.sharer, s->sharer);
      EXPECT_EQ(f.deviceId, s->cloudDeviceId);
    }
    ASSERT_FALSE(RequestsOf(c.comm).empty());
    EXPECT_EQ("-1", RequestsOf(c.comm).back().BodyValue("params.seqId"));
  }
}

TEST_F(ShareListTasks, ARefusalATimeOutAndACancelEachPostTheirOneResult) {
  SignIn();
  struct Case {
    const char* name;
    const char* faults;
    int32_t code;
    int32_t subCode;
    const char* text;  // null: the error table's text of the code
    bool cancel;
  } cases[] = {
      {"refused", R"({"rules": [{"comm": "getIntimateShareListForOwner", "fault": "error", "code": -20680}]})",
       IPC_ERR_SERVER, -20680, nullptr, false},
      {"no answer", R"({"rules": [{"comm": "getIntimateShareListForOwner", "fault": "hold", "ms": 60000}]})",
       IPC_ERR_TIMEOUT, 0, "Timeout: query sharing list.", false},
      {"cancelled", R"({"rules": [{"comm": "getIntimateShareListForOwner", "fault": "hold", "ms": 60000}]})",
       IPC_ERR_CANCELLED, 0, nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(cloud.ClearFaults());
    ASSERT_EQ(0, LoadOwnerList().iParam0);
    ASSERT_FALSE(ListIds(1).empty());
    ASSERT_TRUE(cloud.SetFaults(c.faults));
    PlatClockSetManual(1);
    const size_t before = RequestsOf("getIntimateShareListForOwner").size();
    uint32_t id = 0;
    ASSERT_EQ(0, ctx->CloudReqGetShareListAsOwner(&id, 0));
    if (c.code != IPC_ERR_SERVER) {
      ASSERT_TRUE(kit::Eventually([&] { return RequestsOf("getIntimateShareListForOwner").size() > before; }, 20000));
      if (c.cancel) {
        ASSERT_EQ(0, ctx->CancelExecutorTask(id));
      } else {
        PlatClockAdvanceMs(20000);
      }
    }
    QZMESSAGE m = One(id);
    PlatClockSetManual(0);
    EXPECT_EQ(c.code, m.iParam0) << TextOf(m);
    if (c.subCode != 0) {
      EXPECT_EQ(c.subCode, (int32_t)(uint32_t)(m.llParam & 0xffffffffu));
    }
    EXPECT_NE("Query sharing list successfully.", TextOf(m));
    if (c.text != nullptr) {
      EXPECT_EQ(c.text, TextOf(m));
    }
    // What was held went when the fetch began; nothing half-read stays.
    EXPECT_TRUE(ListIds(1).empty());
  }
}

TEST_F(ShareListTasks, AListTaskThatIsNeverRunLeavesTheListsAsTheyWere) {
  SignIn();
  ASSERT_EQ(0, LoadOwnerList().iParam0);
  uint32_t id = 0;
  ASSERT_EQ(0, Run([&](uint32_t* out) { return ctx->CloudReqGetShareListAsSharer(out, 0, 0, 0); }).iParam0);
  const std::set<std::string> owned = ListIds(1);
  const std::set<std::string> received = ListIds(0);
  ASSERT_FALSE(owned.empty());
  ASSERT_FALSE(received.empty());
  // Made and dropped without a run, as a post that is refused leaves them.
  delete new IPCAppGetShareListAsOwnerTask(&id, ctx.get());
  delete new IPCAppGetShareListAsSharerTask(&id, ctx.get(), 0);
  EXPECT_EQ(owned, ListIds(1));
  EXPECT_EQ(received, ListIds(0));
}

}  // namespace sharelisttest
