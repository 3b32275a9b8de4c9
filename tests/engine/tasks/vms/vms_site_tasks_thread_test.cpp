// orvex-test-label: tsan
// The VMS site and region tasks end to end against the stand-in cloud's
// VMS server: each request function posts one task whose one result is
// the Part's, and the project or region list context then holds what the
// server's tables say (copied out valid records only); a failed or refused
// request leaves nothing stale behind.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/context/ipc_result.h"
#include "engine/context/project_list_context.h"
#include "engine/context/region_list_context.h"
#include "tests/engine/tasks/vms/vms_task_kit.h"

namespace {

using vmskit::VmsTasks;

class VmsSiteTasks : public VmsTasks {
 protected:
  std::vector<IPCAppProject_s> Roots() {
    std::vector<IPCAppProject_s> out;
    ctx->GetProjectListContext()->CopyRootProjects(&out);
    return out;
  }
  std::vector<IPCAppProject_s> Children() {
    std::vector<IPCAppProject_s> out;
    ctx->GetProjectListContext()->CopyChildrenProjects(&out);
    return out;
  }
  // The list owns its records and is not copied: the caller gets it whole.
  std::unique_ptr<IPCPROJECTLIST> Forest(bool site) {
    std::unique_ptr<IPCPROJECTLIST> out(new IPCPROJECTLIST());
    if (site) {
      ctx->GetProjectListContext()->CopySiteForest(out.get());
    } else {
      ctx->GetProjectListContext()->CopyProjectForest(out.get());
    }
    return out;
  }
  std::vector<IPCAppRegion_s> Regions(bool roots) {
    std::vector<IPCAppRegion_s> out;
    if (roots) {
      ctx->GetRegionListContext()->CopyRootRegions(&out);
    } else {
      ctx->GetRegionListContext()->CopyChildrenRegions(&out);
    }
    return out;
  }
};

TEST_F(VmsSiteTasks, RootAndChildSitesAsTheServerListsThem) {
  QZMESSAGE m = Run([&](uint32_t* id) { return ctx->VMSReqRootProjects(id, "org-1"); });
  ASSERT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  std::vector<IPCAppProject_s> roots = Roots();
  ASSERT_EQ(3u, roots.size());
  // A 64-bit id stays whole.
  EXPECT_EQ(9000000000001LL, roots[2].id);
  EXPECT_STREQ("UTC-05:00", roots[2].timeZone);
  EXPECT_EQ(7, roots[0].id);
  EXPECT_EQ(0, roots[0].parentId);
  EXPECT_STREQ("Head office", roots[0].name);
  EXPECT_EQ(1, roots[0].level);
  EXPECT_EQ(1, roots[0].hasChildren);
  EXPECT_EQ(1, roots[0].hasDevices);
  EXPECT_EQ(12, roots[0].deviceCount);
  EXPECT_STREQ("ADMIN", roots[0].role);
  EXPECT_STREQ("UTC+01:00", roots[0].timeZone);
  // Texts at their field sizes arrive whole.
  EXPECT_EQ(127u, strlen(roots[1].name));
  EXPECT_EQ(399u, strlen(roots[1].role));
  EXPECT_EQ(0, roots[1].hasChildren);
  EXPECT_EQ(3, roots[1].deviceCount);

  m = Run([&](uint32_t* id) { return ctx->VMSReqChildrenProjects(id, "org-1", 7); });
  ASSERT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  std::vector<IPCAppProject_s> children = Children();
  ASSERT_EQ(2u, children.size());
  EXPECT_EQ(71, children[0].id);
  EXPECT_EQ(7, children[0].parentId);
  EXPECT_EQ(2, children[0].level);
  EXPECT_EQ(72, children[1].id);
  EXPECT_STREQ("OPERATOR", children[1].role);
  ASSERT_EQ(1u, Of("get-children").size());
  EXPECT_EQ("7", Of("get-children")[0].BodyValue("siteId"));
  EXPECT_EQ("/api/v1/app/vms/org-1/sites/get-children", Of("get-children")[0].path);

  // Texts over their fields are cut to them.
  m = Run([&](uint32_t* id) { return ctx->VMSReqRootProjects(id, "org-over"); });
  ASSERT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  roots = Roots();
  ASSERT_EQ(1u, roots.size());
  EXPECT_EQ(127u, strlen(roots[0].name));
  EXPECT_EQ(399u, strlen(roots[0].role));

  // A site without its role ends the read: the list holds nothing, -1.
  m = Run([&](uint32_t* id) { return ctx->VMSReqRootProjects(id, "org-edge"); });
  EXPECT_EQ(IPC_ERR, m.iParam0);
  EXPECT_TRUE(Roots().empty());
  m = Run([&](uint32_t* id) { return ctx->VMSReqRootProjects(id, "org-empty"); });
  EXPECT_EQ(IPC_OK, m.iParam0);
  EXPECT_TRUE(Roots().empty());
}

TEST_F(VmsSiteTasks, TheProjectForestWithItsCamerasAndRecorders) {
  QZMESSAGE m = Run([&](uint32_t* id) { return ctx->VMSReqProjectForest(id, "org-1", "ADMIN"); });
  ASSERT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  ASSERT_EQ(1u, Of("get-forest").size());
  kit::CloudRequest asked = Of("get-forest")[0];
  EXPECT_EQ("ADMIN", asked.BodyValue("role"));
  EXPECT_EQ("false", asked.BodyValue("isAdminModel"));
  EXPECT_EQ("true", asked.BodyValue("showVideoPoint"));
  EXPECT_EQ("true", asked.BodyValue("showNvr"));
  std::unique_ptr<IPCPROJECTLIST> forest = Forest(false);
  ASSERT_GE(forest->Count(), 5);
  // Depth first: each node before its subtree, its parent the node before
  // it on its path.
  EXPECT_EQ(7, forest->Get(0)->id);
  EXPECT_EQ(0, forest->Get(0)->parentId);
  EXPECT_EQ(71, forest->Get(1)->id);
  EXPECT_EQ(7, forest->Get(1)->parentId);
  EXPECT_EQ(711, forest->Get(2)->id);
  EXPECT_EQ(71, forest->Get(2)->parentId);
  EXPECT_EQ(3, forest->Get(2)->level);
  EXPECT_STREQ("VIEWER", forest->Get(2)->role);
  EXPECT_EQ(72, forest->Get(3)->id);
  EXPECT_EQ(7, forest->Get(3)->parentId);
  // A node without an id is -1 and its children's parent is 0.
  EXPECT_EQ(-1, forest->Get(4)->id);
  if (forest->Count() > 5) {
    EXPECT_EQ(81, forest->Get(5)->id);
    EXPECT_EQ(0, forest->Get(5)->parentId);
  }
  ASSERT_EQ(1u, forest->tree.count(7));
  ASSERT_EQ(2u, forest->tree[7].size());
  EXPECT_EQ(301, forest->tree[7][0].id);
  EXPECT_STREQ("Entrance", forest->tree[7][0].name);
  EXPECT_EQ(1, forest->tree[7][0].status);
  EXPECT_EQ(127u, strlen(forest->tree[7][1].name));
  EXPECT_EQ(401, forest->tree[71][0].pid);
  EXPECT_EQ(2, forest->tree[71][0].channel);
  // An empty camera list adds no entry; missing keys stay 0.
  EXPECT_EQ(0u, forest->tree.count(711));
  EXPECT_EQ(321, forest->tree[72][0].id);
  EXPECT_EQ(0, forest->tree[72][0].channel);
  ASSERT_GE(forest->nodes.size(), 3u);
  EXPECT_EQ(401, forest->nodes[0].id);
  EXPECT_STREQ("Recorder A", forest->nodes[0].name);
  EXPECT_EQ(0, forest->nodes[1].id);
  EXPECT_EQ(402, forest->nodes[2].id);

  // A reply without "subs" leaves an empty forest, not the last one.
  m = Run([&](uint32_t* id) { return ctx->VMSReqProjectForest(id, "org-edge", "ADMIN"); });
  EXPECT_EQ(IPC_OK, m.iParam0);
  forest = Forest(false);
  EXPECT_TRUE(forest->IsEmpty());
  EXPECT_TRUE(forest->tree.empty());
  EXPECT_TRUE(forest->nodes.empty());
}

TEST_F(VmsSiteTasks, TheSiteDeviceTreeBySearchText) {
  QZMESSAGE m = Run([&](uint32_t* id) { return ctx->VMSReqSiteForest(id, "org-1", ""); });
  ASSERT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  // An empty search sends no "searchValue".
  ASSERT_EQ(1u, Of("siteDeviceTree").size());
  EXPECT_EQ(std::string::npos, Of("siteDeviceTree")[0].body.find("searchValue"));
  std::unique_ptr<IPCPROJECTLIST> tree = Forest(true);
  ASSERT_EQ(4, tree->Count());
  EXPECT_EQ(12, tree->Get(0)->deviceCount);
  EXPECT_EQ(5, tree->Get(1)->deviceCount);
  EXPECT_EQ(0, tree->Get(2)->deviceCount);
  EXPECT_EQ(8, tree->Get(3)->id);
  EXPECT_EQ(1u, tree->tree.count(7));
  EXPECT_TRUE(tree->nodes.empty());

  m = Run([&](uint32_t* id) { return ctx->VMSReqSiteForest(id, "org-1", "Lobby"); });
  ASSERT_EQ(IPC_OK, m.iParam0);
  EXPECT_EQ("Lobby", Of("siteDeviceTree")[1].BodyValue("searchValue"));
  ASSERT_EQ(1, Forest(true)->Count());
  // A JSON-null result: the tree is emptied.
  m = Run([&](uint32_t* id) { return ctx->VMSReqSiteForest(id, "org-1", "nothing"); });
  EXPECT_EQ(IPC_OK, m.iParam0);
  EXPECT_TRUE(Forest(true)->IsEmpty());
}

TEST_F(VmsSiteTasks, RegionsNoLongerNamedStayInvalid) {
  QZMESSAGE m = Run([&](uint32_t* id) { return ctx->VMSReqRootRegions(id, "org-1", 5); });
  ASSERT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  EXPECT_EQ("/api/v1/app/vms/org-1/projects/5/regions/regionRoots", Of("regionRoots?hideEmpty=true")[0].path);
  EXPECT_EQ("true", Of("regionRoots?hideEmpty=true")[0].Query("hideEmpty"));
  std::vector<IPCAppRegion_s> roots = Regions(true);
  ASSERT_EQ(3u, roots.size());
  EXPECT_STREQ("North", roots[0].regionName);
  // The second reply names 1 and 3: 2 stays, invalid, and is not copied.
  m = Run([&](uint32_t* id) { return ctx->VMSReqRootRegions(id, "org-1", 5); });
  ASSERT_EQ(IPC_OK, m.iParam0);
  roots = Regions(true);
  ASSERT_EQ(2u, roots.size());
  EXPECT_EQ(1, roots[0].regionId);
  EXPECT_STREQ("North renamed", roots[0].regionName);
  EXPECT_EQ(3, roots[1].regionId);
  EXPECT_EQ(1, roots[1].hasChildren);
  EXPECT_EQ(5, roots[1].projectId);
  IPCRegionListContext* regions = ctx->GetRegionListContext();
  regions->Lock();
  EXPECT_EQ(3, regions->GetRootRegions()->Count());
  int32_t index = -1;
  const IPCAppRegion_s* two = regions->FindRootRegion(&index, 2);
  ASSERT_NE(nullptr, two);
  EXPECT_EQ(1, index);
  EXPECT_EQ(0, two->valid);
  regions->Unlock();

  m = Run([&](uint32_t* id) { return ctx->VMSReqChildrenRegions(id, "org-1", 1, 12); });
  ASSERT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  EXPECT_EQ("/api/v1/app/vms/org-1/projects/1/regions/12/regionChildren", Of("regionChildren?hideEmpty=true")[0].path);
  std::vector<IPCAppRegion_s> children = Regions(false);
  ASSERT_EQ(1u, children.size());
  EXPECT_EQ(121, children[0].regionId);
  EXPECT_EQ(127u, strlen(children[0].regionName));
  EXPECT_EQ(3, children[0].regionLevel);
}

TEST_F(VmsSiteTasks, ALapsedSessionLeavesNothingStale) {
  ASSERT_EQ(IPC_OK, Run([&](uint32_t* id) { return ctx->VMSReqRootProjects(id, "org-1"); }).iParam0);
  ASSERT_EQ(IPC_OK, Run([&](uint32_t* id) { return ctx->VMSReqRootRegions(id, "org-1", 1); }).iParam0);
  ASSERT_TRUE(cloud.SetFaults(R"({"rules": [{"comm": "get-roots", "fault": "session_expired"},
                                            {"comm": "regionRoots?hideEmpty=true", "fault": "session_expired"}]})"));
  QZMESSAGE m = Run([&](uint32_t* id) { return ctx->VMSReqRootProjects(id, "org-1"); });
  EXPECT_EQ(IPC_ERR_SERVER, m.iParam0);
  EXPECT_EQ(-20651, SubCode(m));
  EXPECT_TRUE(Roots().empty());
  // The lapsed session signed the engine out: a request that cannot go
  // out still leaves no stale region behind.
  m = Run([&](uint32_t* id) { return ctx->VMSReqRootRegions(id, "org-1", 1); });
  EXPECT_NE(IPC_OK, m.iParam0);
  EXPECT_TRUE(Regions(true).empty());
}

