// orvex-test-label: tsan
// The company share requests end to end through the comm core against the
// stand-in cloud, signed in with the business token it grants: each
// builder's request as the stand-in recorded it, and each reader over the
// company share replies, compared with the record values and types the
// service's reply tables give (texts at and over their room, pages and
// totals, more entries than the caller's room).
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/comm/comm_builtin_tables.h"
#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "engine/requests/cloud_services/qzwcommhlcloudservice.h"
#include "tests/engine/comm/qzwcomm_e2e_kit.h"
#include "tests/engine/requests/cloud_services/biz_sign_in_kit.h"
#include "tests/engine/requests/cloud_peer_suite.h"
#include "tests/engine/requests/cloud_services/company_share_expectations.h"
#include "tests/engine/requests/request_test_fixture.h"
#include "tests/kit/peers/cloud_peer.h"

namespace cloud_company_shares_peer_test {

constexpr char kCam[] = "8000000000000000000000000000000000000001";
// A prefix, not a whole id: Batch and the rows that check its results add one digit, as in
// kFailing + "1".
constexpr char kFailing[] = "860000000000000000000000000000000000f00";

using Build = std::function<int(QZWCommHLCloudService*, RecordQueue*)>;

// Builds a device record for both uses: as input to a builder, where the code can stay 0, and as a
// prefilled output, where a known code shows whether a reader wrote the entry.
QZWSimpleDeviceResult_s Entry(const std::string& id, int channel, int code = 0) {
  QZWSimpleDeviceResult_s e = {};
  // strncpy adds no terminator to an id that fills its limit; the zeroed record keeps the last
  // byte 0, so a longer id is cut but still ends.
  strncpy(e.deviceId, id.c_str(), sizeof(e.deviceId) - 1);
  e.channelId = channel;
  e.errorCode = code;
  return e;
}

// The stand-in's batch: three refused (one of them given no result), the
// camera's second channel and one the cloud answers with a positive code.
std::vector<QZWSimpleDeviceResult_s> Batch(int code) {
  // The same code goes into all five entries, so a value that differs after a read must have come
  // from the reply. The order matters too, because the batch test compares results by index.
  const std::string f = kFailing;
  return {Entry(f + "1", 0, code), Entry(f + "2", 0, code), Entry(f + "3", 0, code), Entry(kCam, 1, code),
          Entry(f + "4", 0, code)};
}

// Fixture with a signed-in service for each test. A request is sent and awaited before its reader
// is called, since the reader looks the reply up by comm id.
class CloudCompanySharesPeerTest : public CloudPeerSuite {
 protected:
  static void SetUpTestSuite() { StartCloud(kit::CloudPeer::FixtureText("company_shares")); }
  void SetUp() override {
    RequireCloud();
    if (HasFatalFailure()) return;
    ASSERT_EQ(0, CommLoadBuiltinConfig("cloud", COMM_LANG_EN_US, &cloudSchema_));
    ASSERT_EQ(0, CommLoadBuiltinConfig("service", COMM_LANG_EN_US, &serviceSchema_));
    // The schemas must be loaded first, as the service is built on serviceSchema_ and the sign-in
    // below uses cloudSchema_.
    service_.reset(new QZWCommHLCloudService(&serviceSchema_, "127.0.0.1", cloud_->Port()));
    // The sign-in helper's ASSERTs end just the helper; this wrapper turns such a failure into a
    // return from SetUp, and the test body is then skipped.
    ASSERT_NO_FATAL_FAILURE(OpenService());
  }
  // Signs in and hands the service the business token the cloud grants.
  void OpenService() {
    reqtest::SignInBizService(&cloudSchema_, cloud_->Port(), "installer@cloud.test", "Installer-pass-1",
                              service_.get(), &q_);
  }
  // Waits for the answer to id and expects the cloud's code to be 0. The return value is what
  // RunToResult reports, which is separate from that code.
  int Result(QZWCOMMHL* object, int id) {
    EXPECT_GE(id, 0);
    // Starts at a value that is not success, so a code that was never filled in fails the check
    // below.
    int code = -1;
    const int r = reqtest::RunToResult(object->GetComm(), &q_, id, &code);
    EXPECT_EQ(0, code);
    return r;
  }
  // Sends one request and waits for its answer: its comm id.
  int Run(const Build& build) {
    const int id = build(service_.get(), &q_.q);
    EXPECT_GE(id, 0);
    // A refused build gives a negative id, for which no answer would come, so there is nothing to
    // wait for. The failure is already recorded, and the id is still returned.
    if (id >= 0) {
      EXPECT_EQ(0, Result(service_.get(), id));
    }
    return id;
  }
  kit::CloudRequest Last() {
    std::vector<kit::CloudRequest> seen = cloud_->Requests();
    // With an empty log this gives a blank request, so the caller's comparisons fail plainly;
    // back() on an empty vector would be undefined.
    return seen.empty() ? kit::CloudRequest() : seen.back();
  }
  // Asks for one page with the limit fixed at 20. The lambda copies the states pointer, not the
  // array, which is enough because Run calls the lambda before it returns.
  int ServicePage(int start, const int* states, int count) {
    return Run([=](QZWCommHLCloudService* s, RecordQueue* q) {
      return s->GetCompanyServiceListByPage(start, 20, states, count, q);
    });
  }

