// orvex-test-label: tsan
// The visitor, history and voice readers end to end against the stand-in
// cloud's pages (fixtures/visitors.json, histories.json, voices.json): pages
// walked along their cursors with the sizes the records hold, totals and
// counts, texts at and over their fields, missing and empty keys, per-id
// results, and pages longer than the caller's room clamped to it.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "tests/engine/requests/cloud_services/cloud_service_biz_peer_kit.h"
#include "vms-libs/util/byte_ring.h"

namespace cloudservicebizreaders {

using bizpeer::Build;
using bizpeer::kCamera;
using bizpeer::kDoorbell;
using bizpeer::kRecorder;

// 2026-12-20 00:00 UTC and the day after.
const int64_t kDay = 1797724800000LL;
// A day is 24 * 60 * 60 * 1000 = 86400000 ms, which makes this 1797811200000. The paged history
// requests below use it as their fixed end while the start moves forward.
const int64_t kNextDay = kDay + 86400000LL;

// A record full of a byte nothing writes, to see what a reader left alone.
template <typename Record>
std::vector<Record> Marked(size_t n) {
  // The vector is filled with zeros first and then overwritten byte by byte, which is allowed just
  // for records made of plain fields; a record with a std::string or another owning member would
  // be corrupted. The size n counts the spare record too, where a test wants one.
  std::vector<Record> v(n);
  memset(static_cast<void*>(v.data()), 0x5a, n * sizeof(Record));
  return v;
}
// Looks at the raw bytes of the whole record, padding included, so a reader that wrote a single
// field or merely cleared the record past its room is noticed.
template <typename Record>
bool Untouched(const Record& r) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(&r);
  for (size_t i = 0; i < sizeof(Record); ++i) {
    if (p[i] != 0x5a) return false;
  }
  return true;
}

// ---- visitors ----

class CloudServiceBizVisitorReadersPeerTest : public bizpeer::BizPeerTest {
 protected:
  static void SetUpTestSuite() { StartFixture("visitors"); }
  // The page sizes of a walk along nextSequenceId, at most room a page.
  std::vector<int> Walk(int sel, int channel, int watched, int room, std::vector<QZWVisitor_s>* all = nullptr) {
    // Each turn sends the cursor that the previous page returned, starting from "0", and stops
    // when the cloud gives back "0" or nothing. The request always asks for 20, whatever room is,
    // so the two can be set apart. Ten turns at most keep a cursor that never ends from hanging
    // the test.
    std::vector<int> sizes;
    std::string seq = "0";
    for (int guard = 0; guard < 10; ++guard) {
      const int id = Send([&](QZWCommHLCloudService* s, RecordQueue* q) {
        return s->GetVisitorListByPage(sel, kCamera, channel, seq.c_str(), 20, watched, q);
      });
      // One record more than the reader is told about. It keeps its marks if the reader respects
      // room, which the check after the read confirms.
      std::vector<QZWVisitor_s> page = Marked<QZWVisitor_s>(room + 1);
      // Starts as neither "0" nor empty, so a reader that leaves the cursor alone does not look
      // like one that reached the last page: the walk would go on and return too many sizes.
      char next[QZW_VISITOR_SEQUENCE_ID_BYTES] = "x";
      int count = -1;
      EXPECT_EQ(0, service_->OnGetVisitorListByPage(id, &count, page.data(), room, next));
      EXPECT_TRUE(Untouched(page[room]));
      sizes.push_back(count);
      if (all != nullptr) all->insert(all->end(), page.begin(), page.begin() + count);
      seq = next;
      if (seq == "0" || seq.empty()) break;
    }
    return sizes;
  }
};

// The sizes check each other: 15 watched and 20 + 10 others make 45, the same as 20 + 20 + 5
// without a filter (2). In the last row a page longer than the room is clamped and still counts as
// a success, since Walk expects 0 from the reader.
TEST_F(CloudServiceBizVisitorReadersPeerTest, VisitorPagesFollowTheirCursorsWithinTheRoom) {
  const struct Case {
    const char* name;
    int sel, channel, watched, room;
    std::vector<int> sizes;
  } cases[] = {
      {"all visitors", 1, 0, 2, 20, {20, 20, 5}},
      {"the watched ones", 1, 0, 1, 20, {15}},
      {"the others", 1, 0, 0, 20, {20, 10}},
      {"the face album", 0, 0, 2, 20, {7}},
      // The cloud answers 25 in one page to a room of 20.
      {"a page over the room", 1, 2, 2, 20, {20}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.sizes, Walk(c.sel, c.channel, c.watched, c.room)) << c.name;
  }
  std::vector<QZWVisitor_s> all;
  // Walks once more, this time collecting the records; the table above looks at sizes alone and
  // would not notice wrong contents.
  Walk(1, 0, 1, 20, &all);
  ASSERT_EQ(15u, all.size());
  EXPECT_STREQ("vis-w01", all[0].visitorId);
  EXPECT_EQ(1, all[0].isWatched);
  EXPECT_STREQ("https://faces.cloud.test/vis-w01.jpg.enc", all[0].faceUrl);
}

