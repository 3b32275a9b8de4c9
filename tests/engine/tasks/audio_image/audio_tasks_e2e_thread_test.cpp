// orvex-test-label: tsan
// The audio, greeter, ring tone and alarm clock tasks end to end through the
// started app context against the stand-in device: what the device
// received, what the record keeps, and exactly one result with its text for
// each task; a value the schema refuses, the device's refusal, an expired
// session (one re-login and the request sent again), no answer (on the
// engine's clock) and a device that left its list; a recorder's channel
// audio in two requests, and the weather forecast's plan maximum.
#include <gtest/gtest.h>
#include "engine/context/ipc_device_list_context.h"

#include <stdio.h>
#include <string.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"
#include "platform/plat_clock.h"
#include "tests/engine/tasks/engine_test_kit.h"
#include "tests/kit/eventually.h"
#include "tests/kit/peers/device_peer.h"

namespace audio_tasks_e2e_test {

const char kAudioCameraPassword[] = "Cam-pass-1";
const int64_t kAudioCamId = 0x50C7BF0000A1;
// The camera is listed under this key and the requests name it by the same key, so both must stay
// equal for the engine to find the device.
const DeviceRef kAudioCam{kAudioCamId, IPC_LIST_LOCAL, -1};
const int64_t kAudioNvrId = 0x50C7BF0000A2;

class AudioTasksEndToEnd : public taskkit::StartedEngine {
 protected:
  // Runs once, before the first test; the peer is costly enough to share, and the price is that
  // device settings carry over from test to test.
  static void SetUpTestSuite() {
    peer = new kit::DevicePeer();
    peer->AddDevice("cam", "camera.json");
    peer->AddDevice("nvr", "recorder.json");
    ASSERT_TRUE(peer->Start()) << peer->Error();
  }
  static void TearDownTestSuite() {
    delete peer;
    peer = nullptr;
  }
  void SetUp() override {
    StartedEngine::SetUp();
    ASSERT_NE(peer, nullptr);
    // The peer outlives a test, so faults left by a test that stopped at a failed assertion would
    // otherwise act on the next one.
    ASSERT_TRUE(peer->SetFaults("[]"));
    cam = taskkit::ListServedDevice(ctx.get(), peer->Port("cam"), kAudioCam, 0, kAudioCameraPassword);
    uint32_t id = 0;
    // Logging in here keeps the login out of the counts: a test takes Seen afterwards, so the
    // bodies it compares begin with its own request.
    ASSERT_EQ(IPC_OK, ctx->DevReqLogin(&id, cam, IPC_LIST_LOCAL, "admin", kAudioCameraPassword, 0, 1, 0));
    ASSERT_EQ(IPC_OK, OneResult(id).iParam0);
  }
  void TearDown() override {
    // A test that stops halfway may leave the manual clock on. It would stand still for whatever
    // runs next, the engine's shutdown included.
    PlatClockSetManual(0);
    // Gives back the reference ListServedDevice returned in SetUp, while the context that lists
    // the device still exists.
    IPCDEVICE::Release(cam);
    StartedEngine::TearDown();
  }
  // Runs get on the camera under the device-list lock and returns its value. The null pointer in
  // the return type is never used, as decltype evaluates nothing. Since the result is stored
  // before the unlock, get must return something, hence the "return 0" in callers that only check
  // or change. It should return a copy and not a pointer into the record, which could change once
  // the lock is gone.
  template <typename Get>
  auto Locked(Get get) -> decltype(get(static_cast<IPCDEVICE*>(nullptr))) {
    IPCDeviceListContext* list = ctx->GetDeviceListContext();
    // EXPECT and not ASSERT: a failing ASSERT does a bare return, which does not compile in a
    // function that returns a value. The same holds for Run.
    EXPECT_EQ(0, list->Lock());
    auto v = get(cam);
    list->Unlock();
    return v;
  }
  // The camera's request bodies from index from onwards, oldest first. With from equal to Seen()
  // the answer is empty, which is how a test shows that nothing was sent.
  std::vector<std::string> BodiesSince(size_t from) {
    std::vector<std::string> out;
    std::vector<kit::DeviceRequestSeen> seen = peer->RequestsOf("cam");
    for (size_t i = from; i < seen.size(); ++i) out.push_back(seen[i].body);
    return out;
  }
  size_t Seen() { return peer->RequestsOf("cam").size(); }
  // Posts with post, waits for its one result: the code and its text.
  std::pair<int32_t, std::string> Run(const std::function<int32_t(uint32_t*)>& post) {
    uint32_t id = 0;
    EXPECT_EQ(IPC_OK, post(&id));
    QZMESSAGE m = OneResult(id);
    return {m.iParam0, TextOf(m)};
  }
  // The record keeps this block as plain bytes, so it is copied into the typed struct; a cast
  // could break alignment and aliasing rules. Callers hold the list lock, mostly by way of Locked.
  // Speaker and Audio work the same way.
  static AudioChannelConfig Mic(IPCDEVICE* d) {
    AudioChannelConfig c;
    memcpy(&c, d->GetSettings()->micAudioConfig, sizeof(c));
    return c;
  }
  static AudioChannelConfig Speaker(IPCDEVICE* d) {
    AudioChannelConfig c;
    memcpy(&c, d->GetSettings()->speakerAudioConfig, sizeof(c));
    return c;
  }
  static GreeterAudioInfo Audio(IPCDEVICE* d) {
    GreeterAudioInfo a;
    memcpy(&a, d->GetSettings()->greeter.greeterAudio, sizeof(a));
    return a;
  }

