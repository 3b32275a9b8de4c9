// What a device offers: the module document (the record most other requests
// decide on) and the one combined get of the capability sections the
// module document announces. Its lists are names; each known name adds its bit, so a
// device that grows new names keeps working.
#include "engine/comm/qzwcomm.h"

#include <stddef.h>
#include <string.h>

#include <string>

#include "engine/device/module_spec_info.h"
#include "engine/requests/device_request_rows.h"
#include "engine/requests/device_request_table.h"
#include "engine/requests/qzwcommhlipc.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// Turns a device's module document into a ModuleSpecInfo and builds the capability request from
// that record. OnGetModuleSpec walks constant tables that tie each key to a field's offset, and a
// SpecReader fetches the values for one comm id, module, group and row. GetDeviceCapabilities then
// tests the filled fields to choose its sections, so the document must be read before it is
// called. A new plain key needs only a table row and a field in the record.
const char kFunctionModule[] = "function";
const char kSpecGroup[] = "module_spec";
// The combined capability get fits this many bytes with its terminator.
const size_t kCapabilitySpecSize = 288;

// The size doubles as the type tag: SpecReader::Scalar writes four bytes when it is 0 and a
// bounded text otherwise.
struct SpecScalar {
  const char* key;
  size_t offset;
  size_t size;  // 0: an int32_t, else a text of this many bytes
};

// The field must be 32 bits wide, because Scalar copies an int32_t to its offset without checking;
// a narrower one would have its neighbour overwritten.
#define SPEC_INT(key, field) \
  { key, offsetof(ModuleSpecInfo, field), 0 }
// The size is taken from the field itself, so the field must be a char array; with a pointer the
// size would be the pointer's own.
#define SPEC_TEXT(key, field) \
  { key, offsetof(ModuleSpecInfo, field), sizeof(ModuleSpecInfo::field) }

// app_version is read first and alone: its result is the parser's.
const SpecScalar kSpecScalars[] = {
    SPEC_INT("led", led), SPEC_INT("motor", motor), SPEC_INT("ptz", ptz),
    SPEC_INT("change_password", change_password), SPEC_INT("local_storage", local_storage),
    SPEC_INT("max_channels", max_channels), SPEC_INT("record_max_slot_cnt", record_max_slot_cnt),
    SPEC_INT("msg_push", msg_push), SPEC_INT("fish_eye", fish_eye), SPEC_INT("video_share", video_share),
    SPEC_INT("stream_max_sessions", stream_max_sessions), SPEC_INT("timing_reboot", timing_reboot),
    SPEC_INT("backlight_coexistence", backlight_coexistence), SPEC_INT("wireless_hotspot", wireless_hotspot),
    SPEC_INT("lens_mask", lens_mask), SPEC_INT("target_track", target_track),
    SPEC_INT("playback_scale", playback_scale), SPEC_INT("msg_alarm", msg_alarm),
    SPEC_INT("video_detection_digital_sensitivity", video_detection_digital_sensitivity),
    SPEC_INT("image_capability", image_capability), SPEC_INT("client_info", client_info),
    SPEC_INT("wifi_connection_info", wifi_connection_info), SPEC_INT("smart_detection", smart_detection),
    SPEC_INT("smart_msg_push_capability", smart_msg_push_capability), SPEC_INT("video_message", video_message),
    SPEC_INT("media_encrypt", media_encrypt), SPEC_INT("multi_user", multi_user),
    SPEC_INT("auth_encrypt", auth_encrypt), SPEC_TEXT("storage_api_version", storage_api_version),
    SPEC_TEXT("passenger_flow", passenger_flow), SPEC_TEXT("heatmap", heatmap),
    SPEC_TEXT("cpe_version", cpe_version), SPEC_TEXT("greeter", greeter),
    SPEC_TEXT("ssl_cer_version", ssl_cer_version), SPEC_TEXT("cloud_storage_version", cloud_storage_version),
    SPEC_INT("reonboarding", reonboarding), SPEC_INT("ai_enhance_capability", ai_enhance_capability),
    SPEC_INT("linkage_capability", linkage_capability),
    SPEC_INT("verification_change_password", verification_change_password),
    SPEC_INT("corridor_mode", corridor_mode), SPEC_INT("arming_schedule_max_num", arming_schedule_max_num),
    SPEC_INT("multi_sensor", multi_sensor), SPEC_INT("custom_area_compensation", custom_area_compensation),
    SPEC_TEXT("ae_weighting_table_resolution", ae_weighting_table_resolution),
    SPEC_INT("custom_auto_mode_exposure_level", custom_auto_mode_exposure_level),
    SPEC_INT("ir_exposure_control", ir_exposure_control),
    SPEC_INT("smart_ir_exposure_control", smart_ir_exposure_control),
    SPEC_INT("weather_forecast", weather_forecast), SPEC_INT("audio_lib", audio_lib),
    SPEC_INT("audio_alarm_clock", audio_alarm_clock), SPEC_INT("qums_config", qums_config),
    SPEC_INT("smart_codec", smart_codec), SPEC_TEXT("playback_version", playback_version),
    SPEC_INT("flicker_support_version", flicker_support_version), SPEC_INT("osd_capability", osd_capability),
    SPEC_TEXT("timing_reboot_version", timing_reboot_version), SPEC_INT("audio_capability", audio_capability),
};

