// orvex-test-label: tsan
// The detection tasks end to end through the started app context against
// the stand-in camera: every kind switched on and read back into the
// model, areas and rectangles replaced and read back, a sensitivity set,
// and the ways a task fails (a refused value, the device's refusal, an
// expired session with its one re-login, no answer on the engine's clock,
// a device no longer in its list), each task with exactly one result.
#include <gtest/gtest.h>
#include <string.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/detect_alarm/detect_kinds_table.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/tasks/detect_alarm/ipc_detect_settings_tasks.h"
#include "platform/plat_clock.h"
#include "tests/engine/tasks/engine_test_kit.h"
#include "tests/kit/eventually.h"
#include "tests/kit/peers/device_peer.h"

namespace detect_settings_test {

const char kPassword[] = "Cam-pass-1";
const int64_t kCamId = 0x50C7BF000002;
const DeviceRef kCam{kCamId, IPC_LIST_LOCAL, -1};

class DetectSettingsEndToEnd : public taskkit::StartedEngine {
 protected:
  static void SetUpTestSuite() { peer_.Start({{"cam", "camera.json"}}); }
  static void TearDownTestSuite() { peer_.Stop(); }
  void SetUp() override {
    // The fatal check ends SetUp here when the device did not start, so the test body is skipped
    // and the peer's own error is shown.
    ASSERT_TRUE(peer_.Started()) << peer_.Error();
    StartedEngine::SetUp();
    // Faults live in the peer, which outlives a test; without this reset a fault left by one test
    // could hit the login of the next.
    ASSERT_TRUE(peer_->SetFaults("[]"));
    cam = taskkit::ListServedDevice(ctx.get(), peer_->Port("cam"), kCam, 0, kPassword);
    // Every kind can push: the combined get asks for each notify list.
    Locked([](IPCDEVICE* d) {
      // The -1 sets every bit of the last word, so no kind's capability is missing, whichever bit
      // it uses.
      LinkageCapabilityInfo all = {0, 0, -1};
      memcpy(d->GetSettings()->linkageCapability, &all, sizeof(all));
      return 0;
    });
    uint32_t id = 0;
    // The login is waited for here, so its requests are already recorded when a test takes its
    // starting count and do not mix with the test's own.
    ASSERT_EQ(IPC_OK, ctx->DevReqLogin(&id, cam, IPC_LIST_LOCAL, "admin", kPassword, 0, 1, 0));
    ASSERT_EQ(IPC_OK, OneResult(id).iParam0);
  }
  void TearDown() override {
    // The clock is process-wide. A test that stops at a failed ASSERT after making it manual never
    // reaches its own reset, so it is put back here for the next one.
    PlatClockSetManual(0);
    // Gives back the device that SetUp obtained; cam must not be used after this.
    IPCDEVICE::Release(cam);
    StartedEngine::TearDown();
  }
  // Runs get on the camera while the list lock is held, because engine threads write the same
  // model. The result is an int32_t, so a bool comes back as 0 or 1, and a get that only writes
  // returns a dummy 0. Checks inside such a get must be EXPECT: the ASSERT macros return void and
  // would not compile there.
  template <typename Get>
  int32_t Locked(Get get) {
    return taskkit::UnderListLock(ctx.get(), cam, get);
  }
  // Motion and tamper keep their switch in records of their own; the other kinds share the
  // detection alarm record looked up by kind.
  int32_t Enabled(int kind) {
    return Locked([kind](IPCDEVICE* d) {
      if (kind == DETECT_MOTION) return d->GetMotionDetection()->enabled;
      if (kind == DETECT_TAMPER) return d->GetTamperDetection()->enabled;
      return d->GetDetectionAlarm(kind)->enabled;
    });
  }
  // Writes the model only and sends nothing, so a test can make the model differ from the device.
  // The choice of record must match Enabled.
  void SetEnabledInModel(int kind, int32_t v) {
    Locked([kind, v](IPCDEVICE* d) {
      if (kind == DETECT_MOTION) d->GetMotionDetection()->enabled = v;
      else if (kind == DETECT_TAMPER) d->GetTamperDetection()->enabled = v;
      else d->GetDetectionAlarm(kind)->enabled = v;
      return 0;
    });
  }
  // Posts with post, waits for its one result: the code, with the text.
  template <typename Post>
  int32_t Run(Post post, std::string* text = nullptr) {
    uint32_t id = 0;
    int32_t r = post(&id);
    // A call refused at once hands back its code without waiting for a result and leaves text as
    // it was. The caller gets one code either way, so only the text can tell a refusal by the call
    // from a failure posted by the task.
    if (r != IPC_OK) return r;
    QZMESSAGE m = OneResult(id);
    if (text != nullptr) *text = TextOf(m);
    return m.iParam0;
  }
  // Counts everything the camera received, logins included, so tests compare it with a count taken
  // earlier and not with zero.
  size_t Seen() { return peer_->RequestsOf("cam").size(); }
  // Reads one kind's settings from the device into the model and waits for the end, so the model
  // can be checked right after it.
  int32_t Load(int kind) {
    return Run([&](uint32_t* id) { return ctx->DevReqGetDetectionInfos(id, kCam, kind); });
  }

