// orvex-test-label: tsan
// The VMS site and region tree readers with replies of their edge forms
// from a scripted HTTPS responder: nesting deeper than the walk follows,
// two nodes of one id, missing keys, a site row with a value missing, the
// region rows kept whatever their reads, and the device-count request's
// id list at and over its bound.
#include <gtest/gtest.h>
#include "engine/requests/cloud_account/qzwcommhlcloud.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/vms/vms_records.h"
#include "tests/engine/comm/qzwcomm_e2e_kit.h"
#include "tests/engine/requests/request_test_fixture.h"
#include "tests/engine/requests/vms/vms_request_kit.h"

namespace {

using VmsTreeReaders = vmsreq::VmsCannedTest;

// A chain of depth nodes, each the only child of the one before.
std::string Chain(int depth) {
  std::string open, close;
  for (int i = 1; i <= depth; ++i) {
    open += R"({"id":)" + std::to_string(i) + R"(,"subs":[)";
    close += "]}";
  }
  return R"({"errorCode":0,"result":{"subs":[)" + open + close + "]}}";
}

TEST_F(VmsTreeReaders, TheWalkStopsAtItsDepthBound) {
  int id = Answered(Chain(QZW_VMS_TREE_DEPTH_MAX + 36), [&] { return vms_->GetProjectForest("o", "ADMIN", &q_.q); });
  QZArrayList<QZWVMSProjectForest_s> nodes;
  std::map<int64_t, std::vector<QZWVMSForestIpc_s>> cameras;
  std::vector<QZWVMSForestNvr_s> recorders;
  EXPECT_EQ(0, vms_->OnGetProjectForest(id, &nodes, &cameras, &recorders));
  ASSERT_EQ(QZW_VMS_TREE_DEPTH_MAX, nodes.Count());
  EXPECT_EQ(QZW_VMS_TREE_DEPTH_MAX - 1, nodes.Get(nodes.Count() - 1)->parentId);
}

TEST_F(VmsTreeReaders, NodesKeysAndCameras) {
  int id = Answered(
      R"({"errorCode":0,"result":{"subs":[)"
      R"({"id":5,"name":"A","ipcs":[{"id":1,"name":"first"}],"subs":[{"name":"no id","subs":[{"id":9}]}]},)"
      R"({"id":5,"name":"again","ipcs":[{"id":2}]},)"
      R"(7,{"id":6,"lvl":4,"devNum":3,"ipcs":{"id":3}}]}})",
      [&] { return vms_->GetSiteDeviceTree("o", nullptr, &q_.q); });
  QZArrayList<QZWVMSProjectForest_s> nodes;
  std::map<int64_t, std::vector<QZWVMSForestIpc_s>> cameras;
  EXPECT_EQ(0, vms_->OnGetSiteDeviceTree(id, &nodes, &cameras));
  // A number among the nodes is a node without keys.
  ASSERT_EQ(6, nodes.Count());
  EXPECT_EQ(-1, nodes.Get(1)->id);
  EXPECT_EQ(-1, nodes.Get(1)->lvl);
  EXPECT_EQ(5, nodes.Get(1)->parentId);
  EXPECT_EQ(0, nodes.Get(2)->parentId);  // under a node without an id
  EXPECT_EQ(9, nodes.Get(2)->id);
  EXPECT_EQ(3, nodes.Get(5)->devNum);
  EXPECT_EQ(4, nodes.Get(5)->lvl);
  // The first of two nodes of one id keeps its cameras; cameras that are
  // no list add nothing.
  ASSERT_EQ(1u, cameras.size());
  EXPECT_STREQ("first", cameras[5][0].name);

  id = Answered(R"({"errorCode":0,"result":null})", [&] { return vms_->GetSiteDeviceTree("o", "x", &q_.q); });
  EXPECT_EQ(-1, vms_->OnGetSiteDeviceTree(id, &nodes, &cameras));
  id = Answered(R"({"errorCode":0})", [&] { return vms_->GetProjectForest("o", "r", &q_.q); });
  EXPECT_LT(vms_->OnGetProjectForest(id, &nodes, &cameras, nullptr), 0);
}

TEST_F(VmsTreeReaders, SiteRowsStopAtAMissingValueRegionRowsDoNot) {
  const char* sites =
      R"({"result":[{"siteId":1,"siteName":"a","siteLevel":1,"hasChildren":true,"hasDevices":false,)"
      R"("siteDeviceNum":2,"roleType":"R","timeZone":"Z"},{"siteId":2,"siteName":"b"},)"
      R"({"siteId":3,"siteName":"c","siteLevel":1,"hasChildren":true,"hasDevices":false,)"
      R"("siteDeviceNum":2,"roleType":"R","timeZone":"Z"}]})";
  int id = Answered(sites, [&] { return vms_->GetRootProjects("o", &q_.q); });
  QZArrayList<QZWVMSProject_s> list;
  EXPECT_LT(vms_->OnGetRootProjects(id, &list, "o"), 0);
  ASSERT_EQ(1, list.Count());
  EXPECT_EQ(1, list.Get(0)->siteId);
  EXPECT_EQ(1, list.Get(0)->hasChildren);
  EXPECT_EQ(-1, vms_->OnGetRootProjects(id, nullptr, "o"));

  int rid = Answered(R"({"result":[{"regionId":4,"regionName":"n","projectId":8589934593},{"regionId":5}]})",
                     [&] { return vms_->GetChildrenRegions("o", 1, 2, &q_.q); });
  QZArrayList<QZWVMSRegion_s> regions;
  EXPECT_LT(vms_->OnGetChildrenRegions(rid, &regions), 0);
  ASSERT_EQ(2, regions.Count());
  EXPECT_EQ(8589934593LL, regions.Get(0)->projectId);
  EXPECT_EQ(5, regions.Get(1)->regionId);
  rid = Answered(R"({"result":[]})", [&] { return vms_->GetRootRegions("o", 1, &q_.q); });
  regions.Clear();
  EXPECT_EQ(0, vms_->OnGetRootRegions(rid, &regions));
  EXPECT_TRUE(regions.IsEmpty());
}

TEST_F(VmsTreeReaders, RegionCountsAndTheirIdList) {
  std::vector<int32_t> ids(QZW_VMS_REGION_IDS_MAX + 1, 7);
  EXPECT_EQ(-7, vms_->DeviceNumInRegionList("o", ids.data(), (int)ids.size(), &q_.q));
  EXPECT_EQ(-7, vms_->DeviceNumInRegionList("o", nullptr, 2, &q_.q));
  int id = Answered(R"({"result":[{"regionId":1,"deviceNum":4,"parentId":0},{"regionId":2,"deviceNum":0}]})",
                    [&] { return vms_->DeviceNumInRegionList("o", ids.data(), 3, &q_.q); });
  EXPECT_EQ(R"({"ids":[7,7,7]})", Last().body);
  EXPECT_EQ("/api/v1/app/vms/o/devices/deviceNumInRegionList", Last().target);
  QZArrayList<QZWRegionDeviceNum_s> counts;
  EXPECT_LT(vms_->OnDeviceNumInRegionList(id, &counts), 0);
  ASSERT_EQ(2, counts.Count());
  EXPECT_EQ(4, counts.Get(0)->deviceNum);
  EXPECT_EQ(2, counts.Get(1)->regionId);
}

}  // namespace
