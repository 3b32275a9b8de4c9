// What the client can decode and encode, as the log service's "mobileInfo"
// reply describes it, with the client's model and system-version texts.
// One program-wide default instance; no lock (it is written by the log
// service's reply parser and read by the engine's threads in turn).
#pragma once
#include <stdint.h>

typedef struct CodecLimits {
  int32_t supported;            // 1 when the codec is usable
  int32_t maxSupportedWidth;    // largest picture that works
  int32_t maxSupportedHeight;
  int32_t minUnsupportedWidth;  // smallest picture that does not
  int32_t minUnsupportedHeight;
} CodecLimits;

// The identity texts, as they lie at the head of MobileInfo.
typedef struct MobileInfoIdentity {
  char model[64];
  char systemVersion[64];
} MobileInfoIdentity;

typedef struct MobileInfo {
  char model[64];
  char systemVersion[64];
  int32_t audioOutGain;
  CodecLimits h264Dec;
  CodecLimits h265Dec;
  CodecLimits h264Enc;
  CodecLimits spareCodec;  // no reply key fills it
} MobileInfo;

#define MOBILE_INFO_DEFAULT_AUDIO_OUT_GAIN 180
#define MOBILE_INFO_DEFAULT_MIN_UNSUPPORTED 10000

MobileInfo* MobileInfoGetDefault(void);
// Defaults: gain 180; each codec supported, 0 x 0 maximum, 10000 x 10000
// minimum unsupported. The texts are left as they are. Returns info.
MobileInfo* MobileInfoInit(MobileInfo* info);
// Copies the two texts (128 bytes) from source into the record. Both
// argument orders are accepted.
void MobileInfoCopyIdentity(MobileInfo* info, const MobileInfoIdentity* source);
void MobileInfoCopyIdentity(const MobileInfoIdentity* source, MobileInfo* info);
// Copies the record's two texts to destination; returns destination.
MobileInfoIdentity* MobileInfoCopyHead(const MobileInfo* info, MobileInfoIdentity* destination);

void MobileInfoSetAudioOutGain(MobileInfo* info, int32_t value);
int32_t MobileInfoGetAudioOutGain(const MobileInfo* info);

// Setters copy the block in, getters copy it out; each returns the block's
// minUnsupportedHeight.
int32_t MobileInfoSetH264Dec(MobileInfo* info, const CodecLimits* limits);
int32_t MobileInfoSetH265Dec(MobileInfo* info, const CodecLimits* limits);
int32_t MobileInfoSetH264Enc(MobileInfo* info, const CodecLimits* limits);
int32_t MobileInfoSetSpareCodec(MobileInfo* info, const CodecLimits* limits);
int32_t MobileInfoGetH264Dec(const MobileInfo* info, CodecLimits* limits);
int32_t MobileInfoGetH265Dec(const MobileInfo* info, CodecLimits* limits);
int32_t MobileInfoGetH264Enc(const MobileInfo* info, CodecLimits* limits);
int32_t MobileInfoGetSpareCodec(const MobileInfo* info, CodecLimits* limits);

// Module hooks with nothing to do; the second runs at program exit.
void MobileInfoModuleInit(void);
void MobileInfoModuleExit(void);
