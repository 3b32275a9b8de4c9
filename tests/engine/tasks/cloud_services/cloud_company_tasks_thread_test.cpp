// orvex-test-label: tsan
// The company share tasks end to end through the app context against the
// stand-in cloud's company share service (fixtures/company_shares.json),
// signed in as the cloud road does it: the current service, the services a
// page at a time, the valid devices in pages of 100, adding and removing in
// batches of 100 with the reload after, and the membership of one channel.
// Each posts one result, stores what it read in the cloud-service context
// and is read back from there; a cloud error, an expired business token, a
// session the cloud ended, a time-out and a cancel each give their result.
#include <gtest/gtest.h>
#include "engine/context/cloud_service_context.h"

#include <stdio.h>
#include <string.h>

#include <cjson/cJSON.h>

#include <string>
#include <vector>

#include "engine/context/cloud_storage_device_entry.h"
#include "engine/context/ipc_result.h"
#include "platform/plat_clock.h"
#include "tests/engine/requests/cloud_peer_suite.h"
#include "tests/engine/requests/cloud_services/company_share_expectations.h"
#include "tests/engine/tasks/cloud_services/cloud_service_task_kit.h"
#include "tests/engine/tasks/engine_test_kit.h"

namespace cloudcompanytasks {

// The cloud takes this device in a batch. It reports channel 0 as in the company service and
// channel 1 as not, which the membership and renewal tests rely on.
const char kCamera[] = "8000000000000000000000000000000000000001";
// Not a whole id but a prefix: the batch test appends one digit, and the digit selects the cloud's
// answer. 1 and 2 are refused, 3 gets no answer, and 4 gets a positive code.
const char kFailing[] = "860000000000000000000000000000000000f00";
const char kLen64[] = "len64-dddddddddddddddddddddddddddddddddddddddddddddddddddddddddd";

// An id longer than the field is cut by snprintf instead of running past it. The channel is kept
// as given, even below 0, so that a test can check what the request makes of it.
CloudStorageDeviceEntry EntryOf(const std::string& id, int32_t channel) {
  CloudStorageDeviceEntry e;
  snprintf(e.cloudDeviceId, sizeof(e.cloudDeviceId), "%s", id.c_str());
  e.channelId = channel;
  return e;
}

// n device channels the fixture knows nothing of: the cloud takes each.
std::vector<CloudStorageDeviceEntry> NewDevices(int n) {
  std::vector<CloudStorageDeviceEntry> out;
  char id[48];
  for (int i = 0; i < n; ++i) {
    snprintf(id, sizeof(id), "87000000000000000000000000000000000%05d", i);
    // Channels cycle through 0 to 3, so entry 100 is on channel 0 (100 % 4). The batch test
    // expects that channel at the head of the second batch.
    out.push_back(EntryOf(id, i % 4));
  }
  return out;
}

// The number of device channels a batch request's body sends (-1: none).
int DeviceListSize(const std::string& body) {
  // Text that does not parse gives a null root. The cJSON lookups and cJSON_Delete accept null, so
  // such a body ends as -1, while a list that is present but empty gives 0.
  cJSON* root = cJSON_Parse(body.c_str());
  const cJSON* list = cJSON_GetObjectItemCaseSensitive(root, "deviceList");
  const int n = cJSON_IsArray(list) ? cJSON_GetArraySize(list) : -1;
  cJSON_Delete(root);
  return n;
}

// Key of entry index of the body's list, as text ("" when absent).
std::string ListValue(const std::string& body, const char* list, int index, const char* key) {
  cJSON* root = cJSON_Parse(body.c_str());
  // A missing list, an index past its end or a missing key each give null, which the next lookup
  // passes on. The type checks below then both fail and the text stays empty.
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(
      cJSON_GetArrayItem(cJSON_GetObjectItemCaseSensitive(root, list), index), key);
  std::string out;
  if (cJSON_IsString(item)) out = item->valuestring;
  // A number becomes whole-number text, so 0 in the body compares equal to "0", just as a string
  // would. Callers therefore check the value sent, not its JSON type.
  if (cJSON_IsNumber(item)) out = std::to_string((long long)item->valuedouble);
  // The text was copied into out before this, because valuestring belongs to the tree freed here.
  cJSON_Delete(root);
  return out;
}

// The helpers come in two halves: Batch, Services, ValidDevices and Current post a request and
// give its final message, and the Stored functions read back what the task left in the context.
class CloudCompanyTasks : public servicetaskkit::CloudServiceTaskTest {
 protected:
  // With the business token fetched first, no request meets its expiry and
  // is sent twice.
  void SetUp() override {
    // A fatal assertion inside StartSignedIn only leaves that function. The wrapper makes SetUp
    // stop too, before ctx is used.
    ASSERT_NO_FATAL_FAILURE(StartSignedIn(cloudpeer::DefaultFixtureWith("company_shares")));
    int32_t sub = 0;
    ASSERT_EQ(0, ctx->GetBizToken(&sub));
  }
  // Manual time is switched off here and not at the end of a test, so it is also undone when a
  // failed assertion leaves the test early. It comes before the base class takes the context down.
  void TearDown() override {
    PlatClockSetManual(0);
    servicetaskkit::CloudServiceTaskTest::TearDown();
  }
  QZMESSAGE Batch(bool add, const std::vector<CloudStorageDeviceEntry>& entries) {
    uint32_t id = 0;
    // Both requests take the same arguments, so one flag lets the tests run the same cases over
    // adding and removing. An empty vector goes through with count 0.
    const int32_t posted =
        add ? ctx->CloudReqAddValidDevicesForCompany(&id, entries.data(), (int32_t)entries.size())
            : ctx->CloudReqDeleteValidDevicesForCompany(&id, entries.data(), (int32_t)entries.size());
    return Final(posted, id, 60000);
  }
  // With restart 1 the request starts at 0 and its page replaces the stored list. With 0 it starts
  // behind the services already stored and appends.
  QZMESSAGE Services(uint8_t restart) {
    uint32_t id = 0;
    return Final(ctx->CloudReqGetCompanyServices(&id, restart), id);
  }
  QZMESSAGE ValidDevices() {
    uint32_t id = 0;
    return Final(ctx->CloudReqGetValidDevicesOfCompanyShare(&id, 0), id);
  }
  QZMESSAGE Current() {
    uint32_t id = 0;
    return Final(ctx->CloudReqGetCurCompanyShareService(&id), id);
  }
  std::vector<std::string> StoredServiceIds() {
    std::vector<QZWCompanyShareServiceInfo_s> list;
    EXPECT_EQ(0, Store()->CopyCompanyShareServiceList(&list));
    std::vector<std::string> ids;
    for (const QZWCompanyShareServiceInfo_s& s : list) ids.push_back(s.serviceId);
    return ids;
  }
  // The current service as the context holds it ("" id when none).
  QZWCompanyShareServiceInfo_s StoredCurrent() {
    // The pointer leads into the context's own data, so the struct is copied while the lock is
    // held and only the copy leaves. Zeroed at the start, it has an empty id when there is no
    // current service.
    QZWCompanyShareServiceInfo_s out = {};
    Store()->Lock();
    const QZWCompanyShareServiceInfo_s* cur = Store()->GetCurCompanyShareService();
    if (cur != nullptr) out = *cur;
    Store()->Unlock();
    return out;
  }
};

TEST_F(CloudCompanyTasks, TheCurrentServiceIsStoredWithEveryField) {
  QZMESSAGE m = Current();
  EXPECT_EQ(IPC_OK, m.iParam0);
  EXPECT_EQ("Success", TextOf(m));
  // Fatal on purpose, since the next line indexes the first request.
  ASSERT_EQ(1u, RequestsOf("getCompanyServiceInfo").size());
  EXPECT_EQ("/qvss/service/v1/getCompanyServiceInfo", RequestsOf("getCompanyServiceInfo")[0].path);
  const QZWCompanyShareServiceInfo_s cur = StoredCurrent();
  companyshares::ExpectFixtureCurrentService(cur);
}

// The steps build on each other and must keep their order. The first stores 20 services, the
// second asks from 20 and appends the remaining 5, and the third starts again and leaves 20, not
// 45.
TEST_F(CloudCompanyTasks, ServicesComeAPageAtATimeAppendedOrStartedAgain) {
  const struct Step {
    uint8_t restart;
    const char* start;  // the request's start
    size_t stored;
    const char* last;
  } steps[] = {
      {1, "0", 20, "cs-020"},
      {0, "20", 25, "cs-unused-2"},
      {1, "0", 20, "cs-020"},
  };
  for (const Step& s : steps) {
    QZMESSAGE m = Services(s.restart);
    EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
    const kit::CloudRequest r = RequestsOf("getCompanyServiceListByPage").back();
    EXPECT_EQ(s.start, r.BodyValue("start"));
    EXPECT_EQ("20", r.BodyValue("limit"));
    EXPECT_EQ("1", ListValue(r.body, "filterAnd", 0, "state"));
    EXPECT_EQ("4", ListValue(r.body, "filterAnd", 1, "state"));
    const std::vector<std::string> ids = StoredServiceIds();
    // Fatal, because front() and back() below need a list that is not empty. The unchanged first
    // id shows that the second page went behind the first one.
    ASSERT_EQ(s.stored, ids.size()) << s.start;
    EXPECT_EQ(s.last, ids.back());
    EXPECT_EQ("cs-001", ids.front());
  }
}

TEST_F(CloudCompanyTasks, ValidDevicesArePagedByAHundredAndTheFirstPageClearsTheSet) {
  const QZWCompanyShareDevice_s stale[] = {{"stale-device", 0}};
  // Planted so that the clearing can be seen: if the first page were only appended, the count
  // would be 251 and this device would still be found.
  Store()->SetValidDevicesOfCompanyShare(stale, 1, 1);
  QZMESSAGE m = ValidDevices();
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  std::vector<std::string> starts;
  for (const kit::CloudRequest& r : RequestsOf("getDeviceListByPage")) {
    starts.push_back(r.BodyValue("start"));
    EXPECT_EQ("100", r.BodyValue("limit"));
  }
  EXPECT_EQ((std::vector<std::string>{"0", "100", "200"}), starts);
  EXPECT_EQ(250, Store()->GetValidDeviceCount());
  EXPECT_EQ(-1, Store()->FindValidDeviceOfCompanyShare("stale-device", 0));
  EXPECT_EQ(0, Store()->FindValidDeviceOfCompanyShare("8600000000000000000000000000000000000001", 0));
  // Index 248 lies in the third page, at place 48 after two pages of 100, so the order holds
  // across pages. A match needs both id and channel: the same id on channel 0 is not found.
  EXPECT_EQ(248, Store()->FindValidDeviceOfCompanyShare(kLen64, 3));
  EXPECT_EQ(-1, Store()->FindValidDeviceOfCompanyShare(kLen64, 0));
}

TEST_F(CloudCompanyTasks, AddingGoesInBatchesOfAHundredThenReloadsOnce) {
  const std::vector<CloudStorageDeviceEntry> many = NewDevices(250);
  for (bool add : {true, false}) {
    const char* comm = add ? "addDevice" : "deleteDevice";
    // The recorded requests pile up over both passes, so the reload is measured as a difference
    // from here. The batch requests need no such base, as each pass uses its own command.
    const size_t pages = RequestsOf("getDeviceListByPage").size();
    QZMESSAGE m = Batch(add, many);
    EXPECT_EQ(IPC_OK, m.iParam0) << comm << " " << TextOf(m);
    EXPECT_EQ("Success", TextOf(m));
    std::vector<kit::CloudRequest> sent = RequestsOf(comm);
    ASSERT_EQ(3u, sent.size()) << comm;
    const size_t sizes[] = {100, 100, 50};
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ((int)sizes[i], DeviceListSize(sent[i].body)) << comm << " " << i;
    }
    // The second batch begins with the hundred-and-first device.
    EXPECT_EQ(many[100].cloudDeviceId, ListValue(sent[1].body, "deviceList", 0, "deviceId"));
    EXPECT_EQ("0", ListValue(sent[1].body, "deviceList", 0, "channelId"));
    // The reload: one task's three pages.
    EXPECT_EQ(pages + 3, RequestsOf("getDeviceListByPage").size()) << comm;
    // The count comes from the reload, whose pages bring 100, 100 and 50 devices. It is therefore
    // the same after adding as after removing, whatever the batches held.
    EXPECT_EQ(250, Store()->GetValidDeviceCount());
  }
}

