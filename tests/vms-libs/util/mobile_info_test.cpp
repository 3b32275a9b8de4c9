/*
 * Checks a record of codec limits, an audio gain and identity texts, both as a shared default
 * instance and as caller-owned copies. Init fills the numeric blocks with defaults, the setters
 * each replace one block, and the identity calls move the texts alone. The codec getters fill a
 * CodecLimits and also return its minUnsupportedHeight, which the return-value checks rely on.
 */
#include <gtest/gtest.h>

#include "vms-libs/util/mobile_info.h"

#include <string.h>

namespace {

// Compares the fields one by one, so a failure names the limit that differs.
void ExpectLimits(const CodecLimits& c, int32_t s, int32_t mw, int32_t mh, int32_t uw, int32_t uh) {
  EXPECT_EQ(c.supported, s);
  EXPECT_EQ(c.maxSupportedWidth, mw);
  EXPECT_EQ(c.maxSupportedHeight, mh);
  EXPECT_EQ(c.minUnsupportedWidth, uw);
  EXPECT_EQ(c.minUnsupportedHeight, uh);
}

TEST(MobileInfo, DefaultInstanceHoldsDefaultsBeforeAnyReply) {
  // This instance is shared across the process, so the test only reads it; a setter call on it
  // elsewhere would break the defaults expected here.
  MobileInfo* info = MobileInfoGetDefault();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info, MobileInfoGetDefault());
  EXPECT_EQ(MobileInfoGetAudioOutGain(info), 180);
  CodecLimits c;
  EXPECT_EQ(MobileInfoGetH264Dec(info, &c), 10000);
  // The default limits claim support, with no known good size (0) and the first bad size at 10000.
  ExpectLimits(c, 1, 0, 0, 10000, 10000);
  MobileInfoGetSpareCodec(info, &c);
  ExpectLimits(c, 1, 0, 0, 10000, 10000);
  EXPECT_STREQ(info->model, "");
}

TEST(MobileInfo, SettersTouchOnlyTheirBlock) {
  MobileInfo info;
  // The 0x55 fill makes a numeric field that Init forgets show up as garbage instead of a
  // plausible zero.
  memset(&info, 0x55, sizeof info);
  strcpy(info.model, "keep");
  EXPECT_EQ(MobileInfoInit(&info), &info);
  EXPECT_STREQ(info.model, "keep") << "Init leaves the texts";
  CodecLimits h265 = {0, 1920, 1080, 3840, 2160};
  // The setter returns the height at which support ends, 2160 here, the same number its getter
  // would report.
  EXPECT_EQ(MobileInfoSetH265Dec(&info, &h265), 2160);
  CodecLimits c;
  MobileInfoGetH265Dec(&info, &c);
  ExpectLimits(c, 0, 1920, 1080, 3840, 2160);
  MobileInfoGetH264Dec(&info, &c);
  ExpectLimits(c, 1, 0, 0, 10000, 10000);
  MobileInfoGetH264Enc(&info, &c);
  ExpectLimits(c, 1, 0, 0, 10000, 10000);
  MobileInfoGetSpareCodec(&info, &c);
  ExpectLimits(c, 1, 0, 0, 10000, 10000);
  CodecLimits enc = {1, 1280, 720, 1281, 721};
  EXPECT_EQ(MobileInfoSetH264Enc(&info, &enc), 721);
  EXPECT_EQ(MobileInfoGetH264Enc(&info, &c), 721);
  MobileInfoSetAudioOutGain(&info, 90);
  EXPECT_EQ(MobileInfoGetAudioOutGain(&info), 90);
}

TEST(MobileInfo, IdentityTextsCopyInAndOut) {
  MobileInfo info;
  memset(&info, 0, sizeof info);
  MobileInfoInit(&info);
  MobileInfoIdentity id;
  memset(&id, 0, sizeof id);
  strcpy(id.model, "Desktop PC");
  strcpy(id.systemVersion, "6.1");
  MobileInfoCopyIdentity(&id, &info);
  EXPECT_STREQ(info.model, "Desktop PC");
  EXPECT_STREQ(info.systemVersion, "6.1");
  EXPECT_EQ(info.audioOutGain, 180) << "only the texts are copied";
  strcpy(id.model, "Other");
  // The arguments are swapped, yet the text still goes from id to info: the types, not the order,
  // decide the direction.
  MobileInfoCopyIdentity(&info, &id);
  EXPECT_STREQ(info.model, "Other");
  MobileInfoIdentity out;
  // Goes the other way, from the record out to an identity, and returns the destination.
  EXPECT_EQ(MobileInfoCopyHead(&info, &out), &out);
  EXPECT_STREQ(out.model, "Other");
  EXPECT_STREQ(out.systemVersion, "6.1");
}

}  // namespace
