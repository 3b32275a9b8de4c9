// orvex-test-label: tsan
// The visitor tasks end to end through the app context against the stand-in
// cloud's visitor service (fixtures/visitors.json): the visitor pages into
// the context (the first page replacing what was listed), one visitor, its
// comment, the watch list marking each accepted visitor until the cloud
// refuses one, adding to and taking off a comparison list with their
// payloads, and the visit alarm read and set; and every visitor task's
// failure rows leaving the context as it was.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/context/cloud_service_context.h"
#include "engine/context/ipc_result.h"
#include "tests/engine/requests/cloud_peer_suite.h"
#include "tests/engine/tasks/cloud_services/cloud_service_failure_rows.h"
#include "tests/engine/tasks/cloud_services/cloud_service_task_kit.h"

namespace cloudvisitorpeopletasks {

const char kCamera[] = "8000000000000000000000000000000000000001";

class CloudVisitorPeopleTasks : public servicefailurekit::CloudServiceFailureTest {
 protected:
  // The business token is fetched here so that the tests that count requests see one request for
  // each page, with no renewal and resend among them.
  void SetUp() override {
    // A fatal failure inside a helper only leaves that helper; the macro is what stops SetUp
    // before it goes on with a context that is not signed in.
    ASSERT_NO_FATAL_FAILURE(StartSignedIn(cloudpeer::DefaultFixtureWith("visitors")));
    int32_t sub = 0;
    ASSERT_EQ(0, ctx->GetBizToken(&sub));
  }
  void List(const std::vector<std::string>& ids) {
    std::vector<QZWVisitor_s> v(ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
      // Everything but the id is zero, so a seeded visitor starts unwatched and with an empty
      // comment, which later checks rely on.
      memset(&v[i], 0, sizeof(v[i]));
      strcpy(v[i].visitorId, ids[i].c_str());
    }
    Store()->MergeVisitorList(v.data(), (int32_t)v.size(), 1);
  }
  // A visitor that is not found records a failure and comes back zeroed. An isWatched of 0 from
  // here therefore counts only together with the lookup having succeeded.
  QZWVisitor_s Listed(const char* id) {
    QZWVisitor_s v;
    memset(&v, 0, sizeof(v));
    EXPECT_EQ(0, Store()->GetVisitor(id, &v)) << id;
    return v;
  }
  size_t ListedCount() {
    std::vector<QZWVisitor_s> all;
    Store()->CopyVisitorList(&all);
    return all.size();
  }
};

// With 20 visitors to a page, filter 2 reads 45 as 20, 20 and 5, filter 0 reads 30 as 20 and 10,
// and filter 1 reads 15 in one page. The two narrower filters add up to the wide one.
TEST_F(CloudVisitorPeopleTasks, VisitorPagesReplaceTheListFromTheirFirstPage) {
  const struct Case {
    int32_t watched;
    size_t pages, visitors;
  } cases[] = {{2, 3, 45}, {0, 2, 30}, {1, 1, 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.watched);
    // Seeded again for each case, so that each run has an entry of its own to replace; if it
    // survived, the first case would hold 46 visitors and not 45.
    List({"stale-1"});
    // Requests of earlier cases are still in the record, so this count is also the index of the
    // first page this case sends.
    const size_t before = RequestsOf("getVisitorListByPage").size();
    uint32_t id = 0;
    EXPECT_EQ(IPC_OK, Final(ctx->CloudReqGetVisitorList(&id, kCamera, 0, c.watched, 1, 0), id).iParam0);
    std::vector<kit::CloudRequest> pages = RequestsOf("getVisitorListByPage");
    // This must be a fatal check, because the next lines index the first new page.
    ASSERT_EQ(before + c.pages, pages.size());
    EXPECT_EQ("0", pages[before].BodyValue("sequenceId"));
    EXPECT_EQ("20", pages[before].BodyValue("limit"));
    EXPECT_EQ(c.visitors, ListedCount());
    QZWVisitor_s stale;
    EXPECT_EQ(-1, Store()->GetVisitor("stale-1", &stale));
  }
}

// The steps build on each other: the fetch fills both the single-visitor slot and the list, and
// the comment then changes that listed entry.
TEST_F(CloudVisitorPeopleTasks, OneVisitorItsCommentAndItsDeletion) {
  uint32_t id = 0;
  EXPECT_EQ(IPC_OK, Final(ctx->CloudReqGetVisitorInfo(&id, kCamera, 0, "vis-001", 1), id).iParam0);
  EXPECT_STREQ("vis-001", Store()->GetVisitorInfo().visitorId);
  EXPECT_STREQ("sk-vis-001", Listed("vis-001").secretKeyId);
  EXPECT_EQ(IPC_OK, Final(ctx->CloudReqModifyVisitorComment(&id, kCamera, 0, "vis-001", "the postman", 1), id).iParam0);
  EXPECT_STREQ("the postman", Listed("vis-001").comment);
  EXPECT_EQ("the postman", RequestsOf("modifyVisitorComment").back().BodyValue("comment"));
  EXPECT_EQ(IPC_OK, Final(ctx->CloudReqDeleteVisitor(&id, kCamera, 0, "vis-001"), id).iParam0);
  EXPECT_EQ("/qcss/visitor/v1/deleteVisitor", RequestsOf("deleteVisitor").back().path);
  // The fetched visitor is the only one this test stored, and the count is still one: deleting on
  // the cloud does not take the entry out of the context's list.
  EXPECT_EQ(1u, ListedCount());
}

// The refusal comes at the third of four ids. The first two keep their marks, nothing is rolled
// back, and vis-big stays unmarked although it is listed, because it comes after the refused one.
TEST_F(CloudVisitorPeopleTasks, TheWatchListMarksEachAcceptedVisitorUntilARefusal) {
  List({"vis-001", "vis-002", "vis-big"});
  const char* const add[] = {"vis-001", "vis-002", "vis-bad", "vis-big"};
  uint32_t id = 0;
  QZMESSAGE m = Final(ctx->CloudReqAddWatchedVisitors(&id, kCamera, 0, add, 4, 1), id);
  EXPECT_EQ(IPC_ERR_SERVER, m.iParam0);
  EXPECT_EQ(-1, m.llParam);
  EXPECT_EQ(1, Listed("vis-001").isWatched);
  EXPECT_EQ(1, Listed("vis-002").isWatched);
  EXPECT_EQ(0, Listed("vis-big").isWatched);
  // A 64-bit code of the cloud: its low 32 bits are the sub-code.
  const char* const cancel[] = {"vis-001", "vis-big"};
  // The same rule in the other direction: vis-001 loses its mark before vis-big is refused. A code
  // such as 4294967297, which is 2 to the 32nd plus 1, would arrive here as 1.
  m = Final(ctx->CloudReqCancelWatchedVisitors(&id, kCamera, 0, cancel, 2, 0), id);
  EXPECT_EQ(IPC_ERR_SERVER, m.iParam0);
  EXPECT_EQ(1, m.llParam);
  EXPECT_EQ(0, Listed("vis-001").isWatched);
  EXPECT_EQ("/qcss/face/v1/cancelWatchedVisitorList", RequestsOf("cancelWatchedVisitorList").back().path);
  // An empty id list is turned down by the call's own return value, so there is no result message
  // to wait for.
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->CloudReqAddWatchedVisitors(&id, kCamera, 0, add, 0, 1));
}

