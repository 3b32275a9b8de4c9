// The capability sections of a cloud device record: each a reply value
// whose text is a JSON object in the shape of the device's own answer for
// that section ("module_spec", "device_info", "ptz", ...). One table of
// sections, key paths and record fields (vms_capability_table.cpp) says
// them as data; one reader walks it.
//
// Every section is read the same way: its blocks are cleared (sections
// that fill fields of the record itself clear nothing), its text is parsed
// whole, each row's key path is looked up from the root and its value
// converted by the row's form into its field. A section missing, empty,
// not JSON or larger than VMS_SECTION_TEXT_MAX leaves its blocks cleared
// (with the defaults its rows name); a value never runs past its field,
// and a list past its array is cut to it and counted so.
#pragma once
#include <stdint.h>

#include "engine/requests/vms/vms_region_device.h"

struct cJSON;

// The largest section text that is parsed; a larger one is skipped.
#define VMS_SECTION_TEXT_MAX 65536

enum VmsSectionId : int32_t {
  VMS_SECTION_DEVICE_INFO = 0,
  VMS_SECTION_MODULE_SPEC,
  VMS_SECTION_AUDIO,
  VMS_SECTION_MOTOR,
  VMS_SECTION_PTZ,
  VMS_SECTION_MSG_PUSH,
  VMS_SECTION_IMAGE,
  VMS_SECTION_SMART_DETECTION,
  VMS_SECTION_AI_ENHANCE,
  VMS_SECTION_SWITCH,
  VMS_SECTION_ALARM_AUDIO_TYPE,
  VMS_SECTION_PLAYBACK_SCALE,
  VMS_SECTION_FISH_EYE,
  VMS_SECTION_MEDIA_ENCRYPT,
  VMS_SECTION_COUNT
};

// The reply key of a section; the playback scales of a channel of a
// recorder come from "nvr_scale_capability", else from "playback".
const char* VmsSectionKey(VmsSectionId id, bool recorderChannel);

// Reads one section's text (null: the section is missing) into its blocks
// of device. recorderChannel: the record is a channel of a recorder (its
// parentId is above 0), which fixes some module document values. 0 when a text
// was given, -1 when it was null or id is out of range; either way the
// blocks are as the section leaves them.
int VmsReadCapabilitySection(VmsSectionId id, const char* text, bool recorderChannel, QZWRegionDevice_s* device);

// Every section of one device object of a detail reply, in reading order,
// each from the member of its key (a JSON text). The detail replies do not
// carry "switch" and "alarm_audio_type_capability": those blocks stay
// cleared whatever the object holds.
void VmsReadDeviceSections(const cJSON* deviceObject, bool recorderChannel, QZWRegionDevice_s* device);
