// The capability section reader on section texts of its own edge forms,
// those the stand-in server's table does not hold: the frame's value forms
// (an empty object, a bare word, a missing section, numbers in texts,
// letter case), blocks cleared before a section is read, fields of the
// record itself left alone by a section that lacks them, the sections the
// detail replies never carry, and a text past the size that is parsed.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include <cjson/cJSON.h>

#include "engine/requests/vms/vms_capability_sections.h"
#include "engine/requests/vms/vms_region_device.h"
#include "engine/requests/vms/vms_region_device_read.h"
#include "tests/kit/log_capture.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// A record whose every byte is set, as a record reused from an earlier read.
QZWRegionDevice_s Dirty() {
  QZWRegionDevice_s d;
  // A 32-bit field filled this way reads 0x5A5A5A5A, or 1515870810, so an expected 0, -1 or small
  // count can only come from the reader writing it, never from what the record held before.
  memset(&d, 0x5a, sizeof(d));
  return d;
}

// Table-driven: each row feeds one section text to the reader and checks two things, the return
// code and a single field picked out of the record. The null row shows that the two are
// independent, since the reader answers -1 there and still leaves the block zeroed.
TEST(VmsCapabilitySections, TheFrameOfEverySection) {
  struct Case {
    const char* what;
    VmsSectionId section;
    const char* text;
    int result;
    // A plain function pointer, so a row's lambda must not capture anything; it can only look at
    // the record it is given.
    int32_t (*got)(const QZWRegionDevice_s&);
    int32_t want;
    // The default lets a row end after its wanted value; only the last row sets it, to reach the
    // recorder channel's playback value 7 from a list naming just "local".
    bool recorder = false;  // the record is a channel of a recorder
  } cases[] = {
      {"an empty object clears the block", VMS_SECTION_MOTOR, "{}", 0,
       [](const QZWRegionDevice_s& d) { return d.motor.x_coord_max; }, 0},
      {"a bare word clears the block", VMS_SECTION_SMART_DETECTION, "intrusion", 0,
       [](const QZWRegionDevice_s& d) { return d.smartDetection.intrusion; }, 0},
      {"a missing section clears the block", VMS_SECTION_IMAGE, nullptr, -1,
       [](const QZWRegionDevice_s& d) { return d.image.night_vision_modes; }, 0},
      {"an int text's leading number", VMS_SECTION_SMART_DETECTION, R"({"capability":{"face_detection":"12abc"}})", 0,
       [](const QZWRegionDevice_s& d) { return d.smartDetection.face; }, 12},
      {"an int text without a number", VMS_SECTION_SMART_DETECTION, R"({"capability":{"face_detection":"abc"}})", 0,
       [](const QZWRegionDevice_s& d) { return d.smartDetection.face; }, 0},
      {"an enumeration differing in case", VMS_SECTION_AUDIO, R"({"device_speaker":{"decode_type":["aac"]}})", 0,
       [](const QZWRegionDevice_s& d) { return d.speaker.decodeTypes[0]; }, -1},
      {"PCM has its place in the codec list", VMS_SECTION_AUDIO,
       R"({"device_microphone":{"encode_type":["PCM","G711"]}})", 0,
       [](const QZWRegionDevice_s& d) { return d.microphone.encodeTypes[0]; }, 6},
      {"G711 keeps its first place", VMS_SECTION_AUDIO, R"({"device_microphone":{"encode_type":["PCM","G711"]}})", 0,
       [](const QZWRegionDevice_s& d) { return d.microphone.encodeTypes[1]; }, 1},
      {"an object of flags", VMS_SECTION_MODULE_SPEC, R"({"network":{"wifi":{}}})", 0,
       [](const QZWRegionDevice_s& d) { return d.moduleSpec.network; }, 2},
      {"a list holds a name as a member too", VMS_SECTION_MODULE_SPEC, R"({"events":{"tamper":{}}})", 0,
       [](const QZWRegionDevice_s& d) { return d.moduleSpec.events_tamper; }, 1},
      {"nine exstreams keep eight", VMS_SECTION_MODULE_SPEC,
       R"({"exstreams":["a","b","c","d","e","f","g","h","forth_stream"]})", 0,
       [](const QZWRegionDevice_s& d) { return d.moduleSpec.exstreams_count; }, 8},
      {"user sounds without a number allow three", VMS_SECTION_ALARM_AUDIO_TYPE,
       R"({"capability":{"usr_def_audio_alarm_support":1}})", 0,
       [](const QZWRegionDevice_s& d) { return d.alarmAudioType.usrDefAudioAlarmMaxNum; }, 3},
      {"user sounds with a number keep it", VMS_SECTION_ALARM_AUDIO_TYPE,
       R"({"capability":{"usr_def_audio_alarm_support":1,"usr_def_audio_alarm_max_num":5}})", 0,
       [](const QZWRegionDevice_s& d) { return d.alarmAudioType.usrDefAudioAlarmMaxNum; }, 5},
      {"fourteen alarm sounds keep thirteen", VMS_SECTION_ALARM_AUDIO_TYPE,
       R"({"capability":{"alarm_type":[1,2,3,4,5,6,7,8,9,10,11,12,13,14]}})", 0,
       [](const QZWRegionDevice_s& d) { return d.alarmAudioType.count; }, QZW_ALARM_AUDIO_TYPES},
      {"the switch values at the top", VMS_SECTION_SWITCH, R"({"flip_type":"1","wtl_intensity_level":50})", 0,
       [](const QZWRegionDevice_s& d) { return d.imageSwitch.wtlIntensityLevel; }, 50},
      {"a lamp list with the white lamp only", VMS_SECTION_IMAGE,
       R"({"supplement_lamp":{"supplement_lamp_type":["white_lamp"],)"
       R"("night_vision_mode_range":["inf_night_vision","md_night_vision","auto"]}})",
       0, [](const QZWRegionDevice_s& d) { return d.image.night_vision_modes; }, 0xB},
      {"fish-eye set modes not overwritten by top modes", VMS_SECTION_FISH_EYE,
       R"({"capability":{"set_mode":["wall"],"top_display_mode":["360D","cylinder"]}})", 0,
       [](const QZWRegionDevice_s& d) { return d.fishEye.set_mode1 * 10 + d.fishEye.set_mode0; }, 10},
      {"a channel of a recorder plays back every way", VMS_SECTION_MODULE_SPEC, R"({"playback":["local"]})", 0,
       [](const QZWRegionDevice_s& d) { return d.moduleSpec.playback; }, 7, true},
  };
  for (const Case& c : cases) {
    // A new dirty record for each row, so a field set by one row cannot satisfy the next.
    QZWRegionDevice_s d = Dirty();
    // The row's name is streamed because every row fails on this same line, and EXPECT lets the
    // remaining rows run after a failure.
    EXPECT_EQ(c.result, VmsReadCapabilitySection(c.section, c.text, c.recorder, &d)) << c.what;
    EXPECT_EQ(c.want, c.got(d)) << c.what;
  }
}

