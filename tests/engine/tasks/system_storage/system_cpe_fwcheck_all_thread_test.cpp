// orvex-test-label: tsan
// The firmware check of every device end to end through the app context
// against the stand-in camera and recorder: the walk's one result with its
// text on internal-appout and each device's findings in its record; a
// device that answers its check with an error (the walk still ends, the
// other device still checked); a device that left its list (not asked).
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "engine/context/ipc_utils_results.h"
#include "engine/requests/device/qzwcommhlipc_cloud_records.h"
#include "engine/tasks/device/ipc_fwcheck_tasks.h"
#include "tests/engine/tasks/system_storage/storage_e2e_kit.h"

namespace fwcheck_all_test {

// The stand-in's rule that settles a device's check as done (its fixture
// keeps a failed one).
std::string Done(const char* device) {
  return std::string("{\"device\": \"") + device +
         R"(", "kind": "reply", "times": 0, "match": "check_fw_ver\"", "reply": )"
         R"({"error_code": 0, "cloud_status": {"check_fw_ver": {"action_status": "4"}}}})";
}

// The recorder's own offer and its answer to the check (its fixture holds
// neither), on top of a settled check.
const char kRecorderVersion[] = "1.2.1 Build 20260301";
std::string Recorder() {
  return Done("nvr") +
         R"(, {"device": "nvr", "kind": "reply", "times": 0, "match": "check_fw_version", "reply": {"error_code": 0}})"
         R"(, {"device": "nvr", "kind": "reply", "times": 0, "match": "upgrade_info", "reply": {"error_code": 0,)"
         R"( "cloud_config": {"new_firmware": {"fw_update_type": "1", "not_show": "0", "fw_new_notify": "1"},)"
         R"( "upgrade_info": {"type": "1", "release_date": "2026-03-01", "version": "1.2.1 Build 20260301",)"
         R"( "release_log_url": "", "release_log": "Recorder fixes.", "location": "",)"
         R"( "download_url": "https://firmware.test.example/r-4/1.2.1.bin"}}}})";
}

class FwCheckAllEndToEnd : public storagekit::StorageEngine {
 protected:
  void SetUp() override {
    StorageEngine::SetUp();
    PlatClockSetManual(1);
  }
  // Moves the manual clock a second at a time (at most steps times) until
  // the walk's result is on internal-appout.
  bool Drive(uint32_t id, QZMESSAGE* m, int steps = 20) {
    for (int i = 0; i < steps; ++i) {
      if (kit::Eventually([&] { return IPCUtils::WaitForResult(id, 0, m, ctx->GetAppOutQueue(1)) == 0; }, 200))
        return true;
      PlatClockAdvanceMs(1000);
    }
    return false;
  }
  size_t Checks(const char* device) {
    size_t n = 0;
    for (const kit::DeviceRequestSeen& r : peer->RequestsOf(device))
      n += r.body.find("check_fw_version") != std::string::npos;
    return n;
  }
  std::string Version(IPCDEVICE* d) {
    QZWUpgradeInfo_s info;
    Locked([&](IPCDEVICE* x) {
      memcpy(&info, x->GetUpgradeInfo(), sizeof(info));
      memset(x->GetUpgradeInfo(), 0, sizeof(QZWUpgradeInfo_s));
      return 0;
    }, d);
    return info.version;
  }
};

TEST_F(FwCheckAllEndToEnd, EachWalkEndsInOneResultWithItsText) {
  const std::string kOffered = "1.0.4 Build 20260201";
  struct Case {
    const char* name;
    std::string faults;
    bool camLeft;           // the camera left the local list before the walk
    size_t camChecks;       // check requests the camera saw
    std::string camVersion;  // the offered version in the camera's record afterwards
  } cases[] = {
      {"both devices checked", "[" + Done("cam") + ", " + Recorder() + "]", false, 1, kOffered},
      {"the camera answers with an error",
       "[" + Recorder() + R"(, {"device": "cam", "kind": "code", "code": -40101, "match": "check_fw_version"}])",
       false, 1, ""},
      {"the camera left its list", "[" + Done("cam") + ", " + Recorder() + "]", true, 0, ""},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Version(cam);
    Version(nvr);
    ASSERT_TRUE(peer->SetFaults(k.faults));
    if (k.camLeft) Locked([](IPCDEVICE* d) { d->SetListOnline(-1, IPC_LIST_LOCAL); return 0; }, cam);
    const size_t camBefore = Checks("cam"), nvrBefore = Checks("nvr");
    uint32_t id = 0;
    ASSERT_EQ(IPC_OK, ctx->DevReqCheckFirmwareUpgradeForAllDevice(&id, IPC_LIST_LOCAL));
    QZMESSAGE m;
    QZMessageClear(&m);
    ASSERT_TRUE(Drive(id, &m));
    EXPECT_EQ(IPC_OK, m.iParam0);
    EXPECT_EQ("Success", TextOf(m));
    EXPECT_EQ(k.camChecks, Checks("cam") - camBefore);
    EXPECT_EQ(1u, Checks("nvr") - nvrBefore);
    EXPECT_EQ(k.camVersion, Version(cam));
    EXPECT_EQ(kRecorderVersion, Version(nvr));
    // The checks answered the walk only: nothing of theirs reaches appout.
    EXPECT_EQ(0, log.Count(id));
    if (k.camLeft) Locked([](IPCDEVICE* d) { d->SetListOnline(1, IPC_LIST_LOCAL); return 0; }, cam);
  }
  uint32_t id = 0;
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqCheckFirmwareUpgradeForAllDevice(&id, 7));
}

}  // namespace fwcheck_all_test
