// orvex-test-label: tsan
// The VMS device password reset end to end against the stand-in VMS
// server: the listed device's organisation and region name the path, the
// record takes the new password only once the VMS took it, a refusal
// leaves the old one, and a device not listed sends nothing and ends at
// the task's lifetime on the engine's clock.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "platform/plat_clock.h"
#include "tests/engine/tasks/engine_test_kit.h"
#include "tests/engine/tasks/vms/vms_task_kit.h"
#include "vms-libs/util/util_text_copy.h"

namespace vms_reset_password_test {

const char kOldPassword[] = "Old-pass-1";
const char kNewPassword[] = "Reset-pass-9";

class VmsResetPassword : public vmskit::VmsTasks {
 protected:
  // A device of the cloud list that a VMS region's device list made: its
  // organisation and region key are what the reset's path names.
  IPCDEVICE* ListVmsDevice(int64_t deviceId, const char* organization, int64_t regionKey) {
    const IPCDeviceId key{deviceId, IPC_LIST_CLOUD, -1};
    IPCDEVICE* d = taskkit::ListServedDevice(ctx.get(), 1, key, 1, kOldPassword);
    taskkit::UnderListLock(ctx.get(), d, [&](IPCDEVICE* r) {
      UtilCopyText(r->GetBasicInfo()->organizationId, sizeof(r->GetBasicInfo()->organizationId), organization);
      r->GetBasicInfo()->vmsRegionKey = regionKey;
      return 0;
    });
    return d;
  }
};

TEST_F(VmsResetPassword, TheVmsResetsAListedDevicesPassword) {
  struct Case {
    int64_t deviceId;
    int32_t result;
    int32_t subCode;
    const char* passwordAfter;
  } cases[] = {
      {301, IPC_OK, 0, kNewPassword},
      {302, IPC_ERR_SERVER, -30503, kOldPassword},  // the server's refusal keeps the record as it was
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.deviceId);
    IPCDEVICE* d = ListVmsDevice(c.deviceId, "org-1", 7);
    const size_t before = Of("reset").size();
    QZMESSAGE m = Run([&](uint32_t* id) { return ctx->VMSReqResetDevicePassword(id, c.deviceId, kNewPassword); });
    EXPECT_EQ(c.result, m.iParam0) << TextOf(m);
    EXPECT_EQ(c.subCode, SubCode(m));
    ASSERT_EQ(before + 1, Of("reset").size());
    kit::CloudRequest sent = Of("reset").back();
    EXPECT_EQ("/api/v1/app/vms/org-1/sites/7/devices/" + std::to_string(c.deviceId) + "/cloud/reset", sent.path);
    EXPECT_EQ("admin", sent.BodyValue("username"));
    EXPECT_EQ(1u, sent.masked.count("password"));  // it travelled in the body, recorded masked
    EXPECT_EQ(c.passwordAfter, taskkit::LockedPassword(ctx.get(), d));
    IPCDEVICE::Release(d);
  }
  for (const auto& d : log->All()) EXPECT_EQ(nullptr, strstr(TextOf(d.message).c_str(), kNewPassword));
  uint32_t id = 0;
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->VMSReqResetDevicePassword(&id, 301, nullptr));
}

TEST_F(VmsResetPassword, ADeviceNotListedSendsNothingAndEndsAtTheLifetime) {
  PlatClockSetManual(1);
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->VMSReqResetDevicePassword(&id, 399, kNewPassword));
  QZMESSAGE m = ResultOf(id, 5000, 12);
  EXPECT_EQ(IPC_ERR_TIMEOUT, m.iParam0) << TextOf(m);
  EXPECT_TRUE(Of("reset").empty());
}

}  // namespace vms_reset_password_test
