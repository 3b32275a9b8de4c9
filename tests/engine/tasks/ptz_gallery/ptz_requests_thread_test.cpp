// orvex-test-label: tsan
// Each request function of the PTZ family that the presets suite does not
// drive, once end to end through the started app context against the
// stand-in camera: what reaches the device, the one result with its text,
// and what the model keeps of the device's answer. The camera is a PTZ
// device, or for the rows that say so a plain motor drive.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/device/module_spec_info.h"
#include "engine/requests/ptz_gallery/qzwcommhlipc_ptz_records.h"
#include "tests/engine/tasks/detect_alarm/alarm_e2e_kit.h"

namespace ptz_requests_test {

const int64_t kCamId = 0x50C7BF0000B1;
const IPCDeviceId kCam{kCamId, IPC_LIST_LOCAL, -1};
// Requests address the camera itself as -1, while the model keeps that camera's tour list under
// index 0, which is why the rows post with kOwn and then look at GetTourList(0).
const int32_t kOwn = -1;

// Fixture for a camera whose kind changes from row to row. SetUp gives it a single channel once,
// and MakeDevice then turns the same device into a PTZ camera or a motor drive before each
// request, so one login serves both kinds.
class PtzRequestsEndToEnd : public alarmkit::CameraSuite {
 protected:
  void SetUp() override {
    // Has to come first, because the lambda below already dereferences cam.
    StartCamera(kCam);
    // One channel: the camera itself, with its preset and tour lists.
    Locked([&] {
      // The count is set before ResizeChannelList, which takes no argument and so has to find the
      // new size in the model.
      cam->GetOwnModuleSpec()->max_channels = 1;
      cam->ResizeChannelList();
    });
  }
  // A PTZ device with the ranges the moves convert with, or a motor drive.
  void MakeDevice(bool ptz) {
    Locked([&] {
      ModuleSpecInfo* s = cam->GetOwnModuleSpec();
      // Both flags are written every time, so exactly one is 1 and nothing is left over from a row
      // of the other kind. They are the only values here that differ between the two kinds, and
      // they decide whether a move goes out under "ptz" or under "motor".
      s->ptz = ptz ? 1 : 0;
      s->motor = ptz ? 0 : 1;
      PTZCapabilityInfo* p = cam->GetPTZCapability();
      // The expected bodies of the PTZ moves depend on these limits; changing a range means
      // working out the degrees in the relative move row again.
      p->position_pan_range = {-170.0f, 170.0f};
      p->position_tilt_range = {-30.0f, 90.0f};
      p->absolute_move_supported = 1;
      p->relative_move_supported = 1;
      p->continuous_move_supported = 1;
    });
  }
  template <typename F>
  int32_t LockedValue(F f) {
    // The value leaves the locked lambda through this local. F should return a plain number,
    // computed while the lock is held, and not something that still has to be looked up in the
    // model afterwards.
    int32_t v = 0;
    Locked([&] { v = f(); });
    return v;
  }
  template <typename T>
  std::string Words(const T* words, int n) {
    // Reads n values in a row starting at the pointer. Callers pass the address of a struct's
    // first field, so the fields that follow must have the same type and lie without gaps: {-45,
    // 45, 0, 1440} gives "-45,45,0,1440". A field inserted in such a struct shifts the text.
    std::string out;
    for (int i = 0; i < n; ++i) out += (i > 0 ? "," : "") + std::to_string(words[i]);
    return out;
  }
};

std::string Park(const ParkConfigInfo& p) {
  return std::to_string(p.enabled) + "," + std::to_string(p.parkTime) + "," + p.actionMode + "," +
         std::to_string(p.actionId);
}

// Table test: each row posts one request and states its exact body, its result text and, where
// there is something to see, what the model holds afterwards. Row order matters for the park, the
// scan tour and the tour switch: the read stands before the set, and the set uses other values, so
// a set that left the model alone would fail.
TEST_F(PtzRequestsEndToEnd, EachRequestReachesTheDeviceAndTheModelKeepsItsAnswer) {
  const QZWPosition3D_s rect = {1, 2, 3, 4};
  ParkConfigInfo park = {};
  park.enabled = 1;
  park.parkTime = 60;
  snprintf(park.actionMode, sizeof(park.actionMode), "tour");
  park.actionId = 3;
  const ScanTourInfo scan = {-45, 45, 0, 1440};
  struct Row {
    const char* name;
    bool ptz;  // else a motor drive
    // Returns only whether the task was accepted and fills in its id; the outcome comes later as
    // the result message.
    std::function<int32_t(IPCAPPCONTEXT*, uint32_t*)> post;
    const char* wire;  // the one request's body
    const char* text;
    // A nullptr here makes an empty std::function, which tests false in the loop, so the row's
    // kept text is then not compared.
    std::function<std::string(IPCDEVICE*)> model;  // null: nothing to look at
    const char* kept;
  };
  // The same call can differ by device kind. MoveBy(-90, 30) reaches a PTZ camera converted, as
  // -85.000000 and 5.000000, but a motor drive as the plain -90 and 30. MoveStep sends a PTZ
  // camera a velocity and the timeout 3, and a motor drive only the direction.
  const Row rows[] = {
      {"motor capability", false,
       [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqGetMotorCapability(id, &kCam, kOwn); },
       "{\"method\":\"get\",\"motor\":{\"name\":[\"capability\"]}}", "Get motor properties successfully.",
       [&](IPCDEVICE* d) {
         const MotorCapabilityInfo* m = d->GetMotorCapability();
         // Twelve neighbouring fields from x_coord_min on, then picture_number by name: the last 8
         // in the expected text.
         return Words(&m->x_coord_min, 12) + "," + std::to_string(m->picture_number);
       },
       "-150,150,-58,58,100,90,1,1,1,1,0,0,8"},
      {"motor status", false,
       [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqGetMotorStatus(id, &kCam, kOwn); },
       "{\"method\":\"get\",\"motor\":{\"name\":[\"status\"]}}", "Get motor status successfully.",
       [&](IPCDEVICE* d) {
         // Copied into a typed local so that the fields can be read by name; the size of the local
         // decides how many bytes are taken from the settings.
         MotorStatusInfo s;
         memcpy(&s, d->GetSettings()->motorStatus, sizeof(s));
         return Words(&s.xCoord, 4);
       },
       "10,-5,0,0"},
      {"a relative move in degrees", true,
       [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqMotorMoveBy(id, &kCam, kOwn, -90, 30); },
       "{\"method\":\"do\",\"ptz\":{\"relative_move\":{\"translation_pan\":\"-85.000000\",\"translation_tilt\":"
       "\"5.000000\"}}}",
       "Move the relative position of the motor successfully.", nullptr, ""},
      {"a motor move", false,
       [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqMotorMoveBy(id, &kCam, kOwn, -90, 30); },
       "{\"method\":\"do\",\"motor\":{\"move\":{\"x_coord\":\"-90\",\"y_coord\":\"30\"}}}",
       "Move the relative position of the motor successfully.", nullptr, ""},
      {"a step to the right", true,
       [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqMotorMoveStep(id, &kCam, kOwn, 0, 7, 3); },
       "{\"method\":\"do\",\"ptz\":{\"continuous_move\":{\"velocity_pan\":\"1.000000\",\"timeout\":\"3\"}}}",
       "Move the motor once successfully.", nullptr, ""},
      {"a motor step", false,
       [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqMotorMoveStep(id, &kCam, kOwn, 90, 7, 3); },
       "{\"method\":\"do\",\"motor\":{\"movestep\":{\"direction\":\"90\"}}}", "Move the motor once successfully.",
       nullptr, ""},
      {"motor speeds", false,
       [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqSetMotorConfig(id, &kCam, kOwn, 3, 4, 1); },
       "{\"method\":\"do\",\"motor\":{\"setconfig\":{\"x_speed\":\"3\",\"y_speed\":\"4\",\"sustain\":\"1\"}}}",
       "Set motor parameters successfully.", nullptr, ""},
      {"a zoom", true, [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqMotorZoom(id, &kCam, kOwn, 7); },
       "{\"method\":\"do\",\"ptz\":{\"continuous_move\":{\"velocity_zoom\":\"4.000000\"}}}", "Success", nullptr, ""},
      {"a PTZ calibration", true,
       [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqManualCalibrate(id, &kCam, kOwn); },
       "{\"method\":\"do\",\"ptz\":{\"manual_cali\":\"null\"}}", "Reset PTZ successfully.", nullptr, ""},
      {"a motor calibration", false,
       [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqManualCalibrate(id, &kCam, kOwn); },
       "{\"method\":\"do\",\"motor\":{\"manual_cali\":\"null\"}}", "Reset PTZ successfully.", nullptr, ""},
      {"a 3D position", true,
       [&](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqDo3DPosition(id, &kCam, kOwn, &rect); },
       "{\"method\":\"do\",\"ptz\":{\"position3D\":{\"start_position_pan\":\"1\",\"start_position_tilt\":\"2\","
       "\"end_position_pan\":\"3\",\"end_position_tilt\":\"4\"}}}",
       "Call successfully.", nullptr, ""},
      {"the park read", true, [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqGetPark(id, &kCam, kOwn); },
       "{\"method\":\"get\",\"ptz\":{\"name\":[\"park_config\"]}}", "Success",
       [](IPCDEVICE* d) {
         ParkConfigInfo p;
         memcpy(&p, d->GetSettings()->parkConfig, sizeof(p));
         return Park(p);
       },
       "1,30,preset,2"},
      {"the park set", true, [&](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqSetPark(id, &kCam, kOwn, &park); },
       "{\"method\":\"set\",\"ptz\":{\"park_config\":{\"enabled\":\"1\",\"park_time\":\"60\",\"action_mode\":\"tour\","
       "\"action_id\":\"3\"}}}",
       "Success",
       [](IPCDEVICE* d) {
         // The loop allows one request per row, so no read follows the set: "1,60,tour,3" can only
         // have been put in the model by the set task itself.
         ParkConfigInfo p;
         memcpy(&p, d->GetSettings()->parkConfig, sizeof(p));
         return Park(p);
       },
       "1,60,tour,3"},
      {"a panorama close-up", true,
       [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqSetPanoramaCloseUpAbsoluteMove(id, &kCam, 1, 500, 600); },
       "{\"method\":\"do\",\"panorama_closeup\":{\"absolute_move\":{\"channel\":\"1\",\"position_x\":\"500\","
       "\"position_y\":\"600\"}}}",
       "Success", nullptr, ""},
      {"the scan tour read", true, [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqGetScanTour(id, &kCam); },
       "{\"method\":\"get\",\"tour\":{\"name\":[\"scan_tour\"]}}", "Success",
       [&](IPCDEVICE* d) {
         ScanTourInfo s;
         memcpy(&s, d->GetSettings()->scanTour, sizeof(s));
         return Words(&s.xCoordStart, 4);
       },
       "-90,90,60,1200"},
      {"the scan tour set", true,
       [&](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqSetScanTour(id, &kCam, &scan); },
       "{\"method\":\"set\",\"tour\":{\"scan_tour\":{\"x_coord_start\":\"-45\",\"x_coord_end\":\"45\",\"start_time\":"
       "\"0\",\"end_time\":\"1440\"}}}",
       "Success",
       [&](IPCDEVICE* d) {
         ScanTourInfo s;
         memcpy(&s, d->GetSettings()->scanTour, sizeof(s));
         return Words(&s.xCoordStart, 4);
       },
       "-45,45,0,1440"},
      {"the tour switch read", true, [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqGetTourInfo(id, &kCam); },
       "{\"method\":\"get\",\"tour\":{\"name\":[\"tour_info\"]}}", "Success",
       [&](IPCDEVICE* d) { return Words(d->GetSettings()->tourInfo, 2); }, "1,1"},
      {"the tour switch set", true,
       [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqSetTourInfo(id, &kCam, 0, 2); },
       "{\"method\":\"set\",\"tour\":{\"tour_info\":{\"enabled\":\"off\",\"tour_type\":\"2\"}}}", "Success",
       [&](IPCDEVICE* d) { return Words(d->GetSettings()->tourInfo, 2); }, "0,2"},
      {"a preset renamed", true,
       [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqModifyPreset(id, &kCam, kOwn, 3, "Porch", 1, 0); },
       "{\"method\":\"do\",\"preset\":{\"set_preset\":{\"id\":\"3\",\"name\":\"Porch\",\"save_ptz\":\"1\"}}}",
       "Modify preset successfully", nullptr, ""},
      {"the tours cleared", true, [](IPCAPPCONTEXT* c, uint32_t* id) { return c->DevReqClearTour(id, &kCam, kOwn); },
       "{\"method\":\"do\",\"tour\":{\"clear_tour\":\"null\"}}", "Delete preset successfully",
       [](IPCDEVICE* d) {
         QZArrayList<IPCTOUR_s>* l = d->GetTourList(0);
         // A missing list gives -1, so it cannot pass for an emptied one.
         return std::to_string(l != nullptr ? l->Count() : -1);
       },
       "0"},
  };
  // The device's tours in the model, for the clear to remove.
  uint32_t tours = 0;
  ASSERT_EQ(IPC_OK, ctx->DevReqGetTour(&tours, &kCam, kOwn));
  ASSERT_EQ(IPC_OK, OneResult(tours).iParam0);
  // Two tours must be there first, or the 0 expected by the clearing row would prove nothing.
  ASSERT_EQ(2, LockedValue([&] { return cam->GetTourList(0) != nullptr ? cam->GetTourList(0)->Count() : -1; }));
  for (const Row& r : rows) {
    MakeDevice(r.ptz);
    // Placed right before the post, so that the login, the tour read and earlier rows do not count
    // among the bodies collected below.
    Mark();
    uint32_t id = 0;
    ASSERT_EQ(IPC_OK, r.post(ctx.get(), &id)) << r.name;
    // Waiting for the result comes before looking at the bodies and the model, since the task runs
    // after the post has returned.
    QZMESSAGE m = OneResult(id);
    EXPECT_EQ(IPC_OK, m.iParam0) << r.name;
    EXPECT_EQ(r.text, TextOf(m)) << r.name;
    std::vector<std::string> sent = BodiesWith("\"method\"");
    // Stops the test on a mismatch, as sent[0] needs an entry. A second request of any kind, such
    // as an extra read, fails the row too.
    ASSERT_EQ(1u, sent.size()) << r.name;
    EXPECT_EQ(r.wire, sent[0]) << r.name;
    if (r.model) {
      std::string kept;
      // The text is built under the lock, as the engine can change the model meanwhile; the
      // comparison needs only the copy.
      Locked([&] { kept = r.model(cam); });
      EXPECT_EQ(r.kept, kept) << r.name;
    }
  }
}

}  // namespace ptz_requests_test