  // Static because SetUpTestSuite and TearDownTestSuite are static and run outside any fixture
  // object, while cam below is new for each test.
  static kit::DevicePeer* peer;
  IPCDEVICE* cam = nullptr;
};
kit::DevicePeer* AudioTasksEndToEnd::peer = nullptr;

// The rows run in order against one camera, and some lean on earlier ones: the audio settings read
// expects the volume 30 that the microphone volume row set, the weather read-back expects the city
// set just before it, and the alarm clock change needs the plan list read before it. Moving or
// removing a row can therefore break a later one.
TEST_F(AudioTasksEndToEnd, EachSetReachesTheDeviceAndTheRecordWithOneResult) {
  struct Case {
    const char* name;
    std::function<int32_t(IPCAPPCONTEXT*, uint32_t*)> post;
    // The exact body, byte for byte, so key order and escaping count too: a colon inside a value
    // travels as %3a and a comma as %2c.
    const char* body;
    const char* text;
    // Runs under the list lock after the result has come. Rows that only play a sound change no
    // setting and return true.
    std::function<bool(IPCDEVICE*)> kept;
    const char* then = nullptr;  // a second request the task sends without awaiting it
  } cases[] = {
      {"ring tone",
       [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqSetRingTone(id, &kAudioCam, 2, 40); },
       "{\"method\":\"set\",\"ringtone\":{\"info\":{\"volume\":\"40\",\"selected\":\"2\"}}}", "Success",
       [](IPCDEVICE* d) { return d->GetRingToneSelected() == 2 && d->GetRingToneVolume() == 40; }},
      {"voice control",
       [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqSetVoiceControl(id, &kAudioCam, 1); },
       "{\"method\":\"set\",\"voice_control\":{\"info\":{\"enabled\":\"on\"}}}", "Success",
       [](IPCDEVICE* d) { return d->GetVoiceControlEnabled() == 1; }},
      {"microphone volume",
       [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqSetMicrophoneVolume(id, &kAudioCam, 30); },
       "{\"method\":\"set\",\"audio_config\":{\"microphone\":{\"volume\":\"30\"}}}",
       "Set microphone volume successfully.",
       [](IPCDEVICE* d) { return d->GetAudioCapability()->microphone[AUDIO_CAP_MIC_VOLUME] == 30; }},
      {"speaker volume",
       [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqSetSpeakerVolume(id, &kAudioCam, 40); },
       "{\"method\":\"set\",\"audio_config\":{\"speaker\":{\"volume\":\"40\"}}}",
       "Set speaker volume successfully.",
       [](IPCDEVICE* d) { return d->GetAudioCapability()->speaker[AUDIO_CAP_SPEAKER_VOLUME] == 40; }},
      {"greeter switch",
       [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqSetGreeterCtrl(id, &kAudioCam, 1); },
       "{\"method\":\"set\",\"greeter\":{\"chn1_greeter_ctrl\":{\"enabled\":\"on\"}}}", "Success",
       [](IPCDEVICE* d) { return d->GetSettings()->greeter.greeterEnabled == 1; }},
      {"ring tone test play",
       [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqTestAudio(id, &kAudioCam, 2, 1); },
       "{\"method\":\"do\",\"ringtone\":{\"test_audio\":{\"id\":\"2\",\"force\":\"1\"}}}", "Success",
       [](IPCDEVICE*) { return true; }},
      {"audio settings read",
       [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqGetAudioConfigInfo(id, &kAudioCam); },
       "{\"method\":\"get\",\"audio_config\":{\"name\":[\"speaker\",\"microphone\"]}}",
       "Get audio configuration successfully.",
       [](IPCDEVICE* d) { return Mic(d).encodeType == 5 && Mic(d).volume == 30 && Mic(d).inputDeviceType == 1; }},
      {"screen saver keeps the caller's mode",
       [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqSetScreenSaver(id, &kAudioCam, 0, 1); },
       "{\"method\":\"set\",\"display\":{\"screensaver\":{\"mode\":\"0\",\"enabled\":\"1\"}}}", "Success",
       [](IPCDEVICE* d) {
         // Mode 0 and switch 1 are different on purpose of the check: were the two arguments
         // swapped on the way to the record, both comparisons would fail.
         return d->GetDisplayWord(IPCDEVICE::DISPLAY_SAVER_MODE) == 0 &&
                d->GetDisplayWord(IPCDEVICE::DISPLAY_SAVER_ENABLED) == 1;
       }},
      {"smart awake",
       [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqSetSmartAwake(id, &kAudioCam, 1); },
       "{\"method\":\"set\",\"display\":{\"smart_awake\":{\"enable\":\"on\"}}}", "Success",
       [](IPCDEVICE* d) { return d->GetDisplayWord(IPCDEVICE::DISPLAY_SMART_AWAKE) == 1; }},
      {"screen",
       [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqSetScreenParam(id, &kAudioCam, 65, 1); },
       "{\"method\":\"set\",\"display\":{\"screen\":{\"brightness\":\"65\",\"stretch_mode\":\"1\"}}}",
       "Success", [](IPCDEVICE* d) { return d->GetDisplayWord(IPCDEVICE::DISPLAY_BRIGHTNESS) == 65; }},
      {"weather forecast",
       [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqSetWeatherForecastInfo(id, &kAudioCam, 1, "2643743"); },
       "{\"method\":\"set\",\"weather_forecast\":{\"weather_forecast_info\":{\"enabled\":\"on\","
       "\"city_id\":\"2643743\"}}}",
       "Success", [](IPCDEVICE* d) { return d->GetSettings()->deviceConfig.weatherForecastEnabled == 1; }},
      {"weather forecast read back",
       [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqGetWeatherForecastInfo(id, &kAudioCam); },
       "{\"method\":\"get\",\"weather_forecast\":{\"name\":[\"weather_forecast_info\"]}}", "Success",
       [](IPCDEVICE* d) {
         // The row before sent this city but compared only the switch. Here the device's own
         // answer brings the city back, so the value has made the whole round trip.
         return strcmp(d->GetSettings()->deviceConfig.weatherForecastLocation, "2643743") == 0;
       }},
      {"weather plans",
       [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqGetWeatherForecastPlan(id, &kAudioCam); },
       "{\"method\":\"get\",\"weather_forecast\":{\"table\":[\"plan\"]}}", "Success",
       [](IPCDEVICE* d) { return d->GetSettings()->deviceConfig.weatherForecastPlanCount == 2; }},
      {"weather plans set",
       [](IPCAPPCONTEXT* c, uint32_t* id) {
         WeatherForecastPlanInfo plans[2];
         // Zeroing leaves plans[1].enabled at 0, which is why the expected body has "off" for the
         // second plan while the first, set to 1, has "on".
         memset(plans, 0, sizeof(plans));
         plans[0].enabled = 1;
         snprintf(plans[0].time, sizeof(plans[0].time), "06:45");
         plans[0].type = 1;
         snprintf(plans[1].time, sizeof(plans[1].time), "18:30");
         plans[1].type = 2;
         return c->DevReqSetWeatherForecastPlan(id, &kAudioCam, plans, 2);
       },
       "{\"method\":\"set\",\"weather_forecast\":{\"add_weather_forecast_plans\":{\"plan\":[{\"enabled\":\"on\","
       "\"time\":\"06%3a45\",\"type\":\"1\"},{\"enabled\":\"off\",\"time\":\"18%3a30\",\"type\":\"2\"}]}}}",
       "Success", [](IPCDEVICE* d) {
         // The count alone proves little, as the camera's document already holds two plans. The
         // second plan's time does: it is 18:00 in the document, so 18:30 can only come from this
         // set.
         const IPCDeviceConfig& k = d->GetSettings()->deviceConfig;
         WeatherForecastPlanInfo second;
         memcpy(&second, k.weatherForecastPlan[1].bytes, sizeof(second));
         return k.weatherForecastPlanCount == 2 && strcmp(second.time, "18:30") == 0 && second.type == 2;
       }},
      {"microphone settings",
       [](IPCAPPCONTEXT* c, uint32_t* id) {
         // The codes turn into names on the way out: encodeType 5 becomes "G711ulaw",
         // noiseCancelling 1 becomes "on", and the zeroed mute and echo switches become "off". The
         // input device type is filled in here but is not part of the body sent.
         AudioChannelConfig mic;
         memset(&mic, 0, sizeof(mic));
         mic.encodeType = 5;
         mic.volume = 45;
         mic.inputDeviceType = 1;
         mic.noiseCancelling = 1;
         return c->DevReqSetMicAudioConfigInfo(id, &kAudioCam, &mic);
       },
       "{\"method\":\"set\",\"audio_config\":{\"microphone\":{\"encode_type\":\"G711ulaw\",\"mute\":\"off\","
       "\"volume\":\"45\",\"noise_cancelling\":\"on\",\"echo_cancelling\":\"off\"}}}",
       "Success", [](IPCDEVICE* d) { return Mic(d).volume == 45 && Mic(d).encodeType == 5 && Mic(d).noiseCancelling == 1; }},
      {"speaker settings",
       [](IPCAPPCONTEXT* c, uint32_t* id) {
         // Of the whole struct just mute and volume go out for a speaker; the fields left at zero
         // do not appear in the body.
         AudioChannelConfig speaker;
         memset(&speaker, 0, sizeof(speaker));
         speaker.mute = 1;
         speaker.volume = 35;
         return c->DevReqSetSpeakerAudioConfigInfo(id, &kAudioCam, &speaker);
       },
       "{\"method\":\"set\",\"audio_config\":{\"speaker\":{\"mute\":\"on\",\"volume\":\"35\"}}}", "Success",
       [](IPCDEVICE* d) { return Speaker(d).mute == 1 && Speaker(d).volume == 35; }},
      // Where the volumes go: TheVolumesReadGoToTheAudioCapabilityBlock.
      {"audio volumes read",
       [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqGetAudioConfigVolume(id, &kAudioCam); },
       "{\"method\":\"get\",\"audio_config\":{\"name\":[\"speaker\",\"microphone\"]}}",
       "Get audio configuration successfully.", [](IPCDEVICE*) { return true; }},
      {"greeter line",
       [](IPCAPPCONTEXT* c, uint32_t* id) {
         // Order is start x, start y, end x, end y. The four numbers differ, so a mix-up of points
         // or axes shows in the body; the record check then takes the first and the last of them.
         const GreeterLineInfo line{120, 480, 880, 520};
         return c->DevReqSetGreeterLine(id, &kAudioCam, &line);
       },
       "{\"method\":\"set\",\"greeter\":{\"chn1_greeter_line\":{\"start_point_x\":\"120\",\"start_point_y\":\"480\","
       "\"end_point_x\":\"880\",\"end_point_y\":\"520\"}}}",
       "Success", [](IPCDEVICE* d) {
         GreeterLineInfo l;
         memcpy(&l, d->GetSettings()->greeter.greeterLine, sizeof(l));
         return l.startPointX == 120 && l.endPointY == 520;
       }},
      {"greeter mute",
       [](IPCAPPCONTEXT* c, uint32_t* id) {
         const GreeterMuteInfo mute{1, 30, 2};  // the document's own: the greeter load reads it later
         return c->DevReqSetGreeterMute(id, &kAudioCam, &mute);
       },
       "{\"method\":\"set\",\"greeter\":{\"chn1_greeter_mute\":{\"enabled\":\"on\",\"seconds\":\"30\","
       "\"trigger_times\":\"2\"}}}",
       "Success", [](IPCDEVICE* d) {
         GreeterMuteInfo m;
         memcpy(&m, d->GetSettings()->greeter.greeterMute, sizeof(m));
         return m.enabled == 1 && m.seconds == 30 && m.triggerTimes == 2;
       }},
      {"greeter plan",
       [](IPCAPPCONTEXT* c, uint32_t* id) {
         // Start 8:00, end 18:00 and value 1 are packed into one string: two digits each for hour
         // and minute give 0800-1800, then an escaped comma and the value, so "0800-1800%2c1". The
         // separate argument 1 of the call becomes "enabled":"on".
         const GreeterPlanInfo plan{8, 0, 18, 0, 1};  // as the document has it, as above
         return c->DevReqSetGreeterPlan(id, &kAudioCam, &plan, 1);
       },
       "{\"method\":\"set\",\"greeter\":{\"chn1_greeter_plan\":{\"enabled\":\"on\",\"greeter_plan_1\":"
       "\"0800-1800%2c1\"}}}",
       "Success", [](IPCDEVICE* d) {
         GreeterPlanInfo p;
         memcpy(&p, d->GetSettings()->greeter.greeterPlan, sizeof(p));
         return p.startHour == 8 && p.endHour == 18 && p.planValue == 1;
       }},
      // The new volume is played at once, without an id: only "force".
      {"greeter volume",
       [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqSetGreeterVolume(id, &kAudioCam, 65); },
       "{\"method\":\"set\",\"greeter\":{\"chn1_greeter_audio\":{\"enter_volume\":\"65\",\"leave_volume\":\"65\"}}}",
       "Success", [](IPCDEVICE* d) { return Audio(d).enterVolume == 65 && Audio(d).leaveVolume == 65; },
       "{\"method\":\"do\",\"greeter\":{\"test_audio\":{\"force\":\"1\"}}}"},
      {"greeter test play",
       [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqTestGreeterAudio(id, 4200, 0, &kAudioCam); },
       "{\"method\":\"do\",\"greeter\":{\"test_audio\":{\"id\":\"4200\",\"force\":\"0\"}}}", "Success",
       [](IPCDEVICE*) { return true; }},
      {"alarm sound test play",
       [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqTestUserDefAudioAlarm(id, &kAudioCam, 3, 1); },
       "{\"method\":\"do\",\"usr_def_audio_alarm\":{\"test_audio\":{\"id\":\"3\",\"force\":\"1\"}}}", "Success",
       [](IPCDEVICE*) { return true; }},
      {"alarm clock plans read",
       [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqGetAudioAlarmClockPlanList(id, &kAudioCam); },
       "{\"method\":\"get\",\"audio_alarm_clock\":{\"table\":[\"plan\"]}}", "Success",
       [](IPCDEVICE* d) { return d->GetAudioAlarmClockPlanList()->Count() == 2; }},
      {"alarm clock plan changed",
       [](IPCAPPCONTEXT* c, uint32_t* id) {
         QZWAudioAlarmClockPlan_s plan;
         memset(&plan, 0, sizeof(plan));
         plan.enabled = 1;
         // The number picks the section, "plan_2", and is not repeated among the fields inside it.
         plan.planNumber = 2;
         snprintf(plan.time, sizeof(plan.time), "20:15");
         snprintf(plan.audioLibId, sizeof(plan.audioLibId), "1,4098");
         snprintf(plan.comment, sizeof(plan.comment), "late");
         return c->DevReqModifyAudioAlarmClockPlan(id, &kAudioCam, &plan);
       },
       "{\"method\":\"set\",\"audio_alarm_clock\":{\"plan_2\":{\"enabled\":\"on\",\"time\":\"20%3a15\","
       "\"audio_lib_id\":\"1%2c4098\",\"comment\":\"late\"}}}",
       "Success", [](IPCDEVICE* d) {
         // Looks the plan up by its number, since a position in the list need not match it. A list
         // without plan 2 fails the row instead of passing unnoticed.
         QZArrayList<QZWAudioAlarmClockPlan_s>* l = d->GetAudioAlarmClockPlanList();
         for (int32_t i = 0; i < l->Count(); ++i) {
           if (l->Get(i)->planNumber == 2) return l->Get(i)->enabled == 1 && strcmp(l->Get(i)->time, "20:15") == 0;
         }
         return false;
       }},
  };
  for (const Case& c : cases) {
    // Taken before the post; taken later, it could already include the row's own request.
    size_t from = Seen();
    std::pair<int32_t, std::string> r = Run([&](uint32_t* id) { return c.post(ctx.get(), id); });
    EXPECT_EQ(IPC_OK, r.first) << c.name;
    EXPECT_EQ(c.text, r.second) << c.name;
    const size_t sent = c.then != nullptr ? 2u : 1u;
    // The task ends without waiting for its second request, so that one may reach the device after
    // the result. Without this wait the count below would depend on timing. The return value can
    // be dropped, because the count reports a request that never came.
    if (c.then != nullptr) kit::Eventually([&] { return BodiesSince(from).size() >= sent; }, 10000);
    std::vector<std::string> bodies = BodiesSince(from);
    // Checks for surplus requests as well as absent ones, and stops the test before bodies[0] or
    // bodies[1] could be read past the end.
    ASSERT_EQ(sent, bodies.size()) << c.name;
    EXPECT_TRUE(bodies[0] == c.body) << c.name;
    if (c.then != nullptr) { EXPECT_TRUE(bodies[1] == c.then) << c.name; }
    EXPECT_TRUE(Locked([&](IPCDEVICE* d) { return c.kept(d); })) << c.name;
  }
}

// The volume read keeps the two volumes in the audio capability block,
// the words the volume controls of the two sides are drawn from.
TEST_F(AudioTasksEndToEnd, TheVolumesReadGoToTheAudioCapabilityBlock) {
  // A fixed reply stands in for the device's stored values, so the test does not depend on volumes
  // set by other tests. The two volumes differ, 45 for the microphone and 35 for the speaker, so
  // storing them on the wrong sides would be noticed.
  ASSERT_TRUE(peer->SetFaults(R"([{"device": "cam", "kind": "reply", "match": "audio_config", "reply": {"error_code": 0,
      "audio_config": {"speaker": {"mute": "off", "volume": "35"}, "microphone": {"sampling_rate": "8",
      "channels": "1", "encode_type": "G711ulaw", "mute": "off", "volume": "45", "input_device_type": "MicIn",
      "noise_cancelling": "on", "bitrate": "64", "echo_cancelling": "off"}}}}])"));
  std::pair<int32_t, std::string> r = Run([&](uint32_t* id) { return ctx->DevReqGetAudioConfigVolume(id, &kAudioCam); });
  EXPECT_EQ(IPC_OK, r.first);
  EXPECT_EQ("Get audio configuration successfully.", r.second);
  EXPECT_EQ(45, Locked([](IPCDEVICE* d) { return d->GetAudioCapability()->microphone[AUDIO_CAP_MIC_VOLUME]; }));
  EXPECT_EQ(35, Locked([](IPCDEVICE* d) { return d->GetAudioCapability()->speaker[AUDIO_CAP_SPEAKER_VOLUME]; }));
  ASSERT_TRUE(peer->SetFaults("[]"));
}

