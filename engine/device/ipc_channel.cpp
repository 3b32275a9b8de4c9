/*
 * Keeps one video channel's record as fixed-size plain data plus three owned lists. Construction
 * goes through Reset, which zeroes the plain members as one byte range; setters then fill single
 * fields, cutting texts to their array's width and ignoring a null block, so data already held
 * survives a missing one. CopyFrom and CopyCapabilities carry data between two records, and the
 * channel lists use them to rebuild or merge. No lock is taken here, so callers must serialize
 * access themselves.
 */
#include "engine/device/ipc_channel.h"

#include <string.h>

#include <type_traits>

#include "engine/device/field_codec.h"
#include "platform/plat_memory.h"
#include "vms-libs/util/util_text_copy.h"

IPCChannel::IPCChannel() { Reset(); }

// The three lists free their entries as they go.
IPCChannel::~IPCChannel() {}

// Depends on the declaration order in the class: a plain member placed before base or after caps
// would not be zeroed, and an owning member placed between them would be wiped without being
// freed. The lists stay outside the range and are emptied by their own calls.
void IPCChannel::Reset() {
  // One piece from base to caps, with its whole pages handed back: most
  // blocks of a listed channel (firmware, OSD, video and audio blocks) stay
  // empty until their page is opened, and take no memory until filled.
  static_assert(std::is_trivially_copyable<ChannelBaseInfo>::value && std::is_trivially_copyable<ModuleSpecInfo>::value &&
                    std::is_trivially_copyable<QZWPlan_s>::value &&
                    std::is_trivially_copyable<IPCCheckFwVersionResult>::value &&
                    std::is_trivially_copyable<IPCRoiInfo>::value &&
                    std::is_trivially_copyable<IPCChannelCapabilities>::value,
                "the channel's data from base to caps is zeroed as bytes");
  uint8_t* first = reinterpret_cast<uint8_t*>(&base);
  uint8_t* end = reinterpret_cast<uint8_t*>(&caps + 1);
  PlatMemoryZero(first, (size_t)(end - first));
  // Must follow the zeroing: -1 means all permissions, while the zero left by the wipe has no bit
  // set.
  base.sharePermission = -1;
  presets.Clear();
  tours.Clear();
  uploadPlan.Clear();
}

void IPCChannel::CopyCapabilities(const IPCChannel* source, IPCChannel* target) {
  if (source == nullptr || target == nullptr || source == target) return;
  target->moduleSpec = source->moduleSpec;
  target->caps = source->caps;
}

// Fields left out here keep the target's values, which are zeros and empty lists when it was just
// constructed. The channel index travels inside base, so the target then answers to the source's
// index.
void IPCChannel::CopyFrom(const IPCChannel* source, IPCChannel* target) {
  if (source == nullptr || target == nullptr || source == target) return;
  target->base = source->base;
  target->msgPushEnabled = source->msgPushEnabled;
  target->auxWord = source->auxWord;
  target->msgPushPlanCount = source->msgPushPlanCount;
  target->msgPushPlanEnabled = source->msgPushPlanEnabled;
  memcpy(target->msgPushPlan, source->msgPushPlan, sizeof(msgPushPlan));
  memcpy(target->upgradeInfo, source->upgradeInfo, sizeof(upgradeInfo));
  target->checkFwVersionResult = source->checkFwVersionResult;
  memcpy(target->osdInfo, source->osdInfo, sizeof(osdInfo));
  memcpy(target->coverRegionInfo, source->coverRegionInfo, sizeof(coverRegionInfo));
  memcpy(target->mainStreamInfo, source->mainStreamInfo, sizeof(mainStreamInfo));
  memcpy(target->minorStreamInfo, source->minorStreamInfo, sizeof(minorStreamInfo));
  memcpy(target->mainVideoCapability, source->mainVideoCapability, sizeof(mainVideoCapability));
  memcpy(target->minorVideoCapability, source->minorVideoCapability, sizeof(minorVideoCapability));
  memcpy(target->audioSpeaker, source->audioSpeaker, sizeof(audioSpeaker));
  memcpy(target->audioMicrophone, source->audioMicrophone, sizeof(audioMicrophone));
  memcpy(target->microphoneCopy, source->microphoneCopy, sizeof(microphoneCopy));
  memcpy(target->swVersion, source->swVersion, sizeof(swVersion));
  CopyCapabilities(source, target);
}

