// orvex-test-label: tsan
// The company share readers over replies the stand-in cloud does not give:
// missing and empty keys, a state that cannot be read, time stamps that are
// no numbers and empty lists, against a loopback responder.
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "engine/requests/cloud_services/qzwcommhlcloudservice.h"
#include "tests/engine/requests/cloud_services/cloud_service_request_kit.h"

namespace cloud_service_company_test {

using servicekit::Build;

// Feeds the company share readers replies with parts missing or unreadable and checks the return
// value, what was written and what was left alone. The two helpers wrap a bare result object in a
// successful reply, send the fitting request and return its id, which goes straight into the
// reader. Outputs start with values that the replies do not contain, so an untouched field can be
// recognised.
class CloudServiceCompanyTest : public servicekit::CloudServiceRequestTest {
 protected:
  // The result is pasted in as raw JSON: {"state":2} becomes
  // {"error_code":0,"result":{"state":2}}.
  int SendInfo(const std::string& result) {
    return Send(R"({"error_code":0,"result":)" + result + "}",
                [](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetCompanyServiceInfo(q); });
  }
  int SendServices(const std::string& result) {
    return Send(R"({"error_code":0,"result":)" + result + "}", [](QZWCommHLCloudService* s, RecordQueue* q) {
      // The paging arguments stay fixed, since these tests vary only the reply.
      return s->GetCompanyServiceListByPage(0, 20, nullptr, 0, q);
    });
  }
};

// The state is the one key the reader insists on. Without it the call returns -1 and the id and
// time in the same reply are ignored; with it, other missing or unusable values still give 0.
TEST_F(CloudServiceCompanyTest, TheCurrentServiceNeedsItsStateOnly) {
  const struct Case {
    const char* name;
    const char* result;
    int r;
    int state;
    const char* serviceId;
    int64_t start;
  } cases[] = {
      {"the state alone", R"({"state":2})", 0, 2, "keep", 7},
      {"no state: nothing else is read", R"({"serviceId":"cs-9","startTimestamp":"5"})", -1, 9, "keep", 7},
      {"a time stamp that is no number stays", R"({"state":1,"serviceId":"cs-1","startTimestamp":"soon"})", 0, 1,
       "cs-1", 7},
      {"an empty time stamp is 0", R"({"state":1,"startTimestamp":""})", 0, 1, "keep", 0},
      // An id one over its room of 64 is no id: the caller's stays.
      {"an id over its room", R"({"state":1,"serviceId":")" "cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc" R"("})",
       0, 1, "keep", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QZWCompanyShareServiceInfo_s rec = {};
    rec.state = 9;
    strcpy(rec.serviceId, "keep");
    rec.startTimestamp = 7;
    // SendInfo is an argument, so the exchange is finished before the reader starts.
    EXPECT_EQ(c.r, service_->OnGetCompanyServiceInfo(&rec, SendInfo(c.result)));
    EXPECT_EQ(c.state, rec.state);
    EXPECT_STREQ(c.serviceId, rec.serviceId);
    // "soon" leaves the caller's 7, whereas an empty text counts as a value and writes 0.
    EXPECT_EQ(c.start, rec.startTimestamp);
  }
}

TEST_F(CloudServiceCompanyTest, ServiceListsWithMissingParts) {
  const struct Case {
    const char* name;
    const char* result;
    // Three separate outcomes: without a total the call returns -1 and total keeps its -5, yet the
    // one entry is still counted.
    int r, total, count;
  } cases[] = {
      {"an empty list", R"({"total":0,"serviceList":[]})", 0, 0, 0},
      {"no list", R"({"total":3})", 0, 3, 0},
      {"no total: the entries are still read", R"({"serviceList":[{"state":1,"serviceId":"a","productId":1,)"
                                               R"("serviceDuration":1,"serviceDurationUnit":"mon","deviceNum":1,)"
                                               R"("shareUserNum":1,"watchUserNum":1,"startTimestamp":"1",)"
                                               R"("endTimestamp":"2"}]})",
       -1, -5, 1},
      {"an entry without its details", R"({"total":1,"serviceList":[{"state":1,"serviceId":"a"}]})", -1, 1, 1},
      {"an entry without a state", R"({"total":1,"serviceList":[{"serviceId":"a"}]})", -1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QZWCompanyShareServiceInfo_s page[2] = {};
    // A missing list has to set the count to 0, which the -1 makes visible.
    int total = -5, count = -1;
    EXPECT_EQ(c.r, service_->OnGetCompanyServiceListByPage(&total, page, 2, &count, SendServices(c.result)));
    EXPECT_EQ(c.total, total);
    EXPECT_EQ(c.count, count);
  }
  // The count is optional.
  QZWCompanyShareServiceInfo_s one[1] = {};
  int total = 0;
  EXPECT_EQ(0, service_->OnGetCompanyServiceListByPage(
                   &total, one, 1, nullptr, SendServices(R"({"total":1,"serviceList":[{"state":0,"serviceId":"z"}]})")));
  EXPECT_EQ(1, total);
  // An entry with state 0 is accepted without its details, and its id "z" is not taken over. The
  // same gap in an entry with state 1 gave -1 above.
  EXPECT_EQ('\0', one[0].serviceId[0]);
}

TEST_F(CloudServiceCompanyTest, MembershipWithoutItsAnswerIsNoAnswer) {
  const Build ask = [](QZWCommHLCloudService* s, RecordQueue* q) { return s->IsDeviceInCompanyService("d", 0, q); };
  int in = 5;
  // A missing answer must not be read as "no": the reader returns -1 and leaves the caller's 5 in
  // place.
  EXPECT_EQ(-1, service_->OnIsDeviceInCompanyService(&in, Send(R"({"error_code":0,"result":{}})", ask)));
  EXPECT_EQ(5, in);
}

}  // namespace cloud_service_company_test
