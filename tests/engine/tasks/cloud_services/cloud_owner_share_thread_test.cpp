// orvex-test-label: tsan
// The event requests about a channel shared to the user go under its owner
// share, end to end against the stand-in cloud's recorded events
// (fixtures/storage_events.json), signed in as the cloud road does it: with
// a share the account received for the door camera, the date's count, the
// calendar, a page of events and the hours of a day are addressed with that
// share's id and the business token as the sharer's; the recorder the
// account owns is asked with its own business token; a share that names
// another channel or has gone leaves the camera's requests as its own.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/context/share_list_context.h"
#include "engine/requests/sharing/cloud_share_records.h"
#include "tests/engine/requests/cloud_peer_suite.h"
#include "tests/engine/tasks/cloud_services/cloud_service_task_kit.h"

namespace cloudownershare {

const char kShared[] = "8000000000000000000000000000000000000001";
const char kOwned[] = "8000000000000000000000000000000000000002";
const char kShareId[] = "is-2001";

class CloudOwnerShare : public servicetaskkit::CloudServiceTaskTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartSignedIn(cloudpeer::DefaultFixtureWith("storage_events")));
    int32_t sub = 0;
    ASSERT_EQ(ctx->GetBizToken(&sub), 0);
  }
  // The account received a share of the camera's channel from its owner.
  void Receive(const char* subDevice) {
    QZWShareInfo_s record;
    memset(&record, 0, sizeof(record));
    strcpy(record.shareId, kShareId);
    strcpy(record.deviceId, kShared);
    strcpy(record.ownerUserName, "owner@cloud.test");
    strcpy(record.subDevice, subDevice);
    ASSERT_EQ(ctx->GetShareListContext()->SetShareList(&record, 1, 0), 0);
  }
  // Every request of comm since from: whether each went under the share.
  std::vector<std::string> Addressing(const std::string& comm, size_t from) {
    std::vector<std::string> out;
    std::vector<kit::CloudRequest> sent = RequestsOf(comm);
    for (size_t i = from; i < sent.size(); ++i) {
      const std::map<std::string, std::string>& q = sent[i].query;
      auto share = q.find("shareId");
      if (share != q.end()) {
        out.push_back("share " + share->second + (q.count("sharerBizToken") != 0 && q.count("bizToken") == 0 ? "" : " ?"));
      } else {
        out.push_back(q.count("bizToken") != 0 ? "own" : "?");
      }
    }
    return out;
  }
};

struct EventCall {
  const char* comm;
  std::function<int32_t(IPCAPPCONTEXT*, uint32_t*, const char*, int32_t)> post;
  size_t requests;  // the requests one call sends
};

const std::vector<EventCall>& EventCalls() {
  static const std::vector<EventCall> calls = {
      {"getEventCountOfDate",
       [](IPCAPPCONTEXT* c, uint32_t* id, const char* d, int32_t ch) {
         return c->CloudReqGetEventCountOfDate(id, d, ch, "2026-12-20");
       },
       1},
      {"getEventCalendar",
       [](IPCAPPCONTEXT* c, uint32_t* id, const char* d, int32_t ch) {
         return c->CloudReqStorageGetEventCalendar(id, d, ch, "2026-12-01", "2026-12-31");
       },
       1},
      {"getEventListByPage",
       [](IPCAPPCONTEXT* c, uint32_t* id, const char* d, int32_t ch) { return c->CloudReqStorageGetEvents(id, d, ch, 1); },
       1},
      // The hours of a day without events, each its own window task.
      {"getEventListByPage",
       [](IPCAPPCONTEXT* c, uint32_t* id, const char* d, int32_t ch) {
         return c->CloudReqGetEventListOneDay(id, d, ch, 1797638400000LL, 1797724799999LL);
       },
       24},
  };
  return calls;
}

TEST_F(CloudOwnerShare, EventRequestsAboutASharedChannelGoUnderItsOwnerShare) {
  ASSERT_NO_FATAL_FAILURE(Receive("0"));
  struct Device {
    const char* id;
    int32_t channel;
    std::string addressed;
  } const devices[] = {{kShared, -1, std::string("share ") + kShareId}, {kOwned, 1, "own"}};
  for (const EventCall& call : EventCalls()) {
    for (const Device& d : devices) {
      SCOPED_TRACE(std::string(call.comm) + " of " + d.id);
      const size_t before = RequestsOf(call.comm).size();
      uint32_t id = 0;
      EXPECT_EQ(Final(call.post(ctx.get(), &id, d.id, d.channel), id).iParam0, 0);
      EXPECT_EQ(Addressing(call.comm, before), std::vector<std::string>(call.requests, d.addressed));
    }
  }
}

TEST_F(CloudOwnerShare, AShareOfAnotherChannelOrOneGoneLeavesTheRequestItsOwn) {
  ASSERT_NO_FATAL_FAILURE(Receive("2"));
  const EventCall& count = EventCalls()[0];
  uint32_t id = 0;
  size_t before = RequestsOf(count.comm).size();
  EXPECT_EQ(Final(count.post(ctx.get(), &id, kShared, 0), id).iParam0, 0);
  EXPECT_EQ(Addressing(count.comm, before), std::vector<std::string>{"own"});
  before = RequestsOf(count.comm).size();
  EXPECT_EQ(Final(count.post(ctx.get(), &id, kShared, 2), id).iParam0, 0);
  EXPECT_EQ(Addressing(count.comm, before), std::vector<std::string>{std::string("share ") + kShareId});

  ASSERT_EQ(ctx->GetShareListContext()->RemoveShares({kShareId}, 0), 0);
  before = RequestsOf(count.comm).size();
  EXPECT_EQ(Final(count.post(ctx.get(), &id, kShared, 2), id).iParam0, 0);
  EXPECT_EQ(Addressing(count.comm, before), std::vector<std::string>{"own"});
}

TEST(OwnerShareIdCopy, TheWholeIdOrNone) {
  ShareListContext shares;
  QZWShareInfo_s record;
  memset(&record, 0, sizeof(record));
  strcpy(record.shareId, kShareId);
  strcpy(record.deviceId, kShared);
  strcpy(record.subDevice, "3");
  ASSERT_EQ(shares.SetShareList(&record, 1, 0), 0);
  struct Case {
    const char* cloudId;
    int32_t channel;
    size_t room;
    int32_t result;
    const char* id;
  } const cases[] = {
      {kShared, 3, 65, 0, kShareId},     {kShared, 3, 8, 0, kShareId},  {kShared, 3, 7, -1, ""},  // "is-2001" is 7
      {kShared, 0, 65, -1, ""},          {kOwned, 3, 65, -1, ""},       {nullptr, 3, 65, -1, ""},
      {"", 3, 65, -1, ""},
  };
  for (const Case& c : cases) {
    char out[65];
    memset(out, 'x', sizeof(out));
    EXPECT_EQ(shares.CopyOwnerShareId(out, c.room, c.cloudId, c.channel), c.result) << c.room;
    EXPECT_STREQ(out, c.id);
  }
  EXPECT_EQ(shares.CopyOwnerShareId(nullptr, 65, kShared, 3), -1);
}

}  // namespace cloudownershare