// One device done is enough for IPC_OK, even beside a refused one. With none done the result is
// IPC_ERR_SERVER with the refusal's code, here -1, or 0 when no device was refused, as with the
// empty list.
TEST_F(CloudCompanyTasks, TheResultIsTheCloudsRefusalOnlyWhenNoDeviceWasDone) {
  const std::string f = kFailing;
  const struct Case {
    const char* name;
    std::vector<CloudStorageDeviceEntry> entries;
    int32_t code;
    int32_t subCode;
  } cases[] = {
      {"one refused, one done", {EntryOf(f + "1", 0), EntryOf(kCamera, 0)}, IPC_OK, 0},
      {"both refused", {EntryOf(f + "1", 0), EntryOf(f + "2", 0)}, IPC_ERR_SERVER, -1},
      {"a positive code is done", {EntryOf(f + "2", 0), EntryOf(f + "4", 0)}, IPC_OK, 0},
      {"nothing to send", {}, IPC_ERR_SERVER, 0},
      // The cloud answers the refused device only: the other was not done.
      {"one refused, one unanswered", {EntryOf(f + "3", 0), EntryOf(f + "1", 0)}, IPC_ERR_SERVER, -1},
  };
  for (bool add : {true, false}) {
    const char* comm = add ? "addDevice" : "deleteDevice";
    for (const Case& c : cases) {
      const size_t before = RequestsOf(comm).size();
      QZMESSAGE m = Batch(add, c.entries);
      EXPECT_EQ(c.code, m.iParam0) << comm << " " << c.name;
      // The code sits in the low 32 bits of the 64-bit parameter. Masking and casting restores its
      // sign: 0xffffffff becomes -1.
      EXPECT_EQ(c.subCode, (int32_t)(m.llParam & 0xffffffff)) << comm << " " << c.name;
      // Holds for the empty list as well, which still goes out as one request with an empty
      // deviceList.
      ASSERT_EQ(before + 1, RequestsOf(comm).size()) << comm << " " << c.name;
      EXPECT_EQ((int)c.entries.size(), DeviceListSize(RequestsOf(comm).back().body)) << comm << " " << c.name;
    }
  }
  // A channel below 0 is sent as 0.
  QZMESSAGE m = Batch(true, {EntryOf(kCamera, -3)});
  EXPECT_EQ(IPC_OK, m.iParam0);
  EXPECT_EQ("0", ListValue(RequestsOf("addDevice").back().body, "deviceList", 0, "channelId"));
  uint32_t id = 0;
  // A null list with a count, or a negative count, is turned down by the request function itself,
  // so there is no result to wait for. An empty list with count 0 is accepted, as shown above.
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->CloudReqAddValidDevicesForCompany(&id, nullptr, 1));
  const std::vector<CloudStorageDeviceEntry> one = NewDevices(1);
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->CloudReqDeleteValidDevicesForCompany(&id, one.data(), -1));
}