TEST_F(CloudServiceBizVisitorReadersPeerTest, TextsAtTheirRoomStayWholeAndOverItFail) {
  const int id = Send(
      [](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetVisitorListByPage(1, kCamera, 1, "0", 20, 2, q); });
  std::vector<QZWVisitor_s> v(20);
  char next[QZW_VISITOR_SEQUENCE_ID_BYTES];
  int count = 0;
  // The visitor over its rooms fails the page; the others are read.
  EXPECT_EQ(-1, service_->OnGetVisitorListByPage(id, &count, v.data(), 20, next));
  // The count is set although the call returned -1, so a caller can still use the records of a
  // failed page. The result tells that something did not fit, not that nothing was read.
  ASSERT_EQ(4, count);
  // A field of N bytes holds N - 1 characters and the closing zero. The texts of this visitor are
  // exactly that long, so they must arrive whole; a check that is off by one would empty or
  // shorten them.
  EXPECT_EQ(size_t(QZW_VISITOR_ID_BYTES - 1), strlen(v[0].visitorId));
  EXPECT_EQ(size_t(QZW_VISITOR_COMMENT_BYTES - 1), strlen(v[0].comment));
  EXPECT_EQ(size_t(QZW_VISITOR_FACE_URL_BYTES - 1), strlen(v[0].faceUrl));
  EXPECT_EQ(size_t(QZW_VISITOR_KEY_ID_BYTES - 1), strlen(v[0].secretKeyId));
  EXPECT_EQ(size_t(QZW_VISITOR_COMPARISON_BYTES - 1), strlen(v[0].comparisonList));
  // An id, address or key one over its room is of no use: left empty. A
  // comment or list is cut.
  EXPECT_STREQ("", v[1].visitorId);
  EXPECT_STREQ("", v[1].faceUrl);
  EXPECT_STREQ("", v[1].secretKeyId);
  EXPECT_EQ(size_t(QZW_VISITOR_COMMENT_BYTES - 1), strlen(v[1].comment));
  // The flag of the same record is still read after three of its texts have failed, so a text that
  // does not fit does not end the reading of its record.
  EXPECT_EQ(1, v[1].isWatched);
  // A key that is absent gives an empty text, and so does a key with an empty value, as the next
  // visitor shows with its face address. Neither is an error.
  EXPECT_STREQ("vis-nocmp", v[2].visitorId);
  EXPECT_STREQ("", v[2].comparisonList);
  EXPECT_STREQ("vis-empty", v[3].visitorId);
  EXPECT_STREQ("", v[3].faceUrl);
  // One visitor on its own, from the top of the reply.
  const struct Case {
    // A null comparisonList means that the field is not compared. That is used for the visitor
    // over its rooms, where just the result of -1 and the emptied id matter.
    const char* id;
    int result;
    const char* visitorId;
    const char* comparisonList;
  } cases[] = {{"vis-001", 0, "vis-001", "1"}, {"vis-nocmp", 0, "vis-nocmp", ""}, {"vis-over", -1, "", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string visitor = c.id;
    const int info = Send(
        [&](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetVisitorInfo(1, kCamera, 0, visitor.c_str(), q); });
    QZWVisitor_s one;
    EXPECT_EQ(c.result, service_->OnGetVisitorInfo(info, &one));
    EXPECT_STREQ(c.visitorId, one.visitorId);
    if (c.comparisonList != nullptr) {
      EXPECT_STREQ(c.comparisonList, one.comparisonList);
    }
  }
}

TEST_F(CloudServiceBizVisitorReadersPeerTest, BatchResultsNameEachIdTheCloudAnswered) {
  // The comparison list is sent the first four, the watch lists all five. The cloud's answer
  // leaves out "vis-gone", so "vis-big", fifth in the request, comes back at index 3: results have
  // to be matched by visitorId, not by position.
  const char* const ids[] = {"vis-001", "vis-full", "vis-bad", "vis-gone", "vis-big"};
  int most = -1, count = -1;
  const Build add = [&](QZWCommHLCloudService* s, RecordQueue* q) {
    return s->AddVisitorListIntoComparison(1, 1, ids, 4, kCamera, 0, q);
  };
  std::vector<QZWVisitorResult_s> results = Marked<QZWVisitorResult_s>(3);
  // Only the most that fits when no results are asked for.
  EXPECT_EQ(0, service_->OnAddVisitorListIntoComparison(Send(add), nullptr, 0, &count, &most));
  EXPECT_EQ(10, most);
  // Without a results array the count is not written either and keeps its -1. A caller who passes
  // null must not rely on it.
  EXPECT_EQ(-1, count);
  // Set back so that the second call has to write the 10 itself, rather than being credited with
  // the one left by the first.
  most = -1;
  // Four ids were sent but there is room for two, so two results come back with a return of 0. The
  // third record, which the reader was not told about, has to keep its marks.
  EXPECT_EQ(0, service_->OnAddVisitorListIntoComparison(Send(add), results.data(), 2, &count, &most));
  EXPECT_EQ(10, most);
  ASSERT_EQ(2, count);
  EXPECT_STREQ("vis-001", results[0].visitorId);
  EXPECT_EQ(0, results[0].errorCode);
  EXPECT_EQ(-5, results[1].errorCode);
  EXPECT_TRUE(Untouched(results[2]));
  // Watch lists: 64-bit codes, the omitted id missing.
  typedef int (QZWCommHLCloudService::*Reader)(int, QZWVisitorResult_s*, int, int*);
  // Both readers have the same signature, so one table can pair each request with its reader
  // through a member pointer and hold them to the same answers.
  const struct Case {
    const char* name;
    Build send;
    Reader read;
  } cases[] = {
      {"add watched",
       [&](QZWCommHLCloudService* s, RecordQueue* q) { return s->AddWatchedVisitorList(0, kCamera, 0, 5, ids, q); },
       &QZWCommHLCloudService::OnAddWatchedVisitorList},
      {"cancel watched",
       [&](QZWCommHLCloudService* s, RecordQueue* q) { return s->CancelWatchedVisitorList(1, kCamera, 0, 5, ids, q); },
       &QZWCommHLCloudService::OnCancelWatchedVisitorList},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<QZWVisitorResult_s> r(8);
    EXPECT_EQ(0, (service_.get()->*c.read)(Send(c.send), r.data(), 8, &count));
    ASSERT_EQ(4, count);
    EXPECT_STREQ("vis-bad", r[2].visitorId);
    EXPECT_EQ(-1, r[2].errorCode);
    EXPECT_STREQ("vis-big", r[3].visitorId);
    // 2^33 + 1. Kept in 32 bits it would turn into 1, so this value shows that the code stays 64
    // bits wide from the reply to the record.
    EXPECT_EQ(8589934593LL, r[3].errorCode);
  }
  const char* const removed[] = {"vis-001", "vis-keep"};
  const int id = Send([&](QZWCommHLCloudService* s, RecordQueue* q) {
    return s->DeleteVisitorListFromComparison(1, 0, removed, 2, kCamera, 0, q);
  });
  // This reader returns the ids that were not removed, not a result per id. "vis-001" is gone,
  // "vis-keep" was refused and takes slot 0; slot 1 must still hold its "y", because just count
  // entries are written.
  char failed[2][QZW_VISITOR_ID_BYTES] = {"x", "y"};
  EXPECT_EQ(0, service_->OnDeleteVisitorListFromComparison(id, failed, 2, &count));
  ASSERT_EQ(1, count);
  EXPECT_STREQ("vis-keep", failed[0]);
  EXPECT_STREQ("y", failed[1]);
}

TEST_F(CloudServiceBizVisitorReadersPeerTest, ComparisonTypeAndVisitAlarmPerChannel) {
  // The expected type in the row for channel 5 is 7, the value the variable is preset to: when the
  // reader fails it leaves the caller's variable as it was. Send has already checked that the
  // cloud answered with success, so the -1 comes from reading the reply.
  const struct Case {
    const char* device;
    int channel;
    int typeResult, type;
  } types[] = {{kCamera, 0, 0, 1}, {kRecorder, 1, 0, 0}, {kCamera, 5, -1, 7}};
  for (const Case& c : types) {
    int type = 7;
    EXPECT_EQ(c.typeResult, service_->OnGetComparisonType(Send([&](QZWCommHLCloudService* s, RecordQueue* q) {
                                                            return s->GetComparisonType(c.device, c.channel, q);
                                                          }),
                                                          &type))
        << c.channel;
    EXPECT_EQ(c.type, type);
  }
  const struct Alarm { int channel, result, enabled, type; } alarms[] = {{0, 0, 1, 1}, {1, -1, 0, 9}};
  for (const Alarm& a : alarms) {
    SCOPED_TRACE(a.channel);
    // Both members start at 9 to tell written from unwritten. On the failing channel isEnabled
    // ends at 0 while activeComparisonType keeps its 9, so after a -1 the struct can be partly
    // filled and should not be used as a whole.
    QZWVisitAlarmConfig_s config = {9, 9};
    EXPECT_EQ(a.result, service_->OnGetVisitAlarmConfig(Send([&](QZWCommHLCloudService* s, RecordQueue* q) {
                                                          return s->GetVisitAlarmConfig(kCamera, a.channel, q);
                                                        }),
                                                        &config));
    EXPECT_EQ(a.enabled, config.isEnabled);
    EXPECT_EQ(a.type, config.activeComparisonType);
  }
}

// ---- visit and ring history ----

class CloudServiceBizHistoryReadersPeerTest : public bizpeer::BizPeerTest {
 protected:
  static void SetUpTestSuite() { StartFixture("histories"); }
  // Page sizes of a walk along nextTimestamp over the day.
  std::vector<int> Walk(const std::function<int(int64_t)>& send,
                        const std::function<int(int, int64_t*, QZWCloudStorageEvent_s*, int*)>& read,
                        std::vector<QZWCloudStorageEvent_s>* all) {
    // Shared by the plain visit history and the single-visitor history; the caller supplies how to
    // send and how to read. The time returned by a page becomes the start of the next request, and
    // 0 ends the walk, again within ten turns.
    std::vector<int> sizes;
    int64_t from = kDay;
    for (int guard = 0; guard < 10 && from != 0; ++guard) {
      const int id = send(from);
      std::vector<QZWCloudStorageEvent_s> page(20);
      int count = -1;
      int64_t next = -1;
      // The value returned here is ignored: the lambdas check the reader's result themselves and
      // return 0. The expected result differs between callers, which this function need not know.
      read(id, &next, page.data(), &count);
      sizes.push_back(count);
      all->insert(all->end(), page.begin(), page.begin() + (count > 0 ? count : 0));
      from = next;
    }
    return sizes;
  }
  // expect is the reader's result for each page of the walk, 0 unless a test knows that a record
  // will not fit. The lambdas capture by copy, so channel, selector and expect stay fixed while
  // from moves.
  std::vector<int> History(int sel, int channel, std::vector<QZWCloudStorageEvent_s>* all, int expect = 0) {
    return Walk(
        [=](int64_t from) {
          return Send([=](QZWCommHLCloudService* s, RecordQueue* q) {
            return s->GetHistoryByPage(sel, from, kNextDay, 20, kCamera, channel, q);
          });
        },
        [=](int id, int64_t* next, QZWCloudStorageEvent_s* r, int* count) {
          EXPECT_EQ(expect, service_->OnGetHistoryByPage(id, r, 20, count, next));
          return 0;
        },
        all);
  }
};

TEST_F(CloudServiceBizHistoryReadersPeerTest, HistoryPagesWalkTheirTimesAndKeepTheKeyId) {
  std::vector<QZWCloudStorageEvent_s> visits, faces, single;
  // 20 + 20 + 5 = 45 visits, the number that the count request reports for the same camera,
  // channel and day further down.
  EXPECT_EQ((std::vector<int>{20, 20, 5}), History(1, 0, &visits));
  EXPECT_EQ((std::vector<int>{5}), History(0, 0, &faces));
  ASSERT_EQ(45u, visits.size());
  const QZWCloudStorageEvent_s& first = visits[0];
  EXPECT_EQ(kDay, first.timestamp);
  // 5000 ms before the visit's own time, so the two times are separate values and must not be
  // filled from one key.
  EXPECT_EQ(1797724795000LL, first.videoTimestamp);
  EXPECT_STREQ("https://snap.cloud.test/1797724800000.jpg", first.snapshotUrl);
  EXPECT_STREQ("https://video.cloud.test/0001/1797724800000", first.baseUrl);
  EXPECT_EQ(12, first.duration);
  EXPECT_EQ(20, first.maxDuration);
  EXPECT_EQ(1, first.keyKind);
  EXPECT_STREQ("sk-1797724800000", first.encryptionKey);
  EXPECT_EQ(1048576, first.fileSize);
  // Filled once and captured by reference. The sending lambda rewrites startTimestamp for each
  // page, which is how the moving cursor gets into a builder that takes a struct.
  QZWSingleVisitorPage page;
  page.historySel = 1;
  page.visitorId = "vis-001";
  page.endTimestamp = kNextDay;
  page.limit = 20;
  page.deviceId = kCamera;
  page.channelId = 2;
  EXPECT_EQ((std::vector<int>{20, 5}), Walk(
                                           [&](int64_t from) {
                                             page.startTimestamp = from;
                                             return Send([&](QZWCommHLCloudService* s, RecordQueue* q) {
                                               return s->GetSingleVisitorHistoryByPage(page, q);
                                             });
                                           },
                                           [&](int id, int64_t* next, QZWCloudStorageEvent_s* r, int* count) {
                                             // The outputs come in another order than in
                                             // OnGetHistoryByPage: next stands before the records
                                             // here and last there. Walk hides this, so both
                                             // lambdas offer it the same parameters.
                                             EXPECT_EQ(
                                                 0, service_->OnGetSingleVisitorHistoryByPage(id, next, r, 20, count));
                                             return 0;
                                           },
                                           &single));
}

TEST_F(CloudServiceBizHistoryReadersPeerTest, EdgeVisitsTakeTheirLongestLengthAndTheirSizes) {
  std::vector<QZWCloudStorageEvent_s> edge;
  // The visit over its rooms fails its page.
  EXPECT_EQ((std::vector<int>{5}), History(1, 1, &edge, -1));
  ASSERT_EQ(5u, edge.size());
  EXPECT_EQ(15, edge[0].duration);
  EXPECT_EQ(0, edge[1].fileSize);
  // 3 * 2^30 bytes, more than the 2147483647 a signed 32-bit number can hold; narrowed to one it
  // would turn negative.
  EXPECT_EQ(3221225472LL, edge[2].fileSize);
  // The fourth visit fills each of its three texts to the last character and keeps them. The fifth
  // has them longer than their rooms and gets them empty, not cut: part of an address or a key
  // would be useless.
  EXPECT_EQ(size_t(QZW_EVENT_SNAPSHOT_URL_BYTES - 1), strlen(edge[3].snapshotUrl));
  EXPECT_EQ(size_t(QZW_EVENT_BASE_URL_BYTES - 1), strlen(edge[3].baseUrl));
  EXPECT_EQ(size_t(QZW_EVENT_KEY_BYTES - 1), strlen(edge[3].encryptionKey));
  EXPECT_STREQ("", edge[4].snapshotUrl);
  EXPECT_STREQ("", edge[4].baseUrl);
  EXPECT_STREQ("", edge[4].encryptionKey);
}

TEST_F(CloudServiceBizHistoryReadersPeerTest, CalendarsAndCounts) {
  // The plain and the single-visitor calendar have readers of the same shape, so the table can
  // name the reader for each request.
  typedef int (QZWCommHLCloudService::*Calendar)(int, std::vector<std::string>*);
  const struct Day {
    const char* name;
    Build send;
    Calendar read;
    std::vector<std::string> dates;
  } days[] = {
      {"visits",
       [](QZWCommHLCloudService* s, RecordQueue* q) {
         return s->GetHistoryCalendar(1, "20261201", "20261231", kCamera, 0, q);
       },
       &QZWCommHLCloudService::OnGetHistoryCalendar,
       {"20261218", "20261219", "20261220"}},
      {"faces",
       [](QZWCommHLCloudService* s, RecordQueue* q) {
         return s->GetHistoryCalendar(0, "20261201", "20261231", kCamera, 0, q);
       },
       &QZWCommHLCloudService::OnGetHistoryCalendar,
       {"20261220"}},
      {"an empty list",
       [](QZWCommHLCloudService* s, RecordQueue* q) {
         return s->GetHistoryCalendar(1, "20261201", "20261231", kCamera, 1, q);
       },
       &QZWCommHLCloudService::OnGetHistoryCalendar,
       {}},
      {"one visitor",
       [](QZWCommHLCloudService* s, RecordQueue* q) {
         return s->GetSingleVisitorHistoryCalendar(1, "vis-001", "20261201", "20261231", kCamera, 0, q);
       },
       &QZWCommHLCloudService::OnGetSingleVisitorHistoryCalendar,
       {"20261219", "20261220"}},
  };
  for (const Day& d : days) {
    std::vector<std::string> dates;
    // Send is an argument of the reader's call, so the request has been run to its end before the
    // reader starts. The channel without any days must give 0 and an empty list; having no dates
    // is not a failure.
    EXPECT_EQ(0, (service_.get()->*d.read)(Send(d.send), &dates)) << d.name;
    EXPECT_EQ(d.dates, dates) << d.name;
  }
  typedef int (QZWCommHLCloudService::*Count)(int, int*);
  // The two rows for one visitor differ, 27 over the whole history and 25 on the day, so a date
  // lost on the way would show.
  const struct Number {
    const char* name;
    Build send;
    Count read;
    int count;
  } counts[] = {
      {"visits of a day",
       [](QZWCommHLCloudService* s, RecordQueue* q) {
         return s->GetVisitHistoryCountOfDate("20261220", kCamera, 0, q);
       },
       &QZWCommHLCloudService::OnGetVisitHistoryCountOfDate, 45},
      {"rings of a day",
       [](QZWCommHLCloudService* s, RecordQueue* q) {
         return s->GetRingHistoryCountOfDate(kDoorbell, 0, "20261220", q);
       },
       &QZWCommHLCloudService::OnGetRingHistoryCountOfDate, 41},
      {"one visitor",
       [](QZWCommHLCloudService* s, RecordQueue* q) {
         return s->GetSingleVisitorHistoryCount("vis-001", kCamera, 0, q);
       },
       &QZWCommHLCloudService::OnGetSingleVisitorHistoryCount, 27},
      {"one visitor's day",
       [](QZWCommHLCloudService* s, RecordQueue* q) {
         return s->GetSingleVisitorHistoryCountOfDate("20261220", "vis-001", kCamera, 0, q);
       },
       &QZWCommHLCloudService::OnGetSingleVisitorHistoryCountOfDate, 25},
      {"visitors of a day",
       [](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetVisitorCountOfDate(1, "20261220", kCamera, 0, q); },
       &QZWCommHLCloudService::OnGetVisitorCountOfDate, 30},
      {"faces of a day",
       [](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetVisitorCountOfDate(0, "20261220", kCamera, 0, q); },
       &QZWCommHLCloudService::OnGetVisitorCountOfDate, 5},
  };
  for (const Number& n : counts) {
    // Starts at -1, a number no row expects, so a reader that returned 0 without writing the count
    // would be caught.
    int count = -1;
    EXPECT_EQ(0, (service_.get()->*n.read)(Send(n.send), &count)) << n.name;
    EXPECT_EQ(n.count, count) << n.name;
  }
}

TEST_F(CloudServiceBizHistoryReadersPeerTest, VisitorsOfTheHistoryComeInTheCloudsPageSizes) {
  // The first row asks for 50 and gets 8, 6 and 16: a short page does not mean the last one, just
  // the cursor tells. The two rows for the 20th reach the same 55 visitors, once as 50 + 5 and
  // once as five pages of 10 and one of 5.
  const struct Case {
    const char* date;  // null: the whole history
    int room;
    std::vector<int> sizes;
  } cases[] = {{nullptr, 50, {8, 6, 16}},
               {"20261220", 50, {50, 5}},
               {"20261219", 50, {2}},
               {"20261220", 10, {10, 10, 10, 10, 10, 5}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date != nullptr ? c.date : "all");
    std::vector<int> sizes;
    std::string seq = "0";
    for (int guard = 0; guard < 10; ++guard) {
      const int limit = c.room;
      const int id = Send([&](QZWCommHLCloudService* s, RecordQueue* q) {
        // A null date picks the request for the whole history and, below, its matching reader. The
        // two choices have to stay in step, since each request has a reader of its own.
        return c.date == nullptr
                   ? s->GetVisitorListFromHistoryByPage(1, seq.c_str(), limit, kCamera, 0, q)
                   : s->GetVisitorListFromHistoryOfDateByPage(1, c.date, seq.c_str(), limit, kCamera, 0, q);
      });
      std::vector<QZWVisitor_s> page(c.room);
      char next[QZW_VISITOR_SEQUENCE_ID_BYTES] = "";
      int count = -1;
      EXPECT_EQ(0, c.date == nullptr
                       ? service_->OnGetVisitorListFromHistoryByPage(id, next, page.data(), c.room, &count)
                       : service_->OnGetVisitorListFromHistoryOfDateByPage(id, next, page.data(), c.room, &count));
      sizes.push_back(count);
      seq = next;
      if (seq == "0" || seq.empty()) break;
    }
    EXPECT_EQ(c.sizes, sizes);
  }
}

TEST_F(CloudServiceBizHistoryReadersPeerTest, RingsAndRefusedDeletions) {
  std::vector<int> sizes;
  std::vector<QZWRingLog_s> rings;
  // Serves as both the start of the request and the reader's output: the reader overwrites it with
  // the next page's time, and 0 ends the loop.
  int64_t from = kDay;
  for (int guard = 0; guard < 10 && from != 0; ++guard) {
    const int id = Send([&](QZWCommHLCloudService* s, RecordQueue* q) {
      return s->GetHistoryListByPage(kDoorbell, 0, from, kNextDay, 20, q);
    });
    std::vector<QZWRingLog_s> page(20);
    int count = -1;
    EXPECT_EQ(0, service_->OnGetHistoryListByPage(id, &from, &count, page.data(), 20));
    sizes.push_back(count);
    rings.insert(rings.end(), page.begin(), page.begin() + count);
  }
  EXPECT_EQ((std::vector<int>{20, 20, 1}), sizes);
  ASSERT_EQ(41u, rings.size());
  // kDay + 3600000, one hour into the day that was asked for. The snapshot address below carries
  // the same number, which ties the two fields to one ring.
  EXPECT_EQ(1797728400000LL, rings[0].timestamp);
  EXPECT_EQ(0, rings[0].cloudStorageStatus);
  EXPECT_EQ(1, rings[1].cloudStorageStatus);
  EXPECT_STREQ("https://snap.cloud.test/ring/1797728400000.jpg", rings[0].snapshotUrl);
  // Channel 1: a snapshot at its room, one over it, one ring without its
  // recording state.
  const int id = Send([](QZWCommHLCloudService* s, RecordQueue* q) {
    return s->GetHistoryListByPage(kDoorbell, 1, kDay, kNextDay, 20, q);
  });
  // Three marked records with a room of two, so the last shows whether the reader stopped in time.
  // The snapshot that is too long makes the call return -1, yet both rings are counted.
  std::vector<QZWRingLog_s> edge = Marked<QZWRingLog_s>(3);
  int count = -1;
  int64_t next = -1;
  EXPECT_EQ(-1, service_->OnGetHistoryListByPage(id, &next, &count, edge.data(), 2));
  ASSERT_EQ(2, count);
  EXPECT_EQ(size_t(QZW_RING_SNAPSHOT_URL_BYTES - 1), strlen(edge[0].snapshotUrl));
  EXPECT_STREQ("", edge[1].snapshotUrl);
  EXPECT_TRUE(Untouched(edge[2]));
  // Each deletion path answers its refused time, into the caller's array.
  const int64_t stamps[] = {1797724800000LL, 1797724920000LL};
  // Visits and rings are deleted through different paths and builders but answered in the same
  // form, so one reader is run on both.
  const Build deletions[] = {
      [&](QZWCommHLCloudService* s, RecordQueue* q) { return s->DeleteVisitHistoryList(stamps, 2, kCamera, 0, q); },
      [&](QZWCommHLCloudService* s, RecordQueue* q) { return s->DeleteRingHistoryList(kDoorbell, 0, 2, stamps, q); },
  };
  for (const Build& d : deletions) {
    // -7 is no time that was sent. Of the two times the cloud refuses the second, which must
    // arrive in slot 0 because refusals are packed from the front; slot 1 keeps its -7.
    int64_t failed[2] = {-7, -7};
    EXPECT_EQ(0, service_->OnDeleteHistoryList(Send(d), failed, 2, &count));
    ASSERT_EQ(1, count);
    EXPECT_EQ(1797724920000LL, failed[0]);
    EXPECT_EQ(-7, failed[1]);
  }
  int enabled = -1;
  EXPECT_EQ(0, service_->OnGetRingAlarmConfig(Send([](QZWCommHLCloudService* s, RecordQueue* q) {
                                                return s->GetRingAlarmConfig(kDoorbell, 0, q);
                                              }),
                                              &enabled));
  EXPECT_EQ(1, enabled);
}

// ---- custom voices ----

class CloudServiceBizVoiceReadersPeerTest : public bizpeer::BizPeerTest {
 protected:
  static void SetUpTestSuite() { StartFixture("voices"); }
};

TEST_F(CloudServiceBizVoiceReadersPeerTest, AConversionIsPolledUntilItHasItsAddress) {
  const QZWAudioFormat_s pcm = {"pcm", 8000, 16, 1};
  char fileId[QZW_VOICE_FILE_ID_BYTES] = "";
  EXPECT_EQ(0, service_->OnWords2Voice(Send([&](QZWCommHLCloudService* s, RecordQueue* q) {
                                         return s->Words2Voice("client-1", "Welcome", "female", "warm", 50, &pcm, q);
                                       }),
                                       fileId));
  EXPECT_STREQ("tts-0001", fileId);
  std::vector<std::string> urls;
  // The same file id is asked for again with a rising retry number. The first two answers have no
  // address yet and still read as 0 with an empty url, so a caller has to test the text, not the
  // result, to know whether to go on.
  for (int retry = 1; retry <= 3; ++retry) {
    // Preset to "x", so that an answer without an address has to clear the text itself; otherwise
    // the list of urls would show the "x".
    char url[QZW_VOICE_URL_BYTES] = "x";
    int expire = -1;
    // The last two outputs may be null when the caller has no use for them, and further down the
    // expiry is left out as well.
    EXPECT_EQ(0, service_->OnGetTransResult(Send([&](QZWCommHLCloudService* s, RecordQueue* q) {
                                              return s->GetTransResult(fileId, retry, q);
                                            }),
                                            url, &expire, nullptr, nullptr));
    urls.push_back(url);
  }
  EXPECT_EQ((std::vector<std::string>{"", "", "https://voice.cloud.test/tts-0001.wav"}), urls);
  // An address at its room, and one over it.
  const struct Case {
    const char* fileId;
    int result;
    size_t length;
  } cases[] = {{"tts-at", 0, QZW_VOICE_URL_BYTES - 1}, {"tts-over", -1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileId);
    int id = -1;
    // Three requests are run for each file, and the id of the last is the one handed to the
    // reader.
    for (int retry = 0; retry < 3; ++retry) {
      id = Send([&](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetTransResult(c.fileId, retry, q); });
    }
    char url[QZW_VOICE_URL_BYTES];
    EXPECT_EQ(c.result, service_->OnGetTransResult(id, url, nullptr, nullptr, nullptr));
    EXPECT_EQ(c.length, strlen(url));
  }
  char token[QZW_VOICE_UPLOAD_TOKEN_BYTES];
  int expire = 0;
  EXPECT_EQ(0, service_->OnGetUploadToken(
                   Send([](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetUploadToken("client-1", q); }),
                   token, &expire));
  // The token fills its buffer to the last character, so a field one byte smaller would no longer
  // hold what the cloud hands out here.
  EXPECT_EQ(size_t(QZW_VOICE_UPLOAD_TOKEN_BYTES - 1), strlen(token));
  EXPECT_EQ(600, expire);
}

TEST_F(CloudServiceBizVoiceReadersPeerTest, VoicePagesWithTheirTotalAndEdgeTexts) {
  const struct Case {
    int type, result, total;
    std::vector<int> sizes;
  } cases[] = {{1, 0, 65, {30, 30, 5}}, {0, 0, 0, {0}}, {2, -1, 4, {4}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    std::vector<int> sizes;
    std::vector<QZWCloudVoiceEntry_s> all;
    // Moves by position instead of by cursor: start grows by what was read, 0, 30, 60, and the
    // page of 5 ends the walk at 65. An empty first page ends it at once, which gives {0}. The
    // bound of 200 stops it if full pages never cease.
    for (int start = 0; start < 200;) {
      const int id =
          Send([&](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetVoiceListByPage(start, 30, c.type, q); });
      std::vector<QZWCloudVoiceEntry_s> page(30);
      int total = -1, count = -1;
      // The total is that of the whole list, so it has to read 65 on each of the three pages. For
      // type 2 the reader returns -1 and yet fills in the total and all four entries.
      EXPECT_EQ(c.result, service_->OnGetVoiceListByPage(id, &total, &count, page.data(), 30));
      EXPECT_EQ(c.total, total);
      sizes.push_back(count);
      all.insert(all.begin() + all.size(), page.begin(), page.begin() + count);
      start += count;
      if (count < 30) break;
    }
    EXPECT_EQ(c.sizes, sizes);
    if (c.type == 1) {
      ASSERT_EQ(65u, all.size());
      EXPECT_STREQ("cv-001", all[0].fileId);
      EXPECT_STREQ("Voice 1", all[0].text);
    }
    if (c.type == 2) {
      ASSERT_EQ(4u, all.size());
      // Both of the first two texts end up filling the field: a voice's text is cut at its room
      // like a visitor's comment, not emptied like an address.
      EXPECT_EQ(size_t(QZW_VOICE_TEXT_BYTES - 1), strlen(all[0].text));
      EXPECT_EQ(size_t(QZW_VOICE_TEXT_BYTES - 1), strlen(all[1].text));
      EXPECT_STREQ("cv-notext", all[2].fileId);
      EXPECT_STREQ("", all[2].text);
      EXPECT_STREQ("", all[3].text);
    }
  }
}

TEST_F(CloudServiceBizVoiceReadersPeerTest, LocationsAndRefusedDeletions) {
  const char* const ids[] = {"cv-001", "cv-002", "cv-at", "cv-over"};
  std::vector<QZWCloudVoice_s> voices = Marked<QZWCloudVoice_s>(4);
  int count = -1;
  const Build locate = [&](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetVoiceLocations(ids, 4, q); };
  // The last id has texts longer than their rooms, which turns the result into -1; the three
  // before it and the count are still delivered.
  EXPECT_EQ(-1, service_->OnGetVoiceLocations(Send(locate), voices.data(), 4, &count));
  ASSERT_EQ(4, count);
  const QZWCloudVoice_s& one = voices[0];
  EXPECT_STREQ("cv-001", one.fileId);
  EXPECT_STREQ("https://voice.cloud.test/cv-001.wav", one.voiceUrl);
  // In seconds, unlike the visit times: it is kNextDay / 1000. Comparing it with a time in
  // milliseconds needs a conversion first.
  EXPECT_EQ(1797811200, one.expireTime);
  EXPECT_STREQ("1", one.type);
  EXPECT_STREQ("pcm", one.format.format);
  EXPECT_EQ(8000, one.format.sampleRate);
  EXPECT_EQ(16, one.format.bitWidth);
  EXPECT_EQ(1, one.format.channel);
  EXPECT_STREQ("g71", voices[1].format.format);
  EXPECT_EQ(16000, voices[1].format.sampleRate);
  EXPECT_EQ(size_t(QZW_VOICE_URL_BYTES - 1), strlen(voices[2].voiceUrl));
  EXPECT_STREQ("123", voices[2].type);
  EXPECT_STREQ("mp3", voices[2].format.format);
  EXPECT_STREQ("", voices[3].voiceUrl);
  EXPECT_STREQ("", voices[3].type);
  EXPECT_STREQ("", voices[3].format.format);
  // A room of two takes two.
  std::vector<QZWCloudVoice_s> two = Marked<QZWCloudVoice_s>(3);
  // The same request, yet 0 this time: with a room of two the reader stops after "cv-002" and does
  // not get to the entry that does not fit. The result therefore speaks for the entries taken, not
  // for the whole reply.
  EXPECT_EQ(0, service_->OnGetVoiceLocations(Send(locate), two.data(), 2, &count));
  EXPECT_EQ(2, count);
  EXPECT_TRUE(Untouched(two[2]));
  const char* const removed[] = {"cv-001", "cv-keep"};
  char failed[2][QZW_VOICE_FILE_ID_BYTES] = {"x", "y"};
  EXPECT_EQ(0, service_->OnDeleteVoices(
                   Send([&](QZWCommHLCloudService* s, RecordQueue* q) { return s->DeleteVoices(removed, 2, q); }),
                   failed, 2, &count));
  ASSERT_EQ(1, count);
  EXPECT_STREQ("cv-keep", failed[0]);
}

TEST_F(CloudServiceBizVoiceReadersPeerTest, ARecordedVoiceIsPostedWithItsNameEncoded) {
  const char uploadToken[] =
      "ut-0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789"
      "abcdef0123456789ab";
  const QZWAudioFormat_s pcm = {"pcm", 8000, 16, 1};
  // The length of 13 is given because the data has a zero byte after "RIFF"; built from the
  // pointer alone the string would end after 4 characters. It takes in the literal's 12 bytes and
  // its closing zero, so the body also ends in a zero byte.
  const struct Case {
    const char* name;
    std::string body;
  } cases[] = {{"a file", std::string("RIFF\0\x01\x02voice", 13)}, {"an empty file", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ByteRing ring;
    ASSERT_EQ(0, ByteRingInit(nullptr, 0, 0, 64, &ring));
    // Nothing is written for the empty file; the request then has to go out with an empty body
    // rather than be refused.
    if (!c.body.empty()) {
      ASSERT_EQ(0, ByteRingWrite(c.body.data(), (int32_t)c.body.size(), &ring));
    }
    const int id = Send([&](QZWCommHLCloudService* s, RecordQueue* q) {
      return s->UploadVoice("client 1", bizToken_.c_str(), uploadToken, "Door bell & hello", &pcm, &ring, q);
    });
    char fileId[QZW_VOICE_FILE_ID_BYTES] = "";
    char url[QZW_VOICE_URL_BYTES] = "";
    int expire = 0;
    EXPECT_EQ(0, service_->OnUploadVoice(id, fileId, url, &expire));
    EXPECT_STREQ("up-0001", fileId);
    EXPECT_STREQ("https://voice.cloud.test/up-0001.wav", url);
    EXPECT_EQ(1797811200, expire);
    const kit::CloudRequest seen = cloud_->Requests().back();
    EXPECT_EQ("/biz/customVoice/v1/uploadVoice", seen.path);
    EXPECT_EQ(c.body, seen.rawBody);
    EXPECT_EQ("application/octet-stream", seen.Header("Content-Type"));
    // The space must become %20 and the ampersand %26, since a bare & would end the parameter and
    // cut the name to "Door bell ". The & on both sides of the pattern makes sure that the whole
    // value is matched.
    EXPECT_NE(std::string::npos, seen.rawQuery.find("&text=Door%20bell%20%26%20hello&")) << "query as sent";
    EXPECT_NE(std::string::npos, seen.rawQuery.find("&clientId=client%201")) << seen.rawQuery;
    // The query as the cloud decoded it gives back the name as it was passed in, so the encoding
    // is undone exactly once. The volume is again added without an argument for it.
    EXPECT_EQ("Door bell & hello", seen.query.at("text"));
    EXPECT_EQ("100", seen.query.at("volume"));
    ByteRingReset(1, &ring);
  }
  // Refused before anything goes: no business token, or a name whose
  // encoding does not fit.
  ByteRing ring;
  ASSERT_EQ(0, ByteRingInit(nullptr, 0, 0, 8, &ring));
  // Each & becomes three characters, so 100 of them need 300 in the address. The length that
  // counts is that of the encoded name, not the 100 characters passed in.
  const std::string longName(100, '&');
  const size_t before = cloud_->Requests().size();
  // Each of the three calls has one fault: an empty business token, a name too long once encoded,
  // and no ring to read the file from.
  EXPECT_EQ(-1, service_->UploadVoice("c", "", uploadToken, "n", &pcm, &ring, &q_.q));
  EXPECT_EQ(-1, service_->UploadVoice("c", bizToken_.c_str(), uploadToken, longName.c_str(), &pcm, &ring, &q_.q));
  EXPECT_EQ(-1, service_->UploadVoice("c", bizToken_.c_str(), uploadToken, "n", &pcm, nullptr, &q_.q));
  // The core sends a file address as given or not at all, never cut.
  const std::string longAddress = "/biz/customVoice/v1/uploadVoice?text=" + std::string(QZWCOMM_URI_SIZE, 'a');
  // Goes past the builder straight to the comm object, whose own limit is under test: the text
  // parameter by itself is already QZWCOMM_URI_SIZE long, so the address cannot fit.
  EXPECT_LT(service_->GetComm()->CallMethodPostFile(QZWCOMM_METHOD_TYPE_POST_FILE, longAddress.c_str(), &ring, &q_.q,
                                                    "uploadVoice", -1),
            0);
  // Covers the three refused uploads and the direct call together: none of them may have reached
  // the cloud.
  EXPECT_EQ(before, cloud_->Requests().size());
  ByteRingReset(1, &ring);
}

}  // namespace cloudservicebizreaders