// One read covers both sides of the bound of eight: exstreams has exactly eight entries and fits,
// while support_get_by_page has nine and loses its last.
TEST(VmsCapabilitySections, ListsPastTheirArraysAreLoggedWhereTheyAreCut) {
  kit::LogCapture log("orvex-vms-sections-log-", QZWLOG_MOD_ENGINE);
  ASSERT_TRUE(log.Opened());
  QZWRegionDevice_s d;
  QZWRegionDeviceInit(&d);
  EXPECT_EQ(0, VmsReadCapabilitySection(VMS_SECTION_MODULE_SPEC,
                                        R"({"exstreams":["a","b","c","d","e","f","g","h"],)"
                                        R"("support_get_by_page":[1,2,3,4,5,6,7,8,9]})",
                                        false, &d));
  // The captured log is taken once into a string, so both searches look at the same text.
  std::string text = log.Take();
  // A list that exactly fills its array must not be reported as cut.
  EXPECT_EQ(std::string::npos, text.find("too many exstreams"));
  EXPECT_NE(std::string::npos, text.find("module document has too many support_get_by_page"));
  EXPECT_EQ(8, d.moduleSpec.exstreams_count);
  // The last slot holds 8, so the first eight pages are kept in order and the ninth is dropped.
  EXPECT_EQ(8, d.moduleSpec.support_get_by_page[7]);
  // The count has to come out as eight even when the array is full and no unused slot marks its
  // end.
  EXPECT_EQ(8, ModuleSpecGetByPageCount(&d.moduleSpec));
}