  inline static kit::SuitePeer peer_;
  IPCDEVICE* cam = nullptr;
};


TEST_F(DetectSettingsEndToEnd, EveryKindIsSwitchedOnAndReadBack) {
  for (int kind = 0; kind < DETECT_KIND_COUNT; ++kind) {
    const DetectKindRow* k = DetectKindOf(kind);
    std::string text;
    // ASSERT stops the loop at the first kind whose task fails, while the EXPECT checks let the
    // remaining kinds run.
    ASSERT_EQ(IPC_OK, Run([&](uint32_t* id) { return ctx->DevReqSetDetectionSwitch(id, kind, 1, kCam); }, &text))
        << k->name;
    EXPECT_EQ("Success", text) << k->name;
    // Checked before any load: the set task itself must have written the model.
    EXPECT_EQ(1, Enabled(kind)) << k->name;
    // The model forgets it; the device's document has it.
    SetEnabledInModel(kind, 0);
    ASSERT_EQ(IPC_OK, Load(kind)) << k->name;
    EXPECT_EQ(1, Enabled(kind)) << k->name;
  }
}

TEST_F(DetectSettingsEndToEnd, TheLoadReadsRegionsNotifyListAndSensitivity) {
  // Each load is waited for before the next, and all the values are then compared under one lock.
  ASSERT_EQ(IPC_OK, Load(DETECT_LOITERING));
  ASSERT_EQ(IPC_OK, Load(DETECT_LINE_CROSSING));
  ASSERT_EQ(IPC_OK, Load(DETECT_MOTION));
  ASSERT_EQ(IPC_OK, Load(DETECT_CRY));
  Locked([](IPCDEVICE* d) {
    const DetectionConfig* l = d->GetDetectionConfig(DETECT_LOITERING);
    EXPECT_EQ(1, l->regionCount);
    // The expected numbers here are those of the served camera document, so a change to that
    // document has to be followed here.
    EXPECT_EQ(7, l->regions[0].threshold);
    EXPECT_EQ(1, l->alarm.notifyBits);  // msg push on
    EXPECT_EQ(1, l->alarm.lightAlarmEnabled);
    EXPECT_EQ(0, l->alarm.soundAlarmEnabled);
    const LineCrossingDetectionConfig* c = d->GetLineCrossingDetection();
    EXPECT_EQ(1, c->lineCount);
    EXPECT_EQ(400, c->lines[0].startX);
    EXPECT_EQ(2, c->lines[0].direction);
    EXPECT_EQ(1, c->lines[0].tail);
    const MotionDetectionConfig* m = d->GetMotionDetection();
    EXPECT_EQ(60, m->digitalSensitivity);
    EXPECT_EQ(1, m->sensitivity);
    EXPECT_EQ(100, m->regions[0].x);
    EXPECT_EQ(49, d->GetDetectionAlarm(DETECT_CRY)->sensitivity);
    return 0;
  });
}

TEST_F(DetectSettingsEndToEnd, AreasOfEveryAreaKindAreReplacedAndReadBack) {
  for (int kind = 0; kind < DETECT_KIND_COUNT; ++kind) {
    const DetectKindRow* k = DetectKindOf(kind);
    IPCRegionEntry r[2];
    // Fields not filled below, such as the tail, go out as zero and not as stack garbage.
    memset(r, 0, sizeof(r));
    for (int i = 0; i < 2; ++i) {
      // The ids are 10 and 11, so the second area read back must carry 11; a swapped or repeated
      // entry would show.
      r[i].id = 10 + i;
      r[i].x1 = 1000 + kind, r[i].y1 = 2, r[i].x2 = 3000, r[i].y2 = 4, r[i].x3 = 5, r[i].y3 = 6000;
      r[i].x4 = 7, r[i].y4 = 8;
      r[i].sensitivity = 70, r[i].threshold = 3, r[i].reserved = 40;
    }
    int32_t code = Run([&](uint32_t* id) { return ctx->DevReqSetSmartDetectRegionInfos(id, kCam, kind, 2, r); });
    // Kinds that do not use polygons must fail, and the loop goes on to the next kind without
    // looking at the model.
    if (k->regions != DETECT_REGIONS_POLYGON) {
      EXPECT_EQ(IPC_ERR, code) << k->name;  // the dispatcher has no builder: nothing sent
      continue;
    }
    ASSERT_EQ(IPC_OK, code) << k->name;
    EXPECT_EQ(2, Locked([kind](IPCDEVICE* d) { return d->GetDetectionConfig(kind)->regionCount; })) << k->name;
    Locked([kind](IPCDEVICE* d) {
      // Empties the model's areas, so the two found after the load can only have come from the
      // device.
      d->SetDetectionRegions(kind, nullptr, 0);
      return 0;
    });
    ASSERT_EQ(IPC_OK, Load(kind)) << k->name;
    Locked([&](IPCDEVICE* d) {
      const DetectionConfig* c = d->GetDetectionConfig(kind);
      EXPECT_EQ(2, c->regionCount) << k->name;
      EXPECT_EQ(11, c->regions[1].id) << k->name;
      EXPECT_EQ(6000, c->regions[1].y3) << k->name;
      return 0;
    });
  }
}

TEST_F(DetectSettingsEndToEnd, MotionRectanglesAreReplacedAndReadBack) {
  // All twelve numbers differ, so a mixed-up field shows: the width checked below is the third
  // number of the third rectangle, 11.
  IPCMotionRegion m[3] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
  ASSERT_EQ(IPC_OK, Run([&](uint32_t* id) { return ctx->DevReqSetMotionDetRegionInfos(id, m, 3, kCam); }));
  Locked([](IPCDEVICE* d) {
    // A null list with count 0 clears the rectangles before the read back.
    d->SetMotionRegions(nullptr, 0);
    return 0;
  });
  ASSERT_EQ(IPC_OK, Load(DETECT_MOTION));
  EXPECT_EQ(3, Locked([](IPCDEVICE* d) { return d->GetMotionDetection()->regionCount; }));
  EXPECT_EQ(11, Locked([](IPCDEVICE* d) { return d->GetMotionDetection()->regions[2].width; }));
}

TEST_F(DetectSettingsEndToEnd, LinesAreReplacedAndReadBack) {
  IPCLineRegion l[2];
  memset(l, 0, sizeof(l));
  // The second line, i = 1, gets id 6 and startX 100 * 2 = 200, the value looked for after the
  // load.
  for (int i = 0; i < 2; ++i) l[i].id = 5 + i, l[i].startX = 100 * (i + 1), l[i].endY = 9, l[i].direction = 1;
  ASSERT_EQ(IPC_OK, Run([&](uint32_t* id) { return ctx->DevReqSetLineCrossingDetectRegionInfos(id, l, 2, kCam); }));
  Locked([](IPCDEVICE* d) {
    d->SetLineCrossingRegions(nullptr, 0);
    return 0;
  });
  ASSERT_EQ(IPC_OK, Load(DETECT_LINE_CROSSING));
  EXPECT_EQ(2, Locked([](IPCDEVICE* d) { return d->GetLineCrossingDetection()->lineCount; }));
  EXPECT_EQ(200, Locked([](IPCDEVICE* d) { return d->GetLineCrossingDetection()->lines[1].startX; }));
  EXPECT_EQ(1, Locked([](IPCDEVICE* d) { return d->GetLineCrossingDetection()->lines[1].direction; }));
}

// The motion load ends with a second module, the device's info, for the
// number of motion rectangles the device keeps: the one combined get.
TEST_F(DetectSettingsEndToEnd, TheMotionLoadAlsoAsksForTheDeviceInfo) {
  // Zeroed first, so the count of 4 found at the end must have been written by this load.
  Locked([](IPCDEVICE* d) { return d->GetMotionDetection()->mdRegNum = 0; });
  const size_t before = Seen();
  ASSERT_EQ(IPC_OK, Load(DETECT_MOTION));
  std::vector<kit::DeviceRequestSeen> seen = peer_->RequestsOf("cam");
  // Exactly one more request: both modules travel together, not in two gets.
  ASSERT_EQ(before + 1, seen.size());
  const std::string& body = seen.back().body;
  // Position 0 means the body starts with the motion module; a missing text would give npos and
  // fail too.
  EXPECT_EQ(0u, body.find("{\"method\":\"get\",\"motion_detection\":")) << body;
  // The last two braces close the info module and the whole request, so nothing follows the
  // device's info.
  EXPECT_NE(std::string::npos, body.find(",\"device_info\":{\"name\":[\"info\"]}}")) << body;
  // The device's info says four rectangles.
  EXPECT_EQ(4, Locked([](IPCDEVICE* d) { return d->GetMotionDetection()->mdRegNum; }));
}

TEST_F(DetectSettingsEndToEnd, TheAlarmReactionsOfMotionGoIntoItsEventAlarmRecord) {
  Locked([](IPCDEVICE* d) {
    // With every byte 0x7f no word is 0 or 1, so a word the task fails to write cannot pass for a
    // read one.
    memset(d->GetEventAlarmInfo(DETECT_MOTION), 0x7f, sizeof(EventAlarmInfo));
    return 0;
  });
  ASSERT_EQ(IPC_OK, Run([&](uint32_t* id) { return ctx->DevReqGetDetectionAlarmInfos(id, kCam, DETECT_MOTION); }));
  // The camera's motion notify list: push on, sound off, light on; its
  // channel alarm: type 0, light type 0, both off.
  EventAlarmInfo words = {};
  Locked([&](IPCDEVICE* d) {
    // Copied out under the lock and compared after it is released.
    words = *d->GetEventAlarmInfo(DETECT_MOTION);
    return 0;
  });
  // The words checked are alarm type (0), channel siren (2), push (4), the kind's siren (6) and
  // the kind's light (7).
  EXPECT_EQ(0, words.words[0]);
  EXPECT_EQ(0, words.words[2]);
  EXPECT_EQ(1, words.words[4]);
  EXPECT_EQ(0, words.words[6]);
  EXPECT_EQ(1, words.words[7]);
}

// Each area kind's load keeps the device's reaction list (push, siren,
// light) and, where the kind has one, its sensitivity.
TEST_F(DetectSettingsEndToEnd, EachKindsLoadKeepsItsReactionListAndSensitivity) {
  // One value in two roles: it fills the fields before each load, so a field left unread fails its
  // check, and it marks table rows without a sensitivity. It must stay a value the device never
  // reports.
  const int32_t kNotRead = -7;
  struct Row {
    int kind;
    int32_t push, sound, light;
    int32_t sensitivity;  // kNotRead: the kind has none
  } rows[] = {
      {DETECT_INTRUSION, 1, 0, 1, kNotRead},        {DETECT_PEOPLE, 1, 0, 1, 33},
      {DETECT_LINE_CROSSING, 1, 0, 1, kNotRead},    {DETECT_REGION_ENTRANCE, 1, 0, 1, kNotRead},
      {DETECT_REGION_EXITING, 1, 0, 1, kNotRead},   {DETECT_LOITERING, 1, 0, 1, kNotRead},
      {DETECT_GATHERING, 0, 1, 0, kNotRead},        {DETECT_FAST_MOVING, 1, 0, 1, kNotRead},
      {DETECT_PARKING, 0, 1, 1, kNotRead},          {DETECT_UNATTENDED_BAGGAGE, 1, 0, 1, kNotRead},
      {DETECT_OBJECT_REMOVE, 1, 0, 1, kNotRead},    {DETECT_ABANDON_AND_TAKEN, 1, 0, 1, kNotRead},
      {DETECT_DEFOCUS, 1, 0, 1, 34},                {DETECT_SCENE_CHANGE, 0, 0, 0, 35},
      {DETECT_AUDIO_EXCEPTION, 1, 0, 1, kNotRead},  {DETECT_FACE, 1, 1, 0, 37},
      {DETECT_VEHICLE, 1, 0, 1, 38},                {DETECT_CRY, 1, 0, 1, 49},
  };
  // Motion and tamper are not among the rows.
  for (const Row& r : rows) {
    Locked([&](IPCDEVICE* d) {
      IPCDetectionAlarm* a = d->GetDetectionAlarm(r.kind);
      a->notifyBits = a->soundAlarmEnabled = a->lightAlarmEnabled = kNotRead;
      a->sensitivity = kNotRead;
      return 0;
    });
    ASSERT_EQ(IPC_OK, Load(r.kind)) << r.kind;
    IPCDetectionAlarm got = {};
    Locked([&](IPCDEVICE* d) {
      got = *d->GetDetectionAlarm(r.kind);
      return 0;
    });
    EXPECT_EQ(r.push, got.notifyBits) << "kind " << r.kind;
    EXPECT_EQ(r.sound, got.soundAlarmEnabled) << "kind " << r.kind;
    EXPECT_EQ(r.light, got.lightAlarmEnabled) << "kind " << r.kind;
    // For a kind without a sensitivity the field is not compared at all.
    if (r.sensitivity != kNotRead) { EXPECT_EQ(r.sensitivity, got.sensitivity) << "kind " << r.kind; }
  }
}

// Each kind's alarm record is the device's reaction list and its channel
// alarm, word for word: alarm type, light type, channel siren, channel
// light, push, record, the kind's siren, the kind's light.
TEST_F(DetectSettingsEndToEnd, EachKindsAlarmRecordIsItsReactionListAndTheChannelAlarm) {
  // Read a row by position: tamper's {0, 0, 0, 0, 1, 0, 0, 1} is push on, record off, siren off
  // and light on, while motion also has record on.
  struct Row {
    int kind;
    int32_t words[8];
  } rows[] = {
      {DETECT_MOTION, {0, 0, 0, 0, 1, 1, 0, 1}},        {DETECT_TAMPER, {0, 0, 0, 0, 1, 0, 0, 1}},
      {DETECT_INTRUSION, {0, 0, 0, 0, 1, 1, 0, 1}},     {DETECT_PEOPLE, {0, 0, 0, 0, 1, 1, 0, 1}},
      {DETECT_LINE_CROSSING, {0, 0, 0, 0, 1, 0, 0, 1}},
  };
  for (const Row& r : rows) {
    Locked([&](IPCDEVICE* d) {
      // Same fill as in the motion test: the many expected zeros prove something only if the
      // record did not start as zero.
      memset(d->GetEventAlarmInfo(r.kind), 0x7f, sizeof(EventAlarmInfo));
      return 0;
    });
    ASSERT_EQ(IPC_OK, Run([&](uint32_t* id) { return ctx->DevReqGetDetectionAlarmInfos(id, kCam, r.kind); }))
        << r.kind;
    EventAlarmInfo got = {};
    Locked([&](IPCDEVICE* d) {
      got = *d->GetEventAlarmInfo(r.kind);
      return 0;
    });
    for (int w = 0; w < 8; ++w) EXPECT_EQ(r.words[w], got.words[w]) << "kind " << r.kind << " word " << w;
  }
}

TEST_F(DetectSettingsEndToEnd, AKindsWeeklyScheduleGoesToItsModule) {
  uint32_t id = 0;
  // Built by hand because the segments must be given to the task between its construction and its
  // posting.
  auto* task = new IPCAPPDevReqSetAlarmingScheduleBeansTask(&id, ctx.get(), kCam, DETECT_INTRUSION, 0);
  // Seconds of the day: 28800 / 3600 = 8 and 43200 / 3600 = 12, with weekday 1, give Monday 08:00
  // to 12:00.
  const ScheduleSecondsSegment monday = {0, 28800, 43200, 1, 0};
  ASSERT_EQ(IPC_OK, task->SetAlarmingSchedule(1, &monday));
  // The schedule has to be complete by now, since an engine thread may run the task as soon as it
  // is posted. The test does not touch the task afterwards.
  ASSERT_EQ(0, ctx->PostTask(task, 0));
  EXPECT_EQ(IPC_OK, OneResult(id).iParam0);
  std::string body = peer_->RequestsOf("cam").back().body;
  EXPECT_NE(std::string::npos, body.find("\"intrusion_detection\":{\"arming_schedule\":"));
  // The day's value is percent-encoded: %5b, %22 and %5d are the bracket, quote and closing
  // bracket around 0800-1200.
  EXPECT_NE(std::string::npos, body.find("\"monday\":\"%5b%220800-1200%22%5d\""));
  // The model keeps the week the device took, and a load reads it back.
  auto monday8to12 = [this] {
    return Locked([](IPCDEVICE* d) {
      // This points into the model, so it is used only inside the lock.
      const DaySchedule* week = d->GetDetectionAlarm(DETECT_INTRUSION)->armingSchedule;
      const QZWSchedule_s& w = week[1].windows[0];
      return week[1].count == 1 && w.startHour == 8 && w.startMinute == 0 && w.endHour == 12 && w.endMinute == 0;
    });
  };
  EXPECT_TRUE(monday8to12());
  Locked([](IPCDEVICE* d) {
    // Clears all days of the week, so the second check depends on the load alone.
    memset(d->GetDetectionAlarm(DETECT_INTRUSION)->armingSchedule, 0, sizeof(DaySchedule) * IPC_WEEK_DAYS);
    return 0;
  });
  ASSERT_EQ(IPC_OK, Load(DETECT_INTRUSION));
  EXPECT_TRUE(monday8to12());
}

TEST_F(DetectSettingsEndToEnd, CallerCountsAboveTheRoomAreRefusedAndNothingIsPosted) {
  // The arrays really hold 5 and 65 entries, so a count accepted by mistake would still read
  // within them.
  IPCRegionEntry r[5] = {};
  IPCMotionRegion m[65] = {};
  uint32_t id = 0;
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqSetSmartDetectRegionInfos(&id, kCam, DETECT_INTRUSION, 5, r));
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqSetMotionDetRegionInfos(&id, m, 65, kCam));
  // Kinds 20 and -1 lie past the two ends of the kinds and are refused by the call itself.
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqSetDetectionSwitch(&id, 20, 1, kCam));
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqGetDetectionInfos(&id, kCam, -1));
  EXPECT_EQ(0, log.Count(id));
}

