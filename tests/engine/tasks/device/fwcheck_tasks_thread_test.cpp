// orvex-test-label: tsan
// The firmware check end to end through the app context against the
// stand-in camera and recorder: a newer firmware, the same firmware, a
// device error, a check the device reports failed, a check that never
// settles, a session that expired (one login again) and a device that
// does not answer (time on the engine's clock seam), each task one result
// with its text; a recorder channel's check into the channel's record; the
// reader of the check's state. And two disk formats at once, each with its
// own progress entry, both gone at the end.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/context/ipc_app_context_types.h"
#include "engine/device/ipc_channel_list.h"
#include "engine/requests/device/qzwcommhlipc_cloud_records.h"
#include "engine/tasks/device/ipc_fwcheck_tasks.h"
#include "engine/tasks/system_storage/ipc_storage_format_tasks.h"
#include "tests/engine/tasks/system_storage/storage_e2e_kit.h"

namespace fwcheck_test {

using storagekit::kCam;
using storagekit::kNvr;

const char kNoNewFirmware[] =
    R"({"error_code": 0, "cloud_config": {"new_firmware": {"fw_update_type": "0", "not_show": "0",)"
    R"( "fw_new_notify": "0"}}})";

const char kNewerFirmware[] =
    R"({"error_code": 0, "cloud_config": {"new_firmware": {"fw_update_type": "1", "not_show": "0",)"
    R"( "fw_new_notify": "1"}, "upgrade_info": {"type": "1", "release_date": "2026-12-01",)"
    R"( "version": "2.0.0 Build 20261201", "release_log_url": "", "release_log": "Channel fixes.",)"
    R"( "location": "", "download_url": "https://firmware.test.example/ch/2.0.0.bin"}}})";

std::string StatusReply(const char* status) {
  return std::string(R"({"error_code": 0, "cloud_status": {"check_fw_ver": {"action_status": ")") + status +
         "\"}}}";
}

// A rule of the stand-in (on device, or any device when empty) answering
// requests that hold match with reply, every time when always.
std::string Rule(const char* device, const char* match, const std::string& reply, bool always = true) {
  std::string r = "{";
  if (device[0] != '\0') r += std::string("\"device\": \"") + device + "\", ";
  return r + "\"kind\": \"reply\", \"times\": " + (always ? "0" : "1") + ", \"match\": \"" + match +
         "\", \"reply\": " + reply + "}";
}

// The camera's check settles as done (its fixture keeps a failed one).
const char kStatusMatch[] = "check_fw_ver\\\"";
std::string Done(const char* device = "cam") { return Rule(device, kStatusMatch, StatusReply("4")); }

class FwCheckEndToEnd : public storagekit::StorageEngine {
 protected:
  void SetUp() override {
    StorageEngine::SetUp();
    PlatClockSetManual(1);
  }
  // Moves the manual clock a second at a time (at most steps times), each
  // step once the device saw a further request or after a short bounded
  // wait, until id's result came; then its one result.
  QZMESSAGE Drive(uint32_t id, int steps, const char* device = "cam") {
    size_t seen = peer->RequestsOf(device).size();
    for (int i = 0; i < steps && log.Count(id) < 1; ++i) {
      kit::Eventually([&] { return log.Count(id) >= 1 || peer->RequestsOf(device).size() > seen; }, 200);
      if (log.Count(id) >= 1) break;
      seen = peer->RequestsOf(device).size();
      PlatClockAdvanceMs(1000);
    }
    return OneResult(id);
  }
  size_t Seen(const char* device, const char* part) {
    size_t n = 0;
    for (const kit::DeviceRequestSeen& r : peer->RequestsOf(device)) n += r.body.find(part) != std::string::npos;
    return n;
  }
  void ClearFindings(IPCDEVICE* d) {
    Locked([](IPCDEVICE* x) {
      memset(x->GetCheckFwVersionResult(), 0, sizeof(IPCCheckFwVersionResult));
      memset(x->GetUpgradeInfo(), 0, sizeof(QZWUpgradeInfo_s));
      return 0;
    }, d);
  }
  QZWNewFirmwareFlags_s Flags(IPCDEVICE* d) {
    QZWNewFirmwareFlags_s f;
    Locked([&](IPCDEVICE* x) {
      memcpy(&f, x->GetCheckFwVersionResult(), sizeof(f));
      return 0;
    }, d);
    return f;
  }
  std::string Version(IPCDEVICE* d) {
    QZWUpgradeInfo_s info;
    Locked([&](IPCDEVICE* x) {
      memcpy(&info, x->GetUpgradeInfo(), sizeof(info));
      return 0;
    }, d);
    return info.version;
  }
};

TEST_F(FwCheckEndToEnd, EachCheckEndsInOneResultWithItsText) {
  const std::string kOk = "Check firmware update successfully. ";
  const std::string kFailed = "Failed to check firmware update.";
  const std::string kTimeout = "Timeout: check firmware update.";
  struct Case {
    const char* name;
    std::string faults;  // the stand-in's fault rules for the case
    int32_t result;
    std::string text;
    int32_t newNotify;    // the device record's fw_new_notify afterwards
    std::string version;  // the offered version in the record afterwards
    int steps;            // clock seconds the case may need
  } cases[] = {
      {"a newer firmware", "[" + Done() + "]", IPC_OK, kOk, 1, "1.0.4 Build 20260201", 5},
      {"the same firmware", "[" + Done() + ", " + Rule("cam", "upgrade_info", kNoNewFirmware) + "]", IPC_OK, kOk,
       0, "", 5},
      {"a device error", R"([{"device": "cam", "kind": "code", "code": -40101, "match": "check_fw_version"}])",
       IPC_ERR_SERVER, "Unknown Error: -40101", 0, "", 5},
      {"a session that expired: one login again",
       "[" + Done() + R"(, {"device": "cam", "kind": "session_expired", "match": "check_fw_version"}])", IPC_OK,
       kOk, 1, "1.0.4 Build 20260201", 5},
      {"a check the device reports failed", "[]", IPC_ERR, kFailed, 0, "", 5},
      {"a check the device reports timed out", "[" + Rule("cam", kStatusMatch, StatusReply("5")) + "]",
       IPC_ERR_TIMEOUT, kTimeout, 0, "", 5},
      {"a check that never settles", "[" + Rule("cam", kStatusMatch, StatusReply("2")) + "]", IPC_ERR_TIMEOUT,
       kTimeout, 0, "", 40},
      {"a device that does not answer",
       R"([{"device": "cam", "kind": "no_answer", "match": "check_fw_version", "ms": 60000}])", IPC_ERR_TIMEOUT,
       kTimeout, 0, "", 40},
  };
  for (const Case& k : cases) {
    ClearFindings(cam);
    ASSERT_TRUE(peer->SetFaults(k.faults)) << k.name;
    size_t polls = Seen("cam", "check_fw_ver\"");
    uint32_t id = 0;
    ASSERT_EQ(IPC_OK, ctx->DevReqCheckUpgradeById(&id, -1, &kCam)) << k.name;
    QZMESSAGE m = Drive(id, k.steps);
    EXPECT_EQ(k.result, m.iParam0) << k.name;
    EXPECT_EQ(k.text, TextOf(m)) << k.name;
    EXPECT_EQ(k.newNotify, Flags(cam).fwNewNotify) << k.name;
    EXPECT_EQ(k.version, Version(cam)) << k.name;
    // At most one state poll a second, never more than the task's bound.
    EXPECT_LE(Seen("cam", "check_fw_ver\"") - polls, (size_t)IPCDevCheckUpgradeTask::kMaxPolls) << k.name;
    // The task's progress entry is gone with it.
    TASKINFO info;
    memset(&info, 0, sizeof(info));
    ctx->GetTaskInfo((int32_t)id, &info, 0);
    EXPECT_EQ(1, info.iState) << k.name;
  }
  uint32_t id = 0;
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqCheckUpgradeById(&id, -1, nullptr));
  const DeviceRef unknown{0x50C7BF0001FF, IPC_LIST_LOCAL, -1};
  EXPECT_EQ(IPC_ERR_NO_DEVICE, ctx->DevReqCheckUpgradeById(&id, -1, &unknown));
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqCheckUpgrade(&id, -2, cam, IPC_LIST_LOCAL, 0));
}

