// List membership and identity as tables of cases: the state word over
// every list type, the locally-reachable mark, type texts, MAC texts, key
// lookups, and the device and playing lists.
#include <gtest/gtest.h>

#include <memory>

#include "engine/device/ipc_device_list.h"

namespace {

// One row is the list word before the call, the two arguments, and the word expected afterwards.
struct SetCase {
  int32_t word;
  int32_t state;
  int32_t listType;
  int32_t expected;
};

// Each list from 0 to 4 owns two neighbouring bits, offline then online: for list 2 these are 16
// and 32. Setting a state replaces the pair, so word 3 with state 1 on list 0 becomes 2, and -1
// clears the pair. Type 5 accepts only the clearing, which empties the word; other list types and
// unknown states change nothing.
TEST(IPCDeviceIdentityTest, SetListOnlineTable) {
  const SetCase cases[] = {
      {0, 1, 2, 32},      {32, 0, 2, 16},     {16, -1, 2, 0},    {0, 1, 0, 2},
      {2, 0, 0, 1},       {1, 1, 0, 2},       {0, 0, 4, 256},    {0, 1, 4, 512},
      {0x3FF, -1, 3, 0x3FF & ~(64 | 128)},    {5, 2, 0, 5},      // unknown state
      {5, 0, 5, 5},       {0x2AA, -1, 5, 0},  {5, 1, 6, 5},      {5, 1, -1, 5},
      {3, 1, 0, 2},       {3, 0, 0, 1},
  };
  for (const SetCase& c : cases) {
    std::unique_ptr<IPCDEVICE> d(new IPCDEVICE());
    d->SetListState(c.word);
    d->SetListOnline(c.state, c.listType);
    EXPECT_EQ(c.expected, d->GetListState()) << c.word << " " << c.state << " " << c.listType;
  }
}

// The reachable mark is kept apart from the list word, so a row can set it with or without
// membership.
struct QueryCase {
  int32_t word;
  uint8_t reachable;
  int32_t listType;
  int32_t listOnline;
  int32_t inList;
  int32_t online;
};

// With both bits of a list set the queries differ on purpose here: GetListOnline lets offline win
// and gives 0, while IsOnline looks for the online bit and gives 1. For type 5 GetListOnline
// returns the word itself, 8 in the row below, or -1 when it is empty. The reachable mark makes
// IsOnline answer 1 for list 0 even when the record is not in that list.
TEST(IPCDeviceIdentityTest, QueriesOverEveryListTypeAndState) {
  const QueryCase cases[] = {
      // absent, offline, online, both bits, for lists 0 to 4
      {0, 0, 0, -1, 0, 0}, {1, 0, 0, 0, 1, 0}, {2, 0, 0, 1, 1, 1}, {3, 0, 0, 0, 1, 1},
      {0, 0, 1, -1, 0, 0}, {4, 0, 1, 0, 1, 0}, {8, 0, 1, 1, 1, 1}, {12, 0, 1, 0, 1, 1},
      {16, 0, 2, 0, 1, 0}, {32, 0, 2, 1, 1, 1}, {64, 0, 3, 0, 1, 0}, {128, 0, 3, 1, 1, 1},
      {256, 0, 4, 0, 1, 0}, {512, 0, 4, 1, 1, 1}, {2, 0, 1, -1, 0, 0},
      // the locally-reachable mark makes list 0 online, only list 0
      {1, 1, 0, 0, 1, 1}, {0, 1, 0, -1, 0, 1}, {4, 1, 1, 0, 1, 0},
      // list type 5 answers over the whole word; others answer nothing
      {0, 0, 5, -1, 0, 0}, {8, 0, 5, 8, 1, 0}, {8, 0, 6, -1, 0, 0}, {8, 0, -1, -1, 0, 0},
  };
  for (const QueryCase& c : cases) {
    std::unique_ptr<IPCDEVICE> d(new IPCDEVICE());
    d->SetListState(c.word);
    d->SetLocallyReachable(c.reachable);
    EXPECT_EQ(c.listOnline, d->GetListOnline(c.listType)) << c.word << "/" << c.listType;
    EXPECT_EQ(c.inList, d->IsInList(c.listType)) << c.word << "/" << c.listType;
    EXPECT_EQ(c.online, d->IsOnline(c.listType)) << c.word << "/" << c.listType;
  }
}

// Both queries need the cloud pair, offline or online. IsCloudOnlyOnline then fails only if list 1
// or 2 is online (2 + 8, 2 + 32), while IsCloudListOnly fails on mere membership there (2 + 4, 2 +
// 16). List 4 counts for neither, so 2 + 256 gives 1 and 1.
TEST(IPCDeviceIdentityTest, CloudOnlyQueriesAndSharedIn) {
  const int32_t cases[][3] = {
      // word, IsCloudOnlyOnline, IsCloudListOnly
      {2 + 4, 1, 0}, {2 + 8, 0, 0}, {2 + 32, 0, 0}, {2 + 16, 1, 0}, {1, 1, 1}, {2, 1, 1}, {8, 0, 0}, {2 + 256, 1, 1},
  };
  for (const auto& c : cases) {
    std::unique_ptr<IPCDEVICE> d(new IPCDEVICE());
    d->SetListState(c[0]);
    EXPECT_EQ(c[1], d->IsCloudOnlyOnline()) << c[0];
    EXPECT_EQ(c[2], d->IsCloudListOnly()) << c[0];
  }
  std::unique_ptr<IPCDEVICE> d(new IPCDEVICE());
  d->GetBasicInfo()->sharedIn = 1;
  EXPECT_EQ(0, d->IsSharedIn(0));  // not in the cloud list
  // Being listed is enough: the device is offline in the cloud list, and the share mark now
  // counts. It counts for that list alone.
  d->SetListOnline(0, 0);
  EXPECT_EQ(1, d->IsSharedIn(0));
  EXPECT_EQ(0, d->IsSharedIn(1));
}

// A row gives the type text, the code returned, and the kind and subtype that the record then
// holds.
struct TypeCase {
  const char* text;
  int32_t code;
  int32_t kind;
  int32_t subType;
};

// The whole text must match, ignoring case, so "IPC-X" and a trailing space are refused. The code
// alone fixes kind and subtype: code 3 is a recorder kind with subtype 3, and code 4 a camera kind
// with subtype 4. An unknown or null text leaves both at -1.
TEST(IPCDeviceIdentityTest, KindAndSubTypeFromTypeTexts) {
  const TypeCase cases[] = {
      {"RORIR.IPCAM", 0, 0, 0},
      {"rorir.nvr", 1, 1, 1},
      {"Talquin.SurveillanceCamera", 0, 0, 0},
      {"TALQUIN.NETWORKVIDEORECORDER", 1, 1, 1},
      {"CAMERADISPLAYER", 3, 1, 3},
      {"DoorbellCamera", 4, 0, 4},
      {"ACCESSCONTROLDEVICE", 0, 0, 0},
      {"IPC", 0, 0, 0},
      {"ipc", 0, 0, 0},
      {"IPC-X", -1, -1, -1},
      {"RORIR.NVR ", -1, -1, -1},
      {"", -1, -1, -1},
      {nullptr, -1, -1, -1},
  };
  for (const TypeCase& c : cases) {
    std::unique_ptr<IPCDEVICE> d(new IPCDEVICE());
    EXPECT_EQ(c.code, d->SetTypeFromText(c.text)) << (c.text ? c.text : "(null)");
    EXPECT_EQ(c.kind, d->GetDeviceType());
    EXPECT_EQ(c.subType, d->GetSubType());
  }
  // Starting from 9 shows that the outputs are really written, also on failure, where an unknown
  // code sets the kind to -1.
  int32_t kind = 9, sub = 9;
  EXPECT_EQ(0, IPCDeviceSplitTypeCode(&kind, &sub, 2));
  EXPECT_EQ(2, kind);
  EXPECT_EQ(2, sub);
  EXPECT_EQ(-1, IPCDeviceSplitTypeCode(&kind, &sub, 7));
  EXPECT_EQ(-1, kind);
}

// The id is written as six bytes, highest first. Zero and negative ids name no device, so they
// empty the text and do not leave the previous address standing.
TEST(IPCDeviceIdentityTest, MacTextFromDeviceId) {
  std::unique_ptr<IPCDEVICE> d(new IPCDEVICE());
  d->SetMacFromDeviceID(0x0A1B2C3D4E5FLL);
  EXPECT_STREQ("0A-1B-2C-3D-4E-5F", d->GetMac());
  d->SetMacFromDeviceID(0);
  EXPECT_STREQ("", d->GetMac());
  d->SetMac("AA-BB");
  d->SetMacFromDeviceID(-1);
  EXPECT_STREQ("", d->GetMac());
}

TEST(IPCDeviceIdentityTest, DeviceIdFromMacTextIsTheInverseOfTheMacText) {
  const struct {
    const char* text;
    int32_t result;
    int64_t id;
  } cases[] = {
      {"02-0A-0B-00-00-01", 0, 0x020A0B000001LL},  // good
      {"0a-1b-2c-3d-4e-5f", 0, 0x0A1B2C3D4E5FLL},  // lower case
      {"0A:1B:2C:3D:4E:5F", 0, 0x0A1B2C3D4E5FLL},  // colons
      {"FF-FF-FF-FF-FF-FF", 0, 0xFFFFFFFFFFFFLL},
      {"02-0A-0B-00-00", -1, 7},                   // bad length
      {"02-0A-0B-00-00-011", -1, 7},
      {"2-0A-0B-00-00-01", -1, 7},
      {"", -1, 7},
      {"02-0A-0G-00-00-01", -1, 7},                // bad digit
      {"02-0A-0B-00-00-0 ", -1, 7},
      {"02 0A-0B-00-00-01", -1, 7},                // bad separator
      {"00-00-00-00-00-00", -1, 7},                // no device
  };
  for (const auto& c : cases) {
    // The 7 is a marker: a refused text must leave the caller's id as it was.
    int64_t id = 7;
    EXPECT_EQ(c.result, IPCDeviceIdFromMacText(&id, c.text)) << c.text;
    EXPECT_EQ(c.id, id) << c.text;
    if (c.result != 0) continue;
    std::unique_ptr<IPCDEVICE> d(new IPCDEVICE());
    // The way back compares ids, not texts, because lower case and colons are accepted on input
    // but the record writes upper case with dashes.
    d->SetMacFromDeviceID(id);
    int64_t back = 0;
    EXPECT_EQ(0, IPCDeviceIdFromMacText(&back, d->GetMac())) << c.text;
    EXPECT_EQ(id, back) << c.text;
  }
  int64_t id = 7;
  EXPECT_EQ(-1, IPCDeviceIdFromMacText(&id, nullptr));
  EXPECT_EQ(-1, IPCDeviceIdFromMacText(nullptr, "02-0A-0B-00-00-01"));
  EXPECT_EQ(7, id);
}

// The new record's only reference passes to the list that takes it, so callers do not release it.
IPCDEVICE* NewDevice(int64_t id, int32_t word) {
  IPCDEVICE* d = new IPCDEVICE();
  d->SetDeviceID(id);
  d->SetListState(word);
  return d;
}

TEST(IPCDeviceIdentityTest, DeviceKeyLookups) {
  IPCDEVICELIST list;
  EXPECT_EQ(0, list.extra);
  ASSERT_EQ(0, list.Append(NewDevice(100, 4)));  // local, offline
  ASSERT_EQ(0, list.Append(NewDevice(200, 2)));  // cloud, online
  ASSERT_EQ(0, list.Append(NewDevice(100, 2)));  // same id, cloud
  // A key matches by device id and membership in its list. List type 5 accepts a record in
  // whichever list it is, and anyList drops the list condition: id 100 is not in list 2, yet is
  // then found at 0. When several records fit, the lowest index wins.
  struct {
    DeviceKey key;
    bool anyList;
    int32_t index;  // -1: not found
  } cases[] = {
      {{100, 1, -1}, false, 0}, {{100, 0, -1}, false, 2}, {{100, 2, -1}, false, -1}, {{100, 2, -1}, true, 0},
      {{100, 5, 3}, false, 0},  {{200, 0, 0}, false, 1},  {{200, 1, 0}, false, -1}, {{300, 5, -1}, false, -1},
  };
  for (const auto& c : cases) {
    // A failed lookup must not touch the caller's index, so the marker -7 has to survive.
    int32_t index = -7;
    IPCDEVICE* found = list.FindByKey(&index, c.key, c.anyList);
    if (c.index < 0) {
      EXPECT_EQ(nullptr, found) << c.key.deviceId << "/" << c.key.listType;
      EXPECT_EQ(-7, index);
    } else {
      EXPECT_EQ(list.Get(c.index), found) << c.key.deviceId << "/" << c.key.listType;
      EXPECT_EQ(c.index, index);
    }
  }
  // Only the first n records are searched.
  EXPECT_EQ(nullptr, list.FindByKeyIn(nullptr, DeviceKey{100, 0, -1}, 2, false));
  // A limit above the list's length is cut to it, so 99 searches the three records and finds the
  // one at index 2, which a limit of 2 did not reach. The index pointer may be null.
  EXPECT_NE(nullptr, list.FindByKeyIn(nullptr, DeviceKey{100, 0, -1}, 99, false));
}

TEST(IPCDeviceIdentityTest, PlayingAndSiteListsOwnTheirEntries) {
  IPCPLAYINGDEVICEBASICINFOLIST playing;
  IPCPLAYINGDEVICEBASICINFO entry = {};
  entry.deviceId = 5;
  ASSERT_EQ(0, playing.AppendCopy(entry));
  // The same entry goes in twice, and each call stores its own copy, so the count is 2 although
  // the ids are equal.
  ASSERT_EQ(0, playing.AppendCopy(entry));
  EXPECT_EQ(2, playing.Count());
  EXPECT_EQ(5, playing.Get(1)->deviceId);
  playing.Clear();
  EXPECT_EQ(0, playing.Count());
  IPCSITEDEVICELIST sites;
  ASSERT_EQ(0, sites.AppendCopy(QZWDeviceInSite{}));
  EXPECT_EQ(1, sites.Count());
}

}  // namespace
