// orvex-test-label: tsan
// The devices of a VMS region converted into the cloud device list, end to
// end against the stand-in VMS server through the app context: the records
// read back under the device-list lock compare with the server's table as
// the conversion names them; converting again replaces the project's
// devices rather than adding them twice; a refusal, a lapsed session, no
// answer and a cancel each give their one result and merge nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/context/ipc_result.h"
#include "tests/engine/tasks/vms/vms_device_task_kit.h"

namespace vms_region_devices_test {

using VmsRegionDevices = vmsdevkit::VmsDeviceTasks;

std::string Padded(const std::string& name, size_t length, size_t cut) {
  std::string t = name + "-" + std::to_string(length) + "-";
  t.resize(length, 'x');
  return t.substr(0, cut);
}

TEST_F(VmsRegionDevices, ARegionsDevicesJoinTheCloudList) {
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->VMSReqDeviceInRegion(&id, "org-1", 1, 11));
  QZMESSAGE m = InternalResultOf(id);
  ASSERT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  EXPECT_EQ("Success", TextOf(m));
  ASSERT_EQ(1u, Of("deviceInRegion").size());
  EXPECT_EQ("/api/v1/app/vms/org-1/devices/deviceInRegion", Of("deviceInRegion")[0].path);

  std::vector<vmsdevkit::Listed> l = ListedOf(1, "Device-pass-1");
  ASSERT_EQ(4u, l.size());
  const vmsdevkit::Listed& a = l[0];
  EXPECT_EQ(301, a.deviceId);
  EXPECT_EQ("Entrance", a.alias);
  EXPECT_EQ("", a.channelName);  // the region's records carry none
  EXPECT_EQ("D301", a.cloudDeviceId);
  EXPECT_EQ("C100", a.devModel);
  EXPECT_EQ(1, a.channelId);
  EXPECT_EQ(IPC_KIND_CAMERA, a.kind);  // "IPC"
  EXPECT_EQ(0, a.subType);
  EXPECT_EQ("V1.2.3", a.swVersion);
  EXPECT_EQ("H1.0", a.hwVersion);
  EXPECT_EQ("0A:0B:0C:0D:0E:01", a.mac);
  EXPECT_EQ(1, a.inCloud);
  EXPECT_EQ(1, a.online);
  EXPECT_EQ("DEFAULTNAME", a.vmsName);
  EXPECT_EQ("admin", a.username);
  EXPECT_TRUE(a.passwordMatches);
  EXPECT_EQ(0, a.parentDeviceId);
  EXPECT_EQ(0, a.parentOnline);
  EXPECT_EQ("org-1", a.organizationId);
  EXPECT_EQ(1, a.regionKey);
  EXPECT_EQ(CloudHost(), a.appServerUrl);
  // Texts over the record's fields are cut to them; an unknown type is no kind.
  const vmsdevkit::Listed& b = l[1];
  EXPECT_EQ(9000000000402LL, b.deviceId);
  EXPECT_EQ(Padded("deviceName", 127, 64), b.alias);
  EXPECT_EQ(Padded("deviceModel", 399, 64), b.devModel);
  EXPECT_EQ(Padded("macAddress", 447, 32), b.mac);
  EXPECT_EQ(-1, b.kind);
  EXPECT_EQ(-1, b.subType);
  EXPECT_EQ(1, b.inCloud);
  EXPECT_EQ(0, b.online);  // "OFFLINE"
  EXPECT_EQ(401, b.parentDeviceId);
  EXPECT_EQ("admin", b.username);  // the device's own login, not the VMS user
  EXPECT_EQ(303, l[2].deviceId);
  EXPECT_EQ(304, l[3].deviceId);
  EXPECT_EQ("", l[3].cloudDeviceId);
}

TEST_F(VmsRegionDevices, ConvertingAgainReplacesTheProjectsDevices) {
  for (int round = 0; round < 2; ++round) {
    uint32_t id = 0;
    ASSERT_EQ(IPC_OK, ctx->VMSReqDeviceInRegion(&id, "org-1", 1, 11));
    ASSERT_EQ(IPC_OK, InternalResultOf(id).iParam0);
    EXPECT_EQ(4u, ListedOf(1).size()) << round;
  }
  EXPECT_EQ(4, ctx->GetDeviceListContext()->CountDevicesInList(IPC_LIST_CLOUD));
  // A region without devices leaves the project with none.
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->VMSReqDeviceInRegion(&id, "org-1", 1, 12));
  ASSERT_EQ(IPC_OK, InternalResultOf(id).iParam0);
  EXPECT_TRUE(ListedOf(1).empty());
}

// A cancel, no answer within the task's 15 s, a refusal and a lapsed
// session.
TEST_F(VmsRegionDevices, FailuresMergeNothing) {
  ExpectFailuresMergeNothing(
      "deviceInRegion", [this](uint32_t* id) { return ctx->VMSReqDeviceInRegion(id, "org-1", 1, 11); }, 1, 6000);
}

TEST_F(VmsRegionDevices, IdsThatDoNotFitAreRefused) {
  uint32_t id = 0;
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->VMSReqDeviceInRegion(&id, nullptr, 1, 11));
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->VMSReqDeviceInRegion(&id, "", 1, 11));
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->VMSReqDeviceInRegion(&id, std::string(128, 'o').c_str(), 1, 11));
  EXPECT_TRUE(Of("deviceInRegion").empty());
}

}  // namespace vms_region_devices_test
