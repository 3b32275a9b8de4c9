// orvex-test-label: tsan
// The PTZ family's multi-point plan, tour results and a recorder's channel
// camera end to end through the started app context against the stand-in:
// the plan goes out for every day and the model keeps the caller's
// windows; each tour task posts one result with its text; a recorder
// forwards a move to its channel camera and the channel's presets come
// back into that channel's record; the display polling is set and kept.
#include <gtest/gtest.h>
#include "engine/context/ipc_device_list_context.h"

#include <stdio.h>
#include <string.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/context/ipc_result.h"
#include "engine/device/ipc_channel.h"
#include "engine/device/ipc_device.h"
#include "engine/device/module_spec_info.h"
#include "engine/requests/qzwcommhlipc.h"
#include "platform/plat_clock.h"
#include "tests/engine/tasks/engine_test_kit.h"
#include "tests/engine/tasks/ptz_gallery/gallery_tasks_kit.h"
#include "tests/kit/peers/device_peer.h"

namespace ptz_plan_channel_test {

using gallerykit::kCam;
using gallerykit::kCamId;
const int64_t kNvrId = 0x50C7BF000131;
const IPCDeviceId kNvr{kNvrId, IPC_LIST_LOCAL, -1};

// The camera fixture of the gallery tasks with a recorder of two channel
// cameras beside it.
class PtzPlanChannel : public gallerykit::GalleryTasks {
 protected:
  static void SetUpTestSuite() { StartPeer(true); }
  void SetUp() override {
    GalleryTasks::SetUp();
    nvr = ListLoggedIn("nvr", kNvr, 1, "Nvr-pass-1");
    Model([&] {
      cam->GetOwnModuleSpec()->max_channels = 1;
      cam->ResizeChannelList();
      for (int i = 0; i < 2; ++i) {
        IPCChannel* c = new IPCChannel();
        c->SetChannelId(i);
        c->SetAdded(1);
        if (nvr->GetChannelList()->Append(c) != 0) delete c;
      }
      return 0;
    });
  }
  void TearDown() override {
    IPCDEVICE::Release(nvr);
    GalleryTasks::TearDown();
  }
  // What get reads of the records, under the device-list lock.
  template <typename Get>
  auto Model(Get get) -> decltype(get()) {
    return taskkit::UnderListLock(ctx.get(), cam, [&](IPCDEVICE*) { return get(); });
  }
  // The one result of what post posts: its code and text. A result that
  // carries the request's comm id has it as its payload (llParam).
  std::pair<int32_t, std::string> Posted(const std::function<int32_t(uint32_t*)>& post, QZMESSAGE* out = nullptr) {
    QZMESSAGE m = Run(post);
    if (out != nullptr) *out = m;
    return {m.iParam0, TextOf(m)};
  }
  // Posts through post while the camera does not answer what match names:
  // the result the engine's clock ends it with.
  QZMESSAGE TimedOut(const char* match, const std::function<int32_t(uint32_t*)>& post) {
    const std::string rule =
        std::string(R"([{"device": "cam", "kind": "no_answer", "times": 0, "match": ")") + match + R"("}])";
    EXPECT_TRUE(peer->SetFaults(rule));
    PlatClockSetManual(1);
    uint32_t id = 0;
    EXPECT_EQ(IPC_OK, post(&id));
    QZMESSAGE m;
    EXPECT_TRUE(taskkit::ResultOnceTheClockRunsOut(log, id, &m, 40));
    PlatClockSetManual(0);
    EXPECT_TRUE(peer->SetFaults("[]"));
    EXPECT_EQ(1, log.Count(id));
    return m;
  }
  std::vector<std::string> Bodies(const char* device, const std::string& part) {
    std::vector<std::string> out;
    for (const kit::DeviceRequestSeen& r : peer->RequestsOf(device))
      if (r.body.find(part) != std::string::npos) out.push_back(r.body);
    return out;
  }
  // "weekdays/start-end/type/preset#element" of the device's plan list.
  std::string Plans() {
    return Model([&] {
      std::string out;
      QZArrayList<QZWPTZPLAN_s>* l = cam->GetPtzPlanList();
      for (int32_t i = 0; i < l->Count(); ++i) {
        const QZWPTZPLAN_s* p = l->Get(i);
        out += (i > 0 ? " " : "") + std::to_string(p->weekdays) + "/" + std::to_string(p->startTime) + "-" +
               std::to_string(p->endTime) + "/" + std::to_string(p->actionType) + "/" + std::to_string(p->actionId) +
               "#" + std::to_string(p->index);
      }
      return out;
    });
  }
  // "id:name" of the presets of the recorder's channel at position.
  std::string ChannelPresets(int32_t position) {
    return Model([&] {
      std::string out;
      QZArrayList<IPCPRESET_s>* l = nvr->GetPresetList(position);
      for (int32_t i = 0; l != nullptr && i < l->Count(); ++i)
        out += (i > 0 ? " " : "") + std::to_string(l->Get(i)->id) + ":" + l->Get(i)->name;
      return out;
    });
  }

  IPCDEVICE* nvr = nullptr;
};

// weekdays, start, end, action type, preset, element number.
using Window = QZWPTZPLAN_s;

TEST_F(PtzPlanChannel, AMultiPointPlanGoesOutForEveryDayAndTheModelKeepsTheWindows) {
  QZArrayList<QZWPTZPLAN_s> plan;
  // The caller's day and action are not the plan's: every day, a preset.
  ASSERT_EQ(0, plan.AppendCopy(Window{0x2, 60, 120, 0, 3, 1}));
  ASSERT_EQ(0, plan.AppendCopy(Window{0, 600, 660, 7, 6, 2}));
  std::pair<int32_t, std::string> r = Posted([&](uint32_t* id) { return ctx->DevReqSetMultiPointPlan(id, &kCam, &plan); });
  EXPECT_EQ(IPC_OK, r.first) << r.second;
  EXPECT_EQ("Success", r.second);
  std::string days;
  for (const char* day : {"sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"})
    days += std::string(",\"") + day +
            "\":[{\"start_time\":\"60\",\"end_time\":\"120\",\"action_type\":\"preset\",\"action_id\":\"3\"},"
            "{\"start_time\":\"600\",\"end_time\":\"660\",\"action_type\":\"preset\",\"action_id\":\"6\"}]";
  std::vector<std::string> sent = Bodies("cam", "set_plan_config");
  ASSERT_EQ(1u, sent.size());
  EXPECT_EQ("{\"method\":\"do\",\"ptz_plan\":{\"set_plan_config\":{}" + days + "}}", sent[0]);
  EXPECT_EQ("0/60-120/0/3#1 0/600-660/0/6#2", Plans());

  // A refused window (a time past the day's end) sends nothing and keeps the list.
  QZArrayList<QZWPTZPLAN_s> late;
  ASSERT_EQ(0, late.AppendCopy(Window{0, 60, 1441, 0, 3, 1}));
  r = Posted([&](uint32_t* id) { return ctx->DevReqSetMultiPointPlan(id, &kCam, &late); });
  EXPECT_EQ(IPC_ERR, r.first);
  EXPECT_EQ(1u, Bodies("cam", "set_plan_config").size());
  // A device error keeps it too.
  ASSERT_TRUE(peer->SetFaults(R"([{"device": "cam", "kind": "code", "code": -40106, "match": "set_plan_config"}])"));
  QZArrayList<QZWPTZPLAN_s> one;
  ASSERT_EQ(0, one.AppendCopy(Window{0, 0, 30, 0, 1, 1}));
  r = Posted([&](uint32_t* id) { return ctx->DevReqSetMultiPointPlan(id, &kCam, &one); });
  EXPECT_EQ(IPC_ERR_SERVER, r.first);
  EXPECT_EQ("0/60-120/0/3#1 0/600-660/0/6#2", Plans());
  ASSERT_TRUE(peer->SetFaults("[]"));

  // No plan, or a device that is not listed: no task.
  uint32_t id = 0;
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqSetMultiPointPlan(&id, &kCam, nullptr));
  const IPCDeviceId gone{kCamId + 1, IPC_LIST_LOCAL, -1};
  EXPECT_EQ(IPC_ERR_NO_DEVICE, ctx->DevReqSetMultiPointPlan(&id, &gone, &plan));
}

TEST_F(PtzPlanChannel, EachTourTaskPostsOneResultWithItsText) {
  TourDetailInfo tour{};
  tour.id = 3;
  snprintf(tour.name, sizeof(tour.name), "Yard");
  const int32_t three[] = {3};
  const int32_t one[] = {1};
  struct Case {
    const char* name;
    const char* faults;  // null: none
    std::function<int32_t(uint32_t*)> post;
    int32_t code;
    const char* text;  // null: the device's own, or the comm id for the caller's read
  };
  const Case cases[] = {
      {"the list", nullptr, [&](uint32_t* id) { return ctx->DevReqGetTour(id, &kCam, -1); }, IPC_OK, nullptr},
      {"one by number", nullptr, [&](uint32_t* id) { return ctx->DevReqGetSpecificTour(id, &kCam, -1, three, 1); },
       IPC_OK, nullptr},
      {"added: the generic text, not the preset's",
       R"([{"device": "cam", "kind": "reply", "match": "\"add\"", "reply": {"error_code": 0, "name": "tour_2"}}])",
       [&](uint32_t* id) { return ctx->DevReqAddTour(id, &kCam, -1, 2, "Dock"); }, IPC_OK, "Success"},
      {"changed", nullptr, [&](uint32_t* id) { return ctx->DevReqModifyTour(id, &kCam, -1, &tour); }, IPC_OK,
       "Modify preset successfully"},
      {"a change the device refuses",
       R"([{"device": "cam", "kind": "code", "code": -40106, "match": "modify_tour"}])",
       [&](uint32_t* id) { return ctx->DevReqModifyTour(id, &kCam, -1, &tour); }, IPC_ERR_SERVER, nullptr},
      {"started", nullptr, [&](uint32_t* id) { return ctx->DevReqDoTourOperation(id, &kCam, -1, 3, 0); }, IPC_OK,
       "Call successfully."},
      {"removed", nullptr, [&](uint32_t* id) { return ctx->DevReqRemoveTour(id, &kCam, -1, one, 1); }, IPC_OK,
       "Delete preset successfully"},
  };
  for (const Case& c : cases) {
    if (c.faults != nullptr) { ASSERT_TRUE(peer->SetFaults(c.faults)) << c.name; }
    QZMESSAGE m;
    std::pair<int32_t, std::string> r = Posted(c.post, &m);
    EXPECT_EQ(c.code, r.first) << c.name << ": " << r.second;
    if (c.text != nullptr) { EXPECT_EQ(c.text, r.second) << c.name; }
    if (c.text == nullptr && c.code == IPC_OK) { EXPECT_GT(m.llParam, 0) << c.name; }
    ASSERT_TRUE(peer->SetFaults("[]"));
  }
  // The reads' own texts, where a result has one.
  QZMESSAGE late = TimedOut("tour", [&](uint32_t* id) { return ctx->DevReqGetTour(id, &kCam, -1); });
  EXPECT_EQ(IPC_ERR_TIMEOUT, late.iParam0);
  EXPECT_EQ("Timeout: get preset.", TextOf(late));
  // The added tour is listed in id order; the removed one is gone.
  EXPECT_EQ("2:tour_2 3:Yard", Model([&] {
              std::string out;
              QZArrayList<IPCTOUR_s>* l = cam->GetTourList(0);
              for (int32_t i = 0; l != nullptr && i < l->Count(); ++i)
                out += (i > 0 ? " " : "") + std::to_string(l->Get(i)->id) + ":" + l->Get(i)->name;
              return out;
            }));
}

