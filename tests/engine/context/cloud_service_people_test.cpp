// The cloud-service context's visitors, rings and voices: merges by key in
// place, copy-outs, the watched flags and comments of listed visitors, rings
// removed wherever they stand and the text beside one, voices upserted by
// file id, the two voice-entry lists, the visit alarm and the clean-up.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/context/cloud_service_context.h"

namespace cloudservicepeople {

// Value-initialising the record leaves every field that is not set here at zero, so two visitors
// built alike differ only by id, comment and flag. The id and comment must fit their arrays with
// the terminator, as strcpy checks no length.
QZWVisitor_s Visitor(const char* id, const char* comment = "", int32_t watched = 0) {
  QZWVisitor_s v{};
  strcpy(v.visitorId, id);
  strcpy(v.comment, comment);
  v.isWatched = watched;
  return v;
}

// Joins the visitors as id:comment pairs in list order, so one string comparison checks members,
// positions and comments together. A visitor without a comment still keeps its colon, as in "a:",
// and an empty list gives an empty string.
std::string Ids(const std::vector<QZWVisitor_s>& list) {
  std::string ids;
  for (const QZWVisitor_s& v : list) ids += std::string(ids.empty() ? "" : ",") + v.visitorId + ":" + v.comment;
  return ids;
}

// Only the stamp is set; the extra text starts empty, so any text read back later came from the
// context.
QZWRingLog_s Ring(int64_t stamp) {
  QZWRingLog_s r{};
  r.timestamp = stamp;
  return r;
}

QZWCloudVoice_s Voice(const char* id, const char* url) {
  QZWCloudVoice_s v{};
  strcpy(v.fileId, id);
  strcpy(v.voiceUrl, url);
  return v;
}

// Both visitor lists merge alike: a known id in place, a new one at the end,
// clear first.
TEST(CloudServicePeople, VisitorListsMergeByIdInPlace) {
  // Pointers to members let one body run against both lists. They name exact signatures, so
  // changing the parameters of either list's merge or copy stops this table from compiling.
  typedef int32_t (CloudServiceContext::*Merge)(const QZWVisitor_s*, int32_t, int32_t);
  typedef int32_t (CloudServiceContext::*Copy)(std::vector<QZWVisitor_s>*);
  const struct Case {
    const char* name;
    Merge merge;
    Copy copy;
  } cases[] = {
      {"visitors", &CloudServiceContext::MergeVisitorList, &CloudServiceContext::CopyVisitorList},
      {"history visitors", &CloudServiceContext::MergeHistoryVisitorList, &CloudServiceContext::CopyHistoryVisitorList},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CloudServiceContext ctx;
    const QZWVisitor_s page1[] = {Visitor("a", "1"), Visitor("b", "1"), Visitor("c", "1")};
    ASSERT_EQ(0, (ctx.*c.merge)(page1, 3, 0));
    const QZWVisitor_s page2[] = {Visitor("b", "2"), Visitor("d", "2")};
    ASSERT_EQ(0, (ctx.*c.merge)(page2, 2, 0));
    std::vector<QZWVisitor_s> out;
    ASSERT_EQ(0, (ctx.*c.copy)(&out));
    // b is rewritten at its old second place and d goes to the end: a,b,c merged with b,d gives
    // a,b,c,d, with comment 2 on b and d alone.
    EXPECT_EQ("a:1,b:2,c:1,d:2", Ids(out));
    // Null visitors store nothing but a clear still empties.
    EXPECT_EQ(0, (ctx.*c.merge)(nullptr, 3, 0));
    // The clear flag is set here, yet a negative count is refused before anything is emptied: the
    // four visitors are still there below.
    EXPECT_EQ(-1, (ctx.*c.merge)(page1, -1, 1));
    // Emptied first so that the size checked next counts this copy alone.
    out.clear();
    (ctx.*c.copy)(&out);
    EXPECT_EQ(4u, out.size());
    EXPECT_EQ(0, (ctx.*c.merge)(nullptr, 0, 1));
    out.clear();
    (ctx.*c.copy)(&out);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(-1, (ctx.*c.copy)(nullptr));
  }
}

TEST(CloudServicePeople, ListedVisitorsTakeTheirFlagsAndComments) {
  CloudServiceContext ctx;
  const QZWVisitor_s page[] = {Visitor("a"), Visitor("b"), Visitor("c")};
  ASSERT_EQ(0, ctx.MergeVisitorList(page, 3, 1));
  // The ids run in another order than the list and include a null and an unknown one. Neither
  // stops the call or makes it fail: c before them and a after them both end up watched.
  const char* watched[] = {"c", nullptr, "zz", "a"};
  EXPECT_EQ(0, ctx.SetVisitorsWatched(1, watched, 4));
  EXPECT_EQ(-1, ctx.SetVisitorsWatched(1, nullptr, 1));
  // Ten characters more than the whole field holds. The call still succeeds, and the comment is
  // cut to one byte less than the field, which leaves room for the terminator.
  const std::string longComment(QZW_VISITOR_COMMENT_BYTES + 10, 'x');
  EXPECT_EQ(0, ctx.ModifyVisitorComment("b", longComment.c_str()));
  // b stays unwatched because its id was not among those given. For zz only the result counts,
  // since the loop skips the other columns when the lookup is expected to fail.
  const struct Case {
    const char* id;
    int32_t result, watched;
    size_t commentLength;
  } cases[] = {{"a", 0, 1, 0}, {"b", 0, 0, QZW_VISITOR_COMMENT_BYTES - 1}, {"c", 0, 1, 0}, {"zz", -1, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    QZWVisitor_s v = Visitor("none");
    ASSERT_EQ(c.result, ctx.GetVisitor(c.id, &v));
    if (c.result != 0) continue;
    EXPECT_EQ(c.watched, v.isWatched);
    EXPECT_EQ(c.commentLength, strlen(v.comment));
  }
  EXPECT_EQ(-1, ctx.ModifyVisitorComment("zz", "x"));
  EXPECT_EQ(-1, ctx.ModifyVisitorComment(nullptr, "x"));
  EXPECT_EQ(-1, ctx.ModifyVisitorComment("a", nullptr));
  EXPECT_EQ(-1, ctx.GetVisitor(nullptr, nullptr));
  // The current visitor: null is ignored.
  QZWVisitor_s one = Visitor("v-1", "hello");
  EXPECT_EQ(0, ctx.SetVisitorInfo(&one));
  EXPECT_EQ(0, ctx.SetVisitorInfo(nullptr));
  EXPECT_STREQ("hello", ctx.GetVisitorInfo().comment);
}

// Types 0 and 1 each have a list of their own, so filling type 1 leaves type 0 readable but empty,
// while type 2 is refused both on storing and on reading.
TEST(CloudServicePeople, ListsOfATypeRefuseAThirdType) {
  CloudServiceContext ctx;
  const QZWVisitor_s page[] = {Visitor("a")};
  EXPECT_EQ(-1, ctx.SetVisitorListForType(2, page, 1, 1));
  EXPECT_EQ(0, ctx.SetVisitorListForType(1, page, 1, 1));
  std::vector<QZWVisitor_s> out;
  EXPECT_EQ(-1, ctx.GetVisitorListForType(2, &out));
  EXPECT_EQ(0, ctx.GetVisitorListForType(0, &out));
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(0, ctx.GetVisitorListForType(1, &out));
  EXPECT_EQ("a:", Ids(out));
}

TEST(CloudServicePeople, RingsGoWhereverTheyStandAndTakeTheirText) {
  CloudServiceContext ctx;
  // Stamp 20 stands twice on purpose: removing it must take both rings, and taking 40 as well
  // leaves 10 and 30.
  const QZWRingLog_s rings[] = {Ring(10), Ring(20), Ring(30), Ring(20), Ring(40)};
  ASSERT_EQ(0, ctx.SetRingHistoryList(rings, 5, 1));
  const int64_t gone[] = {40, 20};
  EXPECT_EQ(0, ctx.RemoveRingHistory(gone, 2));
  const std::string longText(QZW_RING_EXTRA_TEXT_BYTES + 5, 't');
  EXPECT_EQ(0, ctx.SetRingHistoryText(30, longText.c_str()));
  // The rings stamped 20 were removed above, so there is none left to take the text.
  EXPECT_EQ(-1, ctx.SetRingHistoryText(20, "x"));
  // A null text is refused and leaves the stored one alone; the length checked below is still that
  // of the long text.
  EXPECT_EQ(-1, ctx.SetRingHistoryText(30, nullptr));
  std::vector<QZWRingLog_s> out;
  ASSERT_EQ(0, ctx.CopyRingHistoryList(&out));
  ASSERT_EQ(2u, out.size());
  EXPECT_EQ(10, out[0].timestamp);
  EXPECT_EQ(30, out[1].timestamp);
  EXPECT_EQ(size_t(QZW_RING_EXTRA_TEXT_BYTES - 1), strlen(out[1].extraText));
  // Unlike visitors, rings are not merged by key: without a clear, 10 and 20 are appended to 10
  // and 30, giving four although 10 is already listed. The null list after it succeeds and adds
  // nothing.
  EXPECT_EQ(0, ctx.SetRingHistoryList(rings, 2, 0));
  EXPECT_EQ(0, ctx.SetRingHistoryList(nullptr, 2, 0));
  out.clear();
  ctx.CopyRingHistoryList(&out);
  EXPECT_EQ(4u, out.size());
  EXPECT_EQ(0, ctx.ClearRingHistoryList());
  out.clear();
  ctx.CopyRingHistoryList(&out);
  EXPECT_TRUE(out.empty());
}

// The rings of the given stamps go however they stand, next to each other,
// first or last; the rest keep their order.
TEST(CloudServicePeople, RingsOfTheGivenStampsGoEvenSideBySide) {
  // Each case lists stamps, removes some and names what must be left in order. Neighbours matter
  // because a removal that steps on after erasing would skip the ring that moved into the gap: of
  // 10,20,20,30 it would leave one 20.
  struct Case {
    const char* name;
    std::vector<int64_t> listed;
    std::vector<int64_t> gone;
    std::vector<int64_t> left;
  };
  const Case cases[] = {
      {"a pair in the middle", {10, 20, 20, 30}, {20}, {10, 30}},
      {"a run at the head", {10, 10, 10, 20}, {10}, {20}},
      {"two stamps side by side at the end", {10, 20, 30, 40}, {40, 30}, {10, 20}},
      {"every ring", {5, 6, 5, 6}, {6, 5}, {}},
      {"a stamp not listed", {1, 2}, {3}, {1, 2}},
  };
  for (const Case& c : cases) {
    CloudServiceContext ctx;
    std::vector<QZWRingLog_s> rings;
    for (int64_t stamp : c.listed) rings.push_back(Ring(stamp));
    ASSERT_EQ(0, ctx.SetRingHistoryList(rings.data(), (int32_t)rings.size(), 1)) << c.name;
    // The result is 0 even when no ring carries the stamp, as in the last case.
    EXPECT_EQ(0, ctx.RemoveRingHistory(c.gone.data(), (int32_t)c.gone.size())) << c.name;
    std::vector<QZWRingLog_s> out;
    ASSERT_EQ(0, ctx.CopyRingHistoryList(&out)) << c.name;
    std::vector<int64_t> left;
    for (const QZWRingLog_s& r : out) left.push_back(r.timestamp);
    EXPECT_EQ(c.left, left) << c.name;
  }
}

TEST(CloudServicePeople, VoicesAreKeptByFileIdAndEntriesInTwoLists) {
  CloudServiceContext ctx;
  // f1 comes twice in one batch. The later record replaces the earlier one in its place, so u1b is
  // first and the batch leaves two voices, not three.
  const QZWCloudVoice_s voices[] = {Voice("f1", "u1"), Voice("f2", "u2"), Voice("f1", "u1b")};
  ASSERT_EQ(0, ctx.SetCloudVoices(voices, 3, 1));
  QZWCloudVoice_s three = Voice("f3", "u3");
  EXPECT_EQ(0, ctx.UpsertCloudVoice(&three));
  QZWCloudVoice_s twoAgain = Voice("f2", "u2b");
  EXPECT_EQ(0, ctx.UpsertCloudVoice(&twoAgain));
  EXPECT_EQ(-1, ctx.UpsertCloudVoice(nullptr));
  std::vector<QZWCloudVoice_s> all;
  ASSERT_EQ(0, ctx.CopyCloudVoices(&all));
  ASSERT_EQ(3u, all.size());
  // f3 was added at the end and f2 rewritten where it stood, hence this order.
  const char* urls[] = {"u1b", "u2b", "u3"};
  for (size_t i = 0; i < 3; ++i) EXPECT_STREQ(urls[i], all[i].voiceUrl) << i;
  QZWCloudVoice_s got{};
  EXPECT_EQ(0, ctx.GetCloudVoice("f2", &got));
  EXPECT_STREQ("u2b", got.voiceUrl);
  EXPECT_EQ(-1, ctx.GetCloudVoice("f9", &got));
  // The two entry lists stay apart.
  QZWCloudVoiceEntry_s e[2] = {};
  strcpy(e[0].fileId, "a");
  strcpy(e[1].fileId, "b");
  EXPECT_EQ(0, ctx.SetCloudVoiceEntries(1, e, 2, 1));
  EXPECT_EQ(0, ctx.SetCloudVoiceEntries(0, e + 1, 1, 1));
  // Entries are not matched by file id as voices are: b is appended again, so list 1 holds a, b, b
  // and counts three.
  EXPECT_EQ(0, ctx.SetCloudVoiceEntries(1, e + 1, 1, 0));
  std::vector<QZWCloudVoiceEntry_s> first, second;
  ASSERT_EQ(0, ctx.CopyCloudVoiceEntryList(1, &first));
  ASSERT_EQ(0, ctx.CopyCloudVoiceEntryList(0, &second));
  EXPECT_EQ(3u, first.size());
  ASSERT_EQ(1u, second.size());
  EXPECT_STREQ("b", second[0].fileId);
}

TEST(CloudServicePeople, TheVisitAlarmAndTheCleanUp) {
  CloudServiceContext ctx;
  EXPECT_EQ(0, ctx.SetVisitAlarmConfig(IPCVisitAlarmConfig_s{1, 1}));
  // Switching the alarm off must change the enabled field alone; the comparison type set with the
  // whole configuration stays 1.
  EXPECT_EQ(0, ctx.SetVisitAlarmEnabled(0));
  IPCVisitAlarmConfig_s c = ctx.GetVisitAlarmConfig();
  EXPECT_EQ(0, c.enabled);
  EXPECT_EQ(1, c.comparisonType);
  // Everything the clean-up must empty is given one record first, as a list that was never filled
  // would pass the check without proving anything.
  const QZWVisitor_s page[] = {Visitor("a")};
  ctx.MergeVisitorList(page, 1, 0);
  ctx.MergeHistoryVisitorList(page, 1, 0);
  ctx.SetVisitorInfo(&page[0]);
  const QZWRingLog_s ring = Ring(1);
  ctx.SetRingHistoryList(&ring, 1, 0);
  const QZWCloudVoice_s voice = Voice("f", "u");
  ctx.SetCloudVoices(&voice, 1, 0);
  QZWCloudVoiceEntry_s entry{};
  ctx.SetCloudVoiceEntries(0, &entry, 1, 0);
  ctx.SetCloudVoiceEntries(1, &entry, 1, 0);
  ASSERT_EQ(0, ctx.ClearPeopleRingsAndVoices());
  std::vector<QZWVisitor_s> v, h;
  std::vector<QZWRingLog_s> r;
  std::vector<QZWCloudVoice_s> s;
  std::vector<QZWCloudVoiceEntry_s> e0, e1;
  ctx.CopyVisitorList(&v);
  ctx.CopyHistoryVisitorList(&h);
  ctx.CopyRingHistoryList(&r);
  ctx.CopyCloudVoices(&s);
  ctx.CopyCloudVoiceEntryList(0, &e0);
  ctx.CopyCloudVoiceEntryList(1, &e1);
  // A single expectation covers all six lists, so a failure does not tell which one kept its
  // records.
  EXPECT_TRUE(v.empty() && h.empty() && r.empty() && s.empty() && e0.empty() && e1.empty());
  EXPECT_STREQ("", ctx.GetVisitorInfo().visitorId);
}

// The lists handed out as they are hold what the setters stored, each the
// list its setter fills.
TEST(CloudServicePeople, TheListsHandedOutAreTheOnesTheSettersFill) {
  CloudServiceContext ctx;
  const QZWVisitor_s page[] = {Visitor("a"), Visitor("b")};
  ASSERT_EQ(0, ctx.MergeVisitorList(page, 2, 1));
  // Passing page + 1 stores b alone. The history list thus differs from the visitor list in both
  // length and first id, and a getter returning the wrong one of the two is noticed.
  ASSERT_EQ(0, ctx.MergeHistoryVisitorList(page + 1, 1, 1));
  ASSERT_EQ(0, ctx.SetVisitorListForType(1, page, 1, 1));
  const QZWRingLog_s rings[] = {Ring(5), Ring(6), Ring(7)};
  ASSERT_EQ(0, ctx.SetRingHistoryList(rings, 3, 1));
  QZWCloudVoiceEntry_s entry{};
  strcpy(entry.fileId, "v");
  ASSERT_EQ(0, ctx.SetCloudVoiceEntries(0, &entry, 1, 1));
  QZWCloudStorageEvent_s event{};
  ASSERT_EQ(0, ctx.SetVisitHistoryList(&event, 1, 1));
  ASSERT_EQ(0, ctx.SetVisitHistoryDates({"2026-12-01", "2026-12-02"}));

  // The count is asserted before an element is read, so a short list ends the test instead of
  // being read past its end.
  ASSERT_EQ(2, ctx.GetVisitorList()->Count());
  EXPECT_STREQ("b", ctx.GetVisitorList()->Get(1)->visitorId);
  ASSERT_EQ(1, ctx.GetHistoryVisitorList()->Count());
  EXPECT_STREQ("b", ctx.GetHistoryVisitorList()->Get(0)->visitorId);
  EXPECT_EQ(0, ctx.GetVisitorListForType(0)->Count());
  ASSERT_EQ(1, ctx.GetVisitorListForType(1)->Count());
  // A type outside 0 and 1 gives a null pointer, not an empty list, so a caller must check the
  // pointer before using it.
  EXPECT_EQ(nullptr, ctx.GetVisitorListForType(2));
  EXPECT_EQ(nullptr, ctx.GetVisitorListForType(-1));
  ASSERT_EQ(3, ctx.GetRingLogList()->Count());
  EXPECT_EQ(7, ctx.GetRingLogList()->Get(2)->timestamp);
  EXPECT_EQ(0, ctx.GetCloudVoiceEntryList(1)->Count());
  ASSERT_EQ(1, ctx.GetCloudVoiceEntryList(0)->Count());
  EXPECT_STREQ("v", ctx.GetCloudVoiceEntryList(0)->Get(0)->fileId);
  EXPECT_EQ(1, ctx.GetCloudStorageEventList()->Count());
  EXPECT_EQ(2, ctx.GetVisitHistoryDateList()->Count());
  // The list of rings is the one the clean-up empties.
  ASSERT_EQ(0, ctx.ClearRingHistoryList());
  EXPECT_EQ(0, ctx.GetRingLogList()->Count());
}

}  // namespace cloudservicepeople
