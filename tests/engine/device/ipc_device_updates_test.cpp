// The device record's setters with a rule: share words and their
// channels, hidden channels, clamped regions and plans, the record plan's
// slot count, greeter files by id and version comparisons as numbers.
#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/device/ipc_device.h"

// A namespace of its own: the folder's tests compile in shared batches.
namespace device_updates_test {

// Channel ids equal list positions here, so these tests don't show which of the two a setter looks
// up by.
std::unique_ptr<IPCDEVICE> Device(int32_t kind, int32_t channels) {
  std::unique_ptr<IPCDEVICE> d(new IPCDEVICE());
  d->SetDeviceType(kind);
  for (int32_t i = 0; i < channels; i++) {
    IPCChannel* c = new IPCChannel();
    c->SetChannelId(i);
    d->GetChannelList()->Append(c);
  }
  return d;
}

TEST(IPCDeviceUpdatesTest, ShareWordsAndTheirChannels) {
  auto d = Device(IPC_KIND_RECORDER, 3);
  IPCChannel* ch2 = d->GetChannelList()->Get(2);
  // The second argument names a channel: the value goes into the device's word and into that
  // channel's own mark.
  d->SetSharedOut(1, 2);
  EXPECT_EQ(1, d->GetBasicInfo()->sharedOut);
  EXPECT_EQ(1, ch2->IsSharedOut());
  d->SetSharedOut(0, 2);  // the device's word keeps the bit
  EXPECT_EQ(1, d->GetBasicInfo()->sharedOut);
  EXPECT_EQ(0, ch2->IsSharedOut());
  // Only a call with -1 clears the device's word.
  d->SetSharedOut(0, -1);
  EXPECT_EQ(0, d->GetBasicInfo()->sharedOut);
  // The device's word gathers the bits, 4 | 2 = 6, while channel 1 keeps only the 4 it was given.
  d->SetShareAttr(4, 1);
  d->SetShareAttr(2, 0);
  EXPECT_EQ(6, d->GetBasicInfo()->shareAttr);
  EXPECT_EQ(4, d->GetChannelList()->Get(1)->GetShareAttr());
  d->GetBasicInfo()->shareMode = 7;
  // Unlike the two setters above, a share mode given for a channel leaves the device's own mode at
  // 7.
  d->SetShareMode(5, 0);
  EXPECT_EQ(5, d->GetChannelList()->Get(0)->GetShareMode());
  EXPECT_EQ(7, d->GetBasicInfo()->shareMode);
  d->SetSharePermission(3, 1);
  EXPECT_EQ(3, d->GetChannelList()->Get(1)->GetSharePermission());
  d->SetSharePermission(9, -1);
  EXPECT_EQ(9, d->GetBasicInfo()->sharePermission);
  d->SetSharedOut(8, 10);  // no such channel: the device's word only
  EXPECT_EQ(8, d->GetBasicInfo()->sharedOut);
}

TEST(IPCDeviceUpdatesTest, HiddenChannels) {
  auto d = Device(IPC_KIND_RECORDER, 4);
  // The string has exactly the length of the table, so the setter can fill each mark without
  // reading past the text.
  d->SetChannelsHidden(std::string(IPC_DEVICE_CHANNELS_HIDDEN, '0').c_str());
  // The marks form two halves of 256. Kind 1 uses the first, so position 3 is mark 3; kind 0 uses
  // the second, so position 3 is mark 256 + 3 = 259. Position 256 of kind 1 or -1 of kind 0 would
  // fall into the other half, and is refused along with the unknown kind 2.
  const struct {
    int32_t hidden, position, kind, rc, at;
  } rows[] = {{1, 3, 1, 0, 3}, {1, 3, 0, 0, 259}, {1, 256, 1, -1, -1}, {1, -1, 0, -1, -1}, {1, 2, 2, -1, -1}};
  for (const auto& r : rows) {
    EXPECT_EQ(r.rc, d->SetChannelHidden(r.hidden, r.position, r.kind)) << r.position << "/" << r.kind;
    if (r.at >= 0) { EXPECT_EQ('1', d->GetChannelsHidden()[r.at]); }
  }
  // The refused rows changed nothing.
  EXPECT_EQ(2, std::count(d->GetChannelsHidden(), d->GetChannelsHidden() + IPC_DEVICE_CHANNELS_HIDDEN, '1'));
  EXPECT_EQ(0, d->SetChannelHidden(0, 3, 1));
  EXPECT_EQ('0', d->GetChannelsHidden()[3]);

  // Hiding the inactive channels of list kind 0 hides the ones not added,
  // in the second half, and sets bit 0.
  d->GetChannelList()->Get(1)->SetAdded(1);
  EXPECT_EQ(0, d->SetHideInactiveChannels(1, 0));
  EXPECT_EQ(1, d->GetHideInactive());
  const std::string second(d->GetChannelsHidden() + 256, 4);
  EXPECT_EQ("1011", second);
  EXPECT_EQ(0, d->SetHideInactiveChannels(1, 1));
  // Each list kind has its own bit, so kind 1 adds 2 to the 1 already there.
  EXPECT_EQ(3, d->GetHideInactive());
  EXPECT_EQ(0, d->SetHideInactiveChannels(0, 0));
  EXPECT_EQ(2, d->GetHideInactive());
  // Turning the option off clears the marks of that half, the one set by hand at position 3
  // included, and leaves bit 1 alone.
  EXPECT_EQ("0000", std::string(d->GetChannelsHidden() + 256, 4));
  EXPECT_EQ(-1, d->SetHideInactiveChannels(1, 5));
  EXPECT_EQ(2, d->GetHideInactive());
}

TEST(IPCDeviceUpdatesTest, RegionsAndPlansAreClamped) {
  // Seven regions are more than the four a record holds, and their texts run from r0 to r6 so that
  // a stored text shows which region it came from.
  std::vector<IPCRegionEntry> regions(7);
  for (size_t i = 0; i < regions.size(); i++) {
    memset(&regions[i], 0, sizeof(regions[i]));
    regions[i].id = static_cast<int32_t>(i + 1);
    snprintf(regions[i].texts[0], sizeof(regions[i].texts[0]), "r%u", static_cast<unsigned>(i));
  }
  const struct {
    int32_t count, stored;
  } rows[] = {{7, 4}, {3, 3}, {0, 0}, {-2, 0}};
  for (const auto& r : rows) {
    auto d = Device(IPC_KIND_CAMERA, 0);
    d->SetIntrusionRegions(regions.data(), r.count);
    const DetectionConfig* intrusion = d->GetIntrusionDetection();
    EXPECT_EQ(r.stored, intrusion->regionCount) << r.count;
    for (int32_t i = 0; i < r.stored; i++) {
      EXPECT_EQ(i + 1, intrusion->regions[i].id);
      EXPECT_STREQ("r0", intrusion->regions[i].texts[0]);  // the first region's texts
    }
    // The entry after the last stored one is zero. With four stored there is no such entry, and
    // reading it would leave the array.
    if (r.stored < IPC_DEVICE_REGIONS) { EXPECT_EQ(0, intrusion->regions[r.stored].id); }
  }
  auto d = Device(IPC_KIND_CAMERA, 0);
  // With no regions to read, the stored count is 0, not the 3 that was passed.
  d->SetPeopleRegions(nullptr, 3);
  EXPECT_EQ(0, d->GetPeopleDetection()->regionCount);
  std::vector<IPCLineRegion> lines(6);
  d->SetLineCrossingRegions(lines.data(), 6);
  EXPECT_EQ(4, d->GetLineCrossingDetection()->lineCount);

  // Eight periods against room for six, each field nonzero so that a leftover period can be told
  // from a cleared one.
  std::vector<QZWPlan_s> periods(8, QZWPlan_s{1, 2, 3, 4, 5});
  d->SetAlarmPlan(1, periods.data(), 8);
  EXPECT_EQ(6, d->GetDeviceConfig()->alarmPlanCount);
  EXPECT_EQ(1, d->GetAlarmPlanEnabled());
  d->SetAlarmPlan(0, periods.data(), 2);
  EXPECT_EQ(2, d->GetDeviceConfig()->alarmPlanCount);
  // The first call had filled this period with a start hour of 1. It must be cleared when the plan
  // shrinks to two periods.
  EXPECT_EQ(0, d->GetAlarmPlan()[2].startHour);  // the rest zeroed
  std::vector<IPCWeatherPlan> weather(6);
  d->SetWeatherForecastPlan(weather.data(), 6);
  EXPECT_EQ(4, d->GetDeviceConfig()->weatherForecastPlanCount);
}

TEST(IPCDeviceUpdatesTest, MessagePushPlansGoToTheirChannel) {
  auto nvr = Device(IPC_KIND_RECORDER, 2);
  // The periods of entry i start at i * IPC_PLAN_PERIODS, however many of them are used.
  std::vector<QZWPlan_s> periods(2 * IPC_PLAN_PERIODS, QZWPlan_s{8, 0, 9, 0, 1});
  periods[IPC_PLAN_PERIODS].startHour = 20;  // the second entry's first period
  int32_t enabled[] = {1, 0};
  // Not const, because the setter writes the clamped count back: 9 becomes 6.
  int32_t counts[] = {9, 1};
  // The first entry goes to the channel at position 1, the second, with -1, to the device itself.
  const int32_t positions[] = {1, -1};
  nvr->SetMsgPushPlan(enabled, periods.data(), counts, positions, 2);
  EXPECT_EQ(6, counts[0]);  // clamped in place
  IPCChannel* c = nvr->GetChannelList()->Get(1);
  EXPECT_EQ(6, c->GetMsgPushPlanCount());
  EXPECT_EQ(1, c->GetMsgPushPlanEnabled());
  EXPECT_EQ(1, nvr->GetDeviceConfig()->msgPushPlanCount);
  // Hour 20 proves that the second entry was read from its fixed place. Stepping by the given
  // count of 9 would have missed it.
  EXPECT_EQ(20, nvr->GetDeviceConfig()->msgPushPlan[0].startHour);
  // A camera keeps its plan itself whatever the position.
  auto camera = Device(IPC_KIND_CAMERA, 2);
  int32_t one[] = {3};
  const int32_t at[] = {1};
  camera->SetMsgPushPlan(enabled, periods.data(), one, at, 1);
  EXPECT_EQ(3, camera->GetDeviceConfig()->msgPushPlanCount);
  EXPECT_EQ(0, camera->GetChannelList()->Get(1)->GetMsgPushPlanCount());
}

// The slot count follows the busiest day but is only ever raised: a day with 5 periods lifts 4 to
// 5, while days of 3 leave it at 4.
TEST(IPCDeviceUpdatesTest, RecordPlanRaisesTheSlotCount) {
  const struct {
    int32_t counts[7];
    bool multiSensor;
    int32_t before, after;
  } rows[] = {
      {{2, 5, 0, 0, 0, 0, 1}, false, 4, 5},
      {{3, 3, 3, 3, 3, 3, 3}, false, 4, 4},
      {{2, 5, 0, 0, 0, 0, 1}, true, 4, 5},
  };
  for (const auto& r : rows) {
    auto d = Device(IPC_KIND_CAMERA, 0);
    d->GetOwnModuleSpec()->multi_sensor = r.multiSensor ? 1 : 0;
    // On a multi-sensor camera the limit that is raised lives in the common spec, otherwise in the
    // device's own.
    ModuleSpecInfo* spec = r.multiSensor ? d->GetCommonModuleSpec() : d->GetOwnModuleSpec();
    spec->record_max_slot_cnt = r.before;
    IPCRecordPlan plan = {};
    plan.enabled = 1;
    for (int i = 0; i < 7; i++) plan.days[i].count = r.counts[i];
    d->SetRecordPlan(&plan);
    EXPECT_EQ(r.after, spec->record_max_slot_cnt);
    EXPECT_EQ(0, memcmp(&plan, d->GetRecordPlan(), sizeof(plan)));
  }
}

TEST(IPCDeviceUpdatesTest, SmallRules) {
  auto d = Device(IPC_KIND_CAMERA, 0);
  // A text that is no fraction still takes a slot: "fast" counts towards the 4 but its numerator
  // is stored as 0, so users of the list must expect such an entry.
  const char texts[][20] = {"1/4", "1/2", "1/1", "fast"};
  EXPECT_EQ(4, d->SetPlaybackScaleCapability(texts, 4));
  EXPECT_EQ(4, d->GetScaleCount());
  EXPECT_EQ(4, d->GetScaleCapability()[0].denominator);
  EXPECT_EQ(1, d->GetScaleCapability()[2].numerator);
  EXPECT_EQ(0, d->GetScaleCapability()[3].numerator);
  EXPECT_EQ(0, d->SetPlaybackScaleCapability(texts, -1));
  // Kind 1 goes to word 5 and kind 3 to word 9, the word GetVideoPort reads once the UPnP flag is
  // set.
  d->SetUpnpPort(8080, 1);
  d->SetUpnpPort(9, 2);  // no such kind
  d->SetUpnpPort(18000, 3);  // the third mapping, word 9
  EXPECT_EQ(8080, d->GetSettings()->upnpStatus[5]);
  EXPECT_EQ(18000, d->GetSettings()->upnpStatus[9]);
  // The stored field has the opposite sense: read 0 is kept as missing 1.
  d->SetModuleSpecRead(0);
  EXPECT_EQ(1, d->GetBasicInfo()->moduleSpecMissing);
  d->SetModuleSpecRead(1);
  EXPECT_EQ(0, d->GetBasicInfo()->moduleSpecMissing);
  int32_t image[32];
  // Each value is ten times its index, so a stored value tells which word it came from: 40 is word
  // 4, 140 word 14 and 270 word 27.
  for (int i = 0; i < 32; i++) image[i] = i * 10;
  d->SetWideDynamic(image);
  d->SetImageOptionWords(image);
  EXPECT_EQ(40, d->GetSettings()->wideDynamic[0]);
  EXPECT_EQ(140, d->GetSettings()->wideDynamic[2]);
  EXPECT_EQ(270, d->GetDeviceConfig()->imageOptionWords[1]);
  std::vector<uint8_t> firewall(sizeof(d->GetSettings()->firewall), 0xAB);
  // The list setter starts after these 8 bytes. The source is 0xAB from its first byte, so finding
  // 0x11 at byte 7 and 0xAB at byte 8 marks the exact boundary.
  memset(d->GetSettings()->firewall, 0x11, 8);  // the stored switch words
  d->SetFirewallList(firewall.data());
  EXPECT_EQ(0x11, d->GetFirewall()[7]);
  EXPECT_EQ(0xAB, d->GetFirewall()[8]);
  EXPECT_EQ(0xAB, d->GetFirewall()[firewall.size() - 1]);
  // The 5 reads back as 1, and the switch of the other kind stays 0.
  d->SetFaceGallerySwitch(5, 1);
  EXPECT_EQ(1, d->GetFaceGallerySwitchKind1());
  EXPECT_EQ(0, d->GetFaceGallerySwitchKind0());
}

TEST(IPCDeviceUpdatesTest, GreeterFilesByIdPresetsIncluded) {
  auto d = Device(IPC_KIND_CAMERA, 0);
  QZWGreeterFile_s files[3] = {};
  for (int i = 0; i < 3; i++) {
    files[i].kind = 2;
    files[i].id = 100 + i;
    snprintf(files[i].name, sizeof(files[i].name), "user%d", i);
  }
  files[2].id = 101;  // the same id twice in one reply: the later one wins
  // A preset text gives a name and, after the last underscore, an id: "Welcome_0_1" becomes
  // Welcome with id 1. The repeated text, the one without that form and the null pointer are
  // passed over, leaving two presets.
  const char* presets[] = {"Welcome_0_1", "Goodbye_0_2", "Welcome_0_1", "broken", nullptr};
  // Two files, since id 101 came twice, and two presets make 4.
  EXPECT_EQ(4, d->SetAudioFiles(files, 3, 1, presets, 5));
  QZArrayList<QZWGreeterFile_s>* list = d->GetGreeterFileList();
  std::string ids;
  for (int32_t i = 0; i < list->Count(); i++) ids += std::to_string(list->Get(i)->id) + ",";
  // Files come first in the order of the reply, then the presets. The second file with id 101
  // takes the place of the first, not a new one at the end.
  EXPECT_EQ("100,101,1,2,", ids);
  EXPECT_STREQ("user2", list->Get(1)->name);
  EXPECT_EQ(1, list->Get(2)->kind);
  EXPECT_STREQ("Welcome", list->Get(2)->name);
  // Without replace the reply's files go in by id, nothing is emptied.
  QZWGreeterFile_s renamed = files[0];
  snprintf(renamed.name, sizeof(renamed.name), "renamed");
  // Id 100 is already listed, so its entry is overwritten where it stands, and the presets are
  // found by id and not added again; the count stays 4.
  EXPECT_EQ(4, d->SetAudioFiles(&renamed, 1, 0, presets, 5));
  EXPECT_STREQ("renamed", list->Get(0)->name);
  // Replacing again lists each preset once.
  EXPECT_EQ(4, d->SetAudioFiles(files, 3, 1, presets, 5));
}

// The pointer to a fixed-size row keeps the stride of the spec's table. Texts too long for a row
// are cut, but the number of rows is not checked, so the caller must pass no more versions than
// the table holds.
void SetVersions(char (*list)[MODULE_SPEC_TEXT_SIZE], int32_t* count, const std::vector<std::string>& versions) {
  *count = static_cast<int32_t>(versions.size());
  for (size_t i = 0; i < versions.size(); i++) snprintf(list[i], MODULE_SPEC_TEXT_SIZE, "%s", versions[i].c_str());
}

// The result is 1 if some listed version is newer than the one asked about, 0 if the newest equals
// it, and -1 if each is older or the list is empty. So "1.2" against 1.0, 1.2 and 1.5 gives 1,
// even though it is listed itself.
TEST(IPCDeviceUpdatesTest, VersionsCompareAsNumbers) {
  const struct {
    std::vector<std::string> list;
    const char* version;
    int32_t expected;
  } rows[] = {
      {{"1.0", "1.2", "1.5"}, "1.2", 1},
      {{"1.0", "1.2"}, "1.2", 0},
      {{"1.0"}, "1.2", -1},
      {{"9.0", "10.0"}, "9.5", 1},   // 10.0 is newer than 9.5
      {{"1.10"}, "1.9", 1},          // not 1.10 < 1.9 as text
      {{"1.9"}, "1.10", -1},
      {{"2.0"}, "2.0.0", 0},
      {{"V1.2"}, "v1.2", 0},         // text compared ignoring case
      {{}, "1.0", -1},
  };
  for (const auto& r : rows) {
    auto d = Device(IPC_KIND_CAMERA, 0);
    ModuleSpecInfo* spec = d->GetOwnModuleSpec();
    // The same list goes into three tables because the three comparisons must follow one rule.
    SetVersions(spec->streaming_support_versions, &spec->streaming_count, r.list);
    SetVersions(spec->p2p_support_versions, &spec->p2p_count, r.list);
    SetVersions(spec->relay_support_versions, &spec->relay_count, r.list);
    EXPECT_EQ(r.expected, d->CompareStreamingSupportVersion(r.version)) << r.version;
    EXPECT_EQ(r.expected, d->CompareP2PSupportVersion(r.version)) << r.version;
    EXPECT_EQ(r.expected, d->CompareRelaySupportVersion(r.version)) << r.version;
  }
  auto d = Device(IPC_KIND_CAMERA, 0);
  // The table was left empty, so the answer is still -1; following the count would run off its
  // end.
  d->GetOwnModuleSpec()->streaming_count = 1000;  // a count past the list reads the list only
  EXPECT_EQ(-1, d->CompareStreamingSupportVersion("1.0"));
  // Here one stored text is compared instead of a list: 10.1 is newer than 9.9 as a number, though
  // as text it would sort first.
  snprintf(d->GetOwnModuleSpec()->ssl_cer_version, MODULE_SPEC_TEXT_SIZE, "10.1");
  EXPECT_EQ(1, d->CompareSslCerVersion("9.9"));
  EXPECT_EQ(0, d->CompareSslCerVersion("10.1"));
  EXPECT_EQ(-1, d->CompareSslCerVersion("10.2"));
}

}  // namespace device_updates_test

