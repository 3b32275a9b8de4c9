// The share lists over an app context with its device lists: conversion of
// cloud share records (owner shares take the listed device's values),
// replacement and removal, the look-ups and groupings, weekly periods and
// the request numbers.
#include <gtest/gtest.h>

#include "tests/engine/context/share_list_kit.h"

#include <string.h>

#include <string>
#include <vector>

#include "engine/context/friend_list_context.h"
#include "engine/device/ipc_channel.h"
#include "platform/plat_clock.h"

namespace {

// GoogleTest builds a new fixture for each test, so every test here starts with a new app context
// and no shares left by another.
class ShareRecords : public slkit::ShareListFixture {};

// Converts one intimate and one social record in the received form, then a record whose text
// fields have no terminator. No device is listed, so the device values in the results can only
// come from the records.
TEST_F(ShareRecords, ConversionOfIntimateAndSocialRecords) {
  QZWShareInfo_s r = slkit::Record("S1", "CLD-1");
  const char* permissions[] = {"preview", "msg", "bogus", "motor"};
  // The unknown word "bogus" adds no bit and does not stop the conversion: "motor" after it still
  // counts.
  for (int i = 0; i < 4; i++) strcpy(r.intimate.permissions[i], permissions[i]);
  r.intimate.permissionCount = 4;
  // The text holds start hour and minute, end hour and minute, then the day mask in decimal. For i
  // = 6 it is "06000900-64": 06:00 to 09:00 with mask 1 << 6. Nine are written so that the last
  // two go past the limit of seven.
  for (int i = 0; i < 9; i++) snprintf(r.intimate.periods[i], QZW_SHARE_TEXT_BYTES, "0%d000900-%d", i, 1 << (i % 7));
  r.intimate.periodCount = 9;
  QZWShareInfo_s social = slkit::Record("S2", "CLD-1", IPC_SHARE_SOCIAL);
  strcpy(social.social.password, "pw");
  strcpy(social.social.platforms[0], "weibo");
  strcpy(social.social.platforms[1], "wechat");
  social.social.platformCount = 2;
  // Year, month, day, hour and minute without separators, split below into 2026, 12, 31, 23 and
  // 59.
  strcpy(social.social.datetime, "202612312359");
  // The received form takes the device's values from the record.
  strcpy(social.alias, "Porch");
  social.deviceMac = 0x1234;
  strcpy(social.deviceType, "RORIR.NVR");
  social.isOnline = 1;

  IPCShareInfo a, b;
  ASSERT_EQ(shares->ConvertShare(&a, &r, 0), 0);
  EXPECT_STREQ(a.shareId, "S1");
  EXPECT_EQ(a.createdTime, 1700000000123LL);
  EXPECT_EQ(a.channel, 2);
  EXPECT_EQ(a.seqNum, 5);
  EXPECT_EQ(a.permission, IPC_SHARE_PERMIT_PREVIEW | IPC_SHARE_PERMIT_MSG | IPC_SHARE_PERMIT_MOTOR);
  ASSERT_EQ(a.periodCount, IPC_SHARE_MAX_PERIODS);  // the first seven
  EXPECT_EQ(a.periods[6].w[IPC_PERIOD_START_HOUR], 6);
  EXPECT_EQ(a.periods[6].w[IPC_PERIOD_END_HOUR], 9);
  EXPECT_EQ(a.periods[6].w[IPC_PERIOD_DAY_MASK], 64);
  EXPECT_STREQ(a.sharer, "sharer@example.test");
  ASSERT_EQ(shares->ConvertShare(&b, &social, 0), 0);
  EXPECT_STREQ(b.password, "pw");
  EXPECT_EQ(b.platforms, IPC_SHARE_PLATFORM_WEIBO | IPC_SHARE_PLATFORM_WECHAT);
  int32_t expiry[5] = {2026, 12, 31, 23, 59};
  for (int i = 0; i < 5; i++) EXPECT_EQ(b.expiry[i], expiry[i]) << i;
  EXPECT_STREQ(b.alias, "Porch");
  EXPECT_EQ(b.deviceId, 0x1234);
  EXPECT_EQ(b.deviceKind, 1);
  EXPECT_EQ(b.online, 1);

  // A record whose texts fill their fields is cut, never over-read.
  QZWShareInfo_s full = slkit::Record("S3", "CLD-1");
  // The fill leaves no zero byte in either field, so the conversion has to stop at the field's
  // size. The id loses its last character to the terminator, while the name survives whole because
  // its target field is larger.
  memset(full.shareId, 'i', sizeof(full.shareId));
  memset(full.name, 'n', sizeof(full.name));
  IPCShareInfo c;
  ASSERT_EQ(shares->ConvertShare(&c, &full, 0), 0);
  EXPECT_EQ(strlen(c.shareId), sizeof(c.shareId) - 1);
  EXPECT_EQ(strlen(c.shareName), sizeof(full.name));  // a full field, no terminator of its own
}

TEST_F(ShareRecords, OwnerSharesTakeTheListedDevice) {
  // The record made below carries no alias, device number or type, so the values checked
  // afterwards must come from this listed device, matched by its cloud id.
  AddDevice(0x77, "CLD-7", 1, "Recorder");
  QZWShareInfo_s r = slkit::Record("S1", "CLD-7");
  ASSERT_EQ(shares->SetShareList(&r, 1, 1), 0);
  const IPCShareInfo* s = shares->FindShareById("S1", 1);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->deviceId, 0x77);
  EXPECT_EQ(s->deviceKind, 1);
  EXPECT_STREQ(s->alias, "Recorder");
  // The last argument picks the list, 1 for owner and 0 for received. Filling one leaves the other
  // untouched.
  EXPECT_EQ(shares->FindShareById("S1", 0), nullptr);
  EXPECT_EQ(shares->SetShareList(nullptr, 1, 1), -1);
}