// In a bits list each bit is a mask to OR in. In a flag list it stays 0 and is not read.
struct SpecName {
  const char* name;
  int32_t bit;
};

// A list of names whose known entries set bits of one field. A flag list
// (events, ai_enhance_range) sets a field of its own per name instead: its
// names carry the field's offset in place of a bit.
struct SpecList {
  const char* key;
  size_t offset;  // the bits field; unused for a flag list
  const SpecName* names;
  int count;
  const size_t* flagFields;  // null: a bits list
};

// GetDeviceCapabilities tests some of these bits as plain numbers, namely those of kAudio and
// kSystemSpecImage, so a changed value there must be changed in both places.
const SpecName kSystemSpecNetwork[] = {{"ethernet", 1}, {"wifi", 2}};
const SpecName kNotify[] = {{"text", 1}, {"image", 2}, {"video", 4}};
const SpecName kPlayback[] = {{"local", 1}, {"p2p", 2}, {"relay", 4}};
const SpecName kPreview[] = {{"local", 1}, {"p2p", 2}, {"relay", 4}, {"local_rtsp_net_adapt", 8}};
const SpecName kSystemSpecCodec[] = {{"h264", 1}, {"h265", 2}};
const SpecName kAudio[] = {{"speaker", 1}, {"microphone", 2}};
const SpecName kRecordType[] = {{"timing", 1}, {"motion", 2}};
const SpecName kSystemSpecDownload[] = {{"video", 1},       {"picture", 2},         {"video_range", 4},
                              {"picture_range", 8}, {"condense_video", 0x10}, {"thumbnail", 0x20}};
const SpecName kShare[] = {{"preview", DEVICE_SHARE_PREVIEW}, {"playback", DEVICE_SHARE_PLAYBACK},
                           {"msg", DEVICE_SHARE_MSG},         {"voice", DEVICE_SHARE_VOICE},
                           {"motor", DEVICE_SHARE_MOTOR},     {"cloud_storage", DEVICE_SHARE_CLOUD_STORAGE}};
const SpecName kSystemSpecImage[] = {
    {"expose", 1}, {"clear_licence", 2}, {"supplement_lamp", 4}, {"smart_white_lamp", 8}, {"main_scene_mode", 0x10}};
const SpecName kSoundLight[] = {{"sound", 1}, {"light", 2}};
// The position links a name to its field: entry k of the names sets the field at entry k of the
// offsets. Both arrays need the same order and length, here and for kEnhance below.
const SpecName kEvents[] = {{"motion", 0}, {"tamper", 0}};
const size_t kEventFields[] = {offsetof(ModuleSpecInfo, events_motion), offsetof(ModuleSpecInfo, events_tamper)};
const SpecName kEnhance[] = {{"traditional_enhance", 0}, {"face_enhance", 0}, {"people_gallery", 0}};
const size_t kEnhanceFields[] = {offsetof(ModuleSpecInfo, ai_enhance_traditional),
                                 offsetof(ModuleSpecInfo, ai_enhance_face),
                                 offsetof(ModuleSpecInfo, ai_enhance_people_gallery)};

// The count comes from sizeof, so names must be a real array and not a pointer. SPEC_FLAGS counts
// its names the same way and does not compare that count with the offsets array.
#define SPEC_BITS(key, field, names) \
  { key, offsetof(ModuleSpecInfo, field), names, (int)(sizeof(names) / sizeof(names[0])), nullptr }
#define SPEC_FLAGS(key, names, fields) \
  { key, 0, names, (int)(sizeof(names) / sizeof(names[0])), fields }