TEST_F(PtzPlanChannel, ARecorderMovesItsChannelCameraAndReadsItsPresets) {
  std::pair<int32_t, std::string> r = Posted([&](uint32_t* id) { return ctx->DevReqMotorMoveTo(id, &kNvr, 0, 30, -10); });
  EXPECT_EQ(IPC_OK, r.first) << r.second;
  EXPECT_EQ("Move the motor to the target coordinate successfully.", r.second);
  std::vector<std::string> moves = Bodies("nvr", "moveto");
  ASSERT_EQ(1u, moves.size());
  // The recorder forwards it to its first channel; the camera there gets
  // the plain command, its channel named by the wrapper only.
  EXPECT_TRUE(taskkit::Has(moves[0], "\"method\":\"forward\"")) << moves[0];
  EXPECT_TRUE(taskkit::Has(moves[0], "\"channel\":\"1\"")) << moves[0];
  EXPECT_TRUE(Bodies("cam", "moveto").empty());

  QZMESSAGE m;
  r = Posted([&](uint32_t* id) { return ctx->DevReqGetPreset(id, &kNvr, 0, 0); }, &m);
  EXPECT_EQ(IPC_OK, r.first) << r.second;
  EXPECT_GT(m.llParam, 0);
  EXPECT_EQ("1:Gate 2:Lane 4:Factory", ChannelPresets(0));
  EXPECT_EQ("", ChannelPresets(1));
  // Read again: the list is replaced, not doubled.
  r = Posted([&](uint32_t* id) { return ctx->DevReqGetPreset(id, &kNvr, 0, 0); });
  EXPECT_EQ(IPC_OK, r.first) << r.second;
  EXPECT_EQ("1:Gate 2:Lane 4:Factory", ChannelPresets(0));

  // A channel the recorder does not have: the device's error, the list kept.
  r = Posted([&](uint32_t* id) { return ctx->DevReqGetPreset(id, &kNvr, 5, 0); });
  EXPECT_NE(IPC_OK, r.first);
  EXPECT_EQ("1:Gate 2:Lane 4:Factory", ChannelPresets(0));
}

