// orvex-test-label: tsan
// The VMS launch task end to end against the stand-in cloud's VMS server:
// the status polls paced by the clock seam, the switch of the instance's
// own request object, the current enterprise, and every way a launch ends
// (refused start, failed status with and without its address, too long,
// an address that is not an allowed https host, several or no instances, a
// lapsed session, a cancel).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/context/enterprise_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/tasks/vms/ipc_vms_launch_task.h"
#include "tests/engine/tasks/vms/vms_task_kit.h"

namespace {

using vmskit::VmsTasks;

class VmsLaunch : public VmsTasks {
 protected:
  QZMESSAGE Launch(const char* vmsId, int steps = 8, uint64_t stepMs = 2600) {
    PlatClockSetManual(1);
    uint32_t id = 0;
    EXPECT_EQ(IPC_OK, ctx->VMSReqStartLaunch(&id, vmsId));
    return ResultOf(id, stepMs, steps);
  }
  std::string HostOf(QZWCOMMHL* o) {
    char host[288] = {};
    o->GetHost(host);
    return host;
  }
};

TEST_F(VmsLaunch, ARunningInstanceBecomesCurrentAndTheFamilyGoesToIt) {
  std::string accountHost = HostOf(ctx->GetDefaultCloudComm());
  QZMESSAGE m = Launch("org-1");
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  // The start and both polls went to the account's cloud with its session;
  // the list through the instance's forwarder, to the instance.
  ASSERT_EQ(1u, Of("startLaunch").size());
  EXPECT_EQ("/api/v1/vms/cloud-access/org-1/launch/startLaunch", Of("startLaunch")[0].path);
  ASSERT_EQ(2u, Of("getLaunchStatus").size());
  EXPECT_EQ("GET", Of("getLaunchStatus")[0].method);
  EXPECT_EQ("main", Of("getLaunchStatus")[1].listener);
  ASSERT_EQ(1u, Of("getUserVmsList").size());
  kit::CloudRequest list = Of("getUserVmsList")[0];
  EXPECT_EQ("vms1", list.listener);
  EXPECT_EQ("/api/v1/vms/cloud-access/org-1/forward/api/v1/app/vms/getUserVmsList", list.path);
  for (const kit::CloudRequest& r : VmsRequests()) {
    EXPECT_EQ(0, r.code) << r.comm;
    EXPECT_EQ(0u, r.Header("Cookie").find("VMS_SID=")) << r.comm;
    EXPECT_FALSE(r.Header("SourceType").empty()) << r.comm;
  }
  // The current enterprise carries the launch's address, not the listed
  // instance's own url.
  IPCAppEnterprise_s current = ctx->GetEnterpriseListContext()->CopyCurrentEnterprise();
  EXPECT_STREQ("org-1", current.vmsId);
  EXPECT_STREQ("Head office", current.vmsName);
  EXPECT_STREQ("ONLINE", current.onlineStatus);
  EXPECT_STREQ("100001", current.ownerAccountId);
  EXPECT_STREQ("Europe/Berlin", current.timeZone);
  EXPECT_EQ(0, current.local);
  EXPECT_EQ(InstanceUrl(), current.url);
  EXPECT_TRUE(ctx->IsVmsInstanceCurrent());
  EXPECT_EQ(ctx->GetVmsInstanceComm(), ctx->GetVmsFamilyComm());
  EXPECT_EQ(cloud.Port("vms1"), ctx->GetVmsInstanceComm()->GetPort());
  // The default cloud object, which carries the account's token, stays.
  EXPECT_EQ(accountHost, HostOf(ctx->GetDefaultCloudComm()));
}

TEST_F(VmsLaunch, PollsGoOutMoreThanFiveSecondsApart) {
  QZMESSAGE m = Launch("org-6", 20);
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  // Each step moves the clock 2.6 s: a poll goes out every second step.
  EXPECT_EQ(4u, Of("getLaunchStatus").size());
  EXPECT_EQ(1u, Of("getUserVmsList").size());
}

TEST_F(VmsLaunch, EachEndOfALaunch) {
  struct Case {
    const char* vmsId;
    int32_t result, subCode;
    size_t polls, lists;
  } cases[] = {
      {"org-5", IPC_ERR_SERVER, -30001, 0, 0},   // the start refused
      {"org-7", IPC_ERR_SERVER, -30007, 1, 0},   // failed, with its address
      // Failed without its address: still the failed code, not a read error.
      {"org-8", IPC_ERR_SERVER, -30008, 1, 0},
      {"org-11", IPC_ERR_SERVER, -30011, 1, 0},  // the status refused
      {"org-4", IPC_OK, 0, 1, 0},                // an unknown status ends it
      {"org-9", IPC_ERR, 0, 1, 0},               // an http address
      {"org-10", IPC_ERR, 0, 1, 0},              // a host the deployment does not allow
  };
  size_t polls = 0, lists = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vmsId);
    QZMESSAGE m = Launch(c.vmsId);
    EXPECT_EQ(c.result, m.iParam0) << TextOf(m);
    EXPECT_EQ(c.subCode, SubCode(m));
    polls += c.polls;
    lists += c.lists;
    EXPECT_EQ(polls, Of("getLaunchStatus").size());
    EXPECT_EQ(lists, Of("getUserVmsList").size());
    EXPECT_FALSE(ctx->IsVmsInstanceCurrent());
    EXPECT_STREQ("", ctx->GetEnterpriseListContext()->CopyCurrentEnterprise().vmsId);
  }
}