TEST_F(VmsSiteTasks, AnAnswerThatNeverComesIsATimeout) {
  ASSERT_TRUE(cloud.SetFaults(R"({"rules": [{"comm": "get-roots", "fault": "hold", "ms": 60000}]})"));
  PlatClockSetManual(1);
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->VMSReqRootProjects(&id, "org-1"));
  ASSERT_TRUE(kit::Eventually([&] { return Of("get-roots").size() == 1; }, 20000));
  QZMESSAGE m = ResultOf(id, 6000, 6);
  EXPECT_EQ(IPC_ERR_TIMEOUT, m.iParam0);
  EXPECT_TRUE(Roots().empty());
}

// A cancel while the answer is on its way ends the task with one result;
// the list keeps what the last task that ended stored.
TEST_F(VmsSiteTasks, ACancelledRequestEndsWithOneResult) {
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->VMSReqRootProjects(&id, "org-1"));
  ASSERT_EQ(IPC_OK, ResultOf(id).iParam0);
  ASSERT_FALSE(Roots().empty());
  ASSERT_TRUE(cloud.SetFaults(R"({"rules": [{"comm": "get-roots", "fault": "hold", "ms": 60000}]})"));
  ASSERT_EQ(IPC_OK, ctx->VMSReqRootProjects(&id, "org-1"));
  ASSERT_TRUE(kit::Eventually([&] { return Of("get-roots").size() == 2; }, 20000));
  ASSERT_EQ(0, ctx->CancelExecutorTask(id));
  QZMESSAGE m = ResultOf(id);
  EXPECT_EQ(IPC_ERR_CANCELLED, m.iParam0);
  int results = 0;
  for (const auto& d : log->All()) results += (uint32_t)d.message.iID == id ? 1 : 0;
  EXPECT_EQ(1, results);
  EXPECT_FALSE(Roots().empty());
}