TEST_F(PtzPlanChannel, TheDisplayPollingIsSetAndKept) {
  std::pair<int32_t, std::string> r = Posted([&](uint32_t* id) { return ctx->DevReqSetPollingConfig(id, &kCam, 1, 30); });
  EXPECT_EQ(IPC_OK, r.first) << r.second;
  EXPECT_EQ("Success", r.second);
  std::vector<std::string> sent = Bodies("cam", "polling");
  ASSERT_EQ(1u, sent.size());
  EXPECT_EQ("{\"method\":\"set\",\"display\":{\"polling\":{\"enable\":\"on\",\"interval\":\"30\"}}}", sent[0]);
  auto words = [&] {
    return Model([&] {
      return std::to_string(cam->GetDisplayWord(IPCDEVICE::DISPLAY_POLLING_ENABLE)) + "/" +
             std::to_string(cam->GetDisplayWord(IPCDEVICE::DISPLAY_POLLING_INTERVAL));
    });
  };
  EXPECT_EQ("1/30", words());
  // An interval below the device's least is refused before sending.
  r = Posted([&](uint32_t* id) { return ctx->DevReqSetPollingConfig(id, &kCam, 1, 4); });
  EXPECT_EQ(IPC_ERR, r.first);
  EXPECT_EQ(1u, Bodies("cam", "polling").size());
  EXPECT_EQ("1/30", words());
  // An expired session: one login again, then the set goes through.
  ASSERT_TRUE(peer->SetFaults(R"([{"device": "cam", "kind": "session_expired", "match": "polling"}])"));
  r = Posted([&](uint32_t* id) { return ctx->DevReqSetPollingConfig(id, &kCam, 0, 15); });
  EXPECT_EQ(IPC_OK, r.first) << r.second;
  EXPECT_EQ(3u, Bodies("cam", "polling").size());
  EXPECT_EQ("0/15", words());
  ASSERT_TRUE(peer->SetFaults("[]"));
  // No answer: the time-out on the engine's clock, the words kept.
  QZMESSAGE m = TimedOut("polling", [&](uint32_t* id) { return ctx->DevReqSetPollingConfig(id, &kCam, 1, 60); });
  EXPECT_EQ(IPC_ERR_TIMEOUT, m.iParam0);
  EXPECT_EQ("Timeout", TextOf(m));
  EXPECT_EQ("0/15", words());
  const IPCDeviceId gone{kCamId + 1, IPC_LIST_LOCAL, -1};
  uint32_t id = 0;
  EXPECT_EQ(IPC_ERR_NO_DEVICE, ctx->DevReqSetPollingConfig(&id, &gone, 1, 30));
}

