// The rules of the preset, tour and movement tasks: local preset numbers
// and order, removals, the device's preset pages, the pictures a task may
// touch, and degrees into PTZ units.
#include <gtest/gtest.h>

#include "engine/tasks/ptz_gallery/ipc_ptz_preset_rules.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "engine/device/module_spec_info.h"
#include "tests/kit/temp_dir.h"

namespace {

// Appends one preset per id in the given order, which need not be sorted. Each entry is zeroed
// first, so readOnly starts at 0, and its order is the count before the append: ids {1, 2, 4} get
// orders 0, 1, 2.
void Fill(QZArrayList<IPCPRESET_s>* list, std::initializer_list<int32_t> ids) {
  for (int32_t id : ids) {
    IPCPRESET_s p;
    memset(&p, 0, sizeof(p));
    p.id = id;
    p.order = list->Count();
    list->AppendCopy(p);
  }
}

// Writes the list as "id@order" in list position, so one string comparison catches a wrong entry,
// a wrong sequence and an order field that was not renumbered.
std::string Ids(const QZArrayList<IPCPRESET_s>& list) {
  std::string out;
  for (int32_t i = 0; i < list.Count(); ++i)
    out += (i > 0 ? " " : "") + std::to_string(list.Get(i)->id) + "@" + std::to_string(list.Get(i)->order);
  return out;
}

TEST(PtzLocalPresets, TheLowestFreeNumberUpToEight) {
  struct Case {
    std::initializer_list<int32_t> ids;
    int32_t expected;
  };
  // The gap is found by id, whatever the list's sequence: with 8 first and 1 to 6 after it, 7 is
  // still free. An empty list gives 1, and with 1 to 8 all taken the result is -1.
  const Case cases[] = {{{}, 1}, {{1, 2, 4}, 3}, {{2, 3}, 1}, {{1, 2, 3, 4, 5, 6, 7, 8}, -1}, {{8, 1, 2, 3, 4, 5, 6}, 7}};
  for (const Case& c : cases) {
    QZArrayList<IPCPRESET_s> list;
    Fill(&list, c.ids);
    EXPECT_EQ(c.expected, PtzLowestFreeLocalPresetId(&list)) << Ids(list);
  }
}

TEST(PtzLocalPresets, RemovingKeepsTheOrderAndRenumbers) {
  QZArrayList<IPCPRESET_s> list;
  Fill(&list, {1, 2, 3});
  // 7 is not in the list, so it is skipped: the return value counts only what was found, and
  // removed is filled from its front with 2. Preset 3 then moves from order 2 to 1.
  const int32_t ids[] = {7, 2};
  int32_t removed[2] = {0, 0};
  EXPECT_EQ(1, PtzRemovePresets(&list, ids, 2, removed));
  EXPECT_EQ(2, removed[0]);
  EXPECT_EQ("1@0 3@1", Ids(list));
}

TEST(PtzLists, ANewEntryGoesAfterTheSmallerIds) {
  QZArrayList<IPCTOUR_s> tours;
  for (int32_t id : {1, 2, 5}) {
    IPCTOUR_s t;
    memset(&t, 0, sizeof(t));
    t.id = id;
    tours.AppendCopy(t);
  }
  EXPECT_EQ(2, PtzTourInsertPosition(&tours, 3));
  // An id already in the list gets the position of its equal, since only strictly smaller ids go
  // before it.
  EXPECT_EQ(0, PtzTourInsertPosition(&tours, 1));
  QZArrayList<IPCPRESET_s> presets;
  Fill(&presets, {1, 2, 4});
  EXPECT_EQ(3, PtzPresetInsertPosition(&presets, 9));
}

TEST(PtzLists, ReadOnlyPresetsAreDropped) {
  QZArrayList<IPCPRESET_s> list;
  Fill(&list, {1, 2, 3});
  list.Get(1)->readOnly = 1;
  EXPECT_EQ(1, PtzDropReadOnlyPresets(&list));
  EXPECT_EQ("1@0 3@1", Ids(list));
}

// Builds a device page of count consecutive ids from first. A count of 0 gives an empty page.
std::vector<QZWPresetEntry_s> Page(int32_t first, int32_t count) {
  std::vector<QZWPresetEntry_s> page(count);
  for (int32_t i = 0; i < count; ++i) {
    memset(&page[i], 0, sizeof(page[i]));
    page[i].id = first + i;
    snprintf(page[i].name, sizeof(page[i].name), "p%d", first + i);
  }
  return page;
}

TEST(PtzPresetPages, PagesAddUpWithoutRepeatsAndEnd) {
  struct Step {
    int32_t first, count;  // the page the device answers
    int32_t added, nextStart;
    bool done;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    int32_t total;
  };
  // Pages overlap by one id: 1-32 adds 32, 32-63 adds 31 and 63-70 adds 7, which makes 70. A short
  // page ends the paging, and so does a full page that adds nothing; without the second rule a
  // device repeating its page would be asked forever.
  const Case cases[] = {
      {"70 presets in three pages that start at the last id read",
       {{1, 32, 32, 32, false}, {32, 32, 31, 63, false}, {63, 8, 7, 70, true}}, 70},
      {"a device that repeats its page ends the paging", {{1, 32, 32, 32, false}, {1, 32, 0, 32, true}}, 32},
      {"a short first page is the last", {{1, 6, 6, 6, true}}, 6},
      {"an empty page", {{1, 0, 0, 0, true}}, 0},
  };
  for (const Case& c : cases) {
    QZArrayList<IPCPRESET_s> list;
    PtzPresetPager pager;
    for (const Step& s : c.steps) {
      ASSERT_FALSE(pager.done) << c.name;
      std::vector<QZWPresetEntry_s> page = Page(s.first, s.count);
      // The same pager and list go through every step, because the next start and the repeat check
      // depend on the earlier pages.
      EXPECT_EQ(s.added, PtzAddPresetPage(&pager, &list, page.data(), s.count, QZW_PTZ_PAGE_SIZE)) << c.name;
      EXPECT_EQ(s.nextStart, pager.nextStartId) << c.name;
      EXPECT_EQ(s.done, pager.done) << c.name;
    }
    EXPECT_EQ(c.total, list.Count()) << c.name;
    // The pager's read counts entries added, not received: 70 in the first case, though the device
    // sent 72.
    EXPECT_EQ(c.total, pager.read) << c.name;
  }
}

TEST(PtzDegrees, BothEndsAndTheDivisorsSignByThePanAlone) {
  PTZCapabilityInfo cap;
  memset(&cap, 0, sizeof(cap));
  cap.position_pan_range = FloatRange{-170.0f, 170.0f};
  cap.position_tilt_range = FloatRange{-30.0f, 90.0f};
  struct Case {
    int32_t x, y;
    float pan, tilt;
  };
  // A pan to the left takes the minimum of both ranges and divides by
  // -180: tilt +30 is 30 / -180 x -30 = 5; to the right both maxima, +180:
  // tilt +30 of 90 is 15, -30 is -15.
  const Case cases[] = {{-90, 30, -85.0f, 5.0f},
                        {90, 30, 85.0f, 15.0f},
                        {90, -30, 85.0f, -15.0f},
                        {-90, -30, -85.0f, -5.0f},
                        {0, 0, 0.0f, 0.0f},
                        {180, -180, 170.0f, -90.0f}};
  for (const Case& c : cases) {
    // Starting values far outside both ranges make an output that is left unwritten fail, even
    // where 0 is expected.
    float pan = 1e9f, tilt = 1e9f;
    PtzDegreesToUnits(c.x, c.y, &cap, &pan, &tilt);
    EXPECT_FLOAT_EQ(c.pan, pan) << c.x << "," << c.y;
    EXPECT_FLOAT_EQ(c.tilt, tilt) << c.x << "," << c.y;
  }
}

TEST(PtzPresetPictures, OnlyFilesInsideTheFolderOnceResolved) {
  kit::TempDir dir("ptz-pictures");
  const std::string cache = dir.Path() + "/cache";
  const std::string outside = dir.Path() + "/outside.jpg";
  ASSERT_EQ(0, mkdir(cache.c_str(), 0700));
  for (const std::string& f : {cache + "/shot.jpg", outside}) {
    FILE* file = fopen(f.c_str(), "w");
    ASSERT_NE(nullptr, file);
    fclose(file);
  }
  // The link's own path lies in the folder but its target does not, so comparing path text alone
  // would accept it.
  ASSERT_EQ(0, symlink(outside.c_str(), (cache + "/link.jpg").c_str()));
  struct Case {
    std::string path;
    bool inside;
  };
  // The folder itself and a missing file are refused as well, while a "./" step that stays inside
  // is accepted.
  const Case cases[] = {{cache + "/shot.jpg", true},       {cache + "/../outside.jpg", false},
                        {cache + "/link.jpg", false},      {outside, false},
                        {cache + "/missing.jpg", false},   {cache, false},
                        {cache + "/./shot.jpg", true}};
  for (const Case& c : cases) EXPECT_EQ(c.inside, PtzPathInsideFolder(c.path.c_str(), cache.c_str())) << c.path;
  EXPECT_FALSE(PtzPathInsideFolder(nullptr, cache.c_str()));
  char path[IPC_PRESET_PICTURE_PATH_SIZE];
  ASSERT_EQ(0, PtzPresetPicturePath(path, sizeof(path), "/d/preset/", 42, 0, 3));
  EXPECT_STREQ("/d/preset/42_0_3.jpg", path);
  // The full path needs 21 bytes with its terminator. When it does not fit, the buffer is left
  // empty rather than holding a cut-off path that could name something else.
  char small[8];
  EXPECT_EQ(-1, PtzPresetPicturePath(small, sizeof(small), "/d/preset/", 42, 0, 3));
  EXPECT_STREQ("", small);
}

}  // namespace