const SpecList kSpecLists[] = {
    SPEC_BITS("network", network, kSystemSpecNetwork),
    SPEC_FLAGS("events", kEvents, kEventFields),
    SPEC_BITS("event_notification", event_notification, kNotify),
    SPEC_BITS("playback", playback, kPlayback),
    SPEC_BITS("preview", preview, kPreview),
    SPEC_BITS("video_codec", video_codec, kSystemSpecCodec),
    SPEC_BITS("audio", audio, kAudio),
    SPEC_BITS("record_type", record_type, kRecordType),
    SPEC_BITS("download", download, kSystemSpecDownload),
    SPEC_BITS("device_share", device_share, kShare),
    SPEC_BITS("image_list", image_list, kSystemSpecImage),
    SPEC_BITS("msg_alarm_list", msg_alarm_list, kSoundLight),
    SPEC_BITS("msg_alarm_separate_list", msg_alarm_separate_list, kSoundLight),
    SPEC_FLAGS("ai_enhance_range", kEnhance, kEnhanceFields),
};

// Offsets of a block of fixed-size texts and of the int32_t that tells how many of them are in
// use.
struct SpecVersions {
  const char* key;
  size_t slots;  // char[MODULE_SPEC_VERSION_SLOTS][MODULE_SPEC_TEXT_SIZE]
  size_t count;  // int32_t
};

const SpecVersions kSpecVersions[] = {
    {"streaming_support_versions", offsetof(ModuleSpecInfo, streaming_support_versions),
     offsetof(ModuleSpecInfo, streaming_count)},
    {"relay_support_versions", offsetof(ModuleSpecInfo, relay_support_versions),
     offsetof(ModuleSpecInfo, relay_count)},
    {"p2p_support_versions", offsetof(ModuleSpecInfo, p2p_support_versions), offsetof(ModuleSpecInfo, p2p_count)},
};

// The offset must be that of an int32_t field, as the cast hides the field's real type from the
// compiler.
int32_t* IntAt(ModuleSpecInfo* spec, size_t offset) {
  return reinterpret_cast<int32_t*>(reinterpret_cast<char*>(spec) + offset);
}

// Cuts by bytes and terminates the result: with size 4, "2.10" becomes "2.1". The size must be at
// least 1, since size - 1 would wrap around for 0.
void CopyBounded(char* out, size_t size, const std::string& text) {
  size_t n = text.size() < size - 1 ? text.size() : size - 1;
  memcpy(out, text.data(), n);
  out[n] = '\0';
}

// The module document keys of one group (or one row of a table group) of a
// comm: the function module's own spec, or the shared spec and the sensor
// rows of a multi-sensor camera.
class SpecReader {
 public:
  // Keeps the pointers it is given and copies no names, so the comm and both strings must outlive
  // the reader.
  SpecReader(QZWCOMMUNICATION* comm, int commId, const char* module, const char* group, int instance)
      : comm_(comm), commId_(commId), module_(module), group_(group), instance_(instance) {}

  int Scalar(ModuleSpecInfo* spec, const SpecScalar& row) const { return Scalar(spec, row, instance_); }
  // Takes its own instance so that one key can be read outside the reader's row. On failure the
  // field keeps its value, so a key the device leaves out does not wipe what an earlier read
  // stored.
  int Scalar(ModuleSpecInfo* spec, const SpecScalar& row, int instance) const {
    char* at = reinterpret_cast<char*>(spec) + row.offset;
    if (row.size == 0) {
      int32_t v = 0;
      int r = comm_->GetGroupValueIntAt(&v, instance, row.key, group_, commId_, module_);
      if (r == 0) memcpy(at, &v, sizeof(v));
      return r;
    }
    std::string text;
    int r = comm_->GetGroupValueStringAt(&text, instance, row.key, group_, commId_, module_);
    if (r == 0) CopyBounded(at, row.size, text);
    return r;
  }

  // The elements of a list: of the group as sent (a channel's module document
  // comes in a group of its own name), or of the reader's row.
  int Count(const char* key) const {
    return comm_->GetGroupValueCountAt(instance_, key, group_, commId_, module_);
  }
  bool Name(const char* key, int i, std::string* out) const {
    return comm_->GetGroupArrayValueString(out, instance_, i, key, group_, commId_, module_) == 0;
  }
  bool Number(const char* key, int i, int32_t* out) const {
    return comm_->GetGroupArrayValueInt(out, instance_, i, key, group_, commId_, module_) == 0;
  }
 private:
  QZWCOMMUNICATION* comm_;
  int commId_;
  const char* module_;
  const char* group_;
  int instance_;
};