// What a recorder's first channel camera answers for its motor, park, scan
// tour and tour switch reaches the recorder's record, read from the
// channel camera's documents.
TEST_F(PtzPlanChannel, TheChannelCamerasPtzSettingsAreReadIntoTheRecordersRecord) {
  const IPCDeviceId firstChannel{kNvrId, IPC_LIST_LOCAL, 0};
  auto words = [&](const void* block, int n) {
    return taskkit::UnderListLock(ctx.get(), nvr, [&](IPCDEVICE*) {
      int32_t w[4] = {};
      memcpy(w, block, sizeof(int32_t) * n);
      std::string out;
      for (int i = 0; i < n; ++i) out += (i > 0 ? "," : "") + std::to_string(w[i]);
      return out;
    });
  };
  IPCDeviceSettings* settings = nvr->GetSettings();
  struct Row {
    const char* name;
    std::function<int32_t(uint32_t*)> post;
    const char* asked;  // what the channel camera received
    const void* block;
    int words;
    const char* kept;
  } rows[] = {
      {"motor status", [&](uint32_t* id) { return ctx->DevReqGetMotorStatus(id, &kNvr, 0); },
       "{\"method\":\"get\",\"motor\":{\"name\":[\"status\"]}}", settings->motorStatus, 4, "10,5,3,3"},
      {"park", [&](uint32_t* id) { return ctx->DevReqGetPark(id, &kNvr, 0); },
       "{\"method\":\"get\",\"ptz\":{\"name\":[\"park_config\"]}}", settings->parkConfig, 2, "0,60"},
      {"scan tour", [&](uint32_t* id) { return ctx->DevReqGetScanTour(id, &firstChannel); },
       "{\"method\":\"get\",\"tour\":{\"name\":[\"scan_tour\"]}}", settings->scanTour, 4, "-180,180,0,1440"},
      {"tour switch", [&](uint32_t* id) { return ctx->DevReqGetTourInfo(id, &firstChannel); },
       "{\"method\":\"get\",\"tour\":{\"name\":[\"tour_info\"]}}", settings->tourInfo, 2, "0,0"},
  };
  for (const Row& r : rows) {
    const size_t before = peer->RequestsOf("nvr/ch1").size();
    std::pair<int32_t, std::string> got = Posted(r.post);
    EXPECT_EQ(IPC_OK, got.first) << r.name << ": " << got.second;
    std::vector<kit::DeviceRequestSeen> seen = peer->RequestsOf("nvr/ch1");
    ASSERT_EQ(before + 1, seen.size()) << r.name;
    EXPECT_EQ(r.asked, seen.back().body) << r.name;
    EXPECT_EQ(r.kept, words(r.block, r.words)) << r.name;
  }
}

}  // namespace ptz_plan_channel_test
