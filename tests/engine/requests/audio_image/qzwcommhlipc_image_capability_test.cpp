// The capability parsers the settings tasks read (a camera's stream
// capability and OSD capability) and the readers of the sets whose answers
// carry nothing: each row a request, the device's reply to it, and the
// record the parser makes of it (written as text), with its result.
#include <gtest/gtest.h>
#include "engine/comm/qzwcomm.h"

#include <stdio.h>
#include <string.h>

#include <functional>
#include <string>

#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/audio_image/qzwcommhlipc_imgset_records.h"
#include "engine/requests/system_storage/qzwcommhlipc_system_records.h"
#include "tests/engine/requests/ipc_request_kit.h"

namespace {

// Channel 1 and not behind a recorder, so the sections are main, minor and capability without a
// prefix. The rows for channel 3 build their own route.
const DeviceRoute kCapabilityCamera = DeviceRouteOf(DEVICE_ROUTE_DIRECT, 1, 0);

// n texts "<prefix><i>" as a JSON list.
std::string CapList(const char* prefix, int n) {
  // The comma goes before each item but the first: n = 3 with m gives ["m1","m2","m3"], and n = 0
  // gives []. The numbers let the expected text show where a list was cut.
  std::string list;
  for (int i = 1; i <= n; ++i) list += ipckit::Fmt("%s\"%s%d\"", i > 1 ? "," : "", prefix, i);
  return "[" + list + "]";
}

// The record as text: the counts of filled entries and their first and
// last values, so an entry past a list's end shows as a mark left in it.
std::string StreamCapText(int r, const VideoCapabilityInfo& c) {
  // The parser's result comes first, so one text comparison checks it together with the record.
  std::string text = ipckit::Fmt("%d:", r);
  // Codes are written without a separator and count on being one digit each: 2110000000000000 is
  // 2, 1, 1 and thirteen unused entries.
  for (int i = 0; i < IMAGE_VIDEO_CAP_ENTRIES; ++i) text += ipckit::Fmt("%d", c.codecs[i]);
  // Counts up to the first empty entry. The limit is tested before the entry, so a list that fills
  // all 16 is not read past its end.
  int resolutions = 0;
  while (resolutions < IMAGE_VIDEO_CAP_ENTRIES && c.resolutions[resolutions][0] != '\0') ++resolutions;
  // The last slot is printed even when the list is shorter. It is empty then, as in the 640*360..
  // of the minor stream row.
  text += ipckit::Fmt(" res%d %s..%s", resolutions, c.resolutions[0], c.resolutions[IMAGE_VIDEO_CAP_ENTRIES - 1]);
  // The bitrates are cast to long long to match %lld whatever integer type the record uses.
  text +=
      ipckit::Fmt(" %s,%s q%d,%d f%d,%d b%lld,%lld", c.bitrateTypes[0], c.bitrateTypes[1], c.qualities[0],
                  c.qualities[1], c.frameRates[0], c.frameRates[1], (long long)c.bitrates[0], (long long)c.bitrates[1]);
  return text;
}

// Numbers and switches come first, then the three text lists in brackets, where an empty list
// shows as [].
std::string OsdCapText(int r, const OSDCapabilityInfo& c) {
  std::string text =
      ipckit::Fmt("%d:n%d len%d,%d,%d lock%d date%d week%d", r, c.labelInfoNum, c.labelInfoMaxLength[0],
                  c.labelInfoMaxLength[1], c.labelInfoMaxLength[2], c.positionLock, c.dateSupport, c.weekSupport);
  // Pointers to the first text of each list, so one loop prints all three. This works only while
  // the three fields share the same text size.
  const char(*const lists[3])[IMGSET_OSD_CAP_TEXT_SIZE] = {c.displayModes, c.fontSizes, c.fontColors};
  for (const auto* list : lists) {
    text += " [";
    // Stops at the first empty text or at the item limit, so a list that fills the record needs no
    // empty entry behind it.
    for (int i = 0; i < IMGSET_OSD_CAP_ITEMS && list[i][0] != '\0'; ++i) text += std::string(i > 0 ? "," : "") + list[i];
    text += "]";
  }
  return text;
}

// The fill's integers as text, every one marked -1 before the read so a
// value the parser leaves shows as the mark.
std::string FishEyeText(QZWCOMMHLIPC* d, int id, DeviceRoute route) {
  int32_t v[FISH_EYE_SOURCE_VALUES];
  for (int32_t& x : v) x = -1;
  // Any negative result is folded into -1, so the expected text does not depend on which failure
  // code came back.
  const int r = d->OnGetFishEyeCapability(id, v, route.channel, route.nvrForward) < 0 ? -1 : 0;
  // Positions are fixed: 0-1 hold the set modes and 2 their count, 3-7 the top modes and 8 their
  // count, 9-11 the wall modes and 12 their count, 13-16 the single values and 17-19 the circle.
  // Six top modes in a reply thus show as 1,2,3,4,5 with n5.
  return ipckit::Fmt("%d:%d,%d n%d top%d,%d,%d,%d,%d n%d wall%d,%d,%d n%d px%d osd%d type%d cal%d circle%d,%d,%d", r,
                     v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12], v[13], v[14],
                     v[15], v[16], v[17], v[18], v[19]);
}

