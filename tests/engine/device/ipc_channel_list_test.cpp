// Channel records and channel lists: lookup, rebuild with and without the
// replace flag, merge, upload plans and the channel id rule.
#include <gtest/gtest.h>

#include "engine/device/ipc_channel_list.h"

#include <stdint.h>
#include <string.h>

#include <new>

namespace {

// Stamps one number, capsTag, into several capability blocks, the ROI record and a preset, so a
// later check can tell from the number which list a block came from. The list keeps the very
// pointer given, so callers may go on changing the returned channel after the append.
IPCChannel* AddChannel(IPCChannelList* list, int32_t index, const char* name, int32_t capsTag) {
  IPCChannel* c = new IPCChannel();
  c->SetChannelId(index);
  c->SetName(name);
  c->SetAdded(1);
  c->GetModuleSpec()->max_channels = capsTag;
  c->GetMotorCapability()->preset = capsTag;
  c->GetAICapability()->family_face_max_num = capsTag;
  c->GetMainROIRegion()->level = capsTag;
  c->SetAddParam("add");
  IPCPRESET_s* p = new IPCPRESET_s();
  p->id = capsTag;
  c->GetPresetList()->Append(p);
  EXPECT_EQ(0, list->Append(c));
  return c;
}

TEST(IPCChannelTest, FreshRecordHasAllPermissionsAndNothingElse) {
  IPCChannel c;
  EXPECT_EQ(-1, c.GetSharePermission());
  EXPECT_EQ(0, c.GetChannelId());
  EXPECT_STREQ("", c.GetName());
  EXPECT_EQ(0, c.GetPresetList()->Count());
  EXPECT_EQ(0, c.GetModuleSpec()->max_channels);
  // The value comes first and the kind second: 7 goes in under kind 1 and 9 under kind 2, and the
  // read with kind 0 finds the 9.
  c.SetGroupAttrA(7, 1);
  c.SetGroupAttrA(9, 2);
  EXPECT_EQ(7, c.GetGroupAttrA(1));
  EXPECT_EQ(9, c.GetGroupAttrA(0));  // any kind other than 1 uses word 1
  // The count is held between 0 and 6 when stored, so 9 reads back as 6 and -2 as 0.
  c.SetMsgPushPlanCount(9);
  EXPECT_EQ(6, c.GetMsgPushPlanCount());
  c.SetMsgPushPlanCount(-2);
  EXPECT_EQ(0, c.GetMsgPushPlanCount());
}

// Reset empties a channel whose every data byte was written, its lists
// included, wherever the record's pages fall.
TEST(IPCChannelTest, ResetEmptiesEveryBlock) {
  // The same record is built at the start of a page, 16 bytes into it and in its middle, so a
  // clearing step that depends on page borders would leave bytes behind in one of the rounds.
  for (size_t shift : {(size_t)0, (size_t)16, (size_t)2048}) {
    alignas(4096) static uint8_t room[4 * 4096];
    IPCChannel* c = new (room + shift) IPCChannel();
    // The span runs from the base info to one past the capabilities block and is overwritten as
    // raw bytes. The lists are filled after that, because they must still work when Reset empties
    // them.
    uint8_t* first = reinterpret_cast<uint8_t*>(c->GetBaseInfo());
    uint8_t* end = reinterpret_cast<uint8_t*>(c->GetCapabilities() + 1);
    memset(first, 0xA5, (size_t)(end - first));
    IPCPRESET_s* p = new IPCPRESET_s();
    c->GetPresetList()->Append(p);
    QZArrayList<QZWPlan_s> plans;
    plans.AppendCopy(QZWPlan_s{1, 0, 0, 0, 0});
    c->SetCloudStorageUploadPlan(&plans);
    c->Reset();
    EXPECT_EQ(-1, c->GetSharePermission()) << shift;
    // A reset permission is -1, whose bytes are not zero. It is checked first and then set to 0,
    // so that the loop below can demand zero from the whole span.
    c->SetSharePermission(0);
    size_t left = 0;
    for (uint8_t* b = first; b < end; b++) left += *b != 0;
    EXPECT_EQ(0u, left) << shift;
    EXPECT_EQ(0, c->GetPresetList()->Count()) << shift;
    EXPECT_EQ(0, c->GetCloudStorageUploadPlan()->Count()) << shift;
    // The record sits in a static buffer, so its destructor is called by hand; delete would try to
    // free memory that new did not allocate.
    c->~IPCChannel();
  }
}

// Ten plans carry the start hours 0 to 9. The first seven are kept, so the last one, at position
// 6, has hour 6. The second call, with one plan, must leave a count of 1, which shows that the
// setter replaces the old plans and does not append to them.
TEST(IPCChannelTest, UploadPlanKeepsSevenDays) {
  QZArrayList<QZWPlan_s> plans;
  for (int i = 0; i < 10; i++) {
    QZWPlan_s p = {i, 0, 0, 0, 0};
    plans.AppendCopy(p);
  }
  IPCChannel c;
  c.SetCloudStorageUploadPlan(&plans);
  ASSERT_EQ(7, c.GetCloudStorageUploadPlan()->Count());
  EXPECT_EQ(6, c.GetCloudStorageUploadPlan()->Get(6)->startHour);
  plans.Clear();
  plans.AppendCopy(QZWPlan_s{3, 0, 0, 0, 0});
  c.SetCloudStorageUploadPlan(&plans);
  EXPECT_EQ(1, c.GetCloudStorageUploadPlan()->Count());
}

// Two channels share id 3, so the pointer comparison shows that the earlier one wins. A channel
// that is present but not added, id 5, and one that is absent, id 9, both answer 0.
TEST(IPCChannelListTest, FindChannelTakesTheFirstMatch) {
  IPCChannelList list;
  EXPECT_EQ(nullptr, list.FindChannel(0));
  IPCChannel* first = AddChannel(&list, 3, "a", 1);
  AddChannel(&list, 3, "b", 2);
  AddChannel(&list, 5, "c", 3)->SetAdded(0);
  EXPECT_EQ(first, list.FindChannel(3));
  EXPECT_EQ(nullptr, list.FindChannel(4));
  EXPECT_EQ(1, list.IsChannelAdded(3));
  EXPECT_EQ(0, list.IsChannelAdded(5));
  EXPECT_EQ(0, list.IsChannelAdded(9));
}

TEST(IPCChannelListTest, RebuildWithoutReplaceKeepsKnownCapabilities) {
  IPCChannelList target, source;
  AddChannel(&target, 0, "old0", 100);
  AddChannel(&target, 2, "old2", 102);
  AddChannel(&source, 0, "new0", 200)->SetOnline(1);
  AddChannel(&source, 1, "new1", 201);

  // The target holds ids 0 and 2 and the source 0 and 1. Afterwards the target follows the
  // source's set: 0 is refreshed, 1 is new and 2 is gone.
  IPCChannelList::Rebuild(&source, &target, 0);
  ASSERT_EQ(2, target.Count());
  IPCChannel* c0 = target.FindChannel(0);
  ASSERT_NE(nullptr, c0);
  EXPECT_STREQ("new0", c0->GetName());
  EXPECT_EQ(1, c0->GetOnline());
  EXPECT_EQ(100, c0->GetModuleSpec()->max_channels);          // kept
  EXPECT_EQ(100, c0->GetMotorCapability()->preset);           // kept
  EXPECT_EQ(100, c0->GetAICapability()->family_face_max_num); // kept
  IPCChannel* c1 = target.FindChannel(1);
  ASSERT_NE(nullptr, c1);
  EXPECT_EQ(201, c1->GetModuleSpec()->max_channels);  // new channel: the source's blocks
  EXPECT_EQ(nullptr, target.FindChannel(2));          // dropped
}

TEST(IPCChannelListTest, RebuildWithReplaceCopiesOnlyTheCopiedFields) {
  IPCChannelList target, source;
  AddChannel(&target, 0, "old", 100);
  AddChannel(&source, 0, "new", 200);
  IPCChannelList::Rebuild(&source, &target, 1);
  ASSERT_EQ(1, target.Count());
  IPCChannel* c = target.Get(0);
  EXPECT_STREQ("new", c->GetName());
  EXPECT_EQ(200, c->GetModuleSpec()->max_channels);
  // Both channels had one preset before the call, so a count of 0 means that the target's old
  // preset is dropped as well.
  EXPECT_EQ(0, c->GetPresetList()->Count());    // presets are not copied
  EXPECT_EQ(0, c->GetMainROIRegion()->level);   // nor the ROI records
  EXPECT_STREQ("", c->GetAddParam());           // nor the add text
  // The copy owns its own records: the source is unchanged and separate.
  EXPECT_NE(source.Get(0), c);
  EXPECT_EQ(1, source.Get(0)->GetPresetList()->Count());
}

TEST(IPCChannelListTest, MergeIntoAddsAndUpdatesCapabilitiesOnly) {
  IPCChannelList target, source;
  AddChannel(&target, 0, "kept", 100)->SetOnline(0);
  AddChannel(&target, 4, "untouched", 104);
  AddChannel(&source, 0, "fresh", 200)->SetOnline(1);
  AddChannel(&source, 1, "added", 201);
  // The target holds ids 0 and 4 and the source 0 and 1, which gives three channels: merging drops
  // nothing, unlike a rebuild.
  IPCChannelList::MergeInto(&source, &target);
  ASSERT_EQ(3, target.Count());
  IPCChannel* c0 = target.FindChannel(0);
  EXPECT_STREQ("kept", c0->GetName());  // base info stays
  EXPECT_EQ(0, c0->GetOnline());
  EXPECT_EQ(200, c0->GetModuleSpec()->max_channels);  // capabilities taken
  // Each side had one preset for channel 0; the count stays 1, so the two lists are not joined.
  EXPECT_EQ(1, c0->GetPresetList()->Count());
  EXPECT_STREQ("added", target.FindChannel(1)->GetName());
  EXPECT_STREQ("untouched", target.FindChannel(4)->GetName());
}

// An index from 0 up becomes itself plus one, and a negative one is returned unchanged. INT32_MAX
// has no successor in 32 bits and gives -1, so INT32_MAX - 1 is the last index with an id of its
// own.
TEST(IPCChannelListTest, ChannelIndexToIdTable) {
  const int32_t cases[][2] = {{0, 1},         {7, 8},   {255, 256}, {-1, -1}, {-5, -5}, {INT32_MAX - 1, INT32_MAX},
                              {INT32_MAX, -1}, {INT32_MIN, INT32_MIN}};
  for (const auto& c : cases) EXPECT_EQ(c[1], ChannelIndexToId(c[0])) << c[0];
}

TEST(IPCChannelListTest, FishEyeSetterFillsTheChannelBlock) {
  IPCChannel c;
  // The values go in as one flat array whose unset entries are 0; the 4 at position 3 comes out as
  // the first top display mode.
  int32_t v[FISH_EYE_SOURCE_VALUES] = {0, 0, 1};
  v[8] = 1;
  v[3] = 4;
  ASSERT_EQ(0, c.SetFishEyeCapability(v));
  EXPECT_EQ(1, c.GetFishEyeCapability()->set_mode0);
  EXPECT_EQ(1, c.GetFishEyeCapability()->top_display_count);
  EXPECT_EQ(4, c.GetFishEyeCapability()->top_display_mode[0]);
}

}  // namespace
