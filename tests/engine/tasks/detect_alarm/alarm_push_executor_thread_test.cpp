// orvex-test-label: tsan
// The message push executor tasks end to end against the stand-in device:
// the push plans of twenty channels are read in five gets of four (a whole
// plan section is seven fields, a request carries 32); a refused second get
// still lets the others go and the task reports the refusal; the defence set reaches the device as one combined
// set, and a set of alarm switches alone leaves the push switches alone.
// A recorder's get of every channel's push switch reads them all back into the
// device record. One result each on internal-appout.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/context/ipc_utils_results.h"
#include "engine/device/ipc_channel.h"
#include "engine/requests/detect_alarm/qzwcommhlipc_alarm_records.h"
#include "engine/tasks/detect_alarm/ipc_alarm_push_executor_tasks.h"
#include "tests/engine/tasks/detect_alarm/alarm_e2e_kit.h"

namespace alarm_push_executor_test {

const int64_t kCamId = 0x50C7BF0000A3;
const IPCDeviceId kCam{kCamId, IPC_LIST_LOCAL, -1};

class PushExecutorEndToEnd : public alarmkit::CameraSuite {
 protected:
  void SetUp() override {
    StartCamera(kCam);
    Locked([&] {
      cam->GetOwnModuleSpec()->msg_push = 1;
      cam->GetOwnModuleSpec()->msg_alarm = 1;
    });
  }
};

int Names(const std::string& body) {
  int n = 0;
  for (size_t at = body.find("_msg_push_plan\""); at != std::string::npos; at = body.find("_msg_push_plan\"", at + 1)) {
    ++n;
  }
  return n;
}

TEST_F(PushExecutorEndToEnd, EveryBatchIsReadAndTheFirstFailureIsReported) {
  struct Case {
    const char* faults;
    int32_t result;
  } cases[] = {
      {"[]", IPC_OK},
      {R"([{"device": "cam", "kind": "code", "code": -1, "nth": 2, "match": "msg_push_plan"}])", IPC_ERR_SERVER},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(peer->SetFaults(c.faults));
    Mark();
    uint32_t id = 0;
    IPCAppGetMsgPushPlanTask* task = new IPCAppGetMsgPushPlanTask(&id, ctx.get(), cam, IPC_LIST_LOCAL);
    task->channelCount = 20;
    for (int i = 0; i < 20; ++i) task->channelIndexes[i] = i;
    task->SetOutQueue(ctx->GetAppOutQueue(1));
    ASSERT_EQ(IPC_OK, ctx->PostTask(task, 1));
    QZMESSAGE m = InternalResult(id);
    EXPECT_EQ(c.result, m.iParam0) << c.faults;
    std::vector<std::string> gets = BodiesWith("msg_push_plan");
    ASSERT_EQ(3u, gets.size()) << c.faults;
    const int sizes[] = {8, 8, 4};
    for (size_t i = 0; i < gets.size(); ++i) EXPECT_EQ(sizes[i], Names(gets[i])) << gets[i];
  }
}

// The request function reads every channel the device has (four here), in
// one get, its result on internal-appout. It takes the
// device as a member of the cloud list, as the settings load of a bound
// device gives it.
TEST_F(PushExecutorEndToEnd, TheRequestFunctionReadsEveryChannelOfTheDevice) {
  Locked([&] {
    cam->SetListOnline(1, IPC_LIST_CLOUD);
    cam->GetOwnModuleSpec()->max_channels = 4;
  });
  Mark();
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqGetMsgPushPlan(&id, cam));
  QZMESSAGE m = InternalResult(id);
  EXPECT_EQ(IPC_OK, m.iParam0);
  std::vector<std::string> gets = BodiesWith("msg_push_plan");
  ASSERT_EQ(1u, gets.size());
  EXPECT_EQ(4, Names(gets[0]));
  EXPECT_EQ(IPC_ERR_NO_DEVICE, ctx->DevReqGetMsgPushPlan(&id, nullptr));
}

