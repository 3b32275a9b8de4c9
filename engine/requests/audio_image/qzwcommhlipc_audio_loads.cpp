// Combined gets: one request names every module and section a settings
// page needs and the device supports, so one reply fills the page. Pieces
// are appended in a fixed order, each ending in a blank; a piece whose
// condition is false is left out, and an empty text is sent unchanged.
#include "engine/comm/qzwcomm.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "engine/device/module_spec_info.h"
#include "engine/requests/ipc_request_sections.h"
#include "engine/requests/qzwcommhlipc.h"

namespace {

// The most channels a greeter load names (five sections each).
const int kGreeterLoadChannels = 20;
// The smart detections in the block's order; the text gives the order in
// which they are asked (objectremove after abandonandtaken, vehicle after
// audioexception).
const char* const kDetectionNames[] = {"intrusion",   "people",          "linecrossing", "regionentrance",
                                       "regionexiting", "loitering",     "gathering",    "fastmoving",
                                       "parking",     "unattendedbaggage", "objectremove", "abandonandtaken",
                                       "face",        "vehicle",         "scenechange",  "defocus",
                                       "audioexception", "cry"};
// Has to equal the number of entries in kDetectionNames, whose indexes run from 0 to 17.
const int kDetectionKinds = 18;
// A permutation of the name indexes. An index left out would never be asked for, and one given
// twice would be asked for twice. The caller's flags follow the name table, not this order.
const int kDetectionOrder[kDetectionKinds] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 10, 12, 14, 15, 16, 13, 17};

// Gives the section name for the route's channel. It returns a string and not the local buffer, so
// the result can be joined into a longer text.
std::string Channel(const char* name, const DeviceRoute& route) {
  char section[QZWCOMMHLIPC_SECTION_SIZE] = "";
  QZWCOMMHLIPC::MakeChannelSectionName(section, name, route.channel, route.nvrForward);
  return section;
}

}  // namespace

// The module argument is null because the text names its modules itself, each opened by "[". That
// is what lets one request cover several of them.
static int SendLoad(QZWCOMMHLIPC* o, const std::string& text, int timeout, RecordQueue* q, DeviceRoute route) {
  // An overlong text is refused, not cut: a cut would lose sections or end in half a name. The
  // longest text that passes has QZWCOMMHLIPC_SPEC_SIZE - 1 characters.
  if (text.size() >= QZWCOMMHLIPC_SPEC_SIZE) return QZWCOMMHLIPC_ERR;
  return o->SendDeviceRequest(QZWCOMM_METHOD_GET, text.c_str(), timeout, nullptr, q, QZWCOMMUNICATION::GenCommID(),
                              route);
}

int QZWCOMMHLIPC::LoadDeviceControlInfo(const ModuleSpecInfo* spec, RecordQueue* q, DeviceRoute route) {
  if (spec == nullptr) return QZWCOMMHLIPC_ERR;
  std::string t;
  if (spec->led != 0) t += "[led config ";
  if (spec->target_track != 0) t += "[target_track target_track_info ";
  if (spec->audio != 0) {
    t += "[audio_config ";
    // audio is a bit mask: 1 asks for the speaker, 2 for the microphone. The value 3 gives
    // "[audio_config microphone speaker ", with the microphone first whatever the bit order.
    if (spec->audio & 2) t += "microphone ";
    if (spec->audio & 1) t += "speaker ";
  }
  // Added without a condition, so this load is never empty even for a device with none of the
  // features above.
  t += "[image " + Channel("switch", route) + " common ";
  return SendLoad(this, t, QZWCOMMHLIPC_LONG_TIMEOUT_MS, q, route);
}

int QZWCOMMHLIPC::LoadGreeterConfig(int useLibrary, const int* indexes, int count, RecordQueue* q,
                                    DeviceRoute route) {
  // A count of 0 is refused, but a negative one passes: it skips the channel sections below and
  // leaves a request for the preset files alone.
  if (indexes == nullptr || count == 0 || count > kGreeterLoadChannels) return QZWCOMMHLIPC_ERR;
  // The buffer already holds the module's opening, and the numbered names are added behind it. The
  // bound of kGreeterLoadChannels does not replace the check of the append's result below.
  char text[QZWCOMMHLIPC_SPEC_SIZE] = "[greeter ";
  static const char* const kBases[] = {"greeter_ctrl", "greeter_mute", "greeter_audio", "greeter_line",
                                       "greeter_plan"};
  if (count > 0) {
    // One call per section name covers the whole index list, so the text is grouped by section and
    // not by channel. The first append that fails gives up the load before anything is sent.
    for (const char* base : kBases) {
      if (AppendNumberedNames(text, sizeof(text), indexes, count, base) != 0) return QZWCOMMHLIPC_ERR;
    }
  }
  std::string t = text;
  // The library presets are in a module of their own and need a new "[". The greeter's presets
  // belong to the module that is still open, so that piece has no bracket and must directly follow
  // the greeter sections.
  t += useLibrary != 0 ? "[audio_lib audio_lib_dev_pre " : "greeter_dev_pre ";
  return SendLoad(this, t, QZWCOMMHLIPC_LONG_TIMEOUT_MS, q, route);
}

int QZWCOMMHLIPC::LoadDisplayDeviceSettings(int display, int disk, int wan, RecordQueue* q, DeviceRoute route) {
  std::string t;
  if (disk != 0) t += "[harddisk_manage hd_info harddisk ";
  if (wan != 0) t += "[network wan_status ";
  // The one display flag also brings in the voice control and ring tone modules.
  if (display != 0) t += "[display screen smart_awake screensaver polling [voice_control info [ringtone info ringtone_item ";
  return SendLoad(this, t, QZWCOMMHLIPC_LONG_TIMEOUT_MS, q, route);
}

