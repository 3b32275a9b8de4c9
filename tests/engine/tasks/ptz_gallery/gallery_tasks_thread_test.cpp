// orvex-test-label: tsan
// The gallery tasks end to end through the started app context against the
// stand-in camera: a set changes the camera's document and the model, a get
// reads it back; the family list, comparison list, heat map and counting
// line; each task posts exactly one result with its text. Then a value the
// schema refuses, a device error, an expired session (one re-login), no
// answer (on the engine's clock) and a device that left the list; and the
// comparison executor tasks.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/engine/tasks/ptz_gallery/gallery_tasks_kit.h"
#include "tests/kit/eventually.h"

namespace gallery_tasks_test {

using gallerykit::GalleryTasks;
using gallerykit::kCam;
using gallerykit::kCamId;

// Each step posts one request and is checked three ways: the result, the last body the camera got,
// and the state left in the device record. The order matters: the switch is set before it is read
// back, the face is added before the delete, and the last comparison steps put the switch and the
// mode back to 1 on a camera shared by the whole suite.
TEST_F(GalleryTasks, SetsReadBackListsAndMapsEachWithOneResult) {
  struct Step {
    const char* name;
    std::function<int32_t(IPCAPPCONTEXT*, uint32_t*)> post;
    // The result's text, which is not "Success" for every task: the heat map switch has a sentence
    // of its own.
    const char* text;
    const char* body;  // the body the camera got last (null: not checked)
    // Runs after the common checks, for what only this step can show: a payload or the device
    // record.
    std::function<void(GalleryTasks*, const QZMESSAGE&)> check;
  };
  // The body of the counting line step shows the order of the fields: enabled, on-screen display,
  // start x and y, end x and y.
  const QZWPassengerFlowSetting_s line = {1, 1, 10, 20, 990, 980};
  const int32_t family[] = {0};
  const int32_t numbers[] = {41};
  const int32_t deleted[] = {2};
  const Step steps[] = {
      {"cloud switch on", [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqSetFaceGallerySwitch(id, &kCam, 1, 1); },
       "Success", R"({"method":"set","face_gallery":{"face_gallery":{"cloud_enabled":"1"}}})",
       [this](GalleryTasks*, const QZMESSAGE&) {
         // Word reads the record under the device-list lock, which is needed because the engine's
         // own threads work on the same record.
         EXPECT_EQ(1, this->Word([](IPCDEVICE* d) { return d->GetFaceGallerySwitchKind1(); }));
       }},
      {"switches read back", [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqGetFaceGallerySwitch(id, &kCam); },
       "Success", R"({"method":"get","face_gallery":{"name":["face_gallery"]}})",
       [this](GalleryTasks*, const QZMESSAGE&) {
         EXPECT_EQ(1, this->Word([](IPCDEVICE* d) { return d->GetFaceGallerySwitchKind1(); }));
         // The set sent cloud_enabled alone, so the other switch must still be 0 after both are
         // read back.
         EXPECT_EQ(0, this->Word([](IPCDEVICE* d) { return d->GetFaceGallerySwitchKind0(); }));
       }},
      {"family faces", [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqGetFaceGalleryFamilyFaceList(id, &kCam); },
       "Success", R"({"method":"get","face_gallery":{"table":["family_face"]}})",
       [](GalleryTasks*, const QZMESSAGE& m) { EXPECT_EQ(2, m.llParam); }},
      {"strangers",
       [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqGetFaceGalleryStrangeFaceList(id, &kCam, 0, 0); },
       "Success", R"({"method":"do","face_gallery":{"get_strange_face":{}}})",
       [](GalleryTasks*, const QZMESSAGE& m) { EXPECT_EQ(1, m.llParam); }},
      {"comparison status", [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqGetFaceComparisonStatus(id, &kCam); },
       "Success", nullptr,
       [this](GalleryTasks*, const QZMESSAGE&) {
         EXPECT_EQ(1, this->Word([](IPCDEVICE* d) { return d->GetFaceComparisonMode(); }));
       }},
      {"stranger added to the white list",
       [&](IPCAPPCONTEXT* c, uint32_t* id) {
         return c->DevReqAddFaceComparison(id, &kCam, 1, "Cy", "22", "male", 0, family, numbers, 1);
       },
       "Success", R"({"method":"do","face_comparison":{"get_group_face":{"table":"white_list"}}})",
       [this](GalleryTasks*, const QZMESSAGE&) {
         // The last body is the white list's read, not the add: the task adds the face and then
         // fetches the list again, and this count comes from that second answer.
         EXPECT_EQ(2, this->Word([](IPCDEVICE* d) { return d->GetSettings()->faceComparison.faceCountB; }));
         IPCDeviceListContext* list = this->ctx->GetDeviceListContext();
         ASSERT_EQ(0, list->Lock());
         // This is a pointer into the live record and not a copy, so the lock is kept until the
         // last item has been looked at.
         QZArrayList<QZWFaceComparisonFaceInfo_s>* b = this->cam->GetFaceListB();
         ASSERT_EQ(2, b->count);
         EXPECT_STREQ("Ann Lee", b->items[0]->name);
         EXPECT_EQ(2, b->items[1]->faceNumber);
         list->Unlock();
       }},
      {"group push without push linkage sends the alarms",
       [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqSetFaceComparisonGroupConfig(id, &kCam, 0, 1, 1, 1, 0); },
       "Success", R"({"method":"set","face_group":{"group_info_black_0":{}}})",
       [this](GalleryTasks*, const QZMESSAGE&) {
         // The settings are copied out under the lock, so the checks below can run after it is
         // released.
         QZWFaceGroupInfo_s g;
         IPCDeviceListContext* list = this->ctx->GetDeviceListContext();
         ASSERT_EQ(0, list->Lock());
         memcpy(&g, this->cam->GetSettings()->faceComparison.settings, sizeof(g));
         list->Unlock();
         EXPECT_EQ(0, g.msgPushEnabled);  // never sent, so not recorded
         EXPECT_EQ(1, g.soundAlarmEnabled);
       }},
      {"heat map of 4 x 3",
       [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqGetHeatmapInfo(id, &kCam, -1, 1700000000, 1700086400); },
       "Success",
       R"({"method":"do","heatmap":{"get_heatmap":{"channel":"1","start_time":"1700000000","end_time":"1700086400"}}})",
       [this](GalleryTasks*, const QZMESSAGE& m) {
         // The payload packs both sizes: width in the low 32 bits, height in the high 32. For 4 x
         // 3 it is (3 << 32) + 4. The channel was passed as -1 and went out as channel 1.
         EXPECT_EQ(4, m.llParam & 0xffffffff);
         EXPECT_EQ(3, m.llParam >> 32);
         // Room for exactly 4 x 3 = 12 values, so index 11 below is the last cell.
         int32_t values[12] = {}, w = 0, h = 0, max = 0;
         ASSERT_EQ(IPC_OK, this->ctx->TakeHeatmap(this->lastId, values, 12, &w, &h, &max));
         EXPECT_EQ(230, max);
         EXPECT_EQ(23, values[11]);
         // The map is kept under its request id and handed over once; a second take with the same
         // id finds nothing.
         EXPECT_EQ(IPC_ERR, this->ctx->TakeHeatmap(this->lastId, values, 12, &w, &h, &max));
       }},
      {"heat map switch", [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqSetHeatmapSwitchStatus(id, &kCam, 1); },
       "Enable heatmap switch successfully.",
       R"({"method":"set","heatmap":{"chn1_heatmap_info":{"enabled":"1"}}})",
       [this](GalleryTasks*, const QZMESSAGE&) {
         EXPECT_EQ(1, this->Word([](IPCDEVICE* d) { return d->GetDeviceConfig()->heatmapSwitch; }));
       }},
      {"counting line", [&](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqSetPassengerFlowSetting(id, &kCam, &line); },
       "Success",
       R"({"method":"set","passenger_flow":{"chn1_passenger_flow_info":{"enabled":"1","osd_enabled":"1","start_point_x":"10","start_point_y":"20","end_point_x":"990","end_point_y":"980"}}})",
       [&](GalleryTasks*, const QZMESSAGE&) {
         QZWPassengerFlowSetting_s kept;
         IPCDeviceListContext* list = this->ctx->GetDeviceListContext();
         ASSERT_EQ(0, list->Lock());
         memcpy(&kept, this->cam->GetSettings()->passengerFlowInfo, sizeof(kept));
         list->Unlock();
         // The whole struct is compared, so each field of the line must have been recorded as it
         // was sent.
         EXPECT_EQ(0, memcmp(&kept, &line, sizeof(kept)));
       }},
      {"comparison switched off",
       [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqSetFaceComparisonStatus(id, &kCam, 1, 0, 1); }, "Success",
       R"({"method":"set","face_comparison":{"face_comparison":{"enabled":"0"}}})",
       [this](GalleryTasks*, const QZMESSAGE&) {
         // The first argument after the device picks what is sent: 1 sends the next one as
         // enabled, 0 sends the last one as mode. Here 1, 0, 1 sends enabled "0", and the mode
         // stays as it was.
         EXPECT_EQ(0, this->Word([](IPCDEVICE* d) { return d->GetDeviceConfig()->faceComparisonEnabled; }));
         EXPECT_EQ(1, this->Word([](IPCDEVICE* d) { return d->GetFaceComparisonMode(); }));
       }},
      {"comparison by the black list",
       [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqSetFaceComparisonStatus(id, &kCam, 0, 1, 0); }, "Success",
       R"({"method":"set","face_comparison":{"face_comparison":{"mode":"0"}}})",
       [this](GalleryTasks*, const QZMESSAGE&) {
         // The call passed 0, 1, 0, so only mode "0" was sent. The 1 in the switch's place was not
         // sent and must not reach the record: the comparison is still off from the step before.
         EXPECT_EQ(0, this->Word([](IPCDEVICE* d) { return d->GetDeviceConfig()->faceComparisonEnabled; }));
         EXPECT_EQ(0, this->Word([](IPCDEVICE* d) { return d->GetFaceComparisonMode(); }));
       }},
      {"the device's switch again",
       [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqSetFaceComparisonStatus(id, &kCam, 1, 1, 1); }, "Success",
       R"({"method":"set","face_comparison":{"face_comparison":{"enabled":"1"}}})", [](GalleryTasks*, const QZMESSAGE&) {}},
      {"the device's mode again",
       [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqSetFaceComparisonStatus(id, &kCam, 0, 1, 1); }, "Success",
       R"({"method":"set","face_comparison":{"face_comparison":{"mode":"1"}}})", [](GalleryTasks*, const QZMESSAGE&) {}},
      {"a white-list face deleted",
       [&](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqDeleteFaceComparison(id, &kCam, 1, deleted, 1); },
       "Success", R"({"method":"do","face_comparison":{"get_group_face":{"table":"white_list"}}})",
       [this](GalleryTasks*, const QZMESSAGE&) {
         std::vector<kit::DeviceRequestSeen> seen = peer->RequestsOf("cam");
         // The task sends two requests, the delete and then the list's read. LastBody shows only
         // the read, so the delete is looked up as the one before it, and that needs at least two
         // entries.
         ASSERT_GE(seen.size(), 2u);
         EXPECT_EQ(R"({"method":"delete","face_comparison":{"name":["white_list_2"]}})", seen[seen.size() - 2].body);
         // The list is the device's again, read after the delete.
         EXPECT_EQ(2, this->Word([](IPCDEVICE* d) { return d->GetSettings()->faceComparison.faceCountB; }));
       }},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    // Run also stores the request id in lastId, which the heat map step needs in order to take its
    // values.
    QZMESSAGE m = Run([&](uint32_t* id) { return s.post(ctx.get(), id); });
    EXPECT_EQ(IPC_OK, m.iParam0);
    EXPECT_EQ(s.text, TextOf(m));
    if (s.body != nullptr) { EXPECT_EQ(s.body, LastBody()); }
    s.check(this, m);
  }
}

// The failures run one after another on one logged-in camera, each with its own injected fault.
// Most are accepted by the call and end in a failed result; only the unlisted device is refused by
// the call itself.
TEST_F(GalleryTasks, RefusedErrorExpiredAndLeftEachEndWithOneResult) {
  // A point above 999: refused before anything is sent.
  const QZWPassengerFlowSetting_s bad = {1, 0, 0, 0, 1000, 0};
  // The count of requests before the call lets the check below prove that the bad point never
  // reached the camera.
  size_t before = Seen();
  // The call still returns IPC_OK, as Run expects, and the refusal arrives as the task's one
  // result.
  QZMESSAGE m = Run([&](uint32_t* id) { return ctx->DevReqSetPassengerFlowSetting(id, &kCam, &bad); });
  EXPECT_EQ(IPC_ERR, m.iParam0);
  EXPECT_EQ("Failed", TextOf(m));
  EXPECT_EQ(before, Seen());

  // A heat map larger than the engine takes is refused, not allocated.
  ASSERT_TRUE(peer->SetFaults(R"([{"device": "cam", "kind": "reply", "match": "get_heatmap", "reply":
      {"error_code": 0, "heatmap": {"channel": 1, "heatmap_width": 5000, "heatmap_height": 5000,
       "heatmap_value": [1]}}}])"));
  // The answer claims 5000 x 5000, or 25,000,000 cells, but carries a single value. The claimed
  // size alone must end the task.
  m = Run([&](uint32_t* id) { return ctx->DevReqGetHeatmapInfo(id, &kCam, 0, 1, 2); });
  EXPECT_EQ(IPC_ERR, m.iParam0);
  int32_t v[1], w, h, mx;
  // The failed task must have kept nothing under its id.
  EXPECT_EQ(IPC_ERR, ctx->TakeHeatmap(lastId, v, 1, &w, &h, &mx));

