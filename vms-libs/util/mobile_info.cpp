/*
 * Manages MobileInfo records: one static default record that callers share, plus whatever records
 * callers supply. The per-codec setters and getters only choose a block and pass its address to
 * CopyIn or CopyOut, so the null checks for record and limits sit in those two helpers. The
 * identity functions move the two texts and leave the gain and codec blocks alone.
 */
#include "vms-libs/util/mobile_info.h"

#include <stddef.h>
#include <stdlib.h>
#include <string.h>

#include "vms-libs/util/util_result.h"

static_assert(sizeof(MobileInfoIdentity) == 128, "identity head is 128 bytes");
// Two 64-byte texts without padding put the gain at offset 128, so the start of a record has the
// same layout as MobileInfoIdentity.
static_assert(offsetof(MobileInfo, audioOutGain) == 128, "texts lead the record");

namespace {

// Constant-initialised, so it holds the defaults before any constructor of
// another unit can read it.
#define MOBILE_INFO_DEFAULT_LIMITS \
  { 1, 0, 0, MOBILE_INFO_DEFAULT_MIN_UNSUPPORTED, MOBILE_INFO_DEFAULT_MIN_UNSUPPORTED }
// The initialisers are positional (two texts, gain, four codec blocks), so reordering the fields
// of MobileInfo means reordering them here.
MobileInfo g_default = {{0}, {0}, MOBILE_INFO_DEFAULT_AUDIO_OUT_GAIN, MOBILE_INFO_DEFAULT_LIMITS,
                        MOBILE_INFO_DEFAULT_LIMITS, MOBILE_INFO_DEFAULT_LIMITS, MOBILE_INFO_DEFAULT_LIMITS};

const int g_registered = atexit(MobileInfoModuleExit);

int32_t CopyIn(CodecLimits* block, const CodecLimits* limits) {
  if (block == nullptr || limits == nullptr) return UTIL_ERR_FAILED;
  *block = *limits;
  return block->minUnsupportedHeight;
}

int32_t CopyOut(const CodecLimits* block, CodecLimits* limits) {
  if (block == nullptr || limits == nullptr) return UTIL_ERR_FAILED;
  *limits = *block;
  return block->minUnsupportedHeight;
}

}  // namespace

// Hands out the shared record itself, not a copy: a write through the pointer is seen by every
// other holder, and the caller must not free it.
MobileInfo* MobileInfoGetDefault(void) {
  (void)g_registered;
  return &g_default;
}

MobileInfo* MobileInfoInit(MobileInfo* info) {
  if (info == nullptr) return nullptr;
  info->audioOutGain = MOBILE_INFO_DEFAULT_AUDIO_OUT_GAIN;
  // Repeats the values of MOBILE_INFO_DEFAULT_LIMITS; change both together, or initialised records
  // will differ from the static default.
  CodecLimits d = {1, 0, 0, MOBILE_INFO_DEFAULT_MIN_UNSUPPORTED, MOBILE_INFO_DEFAULT_MIN_UNSUPPORTED};
  info->h264Dec = d;
  info->h265Dec = d;
  info->h264Enc = d;
  info->spareCodec = d;
  return info;
}

void MobileInfoCopyIdentity(MobileInfo* info, const MobileInfoIdentity* source) {
  if (info == nullptr || source == nullptr) return;
  // Copies the full 64 bytes, whatever follows the terminator included, and adds no terminator of
  // its own.
  memcpy(info->model, source->model, sizeof(info->model));
  memcpy(info->systemVersion, source->systemVersion, sizeof(info->systemVersion));
}

void MobileInfoCopyIdentity(const MobileInfoIdentity* source, MobileInfo* info) {
  MobileInfoCopyIdentity(info, source);
}

MobileInfoIdentity* MobileInfoCopyHead(const MobileInfo* info, MobileInfoIdentity* destination) {
  // The destination comes back even when nothing was copied, so a non-null result does not prove
  // that info was given.
  if (info == nullptr || destination == nullptr) return destination;
  memcpy(destination->model, info->model, sizeof(destination->model));
  memcpy(destination->systemVersion, info->systemVersion, sizeof(destination->systemVersion));
  return destination;
}

void MobileInfoSetAudioOutGain(MobileInfo* info, int32_t value) {
  if (info != nullptr) info->audioOutGain = value;
}

// A null record reads as 0, which looks the same as a stored gain of 0.
int32_t MobileInfoGetAudioOutGain(const MobileInfo* info) { return info != nullptr ? info->audioOutGain : 0; }

int32_t MobileInfoSetH264Dec(MobileInfo* info, const CodecLimits* limits) {
  // The address of the block is formed only for a real record; a null one reaches CopyIn as a null
  // block and gives UTIL_ERR_FAILED.
  return CopyIn(info ? &info->h264Dec : nullptr, limits);
}
int32_t MobileInfoSetH265Dec(MobileInfo* info, const CodecLimits* limits) {
  return CopyIn(info ? &info->h265Dec : nullptr, limits);
}
int32_t MobileInfoSetH264Enc(MobileInfo* info, const CodecLimits* limits) {
  return CopyIn(info ? &info->h264Enc : nullptr, limits);
}
int32_t MobileInfoSetSpareCodec(MobileInfo* info, const CodecLimits* limits) {
  return CopyIn(info ? &info->spareCodec : nullptr, limits);
}
int32_t MobileInfoGetH264Dec(const MobileInfo* info, CodecLimits* limits) {
  return CopyOut(info ? &info->h264Dec : nullptr, limits);
}
int32_t MobileInfoGetH265Dec(const MobileInfo* info, CodecLimits* limits) {
  return CopyOut(info ? &info->h265Dec : nullptr, limits);
}
int32_t MobileInfoGetH264Enc(const MobileInfo* info, CodecLimits* limits) {
  return CopyOut(info ? &info->h264Enc : nullptr, limits);
}
int32_t MobileInfoGetSpareCodec(const MobileInfo* info, CodecLimits* limits) {
  return CopyOut(info ? &info->spareCodec : nullptr, limits);
}

void MobileInfoModuleInit(void) {}

void MobileInfoModuleExit(void) {}