TEST_F(VmsSiteTasks, LongListsArriveWhole) {
  QZMESSAGE m = Run([&](uint32_t* id) { return ctx->VMSReqRootProjects(id, "org-many"); });
  ASSERT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  std::vector<IPCAppProject_s> roots = Roots();
  ASSERT_EQ(310u, roots.size());
  EXPECT_EQ(1001, roots.front().id);
  EXPECT_EQ(1310, roots.back().id);
  m = Run([&](uint32_t* id) { return ctx->VMSReqRootRegions(id, "org-1", 9); });
  ASSERT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  EXPECT_EQ(310u, Regions(true).size());
}

TEST_F(VmsSiteTasks, IdsThatAreNoIdsAreRefused) {
  uint32_t id = 0;
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->VMSReqRootProjects(&id, nullptr));
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->VMSReqChildrenProjects(&id, "", 7));
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->VMSReqProjectForest(&id, nullptr, "ADMIN"));
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->VMSReqSiteForest(&id, "", ""));
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->VMSReqRootRegions(&id, nullptr, 1));
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->VMSReqChildrenRegions(&id, "org-1", 1, -1));
  // An id that would change the path goes percent-encoded.
  QZMESSAGE m = Run([&](uint32_t* i) { return ctx->VMSReqRootProjects(i, "../org-1"); });
  (void)m;
  ASSERT_EQ(1u, Of("get-roots").size());
  EXPECT_EQ("/api/v1/app/vms/%2E%2E%2Forg-1/sites/get-roots", Of("get-roots")[0].path);
}

}  // namespace