// Three steps that build on each other: the load fills the file list, a user file then becomes the
// entering greeting, and deleting that file must choose another. The later steps start from the
// ids the load stored.
TEST_F(AudioTasksEndToEnd, TheGreeterLoadRebuildsTheFilesWithTheBuiltInGreetings) {
  // The switch set first comes back with the load: the device kept it.
  ASSERT_EQ(IPC_OK, Run([&](uint32_t* id) { return ctx->DevReqSetGreeterCtrl(id, &kAudioCam, 1); }).first);
  // Clears the switch in the engine's record only and sends nothing. The 1 found after the load
  // must then come from the device's reply and cannot be left over from the set.
  Locked([](IPCDEVICE* d) {
    d->SetGreeterEnabled(0);
    return 0;
  });
  size_t from = Seen();
  std::pair<int32_t, std::string> r = Run([&](uint32_t* id) { return ctx->DevReqLoadGreeterConfig(id, &kAudioCam); });
  EXPECT_EQ(IPC_OK, r.first);
  EXPECT_EQ("Success", r.second);
  std::vector<std::string> bodies = BodiesSince(from);
  // The load takes two requests; the second one, which asks for the user's own files, is compared
  // in full.
  ASSERT_EQ(2u, bodies.size());
  EXPECT_TRUE(bodies[1] == "{\"method\":\"get\",\"greeter\":{\"table\":[\"greeter_usr_def\"]}}");
  Locked([](IPCDEVICE* d) {
    const IPCGreeterConfig& g = d->GetSettings()->greeter;
    EXPECT_EQ(1, g.greeterEnabled);
    EXPECT_EQ(1, g.greeterPlanMode);
    GreeterMuteInfo mute;
    memcpy(&mute, g.greeterMute, sizeof(mute));
    EXPECT_EQ(30, mute.seconds);
    GreeterPlanInfo plan;
    memcpy(&plan, g.greeterPlan, sizeof(plan));
    EXPECT_EQ(8, plan.startHour);
    EXPECT_EQ(18, plan.endHour);
    EXPECT_EQ(4096, Audio(d).enterAudioId);
    // Two presets, the nine greetings of the app and the user's one file.
    QZArrayList<QZWGreeterFile_s>* files = d->GetGreeterFileList();
    EXPECT_EQ(12, files->Count());
    // Counts files by kind. Masking with 3 keeps the index within the four slots whatever the kind
    // holds. The expected 9, 1 and 2 add up to the 12 files, so nothing is left for slot 0.
    int kinds[4] = {0, 0, 0, 0};
    for (int i = 0; i < files->Count(); ++i) kinds[files->Get(i)->kind & 3]++;
    EXPECT_EQ(9, kinds[1]);
    EXPECT_EQ(1, kinds[2]);
    EXPECT_EQ(2, kinds[3]);
    return 0;
  });

  // A user's file the list lacks joins it as the new greeting, and is played.
  from = Seen();
  // Only the entering greeting is chosen: the body carries enter_audio_id and no leaving sound,
  // and the record must still have 4097 for leaving afterwards.
  r = Run([&](uint32_t* id) { return ctx->DevReqSetGreeterAudio(id, 0, 8200, -1, &kAudioCam); });
  EXPECT_EQ(IPC_OK, r.first);
  // The play request follows the set without being awaited by the task, so it can arrive after the
  // result and has to be waited for.
  EXPECT_TRUE(kit::Eventually([&] { return BodiesSince(from).size() == 2; }, 10000));
  bodies = BodiesSince(from);
  ASSERT_EQ(2u, bodies.size());
  EXPECT_TRUE(bodies[0] == "{\"method\":\"set\",\"greeter\":{\"chn1_greeter_audio\":{\"enter_audio_id\":\"8200\"}}}");
  EXPECT_TRUE(bodies[1] == "{\"method\":\"do\",\"greeter\":{\"test_audio\":{\"id\":\"8200\",\"force\":\"1\"}}}");
  Locked([](IPCDEVICE* d) {
    EXPECT_EQ(8200, Audio(d).enterAudioId);
    EXPECT_EQ(4097, Audio(d).leaveAudioId);
    // 0 means that the id is taken, so the file has joined the list; after the delete the same
    // call must give 1.
    EXPECT_EQ(0, d->IsGreeterFileIdFree(8200));
    return 0;
  });

  // Deleting the current greeting falls back to the first preset for entering.
  r = Run([&](uint32_t* id) { return ctx->DevReqDeleteGreeterFile(id, &kAudioCam, 8200); });
  EXPECT_EQ(IPC_OK, r.first);
  Locked([](IPCDEVICE* d) {
    EXPECT_EQ(4200, Audio(d).enterAudioId);
    EXPECT_EQ(1, d->IsGreeterFileIdFree(8200));
    return 0;
  });
}

