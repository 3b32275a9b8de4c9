// The picture, stream and overlay parsers of the device request object:
// each row a request, the device's reply to it, and the record the parser
// makes of it (written as text), with the parser's result.
#include <gtest/gtest.h>
#include "engine/comm/qzwcomm.h"

#include <stdio.h>
#include <string.h>

#include <functional>
#include <string>

#include "engine/requests/qzwcommhlipc.h"
#include "tests/engine/requests/ipc_request_kit.h"

namespace {

// Feeds canned JSON replies to the OnGet parsers of one request object through a single
// parameterised test and compares what they store. In a row, the first lambda makes the request,
// and the second passes the id it is given to a parser with a local record and turns the result
// and fields into one line, which must equal the row's last string. The helpers above the table
// either build reply text or flatten a record, and those that build replies run while the table
// itself is being initialised. Many rows seed a field before parsing, to tell a value that was
// read from one left alone. A separate test at the end covers null records, without making a
// request first.
const DeviceRoute kImageParsersCamera = DeviceRouteOf(DEVICE_ROUTE_DIRECT, 1, 0);

// Takes the record by reference because callers nest the parser call in the same argument list:
// the body runs after every argument is evaluated, so it sees the filled record. A by-value
// parameter could be copied before the parser had written to it. The scene mode is printed ahead
// of the schedule times, unlike the key order in kSwitchKeys.
std::string SwitchText(int r, const ImageSwitchInfo& s) {
  return ipckit::Fmt("%d:%d %d %d %d %d %d %d %d %d", r, s.switchMode, s.rotateType, s.flipType, s.mainSceneMode,
                     s.scheduleStartTime, s.scheduleEndTime, s.nightVisionMode, s.wtlIntensityLevel,
                     s.clearLicencePlateMode);
}

// The frame rate is printed as stored, with 65536 still added, so 25 frames show as f65561. The
// bitrate goes out as a 64-bit number because one row uses a value that 32 bits cannot hold.
std::string StreamText(const VideoStreamInfo& s) {
  return ipckit::Fmt("%d %s %s q%d f%d b%lld s%d", s.codec, s.resolution, s.bitrateType, s.quality, s.frameRate,
                     (long long)s.bitrate, s.smartCodec);
}

// The complete section object with its own braces, so a row adds the section name in front and
// closes just the two outer objects. Three rows share it under different section names, and two of
// them expect its exact values, so a change here must be carried into both expected strings.
const char kSwitchKeys[] =
    "{\"switch_mode\":\"auto_switch\",\"rotate_type\":\"anticlockwise_180\",\"flip_type\":\"center\","
    "\"schedule_start_time\":\"3600\",\"schedule_end_time\":\"7200\",\"main_scene_mode\":\"outdoor\","
    "\"night_vision_mode\":\"wtl_night_vision\",\"wtl_intensity_level\":\"4\",\"clear_licence_plate_mode\":\"on\"}";

// Builds a JSON array whose entry i sits under the name table_i and holds 10, 20, 30 and 40 times
// i, so any number in an expected string can be traced to its entry: entry 4 has x 40 and height
// 160. The level key is added when texts is false, which the region-of-interest rows rely on.
std::string ImageParsersRows(const char* table, int count, const char* key = "x_coor", bool texts = false) {
  std::string rows;
  for (int i = 1; i <= count; ++i) {
    rows +=
        ipckit::Fmt("%s{\"%s_%d\":{\"%s\":\"%d\",\"y_coor\":\"%d\",\"width\":\"%d\",\"height\":\"%d\"%s}}",
                    i > 1 ? "," : "", table, i, key, 10 * i, 20 * i, 30 * i, 40 * i, texts ? "" : ",\"level\":\"2\"");
  }
  return "[" + rows + "]";
}

// The announced count and the number of size pairs are separate, so a reply can claim more
// resolutions than the record has room for. The limits are fixed at 4 to 15 frames and 500 to 2000
// for the bitrate, and the expected rate lists follow from them.
std::string ConfReply(int resNum, int pairs) {
  std::string keys = ipckit::Fmt(
      "\"res_num\":\"%d\",\"min_fr\":\"4\",\"max_fr\":\"15\",\"min_br\":\"500\",\"max_br\":\"2000\"", resNum);
  // Pairs are numbered from 1 and pair k measures 100k by 10k, so pair 16 reads back as 1600*160.
  for (int k = 1; k <= pairs; ++k)
    keys += ipckit::Fmt(",\"res_%d_w\":\"%d\",\"res_%d_h\":\"%d\"", k, 100 * k, k, 10 * k);
  return "{\"error_code\":0,\"video\":{\"main_conf\":{" + keys + "}}}";
}

// Needs a record that was zeroed before parsing, since a zero entry ends both rate lists. The
// caller says how many resolutions to print, and an unfilled one still adds its space: asking for
// three where two were kept gives the double space in the stream limits row.
std::string ConfText(int r, const VideoCapabilityInfo& c, int resolutions) {
  std::string text = ipckit::Fmt("%d:", r);
  for (int i = 0; i < resolutions; ++i) text += std::string(c.resolutions[i]) + " ";
  // Rates are stored with 65536 added, so 15 frames are held as 65551. The offset is taken off
  // here to keep the expected lists readable, and the zero test has to look at the stored value.
  for (int i = 0; i < IMAGE_VIDEO_CAP_ENTRIES && c.frameRates[i] != 0; ++i)
    text += ipckit::Fmt("%d,", c.frameRates[i] - 65536);
  text += " ";
  for (int i = 0; i < IMAGE_VIDEO_CAP_ENTRIES && c.bitrates[i] != 0; ++i)
    text += ipckit::Fmt("%lld,", (long long)c.bitrates[i]);
  return text + " types:" + c.bitrateTypes[0];
}

// 100 two-byte characters: the label field keeps the 63 that fit whole.
std::string LongLabel() {
  std::string text;
  for (int i = 0; i < 100; ++i) text += "\xC3\xA9";
  return text;
}

// The name, the request, the reply, the reading lambda and the expected text, in that order. The
// lambdas capture nothing, so whatever a row varies has to be written inside it. An expected
// string covers just what its lambda prints, so a new record field stays untested until it is
// added there.
const ipckit::ReplyCase kImageParsersParsers[] = {
    {"camera switch: every enumeration comes back as its position",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetImageSwitch(q, kImageParsersCamera); },
     std::string("{\"error_code\":0,\"image\":{\"switch\":") + kSwitchKeys + "}}",
     [](QZWCOMMHLIPC* d, int id) {
       // With 1 and 0 as the last arguments the parser reads the plain switch section. The names
       // become numbers, auto_switch 1, anticlockwise_180 2 and wtl_night_vision 2 among them,
       // while quoted numbers such as 3600 keep their value.
       ImageSwitchInfo s = {};
       return SwitchText(d->OnGetImageSwitch(id, &s, 1, 0), s);
     },
     "0:1 2 2 1 3600 7200 2 4 1"},
    {"recorder channel 3 switch by its section name",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetImageSwitch(q, DeviceRouteOf(0, 3, 1)); },
     std::string("{\"error_code\":0,\"image\":{\"chn3_switch\":") + kSwitchKeys + "}}",
     [](QZWCOMMHLIPC* d, int id) {
       // The arguments 3 and 1 select chn3_switch instead of switch. They have to agree with the
       // route used in the request above.
       ImageSwitchInfo s = {};
       return SwitchText(d->OnGetImageSwitch(id, &s, 3, 1), s);
     },
     "0:1 2 2 1 3600 7200 2 4 1"},
    {"a switch reply for another section is a failure and leaves the record",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetImageSwitch(q, kImageParsersCamera); },
     std::string("{\"error_code\":0,\"image\":{\"chn2_switch\":") + kSwitchKeys + "}}",
     [](QZWCOMMHLIPC* d, int id) {
       ImageSwitchInfo s = {};
       // The reply's flip type, center, would be stored as 2, so a 3 that survives shows that
       // nothing was taken from the chn2 section.
       s.flipType = 3;
       int r = d->OnGetImageSwitch(id, &s, 1, 0);
       return std::string(r < 0 ? "failed " : "read ") + std::to_string(s.flipType);
     },
     "failed 3"},
    {"flicker text", [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetImageSwitchInfo(q, kImageParsersCamera); },
     "{\"error_code\":0,\"image\":{\"switch\":{\"flicker\":\"50Hz\"}}}",
     [](QZWCOMMHLIPC* d, int id) {
       // The parser gets a bare pointer and no length, so the buffer has to be of the size the
       // constant gives.
       char text[IMAGE_FLICKER_TEXT_SIZE] = "";
       const int r = d->OnGetImageFlicker(id, text);
       return ipckit::Fmt("%d:%s", r, text);
     },
     "0:50Hz"},
    {"shed-day scene with two area rectangles keeps the first",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetImageOption(5, q, kImageParsersCamera, 1); },
     "{\"error_code\":0,\"image\":{\"shedday\":{\"luma\":\"60\",\"exp_level\":\"-1\",\"shutter\":\"1/250\","
     "\"wb_type\":\"warm\",\"backlight\":\"wide_dynamic\",\"wide_dynamic\":\"on\",\"wd_gain\":\"33\","
     "\"smartir\":\"auto_ir_ae\",\"area_compensation\":\"custom\"},\"shedday_area_compensation_region_info\":" +
         ImageParsersRows("shedday_area_compensation_region_info", 2, "x_coor", true) + "}}",
     [](QZWCOMMHLIPC* d, int id) {
       // Names are stored as positions even when they look like numbers: exposure level "-1"
       // becomes 2 and shutter "1/250" becomes 5, whereas luma and gain stay 60 and 33. The region
       // count reports both rectangles, although the record holds the first alone, 10,20,30,40.
       ImageOptionInfo o = {};
       int r = d->OnGetImageOption(id, 5, &o, kImageParsersCamera);
       return ipckit::Fmt("%d:%d %d %d %d %d %d %d %d %d n%d %d,%d,%d,%d", r, o.luma, o.expLevel, o.shutter, o.wbType,
                          o.backlight, o.wideDynamic, o.wdGain, o.smartIr, o.areaCompensation, o.regionCount,
                          o.region.x, o.region.y, o.region.width, o.region.height);
     },
     "0:60 2 5 5 2 1 33 4 6 n2 10,20,30,40"},
    {"a scene answer for another scene is a failure",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetImageOption(1, q, kImageParsersCamera, 0); },
     "{\"error_code\":0,\"image\":{\"night\":{\"luma\":\"60\"}}}",
     [](QZWCOMMHLIPC* d, int id) {
       ImageOptionInfo o = {};
       // The answer carries a luma of 60 for the night scene, so the 7 shows that the parser for
       // scene 1 did not borrow it.
       o.luma = 7;
       int r = d->OnGetImageOption(id, 1, &o, kImageParsersCamera);
       return ipckit::Fmt("%s %d", r < 0 ? "failed" : "read", o.luma);
     },
     "failed 7"},
    {"multicast of the main stream", [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetMulticast(q, kImageParsersCamera, 0); },
     "{\"error_code\":0,\"multicast\":{\"main\":{\"enabled\":\"on\",\"address\":\"239.1.2.3\",\"port\":"
     "\"5000\",\"random\":\"off\"}}}",
     [](QZWCOMMHLIPC* d, int id) {
       // One reply is parsed twice with the same id and record. Stream 3, which has no section in
       // the reply, must give exactly -4, and since the fields are printed after both calls, the
       // refused call must also leave the main stream's values in place.
       MulticastInfo m = {};
       int r = d->OnGetMulticast(id, &m, 0);
       int other = d->OnGetMulticast(id, &m, 3);
       return ipckit::Fmt("%d:%d %s %d %d other %d", r, m.enabled, m.address, m.port, m.random, other);
     },
     "0:1 239.1.2.3 5000 0 other -4"},
    {"sensor frame rate", [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetVideoCommon(q, kImageParsersCamera); },
     "{\"error_code\":0,\"video\":{\"common\":{\"sensor_framerate\":\"25\"}}}",
     [](QZWCOMMHLIPC* d, int id) {
       FlickerSettingInfo f = {};
       // The call is kept out of the Fmt argument list on purpose: the order in which arguments
       // are evaluated is not fixed, so the field could be read before the parser had filled it.
       // The rows below that print a plain value do the same.
       const int r = d->OnGetSensorFramerate(id, &f);
       return ipckit::Fmt("%d:%d", r, f.sensorFramerate);
     },
     "0:25"},
    {"status light", [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetLedConfig(q, kImageParsersCamera); },
     "{\"error_code\":0,\"led\":{\"config\":{\"enabled\":\"on\"}}}",
     [](QZWCOMMHLIPC* d, int id) {
       // Starting at -1 keeps an untouched value apart from both off, 0, and on, 1.
       int v = -1;
       const int r = d->OnGetLedConfig(id, &v);
       return ipckit::Fmt("%d:%d", r, v);
     },
     "0:1"},
    {"lens mask of channel 3", [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetLensMask(q, DeviceRouteOf(0, 3, 0)); },
     "{\"error_code\":0,\"lens_mask\":{\"chn3_lens_mask_info\":{\"enabled\":\"on\"}}}",
     [](QZWCOMMHLIPC* d, int id) {
       // The last route value is 0 here, unlike in the recorder switch row, yet the section still
       // carries the chn3 prefix.
       int v = -1;
       const int r = d->OnGetLensMask(id, &v, DeviceRouteOf(0, 3, 0));
       return ipckit::Fmt("%d:%d", r, v);
     },
     "0:1"},
    // The device's own clients take any encoder name but H265 as H.264; so
    // does this one, an "HEVC" included.
    {"stream pair: H265 and an unknown encoder name",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetVideoStreams(q, kImageParsersCamera, nullptr); },
     "{\"error_code\":0,\"video\":{\"main\":{\"encode_type\":\"H265\",\"resolution\":\"2560*1440\","
     "\"bitrate_type\":\"cbr\",\"quality\":\"4\",\"frame_rate\":\"65561\",\"bitrate\":\"6144\",\"smart_codec\":\"on\"},"
     "\"minor\":{\"encode_type\":\"HEVC\",\"resolution\":\"640*360\",\"bitrate_type\":\"vbr\",\"quality\":\"2\","
     "\"frame_rate\":\"65551\",\"bitrate\":\"8589934592\"}}}",
     [](QZWCOMMHLIPC* d, int id) {
       // H265 gives codec 2 and HEVC gives 1. The minor bitrate 8589934592 is 2 to the power 33
       // and would be lost in a 32-bit field. The minor section has no smart_codec key, which
       // reads as 0 without failing the pair.
       VideoStreamInfo a = {}, b = {};
       int r = d->OnGetVideoStreamPair(id, &a, &b, kImageParsersCamera);
       return ipckit::Fmt("%d:", r) + StreamText(a) + " | " + StreamText(b);
     },
     "0:2 2560*1440 cbr q4 f65561 b6144 s1 | 1 640*360 vbr q2 f65551 b8589934592 s0"},
    {"a stream pair without its minor stream is a failure",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetVideoStreams(q, kImageParsersCamera, nullptr); },
     "{\"error_code\":0,\"video\":{\"main\":{\"encode_type\":\"H264\",\"resolution\":\"1920*1080\","
     "\"bitrate_type\":\"cbr\",\"quality\":\"4\",\"frame_rate\":\"65561\",\"bitrate\":\"2048\"}}}",
     [](QZWCOMMHLIPC* d, int id) {
       // The main section is complete, so the failure comes from the absent minor one alone. The
       // row makes no promise about what the two records hold afterwards.
       VideoStreamInfo a = {}, b = {};
       return std::string(d->OnGetVideoStreamPair(id, &a, &b, kImageParsersCamera) < 0 ? "failed" : "read");
     },
     "failed"},
    {"stream configuration: resolutions, standard rates in range",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetVideoConf(q, kImageParsersCamera, nullptr); }, ConfReply(2, 2),
     [](QZWCOMMHLIPC* d, int id) {
       // The limits 4 to 15 yield 5,4,8,10,15, with 5 ahead of 4, so the list must not be taken as
       // sorted. The bitrate limits 500 and 2000 are not entries themselves: the standard values
       // between them are 512, 768, 1024 and 1536.
       VideoCapabilityInfo c = {};
       return ConfText(d->OnGetVideoConf(id, &c, 0, kImageParsersCamera), c, 2);
     },
     "0:100*10 200*20 5,4,8,10,15, 512,768,1024,1536, types:"},
    {"a resolution count above the record's room stops at 16",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetVideoConf(q, kImageParsersCamera, nullptr); }, ConfReply(40, 16),
     [](QZWCOMMHLIPC* d, int id) {
       VideoCapabilityInfo c = {};
       // The reply announces 40 resolutions and supplies 16. The first and last slots are checked,
       // and this marker must survive the read. The result is still 0, so a count that is too
       // large is cut, not refused.
       strcpy(c.bitrateTypes[0], "kept");
       int r = d->OnGetVideoConf(id, &c, 0, kImageParsersCamera);
       return ipckit::Fmt("%d:%s %s ", r, c.resolutions[0], c.resolutions[15]) + " types:" + c.bitrateTypes[0];
     },
     "0:100*10 1600*160  types:kept"},
    {"camera OSD: both display lines, positions and labels",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetVideoOSD(1, 0, q, ipckit::kDirect, nullptr); },
     "{\"error_code\":0,\"OSD\":{\"font\":{\"display\":\"tb\",\"size\":\"48*48\",\"color_type\":\"adapt\","
     "\"color\":\"green\"},\"date\":{\"enabled\":\"on\",\"x_coor\":\"11\",\"y_coor\":\"12\"},\"week\":{\"enabled\":"
     "\"off\",\"x_coor\":\"21\",\"y_coor\":\"22\"},\"label_info\":[{\"label_info_1\":{\"enabled\":\"on\",\"text\":"
     "\"Gate\",\"x_coor\":\"31\",\"y_coor\":\"32\"}},{\"label_info_2\":{\"enabled\":\"off\",\"text\":\"Yard\","
     "\"x_coor\":\"41\",\"y_coor\":\"42\"}}]}}",
     [](QZWCOMMHLIPC* d, int id) {
       // The last argument is the number of labels to read. The display text "tb" sets both line
       // flags, and the names map to positions: adapt 2, green 3, 48*48 3. Positions are kept for
       // items that are switched off too, as the week's 21,22 and the second label's 41,42 show.
       VideoOSDInfo o = {};
       int r = d->OnGetVideoOSD(id, &o, 1, 0, 2);
       return ipckit::Fmt("%d:T%d B%d %d %d %d d%d,%d,%d w%d,%d,%d l%d,%d,%d,%s l%d,%d,%d,%s", r, o.displayFlagT,
                          o.displayFlagB, o.colorType, o.color, o.size, o.date.enabled, o.date.xCoor, o.date.yCoor,
                          o.week.enabled, o.week.xCoor, o.week.yCoor, o.labels[0].enabled, o.labels[0].xCoor,
                          o.labels[0].yCoor, o.labelTexts[0], o.labels[1].enabled, o.labels[1].xCoor, o.labels[1].yCoor,
                          o.labelTexts[1]);
     },
     "0:T1 B1 2 3 3 d1,11,12 w0,21,22 l1,31,32,Gate l0,41,42,Yard"},
    // What an OSD get whose selector names no count reads: the labels the
    // camera's answer holds, the record's three for a recorder's texts.
    {"the labels a camera's OSD answer holds, and a recorder's room",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetVideoOSD(1, 0, q, ipckit::kDirect, nullptr); },
     "{\"error_code\":0,\"OSD\":{\"font\":{\"display\":\"tb\"},\"label_info\":[{\"label_info_1\":{\"enabled\":"
     "\"on\",\"text\":\"Gate\",\"x_coor\":\"31\",\"y_coor\":\"32\"}}]}}",
     [](QZWCOMMHLIPC* d, int id) {
       // The three calls share one reply. The camera's count comes from the labels present, its
       // second channel finds none under its own prefix, and the recorder's 3 does not depend on
       // the reply at all.
       return ipckit::Fmt("camera %d, its second channel %d, recorder %d", d->OnGetVideoOSDLabelCount(id, 1, 0),
                          d->OnGetVideoOSDLabelCount(id, 1, 1), d->OnGetVideoOSDLabelCount(id, 0, 0));
     },
     "camera 1, its second channel 0, recorder 3"},
    {"a label text longer than its field is cut on a character boundary",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetVideoOSD(1, 1, q, ipckit::kDirect, nullptr); },
     "{\"error_code\":0,\"OSD\":{\"chn2_font\":{\"display\":\"ntb\"},\"chn2_label_info\":[{\"chn2_label_info_1\":"
     "{\"enabled\":\"on\",\"text\":\"" + LongLabel() + "\",\"x_coor\":\"1\",\"y_coor\":\"2\"}}]}}",
     [](QZWCOMMHLIPC* d, int id) {
       VideoOSDInfo o = {};
       // Fills the neighbouring label with a marker and no terminator, which is why just its first
       // character is looked at below. Label texts lie next to each other in the array, so a copy
       // running past the first field would overwrite that character.
       memset(o.labelTexts[1], 'k', sizeof(o.labelTexts[1]));
       int r = d->OnGetVideoOSD(id, &o, 1, 1, 1);
       // The 200 bytes are cut to 126, which is 63 whole characters, and the kept part must match
       // the start of the source. The result is negative for this reply without date and week
       // sections, yet the font flags and the label are filled, so a failed result does not mean
       // an empty record.
       return ipckit::Fmt("%s T%d B%d len%zu whole%d next%c", r < 0 ? "partial" : "read", o.displayFlagT,
                          o.displayFlagB, strlen(o.labelTexts[0]),
                          LongLabel().compare(0, strlen(o.labelTexts[0]), o.labelTexts[0]) == 0, o.labelTexts[1][0]);
     },
     "partial T0 B1 len126 whole1 nextk"},
    {"a recorder's labels are its label texts of the channel, each text decoded once",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetVideoOSD(0, 1, q, ipckit::kDirect, nullptr); },
     "{\"error_code\":0,\"OSD\":{\"label_info\":["
     "\"{\\\"chn2_label_info_1\\\":{\\\"x_coor\\\":\\\"10\\\",\\\"y_coor\\\":\\\"20000\\\",\\\"enabled\\\":\\\"on\\\","
     "\\\"text\\\":\\\"Gate%20%2522A%2522\\\"}}\","
     "\"{\\\"chn1_label_info_2\\\":{\\\"x_coor\\\":\\\"1\\\",\\\"y_coor\\\":\\\"1\\\",\\\"enabled\\\":\\\"on\\\","
     "\\\"text\\\":\\\"Other\\\"}}\","
     "\"{\\\"chn2_label_info_2\\\":{\\\"x_coor\\\":\\\"30\\\",\\\"y_coor\\\":\\\"40\\\",\\\"enabled\\\":\\\"off\\\","
     "\\\"text\\\":\\\"Yard\\\"}}\"]}}",
     [](QZWCOMMHLIPC* d, int id) {
       // A recorder's entries are strings that contain JSON, not objects, and index 1 picks the
       // chn2 ones, so the chn1 entry between them is skipped. One decoding turns %20 into a space
       // and %25 into a percent sign, giving Gate %22A%22; a second would turn %22 into quotes.
       // The y of 20000 comes back as 0.
       VideoOSDInfo o = {};
       d->OnGetVideoOSD(id, &o, 0, 1, 2);
       return ipckit::Fmt("l%d,%d,%d,%s l%d,%d,%d,%s", o.labels[0].enabled, o.labels[0].xCoor, o.labels[0].yCoor,
                          o.labelTexts[0], o.labels[1].enabled, o.labels[1].xCoor, o.labels[1].yCoor, o.labelTexts[1]);
     },
     "l1,10,0,Gate %22A%22 l0,30,40,Yard"},
    {"a recorder's label text out of order is passed over",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetVideoOSD(0, 0, q, ipckit::kDirect, nullptr); },
     "{\"error_code\":0,\"OSD\":{\"label_info\":["
     "\"{\\\"chn1_label_info_2\\\":{\\\"x_coor\\\":\\\"2\\\",\\\"y_coor\\\":\\\"2\\\",\\\"enabled\\\":\\\"on\\\","
     "\\\"text\\\":\\\"Second\\\"}}\","
     "\"{\\\"chn1_label_info_1\\\":{\\\"x_coor\\\":\\\"1\\\",\\\"y_coor\\\":\\\"1\\\",\\\"enabled\\\":\\\"on\\\","
     "\\\"text\\\":\\\"First\\\"}}\"]}}",
     [](QZWCOMMHLIPC* d, int id) {
       VideoOSDInfo o = {};
       // Label 2 arrives first, while label 1 is expected, and is not returned to later. The
       // marker in the second slot therefore stays, and only First is stored.
       snprintf(o.labelTexts[1], sizeof(o.labelTexts[1]), "kept");
       d->OnGetVideoOSD(id, &o, 0, 0, 2);
       return ipckit::Fmt("%s,%d %s", o.labelTexts[0], o.labels[0].xCoor, o.labelTexts[1]);
     },
     "First,1 kept"},
    {"cover: the device's count, four rectangles kept",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetCoverRegions(q, kImageParsersCamera); },
     "{\"error_code\":0,\"cover\":{\"cover\":{\"enabled\":\"on\"},\"region_info\":" +
         ImageParsersRows("region_info", 5, "x_coor", true) + "}}",
     [](QZWCOMMHLIPC* d, int id) {
       // The count is the device's 5 while the record keeps four rectangles, so code that walks
       // the regions has to stop at the array's room and not at the count. The last one kept is
       // entry 4, with x 40 and height 160.
       CoverRegionInfo c = {};
       int r = d->OnGetCoverRegions(id, &c, kImageParsersCamera);
       return ipckit::Fmt("%d:%d n%d %d,%d %d,%d", r, c.enabled, c.count, c.regions[0].x, c.regions[0].height,
                          c.regions[3].x, c.regions[3].height);
     },
     "0:1 n5 10,40 40,160"},
    {"recorder channel cover keeps the switch",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetCoverRegions(q, DeviceRouteOf(0, 2, 1)); },
     "{\"error_code\":0,\"cover\":{\"region_info\":" + ImageParsersRows("region_info", 1, "x_coor", true) + "}}",
     [](QZWCOMMHLIPC* d, int id) {
       CoverRegionInfo c = {};
       // This recorder reply has no cover switch, and the call still returns 0. The 7 shows that
       // the field is left as it was, so a caller must set it beforehand.
       c.enabled = 7;
       int r = d->OnGetCoverRegions(id, &c, DeviceRouteOf(0, 2, 1));
       return ipckit::Fmt("%d:%d n%d %d", r, c.enabled, c.count, c.regions[0].width);
     },
     "0:7 n1 30"},
    {"regions of interest: the main stream's one region",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetROIRegions(q, kImageParsersCamera); },
     "{\"error_code\":0,\"ROI\":{\"roi_enable\":{\"main_enabled\":\"on\",\"minor_enabled\":\"off\"},\"main_roi\":" +
         ImageParsersRows("main_roi", 1) + "}}",
     [](QZWCOMMHLIPC* d, int id) {
       // Both switches are read, but there is no minor_roi list. That leaves the second record
       // with a count of 0 and does not fail the call. The level 2 comes from the key the row
       // builder adds by default.
       ROIRegionInfo a = {}, b = {};
       int r = d->OnGetROIRegions(id, &a, &b);
       return ipckit::Fmt("%d:%d n%d l%d %d,%d,%d,%d | %d n%d", r, a.enabled, a.regionCount, a.interestLevel, a.x, a.y,
                          a.width, a.height, b.enabled, b.regionCount);
     },
     "0:1 n1 l2 10,20,30,40 | 0 n0"},
    {"regions of interest without their switches still count the regions",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetROIRegions(q, kImageParsersCamera); },
     "{\"error_code\":0,\"ROI\":{\"minor_roi\":" + ImageParsersRows("minor_roi", 2) + "}}",
     [](QZWCOMMHLIPC* d, int id) {
       // Without the roi_enable section the result is negative, yet the minor record still gets
       // its count of 2 and the first region's x of 10. Callers cannot take a failure to mean
       // untouched records.
       ROIRegionInfo a = {}, b = {};
       int r = d->OnGetROIRegions(id, &a, &b);
       return ipckit::Fmt("%s %d n%d | %d n%d %d", r < 0 ? "failed" : "read", a.enabled, a.regionCount, b.enabled,
                          b.regionCount, b.x);
     },
     "failed 0 n0 | 0 n2 10"},
    // Capabilities.
    {"scene-mode list flag of recorder channel 2",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetImageCapability(q, DeviceRouteOf(0, 2, 1)); },
     "{\"error_code\":0,\"image\":{\"chn2_image_list\":{\"main_scene_mode\":\"1\"}}}",
     [](QZWCOMMHLIPC* d, int id) {
       ImageSwitchInfo s = {};
       // Seeded to show that reading the list flag leaves the other switch settings in the record
       // alone.
       s.flipType = 2;
       const int r = d->OnGetImageSceneMode(id, &s, 2);
       return ipckit::Fmt("%d:%d %d", r, s.listSceneMode, s.flipType);
     },
     "0:1 2"},
    // Entries numbered 1, 3, 2: the 3 comes while 2 is expected and is
    // passed over, so the list keeps 1 and 2 only.
    {"stream limits, codecs and the numbered resolutions",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetVideoCapability(0, q, DeviceRouteOf(0, 1, 1)); },
     "{\"error_code\":0,\"video\":{\"chn1_main\":{\"fr_llimit\":\"5\",\"fr_ulimit\":\"25\",\"bitrate_llimit\":\"100\","
     "\"bitrate_ulimit\":\"1000\",\"support_h265\":\"1\"},\"main_res\":[{\"chn1_main_res_1\":{\"resolution\":"
     "\"1920*1080\"}},{\"chn1_main_res_3\":{\"resolution\":\"640*360\"}},{\"chn1_main_res_2\":{\"resolution\":"
     "\"1280*720\"}}]}}",
     [](QZWCOMMHLIPC* d, int id) {
       // The last argument counts channels from 0, so 0 reads the chn1 sections, while the
       // scene-mode parser above takes 2 for chn2. Limits 5 to 25 and 100 to 1000 select the
       // standard rates between them, and support_h265 adds codec 2 after codec 1.
       VideoCapabilityInfo c = {};
       const int r = d->OnGetVideoCapability(id, &c, 0, 0);
       return ipckit::Fmt("%d,%d ", c.codecs[0], c.codecs[1]) + ConfText(r, c, 3);
     },
     "1,2 0:1920*1080 1280*720  5,8,10,15,20,25, 128,192,256,384,512,768, types:"},
    {"a resolution entry that is no JSON object fails the read",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetVideoCapability(0, q, DeviceRouteOf(0, 1, 1)); },
     "{\"error_code\":0,\"video\":{\"chn1_minor\":{\"fr_llimit\":\"1\",\"fr_ulimit\":\"30\",\"bitrate_llimit\":\"64\","
     "\"bitrate_ulimit\":\"64\",\"support_h265\":\"0\"},\"minor_res\":[\"{broken\",{\"chn1_minor_res_1\":"
     "{\"resolution\":\"640*360\"}}]}}",
     [](QZWCOMMHLIPC* d, int id) {
       // The broken entry stands first and stops the list, so the good one behind it is not stored
       // and the first resolution stays empty. The limits were already taken in: the tenth frame
       // rate is 30, the top of the range 1 to 30.
       VideoCapabilityInfo c = {};
       const int r = d->OnGetVideoCapability(id, &c, 1, 0);
       return ipckit::Fmt("%s %d [%s] %d", r < 0 ? "failed" : "read", c.codecs[1], c.resolutions[0],
                          c.frameRates[9] - 65536);
     },
     "failed 0 [] 30"},
    {"a recorder channel's minor stream; an unknown encoder is taken as H.264",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetVideoCapability(1, q, DeviceRouteOf(0, 2, 1)); },
     "{\"error_code\":0,\"video\":{\"chn2_minor\":{\"encode_type\":\"HEVC\",\"resolution\":\"640*360\","
     "\"bitrate_type\":\"vbr\",\"quality\":\"2\",\"frame_rate\":\"65561\",\"bitrate\":\"512\"}}}",
     [](QZWCOMMHLIPC* d, int id) {
       // The same request that fetches limits is answered here with current settings, and the
       // parser called decides how the section is read. The final arguments are stream 1, the
       // minor one, and channel index 1 for chn2.
       VideoStreamInfo s = {};
       const int r = d->OnGetVideoStreams(id, &s, 1, 1);
       return ipckit::Fmt("%d:", r) + StreamText(s);
     },
     "0:1 640*360 vbr q2 f65561 b512 s0"},
    {"cover list switch of the second entry",
     [](QZWCOMMHLIPC* d, RecordQueue* q) { return d->GetCoverInfo(q, kImageParsersCamera); },
     "{\"error_code\":0,\"cover\":{\"cover_info\":[{\"cover_info_1\":{\"enabled\":\"on\"}},{\"cover_info_2\":"
     "{\"enabled\":\"off\"}}]}}",
     [](QZWCOMMHLIPC* d, int id) {
       int first = -1, second = -1;
       // The bitwise or makes both calls run whatever the first returns, and the sum is 0 only if
       // both results are. Index 0 stands for cover_info_1, and index 1 for cover_info_2.
       const int r = d->OnGetCoverInfo(&first, id, 0) | d->OnGetCoverInfo(&second, id, 1);
       return ipckit::Fmt("%d:%d %d", r, first, second);
     },
     "0:1 0"},
};