// The capability get that asks for the image_capability sections.
int AskImageCapability(QZWCOMMHLIPC* d, RecordQueue* q, DeviceRoute route) {
  ModuleSpecInfo spec;
  // Zeroed so that the two fields set below are the only ones not 0 in the spec passed on.
  memset(&spec, 0, sizeof(spec));
  spec.image_capability = 1;
  spec.image_list = 4 | 8;
  return d->GetDeviceCapabilities(0, 0, 0, &spec, q, route);
}

// The record as text; every word starts as 7 (the night-vision bits as
// 16), so a word the parser leaves shows as the mark.
std::string ImageCapText(QZWCOMMHLIPC* d, int id, int lamp, int licence, int whiteLamp, DeviceRoute route) {
  // The 16 survives the read: the expected 25 is 16 + 9 and 22 is 16 + 6, so the modes found are
  // added as bits. Without a mode list in the reply it comes back as 16.
  ImageCapabilityInfo c = {7, 7, 7, 7, 16};
  const int r =
      d->OnGetImageCapability(id, &c, lamp, licence, whiteLamp, route.channel, route.nvrForward) < 0 ? -1 : 0;
  // With lamp, licence and whiteLamp at 0 their words keep the 7, even where the reply holds a
  // licence switch; the night-vision modes are read regardless of the three flags.
  return ipckit::Fmt("%d:lic%d ir%d white%d swl%d nv%d", r, c.clear_licence_supported, c.supplement_lamp_type0,
                     c.supplement_lamp_type1, c.smart_white_lamp_supported, c.night_vision_modes);
}

// Plants three marks in a zeroed record: 7 as the first codec, 9 as the second quality and old as
// the first bitrate type. A list in the reply overwrites its mark and a missing one leaves it, as
// the minor stream row shows with old and q0,9.
VideoCapabilityInfo MarkedCapability() {
  VideoCapabilityInfo c;
  memset(&c, 0, sizeof(c));
  c.codecs[0] = 7;
  c.qualities[1] = 9;
  snprintf(c.bitrateTypes[0], sizeof(c.bitrateTypes[0]), "old");
  return c;
}

// The capability, the shared spec and each sensor row as text.
std::string MultiSensorText(QZWCOMMHLIPC* d, int id) {
  // Both start at -1. In the failing row the count stays -1, while the linkage word comes back as
  // 0 because the parser clears it.
  MultiSensorCapabilityInfo info = {-1, -1};
  static ModuleSpecInfo common;
  // common is static and keeps the last row's values, so it is refilled before each read. The
  // filling is not zero, so the zeros expected in the failing row were written by the parser.
  memset(&common, 0x7, sizeof(common));
  QZArrayList<MultiSensorChannelInfo> sensors;
  const int r = d->OnGetMultiSensorCapability(id, &info, &common, &sensors) < 0 ? -1 : 0;
  std::string text =
      ipckit::Fmt("%d:n%d link%d common %s led%d audio%d ex%d", r, info.sensorNum, info.linkageSupportType,
                  common.app_version, common.led, common.audio, common.exstreams_count);
  // Runs after a failure too: the failing row expects the sensor that was read to be in the list
  // still.
  for (int i = 0; i < sensors.Count(); ++i) {
    const MultiSensorChannelInfo* s = sensors.Get(i);
    // Each sensor has a full spec of its own, in which keys it did not send come from the shared
    // one: sensor 1 shows version 3.0 and led1 without having sent either.
    const ModuleSpecInfo& m = s->moduleSpec;
    // Prints the last kept entry of a list, or entry 0 when the count is 0, so the index does not
    // become -1. Ten streams cut to eight show as ex8,8.
    text += ipckit::Fmt(" | %d/%d %s led%d ptz%d audio%d ex%d,%d p2p%d,%s", s->sensorId, s->sensorType, m.app_version,
                        m.led, m.ptz, m.audio, m.exstreams_count,
                        m.exstreams[m.exstreams_count > 0 ? m.exstreams_count - 1 : 0], m.p2p_count,
                        m.p2p_support_versions[m.p2p_count > 0 ? m.p2p_count - 1 : 0]);
  }
  return text;
}

