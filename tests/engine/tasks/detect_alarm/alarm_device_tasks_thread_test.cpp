// orvex-test-label: tsan
// The channel alarm tasks end to end through the started app context
// against the stand-in device: each set reaches the device as its body,
// changes the device's document (read back by the plan get) and only the
// fields it sent in the model; the manual alarm's countdown; the device's
// refusal, an expired session (one re-login, then the resend), no answer
// on the engine's clock and a device that is not listed. One result each.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/device/ipc_device_capability_table.h"
#include "engine/requests/detect_alarm/qzwcommhlipc_alarm_records.h"
#include "engine/tasks/detect_alarm/ipc_alarm_device_tasks.h"
#include "engine/tasks/detect_alarm/ipc_detect_settings_tasks.h"
#include "tests/engine/tasks/detect_alarm/alarm_e2e_kit.h"

namespace alarm_device_tasks_test {

const int64_t kCamId = 0x50C7BF0000A2;
const IPCDeviceId kCam{kCamId, IPC_LIST_LOCAL, -1};

class AlarmTasksEndToEnd : public alarmkit::CameraSuite {
 protected:
  void SetUp() override {
    StartCamera(kCam);
    // A record the tasks must change only where they were asked to.
    MsgAlarmInfo start = {5, 5, 5, 5, 5, 5};
    Locked([&] { cam->SetDeviceAlarmInfo(&start); });
  }
  std::string Alarm() {
    MsgAlarmInfo a;
    Locked([&] { memcpy(&a, cam->GetDeviceAlarmInfo(), sizeof(a)); });
    char text[64];
    snprintf(text, sizeof(text), "%d,%d,%d,%d,%d,%d", a.enabled, a.alarmType, a.alarmMode, a.lightType,
             a.soundAlarmEnabled, a.lightAlarmEnabled);
    return text;
  }
};

TEST_F(AlarmTasksEndToEnd, EachSetReachesTheDeviceAndChangesOnlyWhatItSent) {
  struct Case {
    const char* name;
    std::function<int32_t(IPCAPPCONTEXT*, uint32_t*)> post;
    const char* body;
    const char* text;
    const char* alarm;
  } cases[] = {
      {"alarm switch", [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqSetDeviceAlarmEnabled(id, &kCam, 1); },
       "{\"method\":\"set\",\"msg_alarm\":{\"chn1_msg_alarm_info\":{\"enabled\":\"on\"}}}",
       "Set the device alarm successfully.", "1,5,5,5,5,5"},
      {"light switch only",
       [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqSetMsgAlarm(id, &kCam, 0, 1, 1, 0); },
       "{\"method\":\"set\",\"msg_alarm\":{\"chn1_msg_alarm_info\":{\"light_alarm_enabled\":\"off\"}}}", "Success",
       "1,5,5,5,5,0"},
      {"siren and light of a camera with both linkages",
       [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqSetMsgAlarmSeparateMode(id, &kCam, 1, 0); },
       "{\"method\":\"set\",\"msg_alarm\":{\"chn1_msg_alarm_info\":{\"sound_alarm_enabled\":\"on\","
       "\"light_alarm_enabled\":\"off\"}}}",
       "Success", "1,5,5,5,1,0"},
  };
  Locked([&] { cam->GetOwnModuleSpec()->msg_alarm_separate_list = IPC_ALARM_LIST_SOUND | IPC_ALARM_LIST_LIGHT; });
  for (const auto& c : cases) {
    uint32_t id = 0;
    ASSERT_EQ(IPC_OK, c.post(ctx.get(), &id)) << c.name;
    QZMESSAGE m = OneResult(id);
    EXPECT_EQ(IPC_OK, m.iParam0) << c.name;
    EXPECT_EQ(c.text, TextOf(m)) << c.name;
    EXPECT_EQ(c.body, LastBody()) << c.name;
    EXPECT_EQ(c.alarm, Alarm()) << c.name;
  }
}

TEST_F(AlarmTasksEndToEnd, APlanSetIsReadBackFromTheDevice) {
  QZWPlan_s plans[2] = {{8, 0, 12, 0, 1}, {13, 30, 18, 0, 0}};
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqSetDeviceAlarmPlan(&id, &kCam, 1, plans, 2));
  QZMESSAGE m = OneResult(id);
  ASSERT_EQ(IPC_OK, m.iParam0);
  EXPECT_EQ("Set camera alarming schedule successfully.", TextOf(m));
  Locked([&] {
    QZWPlan_s none[IPC_PLAN_PERIODS] = {};
    cam->SetAlarmPlan(0, none, 0);
  });
  ASSERT_EQ(IPC_OK, ctx->PostTask(new IPCAPPDEVGETALARMPLANTASK(&id, ctx.get(), kCam, 1), 0));
  m = OneResult(id);
  EXPECT_EQ(IPC_OK, m.iParam0);
  EXPECT_EQ("Successfully get the camera alarming schedule.", TextOf(m));
  EXPECT_EQ("{\"method\":\"get\",\"msg_alarm_plan\":{\"name\":[\"chn1_msg_alarm_plan\"]}}", LastBody());
  Locked([&] {
    EXPECT_EQ(1, cam->GetAlarmPlanEnabled());
    EXPECT_EQ(8, cam->GetAlarmPlan()[0].startHour);
    // The second item's value is 0: read, not counted, so not kept.
    EXPECT_EQ(1, cam->GetDeviceConfig()->alarmPlanCount);
  });
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqSetDeviceAlarmPlan(&id, &kCam, 1, plans, IPC_PLAN_PERIODS + 1));
}

