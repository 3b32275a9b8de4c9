// orvex-test-label: tsan
// The PTZ family end to end through the started app context against the
// stand-in camera: the engine's own presets with their pictures and dev.db
// order, the device's presets read page by page, tours and the weekly PTZ
// plan, and each task's one result with its text, for a refused value, a
// device error, an expired session (one re-login; none for a move), no
// answer on the engine's clock and a device that is not listed.
#include <gtest/gtest.h>
#include "engine/context/ipc_device_list_context.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "engine/device/module_spec_info.h"
#include "engine/requests/qzwcommhlipc.h"
#include "platform/plat_clock.h"
#include "tests/engine/tasks/engine_test_kit.h"
#include "tests/kit/eventually.h"
#include "tests/kit/peers/device_peer.h"

namespace ptz_presets_e2e_test {

const char kPtzCameraPassword[] = "Cam-pass-1";
const int64_t kPtzCamId = 0x50C7BF000021;
const IPCDeviceId kPtzCam{kPtzCamId, IPC_LIST_LOCAL, -1};
// A camera's own channel: the device itself, not a channel it forwards to.
const int32_t kOwn = -1;

class PtzEndToEnd : public taskkit::StartedEngine {
 protected:
  template <typename F>
  auto Locked(F f) -> decltype(f(nullptr)) {
    IPCDeviceListContext* list = ctx->GetDeviceListContext();
    EXPECT_EQ(0, list->Lock());
    auto v = f(cam);
    list->Unlock();
    return v;
  }
  void SetUp() override {
    StartedEngine::SetUp();
    cache = tmp.Path() + "/cache";
    ASSERT_EQ(0, mkdir(cache.c_str(), 0700));
    ASSERT_EQ(0, ctx->SetCachePath(cache.c_str()));
    peer.AddDevice("cam", "camera.json");
    ASSERT_TRUE(peer.Start()) << peer.Error();
    cam = taskkit::ListServedDevice(ctx.get(), peer.Port("cam"), kPtzCam, 0, kPtzCameraPassword);
    // A PTZ camera with presets, tours and plans, one channel.
    Locked([](IPCDEVICE* d) {
      d->GetOwnModuleSpec()->max_channels = 1;
      d->GetOwnModuleSpec()->ptz = 1;
      d->ResizeChannelList();
      PTZCapabilityInfo* p = d->GetPTZCapability();
      p->preset_supported = 1;
      p->scan_tour_supported = 1;
      p->multipoint_tour_supported = 1;
      return 0;
    });
    uint32_t id = 0;
    ASSERT_EQ(IPC_OK, ctx->DevReqLogin(&id, cam, IPC_LIST_LOCAL, "admin", kPtzCameraPassword, 0, 1, 0));
    ASSERT_EQ(IPC_OK, OneResult(id).iParam0);
  }
  void TearDown() override {
    PlatClockSetManual(0);
    IPCDEVICE::Release(cam);
    StartedEngine::TearDown();
    peer.Stop();
  }
  // "id@order" of the channel's presets.
  std::string Presets() {
    return Locked([](IPCDEVICE* d) {
      std::string out;
      QZArrayList<IPCPRESET_s>* l = d->GetPresetList(0);
      for (int32_t i = 0; l != nullptr && i < l->Count(); ++i)
        out += (i > 0 ? " " : "") + std::to_string(l->Get(i)->id) + "@" + std::to_string(l->Get(i)->order);
      return out;
    });
  }
  std::string Picture(int32_t presetId) {
    char path[1024];
    EXPECT_EQ(IPC_OK, ctx->GetPresetPicturePath(path, sizeof(path), kPtzCamId, kOwn, presetId));
    return path;
  }
  static bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }
  std::string Shot(const std::string& folder, const std::string& name) {
    std::string path = folder + "/" + name;
    FILE* f = fopen(path.c_str(), "w");
    EXPECT_NE(nullptr, f);
    if (f != nullptr) {
      fputs("jpeg", f);
      fclose(f);
    }
    return path;
  }
  QZMESSAGE AddLocal(const std::string& picture) {
    uint32_t id = 0;
    EXPECT_EQ(IPC_OK, ctx->DevReqAddPreset(&id, &kPtzCam, kOwn, "Door", picture.c_str(), -1, nullptr, 0, 1));
    return OneResult(id);
  }
  QZMESSAGE RemoveLocal(std::vector<int32_t> ids) {
    uint32_t id = 0;
    EXPECT_EQ(IPC_OK, ctx->DevReqRemovePreset(&id, &kPtzCam, kOwn, ids.data(), (int32_t)ids.size(), 1));
    return OneResult(id);
  }
  std::vector<std::string> Bodies(const std::string& part) {
    std::vector<std::string> out;
    for (const kit::DeviceRequestSeen& r : peer.RequestsOf("cam"))
      if (r.body.find(part) != std::string::npos) out.push_back(r.body);
    return out;
  }