  // A map of width 0 is an empty map: success, no values read or kept.
  ASSERT_TRUE(peer->SetFaults(R"([{"device": "cam", "kind": "reply", "match": "get_heatmap", "reply":
      {"error_code": 0, "heatmap": {"channel": 1, "heatmap_width": 0, "heatmap_height": 3}}}])"));
  m = Run([&](uint32_t* id) { return ctx->DevReqGetHeatmapInfo(id, &kCam, 0, 1, 2); });
  EXPECT_EQ(IPC_OK, m.iParam0);
  // The payload is 0 as a whole: the height of 3 in the answer is not reported, or the high 32
  // bits would hold it.
  EXPECT_EQ(0, m.llParam);
  EXPECT_EQ(IPC_ERR, ctx->TakeHeatmap(lastId, v, 1, &w, &h, &mx));

  // An add with no faces still goes out, and the list is read again.
  ASSERT_TRUE(peer->SetFaults("[]"));
  // Null arrays are allowed here because the count is 0.
  m = Run([&](uint32_t* id) {
    return ctx->DevReqAddFaceComparison(id, &kCam, 1, "", "", "", 0, nullptr, nullptr, 0);
  });
  EXPECT_EQ(IPC_OK, m.iParam0);
  std::vector<kit::DeviceRequestSeen> adds = peer->RequestsOf("cam");
  // The add is followed by the list's read, so it is the second to last request.
  ASSERT_GE(adds.size(), 2u);
  EXPECT_EQ(R"({"method":"do","face_comparison":{"add_comparison_face":{"force_add":"0","name":"","age":"","gender":"","group_sec_name":"group_info_white"}}})",
            adds[adds.size() - 2].body);

  // A period without values: the task's own code.
  ASSERT_TRUE(peer->SetFaults(R"([{"device": "cam", "kind": "reply", "match": "get_heatmap", "reply":
      {"error_code": 0, "heatmap": {"channel": 1, "heatmap_width": 2, "heatmap_height": 2}}}])"));
  // Unlike the map of width 0, this one claims 2 x 2 = 4 cells and has no values at all, which is
  // a failure with a code of its own and not an empty map.
  m = Run([&](uint32_t* id) { return ctx->DevReqGetHeatmapInfo(id, &kCam, 0, 1, 2); });
  EXPECT_EQ(-128, m.iParam0);

  // The device's error: its code with the failure text; the model keeps.
  ASSERT_TRUE(peer->SetFaults(R"([{"device": "cam", "kind": "code", "code": -40101, "match": "heatmap"}])"));
  int32_t heat = Word([](IPCDEVICE* d) { return d->GetDeviceConfig()->heatmapSwitch; });
  // The opposite of the present value is asked for, so a record changed in spite of the camera's
  // error would show in the last check.
  m = Run([&](uint32_t* id) { return ctx->DevReqSetHeatmapSwitchStatus(id, &kCam, heat != 0 ? 0 : 1); });
  EXPECT_EQ(IPC_ERR_SERVER, m.iParam0);
  // The camera's negative code is compared through the low 32 bits of the 64-bit payload.
  EXPECT_EQ(-40101, static_cast<int32_t>(m.llParam));
  EXPECT_EQ(heat, Word([](IPCDEVICE* d) { return d->GetDeviceConfig()->heatmapSwitch; }));

  // An expired session: one login, one resend, success.
  ASSERT_TRUE(peer->SetFaults(R"([{"device": "cam", "kind": "session_expired", "match": "people_gallery"}])"));
  before = Seen();
  m = Run([&](uint32_t* id) { return ctx->DevReqSetPeopleGallerySwitch(id, &kCam, 1); });
  EXPECT_EQ(IPC_OK, m.iParam0);
  EXPECT_EQ("Success", TextOf(m));
  // The refused set, one login (its challenge and its answer), the set again.
  int sets = 0, logins = 0;
  std::vector<kit::DeviceRequestSeen> seen = peer->RequestsOf("cam");
  // The peer's list covers the whole suite, so only the requests after the earlier count belong to
  // this task.
  for (size_t i = before; i < seen.size(); ++i) {
    sets += taskkit::Has(seen[i].body, "people_gallery") ? 1 : 0;
    // Only the login's answer carries a password, not its challenge, so one login counts once
    // although it takes two requests.
    logins += taskkit::Has(seen[i].body, "\"password\"") ? 1 : 0;
  }
  EXPECT_EQ(2, sets);
  EXPECT_EQ(1, logins);
  // The record takes the value from the set that was sent again after the login.
  EXPECT_EQ(1, Word([](IPCDEVICE* d) { return d->GetPeopleGallerySwitch(); }));

  // A device no longer listed: refused at once, no task.
  const IPCDeviceId gone{kCamId + 7, IPC_LIST_LOCAL, -1};
  // Run is not used here, since it expects the call to be accepted and then waits for a result.
  uint32_t id = 0;
  EXPECT_EQ(IPC_ERR_NO_DEVICE, ctx->DevReqGetFaceGallerySwitch(&id, &gone));
}