TEST_F(DetectSettingsEndToEnd, TheCrySensitivityIsSetAndARefusedOneSendsNothing) {
  std::string text;
  ASSERT_EQ(IPC_OK, Run([&](uint32_t* id) { return ctx->DevReqSetDetectionSensitivity(id, DETECT_CRY, 81, kCam); },
                        &text));
  // The sensitivity task uses the motion detection text even for the cry kind.
  EXPECT_EQ("Set motion detection successfully.", text);
  EXPECT_EQ(81, Locked([](IPCDEVICE* d) { return d->GetDetectionAlarm(DETECT_CRY)->sensitivity; }));
  Locked([](IPCDEVICE* d) {
    d->GetDetectionAlarm(DETECT_CRY)->sensitivity = 0;
    return 0;
  });
  ASSERT_EQ(IPC_OK, Load(DETECT_CRY));
  EXPECT_EQ(81, Locked([](IPCDEVICE* d) { return d->GetDetectionAlarm(DETECT_CRY)->sensitivity; }));
  size_t before = Seen();
  // The value 101 is turned down by the task, not by the call: the text changes to the failure
  // text, so a result was posted.
  EXPECT_EQ(IPC_ERR, Run([&](uint32_t* id) { return ctx->DevReqSetDetectionSensitivity(id, DETECT_PEOPLE, 101, kCam); },
                         &text));
  EXPECT_EQ("Failed to set motion detection.", text);
  // Face is refused even at 50, although its load does read a sensitivity.
  EXPECT_EQ(IPC_ERR, Run([&](uint32_t* id) { return ctx->DevReqSetDetectionSensitivity(id, DETECT_FACE, 50, kCam); }));
  EXPECT_EQ(before, Seen());
}