TEST_F(FwCheckEndToEnd, AChannelsCheckGoesIntoTheChannelsRecord) {
  ClearFindings(nvr);
  // The channel's camera answers through the recorder.
  const char* ch2 = "nvr/ch2";
  ASSERT_TRUE(peer->SetFaults("[" + Rule(ch2, "check_fw_version", R"({"error_code": 0})") + ", " + Done(ch2) + ", " +
                              Rule(ch2, "upgrade_info", kNewerFirmware) + "]"));
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqCheckUpgradeById(&id, 1, &kNvr));
  QZMESSAGE m = Drive(id, 5, "nvr");
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  std::string channelVersion;
  int32_t channelNotify = -1;
  Locked([&](IPCDEVICE* d) {
    IPCChannel* c = d->GetChannelList()->Get(1);
    if (c == nullptr) return 0;
    QZWUpgradeInfo_s info;
    memcpy(&info, c->GetUpgradeInfo(), sizeof(info));
    channelVersion = info.version;
    QZWNewFirmwareFlags_s f;
    memcpy(&f, c->GetCheckFwVersionResult(), sizeof(f));
    channelNotify = f.fwNewNotify;
    return 0;
  }, nvr);
  EXPECT_EQ(1, channelNotify);
  EXPECT_EQ("2.0.0 Build 20261201", channelVersion);
  EXPECT_EQ("", Version(nvr)) << "the recorder's own record stays";
  // A channel the record does not hold keeps nothing: a failure, one result.
  Locked([](IPCDEVICE* d) {
    IPCChannelList* channels = d->GetChannelList();
    while (channels->Count() > 1) channels->RemoveAt(channels->Count() - 1);
    return 0;
  }, nvr);
  ASSERT_EQ(IPC_OK, ctx->DevReqCheckUpgradeById(&id, 1, &kNvr));
  m = Drive(id, 5, "nvr");
  EXPECT_EQ(IPC_ERR, m.iParam0);
  EXPECT_EQ("Failed to check firmware update.", TextOf(m));
}