TEST_F(PushExecutorEndToEnd, TheDefenceSetIsOneRequestAndLeavesUnsentSwitchesAlone) {
  int32_t indexes[1] = {-1};
  int32_t on[1] = {1};
  int32_t off[1] = {0};
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqSetDefenceConfig(&id, &kCam, on, on, nullptr, indexes, 1, nullptr));
  QZMESSAGE m = InternalResult(id);
  EXPECT_EQ(IPC_OK, m.iParam0);
  EXPECT_EQ("Success", TextOf(m));
  std::vector<std::string> sets = BodiesWith("msg_alarm");
  ASSERT_EQ(1u, sets.size());
  EXPECT_EQ("{\"method\":\"set\",\"msg_push\":{\"chn1_msg_push_info\":{\"enabled\":\"on\"}},\"msg_alarm\":"
            "{\"chn1_msg_alarm_info\":{\"enabled\":\"on\"}}}",
            sets[0]);
  MsgAlarmInfo a;
  Locked([&] {
    EXPECT_EQ(1, cam->GetDeviceMsgPushEnabled());
    memcpy(&a, cam->GetDeviceAlarmInfo(), sizeof(a));
  });
  EXPECT_EQ(1, a.enabled);

  Mark();
  ASSERT_EQ(IPC_OK, ctx->DevReqSetDefenceConfig(&id, &kCam, nullptr, off, nullptr, indexes, 1, nullptr));
  EXPECT_EQ(IPC_OK, InternalResult(id).iParam0);
  sets = BodiesWith("msg_alarm");
  ASSERT_EQ(1u, sets.size());
  EXPECT_EQ("{\"method\":\"set\",\"msg_alarm\":{\"chn1_msg_alarm_info\":{\"enabled\":\"off\"}}}", sets[0]);
  Locked([&] {
    EXPECT_EQ(1, cam->GetDeviceMsgPushEnabled());
    memcpy(&a, cam->GetDeviceAlarmInfo(), sizeof(a));
  });
  EXPECT_EQ(0, a.enabled);

  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqSetDefenceConfig(&id, &kCam, nullptr, nullptr, nullptr, indexes, 1, nullptr));
  IPCDeviceId gone{kCamId + 1, IPC_LIST_LOCAL, -1};
  EXPECT_EQ(IPC_ERR_NO_DEVICE, ctx->DevReqSetDefenceConfig(&id, &gone, on, nullptr, nullptr, indexes, 1, nullptr));
}

// The group mode passes a lens-mask value per channel beside the push and
// alarm values: after the combined set each listed channel that has a lens
// mask gets its own set, and the task waits for their answers.
TEST_F(PushExecutorEndToEnd, ALensMaskListIsSetWhereTheChannelHasOne) {
  int32_t indexes[1] = {-1};
  int32_t on[1] = {1};
  int32_t off[1] = {0};
  int32_t unset[1] = {-1};
  const std::string maskOn = "{\"method\":\"set\",\"lens_mask\":{\"lens_mask_info\":{\"enabled\":\"on\"}}}";
  const std::string maskOff = "{\"method\":\"set\",\"lens_mask\":{\"lens_mask_info\":{\"enabled\":\"off\"}}}";
  struct Case {
    const char* name;
    int32_t lensMaskSpec;
    const int32_t* push;
    const int32_t* lensMask;
    size_t pushSets;
    const std::string* maskSet;  // null: none sent
  } cases[] = {
      {"the mask alone", 1, nullptr, on, 0, &maskOn},
      {"push, then the mask", 1, on, off, 1, &maskOff},
      {"a device without a lens mask", 0, nullptr, on, 0, nullptr},
      {"a value below 0 leaves the mask alone", 1, on, unset, 1, nullptr},
  };
  for (const Case& c : cases) {
    Locked([&] { cam->GetOwnModuleSpec()->lens_mask = c.lensMaskSpec; });
    Mark();
    uint32_t id = 0;
    ASSERT_EQ(IPC_OK, ctx->DevReqSetDefenceConfig(&id, &kCam, c.push, nullptr, c.lensMask, indexes, 1, nullptr))
        << c.name;
    QZMESSAGE m = InternalResult(id);
    EXPECT_EQ(IPC_OK, m.iParam0) << c.name;
    EXPECT_EQ(c.pushSets, BodiesWith("msg_push").size()) << c.name;
    std::vector<std::string> masks = BodiesWith("lens_mask");
    if (c.maskSet == nullptr) {
      EXPECT_TRUE(masks.empty()) << c.name;
    } else {
      ASSERT_EQ(1u, masks.size()) << c.name;
      EXPECT_EQ(*c.maskSet, masks[0]) << c.name;
    }
  }
}