// Needs no members, because a row carries everything its test uses.
class ImageParsers : public ::testing::TestWithParam<ipckit::ReplyCase> {};

TEST_P(ImageParsers, ReplyToRecord) {
  ipckit::RunReplyCase(GetParam());
}

// Takes in the whole array, so a row added to the table becomes a test without further
// registration. The Replies prefix also gives these tests a suite name of their own, apart from
// the plain test below that uses ImageParsers too.
INSTANTIATE_TEST_SUITE_P(Replies, ImageParsers, ::testing::ValuesIn(kImageParsersParsers), ipckit::CaseName());

TEST(ImageParsers, NullRecordsAreRefused) {
  ipckit::Objects o(false, false);
  // Borrowed from the kit object, which owns the device and has to outlive this pointer.
  QZWCOMMHLIPC* d = o.device.get();
  // Here the exact value -1 is required, while most failure rows above check the sign alone.
  EXPECT_EQ(-1, d->OnGetImageSwitch(1, nullptr, 1, 0));
  EXPECT_EQ(-1, d->OnGetImageOption(1, 0, nullptr, kImageParsersCamera));
  EXPECT_EQ(-1, d->OnGetImageFlicker(1, nullptr));
  EXPECT_EQ(-1, d->OnGetVideoOSD(1, nullptr, 1, 0, 1));
  EXPECT_EQ(-1, d->OnGetCoverRegions(1, nullptr, kImageParsersCamera));
  // This parser fills two records, and a valid first one must not hide a null second.
  ROIRegionInfo r = {};
  EXPECT_EQ(-1, d->OnGetROIRegions(1, &r, nullptr));
  EXPECT_EQ(-1, d->OnGetImageSceneMode(1, nullptr, 1));
  EXPECT_EQ(-1, d->OnGetVideoCapability(1, nullptr, 0, 0));
  EXPECT_EQ(-1, d->OnGetVideoStreams(1, nullptr, 0, 0));
  // From here on the output pointer comes first and the id second, so the null moves to the front.
  EXPECT_EQ(-1, d->OnGetCoverInfo(nullptr, 1, 0));
  // This parser and the next have no reply row in the table; their null handling is all that is
  // checked here.
  EXPECT_EQ(-1, d->OnGetROIInfo(nullptr, 1, 0));
  EXPECT_EQ(-1, d->OnGetCondenseVideoInterval(nullptr, 1));
}

}  // namespace