// The inside of a section object without its braces, so that a row can add its resolutions and
// close it. The three codec names are expected as 2, 1 and 1. The second bitrate is 2 to the power
// of 32, which needs a 64-bit field.
const char kFullCapabilities[] =
    "\"encode_types\":[\"H265\",\"mjpeg\",\"h264\"],\"bitrate_types\":[\"cbr\",\"vbr\"],"
    "\"qualitys\":[\"1\",\"6\"],\"frame_rates\":[\"25\",\"15\"],\"bitrates\":[\"8192\",\"4294967296\"]";

// Each row gives a name, the request, the device's reply, the reader and the expected text. The
// reader gets the id of the row's request, and its route has to match the one asked with, because
// the route decides which section name is looked up.
const ipckit::ReplyCase kCapabilityCases[] = {
    {"main stream capability: 20 resolutions fill the first 16, codec names mapped",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetVideoStreamCapability(q, kCapabilityCamera); },
     std::string("{\"error_code\":0,\"video_capability\":{\"main\":{") + kFullCapabilities +
         ",\"resolutions\":" + CapList("r", 20) + "}}}",
     [](QZWCOMMHLIPC* d, int id) {
       VideoCapabilityInfo c = MarkedCapability();
       // c is passed on by reference, so the text is made from the record as the parser left it,
       // whichever argument is evaluated first. The 0 picks the main stream.
       return StreamCapText(d->OnGetVideoStreamCapability(id, &c, 0, kCapabilityCamera), c);
     },
     "0:2110000000000000 res16 r1..r16 cbr,vbr q1,6 f25,15 b8192,4294967296"},
    {"minor stream capability of channel 3 by its section name",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetVideoStreamCapability(q, DeviceRouteOf(0, 3, 0)); },
     "{\"error_code\":0,\"video_capability\":{\"chn3_minor\":{\"encode_types\":[\"h265\"],\"resolutions\":"
     "[\"640*360\"]}}}",
     [](QZWCOMMHLIPC* d, int id) {
       VideoCapabilityInfo c = MarkedCapability();
       // Stream 1 with channel 3 reads chn3_minor. The reply has only codecs and resolutions, so
       // the codec mark is replaced and the other marks stay.
       return StreamCapText(d->OnGetVideoStreamCapability(id, &c, 1, DeviceRouteOf(0, 3, 0)), c);
     },
     "0:2000000000000000 res1 640*360.. old, q0,9 f0,0 b0,0"},
    {"a stream capability answer without the section reads nothing and still succeeds",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetVideoStreamCapability(q, kCapabilityCamera); },
     "{\"error_code\":0,\"video_capability\":{\"main\":{\"encode_types\":[\"H265\"]}}}",
     [](QZWCOMMHLIPC* d, int id) {
       VideoCapabilityInfo c = MarkedCapability();
       // Reads the minor stream from a reply that has only main. The result is 0 all the same, so
       // a caller cannot tell from it that nothing was filled in.
       return StreamCapText(d->OnGetVideoStreamCapability(id, &c, 1, kCapabilityCamera), c);
     },
     "0:7000000000000000 res0 .. old, q0,9 f0,0 b0,0"},
    {"OSD capability: three display modes, two font sizes, five colours",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetOsdCapability(q, kCapabilityCamera); },
     "{\"error_code\":0,\"osd_capability\":{\"capability\":{\"label_info_num\":\"3\",\"label_info_max_length\":"
     "[\"32\",\"16\"],\"position_lock\":\"1\",\"date_support\":\"1\",\"week_support\":\"0\",\"display_mode\":" +
         CapList("m", 3) + ",\"font_size\":" + CapList("s", 2) + ",\"font_color\":" + CapList("c", 5) + "}}}",
     [](QZWCOMMHLIPC* d, int id) {
       // Zeroed, which is why the third label length prints as 0: the reply gives only two.
       OSDCapabilityInfo c = {};
       return OsdCapText(d->OnGetOsdCapability(id, &c, 1), c);
     },
     "0:n3 len32,16,0 lock1 date1 week0 [m1,m2,m3] [s1,s2] [c1,c2,c3,c4,c5]"},
    {"a list longer than the record's eight items keeps the first eight",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetOsdCapability(q, kCapabilityCamera); },
     "{\"error_code\":0,\"osd_capability\":{\"capability\":{\"label_info_num\":\"1\",\"position_lock\":\"0\","
     "\"date_support\":\"0\",\"week_support\":\"0\",\"display_mode\":" + CapList("m", 11) + "}}}",
     [](QZWCOMMHLIPC* d, int id) {
       OSDCapabilityInfo c = {};
       // Eleven modes come in and m8 is the last one kept. Font sizes and colours are missing from
       // the reply, which leaves their lists empty without failing the read.
       return OsdCapText(d->OnGetOsdCapability(id, &c, 1), c);
     },
     "0:n1 len0,0,0 lock0 date0 week0 [m1,m2,m3,m4,m5,m6,m7,m8] [] []"},
    {"OSD capability of a device that offers none reads nothing",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetOsdCapability(q, kCapabilityCamera); },
     "{\"error_code\":0,\"osd_capability\":{\"capability\":{\"label_info_num\":\"3\"}}}",
     [](QZWCOMMHLIPC* d, int id) {
       OSDCapabilityInfo c = {};
       // Differs from the 3 in the reply, so n9 shows that with the last argument at 0 the answer
       // is not read, although the result is 0.
       c.labelInfoNum = 9;
       return OsdCapText(d->OnGetOsdCapability(id, &c, 0), c);
     },
     "0:n9 len0,0,0 lock0 date0 week0 [] [] []"},
    {"an OSD capability answer without its switches fails",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetOsdCapability(q, kCapabilityCamera); },
     "{\"error_code\":0,\"osd_capability\":{\"capability\":{\"label_info_num\":\"3\"}}}",
     [](QZWCOMMHLIPC* d, int id) {
       OSDCapabilityInfo c = {};
       // The same reply as in the row before, with the last argument now 1. The missing switches
       // make the read fail, but label_info_num was stored before that and stays in the record as
       // n3.
       return OsdCapText(d->OnGetOsdCapability(id, &c, 1) < 0 ? -1 : 0, c);
     },
     "-1:n3 len0,0,0 lock0 date0 week0 [] [] []"},
    {"fish-eye capability of a calibrated lens: lists capped, the circle left",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetFishEyeCapability(q, kCapabilityCamera); },
     "{\"error_code\":0,\"fish_eye\":{\"capability\":{\"set_mode\":[\"0\",\"1\",\"1\"],"
     "\"top_display_mode\":[\"1\",\"2\",\"3\",\"4\",\"5\",\"6\"],\"wall_display_mode\":[\"7\",\"8\"],"
     "\"invalid_pixel\":\"1200\",\"osd_in_video\":\"1\",\"video_type\":\"0\",\"center_calibration\":\"1\","
     "\"circle_center_x\":\"5000\",\"circle_center_y\":\"5000\",\"radius\":\"4000\"}}}",
     [](QZWCOMMHLIPC* d, int id) { return FishEyeText(d, id, kCapabilityCamera); },
     "0:0,1 n2 top1,2,3,4,5 n5 wall7,8,-1 n2 px1200 osd1 type0 cal1 circle-1,-1,-1"},
    {"fish-eye capability of an uncalibrated lens of channel 3: its circle, the counts of empty lists kept",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetFishEyeCapability(q, DeviceRouteOf(0, 3, 0)); },
     "{\"error_code\":0,\"fish_eye\":{\"chn3_capability\":{\"set_mode\":[\"1\"],\"osd_in_video\":\"0\","
     "\"video_type\":\"1\",\"center_calibration\":\"0\",\"invalid_pixel\":\"9\",\"circle_center_x\":\"4800\","
     "\"circle_center_y\":\"5100\",\"radius\":\"4500\"}}}",
     [](QZWCOMMHLIPC* d, int id) { return FishEyeText(d, id, DeviceRouteOf(0, 3, 0)); },
     "0:1,-1 n1 top-1,-1,-1,-1,-1 n-1 wall-1,-1,-1 n-1 px-1 osd0 type1 cal0 circle4800,5100,4500"},
    {"a fish-eye answer without its calibration switch is taken as calibrated and fails without invalid_pixel",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetFishEyeCapability(q, kCapabilityCamera); },
     "{\"error_code\":0,\"fish_eye\":{\"capability\":{\"osd_in_video\":\"0\",\"video_type\":\"0\","
     "\"radius\":\"4500\"}}}",
     [](QZWCOMMHLIPC* d, int id) { return FishEyeText(d, id, kCapabilityCamera); },
     "-1:-1,-1 n0 top-1,-1,-1,-1,-1 n-1 wall-1,-1,-1 n-1 px-1 osd0 type0 cal1 circle-1,-1,-1"},
    {"multi-sensor capability: known linkage kinds as bits, the shared spec, each row's keys over it, lists cut",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetMultiSensorCapability(q, ipckit::kDirect); },
     "{\"error_code\":0,\"multi_sensor\":{\"capability\":{\"sensor_num\":\"2\",\"linkage_support_type\":"
     "[\"panorama_closeup\",\"zoom_dual\",\"hologram\"]},\"common_module_spec\":{\"app_version\":\"3.0\","
     "\"led\":\"1\",\"audio\":[\"speaker\"],\"exstreams\":[\"1\",\"2\"]},\"chn_info\":["
     "{\"chn_info_1\":{\"sensor_id\":\"1\",\"sensor_type\":\"fish_eye\"}},"
     "{\"chn_info_2\":{\"sensor_id\":\"2\",\"sensor_type\":\"ptz\",\"ptz\":\"1\",\"led\":\"0\","
     "\"audio\":[\"microphone\"],\"exstreams\":[\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\",\"8\",\"9\",\"10\"],"
     "\"p2p_support_versions\":[\"1.0\",\"" + std::string(20, 'p') + "\"]}}]}}",
     MultiSensorText,
     "0:n2 link5 common 3.0 led1 audio1 ex2 | 1/0 3.0 led1 ptz0 audio1 ex2,2 p2p0,"
     " | 2/1 3.0 led0 ptz1 audio3 ex8,8 p2p2," + std::string(MODULE_SPEC_TEXT_SIZE - 1, 'p')},
    {"a multi-sensor answer without its count or a row's kind fails and keeps what it read",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetMultiSensorCapability(q, ipckit::kDirect); },
     "{\"error_code\":0,\"multi_sensor\":{\"common_module_spec\":{\"app_version\":\"3.1\"},\"chn_info\":["
     "{\"chn_info_1\":{\"sensor_id\":\"4\"}}]}}",
     MultiSensorText, "-1:n-1 link0 common 3.1 led0 audio0 ex0 | 4/0 3.1 led0 ptz0 audio0 ex0,0 p2p0,"},
    {"image capability with every flag: both lamps, the known night-vision modes, both switches",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return AskImageCapability(d, q, kCapabilityCamera); },
     "{\"error_code\":0,\"image_capability\":{\"supplement_lamp\":{\"supplement_lamp_type\":[\"0\",\"1\"],"
     "\"night_vision_mode_range\":[\"inf_night_vision\",\"auto\",\"colour_night_vision\"]},"
     "\"clear_licence\":{\"clear_licence_supported\":\"1\"},"
     "\"smart_white_lamp\":{\"smart_white_lamp_supported\":\"1\"}}}",
     [](QZWCOMMHLIPC* d, int id) { return ImageCapText(d, id, 1, 1, 1, kCapabilityCamera); },
     "0:lic1 ir1 white1 swl1 nv25"},
    {"image capability without the lamp and licence flags reads the night-vision modes only",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return AskImageCapability(d, q, kCapabilityCamera); },
     "{\"error_code\":0,\"image_capability\":{\"supplement_lamp\":{\"supplement_lamp_type\":[\"1\"],"
     "\"night_vision_mode_range\":[\"md_night_vision\",\"wtl_night_vision\"]},"
     "\"clear_licence\":{\"clear_licence_supported\":\"1\"}}}",
     [](QZWCOMMHLIPC* d, int id) { return ImageCapText(d, id, 0, 0, 0, kCapabilityCamera); },
     "0:lic7 ir7 white7 swl7 nv22"},
    {"image capability of channel 3 by its section names; a missing switch asked for fails",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return AskImageCapability(d, q, DeviceRouteOf(0, 3, 0)); },
     "{\"error_code\":0,\"image_capability\":{\"chn3_supplement_lamp\":{\"supplement_lamp_type\":[\"0\"]},"
     "\"chn3_clear_licence\":{\"clear_licence_supported\":\"0\"}}}",
     [](QZWCOMMHLIPC* d, int id) { return ImageCapText(d, id, 1, 1, 1, DeviceRouteOf(0, 3, 0)); },
     "-1:lic0 ir1 white7 swl7 nv16"},
    {"the sets' answers carry nothing to read",
     [](QZWCOMMHLIPC* d, RecordQueue* q) {
       // The readers do not look at these values; the set serves to get an id that has a reply.
       const QZWLoginLock_s lock = {1, 5};
       return d->SetUnusualDetection(&lock, q, kCapabilityCamera);
     },
     "{\"error_code\":0}",
     [](QZWCOMMHLIPC* d, int id) {
       // One id serves all three readers, although only the first one's set was sent; each is
       // expected to return 0.
       return ipckit::Fmt("%d %d %d", d->OnSetUnusualDetection(id), d->OnSetDSTInfo(id), d->OnSetTimezone(id));
     },
     "0 0 0"},
};