TEST_F(CloudVisitorPeopleTasks, ComparisonListChangesPostTheirPayloads) {
  const struct Case {
    const char* name;
    bool add;
    std::vector<std::string> ids;
    int32_t result;
    // The message's llParam has two readings: the task's payload when the result is IPC_OK, and
    // the cloud's code when it is IPC_ERR_SERVER. A visitor refused on adding fails the task,
    // while one kept on removal still ends in IPC_OK.
    int64_t payloadOrCode;
  } cases[] = {
      {"added", true, {"vis-001", "vis-002"}, IPC_OK, 10},
      {"one refused", true, {"vis-001", "vis-full"}, IPC_ERR_SERVER, -5},
      {"taken off, one kept", false, {"vis-001", "vis-keep"}, IPC_OK, 1},
  };
  for (const Case& c : cases) {
    uint32_t id = 0;
    const int32_t posted = c.add ? ctx->CloudReqAddVisitorsToType(&id, c.ids, 1, kCamera, 0, 0)
                                 : ctx->CloudReqDeleteVisitorsFromType(&id, c.ids, 1, kCamera, 0, 0);
    const QZMESSAGE m = Final(posted, id);
    EXPECT_EQ(c.result, m.iParam0) << c.name;
    EXPECT_EQ(c.payloadOrCode, m.llParam) << c.name;
  }
  // The latest request to this endpoint is the second case's, since the third case posts to the
  // removal endpoint.
  EXPECT_EQ("/qcss/face/v1/addVisitorListIntoComparison", RequestsOf("addVisitorListIntoComparison").back().path);
}

