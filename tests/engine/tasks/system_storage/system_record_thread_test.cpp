// orvex-test-label: tsan
// The device record's own settings end to end through the started app
// context: request function, local handler task, the record changed and
// saved, exactly one result with its text, nothing sent to the device. The
// HTTP port: the stand-in device answers on its new port (a second served
// device of the same fixture, the first one's port closed), and the listed
// record is reached there from then on. A recorder channel's name: sent,
// then kept in the channel's record.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_channel_list.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/audio_image/qzwcommhlipc_image_records.h"
#include "tests/engine/tasks/engine_test_kit.h"
#include "tests/kit/peers/device_peer.h"

namespace {

const char kRecordCamPassword[] = "Cam-pass-1";
const int64_t kRecordCamId = 0x020A0B000001;
const IPCDeviceId kRecordCam{kRecordCamId, IPC_LIST_LOCAL, -1};
const int64_t kRecordNvrId = 0x020A0B000002;
const IPCDeviceId kRecordNvr{kRecordNvrId, IPC_LIST_LOCAL, -1};
const int kRecordNvrChannels = 4;

class SystemRecordEndToEnd : public taskkit::StartedEngine {
 protected:
  static void SetUpTestSuite() {
    peer.Start({{"cam", "camera.json"}, {"moved", "camera.json"}, {"nvr", "recorder.json"}});
  }
  static void TearDownTestSuite() { peer.Stop(); }
  void SetUp() override {
    ASSERT_TRUE(peer.Started()) << peer.Error();
    StartedEngine::SetUp();
    cam = taskkit::ListServedDevice(ctx.get(), peer->Port("cam"), kRecordCam, 0, kRecordCamPassword);
  }
  void TearDown() override {
    IPCDEVICE::Release(cam);
    StartedEngine::TearDown();
  }
  QZMESSAGE Done(int32_t posted, const uint32_t& id) {
    EXPECT_EQ(IPC_OK, posted);
    return OneResult(id);
  }
  size_t Seen(const char* device) { return peer->RequestsOf(device).size(); }

  inline static kit::SuitePeer peer;
  IPCDEVICE* cam = nullptr;
};


TEST_F(SystemRecordEndToEnd, TheVoiceCallModeAndThePasswordAreKeptInTheRecordOnly) {
  const size_t before = Seen("cam");
  uint32_t id = 0;
  QZMESSAGE m = Done(ctx->DevReqSetVoiceCallMode(&id, &kRecordCam, 1), id);
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  EXPECT_EQ("Successfully set the call mode", TextOf(m));
  EXPECT_EQ(1, taskkit::UnderListLock(ctx.get(), cam, [](IPCDEVICE* d) { return d->GetVoiceCallMode(); }));

  m = Done(ctx->DevReqModifyDevicePwd(&id, &kRecordCam, "New-pass-2"), id);
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  EXPECT_EQ("Change password successfully.", TextOf(m));
  EXPECT_TRUE(taskkit::LockedPassword(ctx.get(), cam) == "New-pass-2");
  EXPECT_EQ(before, Seen("cam"));

  // Refused at once, nothing posted.
  id = 7;
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqModifyDevicePwd(&id, &kRecordCam, std::string(72, 'p').c_str()));
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqModifyDevicePwd(&id, &kRecordCam, nullptr));
  const IPCDeviceId gone{kRecordCamId + 1, IPC_LIST_LOCAL, -1};
  EXPECT_EQ(IPC_ERR_NO_DEVICE, ctx->DevReqSetVoiceCallMode(&id, &gone, 1));
  EXPECT_TRUE(taskkit::LockedPassword(ctx.get(), cam) == "New-pass-2");
}

TEST_F(SystemRecordEndToEnd, ANewHttpPortAddsTheDeviceAgainWhereItNowAnswers) {
  const int newPort = peer->Port("moved");
  uint32_t id = 0;
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqModifyDeviceHttpPort(&id, &kRecordCam, 0));
  // The same port: a success that changes nothing.
  QZMESSAGE m = Done(ctx->DevReqModifyDeviceHttpPort(&id, &kRecordCam, peer->Port("cam")), id);
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  IPCDEVICE* listed = nullptr;
  ASSERT_EQ(IPC_OK, ctx->HoldListedDevice(&kRecordCam, &listed));
  EXPECT_EQ(cam, listed);
  IPCDEVICE::Release(listed);

  // The device moved: its old port no longer answers.
  ASSERT_TRUE(peer->SetFaults(R"([{"device": "cam", "kind": "close_port", "nth": 0}])"));
  m = Done(ctx->DevReqModifyDeviceHttpPort(&id, &kRecordCam, newPort), id);
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  EXPECT_EQ("Modify device port successfully.", TextOf(m));
  listed = nullptr;
  ASSERT_EQ(IPC_OK, ctx->HoldListedDevice(&kRecordCam, &listed));
  ASSERT_NE(nullptr, listed);
  EXPECT_EQ(1, taskkit::UnderListLock(ctx.get(), listed, [](IPCDEVICE* d) { return d->IsInList(IPC_LIST_LOCAL); }));
  EXPECT_EQ(newPort, taskkit::UnderListLock(ctx.get(), listed, [](IPCDEVICE* d) { return d->GetHttpPort(); }));
  EXPECT_TRUE(taskkit::LockedPassword(ctx.get(), listed) == kRecordCamPassword);
  IPCDEVICE::Release(listed);

  // A request now reaches the device on its new port.
  const size_t before = Seen("moved");
  m = Done(ctx->DevReqGetRebootInfo(&id, &kRecordCam), id);
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  EXPECT_GT(Seen("moved"), before);
  ASSERT_TRUE(peer->SetFaults(R"([{"device": "cam", "kind": "open_port", "nth": 0}])"));
}