TEST_F(AudioTasksEndToEnd, AlarmClockPlansAreListedAddedAndCounted) {
  EXPECT_EQ(IPC_OK, Run([&](uint32_t* id) { return ctx->DevReqGetAudioAlarmClockCapability(id, &kAudioCam); }).first);
  EXPECT_EQ(8, Locked([](IPCDEVICE* d) { return d->GetAudioAlarmClockMaxNum(); }));
  EXPECT_EQ(IPC_OK, Run([&](uint32_t* id) { return ctx->DevReqGetAudioAlarmClockPlanList(id, &kAudioCam); }).first);
  EXPECT_EQ(2, Locked([](IPCDEVICE* d) { return d->GetAudioAlarmClockPlanList()->Count(); }));
  QZWAudioAlarmClockPlan_s plan;
  memset(&plan, 0, sizeof(plan));
  plan.enabled = 1;
  // Number 5 leaves a gap after the plans 1 and 2 that the camera already has. The new plan is
  // third in the list, index 2, yet keeps the number 5, so position and number cannot be confused.
  plan.planNumber = 5;
  strcpy(plan.time, "12:00");
  strcpy(plan.audioLibId, "1,4098");
  EXPECT_EQ(IPC_OK, Run([&](uint32_t* id) { return ctx->DevReqAddAudioAlarmClockPlan(id, &kAudioCam, &plan); }).first);
  // Reads the list from the device again, so the third plan is known to be stored there and not
  // merely in the engine's record.
  EXPECT_EQ(IPC_OK, Run([&](uint32_t* id) { return ctx->DevReqGetAudioAlarmClockPlanList(id, &kAudioCam); }).first);
  EXPECT_EQ(5, Locked([](IPCDEVICE* d) {
              QZArrayList<QZWAudioAlarmClockPlan_s>* l = d->GetAudioAlarmClockPlanList();
              // The count is tested first so that Get(2) is never called on a shorter list; -1
              // then makes the comparison with 5 fail.
              return l->Count() == 3 ? l->Get(2)->planNumber : -1;
            }));
  int32_t numbers[] = {5};
  size_t from = Seen();
  // Besides testing the delete, this asks the shared device to drop the added plan, which matters
  // because other checks count on two plans.
  EXPECT_EQ(IPC_OK,
            Run([&](uint32_t* id) { return ctx->DevReqDeleteAudioAlarmClockPlans(id, &kAudioCam, numbers, 1); }).first);
  std::vector<std::string> bodies = BodiesSince(from);
  ASSERT_EQ(1u, bodies.size());
  EXPECT_TRUE(bodies[0] == "{\"method\":\"delete\",\"audio_alarm_clock\":{\"name\":[\"plan_5\"]}}");
  // No plan numbers: a failure, with nothing sent.
  from = Seen();
  EXPECT_EQ(IPC_ERR,
            Run([&](uint32_t* id) { return ctx->DevReqDeleteAudioAlarmClockPlans(id, &kAudioCam, nullptr, 0); }).first);
  EXPECT_EQ(from, Seen());
}