namespace device_authority_test {

// The label a caller forms: "<n>" or "<n>-<name>" for an added channel.
void Label(char* out, size_t size, int32_t index, const char* name, int32_t added) {
  // The index counts from 0 and the label from 1: index 0 with the name A gives "1-A", and a
  // channel that isn't added gives just its number.
  if (added != 0 && name[0] != '\0') {
    snprintf(out, size, "%d-%s", index + 1, name);
  } else {
    snprintf(out, size, "%d", index + 1);
  }
}

IPCAuthorityData Authority(const char* version, int32_t maxChannels) {
  IPCAuthorityData a;
  memset(&a, 0, sizeof(a));
  snprintf(a.version, sizeof(a.version), "%s", version);
  a.maxChannels = maxChannels;
  a.reonboarding = 1;
  // Three entries are announced but only two are usable. Ids count from 1, so 1 and 3 stand for
  // list positions 0 and 2, and the 0 must be skipped instead of becoming position -1.
  a.addedCount = 3;
  a.channelIds[0] = 1;
  snprintf(a.channelNames[0], IPC_AUTHORITY_NAME_SIZE, "A");
  a.channelIds[1] = 3;
  snprintf(a.channelNames[1], IPC_AUTHORITY_NAME_SIZE, "C");
  a.channelIds[2] = 0;  // not a channel id
  return a;
}

TEST(IPCDeviceAuthorityTest, AddedChannelsByVersion) {
  // Versions below 1.1, or with no number in them, return 1 and create no channels. "1.10" passes
  // because its parts are compared as numbers, and "0.11" fails on its first part.
  const struct {
    const char* version;
    int rc;
    int32_t channels;
  } rows[] = {{"1.0", 1, 0}, {"0.11", 1, 0}, {"x", 1, 0}, {"1.1", 0, 4}, {"1.10", 0, 4}, {"2.0", 0, 4}};
  for (const auto& r : rows) {
    std::unique_ptr<IPCDEVICE> d(new IPCDEVICE());
    d->SetDeviceType(IPC_KIND_RECORDER);
    IPCAuthorityData a = Authority(r.version, 4);
    EXPECT_EQ(r.rc, d->SetAuthorityData(&a, Label)) << r.version;
    ASSERT_EQ(r.channels, d->GetChannelList()->Count()) << r.version;
    if (r.rc != 0) continue;
    EXPECT_EQ(4, d->GetOwnModuleSpec()->max_channels);
    EXPECT_EQ(1, d->GetOwnModuleSpec()->reonboarding);
    std::string names;
    for (int32_t i = 0; i < 4; i++) {
      const IPCChannel* c = d->GetChannelList()->Get(i);
      names += std::to_string(c->IsAdded()) + ":" + c->GetDisplayName() + ";";
    }
    // The list is filled up to the maximum of 4. Positions 1 and 3 have no entry in the data, so
    // they are not added and carry a bare number.
    EXPECT_EQ("1:1-A;0:2;1:3-C;0:4;", names) << r.version;
  }
  std::unique_ptr<IPCDEVICE> camera(new IPCDEVICE());
  IPCAuthorityData a = Authority("1.1", 2);
  // Far more than the name and id arrays hold, so the setter has to stop at their size and not at
  // this count.
  a.addedCount = 1000;  // never read past the record
  EXPECT_EQ(0, camera->SetAuthorityData(&a, Label));
  // The name itself is stored for a camera too; only the display label is left empty.
  EXPECT_STREQ("A", camera->GetChannelList()->Get(0)->GetName());
  EXPECT_STREQ("", camera->GetChannelList()->Get(0)->GetDisplayName());  // a camera's names are not formed
  EXPECT_EQ(-1, camera->SetAuthorityData(nullptr, Label));
}

}  // namespace device_authority_test
