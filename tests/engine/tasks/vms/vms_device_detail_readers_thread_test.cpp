// orvex-test-label: tsan
// The readers of the VMS device detail replies against the stand-in VMS
// server: one device by its id and pages of a site's devices, sent on the
// family's request object with the account's session and read back into
// cloud device records. Every value is compared with the server's table
// as the reply fields and capability sections give it: plain values,
// each section's keys in their forms, a recorder's channel, sections
// missing, malformed or of the wrong type, lists and texts at and over
// their sizes.
#include <gtest/gtest.h>
#include "engine/requests/cloud_account/qzwcommhlcloud.h"

#include <stdio.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/vms/vms_region_device.h"
#include "tests/engine/comm/qzwcomm_e2e_kit.h"
#include "tests/engine/tasks/vms/vms_task_kit.h"
#include "tests/kit/log_capture.h"
#include "vms-libs/util/qzwlog.h"

namespace {

using VmsDeviceDetails = vmskit::VmsFamilySends;

// Both request kinds go to this one path. In the calls below they differ by the body template, the
// method name and the values filed under the comm id.
constexpr char kDevicesPath[] = "/api/v1/app/vms/org-1/devices";

// A text of the server's table: name, "-", its length and x up to it, cut
// to the room of a field of size bytes (0: whole).
std::string Padded(const std::string& name, size_t length, size_t size = 0) {
  // The number in the text is the length asked for, before any cut. A 256-long text cut to 255
  // therefore still carries "-256-" and cannot pass for the whole 255-long one, which carries
  // "-255-".
  std::string t = name + "-" + std::to_string(length) + "-";
  // The length covers the name and number too: "app_version-15-" already has 15 characters, so no
  // x is added, while "scale-15-" has 9 and gets six. A length shorter than that start would cut
  // it.
  t.resize(length, 'x');
  // The size counts the terminating zero, so a field of 16 bytes keeps 15 characters:
  // Padded("scale", 16, 16) is "scale-16-" and six x. Testing for a size above zero first keeps
  // size - 1 from wrapping round.
  if (size > 0 && t.size() > size - 1) t.resize(size - 1);
  return t;
}

// The overloads let W turn a field into text whatever its type, chosen by the compiler from the
// field itself. Narrower integers promote to int and land here. An unsigned 32-bit field would
// match no overload best and would not compile.
std::string S(int32_t v) { return std::to_string(v); }
std::string S(int64_t v) { return std::to_string(v); }
// The %g form gives six significant digits without trailing zeros, so a float's rounding does not
// show: 25.5 reads "25.5", 0.0012 reads "0.0012" and 1.0 reads "1". The expected texts in the
// tables must be written in that form.
std::string S(float v) {
  char text[64];
  snprintf(text, sizeof(text), "%g", (double)v);
  return text;
}
// Character arrays of the record decay to this overload and are read up to their terminating zero,
// so bytes behind it are not compared. The pointer must not be null.
std::string S(const char* v) { return v; }
// A double needs its own overload: it converts equally well to int32_t, int64_t and float, so
// without this one the call would be ambiguous.
std::string S(double v) {
  char text[64];
  snprintf(text, sizeof(text), "%g", v);
  return text;
}

// One value of a record: what it is, how it is read off, and the table's value.
struct Want {
  // Points at the literal the macro makes from the field's expression, which lives as long as the
  // program, so copying a Want is harmless.
  const char* what;
  // Takes the record as an argument and captures nothing, so a table can be built before any reply
  // has been read and used on whichever record is handed in.
  std::function<std::string(const QZWRegionDevice_s&)> got;
  // Held as text for fields of every type, so numbers, flags and names share one comparison; a
  // flag is written "1" or "0".
  std::string want;
};
// The expression is used twice, as the label of a failure and as the member path behind d, so
// nested fields and array elements work: W(moduleSpec.exstreams[4], "4") reads
// d.moduleSpec.exstreams[4]. The wanted value stands outside the lambda and may use local
// variables, as BasicInfoAt does with its length; the expression may not, since nothing is
// captured.
#define W(expr, want) \
  Want { #expr, [](const QZWRegionDevice_s& d) { return S(d.expr); }, want }

// Goes on after a mismatch, so one run lists each wrong field of the record by its expression. The
// device or page it belongs to comes from the caller's SCOPED_TRACE.
void Check(const QZWRegionDevice_s& d, const std::vector<Want>& wants) {
  for (const Want& w : wants) EXPECT_EQ(w.want, w.got(d)) << w.what;
}

// Sends one detail request the way the family's builder does (POST of
// "deviceId" on the devices path): its comm id.
int SendDetail(QZWCOMMHLCLOUD* o, e2e::Queue* q, int64_t deviceId) {
  // The value is filed under a fresh comm id first and the call is then made with the same id. The
  // key "deviceId" has to be the same in both, as the call's template names the value by it.
  QZWCOMMUNICATION* e = o->GetComm();
  int id = QZWCOMMUNICATION::GenCommID();
  // EXPECT and not ASSERT, because a fatal gtest assertion returns without a value and so cannot
  // stand in a function that returns int.
  EXPECT_EQ(0, e->SetValueLong(id, deviceId, "deviceId", "getDeviceDetails"));
  return e->CallMethodUrl(0, kDevicesPath, "deviceId", 15000, &q->q, "getDeviceDetails", id, nullptr);
}

int SendPage(QZWCOMMHLCLOUD* o, e2e::Queue* q, int number) {
  QZWCOMMUNICATION* e = o->GetComm();
  int id = QZWCOMMUNICATION::GenCommID();
  // Both values are filed in the group "page" under one comm id. The template "page ( size number
  // )" below names that group and its two keys, so a key renamed here must be renamed there as
  // well.
  EXPECT_EQ(0, e->SetGroupValueInt(id, 10, "size", "page", "getIpcPage"));
  EXPECT_EQ(0, e->SetGroupValueInt(id, number, "number", "page", "getIpcPage"));
  return e->CallMethodUrl(0, kDevicesPath, "page ( size number )", 60000, &q->q, "getIpcPage", id, nullptr);
}

// Every value of the basic-info record of the server's rows whose texts
// are as long as `text` (the name 65 longer, the barcode 4 longer, the
// maker's name led by its word), at the record's sizes: 256 bytes a text,
// 321 the name, 260 the barcode.
std::vector<Want> BasicInfoAt(size_t text) {
  // With text 255 everything fits: the name is 320 characters in 321 bytes and the barcode 259 in
  // 260. With 256 each padded text is one too long and loses its last character. The maker's name
  // is built as "korvat-" (7 characters) plus text - 7 more, then cut to 255, so text must be at
  // least 7 or the subtraction wraps. The address, alias and three counts do not depend on the
  // length.
  return {W(basicInfo.deviceModel, Padded("device_model", text, 256)),
          W(basicInfo.deviceType, Padded("device_type", text, 256)),
          W(basicInfo.deviceName, Padded("device_name", text + 65, 321)),
          W(basicInfo.fwCurId, Padded("fw_cur_id", text, 256)),
          W(basicInfo.deviceInfo, Padded("device_info", text, 256)),
          W(basicInfo.hwId, Padded("hw_id", text, 256)),
          W(basicInfo.mac, "11042087239981"),
          W(basicInfo.deviceAlias, ""),
          W(basicInfo.swVersion, Padded("sw_version", text, 256)),
          W(basicInfo.devId, Padded("dev_id", text, 256)),
          W(basicInfo.barcode, Padded("barcode", text + 4, 260)),
          W(basicInfo.hwVersion, Padded("hw_version", text, 256)),
          W(basicInfo.manufacturerName, ("korvat-" + Padded("manufacturer_name", text - 7)).substr(0, 255)),
          W(basicInfo.features, "3"),
          W(basicInfo.mdRegNum, "4"),
          W(basicInfo.roiRegNum, "8")};
}

// The first list is taken by value, so the caller's list is left alone and the copy is what grows.
// It lets a table row put its own fields ahead of the shared basic-info ones.
std::vector<Want> Joined(std::vector<Want> a, const std::vector<Want>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One row of the detail test: the device to ask for, whether the reader should return zero, and
// the fields to compare. Fields not listed in a row are not checked for that device.
struct DetailCase {
  // The id sent in the request, not necessarily the one read back: the row for 303 expects the
  // record's id to be -1.
  int64_t deviceId;
  // A false here does not mean an empty result. The row for 302 still expects one record, with
  // siteId 0 and its name filled in.
  bool siteGiven;  // the reader's result: 0 with "siteId", negative without
  std::vector<Want> wants;
};

// Each row is a full round trip: SendDetail posts the id, Sent gives back the comm id, the reader
// turns that reply into a record and Check compares the listed fields.
TEST_F(VmsDeviceDetails, OneDeviceByItsIdAsTheServerTableGivesIt) {
  // Several rows are meant to be read in pairs. 604 and 605 both lack the module section, yet 604
  // is a recorder's channel and expects playback 7 where 605 expects 0. 608 and 609 hold the same
  // fields at the limit and one past it: a scale text of 15 stays whole, one of 16 is cut to 15.
  // The face maximum is 8 with its reported flag 1 for 601, but falls back to 5 with the flag 0 in
  // rows 604 to 607.
  const DetailCase cases[] = {
      // A full camera: every plain value and every section.
      {601,
       true,
       {W(id, "601"), W(siteId, "7"), W(parentId, "0"), W(parentSiteId, "0"), W(devId, "D601"),
        W(deviceName, "Entrance camera"), W(deviceModel, "C100"), W(deviceType, "RORIR.IPCAM"),
        W(firmwareVersion, "V2.0.1"), W(hardwareVersion, "H2.0"), W(macAddress, "0A:0B:0C:0D:02:59"),
        W(onlineStatus, "ONLINE"), W(parentOnlineStatus, ""), W(channel, "1"), W(username, "admin"),
        W(success, "1"), W(siteUtc, "UTC+01:00"), W(packageStatus, "1"), W(channelName, "Channel 1"),
        W(deviceManager.url, "dm.cloud.test"), W(deviceManager.port, "443"), W(deviceManager.ssl, "1"),
        W(deviceManager.deviceUrl, "0"), W(msgPush, "1"), W(mediaEncrypt, "1"),
        // device_info
        W(basicInfo.deviceModel, "C100"), W(basicInfo.deviceName, "Entrance camera"), W(basicInfo.fwCurId, "FW-601"),
        W(basicInfo.deviceType, "RORIR.IPCAM"), W(basicInfo.deviceInfo, "bullet"), W(basicInfo.hwId, "HW-601"),
        W(basicInfo.mac, "11042087239981"), W(basicInfo.deviceAlias, ""), W(basicInfo.swVersion, "V2.0.1"),
        W(basicInfo.devId, "D601"), W(basicInfo.barcode, "BC-601"), W(basicInfo.hwVersion, "H2.0"),
        W(basicInfo.manufacturerName, "Korvat"), W(basicInfo.features, "3"), W(basicInfo.mdRegNum, "4"),
        W(basicInfo.roiRegNum, "8"),
        // module_spec
        W(moduleSpecPresent, "1"), W(moduleSpec.app_version, "1.2"), W(moduleSpec.led, "1"),
        W(moduleSpec.network, "3"), W(moduleSpec.max_channels, "1"), W(moduleSpec.record_max_slot_cnt, "4"),
        W(moduleSpec.events_motion, "1"), W(moduleSpec.events_tamper, "1"), W(moduleSpec.event_notification, "7"),
        W(moduleSpec.playback, "7"), W(moduleSpec.preview, "15"), W(moduleSpec.video_codec, "3"),
        W(moduleSpec.audio, "3"), W(moduleSpec.record_type, "3"), W(moduleSpec.download, "63"),
        W(moduleSpec.device_share, "63"), W(moduleSpec.streaming_count, "2"),
        W(moduleSpec.streaming_support_versions[1], "1.1"), W(moduleSpec.relay_count, "1"),
        W(moduleSpec.relay_support_versions[0], "1.3"), W(moduleSpec.p2p_count, "3"),
        W(moduleSpec.p2p_support_versions[2], "1.3"), W(moduleSpec.stream_max_sessions, "6"),
        W(moduleSpec.exstreams_count, "5"), W(moduleSpec.exstreams[0], "0"), W(moduleSpec.exstreams[4], "4"),
        W(moduleSpec.playback_scale, "1"), W(moduleSpec.image_list, "31"), W(moduleSpec.msg_alarm_list, "3"),
        W(moduleSpec.support_get_by_page[0], "1"), W(moduleSpec.support_get_by_page[1], "0"),
        W(moduleSpec.support_get_by_page[2], "2"), W(moduleSpec.storage_api_version, "2.0"),
        W(moduleSpec.cloud_storage_version, "2.1"), W(moduleSpec.ai_enhance_capability, "2"),
        W(moduleSpec.linkage_capability, "3"), W(moduleSpec.msg_alarm_separate_list, "3"),
        W(moduleSpec.arming_schedule_max_num, "8"), W(moduleSpec.ai_enhance_traditional, "1"),
        W(moduleSpec.ai_enhance_face, "1"), W(moduleSpec.ai_enhance_people_gallery, "1"),
        W(moduleSpec.ae_weighting_table_resolution, "16x12"), W(moduleSpec.custom_auto_mode_exposure_level, "5"),
        W(moduleSpec.playback_version, "2.0"), W(moduleSpec.flicker_support_version, "2"),
        W(moduleSpec.osd_capability, "2"), W(moduleSpec.timing_reboot_version, "1.0"),
        W(moduleSpec.audio_capability, "1"),
        // audio_capability
        W(speaker.samplingRateCount, "2"), W(speaker.samplingRates[1], "1"), W(speaker.channels, "1"),
        W(speaker.decodeTypeCount, "3"), W(speaker.decodeTypes[0], "0"), W(speaker.decodeTypes[1], "4"),
        W(speaker.decodeTypes[2], "1"), W(speaker.volume, "80"), W(microphone.samplingRateCount, "3"),
        W(microphone.samplingRates[1], "3"), W(microphone.samplingRates[2], "4"), W(microphone.channels, "2"),
        W(microphone.encodeTypeCount, "2"), W(microphone.encodeTypes[1], "7"), W(microphone.bitrateCount, "2"),
        W(microphone.bitrates[1], "1"), W(microphone.volume, "70"), W(microphone.mute, "1"),
        W(microphone.vad, "1"), W(microphone.inputDeviceType, "2"), W(microphone.noiseCancelling, "1"),
        W(microphone.aec, "1"),
        // motor and ptz
        W(motor.x_coord_min, "-1800"), W(motor.y_coord_max, "900"), W(motor.x_max_speed, "60"),
        W(motor.picture_number, "12"), W(motor.panorama_x_coord_end, "3500"),
        W(motor.overlap_width_percent, "25.5"), W(motor.distortion_correction_k1, "0.5"),
        W(motor.distortion_correction_k2, "-0.75"), W(ptz.position_pan_range.min, "-170"),
        W(ptz.position_pan_range.max, "170"), W(ptz.position_tilt_range.min, "-90"),
        W(ptz.position_zoom_range.max, "30"), W(ptz.park_time_range.max, "720"),
        W(ptz.tour_stay_time_range.min, "1"), W(ptz.speed_pan_max, "1.5"), W(ptz.speed_tilt_max, "1"),
        W(ptz.speed_zoom_max, "0.5"), W(ptz.home_position_mode, "2"), W(ptz.preset_number_max, "256"),
        W(ptz.tour_number_max, "8"), W(ptz.tour_spots_number_max, "32"), W(ptz.panorama_x_coord_end, "3600"),
        W(ptz.overlap_width_percent, "25.5"), W(ptz.distortion_correction_k1, "0.125"),
        W(ptz.distortion_correction_k2, "-0.25"), W(ptz.park_support_mode_list, "255"),
        // image_capability, smart_detection, ai_enhance_capability
        W(image.supplement_lamp_type0, "1"), W(image.supplement_lamp_type1, "1"),
        W(image.night_vision_modes, "15"), W(image.clear_licence_supported, "1"),
        W(image.smart_white_lamp_supported, "1"), W(smartDetection.intrusion, "1"), W(smartDetection.people, "0"),
        W(smartDetection.linecrossing, "1"), W(smartDetection.regionexiting, "0"), W(smartDetection.cry, "1"),
        W(smartDetection.audioexception, "0"), W(aiEnhance.peopleEnhanceVer, "2"),
        W(aiEnhance.vehicleEnhanceVer, "3"), W(aiEnhance.familyFaceMaxNum, "8"),
        W(aiEnhance.familyFaceMaxReported, "1"), W(aiEnhance.faceGalleryVer, "1.1"),
        W(aiEnhance.faceCompareVer, "1.2"), W(aiEnhance.peopleGalleryVer, "1.3"),
        // The replies do not carry these two sections: cleared whatever the server sends.
        W(imageSwitch.switchMode, "0"), W(imageSwitch.scheduleEndTime, "0"), W(alarmAudioType.count, "0"),
        W(alarmAudioType.usrDefAudioAlarmMaxNum, "0"),
        // playback and fish_eye (the model's block: modes as flags, sizes in ten-thousandths)
        W(playbackScaleCount, "3"), W(playbackScales[0].value, "1/4"), W(playbackScales[0].changePts, "1"),
        W(playbackScales[1].value, "2"), W(playbackScales[2].value, "1 x"), W(fishEye.set_mode0, "1"),
        W(fishEye.set_mode1, "1"), W(fishEye.top_display_count, "5"), W(fishEye.top_display_mode[4], "4"),
        W(fishEye.wall_display_count, "3"), W(fishEye.wall_display_mode[2], "2"), W(fishEye.osd_in_video, "1"),
        W(fishEye.center_calibration, "1"), W(fishEye.invalid_pixel, "0.0012"),
        W(fishEye.circle_center_x, "0.096"), W(fishEye.radius, "0.05")}},
      // A channel of a recorder: fixed playback ways and scale, the
      // recorder's audio, the recorder's scale list.
      {603,
       true,
       {W(parentId, "602"), W(parentSiteId, "7"), W(parentOnlineStatus, "ONLINE"), W(moduleSpec.playback, "7"),
        W(moduleSpec.playback_scale, "1"), W(moduleSpec.audio, "1"), W(moduleSpec.audio_capability, "1"),
        W(playbackScaleCount, "4"), W(playbackScales[0].value, "1"), W(playbackScales[0].changePts, "1"),
        W(playbackScales[1].changePts, "0"), W(playbackScales[3].value, "4"), W(motor.x_coord_max, "0"),
        W(fishEye.center_calibration, "1")}},
      // A channel without any section: the fixed values still, the defaults.
      {604,
       true,
       {W(moduleSpecPresent, "0"), W(moduleSpec.playback, "7"), W(moduleSpec.playback_scale, "1"),
        W(moduleSpec.audio_capability, "0"), W(aiEnhance.familyFaceMaxNum, "5"),
        W(aiEnhance.familyFaceMaxReported, "0"), W(fishEye.center_calibration, "1"), W(playbackScaleCount, "0"),
        W(parentOnlineStatus, "OFFLINE"), W(onlineStatus, "OFFLINE")}},
      {605,
       true,
       {W(moduleSpecPresent, "0"), W(moduleSpec.playback, "0"), W(moduleSpec.playback_scale, "0"),
        W(basicInfo.deviceModel, ""), W(speaker.samplingRateCount, "0"), W(aiEnhance.familyFaceMaxNum, "5"),
        W(msgPush, "0"), W(mediaEncrypt, "0"), W(playbackScaleCount, "0"), W(fishEye.center_calibration, "1")}},
      // Sections that are no JSON, no object, empty, or of the wrong type.
      {606,
       true,
       {W(moduleSpecPresent, "0"), W(moduleSpec.led, "0"), W(basicInfo.deviceModel, ""),
        W(speaker.samplingRateCount, "0"), W(ptz.preset_number_max, "0"), W(motor.x_coord_max, "0"),
        W(smartDetection.intrusion, "0"), W(image.night_vision_modes, "0"), W(fishEye.center_calibration, "1"),
        W(fishEye.top_display_count, "0"), W(aiEnhance.familyFaceMaxNum, "5"),
        W(aiEnhance.familyFaceMaxReported, "0"), W(msgPush, "0"), W(mediaEncrypt, "0"),
        W(playbackScaleCount, "0")}},
      // Keys of the wrong type, words, letter case and the edge values.
      {607,
       true,
       {W(moduleSpec.app_version, ""), W(moduleSpec.led, "1"), W(moduleSpec.motor, "0"), W(moduleSpec.ptz, "12"),
        W(moduleSpec.max_channels, "3"), W(moduleSpec.network, "2"), W(moduleSpec.events_motion, "0"),
        W(moduleSpec.preview, "2"), W(moduleSpec.exstreams_count, "3"), W(moduleSpec.exstreams[0], "1"),
        W(moduleSpec.exstreams[1], "-1"), W(moduleSpec.exstreams[2], "-1"), W(moduleSpec.ai_enhance_face, "1"),
        W(moduleSpec.ai_enhance_traditional, "0"), W(moduleSpec.ai_enhance_people_gallery, "0"),
        W(moduleSpec.streaming_count, "0"), W(moduleSpec.relay_count, "2"),
        W(moduleSpec.relay_support_versions[0], ""), W(moduleSpec.relay_support_versions[1], "1.3"),
        W(moduleSpec.support_get_by_page[0], "1"), W(moduleSpec.support_get_by_page[1], "0"),
        W(moduleSpec.support_get_by_page[2], "2"), W(moduleSpec.download, "33"), W(moduleSpec.audio, "2"),
        W(moduleSpec.audio_capability, "0"), W(moduleSpec.flicker_support_version, "2"),
        W(moduleSpec.storage_api_version, ""), W(moduleSpec.playback, "0"), W(basicInfo.deviceModel, ""),
        W(basicInfo.mac, "0"), W(basicInfo.features, "3"), W(basicInfo.manufacturerName, "KORVAT Europe"),
        W(basicInfo.swVersion, ""), W(basicInfo.mdRegNum, "0"), W(basicInfo.roiRegNum, "7"),
        W(speaker.samplingRateCount, "3"), W(speaker.samplingRates[0], "0"), W(speaker.samplingRates[1], "3"),
        W(speaker.samplingRates[2], "-1"), W(speaker.decodeTypes[0], "4"), W(speaker.decodeTypes[1], "1"),
        W(speaker.channels, "0"), W(speaker.volume, "80"), W(microphone.encodeTypes[0], "-1"),
        W(microphone.encodeTypes[1], "7"), W(microphone.bitrates[0], "2"), W(microphone.bitrates[1], "-1"),
        W(microphone.samplingRateCount, "0"), W(microphone.aec, "1"), W(aiEnhance.familyFaceMaxNum, "5"),
        W(aiEnhance.familyFaceMaxReported, "0"), W(aiEnhance.peopleEnhanceVer, "2"),
        W(aiEnhance.peopleGalleryVer, ""), W(smartDetection.regionexiting, "0"), W(smartDetection.intrusion, "1"),
        W(smartDetection.people, "0"), W(smartDetection.cry, "1"), W(image.supplement_lamp_type0, "0"),
        W(image.supplement_lamp_type1, "1"), W(image.night_vision_modes, "11"),
        W(image.clear_licence_supported, "1"), W(fishEye.set_mode0, "0"), W(fishEye.set_mode1, "1"),
        W(fishEye.top_display_count, "2"), W(fishEye.top_display_mode[0], "1"),
        W(fishEye.top_display_mode[1], "3"), W(fishEye.wall_display_count, "1"),
        W(fishEye.wall_display_mode[0], "-1"), W(fishEye.center_calibration, "0"), W(fishEye.invalid_pixel, "0"),
        W(fishEye.circle_center_x, "0"), W(fishEye.radius, "0"), W(ptz.position_pan_range.min, "-170"),
        W(ptz.position_pan_range.max, "170"), W(ptz.speed_pan_max, "0"), W(ptz.speed_tilt_max, "1"),
        W(ptz.speed_zoom_max, "0.5"), W(ptz.home_position_mode, "0"), W(ptz.preset_number_max, "256"),
        W(ptz.tour_supported, "0"), W(ptz.park_support_mode_list, "48"), W(ptz.overlap_width_percent, "0"),
        W(ptz.park_time_range.min, "5"), W(ptz.park_time_range.max, "720"), W(motor.overlap_width_percent, "25.5"),
        W(motor.picture_number, "12"), W(motor.x_coord_min, "-1800"), W(motor.simultaneous, "0"),
        W(motor.distortion_correction_k1, "0"), W(msgPush, "1"), W(mediaEncrypt, "0"), W(playbackScaleCount, "3"),
        W(playbackScales[0].value, ""), W(playbackScales[0].changePts, "1"), W(playbackScales[1].changePts, "0"),
        W(playbackScales[2].value, "4")}},
      // Texts and lists at their sizes: every basic-info text whole.
      {608,
       true,
       Joined({W(moduleSpec.app_version, Padded("app_version", 15)), W(moduleSpec.streaming_count, "8"),
               W(moduleSpec.exstreams_count, "8"), W(aiEnhance.faceGalleryVer, Padded("face_gallery_ver", 255)),
               W(speaker.samplingRateCount, "5"), W(speaker.decodeTypeCount, "10"),
               W(microphone.encodeTypeCount, "10"), W(microphone.bitrateCount, "4"),
               W(fishEye.top_display_count, "5"), W(fishEye.wall_display_count, "3"),
               W(ptz.preset_number_max, "256"), W(image.night_vision_modes, "15"), W(motor.picture_number, "12"),
               W(smartDetection.cry, "1"), W(playbackScaleCount, "16"),
               W(playbackScales[0].value, Padded("scale", 15))},
              BasicInfoAt(255))},
      // One over: cut to the field, lists cut to their arrays and counted so.
      {609,
       true,
       Joined({W(moduleSpec.app_version, Padded("app_version", 16, MODULE_SPEC_TEXT_SIZE)),
        W(moduleSpec.streaming_count, "8"), W(moduleSpec.relay_count, "8"), W(moduleSpec.p2p_count, "8"),
        W(moduleSpec.exstreams_count, "8"), W(aiEnhance.faceGalleryVer, Padded("face_gallery_ver", 256, 256)),
        W(speaker.samplingRateCount, "5"), W(speaker.decodeTypeCount, "10"), W(microphone.encodeTypeCount, "10"),
        W(microphone.bitrateCount, "4"), W(fishEye.top_display_count, "5"), W(fishEye.wall_display_count, "3"),
        W(ptz.position_pan_range.max, "170"), W(playbackScaleCount, "16"),
        W(playbackScales[0].value, Padded("scale", 16, 16)), W(ptz.preset_number_max, "256"),
        W(image.night_vision_modes, "15"), W(motor.picture_number, "12"), W(smartDetection.cry, "1")},
              BasicInfoAt(256))},
      // The plain values' edges: no site, no id, the server's own name.
      {302, false, {W(id, "302"), W(siteId, "0"), W(deviceName, "No site")}},
      {303, true, {W(id, "-1"), W(deviceName, "Door")}},
      {402,
       true,
       {W(deviceName, Padded("deviceName", 127)), W(deviceModel, Padded("deviceModel", 399)),
        W(macAddress, Padded("macAddress", 447)), W(parentOnlineStatus, "OFFLINE"), W(msgPush, "-1"),
        W(playbackScaleCount, "16"), W(playbackScales[15].value, "16")}},
      {404,
       true,
       {W(deviceName, Padded("deviceName", 128, QZW_VMS_DEVICE_TEXT_BYTES)),
        W(username, Padded("username", 128, QZW_VMS_DEVICE_TEXT_BYTES)),
        W(siteUtc, Padded("siteUtc", 128, QZW_VMS_DEVICE_TEXT_BYTES)), W(mediaEncrypt, "0")}},
  };
  for (const DetailCase& c : cases) {
    // Puts the device id into each failure below, since Check itself names only the field.
    SCOPED_TRACE(c.deviceId);
    int id = Sent([&](QZWCOMMHLCLOUD* o) { return SendDetail(o, &q, c.deviceId); });
    // Without a positive comm id there is no reply to read. The fatal check ends the whole test
    // here, so later rows are not run.
    ASSERT_GT(id, 0);
    // A new list for each row, because the reader adds to the list it is given; a shared one would
    // break the count of one below.
    QZArrayList<QZWRegionDevice_s> devices;
    int r = ctx->GetVmsFamilyComm()->OnGetDeviceByDeviceId(id, &devices);
    // Tells only zero from nonzero. The result is streamed because a failed comparison of two
    // bools would not show which value came back.
    EXPECT_EQ(c.siteGiven, r == 0) << r;
    // Fatal, since the next line takes record 0. It holds for the row without a site too: the
    // record is delivered although the result is not zero.
    ASSERT_EQ(1, devices.Count());
    Check(*devices.Get(0), c.wants);
  }
}

// Two devices are needed: 402 has a password of 35 characters that must come back whole, 404 one
// of 36 that must be cut to the field. Only the first is read while the log is captured.
TEST_F(VmsDeviceDetails, TheDevicesPasswordIsReadAndNeverShown) {
  // Declared outside the block because the record read during the capture is compared after the
  // capture has ended.
  QZArrayList<QZWRegionDevice_s> devices;
  {
    // The capture lives only for this block. Both the request and the reading of its reply must
    // happen inside it, as either could write the value to the log.
    kit::LogCapture log("orvex-vms-details-log-", QZWLOG_MOD_COMM);
    // The capture above is given the comm module; the engine module is set separately, and only
    // after the capture exists.
    QZWLogSetModule(1, QZWLOG_MOD_ENGINE);
    ASSERT_TRUE(log.Opened());
    int id = Sent([&](QZWCOMMHLCLOUD* o) { return SendDetail(o, &q, 402); });
    ctx->GetVmsFamilyComm()->OnGetDeviceByDeviceId(id, &devices);
    std::string text = log.Text();
    // Shows that the log really holds this request. With an empty log the next check would pass
    // without proving anything.
    EXPECT_NE(std::string::npos, text.find("getDeviceDetails"));
    // The search uses the fixed start of the value, "password-35-", without the 23 x behind it, so
    // a log line that held only a shortened password would be found as well.
    EXPECT_EQ(std::string::npos, text.find("password-35-")) << "the device's password reached the log";
  }
  ASSERT_EQ(1, devices.Count());
  // EXPECT_TRUE on a comparison, not EXPECT_EQ: on a failure gtest then prints the expression and
  // not the two values, which keeps the password out of the test's output too.
  EXPECT_TRUE(Padded("password", 35) == devices.Get(0)->password);
  int id = Sent([&](QZWCOMMHLCLOUD* o) { return SendDetail(o, &q, 404); });
  ctx->GetVmsFamilyComm()->OnGetDeviceByDeviceId(id, &devices);
  // The second read goes into the same list and must add to it, leaving the first record in place;
  // device 404 is therefore record 1.
  ASSERT_EQ(2, devices.Count());
  // The expected text begins "password-36-" and is cut to one less than the field's bytes, leaving
  // room for the terminating zero.
  EXPECT_TRUE(Padded("password", 36, QZW_VMS_DEVICE_PASSWORD_BYTES) == devices.Get(1)->password);
  // Has to come after the comparison above, which needs the password still in the record. A zero
  // first byte makes a field read as empty text, and that is what the next two checks look at, for
  // the user name as well as the password.
  QZWRegionDeviceWipe(&*devices.Get(1));
  EXPECT_EQ('\0', devices.Get(1)->password[0]);
  EXPECT_EQ('\0', devices.Get(1)->username[0]);
}

// One row of the page test. The row {3, 0, 6, 0, 3, ...} asks for page 3 and expects result 0, six
// devices, a last flag of 0 and page number 3.
struct PageCase {
  int number;
  int result;  // 0, or negative
  // Checked twice, against the count the reader reports and against the length of the list it
  // filled.
  int count;
  // What the page record must hold afterwards. The value -5 is the test's own starting value and
  // means that the reader left the field alone.
  int last, pageNumber;
  // Values of the records by their place on the page.
  std::vector<std::pair<size_t, Want>> wants;
};

// The same kind of records as in the detail test, but many to a reply and with the page's own
// values beside them. The two replies differ for one device: 601 has site 7 in its detail and site
// 0 on page 3.
TEST_F(VmsDeviceDetails, PagesOfASitesDevices) {
  // Places count from zero, so on page 5, with devices 701 to 720, place 19 is the twentieth and
  // last. Pages 2 and 9 both bring no device and differ in the rest: page 2 succeeds and gives its
  // page values, page 9 fails and leaves them at -5.
  const PageCase cases[] = {
      {3,
       0,
       6,
       0,
       3,
       {{0, W(id, "601")},
        {0, W(siteId, "0")},
        {0, W(capability, "1")},
        {0, W(moduleSpec.network, "3")},
        {0, W(ptz.park_support_mode_list, "255")},
        {1, W(id, "603")},
        {1, W(capability, "3")},
        {1, W(moduleSpec.playback, "7")},
        {1, W(playbackScaleCount, "4")},
        {2, W(moduleSpecPresent, "0")},
        {4, W(moduleSpec.exstreams[1], "-1")},
        {5, W(id, "613")},
        {5, W(macAddress, "")}}},
      {4, 0, 5, 1, 4, {{0, W(id, "608")}, {4, W(id, "612")}, {4, W(moduleSpec.multi_sensor, "2")}}},
      {5, 0, 20, 1, 5, {{0, W(id, "701")}, {19, W(id, "720")}, {19, W(deviceName, "Twenty 20")}}},
      {6, 0, 19, 1, 6, {{18, W(id, "819")}}},
      // An empty page: nothing read, the page values still there.
      {2, 0, 0, 1, 2, {}},
      // A page without its page values and without devices.
      {9, -1, 0, -5, -5, {}},
  };
  for (const PageCase& c : cases) {
    // Names the page in each failure; places and fields alone would not tell the rows apart.
    SCOPED_TRACE(c.number);
    int id = Sent([&](QZWCOMMHLCLOUD* o) { return SendPage(o, &q, c.number); });
    ASSERT_GT(id, 0);
    QZArrayList<QZWRegionDevice_s> devices;
    // Starts at -5, which none of the server's pages in the table gives, so a field the reader did
    // not write can be told from one it set to 0 or 1.
    QZWDevicePageInfo_s page{-5, -5};
    // Starts at -1 so that the 0 expected for pages 2 and 9 shows the reader writes the count even
    // when it reads no device.
    int count = -1;
    int r = ctx->GetVmsFamilyComm()->OnGetDevicePage(id, &devices, &page, &count);
    // As in the detail test, only zero against nonzero is compared, and the result itself is shown
    // on a failure.
    EXPECT_EQ(c.result == 0, r == 0) << r;
    EXPECT_EQ(c.count, count);
    // Not fatal, so the page values and the records that did arrive are still compared when the
    // number of devices is wrong.
    EXPECT_EQ(c.count, devices.Count());
    EXPECT_EQ(c.last, page.last);
    EXPECT_EQ(c.pageNumber, page.number);
    for (const auto& w : c.wants) {
      // A place beyond the list is skipped, not read: the wrong count has already been reported
      // above, and Get is not asked for a record that is not there. The single Want is wrapped in
      // braces to make the list Check takes.
      if ((int32_t)w.first < devices.Count()) Check(*devices.Get((int32_t)w.first), {w.second});
    }
  }
}

}  // namespace