TEST_F(SystemRecordEndToEnd, ARecorderChannelIsNamedAndOnePastTheLastIsRefused) {
  IPCDEVICE* nvr = taskkit::ListServedDevice(ctx.get(), peer->Port("nvr"), kRecordNvr, IPC_KIND_RECORDER, "Nvr-pass-1");
  taskkit::UnderListLock(ctx.get(), nvr, [](IPCDEVICE* d) {
    d->GetOwnModuleSpec()->max_channels = kRecordNvrChannels;
    return d->ResizeChannelList();
  });
  uint32_t id = 0;
  QZMESSAGE m = Done(ctx->DevReqSetNVRChannelName(&id, &kRecordNvr, 1, "Yard"), id);
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  EXPECT_EQ("Modify channel name successfully.", TextOf(m));
  std::string named = taskkit::UnderListLock(ctx.get(), nvr, [](IPCDEVICE* d) {
    IPCChannel* c = d->GetChannelList()->Get(1);
    return c != nullptr ? std::string(c->GetName()) + "|" + c->GetDisplayName() : std::string();
  });
  EXPECT_EQ(0u, named.find("Yard|"));
  // The display name is made again; a channel the recorder has not added
  // shows its number only.
  EXPECT_FALSE(named.substr(5).empty());
  EXPECT_FALSE(taskkit::Has(named.substr(5), "Yard"));
  int sent = 0;
  for (const kit::DeviceRequestSeen& r : peer->RequestsOf("nvr"))
    if (taskkit::Has(r.body, "chn2_label_info_1") && taskkit::Has(r.body, "Yard")) ++sent;
  EXPECT_GE(sent, 1);

  // Channel index 4 of four: a failure with nothing sent.
  const size_t before = Seen("nvr");
  m = Done(ctx->DevReqSetNVRChannelName(&id, &kRecordNvr, kRecordNvrChannels, "Gate"), id);
  EXPECT_EQ(IPC_ERR, m.iParam0) << TextOf(m);
  EXPECT_EQ(before, Seen("nvr"));
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqSetNVRChannelName(&id, &kRecordNvr, 1, std::string(65, 'n').c_str()));
  IPCDEVICE::Release(nvr);
}

// The stored multicast block of a stream, read under the list lock.
MulticastInfo StoredMulticast(IPCAPPCONTEXT* ctx, IPCDEVICE* d, int stream) {
  return taskkit::UnderListLock(ctx, d, [stream](IPCDEVICE* dev) {
    MulticastInfo m;
    memcpy(&m, dev->GetSettings()->multicast[stream], sizeof(m));
    return m;
  });
}

TEST_F(SystemRecordEndToEnd, AStreamsMulticastIsReadAndSetAndAnotherStreamIsRefused) {
  uint32_t id = 0;
  QZMESSAGE m = Done(ctx->DevReqGetMulticast(&id, &kRecordCam, 1), id);
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  MulticastInfo minor = StoredMulticast(ctx.get(), cam, 1);
  EXPECT_EQ(0, minor.enabled);
  EXPECT_STREQ("239.1.2.4", minor.address);
  EXPECT_EQ(5002, minor.port);
  EXPECT_EQ(1, minor.random);

  MulticastInfo wanted = {};
  wanted.enabled = 1;
  snprintf(wanted.address, sizeof(wanted.address), "%s", "239.9.8.7");
  wanted.port = 6000;
  m = Done(ctx->DevReqSetMulticast(&id, &kRecordCam, 0, &wanted), id);
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  EXPECT_STREQ("239.9.8.7", StoredMulticast(ctx.get(), cam, 0).address);
  EXPECT_EQ(6000, StoredMulticast(ctx.get(), cam, 0).port);
  // Read back from the stand-in: the device took it.
  taskkit::UnderListLock(ctx.get(), cam, [](IPCDEVICE* d) {
    memset(d->GetSettings()->multicast[0], 0, sizeof(MulticastInfo));
    return 0;
  });
  m = Done(ctx->DevReqGetMulticast(&id, &kRecordCam, 0), id);
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  MulticastInfo main = StoredMulticast(ctx.get(), cam, 0);
  EXPECT_STREQ("239.9.8.7", main.address);
  EXPECT_EQ(6000, main.port);
  EXPECT_EQ(1, main.enabled);
  EXPECT_EQ(0, main.random);

  // A port the device's table refuses: a failure, the model kept.
  wanted.port = 80;
  m = Done(ctx->DevReqSetMulticast(&id, &kRecordCam, 0, &wanted), id);
  EXPECT_NE(IPC_OK, m.iParam0) << TextOf(m);
  EXPECT_EQ(6000, StoredMulticast(ctx.get(), cam, 0).port);

  // Only the main and minor streams answer: refused with nothing posted.
  const size_t before = Seen("cam");
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqGetMulticast(&id, &kRecordCam, 2));
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqSetMulticast(&id, &kRecordCam, -1, &wanted));
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqSetMulticast(&id, &kRecordCam, 0, nullptr));
  const IPCDeviceId gone{kRecordCamId + 1, IPC_LIST_LOCAL, -1};
  EXPECT_EQ(IPC_ERR_NO_DEVICE, ctx->DevReqGetMulticast(&id, &gone, 0));
  EXPECT_EQ(before, Seen("cam"));
}

}  // namespace
