// What a camera's picture offers besides its streams: the supplement lamps,
// night-vision modes, licence-plate mode and smart white lamp, read from
// the image_capability answer into the model's image capability record.
#include "engine/comm/qzwcomm.h"

#include <string.h>

#include "engine/requests/device_request_table.h"
#include "engine/requests/ipc_request_sections.h"
#include "engine/requests/qzwcommhlipc.h"

namespace {

// Fills an image capability record from one answer, field by field. The entry method names the
// lamp section once for both list reads, while each switch read builds its own section name from
// the same channel and forward values. Lists are counted first, capped, then read item by item,
// and one failed read marks the result without stopping the reads after it.
const char kImageCaps[] = "image_capability";
const int kImageCapsItems = 8;
const size_t kNightVisionText = 32;

struct NightVisionBit {
  const char* name;
  int32_t bit;
};
// Each mode has a bit of its own, so a set of modes fits in one integer.
const NightVisionBit kNightVisionBits[] = {
    {"inf_night_vision", 1}, {"md_night_vision", 2}, {"wtl_night_vision", 4}, {"auto", 8}};

int32_t NightVisionBitOf(const char* name) {
  for (const NightVisionBit& b : kNightVisionBits) {
    if (strcmp(b.name, name) == 0) return b.bit;
  }
  return 0;  // a mode this tool does not offer adds nothing
}

// A negative count becomes 0 and a count over 8 becomes 8: 11 listed items give 8 reads, -1 gives
// none.
int ImageCapabilityCount(QZWCOMMUNICATION* e, int commId, const char* section, const char* key) {
  int n = e->GetGroupValueCount(key, section, commId, kImageCaps);
  return n < 0 ? 0 : n > kImageCapsItems ? kImageCapsItems : n;
}

// The value goes to out only after a good read, so on -1 the caller's field keeps what it held.
int ReadSwitch(QZWCOMMUNICATION* e, int commId, const char* base, int channel, int forward, const char* key,
               int32_t* out) {
  char section[IPC_SECTION_NAME_SIZE];
  if (MakeChannelSectionName(section, base, channel, forward) != 0) return -1;
  int v = 0;
  if (e->GetGroupValueInt(&v, key, section, commId, kImageCaps) != 0) return -1;
  *out = v;
  return 0;
}

}  // namespace

// Nothing in info is cleared first, so a field whose read is skipped or fails keeps the value it
// came with.
int QZWCOMMHLIPC::OnGetImageCapability(int commId, ImageCapabilityInfo* info, int lampFlag, int licenceFlag,
                                       int whiteLampFlag, int channel, int forward) {
  if (info == nullptr || pComm == nullptr) return QZWCOMMHLIPC_ERR;
  QZWCOMMUNICATION* e = pComm;
  char lamp[IPC_SECTION_NAME_SIZE];
  if (MakeChannelSectionName(lamp, "supplement_lamp", channel, forward) != 0) return QZWCOMMHLIPC_ERR;
  int result = 0;
  if (lampFlag != 0) {
    const int n = ImageCapabilityCount(e, commId, lamp, "supplement_lamp_type");
    for (int i = 0; i < n; ++i) {
      int type = -1;
      if (e->GetGroupValueIntAt(&type, i, "supplement_lamp_type", lamp, commId, kImageCaps) != 0) {
        result = -1;
        continue;
      }
      if (type == 0) info->supplement_lamp_type0 = 1;
      if (type == 1) info->supplement_lamp_type1 = 1;
    }
  }
  const int modes = ImageCapabilityCount(e, commId, lamp, "night_vision_mode_range");
  for (int i = 0; i < modes; ++i) {
    char text[kNightVisionText];
    // Read bounded: a longer name is no mode of this list.
    if (DevReadText(e, commId, kImageCaps, "night_vision_mode_range", lamp, i, text, sizeof(text)) != 0) {
      result = -1;
      continue;
    }
    // Modes pile up in the field: inf_night_vision and auto give 1 | 8 = 9.
    info->night_vision_modes |= NightVisionBitOf(text);
  }
  if (licenceFlag != 0)
    result |= ReadSwitch(e, commId, "clear_licence", channel, forward, "clear_licence_supported",
                         &info->clear_licence_supported);
  if (whiteLampFlag != 0)
    result |= ReadSwitch(e, commId, "smart_white_lamp", channel, forward, "smart_white_lamp_supported",
                         &info->smart_white_lamp_supported);
  return result;
}
