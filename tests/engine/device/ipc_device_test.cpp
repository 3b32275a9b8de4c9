// The device record: defaults, reset, the copy's keep/replace matrix, the
// getters with a rule, region copies, list edits and the request object.
#include <gtest/gtest.h>
#include "engine/comm/qzwcomm.h"

#include "engine/device/ipc_device.h"

#include <string.h>

#include <memory>

#include "engine/comm/qzwcomm_executor.h"
#include "engine/comm/qzwcommhl.h"

namespace {

// A request object with a real engine, counting its destruction.
class CountedComm : public QZWCOMMHL {
 public:
  // The counter belongs to the test and is held by pointer, so it has to outlive the record that
  // destroys this object.
  explicit CountedComm(int* destroyed) : destroyed_(destroyed) { pComm = new QZWCOMMUNICATION(); }
  ~CountedComm() override { ++*destroyed_; }

 private:
  int* destroyed_;
};

// Writes the tag over the first four bytes of a zeroed entry, whatever its type. That suits only
// plain structs of at least four bytes, and it lets the tests tell a source entry from a target
// entry by reading one int32_t. The list takes over the new entries.
template <class T>
void AddEntries(QZArrayList<T>* list, int n, int32_t tag) {
  for (int i = 0; i < n; i++) {
    T* e = new T();
    memcpy(e, &tag, sizeof(tag));
    list->Append(e);
  }
}

// Fills every owned list, a channel with presets, and the kept fields.
void Fill(IPCDEVICE* d, int32_t tag) {
  // Source and target are filled with the same number of entries and differ only in the tag, 1 or
  // 2. After a copy the tag therefore shows whose data is there, and a doubled count shows that
  // entries were appended instead of replaced.
  d->SetDeviceID(0x112233445566LL + tag);
  d->SetAlias(tag == 1 ? "source" : "target");
  d->GetSettings()->greeter.greeterEnabled = tag;
  d->GetSettings()->greeter.greeterPlanMode = tag;
  d->GetSettings()->loadedFlags[3] = tag;
  // Gives 11 for the source and 12 for the target, both different from the default of 1.
  d->GetSettings()->roiRegionCount = 10 + tag;
  d->GetSettings()->dataLoaded = tag;
  // These counts agree with the list lengths added below: two entries in list A and one in list B.
  d->GetSettings()->faceComparison.faceCountA = 2;
  d->GetSettings()->faceComparison.faceCountB = 1;
  d->GetSettings()->display.words6[0] = tag;
  d->SetOfflineTime(tag == 1 ? "2026-01-01" : "old");
  AddEntries(d->GetFaceListA(), 2, tag);
  AddEntries(d->GetFaceListB(), 1, tag);
  AddEntries(d->GetGreeterFileList(), 2, tag);
  AddEntries(d->GetRingToneList(), 2, tag);
  AddEntries(d->GetSaverPictureList(), 1, tag);
  AddEntries(d->GetAudioAlarmClockPlanList(), 3, tag);
  AddEntries(d->GetClientConnectionList(), 2, tag);
  AddEntries(d->GetPtzPlanList(), 2, tag);
  AddEntries(d->GetMultiSensorLinkageList(1), 1, tag);
  AddEntries(d->GetMultiSensorLinkageList(2), 2, tag);
  AddEntries(d->GetChmAddedDeviceList(), 1, tag);
  AddEntries(d->GetChmProbeDeviceList(), 2, tag);
  IPCChannel* c = new IPCChannel();
  c->SetChannelId(0);
  c->SetName(tag == 1 ? "ch-source" : "ch-target");
  // The presets are there so that the copy test can show they are left behind when a channel is
  // copied.
  AddEntries(c->GetPresetList(), 3, tag);
  d->GetChannelList()->Append(c);
}

TEST(IPCDEVICETest, NewRecordDefaults) {
  std::unique_ptr<IPCDEVICE> d(new IPCDEVICE());
  EXPECT_EQ(-1, d->GetDeviceID());
  EXPECT_EQ(80, d->GetHttpPort());
  EXPECT_EQ(-1, d->GetBasicInfo()->sharePermission);
  // The marks are the character '0', not zero bytes, so a zeroed record would fail here.
  EXPECT_EQ(0, memcmp(d->GetChannelsHidden(), std::string(512, '0').data(), 512));
  EXPECT_EQ(1, d->GetOwnModuleSpec()->multi_user);
  EXPECT_EQ(1, d->GetCommonModuleSpec()->multi_user);
  EXPECT_EQ(1, d->GetRoiRegionCount());
  EXPECT_EQ(-1, d->GetAuxWordA());
  EXPECT_EQ(-1, d->GetAuxWordB());
  // The tail words don't share one default: index 2 starts at -1 while index 0 starts at 0.
  EXPECT_EQ(-1, d->GetAuxTail()[2]);
  EXPECT_EQ(0, d->GetAuxTail()[0]);
  EXPECT_EQ(0, d->GetListState());
  EXPECT_STREQ("", d->GetAlias());
  EXPECT_EQ(0, d->GetChannelList()->Count());
  EXPECT_EQ(nullptr, d->GetComm());
  EXPECT_EQ(1, d->GetRefCount());
}

TEST(IPCDEVICETest, ResetEmptiesListsButClientConnectionsAndKeepsPointers) {
  std::unique_ptr<IPCDEVICE> d(new IPCDEVICE());
  Fill(d.get(), 2);
  int destroyed = 0;
  d->SetComm(new CountedComm(&destroyed), 1);
  // An invented address that is only stored and compared, never followed. It shows that Reset
  // leaves this pointer alone.
  QZWCOMMHL* cloud = reinterpret_cast<QZWCOMMHL*>(0x10);
  d->SetCloudComm(cloud);
  d->SetVmsTag(9);
  EXPECT_EQ(0, d->Reset());
  EXPECT_EQ(0, d->GetChannelList()->Count());
  EXPECT_EQ(0, d->GetFaceListA()->Count());
  EXPECT_EQ(0, d->GetRingToneList()->Count());
  EXPECT_EQ(0, d->GetPtzPlanList()->Count());
  EXPECT_EQ(0, d->GetChmProbeDeviceList()->Count());
  EXPECT_EQ(0, d->GetMultiSensorLinkageList(2)->Count());
  // The one filled list here that outlives a reset, with both of its entries.
  EXPECT_EQ(2, d->GetClientConnectionList()->Count());
  EXPECT_NE(nullptr, d->GetComm());
  EXPECT_EQ(cloud, d->GetCloudComm());
  EXPECT_EQ(9, d->GetVmsTag());
  EXPECT_EQ(-1, d->GetDeviceID());
  // Reset keeps the request object alive as well as the pointer to it; ReleaseCommAndReset below
  // is the call that destroys it.
  EXPECT_EQ(0, destroyed);
  // Takes the invented address out before the next call and the destructor, so that neither can
  // meet it.
  d->SetCloudComm(nullptr);
  EXPECT_EQ(0, d->ReleaseCommAndReset());
  EXPECT_EQ(1, destroyed);
  EXPECT_EQ(nullptr, d->GetComm());
}

// The keep/replace matrix of the copy; run under ASan it also shows that
// owned lists are copied, not shared (no double free, no leak).
TEST(IPCDEVICETest, CopyFromKeepsOrReplacesEachPart) {
  std::unique_ptr<IPCDEVICE> source(new IPCDEVICE()), target(new IPCDEVICE());
  Fill(source.get(), 1);
  Fill(target.get(), 2);
  // The copy is expected to return this number, so 7 is chosen to differ from the tags and the
  // list counts.
  source->GetSettings()->audioAlarmClockMaxNum = 7;
  int destroyed = 0;
  target->SetComm(new CountedComm(&destroyed), 1);
  QZWCOMMHL* targetComm = target->GetComm();

  // The argument order is source first, target second; swapped, the checks below would find the
  // target's own values.
  EXPECT_EQ(7, IPCDEVICE::CopyFrom(source.get(), target.get()));

  // Taken from the source.
  EXPECT_STREQ("source", target->GetAlias());
  EXPECT_EQ(source->GetDeviceID(), target->GetDeviceID());
  EXPECT_STREQ("2026-01-01", target->GetOfflineTime());
  EXPECT_EQ(1, target->GetSettings()->greeter.greeterEnabled);
  EXPECT_EQ(1, target->GetSettings()->display.words6[0]);
  // One channel, not two: the target's own channel is dropped before the source's comes in.
  ASSERT_EQ(1, target->GetChannelList()->Count());
  EXPECT_STREQ("ch-source", target->GetChannelList()->Get(0)->GetName());
  // The source's channel has three presets, but its copy starts with none.
  EXPECT_EQ(0, target->GetChannelList()->Get(0)->GetPresetList()->Count());
  // Replaced by copies (never the same entry pointers).
  struct Replaced {
    int32_t count;
    const void* first;
    const void* sourceFirst;
  } replaced[] = {
      {target->GetFaceListA()->Count(), target->GetFaceListA()->Get(0), source->GetFaceListA()->Get(0)},
      {target->GetFaceListB()->Count(), target->GetFaceListB()->Get(0), source->GetFaceListB()->Get(0)},
      {target->GetRingToneList()->Count(), target->GetRingToneList()->Get(0), source->GetRingToneList()->Get(0)},
      {target->GetSaverPictureList()->Count(), target->GetSaverPictureList()->Get(0), source->GetSaverPictureList()->Get(0)},
      {target->GetAudioAlarmClockPlanList()->Count(), target->GetAudioAlarmClockPlanList()->Get(0),
       source->GetAudioAlarmClockPlanList()->Get(0)},
      {target->GetMultiSensorLinkageList(1)->Count(), target->GetMultiSensorLinkageList(1)->Get(0),
       source->GetMultiSensorLinkageList(1)->Get(0)},
      {target->GetMultiSensorLinkageList(2)->Count(), target->GetMultiSensorLinkageList(2)->Get(0),
       source->GetMultiSensorLinkageList(2)->Get(0)},
  };
  // In the order of the rows above: face lists A and B, ring tones, saver pictures, alarm clock
  // plans, then linkage lists 1 and 2.
  const int32_t expectedCounts[] = {2, 1, 2, 1, 3, 1, 2};
  for (size_t i = 0; i < sizeof(replaced) / sizeof(replaced[0]); i++) {
    EXPECT_EQ(expectedCounts[i], replaced[i].count) << "list " << i;
    // A different address with the same leading tag means the entry was duplicated. A shared
    // pointer would be freed twice, once by each record.
    EXPECT_NE(replaced[i].first, replaced[i].sourceFirst) << "list " << i;
    EXPECT_EQ(0, memcmp(replaced[i].first, replaced[i].sourceFirst, sizeof(int32_t))) << "list " << i;
  }
  // Kept by the target.
  EXPECT_EQ(targetComm, target->GetComm());
  EXPECT_EQ(2, target->GetSettings()->dataLoaded);
  // The greeter block is split by the copy: greeterEnabled came from the source above, while
  // greeterPlanMode stays the target's.
  EXPECT_EQ(2, target->GetSettings()->greeter.greeterPlanMode);
  EXPECT_EQ(2, target->GetSettings()->loadedFlags[3]);
  // 10 + 2, the target's own value; the source's would be 11.
  EXPECT_EQ(12, target->GetRoiRegionCount());
  EXPECT_EQ(2, target->GetGreeterFileList()->Count());
  // The count alone proves nothing here, since both records have two greeter files. The tag 2
  // shows that they are the target's.
  EXPECT_EQ(2, *reinterpret_cast<int32_t*>(target->GetGreeterFileList()->Get(0)));
  EXPECT_EQ(2, target->GetClientConnectionList()->Count());
  EXPECT_EQ(2, target->GetPtzPlanList()->Count());
  EXPECT_EQ(1, target->GetChmAddedDeviceList()->Count());
  EXPECT_EQ(2, *reinterpret_cast<int32_t*>(target->GetChmProbeDeviceList()->Get(0)));

  // A second copy gives the same lists, not twice as many.
  IPCDEVICE::CopyFrom(source.get(), target.get());
  // Appending to the lists left by the first copy would give 4 ring tones and 2 pictures.
  EXPECT_EQ(2, target->GetRingToneList()->Count());
  EXPECT_EQ(1, target->GetSaverPictureList()->Count());
  // The source still owns its own entries after the target goes.
  target.reset();
  // The target held on to its request object through both copies and destroys it once, with
  // itself.
  EXPECT_EQ(1, destroyed);
  EXPECT_EQ(2, source->GetRingToneList()->Count());
  // Reads the entry after the target has freed its lists; had the two records shared entries, this
  // would touch freed memory.
  EXPECT_EQ(1, *reinterpret_cast<int32_t*>(source->GetRingToneList()->Get(1)));
}

TEST(IPCDEVICETest, CopyDisplaySettingsAppendsToTheCallersLists) {
  std::unique_ptr<IPCDEVICE> source(new IPCDEVICE());
  Fill(source.get(), 1);
  IPCDisplayWords words;
  QZArrayList<QZWRingTone_s> tones;
  QZArrayList<QZWSaverPicInfo_s> pictures;
  // One entry with tag 5 is already there, so the two ring tones of the source must make three.
  AddEntries(&tones, 1, 5);
  IPCDEVICE::CopyDisplaySettings(source.get(), &words, &tones, &pictures);
  ASSERT_EQ(3, tones.Count());
  EXPECT_EQ(5, tones.Get(0)->id);  // the caller's entry stays first
  // The last of the source's two tones, at index 2 behind the caller's own entry.
  EXPECT_EQ(1, tones.Get(2)->id);
  EXPECT_EQ(1, pictures.Count());
  EXPECT_EQ(1, words.words6[0]);
}

TEST(IPCDEVICETest, GettersWithARule) {
  std::unique_ptr<IPCDEVICE> d(new IPCDEVICE());
  // Voice-call mode on a doorbell swaps 0 and 1.
  d->GetBasicInfo()->voiceCallMode = 0;
  // Sub type 4 turns the swap on: the stored 0 reads as 1, and the stored 1 as 0.
  d->SetSubType(4);
  EXPECT_EQ(1, d->GetVoiceCallMode());
  d->GetBasicInfo()->voiceCallMode = 1;
  EXPECT_EQ(0, d->GetVoiceCallMode());
  // The setter swaps too, so 1 is stored as 0 and a set followed by a get returns what was set.
  d->SetVoiceCallMode(1);
  EXPECT_EQ(0, d->GetBasicInfo()->voiceCallMode);
  // With another sub type the stored 0 is returned as it is.
  d->SetSubType(0);
  EXPECT_EQ(0, d->GetVoiceCallMode());
  // Video port: the UPnP port only when the flag says so.
  d->SetVideoPort(554);
  // Word 9 of the UPnP block holds the outside video port. Writing it changes nothing until the
  // flag is set.
  d->GetSettings()->upnpStatus[9] = 10554;
  EXPECT_EQ(554, d->GetVideoPort());
  d->SetUpnpVideoPortFlag(1);
  EXPECT_EQ(10554, d->GetVideoPort());
  // Event alarm records lie in the order of kinds 0, 1, 3, 4, 2.
  IPCDeviceDetections* det = d->GetDetections();
  // Kind 2 lies last, at index 4, which moves kinds 3 and 4 one place forward. Indexing the array
  // by kind would return the wrong record for kinds 2, 3 and 4.
  EXPECT_EQ(&det->eventAlarms[4], d->GetEventAlarmInfo(2));
  EXPECT_EQ(&det->eventAlarms[2], d->GetEventAlarmInfo(3));
  EXPECT_EQ(&det->eventAlarms[0], d->GetEventAlarmInfo(0));
  EXPECT_EQ(nullptr, d->GetEventAlarmInfo(5));
  EXPECT_EQ(nullptr, d->GetEventAlarmInfo(-1));
  // Cry sensitivity levels.
  const int32_t cry[][2] = {{0, 0}, {33, 0}, {34, 1}, {66, 1}, {67, 2}, {100, 2}};
  // Both edges of each level: 0 to 33 gives 0, 34 to 66 gives 1, 67 to 100 gives 2.
  for (const auto& c : cry) {
    d->GetCryDetection()->alarm.sensitivity = c[0];
    EXPECT_EQ(c[1], d->GetCrySensitivityLevel()) << c[0];
  }
  // Video share mode.
  EXPECT_EQ(0, d->GetVideoShareMode());
  // video_share alone gives mode 3; once device_share is nonzero its own value is returned
  // instead, here 5.
  d->GetOwnModuleSpec()->video_share = 1;
  EXPECT_EQ(3, d->GetVideoShareMode());
  d->GetOwnModuleSpec()->device_share = 5;
  EXPECT_EQ(5, d->GetVideoShareMode());
  // Arming schedule maximum.
  EXPECT_EQ(6, d->GetArmingScheduleMaxNum(-1));
  d->GetOwnModuleSpec()->arming_schedule_max_num = 4;
  EXPECT_EQ(4, d->GetArmingScheduleMaxNum(0));
  // From here the maximum is looked up on the channel, so the device's own 4 no longer counts, and
  // a channel that doesn't exist gives the fallback of 6.
  d->GetOwnModuleSpec()->multi_sensor = 1;
  EXPECT_EQ(6, d->GetArmingScheduleMaxNum(3));  // no such channel
  IPCChannel* c = new IPCChannel();
  c->SetChannelId(3);
  c->GetModuleSpec()->arming_schedule_max_num = 2;
  d->GetChannelList()->Append(c);
  EXPECT_EQ(2, d->GetArmingScheduleMaxNum(3));
  // An id finds the channel's own spec, -1 the common spec, and an unknown id null, which a caller
  // must check for.
  EXPECT_EQ(c->GetModuleSpec(), d->GetModuleSpec(3));
  EXPECT_EQ(d->GetCommonModuleSpec(), d->GetModuleSpec(-1));
  EXPECT_EQ(nullptr, d->GetModuleSpec(9));
  // A maximum in the common spec wins over the channel's own: 8 is returned, not 2.
  d->GetCommonModuleSpec()->arming_schedule_max_num = 8;
  EXPECT_EQ(8, d->GetArmingScheduleMaxNum(3));
  // Display name: a single camera answers with its alias.
  c->SetDisplayName("Front");
  d->SetAlias("Cam");
  // The lookup goes by channel id. Channel 3 sits at position 0 of the list, so a lookup by
  // position would find nothing.
  EXPECT_STREQ("Front", d->GetChannelDisplayName(3));
  EXPECT_EQ(nullptr, d->GetChannelDisplayName(4));
  d->GetOwnModuleSpec()->multi_sensor = 0;
  EXPECT_STREQ("Cam", d->GetChannelDisplayName(3));
  // Share permission: by list position; nothing there passes only no bits.
  EXPECT_TRUE(d->HasSharePermission(8, -1));
  EXPECT_TRUE(d->HasSharePermission(0, 5));
  EXPECT_FALSE(d->HasSharePermission(1, 5));
  c->SetSharePermission(DEVICE_SHARE_PREVIEW);
  // Position 0 is the channel with id 3. Each requested bit has to be granted, so asking for
  // preview and motor together fails when only preview is.
  EXPECT_TRUE(d->HasSharePermission(DEVICE_SHARE_PREVIEW, 0));
  EXPECT_FALSE(d->HasSharePermission(DEVICE_SHARE_PREVIEW | DEVICE_SHARE_MOTOR, 0));
  c->SetAdded(1);
  EXPECT_EQ(1, d->CountAddedChannels());
}

TEST(IPCDEVICETest, AreaRegionsBecomeBoundingRectangles) {
  std::unique_ptr<IPCDEVICE> d(new IPCDEVICE());
  DetectionConfig* intrusion = d->GetIntrusionDetection();
  IPCRegionEntry& r = intrusion->regions[0];
  // The corners are (10,20), (50,5), (30,40) and (5,25), in no regular order. Their smallest and
  // largest x are 5 and 50, and their smallest and largest y are 5 and 40.
  r = IPCRegionEntry{7, 10, 20, 50, 5, 30, 40, 5, 25, 60, 3, 99, {"a", "b", "c"}, {1, 2}};
  // The caller's array has room for IPC_DEVICE_REGIONS entries, so trusting a count of 9 would
  // write past its end.
  intrusion->regionCount = 9;  // more than the record holds: capped at 4
  IPCRegionEntry out[IPC_DEVICE_REGIONS];
  d->CopyIntrusionRegions(out);
  EXPECT_EQ(7, out[0].id);
  const int32_t points[] = {out[0].x1, out[0].y1, out[0].x2, out[0].y2, out[0].x3, out[0].y3, out[0].x4, out[0].y4};
  // The rectangle's corners in order: (5,5), (50,5), (50,40), (5,40).
  const int32_t expected[] = {5, 5, 50, 5, 50, 40, 5, 40};
  for (int i = 0; i < 8; i++) EXPECT_EQ(expected[i], points[i]) << i;
  EXPECT_EQ(60, out[0].sensitivity);
  EXPECT_EQ(3, out[0].threshold);
  // The stored 99 is not passed on, though the texts and the tail words are.
  EXPECT_EQ(0, out[0].reserved);
  EXPECT_STREQ("c", out[0].texts[2]);
  EXPECT_EQ(2, out[0].tail[1]);
  intrusion->regionCount = 1;
  // Fills the output with junk so that the zeros checked below must have been written by the call.
  memset(out, 0x5A, sizeof(out));
  // For a fish-eye camera the third corner comes back as 0 instead of 50, while the sensitivity is
  // still copied.
  d->GetOwnModuleSpec()->fish_eye = 1;
  d->CopyIntrusionRegions(out);
  EXPECT_EQ(0, out[0].x3);
  EXPECT_EQ(60, out[0].sensitivity);
  EXPECT_EQ(0, out[1].id);  // past the count: zero
}

TEST(IPCDEVICETest, AudioAlarmClockPlanEdits) {
  std::unique_ptr<IPCDEVICE> d(new IPCDEVICE());
  auto add = [&](int32_t id) {
    QZWAudioAlarmClockPlan_s* p = new QZWAudioAlarmClockPlan_s();
    p->planNumber = id;
    d->AddAudioAlarmClockPlan(p);
  };
  add(3);
  add(7);
  // Each number is compared with the plan at the same position, not searched for. Position 0 holds
  // plan 3, so 7 deletes nothing although plan 7 is in the list.
  const int32_t notAtPosition[] = {7};
  d->DeleteAudioAlarmClockPlans(notAtPosition, 1);
  EXPECT_EQ(2, d->GetAudioAlarmClockPlanList()->Count());
  // 3 matches the plan at position 0 and removes it; 9 matches nothing and does no harm.
  const int32_t first[] = {3, 9};
  d->DeleteAudioAlarmClockPlans(first, 2);
  ASSERT_EQ(1, d->GetAudioAlarmClockPlanList()->Count());
  EXPECT_EQ(7, d->GetAudioAlarmClockPlanList()->Get(0)->planNumber);
  // The change lives on the stack, so its contents are copied into the plan with the same number
  // and the list doesn't take the pointer.
  QZWAudioAlarmClockPlan_s change = {};
  change.planNumber = 7;
  change.enabled = 1;
  d->ModifyAudioAlarmClockPlan(&change);
  EXPECT_EQ(1, d->GetAudioAlarmClockPlanList()->Get(0)->enabled);
  // A null plan is not appended, and null numbers are not read even with a count of 3.
  d->AddAudioAlarmClockPlan(nullptr);
  d->DeleteAudioAlarmClockPlans(nullptr, 3);
  EXPECT_EQ(1, d->GetAudioAlarmClockPlanList()->Count());
}

TEST(IPCDEVICETest, DestroyingARecordUnregistersItsEngine) {
  // Declared before the record, so that it is still alive when the record's destructor unregisters
  // the engine.
  QZWCOMMEXECUTOR executor;
  ASSERT_EQ(0, executor.SetMaxComm(2));
  int destroyed = 0;
  {
    std::unique_ptr<IPCDEVICE> d(new IPCDEVICE());
    CountedComm* comm = new CountedComm(&destroyed);
    // The executor keeps a bare pointer to the engine. If the record freed the engine without
    // clearing the slot, the executor would be left with a dangling pointer.
    ASSERT_EQ(0, executor.RegisterComm(comm->GetComm()));
    d->SetCommExecutor(&executor);
    d->SetComm(comm, 1);
    // Releasing the old object before storing the new one would destroy the very object being set.
    d->SetComm(comm, 1);  // the object already held: nothing happens
    EXPECT_EQ(0, destroyed);
  }
  EXPECT_EQ(1, destroyed);
  EXPECT_EQ(nullptr, executor.GetComms()[0]);
}

TEST(IPCDEVICETest, ClearShareStateResetsDeviceAndChannels) {
  std::unique_ptr<IPCDEVICE> d(new IPCDEVICE());
  IPCDeviceBasicInfo* b = d->GetBasicInfo();
  b->sharedIn = b->sharedOut = 1;
  b->sharePermission = 3;
  d->SetShareOwnerInfo("owner");
  IPCChannel* c = new IPCChannel();
  c->SetSharedIn(1);
  c->SetSharedOut(1);
  c->SetSharePermission(1);
  d->GetChannelList()->Append(c);
  EXPECT_EQ(0, d->ClearShareState());
  // Cleared permissions go back to -1, the default of a new record, not to 0.
  EXPECT_EQ(-1, b->sharePermission);
  EXPECT_EQ(0, b->sharedIn);
  EXPECT_STREQ("", d->GetShareOwnerInfo());
  EXPECT_EQ(0, c->IsSharedIn());
  EXPECT_EQ(1, c->IsSharedOut());  // the channels' shared-out marks stay
  EXPECT_EQ(-1, c->GetSharePermission());
}

}  // namespace
