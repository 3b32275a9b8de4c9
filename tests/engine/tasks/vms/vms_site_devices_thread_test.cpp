// orvex-test-label: tsan
// A VMS site's device list end to end against the stand-in VMS server: the
// device kinds asked for travel as a list of texts, and the device-list
// context's site list then holds the server's records in order with the
// defaults for missing keys; an unreadable or refused reply leaves it empty.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_results.h"
#include "engine/device/ipc_device_records.h"
#include "tests/engine/tasks/vms/vms_task_kit.h"

namespace vms_site_devices_test {

class VmsSiteDevices : public vmskit::VmsTasks {
 protected:
  // The one result on internal-appout, where the site list's task posts.
  QZMESSAGE InternalResultOf(uint32_t id) {
    QZMESSAGE m;
    QZMessageClear(&m);
    EXPECT_EQ(0, IPCUtils::WaitForResult(id, 20000, &m, ctx->GetAppOutQueue(1)));
    return m;
  }
  std::vector<QZWDeviceInSite> SiteList() {
    IPCSITEDEVICELIST copy;
    IPCDeviceListContext* lists = ctx->GetDeviceListContext();
    EXPECT_EQ(0, lists->Lock());
    lists->CopySiteDevices(&copy);
    lists->Unlock();
    std::vector<QZWDeviceInSite> out;
    for (int32_t i = 0; i < copy.Count(); ++i) out.push_back(*copy.Get(i));
    return out;
  }
};

TEST_F(VmsSiteDevices, TheSitesDevicesFillTheSiteList) {
  uint32_t id = 0;
  std::vector<std::string> kinds = {"IPC", "NVR"};
  ASSERT_EQ(IPC_OK, ctx->VMSReqDeviceInSite(&id, "org-1", 7, &kinds));
  EXPECT_TRUE(kinds.empty());  // taken over by the task
  QZMESSAGE m = InternalResultOf(id);
  ASSERT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  ASSERT_EQ(1u, Of("getSiteDeviceList").size());
  kit::CloudRequest sent = Of("getSiteDeviceList")[0];
  EXPECT_EQ("/api/v1/app/vms/org-1/sites/7/devices/getSiteDeviceList", sent.path);
  EXPECT_NE(std::string::npos, sent.body.find("\"deviceTypes\":[\"IPC\",\"NVR\"]")) << sent.body;

  std::vector<QZWDeviceInSite> list = SiteList();
  ASSERT_GE(list.size(), 3u);
  EXPECT_EQ(301, list[0].id);
  EXPECT_STREQ("Entrance", list[0].deviceName);
  EXPECT_STREQ("Channel 1", list[0].channelName);
  EXPECT_EQ(1, list[0].online);
  EXPECT_EQ(7, list[0].siteId);
  EXPECT_EQ(-1, list[0].parentId);
  EXPECT_EQ(1, list[0].channel);
  EXPECT_EQ(402, list[1].id);
  EXPECT_EQ(0, list[1].online);  // "online" is not "ONLINE"
  EXPECT_EQ(127u, strlen(list[1].deviceName));
  EXPECT_EQ(401, list[1].parentId);
  // An element with none of the keys: the defaults.
  EXPECT_EQ(-1, list[2].id);
  EXPECT_STREQ("Nothing else", list[2].deviceName);
  EXPECT_EQ(-1, list[2].siteId);
  EXPECT_EQ(-1, list[2].parentId);
  EXPECT_EQ(0, list[2].capability);
  EXPECT_EQ(0, list[2].channel);
}

TEST_F(VmsSiteDevices, NoKindsSendAnEmptyListAndNoVmsIdIsRefused) {
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->VMSReqDeviceInSite(&id, "org-1", 7, nullptr));
  EXPECT_EQ(IPC_OK, InternalResultOf(id).iParam0);
  ASSERT_EQ(1u, Of("getSiteDeviceList").size());
  EXPECT_EQ(std::string::npos, Of("getSiteDeviceList")[0].body.find("\"IPC\""));
  std::vector<std::string> kinds = {"IPC"};
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->VMSReqDeviceInSite(&id, "", 7, &kinds));
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->VMSReqDeviceInSite(&id, nullptr, 7, &kinds));
}

}  // namespace vms_site_devices_test