TEST_F(VmsLaunch, SeveralInstancesPutTheInstanceObjectBack) {
  std::string before = HostOf(ctx->GetVmsInstanceComm());
  QZMESSAGE m = Launch("org-2");
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  ASSERT_EQ(1u, Of("getUserVmsList").size());
  EXPECT_EQ("vms1", Of("getUserVmsList")[0].listener);
  EXPECT_EQ(before, HostOf(ctx->GetVmsInstanceComm()));
  EXPECT_FALSE(ctx->IsVmsInstanceCurrent());
  EXPECT_STREQ("", ctx->GetEnterpriseListContext()->CopyCurrentEnterprise().vmsId);
}

TEST_F(VmsLaunch, NoAddressListsOnTheAccountsCloud) {
  QZMESSAGE m = Launch("org-3");
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  ASSERT_EQ(1u, Of("getUserVmsList").size());
  EXPECT_EQ("main", Of("getUserVmsList")[0].listener);
  EXPECT_EQ("/api/v1/vms/cloud-access/org-3/forward/api/v1/app/vms/getUserVmsList", Of("getUserVmsList")[0].path);
  EXPECT_STREQ("org-3", ctx->GetEnterpriseListContext()->CopyCurrentEnterprise().vmsId);
  EXPECT_STREQ("", ctx->GetEnterpriseListContext()->CopyCurrentEnterprise().url);
  EXPECT_FALSE(ctx->IsVmsInstanceCurrent());
}

TEST_F(VmsLaunch, ALaunchThatNeverEndsGivesUpAfterThreeMinutes) {
  QZMESSAGE m = Launch("org-forever", 80, 3000);
  EXPECT_EQ(IPC_ERR_SERVER, m.iParam0) << TextOf(m);
  EXPECT_EQ(IPCAppVmsStartLaunchTask::kLaunchTooLong, SubCode(m));
  // Polls every other 3 s step over 180 s: about thirty, and none after
  // the limit.
  size_t polls = Of("getLaunchStatus").size();
  EXPECT_GE(polls, 28u);
  EXPECT_LE(polls, 31u);
  EXPECT_EQ(0u, Of("getUserVmsList").size());
}

TEST_F(VmsLaunch, ALapsedSessionIsTheCloudsRefusal) {
  ASSERT_TRUE(cloud.SetFaults(R"({"rules": [{"comm": "startLaunch", "fault": "session_expired"}]})"));
  QZMESSAGE m = Launch("org-1");
  EXPECT_EQ(IPC_ERR_SERVER, m.iParam0) << TextOf(m);
  EXPECT_EQ(-20651, SubCode(m));
  EXPECT_EQ(0u, Of("getLaunchStatus").size());
}

TEST_F(VmsLaunch, ACancelledLaunchEndsWithOneResult) {
  PlatClockSetManual(1);
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->VMSReqStartLaunch(&id, "org-forever"));
  ASSERT_TRUE(kit::Eventually([&] { return Of("startLaunch").size() == 1; }, 20000));
  ASSERT_EQ(0, ctx->CancelExecutorTask(id));
  QZMESSAGE m = ResultOf(id);
  EXPECT_EQ(IPC_ERR_CANCELLED, m.iParam0);
  EXPECT_FALSE(ctx->IsVmsInstanceCurrent());
}

TEST_F(VmsLaunch, AMissingIdIsRefusedBeforeAnyTask) {
  uint32_t id = 0;
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->VMSReqStartLaunch(&id, nullptr));
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->VMSReqStartLaunch(&id, ""));
  EXPECT_TRUE(VmsRequests().empty());
}

}  // namespace