  kit::DevicePeer peer;
  IPCDEVICE* cam = nullptr;
  std::string cache;
};

TEST_F(PtzEndToEnd, LocalPresetsKeepEightWithTheirPicturesAndTheStoredOrder) {
  for (int i = 1; i <= 4; ++i) {
    std::string shot = Shot(cache, "shot" + std::to_string(i) + ".jpg");
    QZMESSAGE m = AddLocal(shot);
    ASSERT_EQ(IPC_OK, m.iParam0) << i;
    EXPECT_EQ("Add preset successfully", TextOf(m));
    EXPECT_FALSE(Exists(shot));
    EXPECT_TRUE(Exists(Picture(i))) << i;
  }
  QZMESSAGE removed = RemoveLocal({3});
  EXPECT_EQ(IPC_OK, removed.iParam0);
  EXPECT_EQ("Delete preset successfully", TextOf(removed));
  EXPECT_FALSE(Exists(Picture(3)));
  // The lowest free number, at the end of the list.
  ASSERT_EQ(IPC_OK, AddLocal(Shot(cache, "again.jpg")).iParam0);
  EXPECT_EQ("1@0 2@1 4@2 3@3", Presets());
  // Numbers not in the list remove nothing; the rest are renumbered.
  ASSERT_EQ(IPC_OK, RemoveLocal({7, 2}).iParam0);
  EXPECT_EQ("1@0 4@1 3@2", Presets());
  EXPECT_FALSE(Exists(Picture(2)));
  // What dev.db keeps comes back in the same order.
  Locked([](IPCDEVICE* d) {
    d->GetPresetList(0)->Clear();
    return 0;
  });
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqGetPreset(&id, &kPtzCam, kOwn, 1));
  EXPECT_EQ(IPC_OK, OneResult(id).iParam0);
  EXPECT_EQ("1@0 4@1 3@2", Presets());
  // Up to eight; the ninth is refused and its picture removed.
  for (int i = 0; i < 5; ++i) ASSERT_EQ(IPC_OK, AddLocal("").iParam0) << i;
  std::string ninth = Shot(cache, "ninth.jpg");
  QZMESSAGE full = AddLocal(ninth);
  EXPECT_EQ(IPC_ERR_SERVER, full.iParam0);
  EXPECT_EQ(-64306, (int32_t)full.llParam);
  EXPECT_FALSE(Exists(ninth));
  std::string eight = Presets();
  EXPECT_EQ(8, (int)std::count(eight.begin(), eight.end(), '@'));
}

TEST_F(PtzEndToEnd, APictureOutsideTheCacheFolderIsNeitherMovedNorRemoved) {
  const std::string outside = Shot(tmp.Path(), "keep.jpg");
  ASSERT_EQ(0, symlink(outside.c_str(), (cache + "/link.jpg").c_str()));
  for (const std::string& picture : {outside, cache + "/link.jpg", cache + "/../keep.jpg"}) {
    QZMESSAGE m = AddLocal(picture);
    EXPECT_EQ(IPC_ERR, m.iParam0) << picture;
    EXPECT_EQ("Failed to add preset.", TextOf(m));
    EXPECT_TRUE(Exists(outside)) << picture;
  }
  EXPECT_EQ("", Presets());
  // The device's own add refuses it before anything is sent.
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqAddPreset(&id, &kPtzCam, kOwn, "Door", outside.c_str(), -1, nullptr, 0, 0));
  EXPECT_EQ(IPC_ERR, OneResult(id).iParam0);
  EXPECT_TRUE(Bodies("set_preset").empty());
  EXPECT_TRUE(Exists(outside));
}

TEST_F(PtzEndToEnd, ACamerasPtzCapabilityIsNotAskedAgain) {
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqGetPTZCapability(&id, &kPtzCam, kOwn));
  QZMESSAGE m = OneResult(id);
  EXPECT_EQ(IPC_OK, m.iParam0);
  EXPECT_EQ("Success", TextOf(m));
  EXPECT_TRUE(Bodies("capability").empty());
}