  // Members are destroyed in reverse order, so service_ goes first, while the schemas and the
  // queue it was given still exist. Keep it declared last.
  CommConfig cloudSchema_;
  CommConfig serviceSchema_;
  e2e::Queue q_;
  std::unique_ptr<QZWCommHLCloudService> service_;
};

// State numbers as the service records carry them: 1 for a service in use, 4 for an unused one.
const int kUsingAndUnused[] = {1, 4};
const int kPaused[] = {2};

TEST_F(CloudCompanySharesPeerTest, EachBuilderSendsItsCommOnTheVideoSharePath) {
  // Static, so the lambdas below can name it without a capture. The add row sends both entries and
  // the delete row passes a count of 1, so its body holds the first device alone.
  static const QZWSimpleDeviceResult_s kTwo[] = {Entry(kCam, 0), Entry("dev-2", 3)};
  const struct Case {
    const char* comm;
    Build build;
    const char* body;
  } cases[] = {
      {"getCompanyServiceInfo", [](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetCompanyServiceInfo(q); },
       "{}"},
      {"getCompanyServiceListByPage",
       [](QZWCommHLCloudService* s, RecordQueue* q) {
         // Each state becomes an object of its own in filterAnd, here 1 and 4. The next row passes
         // a null array with a count of 3 and expects no filterAnd member at all, so the pointer
         // decides and not the count.
         return s->GetCompanyServiceListByPage(0, 20, kUsingAndUnused, 2, q);
       },
       R"({"start":0,"limit":20,"filterAnd":[{"state":1},{"state":4}]})"},
      {"getCompanyServiceListByPage",
       [](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetCompanyServiceListByPage(20, 5, nullptr, 3, q); },
       R"({"start":20,"limit":5})"},
      {"getDeviceListByPage",
       [](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetDeviceListByPage(100, 100, q); },
       R"({"start":100,"limit":100})"},
      {"addDevice", [](QZWCommHLCloudService* s, RecordQueue* q) { return s->AddDevice(kTwo, 2, q); },
       R"({"deviceList":[{"deviceId":"8000000000000000000000000000000000000001","channelId":0},)"
       R"({"deviceId":"dev-2","channelId":3}]})"},
      {"deleteDevice", [](QZWCommHLCloudService* s, RecordQueue* q) { return s->DeleteDevice(kTwo, 1, q); },
       R"({"deviceList":[{"deviceId":"8000000000000000000000000000000000000001","channelId":0}]})"},
      {"isDeviceInCompanyService",
       [](QZWCommHLCloudService* s, RecordQueue* q) { return s->IsDeviceInCompanyService(kCam, 2, q); },
       R"({"deviceId":"8000000000000000000000000000000000000001","channelId":2})"},
  };
  for (const Case& c : cases) {
    // Traces by body, because two of the rows share a comm name.
    SCOPED_TRACE(c.body);
    Run(c.build);
    const kit::CloudRequest r = Last();
    EXPECT_EQ(std::string("/qvss/service/v1/") + c.comm, r.path);
    EXPECT_EQ("POST", r.method);
    EXPECT_EQ("service", r.api);
    // The token is granted anew at sign-in, so the check is that one was sent, not which.
    EXPECT_FALSE(r.Query("bizToken").empty());
    // A request without parameters may go out with an empty body, which counts as {} here.
    EXPECT_TRUE(cloudpeer::SameJson(c.body, r.body.empty() ? "{}" : r.body)) << r.body;
  }
}

TEST_F(CloudCompanySharesPeerTest, BuildersRefuseWhatTheyCannotSend) {
  static const QZWSimpleDeviceResult_s kOne[] = {Entry(kCam, 0)};
  const int six[] = {0, 1, 2, 3, 4, 5};
  // One character more than the 64 the builder takes.
  const std::string longId(65, 'd');
  // The rows sit just outside the accepted ranges: limits of 0 and 101 around 1 to 100, a start of
  // -1, six states. The null array comes with a count of 1 and the negative count with a good
  // array, so each of those two checks is tried by itself.
  const struct Case {
    const char* name;
    Build build;
  } cases[] = {
      {"no devices to add", [](QZWCommHLCloudService* s, RecordQueue* q) { return s->AddDevice(nullptr, 0, q); }},
      {"no devices to delete", [](QZWCommHLCloudService* s, RecordQueue* q) { return s->DeleteDevice(nullptr, 1, q); }},
      {"a negative batch", [](QZWCommHLCloudService* s, RecordQueue* q) { return s->AddDevice(kOne, -1, q); }},
      {"no device to test",
       [](QZWCommHLCloudService* s, RecordQueue* q) { return s->IsDeviceInCompanyService(nullptr, 0, q); }},
      {"a device id over 64",
       [&](QZWCommHLCloudService* s, RecordQueue* q) { return s->IsDeviceInCompanyService(longId.c_str(), 0, q); }},
      {"a page of 0", [](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetDeviceListByPage(0, 0, q); }},
      {"a page over 100", [](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetDeviceListByPage(0, 101, q); }},
      {"a start below 0",
       [](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetCompanyServiceListByPage(-1, 20, nullptr, 0, q); }},
      {"more states than there are",
       [&](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetCompanyServiceListByPage(0, 20, six, 6, q); }},
  };
  // Taken after SetUp, whose sign-in has already added requests to the log.
  const size_t before = cloud_->Requests().size();
  for (const Case& c : cases) EXPECT_LT(c.build(service_.get(), &q_.q), 0) << c.name;
  // An unchanged log shows the refusals happened before anything was sent.
  EXPECT_EQ(before, cloud_->Requests().size());
}

TEST_F(CloudCompanySharesPeerTest, TheCurrentServiceHoldsEveryField) {
  const int id = Run([](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetCompanyServiceInfo(q); });
  QZWCompanyShareServiceInfo_s cur = {};
  ASSERT_EQ(0, service_->OnGetCompanyServiceInfo(&cur, id));
  companyshares::ExpectFixtureCurrentService(cur);
  // The id still names a good reply, so it is the null record that is refused.
  EXPECT_EQ(-1, service_->OnGetCompanyServiceInfo(nullptr, id));
}

TEST_F(CloudCompanySharesPeerTest, ServicePagesKeepToTheCallersRoom) {
  const struct Case {
    const char* name;
    int start;
    const int* states;
    int stateCount;
    int capacity;
    // total is the size of the whole filtered list and count what was written. For 25 services,
    // start 0 gives 20 and start 20 gives the other 5, with total 25 both times.
    int total, count;
  } cases[] = {
      {"using and unused, first page", 0, kUsingAndUnused, 2, 20, 25, 20},
      {"using and unused, the rest", 20, kUsingAndUnused, 2, 20, 25, 5},
      {"every state, second page", 20, nullptr, 0, 20, 57, 20},
      // The cloud answers all 30 paused services to a limit of 20.
      {"more listed than the room", 0, kPaused, 1, 20, 30, 20},
      {"no room at all", 0, kPaused, 1, 0, 30, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int id = ServicePage(c.start, c.states, c.stateCount);
    // One entry more than the largest room, so page[count] exists even when 20 entries were
    // written.
    QZWCompanyShareServiceInfo_s page[21];
    memset(page, 0x5a, sizeof(page));
    int total = -1, count = -1;
    EXPECT_EQ(0, service_->OnGetCompanyServiceListByPage(&total, page, c.capacity, &count, id));
    EXPECT_EQ(c.total, total);
    // Fatal on a mismatch, because count is used as an index just below.
    ASSERT_EQ(c.count, count);
    // The entry after the last one written must keep its fill bytes. With no room at all this is
    // page[0], so nothing may be written.
    const unsigned char* past = reinterpret_cast<const unsigned char*>(&page[count]);
    for (size_t b = 0; b < sizeof(page[0]); ++b) ASSERT_EQ(0x5a, past[b]) << "byte " << b;
  }
  // The tail of the filtered list: the last using services and the two
  // unused ones, a unit one over its room of 4 cut to fit.
  QZWCompanyShareServiceInfo_s page[20] = {};
  int total = 0, count = 0;
  // The request is made inside the argument list; arguments are evaluated before the call, so the
  // reply is in when the reader starts.
  ASSERT_EQ(0, service_->OnGetCompanyServiceListByPage(&total, page, 20,
                                                       &count, ServicePage(20, kUsingAndUnused, 2)));
  ASSERT_EQ(5, count);
  EXPECT_EQ(1, page[0].state);
  EXPECT_EQ(3101, page[0].productId);
  EXPECT_EQ(12, page[0].serviceDuration);
  EXPECT_EQ(100, page[0].deviceNum);
  EXPECT_EQ(20, page[0].shareUserNum);
  EXPECT_EQ(50, page[0].watchUserNum);
  // Too large for 32 bits. The two times are 31,536,000,000 milliseconds apart, which is 365 days.
  EXPECT_EQ(1767225600000LL, page[0].startTimestamp);
  EXPECT_EQ(1798761600000LL, page[0].endTimestamp);
  // Start 20 of 25 gives positions 20 to 24, so page[3] and page[4] are the last two of the list.
  EXPECT_STREQ("cs-unused-1", page[3].serviceId);
  EXPECT_EQ(4, page[3].state);
  // Three characters and the terminator fill the room of 4.
  EXPECT_STREQ("mon", page[3].serviceDurationUnit);
  EXPECT_STREQ("cs-unused-2", page[4].serviceId);
  EXPECT_STREQ("day", page[4].serviceDurationUnit);

  // An unprobation service gets its state only: the rest stays the caller's.
  QZWCompanyShareServiceInfo_s all[20];
  memset(all, 0x5a, sizeof(all));
  ASSERT_EQ(0, service_->OnGetCompanyServiceListByPage(&total, all, 20, &count, ServicePage(20, nullptr, 0)));
  EXPECT_EQ(0, all[5].state);
  EXPECT_EQ(static_cast<char>(0x5a), all[5].serviceId[0]);
  // Four untouched fill bytes read as one int. A caller has to look at state before using the
  // other fields of such an entry.
  EXPECT_EQ(0x5a5a5a5a, all[5].productId);
  EXPECT_EQ(3, all[6].state);
  EXPECT_STREQ("cs-expired", all[6].serviceId);

  EXPECT_EQ(-1, service_->OnGetCompanyServiceListByPage(nullptr, page, 20, &count, 1));
  EXPECT_EQ(-1, service_->OnGetCompanyServiceListByPage(&total, nullptr, 20, &count, 1));
  // A room of 0 was accepted above; a negative one is an error.
  EXPECT_EQ(-1, service_->OnGetCompanyServiceListByPage(&total, page, -1, &count, 1));
}

TEST_F(CloudCompanySharesPeerTest, ValidDevicesComeInPagesOfAHundred) {
  std::vector<int> counts;
  // Declared outside the loop, so after it the array holds the reply for start 200, which the
  // checks below read.
  QZWSimpleDeviceResult_s page[QZW_COMPANY_DEVICE_BATCH_MAX];
  for (int start : {0, 100, 200}) {
    const int id =
        Run([=](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetDeviceListByPage(start, 100, q); });
    int total = 0, count = 0;
    EXPECT_EQ(0, service_->OnGetDeviceListByPage(&total, page, QZW_COMPANY_DEVICE_BATCH_MAX, &count, id));
    EXPECT_EQ(250, total);
    counts.push_back(count);
  }
  // 250 devices in pages of 100 leave 50 for the third page.
  EXPECT_EQ((std::vector<int>{100, 100, 50}), counts);
  EXPECT_STREQ("8600000000000000000000000000000000000201", page[0].deviceId);
  EXPECT_EQ(0, page[0].channelId);
  // Ids of 64 and 65 characters both fit their room of 68.
  EXPECT_EQ(64u, strlen(page[48].deviceId));
  EXPECT_EQ(3, page[48].channelId);
  // The reader stores an id of 65 characters, although IsDeviceInCompanyService refuses to send
  // one.
  EXPECT_EQ(65u, strlen(page[49].deviceId));
  EXPECT_EQ(4, page[49].channelId);
  // Two of the page into a room of two; the count names what was written.
  const int id = Run([](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetDeviceListByPage(0, 100, q); });
  // The third entry lies past the room of two and shows whether the reader wrote beyond it.
  QZWSimpleDeviceResult_s two[3];
  memset(two, 0x5a, sizeof(two));
  int total = 0, count = 0;
  EXPECT_EQ(0, service_->OnGetDeviceListByPage(&total, two, 2, &count, id));
  EXPECT_EQ(2, count);
  EXPECT_EQ(0x5a5a5a5a, two[2].channelId);
  EXPECT_EQ(-1, service_->OnGetDeviceListByPage(&total, nullptr, 2, &count, id));
}

TEST_F(CloudCompanySharesPeerTest, BatchesReadOneResultPerDeviceWithinTheBatch) {
  const std::string f = kFailing;
  for (bool add : {true, false}) {
    SCOPED_TRACE(add ? "add" : "delete");
    const std::vector<QZWSimpleDeviceResult_s> sent = Batch(0);
    const int id = Run([&](QZWCommHLCloudService* s, RecordQueue* q) {
      return add ? s->AddDevice(sent.data(), 5, q) : s->DeleteDevice(sent.data(), 5, q);
    });
    // The caller's own code stays where the reply has no entry.
    std::vector<QZWSimpleDeviceResult_s> got = Batch(77);
    // Sits at index 5, just past the five entries the readers are told about.
    got.push_back(Entry("guard", 9, 99));
    EXPECT_EQ(0, add ? service_->OnAddDevice(got.data(), 5, id) : service_->OnDeleteDevice(got.data(), 5, id));
    // Results are stored in reply order, not matched to the devices sent. The reply skips the
    // third device, so its four results fill indexes 0 to 3: the camera moves from 3 to 2 and the
    // fourth failing id from 4 to 3. Index 4 keeps what the caller put there, that same id with
    // code 77.
    const struct Row {
      std::string id;
      int channel, code;
    } rows[] = {{f + "1", 0, -1}, {f + "2", 0, -2}, {kCam, 1, 0}, {f + "4", 0, 1}, {f + "4", 0, 77}};
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(rows[i].id, got[i].deviceId) << i;
      EXPECT_EQ(rows[i].channel, got[i].channelId) << i;
      EXPECT_EQ(rows[i].code, got[i].errorCode) << i;
    }
    EXPECT_STREQ("guard", got[5].deviceId);
    // A room of two takes two of the four results.
    const int again = Run([&](QZWCommHLCloudService* s, RecordQueue* q) {
      return add ? s->AddDevice(sent.data(), 5, q) : s->DeleteDevice(sent.data(), 5, q);
    });
    std::vector<QZWSimpleDeviceResult_s> small = Batch(77);
    EXPECT_EQ(0, add ? service_->OnAddDevice(small.data(), 2, again) : service_->OnDeleteDevice(small.data(), 2, again));
    EXPECT_EQ(-2, small[1].errorCode);
    // Index 2 is past the room of two, so the caller's 77 stays.
    EXPECT_EQ(77, small[2].errorCode);
    EXPECT_EQ(-1, service_->OnAddDevice(nullptr, 2, id));
  }
}

TEST_F(CloudCompanySharesPeerTest, MembershipOfOneChannel) {
  const struct Case {
    int channel;
    int in;
  } cases[] = {{0, 1}, {1, 0}};
  for (const Case& c : cases) {
    const int id = Run(
        [&](QZWCommHLCloudService* s, RecordQueue* q) { return s->IsDeviceInCompanyService(kCam, c.channel, q); });
    // Neither 0 nor 1, so an answer that was not written cannot pass for a real one.
    int in = -1;
    EXPECT_EQ(0, service_->OnIsDeviceInCompanyService(&in, id));
    EXPECT_EQ(c.in, in) << c.channel;
  }
  EXPECT_EQ(-1, service_->OnIsDeviceInCompanyService(nullptr, 1));
}

}  // namespace cloud_company_shares_peer_test