TEST_F(CloudCompanyTasks, MembershipOfOneChannelIsThePayload) {
  const struct Case {
    int32_t channel;
    int64_t in;
    const char* sent;
  } cases[] = {{0, 1, "0"}, {1, 0, "1"}, {-2, 1, "0"}};
  // On success the parameter carries the answer itself, 1 for a member and 0 for none, and not an
  // error code. Channel -2 is sent as 0 and so gets the answer of channel 0.
  for (const Case& c : cases) {
    uint32_t id = 0;
    QZMESSAGE m = Final(ctx->CloudReqInquireDevInCompanyService(&id, kCamera, c.channel), id);
    EXPECT_EQ(IPC_OK, m.iParam0) << c.channel;
    EXPECT_EQ(c.in, m.llParam) << c.channel;
    const kit::CloudRequest r = RequestsOf("isDeviceInCompanyService").back();
    EXPECT_EQ(kCamera, r.BodyValue("deviceId"));
    EXPECT_EQ(c.sent, r.BodyValue("channelId"));
  }
  uint32_t id = 0;
  EXPECT_EQ(IPC_ERR_ARGUMENT, ctx->CloudReqInquireDevInCompanyService(&id, nullptr, 0));
}

TEST_F(CloudCompanyTasks, ACloudErrorOrAnEndedSessionStoresNothing) {
  // The lists are filled first, so that the failures below have something to leave untouched: 20
  // services must remain, although a restart would replace them on success.
  ASSERT_EQ(IPC_OK, Services(1).iParam0);
  ASSERT_EQ(IPC_OK, ValidDevices().iParam0);
  const size_t reloads = RequestsOf("getDeviceListByPage").size();
  const struct Case {
    const char* faults;
    int32_t subCode;  // 0: any code of the cloud's
  } cases[] = {
      {R"({"rules": [{"comm": "getCompanyServiceListByPage", "fault": "error", "code": -80001}]})", -80001},
      {R"({"rules": [{"comm": "getCompanyServiceListByPage", "fault": "session_expired"}]})", 0},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(cloud.SetFaults(c.faults));
    QZMESSAGE m = Services(1);
    EXPECT_EQ(IPC_ERR_SERVER, m.iParam0) << c.faults;
    if (c.subCode != 0) {
      EXPECT_EQ(c.subCode, (int32_t)(m.llParam & 0xffffffff));
    }
    EXPECT_NE("Success", TextOf(m));
    EXPECT_EQ(20u, StoredServiceIds().size()) << c.faults;
  }
  // A refused batch ends the task with the cloud's code and no reload.
  ASSERT_TRUE(cloud.SetFaults(R"({"rules": [{"comm": "addDevice", "nth": 2, "fault": "error", "code": -80002}]})"));
  // 150 devices make batches of 100 and 50, and the fault hits the second. The first batch was
  // accepted, yet the task fails: an error of the whole request counts, unlike the refusal of
  // single devices.
  QZMESSAGE m = Batch(true, NewDevices(150));
  EXPECT_EQ(IPC_ERR_SERVER, m.iParam0);
  EXPECT_EQ(-80002, (int32_t)(m.llParam & 0xffffffff));
  EXPECT_EQ(2u, RequestsOf("addDevice").size());
  EXPECT_EQ(reloads, RequestsOf("getDeviceListByPage").size());
}