TEST_F(CloudVisitorPeopleTasks, TheVisitAlarmIsReadAndSet) {
  uint32_t id = 0;
  EXPECT_EQ(IPC_OK, Final(ctx->CloudReqFetchVisitAlarmConfig(&id, kCamera, 0), id).iParam0);
  IPCVisitAlarmConfig_s c = Store()->GetVisitAlarmConfig();
  EXPECT_EQ(1, c.enabled);
  EXPECT_EQ(1, c.comparisonType);
  // Channel 1's answer has no comparison type: nothing is stored.
  EXPECT_EQ(IPC_ERR, Final(ctx->CloudReqFetchVisitAlarmConfig(&id, kCamera, 1), id).iParam0);
  // The value is still the one read from channel 0, so the failed read neither cleared nor
  // overwrote it.
  EXPECT_EQ(1, Store()->GetVisitAlarmConfig().comparisonType);
  EXPECT_EQ(IPC_OK, Final(ctx->CloudReqSetVisitAlarmComparisonType(&id, 0, kCamera, 0, 1), id).iParam0);
  EXPECT_EQ("0", RequestsOf("modifyComparisonType").back().BodyValue("activeComparisonType"));
  EXPECT_EQ(IPC_OK, Final(ctx->CloudReqSetVisitAlarmEnabled(&id, 0, kCamera, 0), id).iParam0);
  // The switch travels as the word false, while the comparison type above travels as a digit.
  EXPECT_EQ("false", RequestsOf("modifyAlarmConfig").back().BodyValue("isEnabled"));
  // The earlier copy does not follow the store, so it is read again. Both settings show the new
  // values without another fetch from the cloud.
  c = Store()->GetVisitAlarmConfig();
  EXPECT_EQ(0, c.enabled);
  EXPECT_EQ(0, c.comparisonType);
}

// The lists a caller reads within its own task: with the queue flag their
// one result comes on internal-appout, the list read as on appout.
TEST_F(CloudVisitorPeopleTasks, TheQueueFlagSendsTheListsResultToTheInternalQueue) {
  const struct Case {
    const char* name;
    std::function<int32_t(uint32_t*)> post;
    // A function and not a number, because the list has to be counted after the task's result has
    // arrived.
    std::function<size_t()> held;
    size_t entries;
  } cases[] = {
      {"the visitor list", [&](uint32_t* id) { return ctx->CloudReqGetVisitorList(id, kCamera, 0, 2, 1, 1); },
       [&] { return ListedCount(); }, 45},
      {"a comparison list", [&](uint32_t* id) { return ctx->CloudReqGetVisitorListForType(id, 1, kCamera, 0, 0, 1); },
       [&] {
         std::vector<QZWVisitor_s> black;
         Store()->GetVisitorListForType(1, &black);
         return black.size();
       },
       55},
  };
  for (const Case& c : cases) {
    uint32_t id = 0;
    // InternalFinal takes the place of Final here, as the last argument of both posts is the queue
    // flag set to 1.
    EXPECT_EQ(IPC_OK, InternalFinal(c.post(&id), id).iParam0) << c.name;
    EXPECT_EQ(c.entries, c.held()) << c.name;
  }
}


