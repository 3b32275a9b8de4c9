// The picture, stream and overlay builders of the device request object:
// each row a builder's arguments and route, and the body the device would
// receive (with its comm), or the refusal with nothing queued.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/qzwcommhlipc.h"
#include "tests/engine/requests/ipc_request_kit.h"

namespace {

using ImageBuildersBuild = std::function<int(QZWCOMMHLIPC*, RecordQueue*)>;

// One row of the table. The test runs build once and then goes one of two ways: with a body it
// expects a positive comm id and that exact text in the queue, with a null body it expects refusal
// as the result and an empty queue.
struct ImageBuilderCase {
  const char* name;
  // Runs when the test runs, after the table has been filled, so whatever it captures has to be
  // held by value or live as long as the program.
  ImageBuildersBuild build;
  // Compared only on rows with a body; the test returns before this check when body is null.
  const char* comm;  // the comm the request goes by
  // Compared as whole text, so the order of the keys counts as well as their values. Escapes
  // belong to it: the resolution 2560*1440 is expected as 2560%2a1440 and the label Gate 1 as
  // Gate%201, while the font size 32*32 stands as it is.
  const char* body;  // null: refused (or nothing to send), nothing queued
  // The table tells the reasons apart: -1 where a count, scene, section, pointer or channel does
  // not fit, -2 where a value is out of its range, IMAGE_REQ_NOT_SENT where the arguments leave
  // nothing to ask for, and QZWCOMMHLIPC_ERR for the loopback read. Rows with a body hold 0 here,
  // which is not checked.
  int refusal;       // the result of a refused row
};

// The last two arguments are the channel and the recorder flag. Channel 1 with the flag at 0 gives
// section names without a prefix, such as switch and common. These routes stand above the table
// because its rows copy them while it is being filled, and globals of one file are initialised in
// the order they are written.
const DeviceRoute kImageBuildersCamera = DeviceRouteOf(DEVICE_ROUTE_DIRECT, 1, 0);
// Still no recorder, but channel 3 puts its number in front of the section: common becomes
// chn3_common.
const DeviceRoute kCamera3 = DeviceRouteOf(DEVICE_ROUTE_DIRECT, 3, 0);
// With the recorder flag at 1 the section carries the channel number, as in chn5_switch and
// chn5_cover.
const DeviceRoute kRecorder5 = DeviceRouteOf(DEVICE_ROUTE_DIRECT, 5, 1);
// Differs from channel 5 in the scenes it has: the night scene is accepted here as chn4_night and
// refused with -1 on kRecorder5.
const DeviceRoute kRecorder4 = DeviceRouteOf(DEVICE_ROUTE_DIRECT, 4, 1);

// Record shared by the scene option rows. Each row sends only the keys of its own kind, so the
// other fields set here must not turn up in its body. In the expected bodies infType 1 reads
// schedule, shutter 2 reads 1/100 and wbType 1 reads locked.
ImageOptionInfo Option() {
  ImageOptionInfo o;
  // Zeroed first so that a field not set below has a known value instead of stack contents; the
  // other record makers here do the same.
  memset(&o, 0, sizeof(o));
  o.luma = 55;
  o.infType = 1;
  o.expLevel = 4;
  o.shutter = 2;
  o.wbType = 1;
  // Two different times, so start and end cannot change places unnoticed in the chn4_night row.
  o.infStartTime = 3600;
  o.infEndTime = 7200;
  return o;
}

// Builds the switch record. The bodies show schedule_switch for switchMode 2, off for rotateType
// 3, up_and_down for flipType 1, outdoor for mainSceneMode 1 and auto for nightVisionMode 3.
// listSceneMode is left to the caller because it decides whether the scene is sent at all.
ImageSwitchInfo Switch(int listSceneMode) {
  ImageSwitchInfo s;
  memset(&s, 0, sizeof(s));
  s.switchMode = 2;
  s.rotateType = 3;
  s.flipType = 1;
  s.mainSceneMode = 1;
  s.listSceneMode = listSceneMode;
  s.scheduleStartTime = 100;
  s.scheduleEndTime = 200;
  // The rows below accept 3 and refuse 4, so this value sits on the upper edge of the list.
  s.nightVisionMode = 3;
  return s;
}

// A scene option set of the common test record, tweaked first.
ImageBuildersBuild OptionSet(int kind, DeviceRoute route, int scene, int expLevel, int smartIr,
                void (*tweak)(ImageOptionInfo*) = nullptr) {
  // Captured by value, since the arguments are gone by the time the row runs. The record is made
  // inside, so each run starts from the same values and a tweak cannot reach another row.
  return [=](QZWCOMMHLIPC* d, RecordQueue* q) {
    ImageOptionInfo o = Option();
    // The tweak is a plain function pointer, so a row can pass only a lambda without captures;
    // null leaves the record as Option made it.
    if (tweak != nullptr) tweak(&o);
    // scene picks the section: 0 is common, 1 day, 2 night. The last two arguments change the
    // keys: with expLevel 0 the exposure row sends shutter in place of exp_level, and with smartIr
    // 0 the infrared row sends inf_type and wtl_type.
    return d->SetImageOption(&o, kind, q, route, scene, expLevel, smartIr);
  };
}

// SetOSDLabel on a drawn comm id, sent as its callers send it: nothing
// when a value was refused.
ImageBuildersBuild OsdLabel(const char* section, uint8_t enabled, int x, int y, const char* text) {
  // Works in two steps: SetOSDLabel writes one item under a comm id drawn here, then
  // SendDeviceRequest sends what was gathered under that id. section and text are captured as
  // pointers, so they must be literals or live as long as the row.
  return [=](QZWCOMMHLIPC* d, RecordQueue* q) {
    // The same id has to run through all the calls below, since it joins the written item to the
    // request that carries it.
    int commId = QZWCOMMUNICATION::GenCommID();
    // The order is enabled, x, y. enabled is a byte in which only 0 means off: the row that passes
    // 7 expects on.
    OsdItemPosition label = {enabled, x, y};
    int r = d->SetOSDLabel(commId, section, &label, text);
    if (r < 0) {
      // A refused item leaves an id that was drawn but will not be sent, so it is taken off the
      // request page here. SetOSDLabel's own result is passed on, which lets the rows tell -1 from
      // -2.
      d->GetComm()->requestPage.RemoveComm(commId);
      return r;
    }
    // The result of the send becomes the row's id, which the test compares with the comm id found
    // in the queue.
    return d->SendDeviceRequest(QZWCOMM_METHOD_SET, section, QZWCOMMHLIPC_LONG_TIMEOUT_MS, "OSD", q, commId,
                                ipckit::kDirect);
  };
}

// mask picks the keys by bit: 1 sends flip_type, 3 (1 + 2) adds rotate_type after it, and 0 picks
// neither, so the result is IMAGE_REQ_NOT_SENT.
ImageBuildersBuild FlipRotate(int mask) {
  return [=](QZWCOMMHLIPC* d, RecordQueue* q) {
    ImageSwitchInfo s = Switch(0);
    return d->SetImageFlipRotate(&s, mask, q, kImageBuildersCamera);
  };
}

// Sends a single key of the switch record. Left alone, the mode is 3 and travels as auto; the
// tweak of the refused row raises it to 4 and expects -2.
ImageBuildersBuild NightVision(void (*tweak)(ImageSwitchInfo*) = nullptr) {
  return [=](QZWCOMMHLIPC* d, RecordQueue* q) {
    ImageSwitchInfo s = Switch(0);
    if (tweak != nullptr) tweak(&s);
    return d->SetNightVisionMode(&s, q, kImageBuildersCamera);
  };
}

// One stream for the video rows; codec 1 is expected as H264 and 2 as H265. The resolution must
// fit the record's field with its terminator, since strcpy copies it whole.
VideoStreamInfo Stream(int codec, const char* resolution, int64_t bitrate) {
  VideoStreamInfo s;
  memset(&s, 0, sizeof(s));
  s.codec = codec;
  strcpy(s.resolution, resolution);
  strcpy(s.bitrateType, "vbr");
  s.quality = 3;
  // This is more than 16 bits can hold: cut to them it would be 25 (65561 - 65536). The bodies
  // therefore show that the whole number travels.
  s.frameRate = 65561;
  s.bitrate = bitrate;
  // Set for every stream, yet the bodies carry smart_codec in the main section alone, and only
  // when the call's own flag is 1.
  s.smartCodec = 1;
  return s;
}

// Overlay record with its first entries filled, as many as labels says. Entry i sits at x = 100 *
// (i + 1), so two labels give x 100 and 200 with the texts Gate 1 and Gate 2. labels must stay
// within the record's arrays; the most asked for here is 3.
VideoOSDInfo Osd(int labels) {
  VideoOSDInfo o;
  memset(&o, 0, sizeof(o));
  o.displayFlagT = 1;
  // The font section turns colorType 1, color 4 and size 2 into user_defined, red and 32*32.
  o.colorType = 1;
  o.color = 4;
  o.size = 2;
  // The order is enabled, x, y. The date is on and the week off, each at its own place, so
  // mixed-up items would show in the body.
  o.date = {1, 10, 20};
  o.week = {0, 30, 40};
  for (int i = 0; i < labels; ++i) {
    o.labels[i] = {1, 100 * (i + 1), 200};
    snprintf(o.labelTexts[i], sizeof(o.labelTexts[i]), "Gate %d", i + 1);
  }
  return o;
}

// Each is x, y, width, height, and no number occurs twice, so every value in a body can be traced
// to its field. Only a count of 2 reaches the second rectangle.
const RegionRect kRects[2] = {{1, 2, 30, 40}, {5, 6, 70, 80}};
// Goes with kRects by index. 6 is the highest level allowed, as the row that passes 7 is refused.
const int kLevels[2] = {3, 6};

// Filled before the tests start, so nothing here touches a device object until a row's build is
// called. A new row needs the body exactly as it is queued, key order and escapes included, and a
// name of its own, because the names become test names.
const ImageBuilderCase kImageBuildersBuilders[] = {
    // Image switches.
    {"switch of a camera behind a recorder goes to the recorder by name",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetImageSwitch(q, DeviceRouteOf(0, 3, 1)); }, "image",
     "{\"method\":\"get\",\"image\":{\"name\":[\"chn3_switch\"]}}", 0},
    {"switch of a direct camera on channel 1",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetImageSwitch(q, kImageBuildersCamera); }, "image",
     "{\"method\":\"get\",\"image\":{\"name\":[\"switch\"]}}", 0},
    {"shed-day scene with its area list",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetImageOption(5, q, kImageBuildersCamera, 1); }, "image",
     "{\"method\":\"get\",\"image\":{\"name\":[\"shedday\"],\"table\":[\"shedday_area_compensation_region_info\"]}}", 0},
    {"all switches without the scene flag",
     [](QZWCOMMHLIPC* d, RecordQueue* q) {
       // mainSceneMode is set in the record, but with listSceneMode 0 the body ends at
       // night_vision_mode.
       ImageSwitchInfo s = Switch(0);
       return d->SetImageAllSwitch(&s, q, kImageBuildersCamera);
     },
     "image", "{\"method\":\"set\",\"image\":{\"switch\":{\"switch_mode\":\"schedule_switch\",\"rotate_type\":\"off\",\"flip_type\":\"up_and_down\",\"schedule_start_time\":\"100\",\"schedule_end_time\":\"200\",\"night_vision_mode\":\"auto\"}}}", 0},
    {"all switches of recorder channel 5 with the scene",
     [](QZWCOMMHLIPC* d, RecordQueue* q) {
       // listSceneMode 1 adds main_scene_mode as the last key; the other values are those of the
       // row before, now under chn5_switch.
       ImageSwitchInfo s = Switch(1);
       return d->SetImageAllSwitch(&s, q, kRecorder5);
     },
     "image", "{\"method\":\"set\",\"image\":{\"chn5_switch\":{\"switch_mode\":\"schedule_switch\",\"rotate_type\":\"off\",\"flip_type\":\"up_and_down\",\"schedule_start_time\":\"100\",\"schedule_end_time\":\"200\",\"night_vision_mode\":\"auto\",\"main_scene_mode\":\"outdoor\"}}}", 0},
    {"flip only", FlipRotate(1),
     "image", "{\"method\":\"set\",\"image\":{\"switch\":{\"flip_type\":\"up_and_down\"}}}", 0},
    {"flip and rotation", FlipRotate(3),
     "image", "{\"method\":\"set\",\"image\":{\"switch\":{\"flip_type\":\"up_and_down\",\"rotate_type\":\"off\"}}}", 0},
    {"neither flip nor rotation sends nothing", FlipRotate(0),
     "image", nullptr, IMAGE_REQ_NOT_SENT},
    {"night vision mode travels as its text", NightVision(),
     "image", "{\"method\":\"set\",\"image\":{\"switch\":{\"night_vision_mode\":\"auto\"}}}", 0},
    {"night vision mode out of its list is refused", NightVision([](ImageSwitchInfo* s) { s->nightVisionMode = 4; }),
     "image", nullptr, -2},
    // Scene options.
    {"luma of the common scene", OptionSet(IMAGE_OPT_LUMA, kImageBuildersCamera, 0, 1, 1),
     "image", "{\"method\":\"set\",\"image\":{\"common\":{\"luma\":\"55\"}}}", 0},
    {"smart infrared without support sets both lamp types", OptionSet(IMAGE_OPT_SMART_IR, kImageBuildersCamera, 1, 1, 0),
     "image", "{\"method\":\"set\",\"image\":{\"day\":{\"inf_type\":\"schedule\",\"wtl_type\":\"schedule\"}}}", 0},
    {"exposure level without support sets the shutter", OptionSet(IMAGE_OPT_EXP_LEVEL, kImageBuildersCamera, 0, 0, 0),
     "image", "{\"method\":\"set\",\"image\":{\"common\":{\"shutter\":\"1/100\"}}}", 0},
    {"exposure level with support", OptionSet(IMAGE_OPT_EXP_LEVEL, kImageBuildersCamera, 0, 1, 0),
     "image", "{\"method\":\"set\",\"image\":{\"common\":{\"exp_level\":\"1\"}}}", 0},
    {"infrared times of recorder channel 4's night scene", OptionSet(IMAGE_OPT_INF_TIMES, kRecorder4, 2, 1, 1),
     "image", "{\"method\":\"set\",\"image\":{\"chn4_night\":{\"inf_start_time\":\"3600\",\"inf_end_time\":\"7200\"}}}", 0},
    {"locked white balance names its source", OptionSet(IMAGE_OPT_WB_TYPE, kImageBuildersCamera, 0, 1, 1),
     "image", "{\"method\":\"set\",\"image\":{\"common\":{\"wb_type\":\"locked\",\"lock_source\":\"remote\"}}}", 0},
    {"another white balance goes alone", OptionSet(IMAGE_OPT_WB_TYPE, kImageBuildersCamera, 0, 1, 1, [](ImageOptionInfo* o) { o->wbType = 2; }),
     "image", "{\"method\":\"set\",\"image\":{\"common\":{\"wb_type\":\"day_light\"}}}", 0},
    {"option kind without a key sends nothing", OptionSet(IMAGE_OPT_NONE, kImageBuildersCamera, 0, 1, 1),
     "image", nullptr, IMAGE_REQ_NOT_SENT},
    {"option kind past the list sends nothing", OptionSet(24, kImageBuildersCamera, 0, 1, 1),
     "image", nullptr, IMAGE_REQ_NOT_SENT},
    {"a scene of channel 5 the recorder does not have is refused", OptionSet(IMAGE_OPT_LUMA, kRecorder5, 2, 1, 1),
     "image", nullptr, -1},
    {"luma above 100 is refused", OptionSet(IMAGE_OPT_LUMA, kImageBuildersCamera, 0, 1, 1, [](ImageOptionInfo* o) { o->luma = 101; }),
     "image", nullptr, -2},
    {"common values of every scene leave out those not above 0",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->SetImageCommon(50, 0, 40, 60, q, kImageBuildersCamera); }, "image", "{\"method\":\"set\",\"image\":{\"day\":{\"luma\":\"50\",\"saturation\":\"40\",\"sharpness\":\"60\"},\"night\":{\"luma\":\"50\",\"saturation\":\"40\",\"sharpness\":\"60\"},\"common\":{\"luma\":\"50\",\"saturation\":\"40\",\"sharpness\":\"60\"}}}", 0},
    {"one area rectangle", [](QZWCOMMHLIPC* d, RecordQueue* q) {
       // A count of 1 reads only the first rectangle. The final 3 is the scene, here the autoday
       // list, and the request is a do with an add_ac_regions action, not a set.
       return d->SetAreaCompensationRegions(1, kRects, q, kImageBuildersCamera, 3);
     },
     "image", "{\"method\":\"do\",\"image\":{\"add_ac_regions\":{\"autoday_area_compensation_region_info\":[{\"x_coor\":\"1\",\"y_coor\":\"2\",\"width\":\"30\",\"height\":\"40\"}]}}}", 0},
    {"two area rectangles do not fit the record",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->SetAreaCompensationRegions(2, kRects, q, kImageBuildersCamera, 3); }, "image",
     nullptr, -1},
    {"wide dynamic by the backlight, on", [](QZWCOMMHLIPC* d, RecordQueue* q) {
       // The arguments are the own-key flag, the state and the gain. With the flag at 0 the state
       // goes into backlight as wide_dynamic or off. The gain is sent only when on: the next row
       // passes 70 as well and expects no wd_gain.
       return d->SetWideDynamic(0, 1, 70, q, kImageBuildersCamera);
     },
     "image", "{\"method\":\"set\",\"image\":{\"common\":{\"backlight\":\"wide_dynamic\",\"wd_gain\":\"70\"}}}", 0},
    {"wide dynamic by the backlight, off",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->SetWideDynamic(0, 0, 70, q, kImageBuildersCamera); }, "image", "{\"method\":\"set\",\"image\":{\"common\":{\"backlight\":\"off\"}}}", 0},
    {"wide dynamic by its own key",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->SetWideDynamic(1, 1, 30, q, kCamera3); }, "image", "{\"method\":\"set\",\"image\":{\"chn3_common\":{\"wide_dynamic\":\"on\",\"wd_gain\":\"30\"}}}", 0},
    {"smart white lamp, automatic",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->SetWhiteLampLevel(1, 4, 1, q, kImageBuildersCamera); }, "image", "{\"method\":\"set\",\"image\":{\"common\":{\"smartwtl\":\"auto_wtl_ae\"}}}", 0},
    {"smart white lamp, manual with its level",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->SetWhiteLampLevel(2, 4, 1, q, kImageBuildersCamera); }, "image", "{\"method\":\"set\",\"image\":{\"common\":{\"smartwtl\":\"manual\",\"smartwtl_level\":\"4\"}}}", 0},
    {"white lamp intensity of the switch",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->SetWhiteLampLevel(2, 4, 0, q, kImageBuildersCamera); }, "image", "{\"method\":\"set\",\"image\":{\"switch\":{\"wtl_intensity_level\":\"4\"}}}", 0},
    {"flicker", [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->SetImageFlicker("60Hz", q, kImageBuildersCamera); }, "image",
     "{\"method\":\"set\",\"image\":{\"switch\":{\"flicker\":\"60Hz\"}}}", 0},
    {"sensor frame rate", [](QZWCOMMHLIPC* d, RecordQueue* q) {
       // The rate belongs to the common section of the video module, so this row goes by video
       // where the flicker row above goes by image.
       FlickerSettingInfo f;
       memset(&f, 0, sizeof(f));
       f.sensorFramerate = 30;
       return d->SetSensorFramerate(&f, q, kImageBuildersCamera);
     },
     "video", "{\"method\":\"set\",\"video\":{\"common\":{\"sensor_framerate\":\"30\"}}}", 0},
    {"status light", [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->SetLedStatus(1, q, kImageBuildersCamera); }, "led", "{\"method\":\"set\",\"led\":{\"config\":{\"enabled\":\"on\"}}}", 0},
    {"lens mask of channel 3",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->SetLensMask(1, q, kCamera3); }, "lens_mask", "{\"method\":\"set\",\"lens_mask\":{\"chn3_lens_mask_info\":{\"enabled\":\"on\"}}}", 0},
    // Streams.
    {"streams of a direct channel 3", [](QZWCOMMHLIPC* d, RecordQueue* q) {
       // Codec, resolution and bitrate differ between the two, so main and minor cannot be
       // exchanged unseen. The route's channel is in both section names, chn3_main and chn3_minor.
       VideoStreamInfo a = Stream(2, "2560*1440", 4096), b = Stream(1, "640*360", 512);
       return d->SetVideoStream(&a, &b, kCamera3, 1, q);
     },
     "video", "{\"method\":\"set\",\"video\":{\"chn3_main\":{\"encode_type\":\"H265\",\"frame_rate\":\"65561\",\"bitrate\":\"4096\",\"bitrate_type\":\"vbr\",\"resolution\":\"2560%2a1440\",\"quality\":\"3\",\"smart_codec\":\"on\"},\"chn3_minor\":{\"encode_type\":\"H264\",\"frame_rate\":\"65561\",\"bitrate\":\"512\",\"bitrate_type\":\"vbr\",\"resolution\":\"640%2a360\",\"quality\":\"3\"}}}", 0},
    {"streams of a camera without the smart codec", [](QZWCOMMHLIPC* d, RecordQueue* q) {
       // Both records have smartCodec at 1, but the 0 passed to the call wins: neither section
       // carries smart_codec.
       VideoStreamInfo a = Stream(1, "1920*1080", 2048), b = Stream(1, "640*360", 512);
       return d->SetVideoStream(&a, &b, kImageBuildersCamera, 0, q);
     },
     "video", "{\"method\":\"set\",\"video\":{\"main\":{\"encode_type\":\"H264\",\"frame_rate\":\"65561\",\"bitrate\":\"2048\",\"bitrate_type\":\"vbr\",\"resolution\":\"1920%2a1080\",\"quality\":\"3\"},\"minor\":{\"encode_type\":\"H264\",\"frame_rate\":\"65561\",\"bitrate\":\"512\",\"bitrate_type\":\"vbr\",\"resolution\":\"640%2a360\",\"quality\":\"3\"}}}", 0},
    // Addressed to the recorder itself (no channel on the route): its own
    // numbered sections. A route to the channel forwards the plain ones.
    {"streams of recorder channel 1 asked of the recorder itself", [](QZWCOMMHLIPC* d, RecordQueue* q) {
       VideoStreamInfo a = Stream(1, "1920*1080", 2048), b = Stream(2, "640*360", 512);
       // The route has -1 for its channel, so the sections are named by the index argument, where
       // 0 is chn1. encode_type is expected after quality here, while SetVideoStream puts it
       // first; the text comparison depends on that order.
       return d->SetNVRVideoStream(&a, &b, 0, DeviceRouteOf(0, -1, 1), 1, q);
     },
     "video", "{\"method\":\"set\",\"video\":{\"chn1_main\":{\"frame_rate\":\"65561\",\"bitrate\":\"2048\",\"bitrate_type\":\"vbr\",\"resolution\":\"1920%2a1080\",\"quality\":\"3\",\"encode_type\":\"H264\",\"smart_codec\":\"on\"},\"chn1_minor\":{\"frame_rate\":\"65561\",\"bitrate\":\"512\",\"bitrate_type\":\"vbr\",\"resolution\":\"640%2a360\",\"quality\":\"3\",\"encode_type\":\"H265\"}}}", 0},
    {"a stream quality above 16 is refused", [](QZWCOMMHLIPC* d, RecordQueue* q) {
       VideoStreamInfo a = Stream(1, "1920*1080", 2048), b = Stream(1, "640*360", 512);
       // Only the minor stream is out of range, at 17 where 16 is the limit, and still nothing is
       // queued: the valid main stream is not sent alone.
       b.quality = 17;
       return d->SetVideoStream(&a, &b, kImageBuildersCamera, 1, q);
     },
     "video", nullptr, -2},
    {"forced key frame",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->SetVideoForceIframe("main", q, kImageBuildersCamera); }, "video", "{\"method\":\"do\",\"video\":{\"force_iframe\":{\"stream_type\":\"main\"}}}", 0},
    // The group address is a value of the body only, never a destination.
    {"multicast of the minor stream", [](QZWCOMMHLIPC* d, RecordQueue* q) {
       // The order is enabled, address, port, random. The two flags are expected as on and off,
       // and the port as text.
       MulticastInfo m = {1, "239.0.0.1", 5004, 0};
       // Stream 1 is the minor section.
       return d->SetMulticast(1, &m, q, kImageBuildersCamera);
     },
     "multicast",
     "{\"method\":\"set\",\"multicast\":{\"minor\":{\"enabled\":\"on\",\"address\":\"239.0.0.1\",\"port\":\"5004\","
     "\"random\":\"off\"}}}",
     0},
    {"multicast of a stream the device does not have sends nothing", [](QZWCOMMHLIPC* d, RecordQueue* q) {
       // The record itself is valid. Stream number 2 has no section, so the result is
       // IMAGE_REQ_NOT_SENT and not -2.
       MulticastInfo m = {1, "239.0.0.1", 5004, 0};
       return d->SetMulticast(2, &m, q, kImageBuildersCamera);
     },
     "multicast", nullptr, IMAGE_REQ_NOT_SENT},
    {"multicast read of a stream the device does not have sends nothing",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetMulticast(q, kImageBuildersCamera, 2); }, "multicast", nullptr,
     IMAGE_REQ_NOT_SENT},
    {"a multicast port below 1025 is refused", [](QZWCOMMHLIPC* d, RecordQueue* q) {
       // Port 80 is the one bad value: stream 0 exists and the rest is as in the accepted row, so
       // -2 comes from the range.
       MulticastInfo m = {1, "239.0.0.1", 80, 0};
       return d->SetMulticast(0, &m, q, kImageBuildersCamera);
     },
     "multicast", nullptr, -2},
    // On-screen display.
    {"camera OSD on channel index 0", [](QZWCOMMHLIPC* d, RecordQueue* q) {
       VideoOSDInfo o = Osd(1);
       // The 1 before the index marks a camera, and on index 0 its sections carry no prefix. The
       // last argument is the number of labels to send, which matches what Osd filled.
       return d->SetVideoOSD(&o, 1, 0, q, ipckit::kDirect, nullptr, 1);
     },
     "OSD", "{\"method\":\"set\",\"OSD\":{\"date\":{\"enabled\":\"on\",\"x_coor\":\"10\",\"y_coor\":\"20\"},\"week\":{\"enabled\":\"off\",\"x_coor\":\"30\",\"y_coor\":\"40\"},\"font\":{\"display\":\"tnb\",\"size\":\"32*32\",\"color_type\":\"user_defined\",\"color\":\"red\"},\"label_info_1\":{\"x_coor\":\"100\",\"y_coor\":\"200\",\"enabled\":\"on\",\"text\":\"Gate%201\"}}}", 0},
    {"camera OSD on channel index 1 names chn2 sections", [](QZWCOMMHLIPC* d, RecordQueue* q) {
       // A camera again, but index 1 prefixes the sections with chn2_. A label count of 0 leaves
       // the label sections out altogether.
       VideoOSDInfo o = Osd(0);
       return d->SetVideoOSD(&o, 1, 1, q, ipckit::kDirect, nullptr, 0);
     },
     "OSD", "{\"method\":\"set\",\"OSD\":{\"chn2_date\":{\"enabled\":\"on\",\"x_coor\":\"10\",\"y_coor\":\"20\"},\"chn2_week\":{\"enabled\":\"off\",\"x_coor\":\"30\",\"y_coor\":\"40\"},\"chn2_font\":{\"display\":\"tnb\",\"size\":\"32*32\",\"color_type\":\"user_defined\",\"color\":\"red\"}}}", 0},
    {"recorder channel index 0 OSD with two labels", [](QZWCOMMHLIPC* d, RecordQueue* q) {
       VideoOSDInfo o = Osd(2);
       // With the camera flag at 0 even index 0 is prefixed, as in chn1_date. Labels are numbered
       // from 1 behind the prefix: chn1_label_info_1, then chn1_label_info_2.
       return d->SetVideoOSD(&o, 0, 0, q, ipckit::kDirect, nullptr, 2);
     },
     "OSD", "{\"method\":\"set\",\"OSD\":{\"chn1_date\":{\"enabled\":\"on\",\"x_coor\":\"10\",\"y_coor\":\"20\"},\"chn1_week\":{\"enabled\":\"off\",\"x_coor\":\"30\",\"y_coor\":\"40\"},\"chn1_font\":{\"display\":\"tnb\",\"size\":\"32*32\",\"color_type\":\"user_defined\",\"color\":\"red\"},\"chn1_label_info_1\":{\"x_coor\":\"100\",\"y_coor\":\"200\",\"enabled\":\"on\",\"text\":\"Gate%201\"},\"chn1_label_info_2\":{\"x_coor\":\"200\",\"y_coor\":\"200\",\"enabled\":\"on\",\"text\":\"Gate%202\"}}}", 0},
    {"an OSD coordinate above 10000 is refused", [](QZWCOMMHLIPC* d, RecordQueue* q) {
       VideoOSDInfo o = Osd(1);
       // One past the limit; the chn2_week row further down has 10000 itself accepted. The other
       // items are valid, yet the whole request is dropped.
       o.date.xCoor = 10001;
       return d->SetVideoOSD(&o, 1, 0, q, ipckit::kDirect, nullptr, 1);
     },
     "OSD", nullptr, -2},
    {"more labels than the record holds are refused", [](QZWCOMMHLIPC* d, RecordQueue* q) {
       // Osd fills three labels and the count of 4 goes to the builder alone, so the record is not
       // written past its end here.
       VideoOSDInfo o = Osd(3);
       return d->SetVideoOSD(&o, 1, 0, q, ipckit::kDirect, nullptr, 4);
     },
     "OSD", nullptr, -1},
    // One item written by SetOSDLabel, the request sent by its caller.
    {"date item of the OSD, no text", OsdLabel("date", 1, 10, 20, nullptr), "OSD",
     "{\"method\":\"set\",\"OSD\":{\"date\":{\"enabled\":\"on\",\"x_coor\":\"10\",\"y_coor\":\"20\"}}}", 0},
    {"week item of channel 2 switched off by a zero byte", OsdLabel("chn2_week", 0, 0, 10000, nullptr), "OSD",
     "{\"method\":\"set\",\"OSD\":{\"chn2_week\":{\"enabled\":\"off\",\"x_coor\":\"0\",\"y_coor\":\"10000\"}}}", 0},
    {"any non-zero byte switches an OSD item on", OsdLabel("week", 7, 1, 2, nullptr), "OSD",
     "{\"method\":\"set\",\"OSD\":{\"week\":{\"enabled\":\"on\",\"x_coor\":\"1\",\"y_coor\":\"2\"}}}", 0},
    {"an OSD item coordinate above 10000 is refused", OsdLabel("date", 1, 10001, 20, nullptr), "OSD", nullptr, -2},
    {"OSD item text on a section without one is refused", OsdLabel("date", 1, 10, 20, "Gate"), "OSD", nullptr, -1},
    {"OSD item of a section the module lacks is refused", OsdLabel("nothing", 1, 10, 20, nullptr), "OSD", nullptr, -1},
    {"camera OSD read", [](QZWCOMMHLIPC* d, RecordQueue* q) {
       // Camera flag 1 with index 0 asks for the plain names font, week and date.
       return d->GetVideoOSD(1, 0, q, ipckit::kDirect, nullptr);
     },
     "OSD", "{\"method\":\"get\",\"OSD\":{\"name\":[\"font\",\"week\",\"date\"],\"table\":[\"label_info\"]}}", 0},
    {"recorder channel OSD read", [](QZWCOMMHLIPC* d, RecordQueue* q) {
       // Index 2 becomes chn3 in the three names, while the table keeps the name label_info
       // without a channel.
       return d->GetVideoOSD(0, 2, q, ipckit::kDirect, nullptr);
     },
     "OSD", "{\"method\":\"get\",\"OSD\":{\"name\":[\"chn3_font\",\"chn3_week\",\"chn3_date\"],\"table\":[\"label_info\"]}}", 0},
    // Privacy cover and regions of interest.
    {"cover of a camera on channel 1 names no channel",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->SetCoverRegions(2, kRects, q, kImageBuildersCamera); }, "cover", "{\"method\":\"do\",\"cover\":{\"add_cover_regions\":{\"region_info\":[{\"x_coor\":\"1\",\"y_coor\":\"2\",\"width\":\"30\",\"height\":\"40\"},{\"x_coor\":\"5\",\"y_coor\":\"6\",\"width\":\"70\",\"height\":\"80\"}]}}}", 0},
    {"cover of channel 3 of a direct route names it in every row",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->SetCoverRegions(2, kRects, q, kCamera3); }, "cover", "{\"method\":\"do\",\"cover\":{\"add_cover_regions\":{\"region_info\":[{\"x_coor\":\"1\",\"y_coor\":\"2\",\"width\":\"30\",\"height\":\"40\",\"channel\":\"3\"},{\"x_coor\":\"5\",\"y_coor\":\"6\",\"width\":\"70\",\"height\":\"80\",\"channel\":\"3\"}]}}}", 0},
    {"no cover of recorder channel 4 sends one row of nulls",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->SetCoverRegions(0, kRects, q, kRecorder4); }, "cover", "{\"method\":\"do\",\"cover\":{\"chn_add_cover_regions\":{\"region_info\":[{\"x_coor\":\"null\",\"y_coor\":\"null\",\"width\":\"null\",\"height\":\"null\",\"channel\":\"4\"}]}}}", 0},
    {"more cover rectangles than the record holds are refused", [](QZWCOMMHLIPC* d, RecordQueue* q) {
       // Five zeroed rectangles back the count with real entries, so -1 is about the number alone.
       RegionRect five[5] = {};
       return d->SetCoverRegions(5, five, q, kImageBuildersCamera);
     },
     "cover", nullptr, -1},
    {"cover without rectangles is refused",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->SetCoverRegions(1, nullptr, q, kImageBuildersCamera); }, "cover", nullptr, -1},
    {"cover switch of recorder channel 5",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->EnableCover(1, q, kRecorder5); }, "cover", "{\"method\":\"set\",\"cover\":{\"chn5_cover\":{\"enabled\":\"on\"}}}", 0},
    {"cover read of a recorder channel",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetCoverRegions(q, kRecorder4); }, "cover", "{\"method\":\"do\",\"cover\":{\"chn_get_cover_regions\":{\"channel\":\"4\"}}}", 0},
    {"one main region of interest and no minor", [](QZWCOMMHLIPC* d, RecordQueue* q) {
       // Regions and levels pair up by index: kRects[0] goes with kLevels[0], which is 3. The
       // minor count of 0 leaves minor_roi in the body as an empty list, even though its arrays
       // are passed.
       return d->SetROIRegions(1, kRects, kLevels, 0, kRects, kLevels, q, kImageBuildersCamera);
     },
     "ROI", "{\"method\":\"do\",\"ROI\":{\"add_ROI_regions\":{\"main_roi\":[{\"x_coor\":\"1\",\"y_coor\":\"2\",\"width\":\"30\",\"height\":\"40\",\"level\":\"3\"}],\"minor_roi\":[]}}}", 0},
    {"two main regions do not fit the record", [](QZWCOMMHLIPC* d, RecordQueue* q) {
       // Both entries exist in kRects and kLevels; it is the main list that takes no more than
       // one.
       return d->SetROIRegions(2, kRects, kLevels, 0, kRects, kLevels, q, kImageBuildersCamera);
     },
     "ROI", nullptr, -1},
    {"a region level above 6 is refused", [](QZWCOMMHLIPC* d, RecordQueue* q) {
       // kLevels holds allowed values only, hence an array of its own. 7 is one above the limit
       // and gives -2 for a bad value, where the row above gives -1 for a bad count.
       const int seven[1] = {7};
       return d->SetROIRegions(1, kRects, seven, 0, kRects, kLevels, q, kImageBuildersCamera);
     },
     "ROI", nullptr, -2},
    {"region switches", [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->EnableROI(1, 0, q, kImageBuildersCamera); }, "ROI", "{\"method\":\"set\",\"ROI\":{\"roi_enable\":{\"main_enabled\":\"on\",\"minor_enabled\":\"off\"}}}", 0},
    // Capabilities and single-switch gets.
    {"scene-mode list of recorder channel 5 goes to the recorder",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetImageCapability(q, kRecorder5); }, "image",
     "{\"method\":\"get\",\"image\":{\"name\":[\"chn5_image_list\"]}}", 0},
    {"scene-mode list of a route without a channel is refused",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetImageCapability(q, DeviceRouteOf(0, -1, 0)); }, "image",
     nullptr, -1},
    {"stream limits and resolutions of channel index 1",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetVideoCapability(1, q, kRecorder4); }, "video",
     "{\"method\":\"get\",\"video\":{\"name\":[\"chn2_main\",\"chn2_minor\"],\"main_res\":[],\"minor_res\":[]}}", 0},
    {"stream limits of a channel index past the recorder's 64 are refused",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetVideoCapability(64, q, kRecorder4); }, "video", nullptr, -1},
    {"stream capability lists",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetVideoStreamCapability(q, kImageBuildersCamera); },
     "video_capability", "{\"method\":\"get\",\"video_capability\":{\"name\":[\"main\",\"minor\"]}}", 0},
    {"OSD capability of channel 3",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetOsdCapability(q, kCamera3); }, "osd_capability",
     "{\"method\":\"get\",\"osd_capability\":{\"name\":[\"chn3_capability\"]}}", 0},
    {"fish-eye capability of channel 3",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetFishEyeCapability(q, kCamera3); }, "fish_eye",
     "{\"method\":\"get\",\"fish_eye\":{\"name\":[\"chn3_capability\"]}}", 0},
    {"fish-eye capability of a camera",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetFishEyeCapability(q, kImageBuildersCamera); }, "fish_eye",
     "{\"method\":\"get\",\"fish_eye\":{\"name\":[\"capability\"]}}", 0},
    {"multi-sensor capability, shared spec and sensor rows in one get",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetMultiSensorCapability(q, ipckit::kDirect); }, "multi_sensor",
     "{\"method\":\"get\",\"multi_sensor\":{\"name\":[\"capability\",\"common_module_spec\"],\"table\":"
     "[\"chn_info\"]}}",
     0},
    {"cover list of the whole device",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetCoverInfo(q, kRecorder4); }, "cover",
     "{\"method\":\"get\",\"cover\":{\"table\":[\"cover_info\"]}}", 0},
    {"region-of-interest list of the whole device",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetROIInfo(q, kRecorder4); }, "cover",
     "{\"method\":\"get\",\"cover\":{\"table\":[\"ROI\"]}}", 0},
    {"video message switch",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetVideoMessage(q, kImageBuildersCamera); }, "video_message",
     "{\"method\":\"get\",\"video_message\":{\"name\":[\"video_message\"]}}", 0},
    // The schema's network module has no loopback group: no comm id is drawn.
    {"loopback of the network module is not in the schema",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetLoopback(q, kImageBuildersCamera); }, "network", nullptr,
     QZWCOMMHLIPC_ERR},
};