// Both cases send the request twice with one renewal between. In the first the fault is used up
// after one expiry and the second answer is the payload 1. In the second the expiry comes again,
// and its code -82400 becomes the result instead of another renewal.
TEST_F(CloudCompanyTasks, AnExpiredTokenIsRenewedOnceAndTheRequestSentAgain) {
  const struct Case {
    const char* faults;
    int32_t code;
    int32_t subCode;  // or, on success, the in-service payload
  } cases[] = {
      {R"({"rules": [{"comm": "isDeviceInCompanyService", "fault": "biz_expired", "times": 1}]})", IPC_OK, 1},
      {R"({"rules": [{"comm": "isDeviceInCompanyService", "fault": "biz_expired", "code": -82400}]})",
       IPC_ERR_SERVER, -82400},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(cloud.SetFaults(c.faults));
    const size_t tokens = RequestsOf("getBizToken").size();
    const size_t asked = RequestsOf("isDeviceInCompanyService").size();
    uint32_t id = 0;
    QZMESSAGE m = Final(ctx->CloudReqInquireDevInCompanyService(&id, kCamera, 0), id);
    EXPECT_EQ(c.code, m.iParam0) << c.faults;
    EXPECT_EQ(c.subCode, (int32_t)(m.llParam & 0xffffffff)) << c.faults;
    EXPECT_EQ(1u, RequestsOf("getBizToken").size() - tokens) << c.faults;
    EXPECT_EQ(2u, RequestsOf("isDeviceInCompanyService").size() - asked) << c.faults;
  }
}

