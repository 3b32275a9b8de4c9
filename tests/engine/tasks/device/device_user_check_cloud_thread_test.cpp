// orvex-test-label: tsan
// The cloud's user check of a cloud-list device reached only through the
// cloud, through the started app context signed in to the stand-in cloud
// over TLS: the request names the device by its (percent-encoded)
// organization, site and VMS id, the password goes in the body only, an
// accepted password is kept, a refused one changes nothing and the cloud's
// own text and code come back. Without a session nothing is sent.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "engine/comm/qzwcommhl.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "tests/engine/tasks/cloud_account/cloud_login_road_kit.h"
#include "tests/kit/log_capture.h"
#include "vms-libs/util/qzwlog.h"

namespace {

const int64_t kVmsId = 1001;
const char kCheckedPassword[] = "Cloud-pass-9";

class DeviceUserCheckCloud : public loginkit::CloudRoadTest {
 protected:
  void TearDown() override {
    IPCDEVICE::Release(device);
    CloudRoadTest::TearDown();
  }
  // A camera of the cloud list that the LAN does not reach.
  void ListCloudDevice() {
    IPCDeviceListContext* list = ctx->GetDeviceListContext();
    ASSERT_NE(nullptr, list);
    device = new IPCDEVICE();
    DeviceConnectInfo info;
    memset(&info, 0, sizeof(info));
    info.httpPort = 1;
    snprintf(info.ip, sizeof(info.ip), "127.0.0.1");
    snprintf(info.username, sizeof(info.username), "admin");
    snprintf(info.password, sizeof(info.password), "Old-pass-1");
    ASSERT_EQ(0, list->BindNewDevice(device, &info, &key));
    ASSERT_NE(nullptr, device->GetComm());
    device->GetComm()->SetOrganizationId("org 1/x");
    device->GetComm()->SetVmsDeviceId(kVmsId);
    device->SetParentSiteId(7);
    device->SetListOnline(1, IPC_LIST_CLOUD);
    device->SetLocallyReachable(0);
    ASSERT_EQ(0, list->Lock());
    ASSERT_EQ(0, list->GetDeviceList()->Append(IPCDEVICE::Retain(device)));
    list->Unlock();
  }
  std::string PasswordOf() {
    IPCDeviceListContext* list = ctx->GetDeviceListContext();
    EXPECT_EQ(0, list->Lock());
    std::string p = device->GetPassword();
    list->Unlock();
    return p;
  }
  QZMESSAGE Check(const char* password) {
    uint32_t id = 0;
    EXPECT_EQ(IPC_OK, ctx->DevReqCheckUserInfo(&id, &key, "admin", password, 0, 0, 0));
    return FinalOf(id);
  }

  const IPCDeviceId key{kVmsId, IPC_LIST_CLOUD, -1};
  IPCDEVICE* device = nullptr;
};

TEST_F(DeviceUserCheckCloud, TheCloudChecksTheUserAndAnAcceptedPasswordIsKept) {
  ASSERT_EQ(0, Login(loginkit::kUser, loginkit::kPassword, 0).iParam0);
  // The log service starts with the session and asks the cloud for its
  // switches and the mobile info, which may arrive after the sign-in has
  // ended: they are in before the counts below, which are the check's own.
  ASSERT_TRUE(kit::Eventually(
      [&] { return !RequestsOf("query_switch").empty() && !RequestsOf("query_mobileInfo").empty(); }, 15000));
  ListCloudDevice();
  kit::LogCapture capture("orvex-usercheck-log-", QZWLOG_MOD_ENGINE);
  struct Case {
    const char* what;
    const char* faults;
    int32_t wantCode;
    int32_t wantSub;
    const char* wantText;
    const char* wantPassword;
  } cases[] = {
      {"refused", R"({"rules": [{"comm": "1001", "fault": "error", "code": -20505}]})", IPC_ERR_SERVER,
       -20505, "scripted refusal", "Old-pass-1"},
      {"accepted", R"({"rules": []})", IPC_OK, 0, nullptr, kCheckedPassword},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(cloud.SetFaults(c.faults));
    const size_t before = cloud.Requests().size();
    QZMESSAGE m = Check(kCheckedPassword);
    EXPECT_EQ(c.wantCode, m.iParam0) << TextOf(m);
    EXPECT_EQ(c.wantSub, (int32_t)m.llParam);
    if (c.wantText != nullptr) {
      EXPECT_EQ(c.wantText, TextOf(m));
    }
    EXPECT_EQ(c.wantPassword, PasswordOf());
    std::vector<kit::CloudRequest> seen = cloud.Requests();
    ASSERT_EQ(before + 1, seen.size());
    const kit::CloudRequest& r = seen.back();
    EXPECT_EQ("POST", r.method);
    EXPECT_EQ("https", r.scheme);
    EXPECT_EQ("/api/v1/app/vms/org%201%2Fx/sites/7/devices/1001", r.path);
    EXPECT_EQ(std::string::npos, r.path.find(kCheckedPassword));
    EXPECT_NE(std::string::npos, r.body.find("\"username\""));
  }
  EXPECT_EQ(std::string::npos, capture.Text().find(kCheckedPassword)) << "the password was logged";
}

TEST_F(DeviceUserCheckCloud, WithoutACloudSessionNothingIsSent) {
  ListCloudDevice();
  const size_t before = cloud.Requests().size();
  QZMESSAGE m = Check(kCheckedPassword);
  EXPECT_EQ(IPC_ERR, m.iParam0);
  EXPECT_EQ("Old-pass-1", PasswordOf());
  EXPECT_EQ(before, cloud.Requests().size());
  uint32_t id = 0;
  const std::string longText(65, 'x');
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqCheckUserInfo(&id, &key, "admin", longText.c_str(), 0, 0, 0));
}

}  // namespace