int QZWCOMMHLIPC::LoadIPCSettings(int cloudList, const ModuleSpecInfo* s, int storageApi2, int passengerFlow,
                                  int heatMap, int greeter, int faceComparison, int faceGallery, int linkageBits,
                                  RecordQueue* q, DeviceRoute route) {
  if (s == nullptr) return QZWCOMMHLIPC_ERR;
  std::string t;
  // local_storage decides whether storage is asked for at all, storageApi2 only which of the two
  // modules answers. Both LoadStorage methods below make the same choice.
  if (s->local_storage != 0) t += storageApi2 != 0 ? "[harddisk_manage hd_info harddisk " : "[sd_manage sd_info sd ";
  if (s->wireless_hotspot != 0) t += "[wlan default_ap ";
  // Needs both the device's support and the caller's cloudList; cloudList by itself still adds the
  // wan status further down.
  if (s->msg_push != 0 && cloudList != 0) t += "[msg_push chn1_msg_push_info [msg_push_plan chn1_msg_push_plan ";
  // Any one of the three marks is enough. Of msg_alarm_list just the bit of value 2 counts, so a
  // list of 1 does not ask for the section.
  if (s->msg_alarm != 0 || (s->msg_alarm_list & 2) != 0 || s->msg_alarm_separate_list != 0) {
    t += "[msg_alarm chn1_msg_alarm_info ";
  }
  if (cloudList != 0) t += "[network wan_status ";
  if (s->smart_msg_push_capability != 0) t += "[smart_msg_push_capability capability ";
  if (s->linkage_capability != 0) t += "[linkage_capability capability ";
  if (s->osd_capability != 0) t += "[osd_capability capability ";
  // The one section here that follows the route's channel; the other pieces have fixed names,
  // several of them with chn1 written out.
  if (s->events_motion != 0) t += "[motion_detection " + Channel("motion_det", route) + " ";
  if (s->events_tamper != 0) t += "[tamper_detection tamper_det ";
  // Either of the two low bits will do: 1, 2 and 3 ask for the plan, 4 does not.
  if ((s->record_type & 3) != 0) t += "[record_plan chn1_channel ";
  if (passengerFlow != 0) t += "[passenger_flow chn1_passenger_flow_info ";
  if (heatMap != 0) t += "[heatmap chn1_heatmap_info ";
  if (s->video_message != 0) t += "[video_message video_message ";
  if (greeter != 0) t += "[greeter chn1_greeter_ctrl ";
  if (s->media_encrypt != 0) t += "[cet media_encrypt ";
  if (faceComparison != 0) t += "[face_comparison face_comparison ";
  if (faceGallery != 0) t += "[face_gallery face_gallery ";
  if (linkageBits != 0) {
    t += "[multi_sensor_linkage ";
    // 1 and 2 are independent bits, so 3 asks for both sections within the one module.
    if (linkageBits & 1) t += "panorama_closeup_linkage ";
    if (linkageBits & 2) t += "panorama_stitching_linkage ";
  }
  return SendLoad(this, t, QZWCOMMHLIPC_LONG_TIMEOUT_MS, q, route);
}

// flags must hold kDetectionKinds entries. With just flags[10] and flags[11] set, the text is
// "[abandonandtaken_detection detection [objectremove_detection detection ", because index 11
// comes before 10 in the order table.
int QZWCOMMHLIPC::LoadSmartDetectionSettings(const int32_t* flags, RecordQueue* q, DeviceRoute route) {
  if (flags == nullptr) return QZWCOMMHLIPC_ERR;
  std::string t;
  for (int k : kDetectionOrder) {
    if (flags[k] != 0) t += std::string("[") + kDetectionNames[k] + "_detection detection ";
  }
  return SendLoad(this, t, QZWCOMMHLIPC_LONG_TIMEOUT_MS, q, route);
}

int QZWCOMMHLIPC::LoadStorageAssistantInfo(int storageApi2, int perChannel, int singleChannel, RecordQueue* q,
                                           DeviceRoute route) {
  std::string t = storageApi2 != 0 ? "[harddisk_manage harddisk " : "[sd_manage sd ";
  // perChannel wins when both flags are set. With neither, the video module is left out and
  // storage alone is asked for.
  if (perChannel != 0) {
    t += "[video " + Channel("main", route) + " " + Channel("minor", route) + " ";
  } else if (singleChannel != 0) {
    t += "[video chn1_main chn1_minor ";
  }
  return SendLoad(this, t, QZWCOMMHLIPC_LONG_TIMEOUT_MS, q, route);
}

// With storage 0 the text stays empty and storageApi2 has no effect. This load uses the plain
// timeout, where the others in this group use the long one.
int QZWCOMMHLIPC::LoadStorageInfo(int storage, int storageApi2, RecordQueue* q, DeviceRoute route) {
  std::string t;
  if (storage != 0) t = storageApi2 != 0 ? "[harddisk_manage hd_info harddisk " : "[sd_manage sd_info sd ";
  return SendLoad(this, t, QZWCOMMHLIPC_TIMEOUT_MS, q, route);
}

int QZWCOMMHLIPC::LoadTourInfos(int scanTour, int plan, RecordQueue* q, DeviceRoute route) {
  std::string t;
  if (scanTour != 0 || plan != 0) {
    t += "[tour tour_info ";
    // Has to come before the ptz_plan piece: a name belongs to the module opened last, so
    // scan_tour behind it would be asked of ptz_plan. tour_info goes along with either flag.
    if (scanTour != 0) t += "scan_tour ";
    if (plan != 0) t += "[ptz_plan sunday monday tuesday wednesday thursday friday saturday ";
  }
  return SendLoad(this, t, QZWCOMMHLIPC_LONG_TIMEOUT_MS, q, route);
}