TEST_F(DetectSettingsEndToEnd, TheDevicesRefusalChangesNothing) {
  // The match limits the fault to requests naming the face module, so other traffic is answered as
  // usual.
  ASSERT_TRUE(peer_->SetFaults(R"([{"device": "cam", "kind": "code", "code": -40210, "match": "face_detection"}])"));
  // Starts from off, so a switch wrongly stored after the refusal would show as 1.
  SetEnabledInModel(DETECT_FACE, 0);
  std::string text;
  // The caller gets the engine's general server error, not the device's own number.
  EXPECT_EQ(IPC_ERR_SERVER,
            Run([&](uint32_t* id) { return ctx->DevReqSetDetectionSwitch(id, DETECT_FACE, 1, kCam); }, &text));
  EXPECT_FALSE(text.empty());  // the device's own message for its code
  EXPECT_EQ(0, Enabled(DETECT_FACE));
}

TEST_F(DetectSettingsEndToEnd, AnExpiredSessionLogsInOnceAndTheSetGoesThrough) {
  // Without a times entry the fault strikes once: the repeated set is answered normally.
  ASSERT_TRUE(peer_->SetFaults(R"([{"device": "cam", "kind": "session_expired", "match": "vehicle_detection"}])"));
  SetEnabledInModel(DETECT_VEHICLE, 0);
  size_t before = Seen();
  EXPECT_EQ(IPC_OK, Run([&](uint32_t* id) { return ctx->DevReqSetDetectionSwitch(id, DETECT_VEHICLE, 1, kCam); }));
  EXPECT_EQ(1, Enabled(DETECT_VEHICLE));
  // The set, one login (with its challenge), the set again.
  std::vector<kit::DeviceRequestSeen> seen = peer_->RequestsOf("cam");
  std::string order;
  // Starting at the earlier count leaves out the login made in SetUp.
  for (size_t i = before; i < seen.size(); ++i) {
    bool set = seen[i].body.find("vehicle_detection") != std::string::npos;
    bool login = seen[i].body.find("\"login\"") != std::string::npos;
    // Any request that is neither the set nor a login becomes a question mark and fails the
    // comparison.
    order += set ? "S" : (login ? "L" : "?");
  }
  // The login may take one request or two, but there must be one set before it and one after.
  EXPECT_TRUE(order == "SLLS" || order == "SLS") << order;
}

