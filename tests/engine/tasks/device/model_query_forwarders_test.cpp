// The app context's remaining query members: the resource downloads that
// always refuse (and name a missing device in the log), the share stub
// text, and the copies that forward to each list context: filled context
// in, the same records out, nothing without the context.
// orvex-test-label: tsan
#include <gtest/gtest.h>
#include "engine/context/ipc_app_context.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/context/alarm_list_contexts.h"
#include "engine/context/enterprise_list_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/project_list_context.h"
#include "engine/context/region_list_context.h"
#include "engine/device/ipc_device.h"
#include "engine/device/ipc_device_list.h"
#include "tests/engine/context/device_list_kit.h"
#include "tests/kit/log_capture.h"
#include "tests/kit/temp_dir.h"

namespace {

// Checks calls on the app context whose work is mostly done elsewhere or not at all. The download
// and share text tests look at fixed return values, with the engine log as the one sign of a
// missing device. The copy test runs a table in which a row makes a list context, fills its list
// under that context's lock, and reads the app context's copy back as plain numbers. Reducing the
// different record types to numbers lets one loop compare count, content and order for all the
// rows. A row ends its context again, because several rows share one.
constexpr int64_t kListed = 0x31;

// Lists a single local device, which the download test needs. The copy test brings its own
// contexts and does not use the device.
class QueryForwarders : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ctx.SetDataPath(tmp.Path().c_str()), 0);
    ASSERT_EQ(ctx.SetupDeviceListContext(nullptr), 0);
    IPCDEVICE* d = dlkit::NewDevice(kListed, IPC_LIST_LOCAL, 1, "CLOUD-CAMERA-31");
    // The record is reached by its id from here on, so the fixture keeps no pointer to it.
    ASSERT_EQ(ctx.GetDeviceListContext()->GetDeviceList()->Append(d), 0);
  }
  void TearDown() override { ctx.CleanupDeviceListContext(); }

  // Comes before ctx so that it is destroyed after it and the data folder outlasts the context.
  kit::TempDir tmp{"orvex-forward-"};
  IPCAPPCONTEXT ctx;
};

TEST_F(QueryForwarders, ResourceDownloadsRefuseAndNameAMissingDevice) {
  const IPCDeviceId listed{kListed, IPC_LIST_LOCAL, -1};
  // The listed device's number under the other list type: a lookup by number alone would find it
  // and log nothing.
  const IPCDeviceId otherList{kListed, IPC_LIST_CLOUD, -1};
  const IPCDeviceId absent{0x77, IPC_LIST_LOCAL, -1};
  struct Case {
    const char* name;
    const IPCDeviceId* id;
    bool logged;  // by DownloadResource; DownloadDeviceResource never logs
  } cases[] = {
      {"listed", &listed, false},
      {"listed in another list type", &otherList, true},
      {"absent", &absent, true},
  };
  // Opened before the first call, and checked, because a capture that failed to open would make
  // the cases expecting no line pass for nothing.
  kit::LogCapture log("orvex-forward-log-", QZWLOG_MOD_ENGINE);
  ASSERT_TRUE(log.Opened());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The result is -1 for the listed device too, so the log line is what tells a found device
    // from a missing one.
    EXPECT_EQ(ctx.DownloadResource(c.id), -1);
    // The id is written in decimal: 0x31 appears as 49 and 0x77 as 119.
    const std::string line =
        "Download resource failed, device [" + std::to_string(c.id->llDeviceId) + "] not found";
    // Taking the text also empties the capture. The check on the second call depends on that,
    // since the line from this call would be found there otherwise.
    const std::string first = log.Take();
    EXPECT_EQ(first.find(line) != std::string::npos, c.logged) << first;
    EXPECT_EQ(ctx.DownloadDeviceResource(c.id), -1);
    const std::string second = log.Take();
    EXPECT_EQ(second.find("Download resource failed"), std::string::npos) << second;
  }
  // A null id gets the same refusal, with no device number to name.
  EXPECT_EQ(ctx.DownloadResource(nullptr), -1);
  EXPECT_EQ(ctx.DownloadDeviceResource(nullptr), -1);
}

