// orvex-test-label: tsan
// The camera behind a recorder channel made a device of its own, end to end
// against the stand-in recorder: its basic information is read through the
// recorder from that channel's camera, its kind kept in the channel record,
// and its QR code handed to the add-by-code task. The camera's password
// never reaches the channel record nor the log; each run posts exactly one
// result with its text.
#include <gtest/gtest.h>

#include <string>

#include "tests/engine/tasks/system_storage/storage_e2e_kit.h"
#include "tests/kit/log_capture.h"

namespace storage_chm_add_test {

using storagekit::kNvr;

const char kSecret[] = "Chan-secret-7";

class ChmAddChannelDev : public storagekit::StorageEngine {
 protected:
  std::string AddParam(int index) {
    std::string text = "<none>";
    Locked([&](IPCDEVICE* d) {
      IPCChannel* c = d->GetChannelList()->FindChannel(index);
      if (c != nullptr) text = c->GetAddParam();
      return 0;
    }, nvr);
    return text;
  }
  // The peer's faults set and channel index 1's kind marked unread (-7).
  bool Arm(const char* faults) {
    Locked([](IPCDEVICE* d) {
      d->GetChannelList()->FindChannel(1)->SetStreamType(-7);
      d->GetChannelList()->FindChannel(1)->GetFishEyeCapability()->top_display_count = -1;
      return 0;
    }, nvr);
    return peer->SetFaults(faults);
  }
  // The fish-eye top display modes kept for the channel (-1 marked unread).
  int32_t TopModeCount(int index) {
    return Locked([index](IPCDEVICE* d) {
      IPCChannel* c = d->GetChannelList()->FindChannel(index);
      return c != nullptr ? c->GetFishEyeCapability()->top_display_count : -100;
    }, nvr);
  }
  int32_t StreamType(int index) {
    return Locked([index](IPCDEVICE* d) {
      IPCChannel* c = d->GetChannelList()->FindChannel(index);
      return c != nullptr ? c->GetBaseInfo()->streamType : -100;
    }, nvr);
  }
};

TEST_F(ChmAddChannelDev, TheChannelCameraIsReadAndHandedOnWithOneResult) {
  struct Case {
    const char* name;
    const char* faults;
    bool readsKind;  // the camera's kind reached the channel record
    const char* text;
  };
  const Case cases[] = {
      // The camera answers with its code: the add-by-code task runs (no
      // cloud here, so it fails) and its result is this task's result.
      {"camera read", R"([{"device": "nvr/ch2", "kind": "reply", "match": "basic_info", "reply": )"
                      R"({"error_code": 0, "device_info": {"basic_info": {"device_type": "IPC", )"
                      R"("barcode": "QZ1ABCDEF0123456789000"}}}}])",
       true, "Failed to connect to the internet. Please try again later."},
      // The camera's read refused: nothing is handed on.
      {"device error", R"([{"device": "nvr/ch2", "kind": "code", "code": -40101, "match": "basic_info"}])", false,
       "Unknown Error: -40101"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(Arm(c.faults)) << c.name;
    size_t before = peer->RequestsOf("nvr/ch2").size();
    kit::LogCapture engineLog("orvex-chm-add-log-", QZWLOG_MOD_ENGINE);
    ASSERT_TRUE(engineLog.Opened());
    uint32_t id = 0;
    ASSERT_EQ(IPC_OK, ctx->DevReqAddChannelDev(&id, &kNvr, 1, kSecret)) << c.name;
    QZMESSAGE m = OneResult(id);
    EXPECT_NE(IPC_OK, m.iParam0) << c.name;
    EXPECT_EQ(c.text, TextOf(m)) << c.name;
    EXPECT_EQ(1u, peer->RequestsOf("nvr/ch2").size() - before) << c.name;
    EXPECT_EQ(c.readsKind, StreamType(1) != -7) << c.name;
    EXPECT_EQ("", AddParam(1)) << c.name;
    EXPECT_FALSE(taskkit::Has(engineLog.Text(), kSecret)) << c.name;
  }
}

TEST_F(ChmAddChannelDev, AnUnlistedRecorderOrARefusedValuePostsNothing) {
  uint32_t id = 0;
  DeviceRef gone{0x50C7BF0009FE, IPC_LIST_LOCAL, -1};
  EXPECT_EQ(IPC_ERR_NO_DEVICE, ctx->DevReqAddChannelDev(&id, &gone, 1, kSecret));
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqAddChannelDev(&id, &kNvr, -1, kSecret));
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqAddChannelDev(&id, &kNvr, 256, kSecret));
  // A password cut short could only fail later at the camera.
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqAddChannelDev(&id, &kNvr, 1, std::string(65, 'p').c_str()));
}

TEST_F(ChmAddChannelDev, TheListedChannelCamerasAreAskedAtOnceWithOneResult) {
  // Only channel index 1 carries capability bit 29: only its camera is asked.
  Locked([](IPCDEVICE* d) {
    d->GetChannelList()->FindChannel(1)->SetCapabilityFlags((std::string(28, '0') + "1").c_str());
    return 0;
  }, nvr);
  struct Case {
    const char* name;
    const char* faults;
    int32_t code;
    const char* text;
    bool readsKind;    // the camera's kind reached the channel record
    int32_t topModes;  // the fish-eye top display modes kept (-1 unread)
  };
  const Case cases[] = {
      {"every listed channel", "[]", IPC_OK, "Success", true, 2},
      {"device error", R"([{"device": "nvr/ch2", "kind": "code", "code": -40101, "match": "basic_info"}])", IPC_ERR,
       "Failed", false, 2},
      // The lens refused: the task fails, the camera's kind is still kept.
      {"fish-eye refused", R"([{"device": "nvr/ch2", "kind": "code", "code": -40101, "match": "fish_eye"}])",
       IPC_ERR, "Failed", true, -1},
  };
  const IPCDeviceId all{storagekit::kNvrId, IPC_LIST_LOCAL, -1};
  for (const Case& c : cases) {
    ASSERT_TRUE(Arm(c.faults)) << c.name;
    size_t before2 = peer->RequestsOf("nvr/ch2").size();
    size_t before1 = peer->RequestsOf("nvr/ch1").size();
    QZMESSAGE m = Run([&](uint32_t* id) { return ctx->DevReqGetNVRChannelConnectInfo(id, &all); });
    EXPECT_EQ(c.code, m.iParam0) << c.name;
    EXPECT_EQ(c.text, TextOf(m)) << c.name;
    // Its lens, then its basic information.
    EXPECT_EQ(2u, peer->RequestsOf("nvr/ch2").size() - before2) << c.name;
    EXPECT_EQ(0u, peer->RequestsOf("nvr/ch1").size() - before1) << c.name;
    EXPECT_EQ(c.readsKind, StreamType(1) != -7) << c.name;
    EXPECT_EQ(c.topModes, TopModeCount(1)) << c.name;
  }
  uint32_t id = 0;
  const IPCDeviceId gone{0x50C7BF0009FE, IPC_LIST_LOCAL, -1};
  EXPECT_EQ(IPC_ERR_NO_DEVICE, ctx->DevReqGetNVRChannelConnectInfo(&id, &gone));
  const IPCDeviceId below{storagekit::kNvrId, IPC_LIST_LOCAL, -2};
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqGetNVRChannelConnectInfo(&id, &below));
}

}  // namespace storage_chm_add_test