// Replaces the index too, so a list search finds the record under the new number afterwards.
void IPCChannel::SetBaseInfo(const ChannelBaseInfo* info) {
  if (info == nullptr) return;
  base = *info;
  // A block read from outside may lack terminators; the texts stay bounded.
  base.manufacturer[sizeof(base.manufacturer) - 1] = '\0';
  base.name[sizeof(base.name) - 1] = '\0';
  base.displayName[sizeof(base.displayName) - 1] = '\0';
  base.capabilityText[sizeof(base.capabilityText) - 1] = '\0';
}

void IPCChannel::SetManufacturer(const char* text) { DEVICE_COPY_TEXT(base.manufacturer, text); }
void IPCChannel::SetName(const char* text) { DEVICE_COPY_TEXT(base.name, text); }
void IPCChannel::SetDisplayName(const char* text) { DEVICE_COPY_TEXT(base.displayName, text); }
void IPCChannel::SetCapabilityFlags(const char* text) { DEVICE_COPY_TEXT(base.capabilityText, text); }
void IPCChannel::SetAddParam(const char* text) { DEVICE_COPY_TEXT(addParam, text); }
void IPCChannel::SetAuxText(const char* text) { DEVICE_COPY_TEXT(auxText, text); }

// At most 128 characters of a version are used.
void IPCChannel::SetSwVersion(const char* text) { UtilCopyText(swVersion, 129, text); }

// Keeps the count within msgPushPlan: -3 becomes 0 and 9 becomes 6, so a loop up to it stays
// inside the array.
void IPCChannel::SetMsgPushPlanCount(int32_t n) {
  if (n < 0) n = 0;
  msgPushPlanCount = n > IPC_PLAN_PERIODS ? IPC_PLAN_PERIODS : n;
}

// The old plan is dropped before the list is read, so the argument must not be this channel's own
// uploadPlan. A null list leaves the plan empty.
void IPCChannel::SetCloudStorageUploadPlan(const QZArrayList<QZWPlan_s>* list) {
  uploadPlan.Clear();
  if (list != nullptr) AppendCopies(&uploadPlan, *list, IPC_CHANNEL_UPLOAD_PLAN_DAYS);
}

// The length comes from the destination, so field must be an array, not a pointer, and the
// caller's block must supply at least that many bytes: 72 for coverRegionInfo, 832 for
// mainVideoCapability.
#define COPY_BLOCK(field, block) \
  do {                           \
    if ((block) != nullptr) memcpy(field, block, sizeof(field)); \
  } while (0)

void IPCChannel::SetCoverRegionInfo(const void* block) { COPY_BLOCK(coverRegionInfo, block); }
void IPCChannel::SetMainROIRegion(const IPCRoiInfo* roi) {
  if (roi != nullptr) mainROI = *roi;
}
void IPCChannel::SetMinorROIRegion(const IPCRoiInfo* roi) {
  if (roi != nullptr) minorROI = *roi;
}
void IPCChannel::SetVideoOSDInfo(const void* block) { COPY_BLOCK(osdInfo, block); }
void IPCChannel::SetAuxBlock(const void* block) { COPY_BLOCK(auxBlock, block); }
void IPCChannel::SetMainVideoCapability(const void* block) { COPY_BLOCK(mainVideoCapability, block); }
void IPCChannel::SetMinorVideoCapability(const void* block) { COPY_BLOCK(minorVideoCapability, block); }
void IPCChannel::SetMainStreamInfo(const void* block) { COPY_BLOCK(mainStreamInfo, block); }
void IPCChannel::SetMinorStreamInfo(const void* block) { COPY_BLOCK(minorStreamInfo, block); }
void IPCChannel::SetAudioSpeaker(const void* block) { COPY_BLOCK(audioSpeaker, block); }
void IPCChannel::SetAudioMicrophone(const void* block) { COPY_BLOCK(audioMicrophone, block); }
void IPCChannel::SetMicrophoneCopy(const void* block) { COPY_BLOCK(microphoneCopy, block); }
// The length is that of the destination, so the two arrays must keep equal sizes, 60 bytes each.
void IPCChannel::SaveMicrophoneCopy() { memcpy(microphoneCopy, audioMicrophone, sizeof(microphoneCopy)); }

int32_t IPCChannel::SetFishEyeCapability(const int32_t values[FISH_EYE_SOURCE_VALUES]) {
  return FillFishEyeCapability(values, &caps.fishEyeCapability);
}