// The alarm sounds the device lists reach the model (at most three), take
// a new name and leave it again; the user's greeting files join the
// greeter file list.
TEST_F(AudioTasksEndToEnd, AlarmSoundsAreListedRenamedAndDeleted) {
  // Puts the alarm sounds of the record into one string: the count, then id:name for each. One
  // sound with id 3 named Siren gives "1 3:Siren" and an empty list gives "0", so count, ids and
  // names are compared in one go. The string is built under the lock and returned as a copy.
  auto sounds = [&] {
    return Locked([](IPCDEVICE* d) {
      IPCDEVICE::UserDefAudio e[IPCDEVICE::IPC_USER_DEF_AUDIOS];
      memset(e, 0, sizeof(e));
      const int32_t n = d->GetUserDefAudios(e, IPCDEVICE::IPC_USER_DEF_AUDIOS);
      std::string text = std::to_string(n);
      for (int32_t i = 0; i < n; ++i) text += " " + std::to_string(e[i].id) + ":" + e[i].name;
      return text;
    });
  };
  // The last argument chooses the kind of list: 0 here for the alarm sounds, 1 further down for
  // the user's greeting files.
  std::pair<int32_t, std::string> r =
      Run([&](uint32_t* id) { return ctx->DevReqGetUserDefAudioAlarmList(id, &kAudioCam, 0); });
  EXPECT_EQ(IPC_OK, r.first);
  EXPECT_EQ("Success", r.second);
  EXPECT_EQ("1 3:Siren", sounds());
  EXPECT_EQ(IPC_OK,
            Run([&](uint32_t* id) { return ctx->DevReqModifyUserDefAudioName(id, &kAudioCam, 0, 3, "Horn"); }).first);
  // No new list request is posted in between, so the rename task itself must have changed the
  // record. The delete below is checked in the same way.
  EXPECT_EQ("1 3:Horn", sounds());
  const int32_t ids[] = {3};
  EXPECT_EQ(IPC_OK, Run([&](uint32_t* id) { return ctx->DevReqDeleteUserDefAudios(id, &kAudioCam, ids, 1); }).first);
  EXPECT_EQ("0", sounds());
  // No ids: a failure, with nothing sent.
  size_t from = Seen();
  EXPECT_EQ(IPC_ERR, Run([&](uint32_t* id) { return ctx->DevReqDeleteUserDefAudios(id, &kAudioCam, nullptr, 0); }).first);
  EXPECT_EQ(from, Seen());
  // The user's greeting files.
  EXPECT_EQ(IPC_OK, Run([&](uint32_t* id) { return ctx->DevReqGetUserDefAudioAlarmList(id, &kAudioCam, 1); }).first);
  EXPECT_TRUE(Locked([](IPCDEVICE* d) {
    QZArrayList<QZWGreeterFile_s>* files = d->GetGreeterFileList();
    // Searches by id and name because the list can hold other greetings too, and the place of the
    // user's file among them is not part of the check.
    for (int32_t i = 0; i < files->Count(); ++i)
      if (files->Get(i)->id == 8193 && strcmp(files->Get(i)->name, "Shop welcome") == 0) return true;
    return false;
  }));
}

