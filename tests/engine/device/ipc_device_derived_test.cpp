// Derived values of the device record: the channel list grown to the
// module document's count, hidden channels, list-state masks, disks and their record
// times, and the kind of the weekly record plan.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/device/ipc_device.h"

// A namespace of its own: the folder's tests compile in shared batches.
namespace device_derived_test {

// A record made here is destroyed by a plain delete through the unique_ptr, so it must not be
// appended to a device list, which drops its own reference. The kind is set before anything else
// because the disk queries pick hard disks or storage cards by it.
std::unique_ptr<IPCDEVICE> Device(int32_t kind) {
  std::unique_ptr<IPCDEVICE> d(new IPCDEVICE());
  d->SetDeviceType(kind);
  return d;
}

// Channel ids equal list positions, 0 to n - 1, which the lookups by id below depend on. A failed
// ASSERT returns from this helper only, so the calling test would go on with fewer channels.
void AddChannels(IPCDEVICE* d, int32_t n) {
  for (int32_t i = 0; i < n; i++) {
    IPCChannel* c = new IPCChannel();
    c->SetChannelId(i);
    ASSERT_EQ(0, d->GetChannelList()->Append(c));
  }
}

// ResizeChannelList returns how many channels it added: a count of 8 with 3 present gives 5, and 8
// with 10 present gives 0, because a list longer than the count is never cut.
TEST(IPCDeviceDerivedTest, ChannelListGrowsToTheSpecCount) {
  const struct Case {
    const char* name;
    bool multiSensor;
    int32_t ownMax, commonMax, existing, expected;
  } cases[] = {
      {"recorder of 8 with 3", false, 8, 0, 3, 8},
      {"recorder of 8 with 10", false, 8, 0, 10, 10},
      {"multi-sensor reads the common module document", true, 1, 4, 1, 4},
      {"no count", false, 0, 0, 2, 2},
      {"never past the record's room", false, 100000, 0, 0, IPC_DEVICE_MAX_CHANNELS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = Device(IPC_KIND_RECORDER);
    // The multi-sensor row gives the two module documents different counts, 1 and 4, so ending
    // with 4 channels shows which one was read.
    d->GetOwnModuleSpec()->multi_sensor = c.multiSensor ? 1 : 0;
    d->GetOwnModuleSpec()->max_channels = c.ownMax;
    d->GetCommonModuleSpec()->max_channels = c.commonMax;
    AddChannels(d.get(), c.existing);
    // The name marks the first channel; finding it afterwards shows that growth appends to the
    // list instead of building it anew.
    if (c.existing > 0) d->GetChannelList()->Get(0)->SetName("kept");
    EXPECT_EQ(std::max(0, c.expected - c.existing), d->ResizeChannelList());
    ASSERT_EQ(c.expected, d->GetChannelList()->Count());
    // The added channels must continue the numbering, so each id still equals its position.
    for (int32_t i = 0; i < c.expected; i++) EXPECT_EQ(i, d->GetChannelList()->Get(i)->GetChannelId());
    if (c.existing > 0) { EXPECT_STREQ("kept", d->GetChannelList()->Get(0)->GetName()); }
  }
}

TEST(IPCDeviceDerivedTest, ChannelQueries) {
  auto d = Device(IPC_KIND_RECORDER);
  AddChannels(d.get(), 3);
  // Channel 1 is listed but not added and channel 7 is not listed at all; both answer 0, so a 0
  // does not tell the two apart.
  d->GetChannelList()->Get(2)->SetAdded(1);
  EXPECT_EQ(1, d->IsChannelAdded(2));
  EXPECT_EQ(0, d->IsChannelAdded(1));
  EXPECT_EQ(0, d->IsChannelAdded(7));
  EXPECT_EQ(0, d->GetPanoramaChannelId());
  // The panorama id is 0 on a plain record and becomes 1 once the linkage type is 1 and the first
  // channel carries a linkage word of 5.
  d->SetLinkageSupportType(1);
  d->GetChannelList()->Get(0)->SetLinkageWord(5);
  EXPECT_EQ(1, d->GetPanoramaChannelId());
  // These compare list addresses, not contents. A negative index falls back to the first channel's
  // list, while an index past the last channel gives null.
  EXPECT_EQ(d->GetChannelList()->Get(0)->GetPresetList(), d->GetPresetList(-3));
  EXPECT_EQ(d->GetChannelList()->Get(2)->GetTourList(), d->GetTourList(2));
  EXPECT_EQ(nullptr, d->GetPresetList(3));
  auto empty = Device(IPC_KIND_RECORDER);
  EXPECT_EQ(0, empty->GetPanoramaChannelId());
}

TEST(IPCDeviceDerivedTest, HiddenChannelsAndListWords) {
  auto d = Device(IPC_KIND_RECORDER);
  // The text holds one '0' or '1' per channel in two halves of 256, one half for each kind.
  // Positions 3 and 259 (256 + 3) are the same channel in both halves, so index 3 is hidden for
  // kinds 0 and 1. A negative index, an index past a half or an unknown kind answers 0.
  std::string hidden(IPC_DEVICE_CHANNELS_HIDDEN, '0');
  hidden[3] = '1';
  hidden[259] = '1';
  d->SetChannelsHidden(hidden.c_str());
  const struct {
    int32_t index, kind, expected;
  } rows[] = {{3, 1, 1}, {3, 0, 1}, {4, 0, 0}, {300, 1, 0}, {-1, 1, 0}, {3, 2, 0}, {255, 0, 0}};
  for (const auto& r : rows) EXPECT_EQ(r.expected, d->IsChannelHidden(r.index, r.kind)) << r.index << "/" << r.kind;

  // The value 2 has only bit 1 set, and only kind 1 answers 1; kind 2 has no setting and answers
  // 0.
  d->SetHideInactive(2);
  EXPECT_EQ(0, d->GetHideInactiveFor(0));
  EXPECT_EQ(1, d->GetHideInactiveFor(1));
  EXPECT_EQ(0, d->GetHideInactiveFor(2));

  // A mask matches only when the word holds all of its bits: word 0x2 against the online mask 0xA
  // has one bit of two, so the answer is -1. The offline mask is decisive when both match, as with
  // word 0x3.
  const struct {
    int32_t word, online, offline, expected;
  } masks[] = {
      {0x0, 0x2, 0x1, -1}, {0x2, 0x2, 0x1, 1}, {0x1, 0x2, 0x1, 0}, {0x3, 0x2, 0x1, 0},  // offline wins
      {0x8, 0x2, 0x1, -1}, {0x2, 0xA, 0x5, -1},
  };
  for (const auto& m : masks) {
    d->SetListState(m.word);
    EXPECT_EQ(m.expected, d->GetOnlineByMasks(m.online, m.offline)) << m.word;
  }
  // Either of the two lowest bits, offline or online, means cloud membership. Bit 4 belongs to the
  // next list and does not count.
  for (int32_t word : {1, 2, 3}) {
    d->SetListState(word);
    EXPECT_EQ(1, d->IsInCloudList());
  }
  d->SetListState(4);
  EXPECT_EQ(0, d->IsInCloudList());
}

// A stand-in for the onboarding code check: 23 characters starting "QZ-".
int32_t IsCode(const char* code) { return strlen(code) == 23 && strncmp(code, "QZ-", 3) == 0 ? 0 : -1; }

// The 23 characters are a prefix of 3, an id of 17 and a tail of 3; only the middle 17 come out.
// The checker decides whether the code is accepted, and a missing checker counts as a refusal. A
// refusal also empties the output, so no earlier id stays in it.
TEST(IPCDeviceDerivedTest, QRCodeId) {
  auto d = Device(IPC_KIND_CAMERA);
  char id[IPC_QR_CODE_ID_SIZE] = "x";
  d->SetQRCode("QZ-ABCDEFGHIJKLMNOPQ123");
  EXPECT_EQ(0, d->GetQRCodeId(id, IsCode));
  EXPECT_STREQ("ABCDEFGHIJKLMNOPQ", id);
  EXPECT_EQ(-1, d->GetQRCodeId(id, nullptr));
  EXPECT_STREQ("", id);
  d->SetQRCode("XX-ABCDEFGHIJKLMNOPQ123");
  EXPECT_EQ(-1, d->GetQRCodeId(id, IsCode));
  EXPECT_STREQ("", id);
}

TEST(IPCDeviceDerivedTest, SmallQueries) {
  auto d = Device(IPC_KIND_CAMERA);
  EXPECT_EQ(0, d->IsCommReady());
  // A password is asked for only while the module document is missing and the record holds no
  // password; setting one turns the answer back to 0 although the document is still missing.
  d->GetBasicInfo()->moduleSpecMissing = 1;
  EXPECT_EQ(1, d->NeedsModuleSpecPassword());
  d->SetPassword("pw");
  EXPECT_EQ(0, d->NeedsModuleSpecPassword());
  QZWGreeterFile_s file = {};
  file.id = 9;
  d->GetGreeterFileList()->AppendCopy(file);
  // Id 0 is never free, even though no file uses it; 9 is taken by the file just added.
  EXPECT_EQ(0, d->IsGreeterFileIdFree(0));
  EXPECT_EQ(0, d->IsGreeterFileIdFree(9));
  EXPECT_EQ(1, d->IsGreeterFileIdFree(10));
  // The rows sit on both sides of each step: up to 30 is level 0, 31 to 70 is level 1, and from 71
  // on is level 2. Motion and tamper use the same steps.
  const struct {
    int32_t sensitivity, level;
  } levels[] = {{0, 0}, {30, 0}, {31, 1}, {70, 1}, {71, 2}, {100, 2}};
  for (const auto& l : levels) {
    d->GetMotionDetection()->sensitivity = l.sensitivity;
    d->GetTamperDetection()->sensitivity = l.sensitivity;
    EXPECT_EQ(l.level, d->GetMotionSensitivityLevel()) << l.sensitivity;
    EXPECT_EQ(l.level, d->GetTamperSensitivityLevel()) << l.sensitivity;
  }
}

// Clearing the entry first matters because the disk test fills the same slot several times. The
// video sizes repeat the overall ones, so the expected numbers hold whichever pair a query reads.
void SetDisk(IPCDiskEntry* e, const char* name, int32_t status, const char* freeSpace, const char* total) {
  memset(e, 0, sizeof(*e));
  snprintf(e->diskName, sizeof(e->diskName), "%s", name);
  e->status = status;
  snprintf(e->freeSpace, sizeof(e->freeSpace), "%s", freeSpace);
  snprintf(e->totalSpace, sizeof(e->totalSpace), "%s", total);
  snprintf(e->videoFreeSpace, sizeof(e->videoFreeSpace), "%s", freeSpace);
  snprintf(e->videoTotalSpace, sizeof(e->videoTotalSpace), "%s", total);
}

TEST(IPCDeviceDerivedTest, Disks) {
  auto nvr = Device(IPC_KIND_RECORDER);
  SetDisk(nvr->GetHardDisk(0), "sda", 2, "1G", "4G");
  SetDisk(nvr->GetHardDisk(1), "sdb", 3, "1500M", "2G");
  SetDisk(nvr->GetHardDisk(2), "sdc", 2, "3G", "3G");
  // Three slots are filled but the count is 2, so "sdc" must not be found: the count, not the
  // slot's contents, bounds the lookup.
  nvr->SetHarddiskCount(2);
  EXPECT_EQ(3, nvr->GetHarddiskStatus("sdb"));
  EXPECT_EQ(-1, nvr->GetHarddiskStatus("sdc"));  // past the count
  EXPECT_EQ(-1, nvr->GetHarddiskStatus(nullptr));
  EXPECT_EQ(1, nvr->HasUsedHarddisk());
  // The second argument picks free space (0) or total space (1). Units are powers of 1024: 1G is
  // 1024 x 1024 x 1024 = 1073741824 bytes, and 4G is four times that.
  EXPECT_EQ(1073741824LL, nvr->GetDiskSpace(0, 0));
  EXPECT_EQ(4294967296LL, nvr->GetDiskSpace(0, 1));
  EXPECT_EQ(-1, nvr->GetDiskSpace(2, 0));
  EXPECT_EQ(1, nvr->IsHardDiskSpaceLow(0));
  // Disk 1 counts as low with 1500M free of 2G, about 73 percent, while 3G free of 4G below does
  // not.
  EXPECT_EQ(1, nvr->IsHardDiskSpaceLow(1));
  SetDisk(nvr->GetHardDisk(1), "sdb", 2, "3G", "4G");
  EXPECT_EQ(0, nvr->IsHardDiskSpaceLow(1));
  SetDisk(nvr->GetHardDisk(1), "sdb", 2, "", "4G");
  EXPECT_EQ(0, nvr->IsHardDiskSpaceLow(1));  // an unknown space is not low
  // A camera's storage card; a recorder's disks do not answer for it.
  auto camera = Device(IPC_KIND_CAMERA);
  SetDisk(camera->GetStorage(0), "sd", 2, "512M", "32G");
  camera->SetStorageCount(1);
  EXPECT_EQ(536870912LL, camera->GetDiskSpace(0, 0));
  EXPECT_EQ(-1, camera->GetDiskSpace(1, 0));
  // 512M is less than the 1G that was low on the recorder, yet a camera answers 0: the low-space
  // check does not cover storage cards.
  EXPECT_EQ(0, camera->IsHardDiskSpaceLow(0));
  EXPECT_EQ(0, camera->HasUsedHarddisk());
}

// The largest unit that gives at least 1 is used, so 1e8 kilobits at the same rates is 17.8 hours,
// not 0.7 day. Audio alone is a plain division: 1e9 / 512 is 1953125 seconds, or 22.6 days. With
// video the result is longer than the sum of both rates would give (1e9 / 2560 is 4.5 days,
// against 7.4 expected), so do not recompute these rows from the plain sum.
TEST(IPCDeviceDerivedTest, RecordDurations) {
  auto d = Device(IPC_KIND_CAMERA);
  const IPCDurationUnits local = {"d", "h", "m", "?"};
  const struct Case {
    const char* name;
    int64_t video;
    int32_t audio;
    double kilobits;
    const IPCDurationUnits* units;
    int rc;
    const char* text;
  } cases[] = {
      {"days", 2048, 512, 1e9, nullptr, 0, "7.4day"},
      {"hours", 2048, 512, 1e8, nullptr, 0, "17.8hour"},
      {"minutes", 2048, 512, 1e6, nullptr, 0, "10.7minute"},
      {"the user's units", 2048, 512, 1e9, &local, 0, "7.4d"},
      {"no bit rates", 0, 0, 1e9, nullptr, -1, "--"},
      {"no bit rates, the user's text", 0, 0, 1e9, &local, -1, "?"},
      {"audio only", 0, 512, 1e9, nullptr, 0, "22.6day"},
      {"negative rates", -4096, 512, 1e9, nullptr, -1, "--"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The stream info is read, changed and written back whole, so only the bit rate differs
    // between cases.
    IPCVideoStreamInfo info = d->GetMainStreamInfo();
    info.bitrate = c.video;
    d->SetMainStreamInfo(&info);
    d->SetAudioBitRate(c.audio);
    char out[32];
    EXPECT_EQ(c.rc, d->FormatRecordDuration(out, sizeof(out), c.kilobits, c.units));
    EXPECT_STREQ(c.text, out);
  }
  // The last case left a negative video rate in the record, so working rates must be set again
  // before the checks below.
  IPCVideoStreamInfo info = d->GetMainStreamInfo();
  info.bitrate = 2048;
  d->SetMainStreamInfo(&info);
  d->SetAudioBitRate(512);
  // "7.4day" needs 7 bytes with its terminator. A buffer too small gives an error and an empty
  // text, never a shortened number that could be misread.
  char small[4];
  EXPECT_EQ(-1, d->FormatRecordDuration(small, sizeof(small), 1e9, nullptr));
  EXPECT_STREQ("", small);

  // A disk's free and total space: bytes / 1024 x 8 kilobits.
  SetDisk(d->GetStorage(0), "sd", 2, "1G", "16G");
  d->SetStorageCount(1);
  char out[32];
  // 1G is 1048576 x 8 = 8388608 kilobits, about 1.49 hours at these rates. 16G is sixteen times
  // the unrounded value, hence 23.8 and not 16 x 1.5 = 24.
  ASSERT_EQ(0, d->FormatFreeRecordTime(out, sizeof(out), 0, nullptr));
  EXPECT_STREQ("1.5hour", out);
  ASSERT_EQ(0, d->FormatTotalRecordTime(out, sizeof(out), 0, nullptr));
  EXPECT_STREQ("23.8hour", out);
  // A disk index past the count leaves the text empty, unlike missing bit rates, which give "--".
  EXPECT_EQ(-1, d->FormatFreeRecordTime(out, sizeof(out), 1, nullptr));
  EXPECT_STREQ("", out);
}

// A week of one window per day, with a change made by the case.
IPCRecordPlan Week(int32_t type) {
  IPCRecordPlan plan = {};
  for (DayPlan& day : plan.days) {
    day.count = 1;
    // The values are start hour and minute, end hour and minute, then the record type; 0:00 to
    // 24:00 is the whole day. The remaining windows stay zero.
    day.windows[0] = QZWPlan_s{0, 0, 24, 0, type};
  }
  return plan;
}

TEST(IPCDeviceDerivedTest, RecordPlanKinds) {
  const struct Case {
    const char* name;
    std::function<IPCRecordPlan()> plan;
    int32_t kind;
  } cases[] = {
      {"all-day timing", [] { return Week(1); }, 0},
      {"all-day motion", [] { return Week(2); }, 1},
      {"one day split in two",
       [] {
         // The two windows together still cover the whole day, but a day with more than one window
         // no longer counts as all-day.
         IPCRecordPlan p = Week(1);
         p.days[3].count = 2;
         p.days[3].windows[0] = QZWPlan_s{0, 0, 12, 0, 1};
         p.days[3].windows[1] = QZWPlan_s{12, 0, 24, 0, 1};
         return p;
       },
       2},
      {"motion by windows",
       [] {
         IPCRecordPlan p = Week(2);
         p.days[0].windows[0] = QZWPlan_s{8, 0, 18, 0, 2};
         return p;
       },
       3},
      {"timing and motion",
       [] {
         // Every day is still covered in full; one motion day among timing days is enough for the
         // mixed kind.
         IPCRecordPlan p = Week(1);
         p.days[6].windows[0].planValue = 2;
         return p;
       },
       4},
      {"empty plan", [] { return IPCRecordPlan(); }, 5},
      {"only empty windows",
       [] {
         // A window from 5:00 to 5:00 has no length and is passed over, so this week equals an
         // empty plan.
         IPCRecordPlan p = Week(1);
         for (DayPlan& day : p.days) day.windows[0] = QZWPlan_s{5, 0, 5, 0, 1};
         return p;
       },
       5},
      {"a count past the day's room is read up to it",
       [] {
         // Reading must stop at the end of the windows array. The extra slots are zero and add no
         // time, yet the day no longer has exactly one window, so the kind is 2 and not 0.
         IPCRecordPlan p = Week(1);
         p.days[1].count = 1000;
         return p;
       },
       2},
  };
  for (const Case& c : cases) {
    auto d = Device(IPC_KIND_CAMERA);
    IPCRecordPlan plan = c.plan();
    d->SetRecordPlan(&plan);
    EXPECT_EQ(c.kind, d->GetRecordPlanKind()) << c.name;
  }
}

}  // namespace device_derived_test