TEST_F(CloudCompanyTasks, AnUnansweredPageTimesOutAndACancelledBatchDoesNotReload) {
  ASSERT_TRUE(cloud.SetFaults(R"({"rules": [{"comm": "getCompanyServiceInfo", "fault": "hold", "ms": 60000},
                                            {"comm": "addDevice", "fault": "hold", "ms": 60000}]})"));
  // Set before the request is posted, so that the task's time runs on the manual clock and the
  // test need not wait in real time.
  PlatClockSetManual(1);
  uint32_t id = 0;
  ASSERT_EQ(0, ctx->CloudReqGetCurCompanyShareService(&id));
  // The clock is moved only once the cloud has the request, so the time-out meets a request that
  // is waiting for its answer and not one still to be sent.
  ASSERT_TRUE(kit::Eventually([&] { return RequestsOf("getCompanyServiceInfo").size() == 1; }, 20000));
  QZMESSAGE m;
  ASSERT_TRUE(taskkit::ResultOnceTheClockRunsOut(*log, id, &m, 60));
  EXPECT_EQ(IPC_ERR_TIMEOUT, m.iParam0);
  EXPECT_EQ("Timeout", TextOf(m));
  EXPECT_EQ(nullptr, Store()->GetCurCompanyShareService());

  const std::vector<CloudStorageDeviceEntry> two = NewDevices(2);
  ASSERT_EQ(0, ctx->CloudReqAddValidDevicesForCompany(&id, two.data(), 2));
  ASSERT_TRUE(kit::Eventually([&] { return RequestsOf("addDevice").size() == 1; }, 20000));
  // Cancelled while the cloud holds the batch. The task must post exactly one message, and the
  // reload that follows a finished batch must not start.
  ASSERT_EQ(0, ctx->CancelExecutorTask(id));
  m = FinalOf(id);
  EXPECT_EQ(IPC_ERR_CANCELLED, m.iParam0);
  EXPECT_EQ(1u, MessagesOf(id).size());
  // No base count is needed: nothing earlier in this test asks for the device list.
  EXPECT_TRUE(RequestsOf("getDeviceListByPage").empty());
}