// Every visitor task over the failure rows. Two visitors are listed before
// (one watched), so a failed run that still stored something shows: the
// list, the one visitor, the comparison lists and the visit alarm stay as
// they were.
class CloudVisitorFailures : public CloudVisitorPeopleTasks {
 protected:
  // The base set-up has to run first, since it starts the context whose store is seeded here.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(CloudVisitorPeopleTasks::SetUp());
    List({"vis-001", "vis-w01"});
    const char* const watched[] = {"vis-w01"};
    // The mark is set straight in the store, with no cloud request. One visitor of each state is
    // needed: a wrongly stored add would show on vis-001, a wrongly stored cancel on vis-w01.
    Store()->SetVisitorsWatched(1, watched, 1);
    alarm_ = Store()->GetVisitAlarmConfig();
  }
  // Each condition catches a different leak: the size a replaced or extended list, the marks and
  // the comment a changed visitor, the empty id a stored single visitor. The alarm is compared
  // with the values saved in SetUp, so no particular default is assumed.
  bool Untouched() {
    std::vector<QZWVisitor_s> all, black, white;
    Store()->CopyVisitorList(&all);
    Store()->GetVisitorListForType(1, &black);
    Store()->GetVisitorListForType(0, &white);
    const IPCVisitAlarmConfig_s alarm = Store()->GetVisitAlarmConfig();
    return all.size() == 2 && Listed("vis-001").isWatched == 0 && Listed("vis-001").comment[0] == 0 &&
           Listed("vis-w01").isWatched == 1 && Store()->GetVisitorInfo().visitorId[0] == 0 && black.empty() &&
           white.empty() && alarm.enabled == alarm_.enabled && alarm.comparisonType == alarm_.comparisonType;
  }
  // Each row names the task, the endpoint it calls, how to post it and the check to run
  // afterwards. Arguments are chosen to differ from the seeded state where they can, such as the
  // comment "changed", so that a stored failure is visible.
  std::vector<servicefailurekit::FailureTask> Tasks() {
    // The closures run after this function has returned. They use these arrays directly and do not
    // copy them, so the arrays must be static; the vector of ids below is copied into the closures
    // that need it.
    static const char* const kAdd[] = {"vis-001"};
    static const char* const kCancel[] = {"vis-w01"};
    const std::vector<std::string> ids = {"vis-001"};
    const std::function<bool()> clean = [this] { return Untouched(); };
    return {
        {"the visitor list", "getVisitorListByPage",
         [=](uint32_t* id) { return ctx->CloudReqGetVisitorList(id, kCamera, 0, 2, 1, 0); }, clean},
        {"one visitor", "getVisitorInfo",
         [=](uint32_t* id) { return ctx->CloudReqGetVisitorInfo(id, kCamera, 0, "vis-001", 1); }, clean},
        {"a comment", "modifyVisitorComment",
         [=](uint32_t* id) { return ctx->CloudReqModifyVisitorComment(id, kCamera, 0, "vis-001", "changed", 1); },
         clean},
        {"a deletion", "deleteVisitor",
         [=](uint32_t* id) { return ctx->CloudReqDeleteVisitor(id, kCamera, 0, "vis-001"); }, clean},
        {"watched", "addWatchedVisitorList",
         [=](uint32_t* id) { return ctx->CloudReqAddWatchedVisitors(id, kCamera, 0, kAdd, 1, 1); }, clean},
        {"not watched", "cancelWatchedVisitorList",
         [=](uint32_t* id) { return ctx->CloudReqCancelWatchedVisitors(id, kCamera, 0, kCancel, 1, 1); }, clean},
        {"a comparison list", "getVisitorListOfComparisonByPage",
         [=](uint32_t* id) { return ctx->CloudReqGetVisitorListForType(id, 1, kCamera, 0, 0, 0); }, clean},
        {"onto a list", "addVisitorListIntoComparison",
         [=](uint32_t* id) { return ctx->CloudReqAddVisitorsToType(id, ids, 1, kCamera, 0, 0); }, clean},
        {"off a list", "deleteVisitorListFromComparison",
         [=](uint32_t* id) { return ctx->CloudReqDeleteVisitorsFromType(id, ids, 1, kCamera, 0, 0); }, clean},
        {"the visit alarm", "getAlarmConfig",
         [=](uint32_t* id) { return ctx->CloudReqFetchVisitAlarmConfig(id, kCamera, 0); }, clean},
        {"the alarm's list", "modifyComparisonType",
         [=](uint32_t* id) { return ctx->CloudReqSetVisitAlarmComparisonType(id, 0, kCamera, 0, 1); }, clean},
        {"the alarm's switch", "modifyAlarmConfig",
         [=](uint32_t* id) { return ctx->CloudReqSetVisitAlarmEnabled(id, 0, kCamera, 0); }, clean},
    };
  }
  IPCVisitAlarmConfig_s alarm_{};
};

// Tasks is called in the test body, after SetUp has seeded the visitors and saved the alarm that
// the rows' check compares against.
TEST_F(CloudVisitorFailures, ARefusalEndsEachTaskWithItsCodeAndStoresNothing) { ExpectAnsweredFailures(Tasks()); }

TEST_F(CloudVisitorFailures, ACancelOrATimeOutEndsEachTaskWithOneResult) { ExpectUnansweredFailures(Tasks()); }

TEST_F(CloudVisitorPeopleTasks, AnExpiryBetweenPagesIsRenewedAndThePageSentAgain) {
  // Each row ends with the pages expected, the entries expected and how to count them. The
  // comparison list's 55 entries come as 50 and 5, so losing the page that met the expiry would
  // leave the count short.
  ExpectExpiryBetweenPagesResumed({
      {"the visitor list", "getVisitorListByPage",
       [&](uint32_t* id) { return ctx->CloudReqGetVisitorList(id, kCamera, 0, 2, 1, 0); }, 3, 45,
       [&] { return ListedCount(); }},
      {"a comparison list", "getVisitorListOfComparisonByPage",
       [&](uint32_t* id) { return ctx->CloudReqGetVisitorListForType(id, 1, kCamera, 0, 0, 0); }, 2, 55,
       [&] {
         std::vector<QZWVisitor_s> black;
         Store()->GetVisitorListForType(1, &black);
         return black.size();
       }},
  });
}

}  // namespace cloudvisitorpeopletasks