TEST_F(PtzEndToEnd, TheDevicesPresetsComePageByPageWithoutRepeats) {
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqLoadTourInfos(&id, &kPtzCam, kOwn));
  QZMESSAGE m = OneResult(id);
  ASSERT_EQ(IPC_OK, m.iParam0);
  EXPECT_EQ("Success", TextOf(m));
  // A full page asks for the next from its last id; the short one ends it.
  std::vector<std::string> pages = Bodies("get_preset");
  ASSERT_EQ(2u, pages.size());
  EXPECT_NE(std::string::npos, pages[0].find("\"start_id\":\"0\",\"count\":\"32\""));
  EXPECT_NE(std::string::npos, pages[1].find("\"start_id\":\"32\",\"count\":\"32\""));
  // 40 presets, the read-only one (5) left out, none twice.
  std::string list = Presets();
  EXPECT_EQ(39, (int)std::count(list.begin(), list.end(), '@'));
  EXPECT_EQ(std::string::npos, (" " + list).find(" 5@"));
  EXPECT_EQ(0u, list.rfind("1@0 2@1 3@2 4@3 6@4", 0)) << list;
  // Every window of the plan, each day with its bit.
  EXPECT_EQ(0x7f, Locked([](IPCDEVICE* d) {
              int32_t bits = 0;
              QZArrayList<QZWPTZPLAN_s>* plans = d->GetPtzPlanList();
              for (int32_t i = 0; i < plans->Count(); ++i) bits |= plans->Get(i)->weekdays;
              return plans->Count() == 14 ? bits : -plans->Count();
            }));

  // A device that answers the same full page every time: the paging ends
  // at the first page that brings nothing new, and the list is not doubled.
  std::string page = "{\"error_code\": 0, \"preset\": {\"preset\": [";
  for (int i = 1; i <= 32; ++i)
    page += std::string(i > 1 ? "," : "") + "{\"preset_" + std::to_string(i) + "\": {\"id\": \"" + std::to_string(i) +
            "\", \"name\": \"R\", \"read_only\": \"0\", \"position_pan\": \"0\", \"position_tilt\": \"0\", "
            "\"position_zoom\": \"0\"}}";
  page += "]}}";
  ASSERT_TRUE(peer.SetFaults("[{\"device\": \"cam\", \"kind\": \"reply\", \"match\": \"get_preset\", \"times\": 0, "
                             "\"reply\": " + page + "}]"));
  ASSERT_EQ(IPC_OK, ctx->DevReqLoadTourInfos(&id, &kPtzCam, kOwn));
  EXPECT_EQ(IPC_OK, OneResult(id).iParam0);
  EXPECT_EQ(4u, Bodies("get_preset").size());
  list = Presets();
  EXPECT_EQ(32, (int)std::count(list.begin(), list.end(), '@'));
}

TEST_F(PtzEndToEnd, RemovedPresetsLeaveTheListAndThePlanWindowsThatCallThem) {
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqLoadTourInfos(&id, &kPtzCam, kOwn));
  ASSERT_EQ(IPC_OK, OneResult(id).iParam0);
  auto plans = [&] { return Locked([](IPCDEVICE* d) { return d->GetPtzPlanList()->Count(); }); };
  ASSERT_EQ(14, plans());
  int32_t ids[] = {1, 3};
  ASSERT_EQ(IPC_OK, ctx->DevReqRemovePreset(&id, &kPtzCam, kOwn, ids, 2, 0));
  ids[0] = 2;  // the task keeps its own copy
  EXPECT_EQ(IPC_OK, OneResult(id).iParam0);
  ASSERT_EQ(1u, Bodies("remove_preset").size());
  EXPECT_EQ(0u, Presets().rfind("2@0 4@1 6@2", 0)) << Presets();
  // Each of the two presets is called by two windows.
  EXPECT_EQ(10, plans());

  // A device that has none left says so; that counts as cleared.
  ASSERT_TRUE(peer.SetFaults("[{\"device\": \"cam\", \"kind\": \"reply\", \"match\": \"clear_preset\", "
                             "\"times\": 1, \"reply\": {\"error_code\": -64321}}]"));
  ASSERT_EQ(IPC_OK, ctx->DevReqClearPreset(&id, &kPtzCam, kOwn));
  EXPECT_EQ(IPC_OK, OneResult(id).iParam0);
  EXPECT_EQ("", Presets());
  EXPECT_EQ(0, plans());
}