TEST_F(AudioTasksEndToEnd, TheWeatherPlanMaximumIsTheResultsValue) {
  size_t from = Seen();
  // Posted directly and not through Run, which hands back just the code and the text; the number
  // under test is in iParam1.
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqGetWeatherForecastCapability(&id, &kAudioCam));
  QZMESSAGE m = OneResult(id);
  EXPECT_EQ(IPC_OK, m.iParam0);
  EXPECT_EQ(4, m.iParam1);  // a result of type 0: the value stands where the text's key would
  std::vector<std::string> bodies = BodiesSince(from);
  ASSERT_EQ(1u, bodies.size());
  EXPECT_EQ("{\"method\":\"get\",\"weather_forecast_capability\":{\"name\":[\"capability\"]}}", bodies[0]);
}

TEST_F(AudioTasksEndToEnd, RefusalsErrorsExpiryAndALeftDeviceEachEndOnce) {
  Locked([](IPCDEVICE* d) {
    // Puts volume 70 in the record without telling the device. The requests below ask for 10, so
    // 70 or 10 in the record tells whether a set was kept.
    d->SetRingToneSettings(1, 70);
    return 0;
  });
  // A value the schema refuses: nothing is sent, the record keeps its value.
  size_t from = Seen();
  std::pair<int32_t, std::string> r =
      Run([&](uint32_t* id) { return ctx->DevReqSetMicrophoneVolume(id, &kAudioCam, 101); });
  EXPECT_EQ(IPC_ERR, r.first);
  EXPECT_EQ("Failed to set microphone volume.", r.second);
  EXPECT_EQ(from, Seen());

  // The device refuses: its code, and the record as it was.
  ASSERT_TRUE(peer->SetFaults(R"([{"device": "cam", "kind": "code", "code": -40210, "match": "ringtone"}])"));
  r = Run([&](uint32_t* id) { return ctx->DevReqSetRingTone(id, &kAudioCam, 2, 10); });
  EXPECT_EQ(IPC_ERR_SERVER, r.first);
  // Still 70 and not the 10 asked for: the record follows a set only once the device has accepted
  // it.
  EXPECT_EQ(70, Locked([](IPCDEVICE* d) { return d->GetRingToneVolume(); }));

  // An expired session: one login, then the same request again.
  ASSERT_TRUE(peer->SetFaults(R"([{"device": "cam", "kind": "session_expired", "match": "ringtone"}])"));
  from = Seen();
  r = Run([&](uint32_t* id) { return ctx->DevReqSetRingTone(id, &kAudioCam, 2, 10); });
  EXPECT_EQ(IPC_OK, r.first);
  std::vector<std::string> bodies = BodiesSince(from);
  // At least three requests: the set that met the expired session, the login, and the set again.
  // It is a lower bound, so a login may take more than one request. It also ensures that front()
  // and back() have something to return.
  ASSERT_LE(3u, bodies.size());
  EXPECT_TRUE(bodies.front() == bodies.back());
  size_t sets = 0;
  // Counts how often the first body was sent. Exactly two means one repeat after the login and no
  // further tries.
  for (const std::string& b : bodies) sets += b == bodies.front() ? 1 : 0;
  EXPECT_EQ(2u, sets);
  EXPECT_EQ(10, Locked([](IPCDEVICE* d) { return d->GetRingToneVolume(); }));

  // A device that left its list.
  const DeviceRef gone{kAudioCamId + 1, IPC_LIST_LOCAL, -1};
  r = Run([&](uint32_t* id) { return ctx->DevReqSetVoiceControl(id, &gone, 1); });
  EXPECT_EQ(IPC_ERR_NO_DEVICE, r.first);

  // No answer: the time-out on the engine's clock, with the task's text.
  ASSERT_TRUE(peer->SetFaults(R"([{"device": "cam", "kind": "no_answer", "times": 0}])"));
  // Switched before the post, so that the task's waiting time is measured on the manual clock from
  // its start.
  PlatClockSetManual(1);
  uint32_t id = 0;
  from = Seen();
  ASSERT_EQ(IPC_OK, ctx->DevReqSetSpeakerVolume(&id, &kAudioCam, 20));
  // The clock stands still until the request has reached the device. Moving it sooner could end
  // the task while it was still connecting, and the time-out would not be that of a missing
  // answer.
  EXPECT_TRUE(kit::Eventually([&] { return Seen() > from; }, 10000));
  QZMESSAGE m;
  ASSERT_TRUE(taskkit::ResultOnceTheClockRunsOut(log, id, &m, 60));
  EXPECT_EQ(IPC_ERR_TIMEOUT, m.iParam0);
  EXPECT_EQ("Timeout: set speaker volume.", TextOf(m));
  // The time-out must be the only end of the task, with no second message for the same id.
  EXPECT_EQ(1, log.Count(id));
  PlatClockSetManual(0);
  ASSERT_TRUE(peer->SetFaults("[]"));
}

