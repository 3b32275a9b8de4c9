// The named detection gets of the settings load: each row a getter and the
// body the device receives, on the device itself and on a camera's third
// channel (the channel form of the section).
#include <gtest/gtest.h>
#include "engine/comm/qzwcomm.h"

#include <string>

#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/device/qzwcommhlipc_load_records.h"
#include "tests/engine/requests/ipc_request_kit.h"

namespace {

struct LoadGetCase {
  const char* name;
  int (QZWCOMMHLIPC::*get)(RecordQueue*, DeviceRoute);
  MsgPushEventType kind;
  const char* module;
  const char* section;
};

#define LOAD_ROW(Name, kind, module, section) {#Name, &QZWCOMMHLIPC::Get##Name##Detection, kind, module, section}

const LoadGetCase kLoadGets[] = {
    LOAD_ROW(Motion, DETECT_MOTION, "motion_detection", "motion_det"),
    LOAD_ROW(Tamper, DETECT_TAMPER, "tamper_detection", "tamper_det"),
    LOAD_ROW(Intrusion, DETECT_INTRUSION, "intrusion_detection", "detection"),
    LOAD_ROW(People, DETECT_PEOPLE, "people_detection", "detection"),
    LOAD_ROW(LineCrossing, DETECT_LINE_CROSSING, "linecrossing_detection", "detection"),
    LOAD_ROW(RegionEntrance, DETECT_REGION_ENTRANCE, "regionentrance_detection", "detection"),
    LOAD_ROW(RegionExiting, DETECT_REGION_EXITING, "regionexiting_detection", "detection"),
    LOAD_ROW(Loitering, DETECT_LOITERING, "loitering_detection", "detection"),
    LOAD_ROW(Gathering, DETECT_GATHERING, "gathering_detection", "detection"),
    LOAD_ROW(FastMoving, DETECT_FAST_MOVING, "fastmoving_detection", "detection"),
    LOAD_ROW(Parking, DETECT_PARKING, "parking_detection", "detection"),
    LOAD_ROW(UnattendedBaggage, DETECT_UNATTENDED_BAGGAGE, "unattendedbaggage_detection", "detection"),
    LOAD_ROW(ObjectRemove, DETECT_OBJECT_REMOVE, "objectremove_detection", "detection"),
    LOAD_ROW(AbandonAndTaken, DETECT_ABANDON_AND_TAKEN, "abandonandtaken_detection", "detection"),
    LOAD_ROW(Defocus, DETECT_DEFOCUS, "defocus_detection", "detection"),
    LOAD_ROW(SceneChange, DETECT_SCENE_CHANGE, "scenechange_detection", "detection"),
    LOAD_ROW(AudioException, DETECT_AUDIO_EXCEPTION, "audioexception_detection", "detection"),
    LOAD_ROW(Face, DETECT_FACE, "face_detection", "detection"),
    LOAD_ROW(Vehicle, DETECT_VEHICLE, "vehicle_detection", "detection"),
};

#undef LOAD_ROW

// One request object for the whole table: each get is taken off its queue
// before the next.
TEST(LoadGets, EachAsksForItsKindsSwitchSection) {
  struct Route {
    DeviceRoute route;
    std::string prefix;
  } routes[] = {{ipckit::kDirect, ""}, {DeviceRouteOf(DEVICE_ROUTE_DIRECT, 3, 0), "chn3_"}};
  ipckit::Objects o(false, false);
  for (const LoadGetCase& c : kLoadGets) {
    // The number the push and alarm requests take is the kind's.
    EXPECT_EQ(c.kind, DetectKindOf(c.kind)->kind) << c.name;
    for (const Route& r : routes) {
      int id = (o.device.get()->*c.get)(&o.replies.q, r.route);
      ASSERT_GT(id, 0) << c.name;
      ipckit::Queued q;
      ASSERT_TRUE(ipckit::TakeQueued(o.device->GetComm(), &q)) << c.name;
      EXPECT_EQ(id, q.commId) << c.name;
      EXPECT_EQ(std::string("{\"method\":\"get\",\"") + c.module + "\":{\"name\":[\"" + r.prefix + c.section +
                    "\"]}}",
                q.body)
          << c.name;
    }
  }
}

}  // namespace