TEST_F(GalleryTasks, NoAnswerIsTimedOutOnTheEnginesClock) {
  ASSERT_TRUE(peer->SetFaults(R"([{"device": "cam", "kind": "no_answer", "times": 0}])"));
  // The manual clock is switched on before the request is posted, so that its time-out runs on the
  // clock the test moves. TearDown switches it off again.
  PlatClockSetManual(1);
  uint32_t id = 0;
  size_t before = Seen();
  ASSERT_EQ(IPC_OK, ctx->DevReqGetFaceComparisonStatus(&id, &kCam));
  // The request must have reached the camera before the clock is moved; otherwise the time-out
  // could strike before anything was sent, and the test would not cover a missing answer.
  EXPECT_TRUE(kit::Eventually([&] { return Seen() > before; }, 10000));
  QZMESSAGE m;
  ASSERT_TRUE(taskkit::ResultOnceTheClockRunsOut(log, id, &m, 60));
  EXPECT_EQ(IPC_ERR_TIMEOUT, m.iParam0);
  EXPECT_EQ("Timeout", TextOf(m));
  ASSERT_TRUE(peer->SetFaults("[]"));
}

// What these tasks read depends on the alarm source kept in the device record, so the test goes
// through the camera as source, then the cloud, then the camera again.
TEST_F(GalleryTasks, ComparisonGroupsAlarmSourceAndAllFacesOnTheExecutor) {
  // Both groups are read through the same settings field, which holds the group asked for last:
  // "staff" after group 1, "watch" after group 0.
  auto group = [this] {
    QZWFaceGroupInfo_s g;
    IPCDeviceListContext* list = ctx->GetDeviceListContext();
    EXPECT_EQ(0, list->Lock());
    memcpy(&g, cam->GetSettings()->faceComparison.settings, sizeof(g));
    list->Unlock();
    return g;
  };
  auto countB = [this] { return Word([](IPCDEVICE* d) { return d->GetSettings()->faceComparison.faceCountB; }); };
  // The white group's settings, then the black list (none) and the white one.
  QZMESSAGE m = Run([&](uint32_t* id) { return ctx->DevReqGetFaceComparisonGroupInfo(id, &kCam, 1); });
  EXPECT_EQ(IPC_OK, m.iParam0);
  EXPECT_EQ("Success", TextOf(m));
  EXPECT_STREQ("staff", group().groupName);
  EXPECT_EQ(0, Word([](IPCDEVICE* d) { return d->GetSettings()->faceComparison.faceCountA; }));
  EXPECT_EQ(2, countB());

  // The camera as the source on a camera in white-list mode reads the white group.
  size_t before = Seen();
  m = Run([&](uint32_t* id) { return ctx->DevReqSetFaceComparisonAlarmSource(id, &kCam, 0); });
  EXPECT_EQ(IPC_OK, m.iParam0);
  std::vector<kit::DeviceRequestSeen> seen = peer->RequestsOf("cam");
  bool askedWhite = false;
  // The task may send more than this one request, so each one after the earlier count is searched.
  for (size_t i = before; i < seen.size(); ++i)
    askedWhite = askedWhite || seen[i].body == R"({"method":"get","face_group":{"name":["group_info_white"]}})";
  EXPECT_TRUE(askedWhite);

  // With the cloud as the source (its own suite sets it through the
  // stand-in cloud) the group task reads the settings only.
  Word([](IPCDEVICE* d) {
    d->SetFaceComparisonAlarmSource(1);
    return 0;
  });
  before = Seen();
  m = Run([&](uint32_t* id) { return ctx->DevReqGetFaceComparisonGroupInfo(id, &kCam, 0); });
  EXPECT_EQ(IPC_OK, m.iParam0);
  // Exactly one request, the group's settings. With the camera as the source, the same task read
  // the face lists as well.
  EXPECT_EQ(before + 1, Seen());
  EXPECT_STREQ("watch", group().groupName);

  // Family faces first, strangers only after them.
  before = Seen();
  m = Run([&](uint32_t* id) { return ctx->DevReqGetAllFaceList(id, &kCam); });
  EXPECT_EQ(IPC_OK, m.iParam0);
  // The payload packs two counts like the heat map's sizes: two family faces in the low 32 bits,
  // one stranger in the high 32.
  EXPECT_EQ(2, m.llParam & 0xffffffff);
  EXPECT_EQ(1, m.llParam >> 32);
  seen = peer->RequestsOf("cam");
  // A fatal check, because the two lines below index these requests; it also rules out a third
  // one.
  ASSERT_EQ(before + 2, seen.size());
  EXPECT_TRUE(taskkit::Has(seen[before].body, "family_face"));
  EXPECT_TRUE(taskkit::Has(seen[before + 1].body, "get_strange_face"));

  // The camera as the source again, for the other tests of the suite.
  m = Run([&](uint32_t* id) { return ctx->DevReqSetFaceComparisonAlarmSource(id, &kCam, 0); });
  EXPECT_EQ(IPC_OK, m.iParam0);
}


}  // namespace gallery_tasks_test
