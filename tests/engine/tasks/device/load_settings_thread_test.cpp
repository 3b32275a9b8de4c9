// orvex-test-label: tsan
// The settings load end to end through the started app context against the
// stand-in camera: one task loads every item the camera's capabilities
// allow (the combined get, then the detections), the model holds them
// after, and the status string says which were loaded; a failed combined
// get walks the items one request each, one item's refusal leaves only its
// character '1'; a refused login, no answer (the engine's clock) and a
// cancel each report their code with the string as far as it got.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/context/ipc_result.h"
#include "engine/device/ipc_channel.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/detect_alarm/detect_kinds_table.h"
#include "platform/plat_clock.h"
#include "tests/engine/tasks/engine_test_kit.h"
#include "tests/engine/tasks/ptz_gallery/gallery_tasks_kit.h"
#include "tests/kit/eventually.h"
#include "tests/kit/peers/device_peer.h"

namespace load_settings_test {

const int32_t kFirstStep = 10;

// The status string with '0' at the characters of the given steps.
std::string Loaded(const std::vector<int>& steps) {
  std::string s(63, '1');
  for (int step : steps) s[step - kFirstStep] = '0';
  return s;
}

// What the camera's module document offers: the combined get asks for storage, the
// access point, the alarm, motion and tamper, the record plan, the video
// message and media encryption; intrusion and people detection follow.
const std::vector<int> kCombinedItems = {12, 13, 14, 17, 20, 24, 27, 29, 46};
const std::vector<int> kDetectionItems = {21, 22};

// The gallery tasks' fixture: the stand-in camera listed and logged in,
// here with the module document and detections the load goes by, and the model words
// the load must overwrite set to what the camera does not say.
class LoadSettingsEndToEnd : public gallerykit::GalleryTasks {
 protected:
  void SetUp() override {
    GalleryTasks::SetUp();
    if (HasFatalFailure()) return;
    Word([](IPCDEVICE* d) {
      ModuleSpecInfo* s = d->GetModuleSpec(-1);
      s->local_storage = s->wireless_hotspot = s->msg_alarm = s->events_motion = s->events_tamper = 1;
      s->video_message = s->media_encrypt = s->record_type = s->smart_detection = 1;
      d->GetSmartDetection()->intrusion = d->GetSmartDetection()->people = 1;
      d->GetMotionDetection()->enabled = 1;
      d->GetTamperDetection()->digitalSensitivity = 1;
      d->GetDetectionAlarm(DETECT_PEOPLE)->enabled = 1;
      return 0;
    });
  }
  uint32_t Post() {
    uint32_t id = 0;
    EXPECT_EQ(IPC_OK, ctx->DevReqLoadSettings(&id, &gallerykit::kCam));
    return id;
  }
};

TEST_F(LoadSettingsEndToEnd, OneTaskLoadsEveryItemIntoTheModel) {
  const size_t before = Seen();
  QZMESSAGE m = OneResult(Post());
  EXPECT_EQ(IPC_OK, m.iParam0);
  EXPECT_EQ("Get information of settings successfully.", TextOf(m));
  // The combined get (step 10) and the detections' (step 11), each with
  // its items' characters.
  std::vector<int> loaded = {10, 11};
  loaded.insert(loaded.end(), kCombinedItems.begin(), kCombinedItems.end());
  loaded.insert(loaded.end(), kDetectionItems.begin(), kDetectionItems.end());
  EXPECT_EQ(Loaded(loaded), std::string(m.acText));
  EXPECT_EQ(63, m.iLength);
  EXPECT_EQ(before + 2, Seen());
  EXPECT_EQ(0, Word([](IPCDEVICE* d) { return d->GetMotionDetection()->enabled; }));
  EXPECT_EQ(60, Word([](IPCDEVICE* d) { return d->GetMotionDetection()->digitalSensitivity; }));
  EXPECT_EQ(61, Word([](IPCDEVICE* d) { return d->GetTamperDetection()->digitalSensitivity; }));
  EXPECT_EQ(0, Word([](IPCDEVICE* d) { return d->GetDetectionAlarm(DETECT_PEOPLE)->enabled; }));
}

// A refused combined get: every item then has a request of its own, and
// one item the camera refuses keeps only its own character '1'.
TEST_F(LoadSettingsEndToEnd, AFailedCombinedGetWalksTheItemsOneByOne) {
  struct Case {
    const char* faults;
    std::vector<int> refused;
  } cases[] = {
      {R"([{"device": "cam", "kind": "code", "code": -40106, "times": 1}])", {}},
      {R"([{"device": "cam", "kind": "code", "code": -40106, "times": 1},
           {"device": "cam", "kind": "code", "code": -40106, "match": "video_message", "times": 0}])",
       {27}},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(peer->SetFaults(c.faults));
    const size_t before = Seen();
    QZMESSAGE m = OneResult(Post());
    EXPECT_EQ(IPC_OK, m.iParam0) << c.faults;
    std::vector<int> loaded = {11};
    for (int s : kCombinedItems) {
      if (std::find(c.refused.begin(), c.refused.end(), s) == c.refused.end()) loaded.push_back(s);
    }
    loaded.insert(loaded.end(), kDetectionItems.begin(), kDetectionItems.end());
    EXPECT_EQ(Loaded(loaded), std::string(m.acText)) << c.faults;
    // The combined get, the detections' and one get an item.
    EXPECT_EQ(before + 2 + kCombinedItems.size() + kDetectionItems.size(), Seen()) << c.faults;
  }
  EXPECT_EQ(61, Word([](IPCDEVICE* d) { return d->GetTamperDetection()->digitalSensitivity; }));
}