// The camera announces no sound alarm: a set that would write no field is
// not sent (its empty body would clear the device's alarm modes), the task
// fails and the model keeps its sound.
TEST_F(AlarmTasksEndToEnd, ASetWithNothingToWriteIsNotSent) {
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqSetDeviceAlarmModeOrSoundType(&id, &kCam, 0, 2));
  QZMESSAGE m = OneResult(id);
  EXPECT_EQ(IPC_ERR, m.iParam0);
  EXPECT_EQ("Failed to set device alarm.", TextOf(m));
  EXPECT_TRUE(BodiesWith("msg_alarm").empty());
  EXPECT_EQ("5,5,5,5,5,5", Alarm());
}

TEST_F(AlarmTasksEndToEnd, AnArmingScheduleFromSegmentsReachesTheKindsModule) {
  ScheduleSecondsSegment segments[2] = {{0, 8 * 3600, 86399, 1, 0}, {0, 0, 1800, 6, 0}};
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqSetAlarmingScheduleBeans(&id, &kCam, 0, 5, 2, segments));
  QZMESSAGE m = OneResult(id);
  EXPECT_EQ(IPC_OK, m.iParam0);
  EXPECT_EQ("Success", TextOf(m));
  std::string body = LastBody();
  EXPECT_NE(std::string::npos, body.find("\"regionentrance_detection\":{\"arming_schedule\":{"
                                         "\"sunday\":\"%5b%220000-0000%22%5d\",\"monday\":\"%5b%220800-2400%22%5d\""))
      << body;
  EXPECT_NE(std::string::npos, body.find("\"saturday\":\"%5b%220000-0030%22%5d\"")) << body;
  segments[1].weekday = 7;
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqSetAlarmingScheduleBeans(&id, &kCam, 0, 5, 2, segments));
  // The channel alarm of a camera without a sound or light linkage has no
  // schedule to write: nothing is sent.
  segments[1].weekday = 6;
  Mark();
  ASSERT_EQ(IPC_OK, ctx->DevReqSetAlarmingScheduleBeans(&id, &kCam, 1, 0, 2, segments));
  EXPECT_EQ(IPC_ERR, OneResult(id).iParam0);
  EXPECT_TRUE(BodiesWith("msg_alarm_plan").empty());
}

// The channel alarm's week, once the device took it, is the model's too:
// a camera with both linkages gets it as its sound and its light schedule.
TEST_F(AlarmTasksEndToEnd, TheChannelAlarmsScheduleTheDeviceTookIsKeptInTheModel) {
  Locked([&] {
    cam->GetOwnModuleSpec()->msg_alarm_separate_list = IPC_ALARM_LIST_SOUND | IPC_ALARM_LIST_LIGHT;
    memset(cam->GetMsgAlarmSoundSchedule(), 0, sizeof(DaySchedule) * IPC_WEEK_DAYS);
    memset(cam->GetMsgAlarmLightSchedule(), 0, sizeof(DaySchedule) * IPC_WEEK_DAYS);
  });
  ScheduleSecondsSegment monday = {0, 8 * 3600, 12 * 3600, 1, 0};
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqSetAlarmingScheduleBeans(&id, &kCam, 1, 0, 1, &monday));
  QZMESSAGE m = OneResult(id);
  EXPECT_EQ(IPC_OK, m.iParam0);
  EXPECT_EQ("Success", TextOf(m));
  std::vector<std::string> sets = BodiesWith("msg_alarm_plan");
  ASSERT_EQ(1u, sets.size());
  EXPECT_NE(std::string::npos, sets[0].find("\"arming_schedule_sound\":{")) << sets[0];
  EXPECT_NE(std::string::npos, sets[0].find("\"arming_schedule_light\":{")) << sets[0];
  Locked([&] {
    for (DaySchedule* week : {cam->GetMsgAlarmSoundSchedule(), cam->GetMsgAlarmLightSchedule()}) {
      EXPECT_EQ(0, week[0].count);
      ASSERT_EQ(1, week[1].count);
      EXPECT_EQ(8, week[1].windows[0].startHour);
      EXPECT_EQ(0, week[1].windows[0].startMinute);
      EXPECT_EQ(12, week[1].windows[0].endHour);
      EXPECT_EQ(0, week[1].windows[0].endMinute);
    }
  });
}