// A reply read for a camera says nothing of a recorder's channel: a
// camera's channel record keeps what it holds.
TEST_F(AudioTasksEndToEnd, AChannelAudioReaderLeavesAnotherKindsChannelsAlone) {
  Locked([](IPCDEVICE* d) {
    IPCChannel* ch = new IPCChannel();
    ch->SetChannelId(0);
    AudioChannelConfig kept;
    memset(&kept, 0, sizeof(kept));
    // 77 marks the channel: a reader that wrote a reply into it would replace the number.
    kept.volume = 77;
    ch->SetAudioMicrophone(&kept);
    return d->GetChannelList()->Append(ch);
  });
  int32_t status = 0;
  // IPC_OK is expected for a camera as well, so the return code does not show whether the channel
  // was written. The 77 read back below does.
  EXPECT_EQ(IPC_OK, ctx->PeekAudioMicrophone(&status, cam, 0, 12345));
  EXPECT_EQ(IPC_OK, ctx->PeekAudioSpeaker(&status, cam, 0, 12345));
  EXPECT_EQ(77, Locked([](IPCDEVICE* d) {
              AudioChannelConfig c;
              memcpy(&c, d->GetChannelList()->FindChannel(0)->GetAudioMicrophone(), sizeof(c));
              return c.volume;
            }));
}

TEST_F(AudioTasksEndToEnd, ARecordersChannelAudioFillsThatChannelInTwoRequests) {
  const IPCDeviceId nvrId{kAudioNvrId, IPC_LIST_LOCAL, -1};
  IPCDEVICE* nvr = taskkit::ListServedDevice(ctx.get(), peer->Port("nvr"), nvrId, IPC_KIND_RECORDER, "Nvr-pass-1");
  uint32_t id = 0;
  // SetUp logs in the camera only, so the recorder needs its own login before it can be asked for
  // anything.
  ASSERT_EQ(IPC_OK, ctx->DevReqLogin(&id, nvr, IPC_LIST_LOCAL, "admin", "Nvr-pass-1", 0, 1, 0));
  ASSERT_EQ(IPC_OK, OneResult(id).iParam0);
  IPCDeviceListContext* list = ctx->GetDeviceListContext();
  // Locked passes the camera to its function, so for the recorder the lock is taken and released
  // by hand.
  ASSERT_EQ(0, list->Lock());
  // Two channels with ids 0 and 1, so the request for channel 1 has to find the right one and
  // cannot simply take the first.
  for (int32_t index = 0; index < 2; ++index) {
    IPCChannel* ch = new IPCChannel();
    ch->SetChannelId(index);
    nvr->GetChannelList()->Append(ch);
  }
  list->Unlock();
  // Counted after the login, so that just the requests of the audio read follow this index.
  size_t from = peer->RequestsOf("nvr").size();

  ASSERT_EQ(IPC_OK, ctx->DevReqGetAudioInfo(&id, &nvrId, 1));
  QZMESSAGE m = OneResult(id);
  EXPECT_EQ(IPC_OK, m.iParam0);
  EXPECT_EQ("Success", TextOf(m));
  std::vector<kit::DeviceRequestSeen> seen = peer->RequestsOf("nvr");
  ASSERT_EQ(from + 2, seen.size());
  // Channel ids start at 0 while the device's section names start at 1, so channel 1 is asked for
  // as "chn2". The microphone comes first and the speaker second.
  EXPECT_NE(std::string::npos, seen[from].body.find("chn2_device_microphone"));
  EXPECT_NE(std::string::npos, seen[from + 1].body.find("chn2_device_speaker"));
  ASSERT_EQ(0, list->Lock());
  // Both blocks are copied out under the lock and compared after it is released, so the engine's
  // threads are not held up by the checks.
  AudioChannelConfig mic, speaker;
  memcpy(&mic, nvr->GetChannelList()->FindChannel(1)->GetAudioMicrophone(), sizeof(mic));
  memcpy(&speaker, nvr->GetChannelList()->FindChannel(1)->GetAudioSpeaker(), sizeof(speaker));
  list->Unlock();
  EXPECT_EQ(1, mic.mute);
  EXPECT_EQ(1, mic.aec);
  EXPECT_EQ(0, speaker.volume);

  // A camera has no per-channel audio: one result, nothing sent.
  from = Seen();
  ASSERT_EQ(IPC_OK, ctx->DevReqGetAudioInfo(&id, &kAudioCam, 0));
  EXPECT_EQ(IPC_OK, OneResult(id).iParam0);
  EXPECT_EQ(from, Seen());
  // The reference from ListServedDevice for the recorder belongs to this test; TearDown releases
  // the camera's alone.
  IPCDEVICE::Release(nvr);
}

}  // namespace audio_tasks_e2e_test

