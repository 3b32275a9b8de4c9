// The VMS contexts' own rules: copies append after what the target holds
// and return its count, only valid records leave the project and region
// lists, a forest copied into itself keeps its tree, the request outcomes'
// default and reset forms, look-ups that find nothing leave their index.
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "engine/context/alarm_list_contexts.h"
#include "engine/context/enterprise_list_context.h"
#include "engine/context/project_list_context.h"
#include "engine/context/region_list_context.h"

namespace {

// Fills the project, region, alarm and enterprise contexts with a few records and checks what
// their copies, look-ups, merges and resets leave behind. The raw lists are filled and searched
// between the context's lock and unlock calls, while the Copy methods are called with the lock
// released. Targets often hold records beforehand, so that a returned count tells the whole size
// from the number added. Project makes a zeroed record with just its id and valid flag set.
IPCAppProject_s Project(int64_t id, int32_t valid) {
  IPCAppProject_s p{};
  p.id = id;
  p.valid = valid;
  return p;
}

// The target starts with two records and gains ids 1 and 3, so the copy returns 4 and not 2. Id 2
// stays behind because its valid is 0.
TEST(VmsContexts, ProjectCopiesAppendValidRecordsOnly) {
  IPCProjectListContext projects;
  projects.Lock();
  ASSERT_EQ(0, IPCListAppendCopies(projects.GetRootProjects(), {Project(1, 1), Project(2, 0), Project(3, 1)}));
  projects.Unlock();
  std::vector<IPCAppProject_s> out = {Project(9, 1), Project(8, 1)};
  EXPECT_EQ(4, projects.CopyRootProjects(&out));
  EXPECT_EQ(3, out[3].id);
  projects.Lock();
  int32_t index = -5;
  EXPECT_NE(nullptr, projects.FindRootProject(&index, 3));
  // The index counts stored records, so the invalid id 2 still takes place 1 and id 3 is at 2.
  EXPECT_EQ(2, index);
  index = -5;
  EXPECT_EQ(nullptr, projects.FindRootProject(&index, 77));
  EXPECT_EQ(-5, index);
  projects.Unlock();
}

TEST(VmsContexts, AForestCopiedIntoItselfKeepsItsTree) {
  IPCProjectListContext projects;
  projects.Lock();
  IPCPROJECTLIST* forest = projects.GetProjectForest();
  ASSERT_EQ(0, IPCListAppendCopies(forest, {Project(1, 1), Project(2, 0)}));
  forest->tree[1] = {QZWVMSForestIpc_s{5, 0, 1, "cam", 1}};
  forest->nodes = {QZWVMSForestNvr_s{4, "nvr"}};
  projects.Unlock();
  IPCPROJECTLIST copy;
  EXPECT_EQ(1, projects.CopyProjectForest(&copy));
  EXPECT_EQ(1u, copy.tree.size());
  EXPECT_EQ(1u, copy.nodes.size());
  // Into itself: the valid records once more, tree and recorders as they were.
  EXPECT_EQ(3, projects.CopyProjectForest(forest));
  EXPECT_EQ(1u, forest->tree.size());
  EXPECT_EQ(1u, forest->nodes.size());
  projects.ClearProjectForest(true);
  // The copy still holds one record from its first fill. The cleared forest adds none, so the call
  // returns 1 and the difference is 0.
  EXPECT_EQ(0, projects.CopyProjectForest(&copy) - 1);
}

// The second reply lacks region 2. Merge keeps its record, so the stored count stays 3, but
// CopyRootRegions passes over it and returns 2; region 1 takes its new name in place.
TEST(VmsContexts, RegionMergeKeepsWhatTheReplyNoLongerNames) {
  IPCRegionListContext regions;
  QZWVMSRegion_s r1{}, r2{}, r3{};
  r1.regionId = 1;
  r2.regionId = 2;
  r3.regionId = 3;
  strcpy(r1.regionName, "one");
  QZArrayList<QZWVMSRegion_s> first, second;
  ASSERT_EQ(0, IPCListAppendCopies(&first, {r1, r2, r3}));
  strcpy(r1.regionName, "one again");
  ASSERT_EQ(0, IPCListAppendCopies(&second, {r1, r3}));
  regions.Lock();
  EXPECT_EQ(0, IPCRegionListContext::Merge(regions.GetRootRegions(), first));
  EXPECT_EQ(0, IPCRegionListContext::Merge(regions.GetRootRegions(), second));
  regions.Unlock();
  std::vector<IPCAppRegion_s> out;
  EXPECT_EQ(2, regions.CopyRootRegions(&out));
  EXPECT_STREQ("one again", out[0].regionName);
  EXPECT_EQ(3, out[1].regionId);
  regions.Lock();
  EXPECT_EQ(3, regions.GetRootRegions()->Count());
  regions.Unlock();
  regions.Clear();
  // Without this the two regions copied earlier would still be counted, since the copy appends.
  out.clear();
  EXPECT_EQ(0, regions.CopyRootRegions(&out));
}

TEST(VmsContexts, AlarmListsCopyAndClearApart) {
  AlarmListContext alarms;
  alarms.LockAlarms();
  ASSERT_EQ(0, IPCListAppendCopies(alarms.GetAlarmList(), std::vector<IPCAppAlarm_s>(3)));
  alarms.UnlockAlarms();
  alarms.Lock();
  ASSERT_EQ(0, IPCListAppendCopies(alarms.GetRealtimeAlarmList(), std::vector<IPCAppAlarm_s>(1)));
  // Called with false while the lock is held; ClearProjectForest above gets true with the lock not
  // held.
  alarms.ClearRealtimeAlarms(false);
  alarms.Unlock();
  std::vector<IPCAppAlarm_s> out(2);
  EXPECT_EQ(5, alarms.CopyAlarms(&out));
  out.clear();
  EXPECT_EQ(0, alarms.CopyRealtimeAlarms(&out));

  AlarmOverviewListContext overviews;
  overviews.Lock();
  // FindOverview matches the fourth value, 42, the only one that is not zero.
  ASSERT_EQ(0, overviews.GetList()->AppendCopy(IPCAppAlarmOverview_s{{0, 0, 0, 42, 0, 0, 0}}));
  int32_t index = -3;
  EXPECT_EQ(nullptr, overviews.FindOverview(&index, 7));
  EXPECT_EQ(-3, index);
  EXPECT_NE(nullptr, overviews.FindOverview(&index, 42));
  EXPECT_EQ(0, index);
  overviews.Unlock();
}

TEST(VmsContexts, RequestOutcomesDefaultAndReset) {
  IPCVmsBatchResult batch;
  EXPECT_EQ(-1, batch.code);
  EXPECT_TRUE(batch.message.empty());
  AlarmMessageListContext::SetRequestErrorDefault(&batch);
  EXPECT_EQ(-1, batch.code);
  EXPECT_EQ("VMS service request error. Please try again later.", batch.message);
  AlarmMessageListContext::ResetRequestError(&batch);
  EXPECT_TRUE(batch.message.empty());

  EnterpriseListContext enterprises;
  EXPECT_EQ(-1, EnterpriseListContext::SetRequestErrorDefault(nullptr));
  EXPECT_EQ(-1, EnterpriseListContext::ResetRequestError(nullptr));
  EXPECT_EQ(-1, EnterpriseListContext::ClearText(nullptr));
  enterprises.Lock();
  EXPECT_EQ(0, EnterpriseListContext::SetRequestErrorDefault(enterprises.GetRequestError()));
  enterprises.Unlock();
  IPCVmsRequestError error = enterprises.CopyRequestError();
  EXPECT_EQ(-1, error.code);
  EXPECT_EQ("VMS service request error. Please try again later.", error.message);
  char id[8] = "keep";
  // No enterprise is set yet, so the call returns false and must leave the caller's buffer alone.
  EXPECT_FALSE(enterprises.CopyCurrentEnterpriseId(id, sizeof(id)));
  EXPECT_STREQ("keep", id);
  QZWEnterprises_s e{};
  strcpy(e.vmsId, "org-1");
  e.local = 1;
  // Longer than the url field takes: 127 of the 200 characters are kept, and SetCurrentEnterprise
  // still returns true.
  std::string address(200, 'a');
  EXPECT_TRUE(enterprises.SetCurrentEnterprise(e, address.c_str()));
  IPCAppEnterprise_s current = enterprises.CopyCurrentEnterprise();
  EXPECT_STREQ("org-1", current.vmsId);
  EXPECT_EQ(1, current.local);
  EXPECT_EQ(127u, strlen(current.url));
}

}  // namespace