// A recorder of the account's list reached on the LAN: the get of every
// channel's push switch reads the recorder's own switch and one a channel
// into the device record. Each is set on before, so what the recorder's
// module document holds ("off" for all) must be what is read back.
class PushRecorderEndToEnd : public alarmkit::CameraSuite {
 protected:
  static void SetUpTestSuite() {
    CameraSuite::SetUpTestSuite();
    recorder.Start({{"nvr", "recorder.json"}});
  }
  static void TearDownTestSuite() {
    recorder.Stop();
    CameraSuite::TearDownTestSuite();
  }
  void SetUp() override {
    ASSERT_TRUE(recorder.Started()) << recorder.Error();
    StartCamera(kCam);
    nvr = taskkit::ListServedDevice(ctx.get(), recorder->Port("nvr"), kNvr, 1, "Nvr-pass-1");
    Locked([&] {
      nvr->SetLocallyReachable(1);
      nvr->GetOwnModuleSpec()->msg_push = 1;
      nvr->GetOwnModuleSpec()->max_channels = kChannels;
      for (int i = 0; i < kChannels; ++i) {
        IPCChannel* c = new IPCChannel();
        c->SetChannelId(i);
        c->SetAdded(1);
        c->SetMsgPushEnabled(1);
        if (nvr->GetChannelList()->Append(c) != 0) delete c;
      }
      nvr->SetDeviceMsgPushEnabled(1);
    });
    uint32_t id = 0;
    ASSERT_EQ(IPC_OK, ctx->DevReqLogin(&id, nvr, IPC_LIST_CLOUD, "admin", "Nvr-pass-1", 0, 1, 0));
    ASSERT_EQ(IPC_OK, OneResult(id).iParam0);
  }
  void TearDown() override {
    if (nvr != nullptr) IPCDEVICE::Release(nvr);
    CameraSuite::TearDown();
  }

  static constexpr int kChannels = 4;
  static constexpr IPCDeviceId kNvr{0x50C7BF0000A4, IPC_LIST_CLOUD, -1};
  inline static kit::SuitePeer recorder;
  IPCDEVICE* nvr = nullptr;
};

TEST_F(PushRecorderEndToEnd, EveryChannelsSwitchIsReadBackFromTheRecorder) {
  const size_t before = recorder->RequestsOf("nvr").size();
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqGetMessagePush(&id, nvr));
  EXPECT_EQ(IPC_OK, InternalResult(id).iParam0);
  std::string bodies;
  std::vector<kit::DeviceRequestSeen> seen = recorder->RequestsOf("nvr");
  for (size_t i = before; i < seen.size(); ++i) bodies += seen[i].body + "\n";
  const char* names[] = {"device_msg_push_info", "chn1_msg_push_info", "chn2_msg_push_info", "chn3_msg_push_info",
                         "chn4_msg_push_info"};
  for (const char* n : names) EXPECT_TRUE(taskkit::Has(bodies, n)) << n << "\n" << bodies;
  // The recorder's module document has every switch "off".
  Locked([&] {
    EXPECT_EQ(0, nvr->GetDeviceMsgPushEnabled());
    for (int i = 0; i < kChannels; ++i) {
      IPCChannel* c = nvr->GetChannelList()->Get(i);
      ASSERT_NE(nullptr, c) << i;
      EXPECT_EQ(0, c->GetMsgPushEnabled()) << "channel " << i;
    }
  });
  EXPECT_EQ(IPC_ERR_NO_DEVICE, ctx->DevReqGetMessagePush(&id, nullptr));
}

}  // namespace alarm_push_executor_test