TEST_F(ShareRecords, SameShareIdTwiceLeavesTheLaterOne) {
  // The later S1 takes the place of the first, so the order becomes S1 with device C, then S2.
  QZWShareInfo_s r[3] = {slkit::Record("S1", "A"), slkit::Record("S2", "B"), slkit::Record("S1", "C")};
  ASSERT_EQ(shares->SetShareList(r, 3, 0), 0);
  QZArrayList<IPCShareInfo>* list = shares->GetShareList(0);
  ASSERT_EQ(list->Count(), 2);
  EXPECT_STREQ(list->Get(0)->shareId, "S1");
  EXPECT_STREQ(list->Get(0)->cloudDeviceId, "C");
  // Merging appends, an empty id is left out.
  QZWShareInfo_s more[2] = {slkit::Record("S1", "D"), slkit::Record("", "E")};
  // Unlike setting the list, merging does not drop a repeated id: S1 with device D joins the two
  // entries already there, which makes three.
  ASSERT_EQ(shares->MergeShareList(more, 2, 0), 0);
  EXPECT_EQ(list->Count(), 3);
}

// Fills both lists with the same four shares and then thins them differently, so the later
// look-ups show which list each method works on.
TEST_F(ShareRecords, RemovalAndLookUps) {
  QZWShareInfo_s r[4] = {slkit::Record("S1", "A"), slkit::Record("S2", "B"), slkit::Record("S3", "C"),
                        slkit::Record("S4", "D")};
  strcpy(r[1].sharerUserName, "other@example.test");
  r[3].type = IPC_SHARE_SOCIAL;
  ASSERT_EQ(shares->SetShareList(r, 4, 0), 0);
  ASSERT_EQ(shares->SetShareList(r, 4, 1), 0);
  // An id given twice removes one entry; the rest keep their order.
  ASSERT_EQ(shares->RemoveShares({"S2", "S2", "S9"}, 0), 0);
  QZArrayList<IPCShareInfo>* received = shares->GetShareList(0);
  ASSERT_EQ(received->Count(), 3);
  EXPECT_STREQ(received->Get(1)->shareId, "S3");

  // The owner list loses the intimate shares of one sharer (not the social one).
  ASSERT_EQ(shares->FindSharesOfAccount("sharer@example.test"), 0);
  QZArrayList<IPCShareInfo>* owned = shares->GetShareList(1);
  ASSERT_EQ(owned->Count(), 2);
  EXPECT_STREQ(owned->Get(0)->shareId, "S2");
  EXPECT_STREQ(owned->Get(1)->shareId, "S4");

  // S3, the share of device C, has just left the owner list, so this hit must come from the
  // received list. Channel 2 is the sub-device that the helper gives each record.
  EXPECT_NE(shares->FindOwnerShare("C", 2), nullptr);
  EXPECT_EQ(shares->FindOwnerShare("C", 3), nullptr);
  // The records carry no device number, so one is set by hand on S3 to give the look-ups by device
  // id something to find.
  received->Get(1)->deviceId = 99;
  EXPECT_STREQ(shares->FindReceivedShare(99, 2)->shareId, "S3");
  char id[IPC_SHARE_TEXT_SIZE] = "";
  int32_t seq = 0;
  ASSERT_EQ(shares->GetReceivedShareId(id, sizeof(id), &seq, 99, 2), 0);
  EXPECT_STREQ(id, "S3");
  EXPECT_EQ(seq, 5);
  EXPECT_EQ(shares->GetReceivedShareId(id, sizeof(id), &seq, 98, 2), -1);
  EXPECT_EQ(shares->GetReceivedShareId(nullptr, 8, &seq, 99, 2), -1);
  ASSERT_EQ(shares->SetShareState("S3", 11), 0);
  // The value returned is the state stored just before, not a position: the received list holds
  // only three entries.
  EXPECT_EQ(shares->GetShareIndex(&seq, "S3"), 11);
  EXPECT_EQ(shares->SetShareState("S9", 1), -1);
  ASSERT_EQ(shares->SetIntimateShareEnabled("S2", 0), 0);
  EXPECT_EQ(shares->FindShareById("S2", 1)->enable, 0);
  EXPECT_EQ(shares->SetIntimateShareEnabled("S4", 0), -1);  // a social share
}

