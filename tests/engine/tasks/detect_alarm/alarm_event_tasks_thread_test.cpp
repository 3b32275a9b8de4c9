// orvex-test-label: tsan
// The event alarm, alarm sound, video message, event enables and message
// push tasks end to end through the started app context against the
// stand-in camera: each reaches the device as its body and changes only
// what it sent in the model; the alarm sounds and the plan are read back;
// the device's refusal, an expired session (one re-login, then the resend)
// and a device that is not listed. One result each, with its text.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/requests/detect_alarm/qzwcommhlipc_alarm_records.h"
#include "engine/tasks/detect_alarm/ipc_alarm_enables_executor_tasks.h"
#include "engine/tasks/detect_alarm/ipc_alarm_event_tasks.h"
#include "tests/engine/tasks/detect_alarm/alarm_e2e_kit.h"

namespace alarm_event_tasks_test {

const int64_t kEventCamId = 0x50C7BF0000A7;
const IPCDeviceId kEventCam{kEventCamId, IPC_LIST_LOCAL, -1};

class AlarmEventTasksEndToEnd : public alarmkit::CameraSuite {
 protected:
  void SetUp() override {
    StartCamera(kEventCam);
    // The camera has a sound alarm (no light) and links intrusion's siren.
    LinkageCapabilityInfo linkage = {0x8, 0, 0};
    Locked([&] {
      cam->GetOwnModuleSpec()->msg_alarm_list = 1;
      cam->SetLinkageCapability(&linkage);
      memset(cam->GetEventAlarmInfo(0), 0x05, sizeof(EventAlarmInfo));
      IPCDetectionAlarm* a = cam->GetDetectionAlarm(2);
      a->soundAlarmType = 7, a->soundAlarmTimes = 7;
    });
  }
  // The enables read of the device itself, which succeeds; from a mark.
  void ReadEnables() {
    Mark();
    uint32_t id = 0;
    ASSERT_EQ(IPC_OK, ctx->DevReqGetMsgAlarmPlanAndEventEnables(&id, &kEventCam, -1));
    QZMESSAGE m = OneResult(id);
    EXPECT_EQ(IPC_OK, m.iParam0);
    EXPECT_EQ("Success", TextOf(m));
  }
  int32_t Word(int32_t index, int32_t word) {
    int32_t v = 0;
    Locked([&] { v = cam->GetEventAlarmInfo(index)->words[word]; });
    return v;
  }
};

TEST_F(AlarmEventTasksEndToEnd, EachSetReachesTheDeviceAndChangesOnlyWhatItSent) {
  const int32_t kept = 0x05050505;
  struct Case {
    const char* name;
    std::function<int32_t(IPCAPPCONTEXT*, uint32_t*)> post;
    const char* body;
    const char* text;
    std::function<std::string(IPCDEVICE*)> model;
    std::string expected;
  } cases[] = {
      {"motion's siren where the camera has one",
       [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqSetDeviceEventAlarmEnabled(id, &kEventCam, 1, 0, 0); },
       "{\"method\":\"set\",\"motion_detection\":{\"motion_notif_list\":{\"sound_alarm_enabled\":\"on\"}}}",
       "Set the device alarm successfully.",
       [](IPCDEVICE* d) {
         const EventAlarmInfo* e = d->GetEventAlarmInfo(0);
         return std::to_string(e->words[ALARM_EVENT_WORD_EVENT_SOUND]) + "," +
                std::to_string(e->words[ALARM_EVENT_WORD_EVENT_LIGHT]) + "," +
                std::to_string(e->words[ALARM_EVENT_WORD_CHANNEL_SOUND]);
       },
       "1," + std::to_string(kept) + "," + std::to_string(kept)},
      {"intrusion's alarm sound keeps its play count",
       [](IPCAPPCONTEXT* c, uint32_t* id) {
         return c->DevReqSetSmartEventAlarmAudioTypeOrPlayTimes(id, &kEventCam, 2, 1, 2, 4);
       },
       "{\"method\":\"set\",\"intrusion_detection\":{\"sound_alarm_info\":{\"sound_alarm_type\":\"2\"}}}", "Success",
       [](IPCDEVICE* d) {
         IPCDetectionAlarm* a = d->GetDetectionAlarm(2);
         return std::to_string(a->soundAlarmType) + "," + std::to_string(a->soundAlarmTimes);
       },
       "2,7"},
      {"the video message switch",
       [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqSetVideoMsgSwitch(id, &kEventCam, 1); },
       "{\"method\":\"set\",\"video_message\":{\"video_message\":{\"enabled\":\"on\"}}}", "Success",
       [](IPCDEVICE* d) { return std::to_string(d->GetDeviceConfig()->videoMsgSwitch); }, "1"},
      {"the device's own push switch",
       [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqSetMessagePush(id, &kEventCam, 1, -1, 0); },
       "{\"method\":\"set\",\"msg_push\":{\"chn1_msg_push_info\":{\"enabled\":\"on\"}}}",
       "Set the notificiation alarming switch successfully.",
       [](IPCDEVICE* d) { return std::to_string(d->GetDeviceMsgPushEnabled()); }, "1"},
  };
  for (const auto& c : cases) {
    uint32_t id = 0;
    ASSERT_EQ(IPC_OK, c.post(ctx.get(), &id)) << c.name;
    QZMESSAGE m = OneResult(id);
    EXPECT_EQ(IPC_OK, m.iParam0) << c.name;
    EXPECT_EQ(c.text, TextOf(m)) << c.name;
    EXPECT_EQ(c.body, LastBody()) << c.name;
    std::string got;
    Locked([&] { got = c.model(cam); });
    EXPECT_EQ(c.expected, got) << c.name;
  }
}

TEST_F(AlarmEventTasksEndToEnd, TheDevicesAlarmSoundsAndPushSwitchesAreReadBack) {
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqGetAlarmAudioTypeCapability(&id, &kEventCam));
  QZMESSAGE m = OneResult(id);
  EXPECT_EQ(IPC_OK, m.iParam0);
  EXPECT_EQ("Success", TextOf(m));
  Locked([&] {
    AlarmAudioTypeCapabilityInfo info;
    memcpy(&info, cam->GetAlarmAudioTypeCapability(), sizeof(info));
    EXPECT_EQ(3, info.count);
    EXPECT_EQ(2, info.alarmTypes[2]);
    // No number given for the user's own sounds: three.
    EXPECT_EQ(3, info.usrDefAudioAlarmMaxNum);
    EXPECT_EQ(1, cam->GetSmartDetectionSupported());
  });
  // The camera's push switch is on in its document: the get reads it in.
  Locked([&] { cam->SetDeviceMsgPushEnabled(0); });
  ASSERT_EQ(IPC_OK, ctx->DevReqSetMessagePush(&id, &kEventCam, 1, -1, 0));
  ASSERT_EQ(IPC_OK, OneResult(id).iParam0);
  Locked([&] { cam->SetDeviceMsgPushEnabled(0); });
  // The request function makes it for the cloud list; the camera is local.
  auto* get = new IPCAPPDEVMESSAGEPUSHTASK(&id, ctx.get(), cam, IPC_LIST_LOCAL, 0);
  get->channelIndexes[0] = -1;
  get->channelCount = 1;
  get->SetOutQueue(ctx->GetAppOutQueue(1));
  ASSERT_EQ(IPC_OK, ctx->PostTask(get, 1));
  m = InternalResult(id);
  EXPECT_EQ("Success", TextOf(m));
  EXPECT_EQ("{\"method\":\"get\",\"msg_push\":{\"name\":[\"chn1_msg_push_info\"]}}",
            LastBody());
  EXPECT_EQ(IPC_OK, m.iParam0);
  Locked([&] { EXPECT_EQ(1, cam->GetDeviceMsgPushEnabled()); });
  const int32_t none[1] = {1};
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqSetMessagePushList(&id, &kEventCam, none, none, 258, 0, nullptr));
}