// A task stopped before its walk ended reports why, never a success.
TEST_F(LoadSettingsEndToEnd, ALoginFailureIsReportedWithItsCode) {
  // The camera ends the session, and the one re-login with the stored
  // password, no longer the camera's, is refused.
  Word([](IPCDEVICE* d) {
    d->SetPassword("not-the-password");
    return 0;
  });
  ASSERT_TRUE(peer->SetFaults(R"([{"device": "cam", "kind": "session_expired", "times": 1}])"));
  QZMESSAGE m = OneResult(Post());
  EXPECT_EQ(IPC_ERR_SERVER, m.iParam0);
  EXPECT_EQ(-40401, static_cast<int32_t>(m.llParam));
  EXPECT_EQ("The username or password is incorrect.", TextOf(m));
  EXPECT_EQ(Loaded({}), std::string(m.acText));
}

TEST_F(LoadSettingsEndToEnd, NoAnswerIsATimeOutOnTheEnginesClock) {
  ASSERT_TRUE(peer->SetFaults(R"([{"device": "cam", "kind": "no_answer", "ms": 60000, "times": 0}])"));
  PlatClockSetManual(1);
  const size_t before = Seen();
  uint32_t id = Post();
  ASSERT_TRUE(kit::Eventually([&] { return Seen() > before; }, 10000));
  QZMESSAGE m;
  ASSERT_TRUE(taskkit::ResultOnceTheClockRunsOut(log, id, &m, 40));
  m = OneResult(id);
  EXPECT_EQ(IPC_ERR_TIMEOUT, m.iParam0);
  EXPECT_EQ("Timeout: get information of settings. ", TextOf(m));
  EXPECT_EQ(Loaded({}), std::string(m.acText));
}

TEST_F(LoadSettingsEndToEnd, ACancelIsReportedWithItsCode) {
  ASSERT_TRUE(peer->SetFaults(R"([{"device": "cam", "kind": "no_answer", "ms": 60000, "times": 0}])"));
  const size_t before = Seen();
  uint32_t id = Post();
  ASSERT_TRUE(kit::Eventually([&] { return Seen() > before; }, 10000));
  EXPECT_EQ(IPC_OK, ctx->CancelExecutorTask(id));
  QZMESSAGE m = OneResult(id);
  EXPECT_EQ(IPC_ERR_CANCELLED, m.iParam0);
  EXPECT_EQ(Loaded({}), std::string(m.acText));
}

TEST_F(LoadSettingsEndToEnd, ADeviceNotListedGetsNoTask) {
  uint32_t id = 0;
  const IPCDeviceId other{gallerykit::kCamId + 1, IPC_LIST_LOCAL, -1};
  EXPECT_EQ(IPC_ERR_NO_DEVICE, ctx->DevReqLoadSettings(&id, &other));
  EXPECT_EQ(IPC_ERR_NO_DEVICE, ctx->DevReqLoadSettings(&id, nullptr));
}

