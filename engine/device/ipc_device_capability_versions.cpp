// Capability queries over the own module document's lists: the kept exstreams and
// paged list kinds, and the streaming, relay and P2P version lists. Version
// entries compare as versions, field by field as numbers, never as text:
// "10.0" is newer than "9.0" and "2" is the same version as "2.0".
#include "engine/device/ipc_device.h"

#include <stdio.h>

#include <algorithm>

#include "engine/device/version_fields.h"
#include "vms-libs/util/util_text_copy.h"

namespace {

struct VersionList {
  const char (*slots)[MODULE_SPEC_TEXT_SIZE];
  int32_t count;  // kept entries, within the slots
};

VersionList MakeList(const char (*slots)[MODULE_SPEC_TEXT_SIZE], int32_t count) {
  return VersionList{slots, std::max(0, std::min(count, static_cast<int32_t>(MODULE_SPEC_VERSION_SLOTS)))};
}

int32_t HasVersion(const VersionList& list, const char* version) {
  if (version == nullptr) return 0;
  for (int32_t i = 0; i < list.count; i++) {
    if (CompareVersionSlot(list.slots[i], MODULE_SPEC_TEXT_SIZE, version) == 0) return 1;
  }
  return 0;
}

int32_t CopyMaxVersion(const VersionList& list, char* out, size_t outSize) {
  if (out == nullptr || outSize == 0) return -1;
  if (list.count == 0) {
    out[0] = '\0';
    return 0;
  }
  char best[MODULE_SPEC_TEXT_SIZE + 1];
  UtilCopyTextN(best, sizeof(best), list.slots[0], MODULE_SPEC_TEXT_SIZE);
  for (int32_t i = 1; i < list.count; i++) {
    // Only a newer entry replaces: the first of equal ones stays.
    if (CompareVersionSlot(list.slots[i], MODULE_SPEC_TEXT_SIZE, best) > 0) {
      UtilCopyTextN(best, sizeof(best), list.slots[i], MODULE_SPEC_TEXT_SIZE);
    }
  }
  UtilCopyText(out, outSize, best);
  return 0;
}

}  // namespace

int32_t IPCDEVICE::GetStreamingVersionCount() const {
  return MakeList(state.moduleSpec.streaming_support_versions, state.moduleSpec.streaming_count).count;
}

int32_t IPCDEVICE::HasExStream(int32_t type) const {
  const ModuleSpecInfo& s = state.moduleSpec;
  const int32_t kept = std::max(0, std::min(s.exstreams_count, static_cast<int32_t>(MODULE_SPEC_VERSION_SLOTS)));
  for (int32_t i = 0; i < kept; i++) {
    if (s.exstreams[i] == type) return 1;
  }
  return 0;
}

int32_t IPCDEVICE::IsSupportGetByPage(int32_t kind) const {
  const int32_t sent = ModuleSpecGetByPageCount(&state.moduleSpec);
  for (int32_t i = 0; i < sent; i++) {
    if (state.moduleSpec.support_get_by_page[i] == kind) return 1;
  }
  return 0;
}

int32_t IPCDEVICE::HasStreamingSupportVersion(const char* version) const {
  return HasVersion(MakeList(state.moduleSpec.streaming_support_versions, state.moduleSpec.streaming_count), version);
}
int32_t IPCDEVICE::HasRelaySupportVersion(const char* version) const {
  return HasVersion(MakeList(state.moduleSpec.relay_support_versions, state.moduleSpec.relay_count), version);
}
int32_t IPCDEVICE::HasP2PSupportVersion(const char* version) const {
  return HasVersion(MakeList(state.moduleSpec.p2p_support_versions, state.moduleSpec.p2p_count), version);
}

int32_t IPCDEVICE::GetMaxStreamingVersion(char* out, size_t outSize) const {
  return CopyMaxVersion(MakeList(state.moduleSpec.streaming_support_versions, state.moduleSpec.streaming_count), out,
                        outSize);
}
int32_t IPCDEVICE::GetMaxRelayVersion(char* out, size_t outSize) const {
  return CopyMaxVersion(MakeList(state.moduleSpec.relay_support_versions, state.moduleSpec.relay_count), out, outSize);
}
int32_t IPCDEVICE::GetMaxP2PVersion(char* out, size_t outSize) const {
  return CopyMaxVersion(MakeList(state.moduleSpec.p2p_support_versions, state.moduleSpec.p2p_count), out, outSize);
}

// The second relay generation needs both sides: a P2P entry and a relay
// entry at version 2.0 or newer.
int32_t IPCDEVICE::IsSupportP2PAndRelay2() const {
  return CompareP2PSupportVersion("2.0") >= 0 && CompareRelaySupportVersion("2.0") >= 0 ? 1 : 0;
}

int32_t IPCDEVICE::IsSpecVersionAtLeast(const char* text, int32_t n) {
  if (n <= 0) return 1;  // every version is at least 0.0
  char floor[32];
  snprintf(floor, sizeof(floor), "%d.%d", n / 10, n % 10);
  return VersionSlotAtLeast(text, AI_CAPABILITY_TEXT_SIZE, floor);
}