// Without a sound or light linkage the camera has only its alarm plan:
// the enables task reads it and ends there.
TEST_F(AlarmEventTasksEndToEnd, APlanWithoutLinkageEndsTheEnablesRead) {
  Locked([&] {
    QZWPlan_s none[IPC_PLAN_PERIODS] = {};
    cam->SetAlarmPlan(0, none, 0);
  });
  ReadEnables();
  EXPECT_EQ(1u, BodiesWith("\"method\"").size());
  EXPECT_EQ("{\"method\":\"get\",\"msg_alarm_plan\":{\"name\":[\"chn1_msg_alarm_plan\"]}}", LastBody());
}

// With a sound linkage the camera's arming schedules are read, then the
// notify lists of the kinds its linkage names, into their records.
TEST_F(AlarmEventTasksEndToEnd, ALinkageReadsTheSchedulesThenTheLinkedKindsNotifyLists) {
  LinkageCapabilityInfo linkage = {0x1, 0, 0};
  Locked([&] {
    cam->GetOwnModuleSpec()->msg_alarm_separate_list = 1;
    cam->SetLinkageCapability(&linkage);
    MotionDetectionConfig* m = cam->GetMotionDetection();
    m->notifyBits = 7, m->soundAlarmEnabled = 7, m->lightAlarmEnabled = 7, m->soundAlarmType = 7;
  });
  ReadEnables();
  EXPECT_EQ(1u, BodiesWith("arming_schedule_sound").size());
  EXPECT_EQ("{\"method\":\"get\",\"motion_detection\":{\"name\":[\"motion_notif_list\"]}}", LastBody());
  Locked([&] {
    MotionDetectionConfig* d = cam->GetMotionDetection();
    // The stand-in's motion list: push on, light on, the siren as an
    // earlier set of this suite may have left it; its alarm sound was not
    // asked and keeps its value.
    EXPECT_EQ(1, d->notifyBits);
    EXPECT_NE(7, d->soundAlarmEnabled);
    EXPECT_EQ(1, d->lightAlarmEnabled);
    EXPECT_EQ(7, d->soundAlarmType);
    cam->GetOwnModuleSpec()->msg_alarm_separate_list = 0;
  });
}

