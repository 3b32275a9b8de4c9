// The capability queries' data: which module document field each switch reads
// and the word its missing-channel line names, the log names of the
// capability records, and the channel capability bits the queries fall back
// on. One reader walks each table (ipc_device_capability_rules.cpp); the
// named queries are thin entries over it.
#pragma once
#include <stdint.h>

#include "engine/device/module_spec_info.h"

// Module-document switches read under the module-spec rule, in table order.
enum IPCSpecSwitch {
  IPC_SWITCH_DEVICE_ALARM,
  IPC_SWITCH_LINKAGE_CAPABILITY,
  IPC_SWITCH_LOCAL_STORAGE,
  IPC_SWITCH_MEDIA_ENCRYPT,
  IPC_SWITCH_MESSAGE_PUSH,
  IPC_SWITCH_SMART_DETECTION,
  IPC_SWITCH_SMART_MSG_PUSH,
  IPC_SWITCH_VIDEO_MSG,
  IPC_SWITCH_WIRELESS_HOTSPOT,
  IPC_SWITCH_PERSONALIZED_AUDIO_ALARM,
  IPC_SWITCH_AI_CAPABILITY,
  IPC_SWITCH_CORRIDOR,
  IPC_SWITCH_BACKLIGHT_COEXISTENCE,
  IPC_SWITCH_LED,
  IPC_SWITCH_TARGET_TRACK,
  IPC_SWITCH_FISH_EYE,
  IPC_SWITCH_IMAGE_CAPABILITY,
  IPC_SWITCH_MOTION_DETECTION,
  IPC_SWITCH_TAMPER_DETECTION,
  // Read by the combined queries only.
  IPC_SWITCH_VIDEO_SHARE,
  IPC_SWITCH_IMAGE_LIST,
  IPC_SWITCH_PTZ,
  IPC_SWITCH_MOTOR,
  IPC_SWITCH_COUNT
};

struct IPCSpecSwitchEntry {
  IPCSpecSwitch which;  // the entry's own place, checked by the tests
  int32_t ModuleSpecInfo::*field;
  const char* logName;  // null: a missing channel is not logged
};
extern const IPCSpecSwitchEntry kIPCSpecSwitches[IPC_SWITCH_COUNT];

// Capability records read under the record rule.
enum IPCCapabilityRecord {
  IPC_RECORD_MOTOR,
  IPC_RECORD_PTZ,
  IPC_RECORD_IMAGE_SWITCH,
  IPC_RECORD_AI,
  IPC_RECORD_FISH_EYE,
  IPC_RECORD_IMAGE,
  IPC_RECORD_SMART_DETECTION,
  IPC_RECORD_COUNT
};
extern const char* const kIPCRecordLogNames[IPC_RECORD_COUNT];

// Where a record-rule query reads (IPCDEVICE::RecordSource).
enum IPCRecordSource { IPC_RECORD_MISSING = 0, IPC_RECORD_OWN = 1, IPC_RECORD_CHANNEL = 2 };

// Bits of a recorder channel's capability text (bit N is character N-1).
enum IPCChannelCapabilityBit {
  IPC_CHANNEL_BIT_PTZ = 8,
  IPC_CHANNEL_BIT_MOTOR = 16,
  IPC_CHANNEL_BIT_LENS_MASK = 17,
  IPC_CHANNEL_BIT_CALIBRATE = 18,
  IPC_CHANNEL_BIT_SMART_CODEC = 23,
  IPC_CHANNEL_BIT_FISH_EYE = 29,
  IPC_CHANNEL_BIT_LAST = 256
};

// Bit values of the module document's list fields the queries test.
enum IPCSpecListBits {
  IPC_AUDIO_SPEAKER = 1,
  IPC_AUDIO_MICROPHONE = 2,
  IPC_ALARM_LIST_SOUND = 1,
  IPC_ALARM_LIST_LIGHT = 2,
  IPC_RECORD_TYPE_TIMING = 1,
  IPC_RECORD_TYPE_MOTION = 2,
  IPC_DOWNLOAD_VIDEO = 1,
  IPC_DOWNLOAD_CONDENSE_VIDEO = 16,
  IPC_IMAGE_LIST_EXPOSE = 1,
  IPC_IMAGE_LIST_CLEAR_LICENCE = 2,
  IPC_IMAGE_LIST_SUPPLEMENT_LAMP = 4,
  IPC_IMAGE_LIST_SMART_WHITE_LAMP = 8,
  IPC_LINKAGE_CLOSEUP = 1,
  IPC_LINKAGE_STITCHING = 2,
  IPC_LINKAGE_DUAL_LENS = 4
};