namespace audio_tasks_e2e_test {

// The camera's audio document as the device keeps it, read into the model:
// every value is the document's, a switch or a name by its position in the
// device's list. The camera is fresh for each test, so nothing another test
// set stands in between.
class AudioDocumentReadBack : public taskkit::StartedEngine {
 protected:
  void SetUp() override {
    StartedEngine::SetUp();
    own.AddDevice("cam", "camera.json");
    ASSERT_TRUE(own.Start()) << own.Error();
    // Lists the camera but does not log in; the test does that itself once it has set the camera's
    // audio parts.
    cam = taskkit::ListServedDevice(ctx.get(), own.Port("cam"), kAudioCam, 0, kAudioCameraPassword);
  }
  void TearDown() override {
    IPCDEVICE::Release(cam);
    StartedEngine::TearDown();
    // The peer stops last, so it is still there for connections the engine closes while shutting
    // down.
    own.Stop();
  }
  kit::DevicePeer own;
  IPCDEVICE* cam = nullptr;
};

// Copies a settings block out of the record's raw bytes. T must be a plain struct that can be
// copied bytewise, and bytes must hold at least sizeof(T) of them.
template <typename T>
T BlockOf(const uint8_t* bytes) {
  T out;
  memcpy(&out, bytes, sizeof(out));
  return out;
}

TEST_F(AudioDocumentReadBack, EachReaderKeepsTheDocumentsValues) {
  // These rows only read, so unlike the rows of the set test they do not depend on their order.
  struct Row {
    const char* name;
    std::function<int32_t(IPCAPPCONTEXT*, uint32_t*)> post;
    // Returns void so that a check may use ASSERT, which then leaves that one check and lets the
    // test carry on.
    std::function<void(IPCDEVICE*)> check;  // runs under the device-list lock
  } rows[] = {
      {"speaker and microphone", [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqGetAudioConfigInfo(id, &kAudioCam); },
       [](IPCDEVICE* d) {
         AudioChannelConfig mic = BlockOf<AudioChannelConfig>(d->GetSettings()->micAudioConfig);
         AudioChannelConfig speaker = BlockOf<AudioChannelConfig>(d->GetSettings()->speakerAudioConfig);
         // The sampling rate is kept as text, while the bit rate and the channel count below are
         // numbers.
         EXPECT_STREQ("8", mic.samplingRate);
         EXPECT_EQ(1, mic.channels);
         EXPECT_EQ(5, mic.encodeType);  // G711ulaw
         EXPECT_EQ(0, mic.mute);
         EXPECT_EQ(60, mic.volume);
         EXPECT_EQ(1, mic.inputDeviceType);  // MicIn
         EXPECT_EQ(1, mic.noiseCancelling);
         EXPECT_EQ(64, mic.bitrate);
         EXPECT_EQ(0, mic.echoCancelling);
         EXPECT_EQ(0, speaker.mute);
         EXPECT_EQ(50, speaker.volume);
       }},
      {"alarm clock plans", [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqGetAudioAlarmClockPlanList(id, &kAudioCam); },
       [](IPCDEVICE* d) {
         QZArrayList<QZWAudioAlarmClockPlan_s>* plans = d->GetAudioAlarmClockPlanList();
         // Has to stop here when the count is wrong, since Get(0) and Get(1) below need both
         // plans.
         ASSERT_EQ(2, plans->Count());
         EXPECT_EQ(1, plans->Get(0)->planNumber);
         EXPECT_EQ(1, plans->Get(0)->enabled);
         EXPECT_STREQ("07:30", plans->Get(0)->time);
         EXPECT_STREQ("1,4096", plans->Get(0)->audioLibId);
         EXPECT_STREQ("open", plans->Get(0)->comment);
         EXPECT_EQ(2, plans->Get(1)->planNumber);
         EXPECT_EQ(0, plans->Get(1)->enabled);
         EXPECT_STREQ("close", plans->Get(1)->comment);
       }},
      {"alarm clock capability",
       [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqGetAudioAlarmClockCapability(id, &kAudioCam); },
       [](IPCDEVICE* d) { EXPECT_EQ(8, d->GetAudioAlarmClockMaxNum()); }},
      {"greeter", [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqLoadGreeterConfig(id, &kAudioCam); },
       [](IPCDEVICE* d) {
         const IPCGreeterConfig& g = d->GetSettings()->greeter;
         // Off, as in the document; on the shared camera of the other fixture the switch is turned
         // on by the tests there.
         EXPECT_EQ(0, g.greeterEnabled);
         GreeterMuteInfo mute = BlockOf<GreeterMuteInfo>(g.greeterMute);
         EXPECT_EQ(1, mute.enabled);
         EXPECT_EQ(30, mute.seconds);
         EXPECT_EQ(2, mute.triggerTimes);
         GreeterAudioInfo audio = BlockOf<GreeterAudioInfo>(g.greeterAudio);
         EXPECT_EQ(4096, audio.enterAudioId);
         EXPECT_EQ(50, audio.enterVolume);
         EXPECT_EQ(4097, audio.leaveAudioId);
         EXPECT_EQ(50, audio.leaveVolume);
         GreeterLineInfo line = BlockOf<GreeterLineInfo>(g.greeterLine);
         // Start and end share the same y of 500, so this line alone would not reveal swapped y
         // values; the greeter line row of the set test uses 480 and 520.
         EXPECT_EQ(100, line.startPointX);
         EXPECT_EQ(500, line.startPointY);
         EXPECT_EQ(900, line.endPointX);
         EXPECT_EQ(500, line.endPointY);
         GreeterPlanInfo plan = BlockOf<GreeterPlanInfo>(g.greeterPlan);
         EXPECT_EQ(8, plan.startHour);
         EXPECT_EQ(0, plan.startMinute);
         EXPECT_EQ(18, plan.endHour);
         EXPECT_EQ(0, plan.endMinute);
         EXPECT_EQ(1, plan.planValue);
       }},
      {"weather forecast", [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqGetWeatherForecastInfo(id, &kAudioCam); },
       [](IPCDEVICE* d) {
         EXPECT_EQ(0, d->GetSettings()->deviceConfig.weatherForecastEnabled);
         // The document's own city. The set test writes another one, 2643743, which would show up
         // here if the two fixtures shared a device.
         EXPECT_STREQ("2988507", d->GetSettings()->deviceConfig.weatherForecastLocation);
       }},
      {"weather plans", [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqGetWeatherForecastPlan(id, &kAudioCam); },
       [](IPCDEVICE* d) {
         const IPCDeviceConfig& k = d->GetSettings()->deviceConfig;
         ASSERT_EQ(2, k.weatherForecastPlanCount);
         WeatherForecastPlanInfo first, second;
         // Each plan is an array of raw bytes in the record and is copied into its struct before
         // its fields are read.
         memcpy(&first, k.weatherForecastPlan[0].bytes, sizeof(first));
         memcpy(&second, k.weatherForecastPlan[1].bytes, sizeof(second));
         EXPECT_EQ(1, first.enabled);
         EXPECT_STREQ("06:00", first.time);
         EXPECT_EQ(1, first.type);
         EXPECT_EQ(0, second.enabled);
         EXPECT_STREQ("18:00", second.time);
         EXPECT_EQ(2, second.type);
       }},
  };
  // A camera with a speaker and a microphone.
  taskkit::UnderListLock(ctx.get(), cam, [](IPCDEVICE* d) { return d->GetModuleSpec(-1)->audio = 3; });
  // The readers need a session, and SetUp made none. The login comes after the module setting
  // above, so the camera already counts as having a speaker and a microphone when the rows are
  // posted.
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqLogin(&id, cam, IPC_LIST_LOCAL, "admin", kAudioCameraPassword, 0, 1, 0));
  ASSERT_EQ(IPC_OK, OneResult(id).iParam0);
  PostEachAndCheck(cam, rows);
}

}  // namespace audio_tasks_e2e_test