TEST_F(ShareRecords, CollectionsAndGroupings) {
  QZWShareInfo_s r[3] = {slkit::Record("S1", "A"), slkit::Record("S2", "A"), slkit::Record("S3", "B")};
  strcpy(r[2].sharerUserName, "a@example.test");
  strcpy(r[2].subDevice, "1");
  ASSERT_EQ(shares->SetShareList(r, 3, 1), 0);
  // None of these cloud ids is a listed device, so the ids that the groupings use as keys are set
  // by hand: 10 for S1 and S2, 20 for S3.
  for (int32_t i = 0; i < 3; i++) shares->GetShareList(1)->Get(i)->deviceId = i < 2 ? 10 : 20;
  // Starting with four empty entries shows that collecting replaces the vector's content;
  // appending would give six.
  std::vector<IPCShareInfo> out(4);
  ASSERT_EQ(shares->CollectSharesOfDevice(&out, 10, 2, 1), 0);
  EXPECT_EQ(out.size(), 2u);
  // The result follows the order of the ids asked for, not that of the list, and the unknown S7 is
  // skipped without an error.
  ASSERT_EQ(shares->CollectSharesById(&out, {"S3", "S1", "S7"}, 1), 0);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_STREQ(out[0].shareId, "S3");
  ASSERT_EQ(shares->CollectSharesOfSharer(&out, "sharer@example.test"), 0);
  EXPECT_EQ(out.size(), 2u);
  IPCOwnerShareMap byDevice;
  ASSERT_EQ(shares->ToOwnerShareVector(&byDevice), 0);
  EXPECT_EQ(byDevice.size(), 2u);
  // The key pairs device id and channel: (10, 2) holds S1 and S2, while S3 sits alone under (20,
  // 1).
  EXPECT_EQ(byDevice[std::make_pair(int64_t{10}, 2)].size(), 2u);
  IPCSharerShareMap bySharer;
  ASSERT_EQ(shares->ToSharerShareVector(&bySharer), 0);
  ASSERT_EQ(bySharer.size(), 2u);
  EXPECT_EQ(bySharer.begin()->first, "a@example.test");  // byte-wise order

  ASSERT_EQ(ctx.GetFriendListContext()->AddFriend("sharer@example.test", "Sam"), 0);
  // The friend's alias reaches the shares of that sharer. The sharer of S3 is no friend, so its
  // alias stays empty.
  ASSERT_EQ(shares->ExportSharersToFriends(), 0);
  EXPECT_STREQ(shares->FindShareById("S1", 1)->sharerAlias, "Sam");
  EXPECT_STREQ(shares->FindShareById("S3", 1)->sharerAlias, "");
}

TEST(SharePeriods, WeeklyPeriodsAcrossMidnight) {
  const int32_t kMonday = 0, kTuesday = 1, kSunday = 6;
  IPCSharePeriod night{{1, 22, 0, 6, 0}};    // Monday only, 22:00 to 06:00
  IPCSharePeriod day{{0x7f, 9, 0, 17, 30}};  // every day
  // A period past midnight belongs to the day it starts on. Tuesday 05:59 is minute 359, before
  // the end at 360, and counts through Monday's bit; minute 360 is already outside. Monday 03:00
  // would need Sunday's bit, which mask 1 lacks.
  struct Case {
    const IPCSharePeriod* period;
    int32_t weekday;
    int32_t minute;
    int32_t running;
  } cases[] = {
      {&night, kTuesday, 5 * 60 + 59, 1}, {&night, kTuesday, 6 * 60, 0}, {&night, kMonday, 22 * 60, 1},
      {&night, kMonday, 21 * 60 + 59, 0}, {&night, kMonday, 3 * 60, 0},  {&night, kSunday, 23 * 60, 0},
      {&day, kSunday, 9 * 60, 1},         {&day, kSunday, 17 * 60 + 30, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ShareListContext::IsInSharePeriodAt(*c.period, c.weekday, c.minute), c.running)
        << c.weekday << " " << c.minute;
  // ShareAllowsNow reads the current time, so only a period covering every day and hour gives the
  // same answer whenever the test runs.
  IPCShareInfo always;
  always.periodCount = 1;
  always.periods[0] = IPCSharePeriod{{0x7f, 0, 0, 0, 0}};  // start equals end: the whole day
  EXPECT_EQ(ShareListContext::ShareAllowsNow(&always), 1);
  // Having no periods means no access, not unlimited access.
  IPCShareInfo none;
  EXPECT_EQ(ShareListContext::ShareAllowsNow(&none), 0);
}

TEST(ShareRequestIds, SequenceInTheTopByteOfTheLowWord) {
  // The clock stands still between the two calls, so the high words must match and only the
  // sequence can differ.
  PlatClockSetManual(1);
  int64_t a = ShareListContext::MakeShareRequestId();
  int64_t b = ShareListContext::MakeShareRequestId();
  PlatClockSetManual(0);
  EXPECT_EQ(a >> 32, b >> 32);
  // Unsigned subtraction keeps the step right when the sequence byte wraps: from 0xFF to 0x00 the
  // difference is still 1 << 24.
  EXPECT_EQ(static_cast<uint32_t>(b) - static_cast<uint32_t>(a), 1u << 24);
}

}  // namespace