// The push plan and the notify list of the kind the camera pushes; the
// binding query of the message-alarm service has no service here and does
// not fail the task.
TEST_F(AlarmEventTasksEndToEnd, PushInfosReadThePlanAndThePushedKindsLists) {
  SmartMsgPushCapabilityInfo push = {};
  push.kinds[0] = 1;
  Locked([&] {
    cam->SetSmartMsgPushCapability(&push);
    cam->GetMotionDetection()->lightAlarmEnabled = 7;
  });
  Mark();
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqGetMsgPushInfos(&id, &kEventCam));
  QZMESSAGE m = OneResult(id);
  EXPECT_EQ(IPC_OK, m.iParam0);
  EXPECT_EQ("Success", TextOf(m));
  std::vector<std::string> gets = BodiesWith("msg_push_plan");
  ASSERT_EQ(1u, gets.size());
  EXPECT_EQ("{\"method\":\"get\",\"msg_push_plan\":{\"name\":[\"chn1_msg_push_plan\"]},"
            "\"motion_detection\":{\"name\":[\"motion_notif_list\"]}}",
            gets[0]);
  Locked([&] { EXPECT_EQ(1, cam->GetMotionDetection()->lightAlarmEnabled); });
}

TEST_F(AlarmEventTasksEndToEnd, RefusalErrorExpiryAndAnUnlistedDevice) {
  uint32_t id = 0;
  // A play count the schema does not take: nothing sent, the model kept.
  Mark();
  ASSERT_EQ(IPC_OK, ctx->DevReqSetSmartEventAlarmAudioTypeOrPlayTimes(&id, &kEventCam, 2, 0, 0, 9));
  QZMESSAGE m = OneResult(id);
  EXPECT_EQ(IPC_ERR, m.iParam0);
  EXPECT_EQ("Failed", TextOf(m));
  EXPECT_TRUE(BodiesWith("intrusion_detection").empty());

  ASSERT_TRUE(peer->SetFaults(R"([{"device": "cam", "kind": "code", "code": -1, "match": "motion_notif_list"}])"));
  ASSERT_EQ(IPC_OK, ctx->DevReqSetDeviceEventAlarmEnabled(&id, &kEventCam, 1, 1, 0));
  m = OneResult(id);
  EXPECT_EQ(IPC_ERR_SERVER, m.iParam0);
  EXPECT_EQ(0x05050505, Word(0, ALARM_EVENT_WORD_EVENT_SOUND));

  ASSERT_TRUE(peer->SetFaults(R"([{"device": "cam", "kind": "session_expired", "match": "video_message"}])"));
  Mark();
  ASSERT_EQ(IPC_OK, ctx->DevReqSetVideoMsgSwitch(&id, &kEventCam, 1));
  m = OneResult(id);
  EXPECT_EQ(IPC_OK, m.iParam0);
  EXPECT_EQ(2u, BodiesWith("video_message").size());
  EXPECT_FALSE(BodiesWith("\"login\"").empty());

  const IPCDeviceId gone{0x50C7BF0000FF, IPC_LIST_LOCAL, -1};
  EXPECT_EQ(IPC_ERR_NO_DEVICE, ctx->DevReqSetVideoMsgSwitch(&id, &gone, 1));
  EXPECT_EQ(IPC_ERR_NO_DEVICE, ctx->DevReqGetMsgPushInfos(&id, &gone));
  EXPECT_EQ(IPC_ERR_NO_DEVICE, ctx->DevReqGetMsgAlarmPlanAndEventEnables(&id, &gone, -1));
}

}  // namespace alarm_event_tasks_test