TEST_F(QueryForwarders, ShareStubTextIsEmpty) {
  char text[16];
  // Filled without a terminator, so the empty text below can come only from the call writing one.
  memset(text, 'x', sizeof text);
  EXPECT_EQ(ctx.GetShareStubText(text, sizeof text), 0);
  EXPECT_STREQ(text, "");
  // A zero size writes nothing; a null output is still answered.
  char untouched[2] = {'y', 'y'};
  EXPECT_EQ(ctx.GetShareStubText(untouched, 0), 0);
  EXPECT_EQ(untouched[0], 'y');
  EXPECT_EQ(ctx.GetShareStubText(nullptr, 8), 0);
}

// One forwarder: how its context is made and filled with a record keyed
// by each marker, and how the forwarder's copy is read back as markers.
struct ForwardCase {
  const char* name;
  // Returns 0 once the context exists; the test does not go on to fill it otherwise.
  std::function<int32_t(IPCAPPCONTEXT*)> setup;
  std::function<void(IPCAPPCONTEXT*)> cleanup;
  // Takes the context as ready and appends one record for each marker, in the order given.
  std::function<void(IPCAPPCONTEXT*, const std::vector<int64_t>&)> fill;
  // Returns what the forwarder returned, which is the number of records copied, and appends their
  // markers to the vector without clearing it first.
  std::function<int32_t(IPCAPPCONTEXT*, std::vector<int64_t>*)> copy;
};

// Zeroes the record and sets just the marker and the valid flag.
IPCAppProject_s Project(int64_t id) {
  IPCAppProject_s p{};
  p.id = id;
  p.valid = 1;
  return p;
}

// The list has to belong to the context passed with it, since it is that context's lock that
// guards the append.
void FillProjects(IPCProjectListContext* c, IPCPROJECTLIST* list, const std::vector<int64_t>& ids) {
  c->Lock();
  for (int64_t id : ids) list->AppendCopy(Project(id));
  c->Unlock();
}

// Hands rc through unchanged while collecting the keys, so the forwarder's count and the records
// it delivered are checked separately and a mismatch between them shows.
template <typename T, typename Key>
int32_t Keys(int32_t rc, const std::vector<T>& got, std::vector<int64_t>* out, Key key) {
  for (const T& t : got) out->push_back(key(t));
  return rc;
}

// T is found in no parameter, so callers name it, as in CopyKeys<IPCAppProject_s>; the two
// callables are deduced. The vector is local, so the markers are all that outlives the call.
template <typename T, typename Key, typename Copy>
int32_t CopyKeys(std::vector<int64_t>* out, Copy copy, Key key) {
  std::vector<T> got;
  const int32_t rc = copy(&got);
  return Keys(rc, got, out, key);
}

int64_t ProjectKey(const IPCAppProject_s& p) { return p.id; }
int64_t RegionKey(const IPCAppRegion_s& r) { return r.regionId; }
int64_t AlarmKey(const QZWAlarm_s& a) { return a.id; }

// The same pattern as for projects, but the region's id has 32 bits, so markers must fit into
// that; the largest used is 1003.
void FillRegions(IPCRegionListContext* c, IPCREGIONLIST* list, const std::vector<int64_t>& ids) {
  c->Lock();
  for (int64_t id : ids) {
    IPCAppRegion_s r{};
    r.regionId = static_cast<int32_t>(id);
    r.valid = 1;
    list->AppendCopy(r);
  }
  c->Unlock();
}

