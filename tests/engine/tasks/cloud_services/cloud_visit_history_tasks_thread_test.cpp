// orvex-test-label: tsan
// The visit-history tasks end to end through the app context against the
// stand-in cloud's histories (fixtures/histories.json): history pages of the
// channel and of one visitor into the context's visit-history list, the
// calendars into its dates, the counts and a deletion's refused entries as
// payloads, the visitors of the history (stopping after about ten) and of a
// date, and a cloud error storing nothing; and every visit-history task's
// failure rows leaving the context empty.
#include <gtest/gtest.h>
#include "engine/context/cloud_service_context.h"

#include <functional>
#include <string>
#include <vector>

#include "engine/context/ipc_result.h"
#include "tests/engine/requests/cloud_peer_suite.h"
#include "tests/engine/tasks/cloud_services/cloud_service_failure_rows.h"
#include "tests/engine/tasks/cloud_services/cloud_service_task_kit.h"

namespace cloudvisithistorytasks {

const char kCamera[] = "8000000000000000000000000000000000000001";
// 2026-12-20 00:00 UTC and the day after.
const int64_t kDay = 1797724800000LL;
// One day is 24 * 60 * 60 * 1000 = 86400000 ms, which gives 1797811200000.
const int64_t kNextDay = kDay + 86400000LL;

class CloudVisitHistoryTasks : public servicefailurekit::CloudServiceFailureTest {
 protected:
  void SetUp() override {
    // An ASSERT inside StartSignedIn returns only from that helper; the wrapper makes SetUp stop
    // as well.
    ASSERT_NO_FATAL_FAILURE(StartSignedIn(cloudpeer::DefaultFixtureWith("histories")));
    int32_t sub = 0;
    // Fetched up front so that token counts show renewals only. Without it the first send would
    // meet an expiry, and a plain cloud error would cost one token and two sends instead of none
    // and one.
    ASSERT_EQ(0, ctx->GetBizToken(&sub));
  }
  size_t HistoryCount() {
    std::vector<QZWCloudStorageEvent_s> list;
    Store()->CopyVisitHistoryList(&list);
    return list.size();
  }
  // Carries the range both as day strings and as milliseconds, so one helper serves page reads and
  // calendars. The channel is the caller's choice: the successful page reads use 2, the calendar
  // and the failure rows 0.
  IPCVisitorHistoryArgs OneVisitor(int32_t channel) {
    IPCVisitorHistoryArgs a;
    a.cloudDeviceId = kCamera;
    a.channel = channel;
    a.visitorId = "vis-001";
    a.startDate = "20261201";
    a.endDate = "20261231";
    a.start = kDay;
    a.end = kNextDay;
    return a;
  }
};

TEST_F(CloudVisitHistoryTasks, PagesFillTheVisitHistoryList) {
  const struct Case {
    const char* name;
    std::function<int32_t(uint32_t*)> post;
    const char* comm;
    size_t pages, entries;
  } cases[] = {
      {"the channel's visits",
       [&](uint32_t* id) { return ctx->CloudReqGetVisitHistoryByPage(id, kCamera, 0, kDay, kNextDay, 1); },
       "getHistoryByPage", 3, 45},
      {"the face history",
       [&](uint32_t* id) { return ctx->CloudReqGetVisitHistoryByPage(id, kCamera, 0, kDay, kNextDay, 0); },
       "getHistoryByPage", 1, 5},
      {"one visitor", [&](uint32_t* id) { return ctx->CloudReqGetSingleVisitHistoryByPage(id, OneVisitor(2)); },
       "getSingleVisitorHistoryByPage", 2, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first two rows share a comm, so only the difference counts: after both, four
    // getHistoryByPage requests are recorded, of which the face history sent one.
    const size_t before = RequestsOf(c.comm).size();
    uint32_t id = 0;
    // Final takes id by reference because the order in which arguments are evaluated is not fixed;
    // a copy could be taken while id is still 0.
    EXPECT_EQ(IPC_OK, Final(c.post(&id), id).iParam0);
    EXPECT_EQ(c.pages, RequestsOf(c.comm).size() - before);
    // Emptied once at the start: a second read does not add to the first.
    EXPECT_EQ(c.entries, HistoryCount());
  }
  std::vector<QZWCloudStorageEvent_s> list;
  Store()->CopyVisitHistoryList(&list);
  // The store still holds the last row's read, so this entry belongs to the one visitor.
  EXPECT_EQ(1, list[0].keyKind);
}

TEST_F(CloudVisitHistoryTasks, CalendarsReplaceTheDates) {
  uint32_t id = 0;
  EXPECT_EQ(IPC_OK, Final(ctx->CloudReqGetHistoryCalendar(&id, "20261201", "20261231", kCamera, 0, 1), id).iParam0);
  std::vector<std::string> dates;
  Store()->CopyVisitHistoryDates(&dates);
  EXPECT_EQ((std::vector<std::string>{"20261218", "20261219", "20261220"}), dates);
  // Goes into the same dates as the calendar above: a leftover 20261218 would break the comparison
  // below.
  EXPECT_EQ(IPC_OK, Final(ctx->CloudReqGetVisitDatesForSingler(&id, OneVisitor(0)), id).iParam0);
  dates.clear();
  Store()->CopyVisitHistoryDates(&dates);
  EXPECT_EQ((std::vector<std::string>{"20261219", "20261220"}), dates);
}

TEST_F(CloudVisitHistoryTasks, CountsAndRefusedDeletionsArePayloads) {
  // Three visits one minute apart, the first at kDay. With one refused, the payload is 1, the
  // refused entries, and not the 2 that went; the task itself still ends with IPC_OK.
  const std::vector<int64_t> three = {1797724800000LL, 1797724860000LL, 1797724920000LL};
  // The six payloads all differ, so a request that reached another row's count would show, such as
  // 27 for the visitor's whole history in place of 25 for the date.
  const struct Case {
    const char* name;
    std::function<int32_t(uint32_t*)> post;
    int64_t payload;
  } cases[] = {
      {"visits of a date",
       [&](uint32_t* id) { return ctx->CloudReqGetHistoryCountForDate(id, "20261220", kCamera, 0); }, 45},
      {"one visitor",
       [&](uint32_t* id) { return ctx->CloudReqGetVisitHistoryCountForSingler(id, "vis-001", kCamera, 0); }, 27},
      {"one visitor's date",
       [&](uint32_t* id) {
         return ctx->CloudReqGetVisitHistoryCountForSinglerAtDate(id, "vis-001", "20261220", kCamera, 0);
       },
       25},
      {"visitors of a date",
       [&](uint32_t* id) { return ctx->CloudReqGetVisitorCountOfDate(id, "20261220", kCamera, 0, 1); }, 30},
      {"faces of a date",
       [&](uint32_t* id) { return ctx->CloudReqGetVisitorCountOfDate(id, "20261220", kCamera, 0, 0); }, 5},
      {"three deleted, one refused", [&](uint32_t* id) { return ctx->CloudReqDeleteHistory(id, three, kCamera, 0); },
       1},
  };
  for (const Case& c : cases) {
    uint32_t id = 0;
    const QZMESSAGE m = Final(c.post(&id), id);
    EXPECT_EQ(IPC_OK, m.iParam0) << c.name;
    EXPECT_EQ(c.payload, m.llParam) << c.name;
  }
  // The ring history's deletion uses the same comm, so the path is what tells the two services
  // apart.
  EXPECT_EQ("/qcss/visitHistory/v1/deleteHistoryList", RequestsOf("deleteHistoryList").back().path);
  // A failed count carries the cloud's code, not a count.
  ASSERT_TRUE(
      cloud.SetFaults(R"({"rules": [{"comm": "getSingleVisitorHistoryCount", "fault": "error", "code": -81999}]})"));
  uint32_t id = 0;
  const QZMESSAGE failed = Final(ctx->CloudReqGetVisitHistoryCountForSingler(&id, "vis-001", kCamera, 0), id);
  EXPECT_EQ(IPC_ERR_SERVER, failed.iParam0);
  EXPECT_EQ(-81999, failed.llParam);
  // The refusal is the return value itself. Final is not used here, since it expects a posted
  // request and waits for its message.
  uint32_t none = 0;
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->CloudReqDeleteHistory(&none, std::vector<int64_t>(), kCamera, 0));
}

TEST_F(CloudVisitHistoryTasks, VisitorsOfTheHistoryStopAfterAboutTenAndOfADateReadEveryPage) {
  uint32_t id = 0;
  // The cloud answers 8, then 6: 14 read, no third page.
  EXPECT_EQ(IPC_OK, Final(ctx->CloudReqGetVisitorsFromHistoryByPage(&id, kCamera, 0, 1), id).iParam0);
  EXPECT_EQ(2u, RequestsOf("getVisitorListFromHistoryByPage").size());
  std::vector<QZWVisitor_s> seen;
  Store()->CopyHistoryVisitorList(&seen);
  // The limit is looked at between pages and does not cut one: 8 is too few, so a second page is
  // read and kept whole, 8 + 6 = 14.
  EXPECT_EQ(14u, seen.size());
  EXPECT_EQ(IPC_OK, Final(ctx->CloudReqGetVisitorsFromHistoryOfDate(&id, "20261220", kCamera, 0, 1), id).iParam0);
  EXPECT_EQ(2u, RequestsOf("getVisitorListFromHistoryOfDateByPage").size());
  std::vector<QZWVisitor_s> ofDate;
  // Visitors of a date have a list of their own, apart from the history's visitors copied above.
  Store()->CopyVisitorList(&ofDate);
  EXPECT_EQ(55u, ofDate.size());
}

TEST_F(CloudVisitHistoryTasks, AFailedPageStoresNothing) {
  uint32_t id = 0;
  // Fills the list with a good read first, so that the zero at the end proves the failed read
  // dropped the old entries too.
  ASSERT_EQ(IPC_OK, Final(ctx->CloudReqGetVisitHistoryByPage(&id, kCamera, 0, kDay, kNextDay, 1), id).iParam0);
  // With no "nth" in the rule, the very first page is refused.
  ASSERT_TRUE(cloud.SetFaults(R"({"rules": [{"comm": "getHistoryByPage", "fault": "error", "code": -81999}]})"));
  const QZMESSAGE m = Final(ctx->CloudReqGetVisitHistoryByPage(&id, kCamera, 0, kDay, kNextDay, 1), id);
  EXPECT_EQ(IPC_ERR_SERVER, m.iParam0);
  EXPECT_EQ(-81999, m.llParam);
  EXPECT_EQ(0u, HistoryCount());
}

TEST_F(CloudVisitHistoryTasks, AnExpiryBetweenPagesIsRenewedAndThePageSentAgain) {
  // The two visitor tasks fill different lists, so each needs its own counter.
  const std::function<size_t()> visitors = [&] {
    std::vector<QZWVisitor_s> listed;
    Store()->CopyVisitorList(&listed);
    return listed.size();
  };
  const std::function<size_t()> seen = [&] {
    std::vector<QZWVisitor_s> history;
    Store()->CopyHistoryVisitorList(&history);
    return history.size();
  };
  const IPCVisitorHistoryArgs visitor = OneVisitor(2);
  // The page numbers leave out the refused send: for 3 pages the cloud sees 4 requests, namely
  // page 1, page 2 refused, page 2 again and page 3. Where there are 2 pages, the page sent again
  // is also the last.
  ExpectExpiryBetweenPagesResumed({
      {"the channel's visits", "getHistoryByPage",
       [&](uint32_t* id) { return ctx->CloudReqGetVisitHistoryByPage(id, kCamera, 0, kDay, kNextDay, 1); }, 3, 45,
       [&] { return HistoryCount(); }},
      {"one visitor's visits", "getSingleVisitorHistoryByPage",
       [&](uint32_t* id) { return ctx->CloudReqGetSingleVisitHistoryByPage(id, visitor); }, 2, 25,
       [&] { return HistoryCount(); }},
      {"visitors of the history", "getVisitorListFromHistoryByPage",
       [&](uint32_t* id) { return ctx->CloudReqGetVisitorsFromHistoryByPage(id, kCamera, 0, 1); }, 2, 14, seen},
      {"visitors of a date", "getVisitorListFromHistoryOfDateByPage",
       [&](uint32_t* id) { return ctx->CloudReqGetVisitorsFromHistoryOfDate(id, "20261220", kCamera, 0, 1); }, 2, 55,
       visitors},
  });
}


// Every visit-history task over the failure rows: none leaves entries,
// dates or visitors in the context.
class CloudVisitHistoryFailures : public CloudVisitHistoryTasks {
 protected:
  // Looks at all four lists whichever task ran, so an entry stored in the wrong list is noticed
  // too. It counts on no successful read earlier in the same test, whose entries could otherwise
  // be blamed on a later task.
  bool Empty() {
    std::vector<std::string> dates;
    std::vector<QZWVisitor_s> seen, listed;
    Store()->CopyVisitHistoryDates(&dates);
    Store()->CopyHistoryVisitorList(&seen);
    Store()->CopyVisitorList(&listed);
    return HistoryCount() == 0 && dates.empty() && seen.empty() && listed.empty();
  }
  // The rows run after this method has returned, so the lambdas capture by value: references to
  // one, visitor or clean would dangle. The fixture is still reached through this, which outlives
  // the rows. A new task needs its first request's comm here, since the fault rules are built from
  // it.
  std::vector<servicefailurekit::FailureTask> Tasks() {
    const std::vector<int64_t> one = {1797724800000LL};
    const IPCVisitorHistoryArgs visitor = OneVisitor(0);
    const std::function<bool()> clean = [this] { return Empty(); };
    return {
        {"the channel's visits", "getHistoryByPage",
         [=](uint32_t* id) { return ctx->CloudReqGetVisitHistoryByPage(id, kCamera, 0, kDay, kNextDay, 1); }, clean},
        {"one visitor's visits", "getSingleVisitorHistoryByPage",
         [=](uint32_t* id) { return ctx->CloudReqGetSingleVisitHistoryByPage(id, visitor); }, clean},
        {"the calendar", "getHistoryCalendar",
         [=](uint32_t* id) { return ctx->CloudReqGetHistoryCalendar(id, "20261201", "20261231", kCamera, 0, 1); },
         clean},
        {"one visitor's calendar", "getSingleVisitorHistoryCalendar",
         [=](uint32_t* id) { return ctx->CloudReqGetVisitDatesForSingler(id, visitor); }, clean},
        {"visits of a date", "getHistoryCountOfDate",
         [=](uint32_t* id) { return ctx->CloudReqGetHistoryCountForDate(id, "20261220", kCamera, 0); }, clean},
        {"one visitor's count", "getSingleVisitorHistoryCount",
         [=](uint32_t* id) { return ctx->CloudReqGetVisitHistoryCountForSingler(id, "vis-001", kCamera, 0); }, clean},
        {"one visitor's count of a date", "getSingleVisitorHistoryCountOfDate",
         [=](uint32_t* id) {
           return ctx->CloudReqGetVisitHistoryCountForSinglerAtDate(id, "vis-001", "20261220", kCamera, 0);
         },
         clean},
        {"visitors of a date's count", "getVisitorCountOfDate",
         [=](uint32_t* id) { return ctx->CloudReqGetVisitorCountOfDate(id, "20261220", kCamera, 0, 1); }, clean},
        {"visitors of the history", "getVisitorListFromHistoryByPage",
         [=](uint32_t* id) { return ctx->CloudReqGetVisitorsFromHistoryByPage(id, kCamera, 0, 1); }, clean},
        {"visitors of a date", "getVisitorListFromHistoryOfDateByPage",
         [=](uint32_t* id) { return ctx->CloudReqGetVisitorsFromHistoryOfDate(id, "20261220", kCamera, 0, 1); },
         clean},
        {"a deletion", "deleteHistoryList",
         [=](uint32_t* id) { return ctx->CloudReqDeleteHistory(id, one, kCamera, 0); }, clean},
    };
  }
};

TEST_F(CloudVisitHistoryFailures, ARefusalEndsEachTaskWithItsCodeAndStoresNothing) {
  // Eleven tasks under three refusals make 33 runs, each with its tokens and sends counted.
  ExpectAnsweredFailures(Tasks());
}

// Kept as a test of its own so that it gets a fresh fixture and sign-in, untouched by the session
// expiry that ends the refusals.
TEST_F(CloudVisitHistoryFailures, ACancelOrATimeOutEndsEachTaskWithOneResult) { ExpectUnansweredFailures(Tasks()); }

}  // namespace cloudvisithistorytasks