// A recorder's channel: the load goes to that channel's camera through the
// recorder. The recorder's combined get asks for the disks, which the
// channel camera does not have: each item of the channel then has its own
// get, only those the module document offers go out, and the disks stay '1'.
class LoadSettingsRecorderChannel : public gallerykit::GalleryTasks {
 protected:
  static void SetUpTestSuite() { StartPeer(true); }
  void SetUp() override {
    GalleryTasks::SetUp();
    if (HasFatalFailure()) return;
    nvr = ListLoggedIn("nvr", kNvr, 1, "Nvr-pass-1");
    taskkit::UnderListLock(ctx.get(), nvr, [](IPCDEVICE* d) {
      for (int i = 0; i < 2; ++i) {
        IPCChannel* c = new IPCChannel();
        c->SetChannelId(i);
        c->SetAdded(1);
        if (d->GetChannelList()->Append(c) != 0) delete c;
      }
      // A recorder that is not multi-sensor answers for its channels by its
      // own module document.
      ModuleSpecInfo* s = d->GetOwnModuleSpec();
      s->local_storage = s->events_motion = s->events_tamper = 1;
      d->GetMotionDetection()->digitalSensitivity = 1;
      return 0;
    });
  }
  void TearDown() override {
    if (nvr != nullptr) IPCDEVICE::Release(nvr);
    GalleryTasks::TearDown();
  }

  static constexpr IPCDeviceId kNvr{0x50C7BF000039, IPC_LIST_LOCAL, 0};
  IPCDEVICE* nvr = nullptr;
};

TEST_F(LoadSettingsRecorderChannel, TheChannelsItemsAreLoadedThroughTheRecorder) {
  const size_t before = peer->RequestsOf("nvr/ch1").size();
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqLoadSettings(&id, &kNvr));
  QZMESSAGE m = OneResult(id);
  EXPECT_EQ(IPC_OK, m.iParam0);
  EXPECT_EQ(Loaded({20, 46}), std::string(m.acText));
  std::vector<kit::DeviceRequestSeen> seen = peer->RequestsOf("nvr/ch1");
  ASSERT_EQ(before + 5, seen.size());  // the combined get, two storage gets, motion, tamper
  EXPECT_TRUE(taskkit::Has(seen[before].body, "harddisk_manage")) << seen[before].body;
  EXPECT_TRUE(taskkit::Has(seen[before + 3].body, "motion_detection")) << seen[before + 3].body;
  EXPECT_TRUE(taskkit::Has(seen[before + 4].body, "tamper_det")) << seen[before + 4].body;
  EXPECT_TRUE(peer->RequestsOf("nvr/ch2").empty());
  EXPECT_EQ(60, taskkit::UnderListLock(ctx.get(), nvr, [](IPCDEVICE* d) {
              return d->GetMotionDetection()->digitalSensitivity;
            }));
}

// A recorder of the account's list reached on the LAN: its combined get
// asks for the WAN status as well, which this recorder does not serve, so
// the items are walked; its push switches and plans come from the push
// tasks, whose results the load waits for.
TEST_F(LoadSettingsRecorderChannel, ARecordersPushItemsComeFromThePushTasks) {
  const IPCDeviceId cloudKey{0x50C7BF00003A, IPC_LIST_CLOUD, -1};
  IPCDEVICE* listed = taskkit::ListServedDevice(ctx.get(), peer->Port("nvr"), cloudKey, 1, "Nvr-pass-1");
  taskkit::UnderListLock(ctx.get(), listed, [](IPCDEVICE* d) {
    d->SetLocallyReachable(1);
    ModuleSpecInfo* s = d->GetOwnModuleSpec();
    s->local_storage = s->msg_push = 1;
    s->max_channels = 2;
    return 0;
  });
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqLogin(&id, listed, IPC_LIST_CLOUD, "admin", "Nvr-pass-1", 0, 1, 0));
  ASSERT_EQ(IPC_OK, OneResult(id).iParam0);
  const size_t before = peer->RequestsOf("nvr").size();
  ASSERT_EQ(IPC_OK, ctx->DevReqLoadSettings(&id, &cloudKey));
  QZMESSAGE m = OneResult(id);
  EXPECT_EQ(IPC_OK, m.iParam0);
  EXPECT_EQ(Loaded({12, 13, 15, 16}), std::string(m.acText));
  std::string bodies;
  std::vector<kit::DeviceRequestSeen> seen = peer->RequestsOf("nvr");
  for (size_t i = before; i < seen.size(); ++i) bodies += seen[i].body + "\n";
  EXPECT_TRUE(taskkit::Has(bodies, "device_msg_push_info")) << bodies;
  EXPECT_TRUE(taskkit::Has(bodies, R"("msg_push_plan":{"name":["chn1_msg_push_plan","chn2_msg_push_plan"]})"))
      << bodies;
  IPCDEVICE::Release(listed);
}

}  // namespace load_settings_test