// The forests are copied into an IPCPROJECTLIST and not a vector, so CopyKeys does not fit. It
// reads the list's own entries and does not go down into children.
int32_t ForestKeys(IPCAPPCONTEXT* ctx, std::vector<int64_t>* out, bool site) {
  IPCPROJECTLIST got;
  const int32_t rc = site ? ctx->CopySiteForest(&got) : ctx->CopyProjectForest(&got);
  for (int32_t i = 0; i < got.Count(); i++) out->push_back(got.Get(i)->id);
  return rc;
}

// The lambdas in the table get the context as an argument and capture nothing from this function,
// so the returned cases stay usable after it ends.
std::vector<ForwardCase> ForwardCases() {
  // Setup and cleanup are shared by the rows that use the same context: four for projects, two for
  // regions and two for alarms.
  auto projects = [](IPCAPPCONTEXT* c) { return c->SetupProjectListContext(); };
  auto noProjects = [](IPCAPPCONTEXT* c) { c->CleanupProjectListContext(); };
  auto regions = [](IPCAPPCONTEXT* c) { return c->SetupRegionListContext(); };
  auto noRegions = [](IPCAPPCONTEXT* c) { c->CleanupRegionListContext(); };
  auto alarms = [](IPCAPPCONTEXT* c) { return c->SetupAlarmListContext(); };
  auto noAlarms = [](IPCAPPCONTEXT* c) { c->CleanupAlarmListContext(); };
  return {
      {"CopyChildrenProjects", projects, noProjects,
       [](IPCAPPCONTEXT* c, const std::vector<int64_t>& ids) {
         IPCProjectListContext* p = c->GetProjectListContext();
         FillProjects(p, p->GetChildrenProjects(), ids);
       },
       [](IPCAPPCONTEXT* c, std::vector<int64_t>* out) {
         // The inner lambda captures the context pointer by value and runs before CopyKeys
         // returns. It gives the forwarders one common shape, a call that takes just the vector.
         return CopyKeys<IPCAppProject_s>(out, [c](std::vector<IPCAppProject_s>* v) { return c->CopyChildrenProjects(v); },
                                          ProjectKey);
       }},
      {"CopyRootProjects", projects, noProjects,
       [](IPCAPPCONTEXT* c, const std::vector<int64_t>& ids) {
         IPCProjectListContext* p = c->GetProjectListContext();
         FillProjects(p, p->GetRootProjects(), ids);
       },
       [](IPCAPPCONTEXT* c, std::vector<int64_t>* out) {
         return CopyKeys<IPCAppProject_s>(out, [c](std::vector<IPCAppProject_s>* v) { return c->CopyRootProjects(v); },
                                          ProjectKey);
       }},
      {"CopyProjectForest", projects, noProjects,
       [](IPCAPPCONTEXT* c, const std::vector<int64_t>& ids) {
         IPCProjectListContext* p = c->GetProjectListContext();
         FillProjects(p, p->GetProjectForest(), ids);
       },
       [](IPCAPPCONTEXT* c, std::vector<int64_t>* out) { return ForestKeys(c, out, false); }},
      {"CopySiteForest", projects, noProjects,
       [](IPCAPPCONTEXT* c, const std::vector<int64_t>& ids) {
         IPCProjectListContext* p = c->GetProjectListContext();
         FillProjects(p, p->GetSiteForest(), ids);
       },
       [](IPCAPPCONTEXT* c, std::vector<int64_t>* out) { return ForestKeys(c, out, true); }},
      {"CopyChildrenRegions", regions, noRegions,
       [](IPCAPPCONTEXT* c, const std::vector<int64_t>& ids) {
         IPCRegionListContext* r = c->GetRegionListContext();
         FillRegions(r, r->GetChildrenRegions(), ids);
       },
       [](IPCAPPCONTEXT* c, std::vector<int64_t>* out) {
         return CopyKeys<IPCAppRegion_s>(out, [c](std::vector<IPCAppRegion_s>* v) { return c->CopyChildrenRegions(v); },
                                         RegionKey);
       }},
      {"CopyRootRegions", regions, noRegions,
       [](IPCAPPCONTEXT* c, const std::vector<int64_t>& ids) {
         IPCRegionListContext* r = c->GetRegionListContext();
         FillRegions(r, r->GetRootRegions(), ids);
       },
       [](IPCAPPCONTEXT* c, std::vector<int64_t>* out) {
         return CopyKeys<IPCAppRegion_s>(out, [c](std::vector<IPCAppRegion_s>* v) { return c->CopyRootRegions(v); },
                                         RegionKey);
       }},
      {"CopyAlarms", alarms, noAlarms,
       [](IPCAPPCONTEXT* c, const std::vector<int64_t>& ids) {
         AlarmListContext* a = c->GetAlarmListContext();
         // The alarm list has a lock pair of its own, LockAlarms and UnlockAlarms. The realtime
         // list in the next row sits in the same context but is guarded by Lock and Unlock, so the
         // two must not be swapped.
         a->LockAlarms();
         for (int64_t id : ids) {
           QZWAlarm_s r{};
           r.id = id;
           a->GetAlarmList()->AppendCopy(r);
         }
         a->UnlockAlarms();
       },
       [](IPCAPPCONTEXT* c, std::vector<int64_t>* out) {
         return CopyKeys<QZWAlarm_s>(out, [c](std::vector<QZWAlarm_s>* v) { return c->CopyAlarms(v); }, AlarmKey);
       }},
      {"CopyRealtimeAlarms", alarms, noAlarms,
       [](IPCAPPCONTEXT* c, const std::vector<int64_t>& ids) {
         AlarmListContext* a = c->GetAlarmListContext();
         a->Lock();
         for (int64_t id : ids) {
           QZWAlarm_s r{};
           r.id = id;
           a->GetRealtimeAlarmList()->AppendCopy(r);
         }
         a->Unlock();
       },
       [](IPCAPPCONTEXT* c, std::vector<int64_t>* out) {
         return CopyKeys<QZWAlarm_s>(out, [c](std::vector<QZWAlarm_s>* v) { return c->CopyRealtimeAlarms(v); },
                                     AlarmKey);
       }},
      {"CopyAlarmOverviews", [](IPCAPPCONTEXT* c) { return c->SetupAlarmOverviewListContext(); },
       [](IPCAPPCONTEXT* c) { c->CleanupAlarmOverviewListContext(); },
       [](IPCAPPCONTEXT* c, const std::vector<int64_t>& ids) {
         AlarmOverviewListContext* o = c->GetAlarmOverviewListContext();
         o->Lock();
         for (int64_t id : ids) {
           IPCAppAlarmOverview_s r{};
           // This record has an array of values, so the marker goes into slot 3 and is read back
           // from the same slot below; the two indexes have to change together.
           r.values[3] = static_cast<int32_t>(id);
           o->GetList()->AppendCopy(r);
         }
         o->Unlock();
       },
       [](IPCAPPCONTEXT* c, std::vector<int64_t>* out) {
         return CopyKeys<IPCAppAlarmOverview_s>(
             out, [c](std::vector<IPCAppAlarmOverview_s>* v) { return c->CopyAlarmOverviews(v); },
             [](const IPCAppAlarmOverview_s& r) { return static_cast<int64_t>(r.values[3]); });
       }},
      {"CopyAlarmTypes", [](IPCAPPCONTEXT* c) { return c->SetupAlarmTypeListContext(); },
       [](IPCAPPCONTEXT* c) { c->CleanupAlarmTypeListContext(); },
       [](IPCAPPCONTEXT* c, const std::vector<int64_t>& ids) {
         AlarmTypeListContext* t = c->GetAlarmTypeListContext();
         t->Lock();
         for (int64_t id : ids) {
           QZWAlarmType_s r{};
           r.code = static_cast<int32_t>(id);
           t->GetList()->AppendCopy(r);
         }
         t->Unlock();
       },
       [](IPCAPPCONTEXT* c, std::vector<int64_t>* out) {
         return CopyKeys<QZWAlarmType_s>(out, [c](std::vector<QZWAlarmType_s>* v) { return c->CopyAlarmTypes(v); },
                                         [](const QZWAlarmType_s& r) { return static_cast<int64_t>(r.code); });
       }},
      {"CopyUnreadAlarmNums", [](IPCAPPCONTEXT* c) { return c->SetupUnreadAlarmNumListContext(); },
       [](IPCAPPCONTEXT* c) { c->CleanupUnreadAlarmNumListContext(); },
       [](IPCAPPCONTEXT* c, const std::vector<int64_t>& ids) {
         UnreadAlarmNumListContext* u = c->GetUnreadAlarmNumListContext();
         u->Lock();
         // The record is built from the marker alone and read back through its value field.
         for (int64_t id : ids) u->GetList()->AppendCopy(IPCAppUnreadAlarmNum_s{id});
         u->Unlock();
       },
       [](IPCAPPCONTEXT* c, std::vector<int64_t>* out) {
         return CopyKeys<IPCAppUnreadAlarmNum_s>(
             out, [c](std::vector<IPCAppUnreadAlarmNum_s>* v) { return c->CopyUnreadAlarmNums(v); },
             [](const IPCAppUnreadAlarmNum_s& r) { return r.value; });
       }},
      {"CopyEnterpriseList", [](IPCAPPCONTEXT* c) { return c->SetupEnterpriseListContext(); },
       [](IPCAPPCONTEXT* c) { c->CleanupEnterpriseListContext(); },
       [](IPCAPPCONTEXT* c, const std::vector<int64_t>& ids) {
         EnterpriseListContext* e = c->GetEnterpriseListContext();
         // This context's Lock reports whether it succeeded, so the result is checked before the
         // list is touched. A fatal assertion needs a function that returns void, which this
         // lambda does.
         ASSERT_TRUE(e->Lock());
         for (int64_t id : ids) {
           IPCAppEnterprise_s r{};
           // The enterprise's id is text, so the marker is printed in decimal and parsed back with
           // strtoll: 1003 becomes "1003" and then 1003 again.
           snprintf(r.vmsId, sizeof r.vmsId, "%lld", static_cast<long long>(id));
           e->GetEnterpriseList()->AppendCopy(r);
         }
         e->Unlock();
       },
       [](IPCAPPCONTEXT* c, std::vector<int64_t>* out) {
         return CopyKeys<IPCAppEnterprise_s>(
             out, [c](std::vector<IPCAppEnterprise_s>* v) { return c->CopyEnterpriseList(v); },
             [](const IPCAppEnterprise_s& r) { return static_cast<int64_t>(strtoll(r.vmsId, nullptr, 10)); });
       }},
  };
}

TEST_F(QueryForwarders, EachCopyForwardsToItsListContext) {
  // Neither ascending nor descending, so a copy that sorted its records would not match.
  const std::vector<int64_t> ids{41, 7, 1003};
  for (const ForwardCase& c : ForwardCases()) {
    SCOPED_TRACE(c.name);
    std::vector<int64_t> got;
    // Without the context nothing is copied.
    EXPECT_EQ(c.copy(&ctx, &got), 0);
    EXPECT_TRUE(got.empty());
    ASSERT_EQ(c.setup(&ctx), 0);
    c.fill(&ctx, ids);
    // The count must be 3, one for each marker; the comparison after it then checks that the
    // records came through in the order they were stored.
    EXPECT_EQ(c.copy(&ctx, &got), static_cast<int32_t>(ids.size()));
    EXPECT_EQ(got, ids);
    // The next row may use the same kind of context and starts by expecting none, so leaving this
    // one in place would break its first check.
    c.cleanup(&ctx);
  }
}

}  // namespace