TEST_F(FwCheckEndToEnd, TheCheckStateIsReadOnce) {
  PlatClockSetManual(0);
  ASSERT_TRUE(peer->SetFaults("[" + Done() + "]"));
  int32_t status = -9, state = -9;
  EXPECT_EQ(IPC_OK, ctx->DoGetCheckFwVer(&status, &state, cam, kCam));
  EXPECT_EQ(IPCDevCheckUpgradeTask::kCheckDone, state);
  ASSERT_TRUE(peer->SetFaults(R"([{"device": "cam", "kind": "code", "code": -40209, "match": "check_fw_ver"}])"));
  state = -9;
  EXPECT_NE(IPC_OK, ctx->DoGetCheckFwVer(&status, &state, cam, kCam));
  EXPECT_EQ(0, state) << "the output is cleared first";
  EXPECT_EQ(-40209, status);
}

TEST_F(FwCheckEndToEnd, TwoFormatsAtOnceKeepAProgressEntryEach) {
  // Both disks read as formatting until the rule is lifted.
  const std::string disks =
      R"({"error_code": 0, "harddisk_manage": {"hd_info": [)"
      R"({"hd_info_1": {"disk_name": "sda", "rw_attr": "rw", "status": "formatting", "free_space": "1G",)"
      R"( "total_space": "2G", "type": "local"}}, {"hd_info_2": {"disk_name": "sdb", "rw_attr": "rw",)"
      R"( "status": "formatting", "free_space": "1G", "total_space": "2G", "type": "local"}}]}})";
  ASSERT_TRUE(peer->SetFaults(R"([{"device": "nvr", "kind": "reply", "times": 0, "match": "hd_info", "reply": )" +
                              disks + "}]"));
  uint32_t a = 0, b = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqFormatDisk(&a, &kNvr, "sda"));
  ASSERT_EQ(IPC_OK, ctx->DevReqFormatDisk(&b, &kNvr, "sdb"));
  auto progressOf = [&](uint32_t id) {
    TASKINFO info;
    memset(&info, 0, sizeof(info));
    ctx->GetTaskInfo((int32_t)id, &info, 0);
    return info;
  };
  auto formatting = [&](uint32_t id) {
    TASKINFO info = progressOf(id);
    return info.iState == 2 && (uint32_t)info.progress.iID == id &&
           info.progress.iParam0 == IPCDevFormatDiskTask::kProgressFormatting;
  };
  for (int i = 0; i < 10 && !(formatting(a) && formatting(b)); ++i) {
    kit::Eventually([&] { return formatting(a) && formatting(b); }, 300);
    if (formatting(a) && formatting(b)) break;
    PlatClockAdvanceMs(1000);
  }
  EXPECT_TRUE(formatting(a)) << "the first format's own entry";
  EXPECT_TRUE(formatting(b)) << "the second format's own entry";
  ASSERT_TRUE(peer->SetFaults("[]"));
  auto bothGone = [&] { return progressOf(a).iState == 1 && progressOf(b).iState == 1; };
  for (int i = 0; i < 15 && !bothGone(); ++i) {
    kit::Eventually(bothGone, 300);
    if (bothGone()) break;
    PlatClockAdvanceMs(1000);
  }
  EXPECT_TRUE(bothGone()) << "both entries are removed at the end";
  EXPECT_TRUE(kit::Eventually([&] { return log.Count(a) >= 2 && log.Count(b) >= 2; }, 20000))
      << "each format's notes and its result";
}

}  // namespace fwcheck_test