// Adds no state of its own; RunReplyCase gets everything it needs from the row.
class ImageCapabilityParsers : public ::testing::TestWithParam<ipckit::ReplyCase> {};

TEST_P(ImageCapabilityParsers, ReplyToRecord) {
  ipckit::RunReplyCase(GetParam());
}

// The Replies prefix becomes part of the suite's registered name. That keeps these tests apart
// from the plain TEST below, which uses the same suite name with a different fixture class; gtest
// fails tests that mix fixture classes in one suite.
INSTANTIATE_TEST_SUITE_P(Replies, ImageCapabilityParsers, ::testing::ValuesIn(kCapabilityCases), ipckit::CaseName());

// Covers arguments the table does not reach, as its rows pass a record to each reader that takes
// one.
TEST(ImageCapabilityParsers, NullRecordsAreRefused) {
  ipckit::Objects o(false, false);
  EXPECT_EQ(-1, o.device->OnGetVideoStreamCapability(1, nullptr, 0, kCapabilityCamera));
  VideoCapabilityInfo c = {};
  // The record is valid here and the stream number 3 is the bad argument: the streams are 0 for
  // main and 1 for minor.
  EXPECT_EQ(-1, o.device->OnGetVideoStreamCapability(1, &c, 3, kCapabilityCamera));
  EXPECT_EQ(-1, o.device->OnGetOsdCapability(1, nullptr, 1));
  EXPECT_EQ(-1, o.device->OnGetFishEyeCapability(1, nullptr, 0, 0));
  MultiSensorCapabilityInfo multi = {};
  static ModuleSpecInfo common;
  QZArrayList<MultiSensorChannelInfo> sensors;
  // In this call and the two after it one output is null and the other two are valid, so each of
  // the three is tried by itself.
  EXPECT_EQ(-1, o.device->OnGetMultiSensorCapability(1, nullptr, &common, &sensors));
  EXPECT_EQ(-1, o.device->OnGetMultiSensorCapability(1, &multi, nullptr, &sensors));
  EXPECT_EQ(-1, o.device->OnGetMultiSensorCapability(1, &multi, &common, nullptr));
  EXPECT_EQ(-1, o.device->OnGetImageCapability(1, nullptr, 1, 1, 1, 0, 0));
}

}  // namespace
