/*
 * Tests a growing array of pointers that owns its items and deletes them when they are removed,
 * cleared or the list itself goes away. A record type that counts its destructor calls shows for
 * each operation whether an item was deleted, kept or handed to the caller. Strings of one-letter
 * names make the order of the items easy to compare. The tests also look at the raw array, where
 * the places from the count up to the capacity must be null.
 */
#include <gtest/gtest.h>

#include "vms-libs/util/qzarraylist.h"

#include <string.h>

#include <string>
#include <vector>

namespace {

// Counts every destroyed Rec, local ones included, and is set back to 0 before each test.
int g_destroyed = 0;

// A record that owns memory and counts its destruction.
struct Rec {
  explicit Rec(const std::string& n) : name(n) {}
  // Copies the contents, so the copy made by AppendCopy shares nothing with its source.
  Rec(const Rec& o) : name(o.name), tags(o.tags) {}
  ~Rec() { g_destroyed++; }
  std::string name;
  std::vector<int32_t> tags;
};

// A record deleted through its virtual destructor, like a download task.
struct TaskBase {
  // The list deletes items through a TaskBase pointer. Without a virtual destructor the counting
  // in Task would not run.
  virtual ~TaskBase() {}
};
struct Task : TaskBase {
  // The counter belongs to the test and must outlive the task, which writes to it when destroyed.
  explicit Task(int* flag) : flag(flag) {}
  ~Task() override { ++*flag; }
  int* flag;
};

// A named list class with a member of its own.
int g_memberDestroyed = 0;
struct Member {
  ~Member() { g_memberDestroyed++; }
};
// Used through a pointer to its base class, to show that deleting the list that way also destroys
// the members added here.
struct RecList : QZArrayList<Rec> {
  Member member;
  int32_t busy = 0;
};

std::string Names(const QZArrayList<Rec>& l) {
  std::string s;
  for (int32_t i = 0; i < l.Count(); i++) s += l.Get(i)->name;
  return s;
}

// Fills a list with one record per letter.
void Fill(QZArrayList<Rec>& l, const char* letters) {
  // The list takes ownership of each new record. A failed ASSERT leaves only this helper, not the
  // test that called it.
  for (const char* p = letters; *p; p++) ASSERT_EQ(0, l.Append(new Rec(std::string(1, *p))));
}

// An unallocated list has both count and capacity 0, so the loop does not run and the answer is
// true.
bool SlotsFromCountAreNull(const QZArrayList<Rec>& l) {
  for (int32_t i = l.count; i < l.capacity; i++)
    if (l.items[i] != nullptr) return false;
  return true;
}

class QZArrayListTest : public ::testing::Test {
 protected:
  void SetUp() override { g_destroyed = 0; }
};

TEST_F(QZArrayListTest, NewListIsUnallocatedAndGrowsByDoubling) {
  QZArrayList<Rec> l;
  EXPECT_EQ(0, l.Count());
  EXPECT_EQ(0, l.capacity);
  EXPECT_FALSE(l.IsValid());
  // With no array yet, the count equals the capacity, so the list is full and empty at once.
  EXPECT_TRUE(l.IsFull());
  EXPECT_TRUE(l.IsEmpty());
  EXPECT_EQ(nullptr, l.GetFirst());
  // The capacity starts at 1 and doubles when an item no longer fits: the third item takes it from
  // 2 to 4, the fourth still fits and the fifth makes it 8.
  const int32_t caps[] = {1, 2, 4, 4, 8};
  std::vector<Rec*> held;
  for (int32_t cap : caps) {
    Rec* r = new Rec("x");
    held.push_back(r);
    ASSERT_EQ(0, l.Append(r));
    EXPECT_EQ(cap, l.capacity);
    EXPECT_TRUE(SlotsFromCountAreNull(l));
  }
  // Records never move on growth.
  for (size_t i = 0; i < held.size(); i++) EXPECT_EQ(held[i], l.Get(static_cast<int32_t>(i)));
}

TEST_F(QZArrayListTest, AddPlacesTheItemAtThePosition) {
  // Positions past the end append and negative ones insert at the front. INT32_MIN is included
  // because arithmetic on it can overflow.
  struct {
    int32_t position;
    const char* result;
  } cases[] = {{0, "XABC"}, {1, "AXBC"}, {2, "ABXC"}, {3, "ABCX"}, {99, "ABCX"}, {-5, "XABC"},
               {INT32_MIN, "XABC"}};
  for (auto& c : cases) {
    QZArrayList<Rec> l;
    Fill(l, "ABC");
    ASSERT_EQ(0, l.Add(c.position, new Rec("X")));
    EXPECT_EQ(c.result, Names(l)) << c.position;
    EXPECT_EQ(4, l.Count());
  }
  // Seven lists with four items each have gone out of scope by now, so 28 records were destroyed,
  // each exactly once.
  EXPECT_EQ(0, g_destroyed - 7 * 4);
}

TEST_F(QZArrayListTest, AddRefusesNullAndIgnoresDuplicates) {
  QZArrayList<Rec> l;
  EXPECT_EQ(-1, l.Add(0, nullptr));
  EXPECT_FALSE(l.IsValid()) << "a refused add changes nothing";
  Fill(l, "ABC");
  Rec* b = l.Get(1);
  // A pointer already in the list is reported as success but not added again. Two entries for one
  // record would lead to deleting it twice.
  for (int32_t pos : {0, 1, 3, -1}) {
    EXPECT_EQ(0, l.Add(pos, b));
    EXPECT_EQ("ABC", Names(l));
  }
  EXPECT_EQ(0, l.InsertAt(0, new Rec("Z")));
  EXPECT_EQ("ZABC", Names(l));
  EXPECT_EQ(0, g_destroyed);
}

TEST_F(QZArrayListTest, RemoveAtAndTakeAt) {
  QZArrayList<Rec> l;
  Fill(l, "ABC");
  EXPECT_EQ(-1, l.RemoveAt(3));
  EXPECT_EQ(-1, l.RemoveAt(-1));
  EXPECT_EQ(0, g_destroyed);
  EXPECT_EQ(0, l.RemoveAt(1));
  EXPECT_EQ(1, g_destroyed);
  EXPECT_EQ("AC", Names(l));
  // The place freed by closing the gap is set to null, and reading outside the count gives null
  // too.
  EXPECT_EQ(nullptr, l.items[2]);
  EXPECT_EQ(nullptr, l.Get(2));
  EXPECT_EQ(nullptr, l.Get(-1));

  // Taking removes the item without deleting it; from here on the caller owns it and must delete
  // it.
  Rec* a = l.TakeAt(0);
  ASSERT_NE(nullptr, a);
  EXPECT_EQ("A", a->name) << "a taken item stays usable";
  EXPECT_EQ("C", Names(l));
  EXPECT_EQ(1, g_destroyed);
  EXPECT_EQ(nullptr, l.TakeAt(1));
  delete a;
}

TEST_F(QZArrayListTest, SwapIndexOfAndNextOccupied) {
  QZArrayList<Rec> l;
  Fill(l, "ABC");
  EXPECT_EQ(-1, l.Swap(0, 3));
  EXPECT_EQ(-1, l.Swap(-1, 0));
  EXPECT_EQ("ABC", Names(l));
  EXPECT_EQ(0, l.Swap(1, 1));
  EXPECT_EQ(0, l.Swap(0, 2));
  EXPECT_EQ("CBA", Names(l));
  EXPECT_EQ(1, l.IndexOf(l.Get(1)));
  Rec other("B");
  EXPECT_EQ(-1, l.IndexOf(&other)) << "pointers, not contents";
  // The search starts after the given position, so -1 means from the beginning, and lower values
  // behave the same.
  EXPECT_EQ(0, l.NextOccupied(-1));
  EXPECT_EQ(2, l.NextOccupied(1));
  EXPECT_EQ(-1, l.NextOccupied(2));
  EXPECT_EQ(0, l.NextOccupied(-7));
  QZArrayList<Rec> empty;
  EXPECT_EQ(-1, empty.IndexOf(&other));
  EXPECT_EQ(-1, empty.NextOccupied(-1));
}

TEST_F(QZArrayListTest, RemoveItemsClosesGapsInOrder) {
  // All positions refer to the list as it was before the call and may be unsorted. Those outside
  // the list are skipped and repeated ones count once: {-1, 1, 1} removes just B. A count of 0
  // does nothing, while a negative count is refused.
  struct {
    std::vector<int32_t> positions;
    int32_t n;
    int32_t rc;
    const char* result;
  } cases[] = {
      {{0, 2}, 2, 0, "BD"},     {{1, 7}, 2, 0, "ACD"},      {{3, 0, 1, 2}, 4, 0, ""}, {{2}, 0, 0, "ABCD"},
      {{2}, -1, -1, "ABCD"},    {{-1, 1, 1}, 3, 0, "ACD"},
  };
  for (auto& c : cases) {
    g_destroyed = 0;
    QZArrayList<Rec> l;
    Fill(l, "ABCD");
    EXPECT_EQ(c.rc, l.RemoveItems(c.positions.data(), c.n));
    EXPECT_EQ(c.result, Names(l));
    // Checked while the list is still alive, so only the removed records have been counted.
    EXPECT_EQ(4 - static_cast<int>(strlen(c.result)), g_destroyed);
    EXPECT_TRUE(SlotsFromCountAreNull(l));
  }
}

TEST_F(QZArrayListTest, ReserveInitReInitRelease) {
  QZArrayList<Rec> l;
  EXPECT_EQ(0, l.Reserve(4));
  EXPECT_EQ(4, l.capacity);
  EXPECT_EQ(0, l.Count());
  EXPECT_TRUE(SlotsFromCountAreNull(l));
  Fill(l, "AB");
  EXPECT_EQ(0, l.Reserve(4));
  // Asking for less than the current capacity is refused, and the items stay.
  EXPECT_EQ(-1, l.Reserve(3));
  EXPECT_EQ("AB", Names(l));

  EXPECT_EQ(-1, l.Init(0));
  EXPECT_EQ("AB", Names(l)) << "Init(0) leaves a filled list untouched";
  // A valid Init on a filled list deletes the old items and starts again with the new capacity.
  EXPECT_EQ(0, l.Init(2));
  EXPECT_EQ(2, g_destroyed);
  EXPECT_EQ(2, l.capacity);
  EXPECT_TRUE(l.IsEmpty());

  Fill(l, "CD");
  // Unlike Init(0), ReInit(0) fails and still deletes the items and the array.
  EXPECT_EQ(-1, l.ReInit(0));
  EXPECT_EQ(4, g_destroyed);
  EXPECT_FALSE(l.IsValid());
  EXPECT_EQ(0, l.capacity);

  Fill(l, "EF");
  // Keeping these pointers is necessary, since Release(false) forgets the items and the test must
  // delete them itself.
  Rec* e = l.Get(0);
  Rec* f = l.Get(1);
  EXPECT_EQ(0, l.Release(false));
  EXPECT_EQ(4, g_destroyed) << "Release(false) deletes nothing";
  EXPECT_EQ(0, l.Count());
  EXPECT_EQ(0, l.capacity);
  delete e;
  delete f;
  Fill(l, "GH");
  EXPECT_EQ(0, l.Release(true));
  // Four records were gone before, two were deleted by hand and two by Release(true).
  EXPECT_EQ(8, g_destroyed);
}

TEST_F(QZArrayListTest, ClearKeepsTheArray) {
  QZArrayList<Rec> l;
  Fill(l, "ABCDE");
  l.Clear();
  EXPECT_EQ(5, g_destroyed);
  EXPECT_TRUE(l.IsValid());
  EXPECT_TRUE(l.IsEmpty());
  // Five items had grown the capacity to 8, and clearing keeps that array for reuse.
  EXPECT_EQ(8, l.capacity);
  Fill(l, "F");
  l.DeleteAll();
  EXPECT_EQ(6, g_destroyed);
}

TEST_F(QZArrayListTest, AppendCopyCopiesTheValue) {
  Rec v("video");
  v.tags = {1, 2, 3};
  QZArrayList<Rec> l;
  ASSERT_EQ(0, l.AppendCopy(v));
  // Changing the source afterwards must not reach the stored copy, which keeps its three tags.
  v.tags.push_back(4);
  ASSERT_EQ(1, l.Count());
  EXPECT_NE(&v, l.Get(0));
  EXPECT_EQ("video", l.Get(0)->name);
  EXPECT_EQ(3u, l.Get(0)->tags.size());

  QZArrayList<int64_t> stamps;
  for (int64_t t : {INT64_MIN, int64_t(0), INT64_MAX}) ASSERT_EQ(0, stamps.AppendCopy(t));
  EXPECT_EQ(INT64_MAX, *stamps.Get(2));
}

TEST_F(QZArrayListTest, OwnershipThroughBasePointerAndVirtualItems) {
  g_memberDestroyed = 0;
  QZArrayList<Rec>* l = new RecList;
  Fill(*l, "ABC");
  delete l;  // the derived class's member and every item go
  EXPECT_EQ(3, g_destroyed);
  EXPECT_EQ(1, g_memberDestroyed);

  int gone = 0;
  {
    QZArrayList<TaskBase> tasks;
    for (int i = 0; i < 3; i++) tasks.Append(new Task(&gone));
    tasks.RemoveAt(0);
    EXPECT_EQ(1, gone);
  }
  // The first task went with RemoveAt, the other two when the list left its scope.
  EXPECT_EQ(3, gone);
}

TEST_F(QZArrayListTest, QuickSortByAKey) {
  QZArrayList<Rec> l;
  Fill(l, "dbeac");
  auto byName = [](const Rec& a, const Rec& b) { return a.name < b.name; };
  // Both bounds are inclusive: positions 1 to 3 hold b, e, a and become a, b, e, while d and c
  // stay at the ends.
  EXPECT_EQ(0, l.QuickSort(1, 3, byName));
  EXPECT_EQ("dabec", Names(l));
  EXPECT_EQ(0, l.QuickSort(0, l.Count() - 1, byName));
  EXPECT_EQ("abcde", Names(l));
  // With five items the last valid position is 4, so 5 is refused.
  EXPECT_EQ(-1, l.QuickSort(0, 5, byName));
}

TEST_F(QZArrayListTest, IteratorWalksAndRemoves) {
  QZArrayList<Rec> l;
  Fill(l, "ABC");
  // The caller owns the iterator and deletes it, as the end of this part does.
  QZArrayListIterator<Rec>* it = l.Iterator();
  ASSERT_NE(nullptr, it);
  it->Remove();  // before the first Next: nothing
  EXPECT_EQ(3, l.Count());
  std::string seen;
  while (it->HasNext()) seen += it->Next()->name;
  EXPECT_EQ("ABC", seen);
  EXPECT_EQ(nullptr, it->Next());
  EXPECT_FALSE(it->HasNext());

  it->Reset();
  EXPECT_EQ("A", it->Next()->name);
  EXPECT_EQ("B", it->Next()->name);
  // Removes and deletes the item returned last, B. The iterator steps back with it, so the
  // following Next gives C and skips nothing.
  it->Remove();
  EXPECT_EQ(1, g_destroyed);
  EXPECT_EQ("AC", Names(l));
  it->Remove();  // a second Remove without Next does nothing
  EXPECT_EQ("AC", Names(l));
  EXPECT_EQ("C", it->Next()->name);
  delete it;

  // A loop of Next and conditional Remove visits every item once.
  QZArrayList<Rec> m;
  Fill(m, "abcdef");
  QZIterator<Rec>* base = m.Iterator();
  std::string visited;
  while (base->HasNext()) {
    Rec* r = base->Next();
    visited += r->name;
    // b and c are neighbours and f is the last item, the places where a wrong step back would skip
    // an item or run past the end.
    if (r->name == "b" || r->name == "c" || r->name == "f") base->Remove();
  }
  delete base;
  EXPECT_EQ("abcdef", visited);
  EXPECT_EQ("ade", Names(m));

  // The plain base iterator acts as one over nothing.
  QZIterator<Rec> none;
  EXPECT_FALSE(none.HasNext());
  EXPECT_EQ(nullptr, none.Next());
}

}  // namespace