// Holds no state: the row is the parameter, and the test body makes the objects.
class ImageBuilders : public ::testing::TestWithParam<ImageBuilderCase> {};

TEST_P(ImageBuilders, BodyTheDeviceReceives) {
  const ImageBuilderCase& c = GetParam();
  // New objects for each row, so a queued request can only come from this row's build.
  ipckit::Objects o(false, false);
  // The comm id on an accepted row, the reason code on a refused one.
  int id = c.build(o.device.get(), &o.replies.q);
  ipckit::Queued q;
  // Taken before the branch because both outcomes need it: a refusal must leave the queue empty as
  // well as return its code.
  bool queued = ipckit::TakeQueued(o.device->GetComm(), &q);
  if (c.body == nullptr) {
    EXPECT_EQ(c.refusal, id);
    EXPECT_FALSE(queued) << q.body;
    return;
  }
  // An unexpected refusal stops here, before q is compared as if a request had filled it.
  ASSERT_GT(id, 0);
  ASSERT_TRUE(queued);
  // The caller must get the id under which the request was queued, since that is the id the OnGet
  // readers are given to find the reply.
  EXPECT_EQ(id, q.commId);
  EXPECT_EQ(c.comm, q.comm);
  EXPECT_EQ(c.body, q.body);
}

// The last argument names each instance. gtest wants these names unique and made of letters,
// digits and underscores, so a row whose name repeats another's stops the run at registration.
INSTANTIATE_TEST_SUITE_P(Requests, ImageBuilders, ::testing::ValuesIn(kImageBuildersBuilders), ipckit::CaseName());

}  // namespace