TEST_F(PtzEndToEnd, ToursAreListedAndReadByNumber) {
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqGetTour(&id, &kPtzCam, kOwn));
  QZMESSAGE m = OneResult(id);
  ASSERT_EQ(IPC_OK, m.iParam0);
  // The result carries the request's comm id for the caller's own read,
  // as its payload.
  EXPECT_GT(m.llParam, 0);
  auto tours = [&] {
    return Locked([](IPCDEVICE* d) {
      std::string out;
      QZArrayList<IPCTOUR_s>* l = d->GetTourList(0);
      for (int32_t i = 0; l != nullptr && i < l->Count(); ++i)
        out += (i > 0 ? " " : "") + std::to_string(l->Get(i)->id) + ":" + l->Get(i)->name;
      return out;
    });
  };
  EXPECT_EQ("1:Hall 3:Yard", tours());
  // A second read replaces the list; it does not double it.
  ASSERT_EQ(IPC_OK, ctx->DevReqGetTour(&id, &kPtzCam, kOwn));
  ASSERT_EQ(IPC_OK, OneResult(id).iParam0);
  EXPECT_EQ("1:Hall 3:Yard", tours());
  int32_t numbers[] = {3};
  ASSERT_EQ(IPC_OK, ctx->DevReqGetSpecificTour(&id, &kPtzCam, kOwn, numbers, 1));
  numbers[0] = 99;  // the task keeps its own copy
  EXPECT_EQ(IPC_OK, OneResult(id).iParam0);
  EXPECT_EQ("1:Hall 3:Yard", tours());
  EXPECT_EQ(1u, Bodies("\"tour_3\"").size());
  int32_t tooMany[QZW_TOUR_MAX + 1] = {};
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->DevReqGetSpecificTour(&id, &kPtzCam, kOwn, tooMany, QZW_TOUR_MAX + 1));
}

// A preset added on the device travels with its number; a device that
// answers only its yes has taken it, and the channel's list is read from
// the device again, the new preset with the others.
TEST_F(PtzEndToEnd, APresetAddedOnTheDeviceCarriesItsNumberAndTheListIsReadAgain) {
  ASSERT_TRUE(peer.SetFaults(R"([{"device": "cam", "kind": "reply", "match": "set_preset", "times": 0,
                                  "reply": {"error_code": 0}}])"));
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqAddPreset(&id, &kPtzCam, kOwn, "Door", "", -1, nullptr, 0, 0));
  QZMESSAGE m = OneResult(id);
  EXPECT_EQ(IPC_OK, m.iParam0);
  EXPECT_EQ("Add preset successfully", TextOf(m));
  std::vector<kit::DeviceRequestSeen> seen = peer.RequestsOf("cam");
  size_t set = seen.size();
  for (size_t i = 0; i < seen.size(); ++i)
    if (seen[i].body.find("\"set_preset\"") != std::string::npos) set = i;
  ASSERT_LT(set, seen.size()) << "no set_preset";
  const std::string& body = seen[set].body;
  size_t at = body.find("\"id\":\"");
  ASSERT_NE(std::string::npos, at) << body;
  int number = atoi(body.c_str() + at + 6);
  EXPECT_GE(number, 1) << body;
  EXPECT_LE(number, 300) << body;
  EXPECT_NE(std::string::npos, body.find("\"name\":\"Door\"")) << body;
  // The list comes again from the device after the add.
  bool reread = false;
  for (size_t i = set + 1; i < seen.size(); ++i)
    reread = reread || seen[i].body.find("get_preset") != std::string::npos ||
             seen[i].body.find("{\"method\":\"get\",\"preset\":") == 0;
  EXPECT_TRUE(reread);
  EXPECT_NE("", Presets());
}

// A successful read of the device's presets or tours says so and carries
// the comm id of its request as its payload: the caller reads the reply
// with it, and the text's number stays where every result has it, so the
// caller never reads "Failed" for a success. The lists are the device's.
TEST_F(PtzEndToEnd, SuccessfulPresetAndTourReadsCarryTheirRequestsCommId) {
  struct Case {
    const char* name;
    bool tours;
  } cases[] = {{"the presets", false}, {"the tours", true}};
  for (const Case& c : cases) {
    uint32_t id = 0;
    ASSERT_EQ(IPC_OK, c.tours ? ctx->DevReqGetTour(&id, &kPtzCam, kOwn) : ctx->DevReqGetPreset(&id, &kPtzCam, kOwn, 0))
        << c.name;
    QZMESSAGE m = OneResult(id);
    EXPECT_EQ(IPC_OK, m.iParam0) << c.name;
    EXPECT_GT(m.llParam, 0) << c.name;
    EXPECT_EQ("Get preset successfully.", TextOf(m)) << c.name;
  }
  EXPECT_NE("", Presets());
  EXPECT_EQ(2, Locked([](IPCDEVICE* d) { return d->GetTourList(0)->Count(); }));
}