TEST_F(AlarmTasksEndToEnd, ADetectionsSwitchesChangeOnlyWhereTheDeviceHasThem) {
  // The camera's linkage has people's event bit for the siren only.
  LinkageCapabilityInfo linkage = {0x20000, 0, 0x20000};
  Locked([&] {
    cam->SetLinkageCapability(&linkage);
    IPCDetectionAlarm* a = cam->GetDetectionAlarm(3);
    a->notifyBits = 7, a->soundAlarmEnabled = 7, a->lightAlarmEnabled = 7;
  });
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqSetSmartEventAlarmMode(&id, &kCam, 3, 1, 1));
  QZMESSAGE m = OneResult(id);
  EXPECT_EQ(IPC_OK, m.iParam0);
  EXPECT_EQ("{\"method\":\"set\",\"people_detection\":{\"notify_list\":{\"sound_alarm_enabled\":\"on\"}}}", LastBody());
  ASSERT_EQ(IPC_OK, ctx->DevReqSetMsgPushEventTypeSwitch(&id, &kCam, 0, 3));
  m = OneResult(id);
  EXPECT_EQ(IPC_OK, m.iParam0);
  EXPECT_EQ("Set the switch for event type of notificiation successfully.", TextOf(m));
  EXPECT_EQ("{\"method\":\"set\",\"people_detection\":{\"notify_list\":{\"msg_push_enabled\":\"off\"}}}", LastBody());
  Locked([&] {
    IPCDetectionAlarm* a = cam->GetDetectionAlarm(3);
    EXPECT_EQ(0, a->notifyBits);
    EXPECT_EQ(1, a->soundAlarmEnabled);
    EXPECT_EQ(7, a->lightAlarmEnabled);
  });
  // Loitering has no push bit and no push flag: refused, nothing sent.
  Mark();
  ASSERT_EQ(IPC_OK, ctx->DevReqSetMsgPushEventTypeSwitch(&id, &kCam, 1, 7));
  m = OneResult(id);
  EXPECT_EQ(IPC_ERR, m.iParam0);
  EXPECT_EQ("Failed to set the switch for event type of notificiation.", TextOf(m));
  EXPECT_TRUE(BodiesWith("loitering").empty());
}

TEST_F(AlarmTasksEndToEnd, StartingTheManualAlarmCarriesItsCountdown) {
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqDoManualAlarm(&id, &kCam, 0));
  QZMESSAGE m = OneResult(id);
  EXPECT_EQ(IPC_OK, m.iParam0);
  // The value takes the message's value word (the text is not carried then).
  EXPECT_EQ(30, m.iParam1);
  EXPECT_EQ("{\"method\":\"do\",\"msg_alarm\":{\"manual_msg_alarm\":{\"action\":\"0\"}}}", LastBody());
}

TEST_F(AlarmTasksEndToEnd, RefusalExpiryTimeOutAndAnUnlistedDevice) {
  uint32_t id = 0;
  ASSERT_TRUE(peer->SetFaults(R"([{"device": "cam", "kind": "code", "code": -1, "match": "msg_alarm"}])"));
  ASSERT_EQ(IPC_OK, ctx->DevReqSetDeviceAlarmEnabled(&id, &kCam, 1));
  QZMESSAGE m = OneResult(id);
  EXPECT_EQ(IPC_ERR_SERVER, m.iParam0);
  EXPECT_EQ("Operation failed. Please try again later.", TextOf(m));
  EXPECT_EQ("5,5,5,5,5,5", Alarm());

  // An expired session: one login, then the set goes again and is taken.
  ASSERT_TRUE(peer->SetFaults(R"([{"device": "cam", "kind": "session_expired", "match": "msg_alarm"}])"));
  Mark();
  ASSERT_EQ(IPC_OK, ctx->DevReqSetDeviceAlarmEnabled(&id, &kCam, 1));
  m = OneResult(id);
  EXPECT_EQ(IPC_OK, m.iParam0);
  EXPECT_EQ("1,5,5,5,5,5", Alarm());
  EXPECT_EQ(2u, BodiesWith("msg_alarm").size());
  EXPECT_FALSE(BodiesWith("\"login\"").empty());  // the challenge, then the login

  ASSERT_TRUE(peer->SetFaults(R"([{"device": "cam", "kind": "no_answer", "times": 0, "match": "msg_alarm"}])"));
  PlatClockSetManual(1);
  ASSERT_EQ(IPC_OK, ctx->DevReqSetDeviceAlarmEnabled(&id, &kCam, 0));
  RunClockUntilResult(id);
  m = OneResult(id);
  EXPECT_EQ(IPC_ERR_TIMEOUT, m.iParam0);
  EXPECT_EQ("Timeout: set device alarm.", TextOf(m));
  EXPECT_EQ("1,5,5,5,5,5", Alarm());

  IPCDeviceId gone{kCamId + 1, IPC_LIST_LOCAL, -1};
  EXPECT_EQ(IPC_ERR_NO_DEVICE, ctx->DevReqSetDeviceAlarmEnabled(&id, &gone, 1));
}

}  // namespace alarm_device_tasks_test