// Only adds to the record: bits are OR-ed in and flags set to 1, but nothing is cleared. With
// network starting at 0, the list "wifi", "ethernet", "other" gives 2 | 1 = 3, as the unknown name
// matches no entry. Repeated names change nothing, and an element that can't be read is skipped.
void ReadList(const SpecReader& in, ModuleSpecInfo* spec, const SpecList& list) {
  int n = in.Count(list.key);
  for (int i = 0; i < n; ++i) {
    std::string name;
    if (!in.Name(list.key, i, &name)) continue;
    for (int k = 0; k < list.count; ++k) {
      if (name != list.names[k].name) continue;
      if (list.flagFields != nullptr) {
        *IntAt(spec, list.flagFields[k]) = 1;
      } else {
        *IntAt(spec, list.offset) |= list.names[k].bit;
      }
    }
  }
}

void ReadVersions(const SpecReader& in, ModuleSpecInfo* spec, const SpecVersions& list) {
  int n = in.Count(list.key);
  // A missing or empty list leaves the earlier texts and count in place.
  if (n <= 0) return;
  if (n > MODULE_SPEC_VERSION_SLOTS) n = MODULE_SPEC_VERSION_SLOTS;
  char* slots = reinterpret_cast<char*>(spec) + list.slots;
  for (int i = 0; i < n; ++i) {
    std::string text;
    // An unreadable element leaves its slot as it was and is still counted in n, so the later
    // versions keep their positions.
    if (in.Name(list.key, i, &text)) CopyBounded(slots + i * MODULE_SPEC_TEXT_SIZE, MODULE_SPEC_TEXT_SIZE, text);
  }
  *IntAt(spec, list.count) = n;
}

// An integer list into slots; more than the slots are cut, with one line.
int ReadNumbers(const SpecReader& in, const char* key, int32_t* slots) {
  // Returns the number of slots covered, not of elements read: a failed Number leaves its slot
  // alone and still counts. The caller's array needs MODULE_SPEC_VERSION_SLOTS entries.
  int n = in.Count(key);
  if (n <= 0) return 0;
  if (n > MODULE_SPEC_VERSION_SLOTS) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_NOTICE, "module document has too many %s\n", key);
    n = MODULE_SPEC_VERSION_SLOTS;
  }
  for (int i = 0; i < n; ++i) in.Number(key, i, &slots[i]);
  return n;
}

// Gives the section name for the route's channel. The buffer starts empty, so the returned string
// is terminated even if no name is written.
std::string SystemSpecChannel(const char* name, const DeviceRoute& route) {
  char section[QZWCOMMHLIPC_SECTION_SIZE] = "";
  QZWCOMMHLIPC::MakeChannelSectionName(section, name, route.channel, route.nvrForward);
  return section;
}

}  // namespace

// Sends the request through the table, whereas GetFunctionModuleSpec sends the same group directly
// under a freshly generated comm id.
int QZWCOMMHLIPC::GetModuleSpec(RecordQueue* replyQueue, DeviceRoute route) {
  const DevRequestSpec spec = {"GetModuleSpec", QZWCOMM_METHOD_GET, kFunctionModule, nullptr,
                               kSpecGroup,      devreq::kShort,     DEV_NO_FIELDS,   DEV_REQ_CHECKED};
  return SendTableRequest(spec, nullptr, replyQueue, route);
}

int QZWCOMMHLIPC::GetFunctionModuleSpec(RecordQueue* replyQueue, DeviceRoute route) {
  return SendDeviceRequest(QZWCOMM_METHOD_GET, kSpecGroup, QZWCOMMHLIPC_TIMEOUT_MS, kFunctionModule, replyQueue,
                           QZWCOMMUNICATION::GenCommID(), route);
}