// The company shares with the valid-device list answered by a cloud whose
// second page is empty though its total says 250 (a test-local fixture).
std::string EmptySecondPageFixture() {
  cJSON* root = cJSON_Parse(cloudpeer::DefaultFixtureWith("company_shares").c_str());
  cJSON* route = cJSON_GetObjectItemCaseSensitive(cJSON_GetObjectItemCaseSensitive(root, "bizRoutes"),
                                                  "qvss/service/v1/getDeviceListByPage");
  std::string out;
  if (cJSON_IsObject(route)) {
    const int sizes[] = {100, 0};
    // The array passes to the route and is freed with root. Its sizes make the first page 100
    // devices and the second none.
    cJSON_AddItemToObject(route, "sizes", cJSON_CreateIntArray(sizes, 2));
    char* text = cJSON_PrintUnformatted(root);
    out = text;
    // The printed text is a separate allocation that cJSON_Delete does not cover. It is freed only
    // after out has taken its copy.
    cJSON_free(text);
  }
  cJSON_Delete(root);
  return out;
}

class CloudCompanyEmptyPage : public CloudCompanyTasks {
 protected:
  // The parent's SetUp is not called, since it would sign in with the default fixture. Its token
  // fetch is therefore repeated here, which keeps the request counts free of a resend.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartSignedIn(EmptySecondPageFixture()));
    int32_t sub = 0;
    ASSERT_EQ(0, ctx->GetBizToken(&sub));
  }
};

// The first page brings 100 devices and the second none, so paging stops after two requests with
// 100 stored and still succeeds. Trusting the total of 250 would mean asking on for devices that
// never come.
TEST_F(CloudCompanyEmptyPage, AnEmptyPageEndsThePagingWhateverTheTotalSays) {
  QZMESSAGE m = ValidDevices();
  EXPECT_EQ(IPC_OK, m.iParam0) << TextOf(m);
  EXPECT_EQ(2u, RequestsOf("getDeviceListByPage").size());
  EXPECT_EQ(100, Store()->GetValidDeviceCount());
}

}  // namespace cloudcompanytasks