TEST(VmsCapabilitySections, RecordFieldsASectionLacksStay) {
  QZWRegionDevice_s d;
  QZWRegionDeviceInit(&d);
  // Both fields start at 1, a value that differs from the -1 written for an unknown word, so a
  // kept field can be told from a rewritten one.
  d.msgPush = 1;
  d.mediaEncrypt = 1;
  EXPECT_EQ(0, VmsReadCapabilitySection(VMS_SECTION_MSG_PUSH, R"({"chn2_msg_push_info":{"enabled":"off"}})",
                                        false, &d));
  // A missing section is still reported as -1, but the field stays, unlike the blocks, which are
  // zeroed in that case.
  EXPECT_EQ(-1, VmsReadCapabilitySection(VMS_SECTION_MEDIA_ENCRYPT, nullptr, false, &d));
  EXPECT_EQ(1, d.msgPush);
  EXPECT_EQ(1, d.mediaEncrypt);
  // Here the key is present with a word that is neither on nor off, so the field is overwritten
  // with -1 instead of keeping its 1. This read must come after the checks above, which need the
  // old value.
  EXPECT_EQ(0, VmsReadCapabilitySection(VMS_SECTION_MEDIA_ENCRYPT, R"({"media_encrypt":{"enabled":"maybe"}})",
                                        false, &d));
  EXPECT_EQ(-1, d.mediaEncrypt);
  // The section count is not itself a section, so it is refused even with a well-formed text.
  EXPECT_EQ(-1, VmsReadCapabilitySection(VMS_SECTION_COUNT, "{}", false, &d));
  EXPECT_EQ(-1, VmsReadCapabilitySection(VMS_SECTION_MOTOR, "{}", false, nullptr));
}

TEST(VmsCapabilitySections, ATextPastTheParsedSizeIsSkipped) {
  std::string text = R"({"capability":{"preset_number_max":9,"filler":")";
  // The filler alone is as long as the bound, so with the JSON around it the text exceeds the
  // bound whatever its value.
  text += std::string(VMS_SECTION_TEXT_MAX, 'f') + "\"}}";
  QZWRegionDevice_s d = Dirty();
  // An oversized text is no error: the result is 0 and the block is cleared as for an empty
  // section, which the dirty record makes visible.
  EXPECT_EQ(0, VmsReadCapabilitySection(VMS_SECTION_PTZ, text.c_str(), false, &d));
  EXPECT_EQ(0, d.ptz.preset_number_max);
  // The same shape with a shorter filler is parsed and gives 9, which shows that the length, not
  // the extra member, caused the skip.
  text = R"({"capability":{"preset_number_max":9,"filler":")" + std::string(4000, 'f') + "\"}}";
  EXPECT_EQ(0, VmsReadCapabilitySection(VMS_SECTION_PTZ, text.c_str(), false, &d));
  EXPECT_EQ(9, d.ptz.preset_number_max);
}

TEST(VmsCapabilitySections, TheDetailRepliesNeverFillSwitchOrAlarmSounds) {
  // The raw string keeps the backslashes for cJSON, so switch and alarm_audio_type_capability
  // arrive as texts holding JSON, while module_spec is a real object.
  cJSON* device = cJSON_Parse(
      R"({"id":1,"siteId":2,"switch":"{\"switch_mode\":1}",)"
      R"("alarm_audio_type_capability":"{\"capability\":{\"alarm_type\":[1]}}","module_spec":{"led":1}})");
  ASSERT_NE(nullptr, device);
  QZWRegionDevice_s d = Dirty();
  // Starting from a dirty record, the zeros below prove that the blocks were cleared although the
  // reply carries values for them.
  EXPECT_EQ(0, VmsReadRegionDevice(device, VMS_DETAIL_ONE_DEVICE, &d));
  EXPECT_EQ(0, d.imageSwitch.switchMode);
  EXPECT_EQ(0, d.alarmAudioType.count);
  // A section that is not a text is an empty one.
  EXPECT_EQ(0, d.moduleSpec.led);
  EXPECT_EQ(0, d.moduleSpecPresent);
  // Plain numbers absent from the reply become -1, not the 0 of a cleared block.
  EXPECT_EQ(-1, d.parentId);
  EXPECT_EQ(-1, d.packageStatus);
  cJSON_Delete(device);
  // Without a device, the single-device form fails and leaves the id at -1, while a page element
  // succeeds with id 0. The record is reused on purpose: each call has to replace the id left by
  // the one before.
  EXPECT_EQ(-1, VmsReadRegionDevice(nullptr, VMS_DETAIL_ONE_DEVICE, &d));
  EXPECT_EQ(-1, d.id);
  EXPECT_EQ(0, VmsReadRegionDevice(nullptr, VMS_DETAIL_PAGE_ELEMENT, &d));
  EXPECT_EQ(0, d.id);
}

}  // namespace
