// Records of the capability answers the settings tasks read beside the
// image family's: what a camera's on-screen display can show. The device
// model keeps it as its 432-byte video capability block, pinned below, so a
// copy into that block never reads past it.
#pragma once
#include <stdint.h>

#include <type_traits>

// Items of each list the record holds, and the room of one item's text with
// its terminator (the device sends at most 8 characters).
#define IMGSET_OSD_CAP_ITEMS 8
#define IMGSET_OSD_CAP_TEXT_SIZE 16

// What the OSD of a camera (or a recorder's channel) offers.
struct OSDCapabilityInfo {
  int32_t labelInfoNum;  // 1 to 64
  int32_t labelInfoMaxLength[IMGSET_OSD_CAP_ITEMS];
  int32_t positionLock;
  int32_t dateSupport;
  int32_t weekSupport;
  char displayModes[IMGSET_OSD_CAP_ITEMS][IMGSET_OSD_CAP_TEXT_SIZE];
  char fontSizes[IMGSET_OSD_CAP_ITEMS][IMGSET_OSD_CAP_TEXT_SIZE];
  char fontColors[IMGSET_OSD_CAP_ITEMS][IMGSET_OSD_CAP_TEXT_SIZE];
};
static_assert(sizeof(OSDCapabilityInfo) == 432, "the device's video capability block");
static_assert(std::is_trivial<OSDCapabilityInfo>::value, "a plain record");