TEST_F(DetectSettingsEndToEnd, NoAnswerEndsInATimeOutOnTheEnginesClock) {
  ASSERT_TRUE(peer_->SetFaults(R"([{"device": "cam", "kind": "no_answer", "times": 0, "match": "gathering"}])"));
  // Made manual before the post, so the task's time limit runs on a clock that stands still until
  // the test moves it.
  PlatClockSetManual(1);
  uint32_t id = 0;
  size_t before = Seen();
  ASSERT_EQ(IPC_OK, ctx->DevReqSetDetectionSwitch(&id, DETECT_GATHERING, 1, kCam));
  // Waits in real time until the request has reached the device; moving the clock earlier could
  // end the task before anything was sent.
  EXPECT_TRUE(kit::Eventually([&] { return Seen() > before; }, 5000));  // the device holds it
  EXPECT_EQ(0, log.Count(id));
  QZMESSAGE m;
  // Moves the engine's clock on until the result arrives, so the test need not sit through the
  // real time limit.
  ASSERT_TRUE(taskkit::ResultOnceTheClockRunsOut(log, id, &m, 60));
  EXPECT_EQ(IPC_ERR_TIMEOUT, m.iParam0);
  EXPECT_EQ("Set detection event switch timeout", TextOf(m));
  // Counted again after the time-out, to catch a second result for the same task.
  EXPECT_EQ(1, log.Count(id));
  PlatClockSetManual(0);
  ASSERT_TRUE(peer_->SetFaults("[]"));
}

TEST_F(DetectSettingsEndToEnd, ADeviceThatLeftItsListIsNotFoundAndNothingIsSent) {
  // The id next to the camera's was never listed, so the lookup finds nothing, as it would for a
  // device already removed.
  const DeviceRef gone{kCamId + 1, IPC_LIST_LOCAL, -1};
  size_t before = Seen();
  // Kind 2 is a valid kind, so the error can only be about the device.
  EXPECT_EQ(IPC_ERR_NO_DEVICE, Run([&](uint32_t* id) { return ctx->DevReqSetDetectionSwitch(id, 2, 1, gone); }));
  EXPECT_EQ(IPC_ERR_NO_DEVICE, Run([&](uint32_t* id) { return ctx->DevReqGetDetectionInfos(id, gone, 2); }));
  EXPECT_EQ(before, Seen());
}

}  // namespace detect_settings_test