TEST_F(PtzEndToEnd, EachTaskPostsOneResultWithItsText) {
  struct Case {
    const char* name;
    const char* faults;  // null: none
    bool move;           // a motor stop, else a call of preset 3
    int32_t presetId;
    int32_t code;
    const char* text;   // null: the device's own
    size_t sent;        // requests of the command the device saw
  };
  const Case cases[] = {
      {"a call", nullptr, false, 3, IPC_OK, "Call successfully.", 1},
      {"a refused value sends nothing", nullptr, false, 0, IPC_ERR, "Failed to call preset.", 0},
      {"a device error", R"([{"device": "cam", "kind": "code", "code": -66100, "match": "goto_preset"}])", false, 3,
       IPC_ERR_SERVER, nullptr, 1},
      {"an expired session logs in once and sends again",
       R"([{"device": "cam", "kind": "session_expired", "match": "goto_preset"}])", false, 3, IPC_OK,
       "Call successfully.", 2},
      {"a move does not log in again", R"([{"device": "cam", "kind": "session_expired", "match": "stop"}])", true, 0,
       IPC_ERR_SERVER, nullptr, 1},
  };
  for (const Case& c : cases) {
    size_t before = Bodies(c.move ? "\"stop\"" : "goto_preset").size();
    if (c.faults != nullptr) { ASSERT_TRUE(peer.SetFaults(c.faults)) << c.name; }
    uint32_t id = 0;
    ASSERT_EQ(IPC_OK, c.move ? ctx->DevReqMotorStop(&id, &kPtzCam, kOwn)
                             : ctx->DevReqGotoPreset(&id, &kPtzCam, kOwn, c.presetId))
        << c.name;
    QZMESSAGE m = OneResult(id);
    EXPECT_EQ(c.code, m.iParam0) << c.name;
    if (c.text != nullptr) { EXPECT_EQ(c.text, TextOf(m)) << c.name; }
    EXPECT_EQ(c.sent, Bodies(c.move ? "\"stop\"" : "goto_preset").size() - before) << c.name;
    ASSERT_TRUE(peer.SetFaults("[]"));
    if (c.code == IPC_ERR_SERVER && c.move) {
      // The stand-in ended its sessions: log in for the next row.
      uint32_t login = 0;
      ASSERT_EQ(IPC_OK, ctx->DevReqLogin(&login, cam, IPC_LIST_LOCAL, "admin", kPtzCameraPassword, 0, 1, 0));
      ASSERT_EQ(IPC_OK, OneResult(login).iParam0);
    }
  }
  // A device that is not listed: no task.
  const IPCDeviceId gone{kPtzCamId + 1, IPC_LIST_LOCAL, -1};
  uint32_t id = 0;
  EXPECT_EQ(IPC_ERR_NO_DEVICE, ctx->DevReqGotoPreset(&id, &gone, kOwn, 3));
  EXPECT_EQ(IPC_ERR_NO_DEVICE, ctx->DevReqRemovePreset(&id, &gone, kOwn, nullptr, 0, 1));
}

TEST_F(PtzEndToEnd, NoAnswerIsTimedOutOnTheEnginesClock) {
  ASSERT_TRUE(peer.SetFaults(R"([{"device": "cam", "kind": "no_answer", "match": "goto_preset", "times": 0}])"));
  PlatClockSetManual(1);
  uint32_t id = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqGotoPreset(&id, &kPtzCam, kOwn, 3));
  EXPECT_TRUE(kit::Eventually([&] { return !Bodies("goto_preset").empty(); }, 10000));
  QZMESSAGE m;
  ASSERT_TRUE(taskkit::ResultOnceTheClockRunsOut(log, id, &m, 40));
  EXPECT_EQ(IPC_ERR_TIMEOUT, m.iParam0);
  EXPECT_EQ("Timeout: call preset.", TextOf(m));
  EXPECT_EQ(1, log.Count(id));
}

}  // namespace ptz_presets_e2e_test