// Fills the record from one answer; null group and comm fall back to the function module's own
// document. With clear at 0 the answer is laid over what the record holds, so a shared document
// can be read first and a single row added after it. Bits from the earlier read then stay set,
// even where the row's list lacks them.
int QZWCOMMHLIPC::OnGetModuleSpec(int commId, ModuleSpecInfo* spec, const char* group, int instance, int clear,
                                  const char* comm) {
  if (spec == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  if (clear != 0) memset(spec, 0, sizeof(*spec));
  // Reset even when the record is not cleared, so that an earlier document's value does not
  // survive one that leaves the key out.
  spec->flicker_support_version = 0;
  SpecReader in(pComm, commId, comm != nullptr ? comm : kFunctionModule, group != nullptr ? group : kSpecGroup,
                instance);
  const SpecScalar version = SPEC_TEXT("app_version", app_version);
  // The returned result covers app_version alone. The results of the other reads are dropped, so a
  // missing optional key does not make the whole document fail.
  int result = in.Scalar(spec, version);
  for (const SpecScalar& row : kSpecScalars) in.Scalar(spec, row);
  // The personalised audio alarm is a device-wide answer, never a row's.
  const SpecScalar alarm = SPEC_INT("personalized_audio_alarm", personalized_audio_alarm);
  // The -1 replaces the reader's instance for this one key.
  in.Scalar(spec, alarm, -1);
  for (const SpecList& list : kSpecLists) ReadList(in, spec, list);
  for (const SpecVersions& list : kSpecVersions) ReadVersions(in, spec, list);
  int exstreams = ReadNumbers(in, "exstreams", spec->exstreams);
  // The count is written only when there are elements, so it keeps its earlier value otherwise.
  // The count of support_get_by_page is not stored at all.
  if (exstreams > 0) spec->exstreams_count = exstreams;
  ReadNumbers(in, "support_get_by_page", spec->support_get_by_page);
  return result;
}

// Builds one text in which "[" and a module name open a block and the section names follow, each
// ended by a space. With kind 0, audio 3 and no other capability it is "[audio_capability
// device_microphone device_speaker ". Sections are asked for only where the record announces them,
// so a record that was never filled must at least be zeroed.
int QZWCOMMHLIPC::GetDeviceCapabilities(int kind, int withMsgPush, int withDefaultAp, const ModuleSpecInfo* s,
                                        RecordQueue* replyQueue, DeviceRoute route) {
  if (s == nullptr) return QZWCOMMHLIPC_ERR;
  // Carries its own trailing space, so the lines that append it must not add another.
  const std::string capability = SystemSpecChannel("capability", route) + " ";
  std::string t;
  // The blocks in here are asked for with kind 0 only; those after it depend on the record
  // whatever the kind.
  if (kind == 0) {
    if (s->audio != 0) {
      t += "[audio_capability ";
      // The masks are those of kAudio: 1 is the speaker and 2 the microphone.
      if ((s->audio & 2) != 0) t += "device_microphone ";
      if ((s->audio & 1) != 0) t += "device_speaker ";
    }
    if (s->motor != 0) t += "[motor " + capability;
    if (s->ptz != 0) t += "[ptz " + capability;
    if (s->smart_detection != 0) t += "[smart_detection " + capability;
    if (s->image_capability != 0 && (s->image_list & (2 | 4 | 8)) != 0) {
      t += "[image_capability ";
      if ((s->image_list & 4) != 0) t += SystemSpecChannel("supplement_lamp", route) + " ";
      if ((s->image_list & 8) != 0) t += SystemSpecChannel("smart_white_lamp", route) + " ";
    }
    if (s->wireless_hotspot != 0 && withDefaultAp != 0) t += "[wlan default_ap ";
    // Needs both the device's support and the caller's wish, like the default access point above.
    if (s->msg_push != 0 && withMsgPush != 0) t += "[msg_push " + SystemSpecChannel("chn1_msg_push_info", route) + " ";
    if (s->ai_enhance_capability != 0) {
      t += "[ai_enhance_capability " + SystemSpecChannel("traditional_enhance", route) + " ";
      if (s->ai_enhance_face != 0) t += "face_enhance ";
      if (s->ai_enhance_people_gallery != 0) t += "people_gallery ";
    }
    if (s->corridor_mode != 0) t += "[image " + SystemSpecChannel("switch", route) + " ";
  }
  if (s->playback_scale != 0) t += "[playback scale_capability ";
  if (s->personalized_audio_alarm != 0) t += "[alarm_audio_type_capability capability ";
  if (s->fish_eye != 0) t += "[fish_eye " + capability;
  // Only the module name depends on the kind; the section is the same for both.
  if (s->media_encrypt != 0) t += kind == 1 ? "[media_server media_encrypt " : "[cet media_encrypt ";
  // An empty get would ask for nothing; one past the room is not cut.
  if (t.empty() || t.size() >= kCapabilitySpecSize) return QZWCOMMHLIPC_ERR;
  // The text is shorter than kCapabilitySpecSize here, so at most 287 characters and the
  // terminator fill the 288 bytes.
  return SendDeviceRequest(QZWCOMM_METHOD_GET, t.c_str(), QZWCOMMHLIPC_LONG_TIMEOUT_MS, nullptr, replyQueue,
                           QZWCOMMUNICATION::GenCommID(), route);
}
