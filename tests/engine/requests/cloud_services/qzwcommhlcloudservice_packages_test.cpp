// orvex-test-label: tsan
// The service-package requests of the cloud-service class over HTTPS
// against a loopback responder: every builder's path and exact body by
// kind, and the reply parsers over full, empty, over-long and mistyped
// replies.
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/requests/cloud_services/qzwcommhlcloudservice.h"
#include "tests/engine/requests/cloud_services/cloud_service_request_kit.h"

namespace {

// Covers the package requests in two halves. Builders are sent through Send and the recorded path
// and body are compared, or they are called directly when a refusal is expected. Readers are given
// the id of a canned reply and, where packages differ by kind, the kind as well, because the reply
// does not say which kind it describes. Output starts from filler bytes or odd numbers, so the
// checks can tell a field that was read, one that was cleared and one that was left alone.
class CloudServicePackagesTest : public servicekit::CloudServiceRequestTest {};

const char kOk[] = R"({"error_code":0,"result":{}})";

// The kind selects the service in the path: for service info 0 goes to qcss, 1 to qvss and 4 to
// qvws, and the unlisted 7 goes to qvss like 1. The choice is made per request and is not one
// shared table: a probation check of kind 1 goes to qcss, and a transfer of kind 4 goes to qvss.
// Kind 4 bodies leave the device out where the request is about the account, so a null device is
// accepted there.
TEST_F(CloudServicePackagesTest, BuildersSendTheirPathAndBody) {
  // States are numbers for the caller and names in the request: 1 is sent as "using" and 4 as
  // "unused", each in its own filter object.
  static const int kStates[] = {1, 4};
  const struct Case {
    const char* name;
    std::function<int(QZWCommHLCloudService*, RecordQueue*)> build;
    const char* target;
    const char* body;
  } cases[] = {
      {"service info, storage",
       [](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetServiceInfo("dev-1", 2, 0, q); },
       "/qcss/service/v2/getServiceInfo?bizToken=biz-1", R"({"deviceId":"dev-1","channelId":2})"},
      {"service info, sharing",
       [](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetServiceInfo("dev-1", 2, 1, q); },
       "/qvss/service/v1/getServiceInfo?bizToken=biz-1", R"({"deviceId":"dev-1","channelId":2})"},
      {"service info, window: no device",
       [](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetServiceInfo(nullptr, 0, 4, q); },
       "/qvws/service/v1/getServiceInfo?bizToken=biz-1", "{}"},
      {"service info, kind 7 is sharing",
       [](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetServiceInfo("d", 0, 7, q); },
       "/qvss/service/v1/getServiceInfo?bizToken=biz-1", R"({"deviceId":"d","channelId":0})"},
      {"service list, storage, two states",
       [](QZWCommHLCloudService* s, RecordQueue* q) {
         // The last number is the kind and the one before it the length of the state array.
         return s->GetServiceListByPage("dev-1", 0, 0, 20, kStates, 2, 0, q);
       },
       "/qcss/service/v1/getServiceListByPage?bizToken=biz-1",
       R"({"deviceId":"dev-1","channelId":0,"start":0,"limit":20,"filterAnd":[{"state":"using"},{"state":"unused"}]})"},
      {"service list, window",
       [](QZWCommHLCloudService* s, RecordQueue* q) {
         // No device and no states: the device and channel drop out of the body, but the filter is
         // still sent as an empty array.
         return s->GetServiceListByPage(nullptr, 0, 20, 20, nullptr, 0, 4, q);
       },
       "/qvws/service/v1/getServiceListByPage?bizToken=biz-1", R"({"start":20,"limit":20,"filterAnd":[]})"},
      {"latest package",
       [](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetLatestPackageInfo("dev-1", 1, q); },
       "/qvss/service/v1/getLatestPackageInfo?bizToken=biz-1", R"({"deviceId":"dev-1","channelId":1})"},
      {"predicted end",
       [](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetPredictServiceEndTime("dev-1", 1, "sv-9", q); },
       "/qcss/service/v1/getPredictServiceEndTime?bizToken=biz-1",
       R"({"deviceId":"dev-1","channelId":1,"serviceId":"sv-9"})"},
      {"probation check, sharing",
       [](QZWCommHLCloudService* s, RecordQueue* q) { return s->CheckProbation("dev-1", 1, q); },
       "/qcss/service/v1/checkProbation?bizToken=biz-1", R"({"deviceId":"dev-1"})"},
      {"probation check, window",
       [](QZWCommHLCloudService* s, RecordQueue* q) { return s->CheckProbation(nullptr, 4, q); },
       "/qvws/service/v1/checkProbation?bizToken=biz-1", "{}"},
      {"open probation, storage: with the device type",
       [](QZWCommHLCloudService* s, RecordQueue* q) {
         // The device type is given as a number and sent as a name. It belongs to the storage
         // form; the sharing form below leaves it out of the body.
         return s->OpenProbationService("dev-1", 0, QZW_PROBATION_RECORDER, 0, q);
       },
       "/qcss/service/v1/openProbationService?bizToken=biz-1",
       R"({"deviceId":"dev-1","channelId":0,"deviceType":"NETWORKVIDEORECORDER"})"},
      {"open probation, sharing: no device type",
       [](QZWCommHLCloudService* s, RecordQueue* q) { return s->OpenProbationService("dev-1", 3, 0, 1, q); },
       "/qvss/service/v1/openProbationService?bizToken=biz-1", R"({"deviceId":"dev-1","channelId":3})"},
      {"start", [](QZWCommHLCloudService* s, RecordQueue* q) { return s->StartService("dev-1", 0, "sv-1", q); },
       "/qcss/service/v1/startService?bizToken=biz-1", R"({"deviceId":"dev-1","channelId":0,"serviceId":"sv-1"})"},
      {"enable", [](QZWCommHLCloudService* s, RecordQueue* q) { return s->EnableService("dev-1", 0, "sv-1", q); },
       "/qcss/service/v1/enableService?bizToken=biz-1", R"({"deviceId":"dev-1","channelId":0,"serviceId":"sv-1"})"},
      {"disable", [](QZWCommHLCloudService* s, RecordQueue* q) { return s->DisableService("dev-1", 0, "sv-1", q); },
       "/qcss/service/v1/disableService?bizToken=biz-1", R"({"deviceId":"dev-1","channelId":0,"serviceId":"sv-1"})"},
      {"transfer, storage",
       [](QZWCommHLCloudService* s, RecordQueue* q) { return s->TransferService("to", 1, "from", 2, 0, q); },
       "/qcss/service/v1/transferService?bizToken=biz-1",
       R"({"destDeviceId":"to","destChannelId":1,"sourceDeviceId":"from","sourceChannelId":2})"},
      {"transfer, window goes to sharing",
       [](QZWCommHLCloudService* s, RecordQueue* q) { return s->TransferService("to", 1, "from", 2, 4, q); },
       "/qvss/service/v1/transferService?bizToken=biz-1",
       R"({"destDeviceId":"to","destChannelId":1,"sourceDeviceId":"from","sourceChannelId":2})"},
      {"transferable devices, storage",
       [](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetServiceTransferableDeviceListByPage(0, 20, 0, q); },
       "/qcss/service/v1/getServiceTransferableDeviceListByPage?bizToken=biz-1", R"({"start":0,"limit":20})"},
      {"transferable devices, sharing",
       [](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetServiceTransferableDeviceListByPage(40, 20, 1, q); },
       "/qvss/service/v1/getServiceTransferableDeviceListByPage?bizToken=biz-1", R"({"start":40,"limit":20})"},
      {"unbound devices",
       [](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetUnbindDeviceListByPage(0, 100, q); },
       "/qcss/service/v1/getUnbindDeviceListByPage?bizToken=biz-1", R"({"start":0,"limit":100})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The reply is not read here, so the id is ignored; Last returns the request this call
    // produced.
    Send(kOk, c.build);
    EXPECT_EQ(c.target, Last().target);
    EXPECT_EQ(c.body, Last().body);
  }
}

// A null device is refused for the storage kind although the window kind accepts it, and an empty
// device id is refused as well as a null one. A null state array is refused because its count is
// 1; with a count of 0 it is valid.
TEST_F(CloudServicePackagesTest, BuildersRefuseWhatTheyCannotSend) {
  // One longer than the filter allows, so the count passed in the over-long case is the true
  // length of the array.
  static const int kStates[QZW_SERVICE_STATE_FILTER_MAX + 1] = {};
  const struct Case {
    const char* name;
    std::function<int(QZWCommHLCloudService*, RecordQueue*)> build;
  } cases[] = {
      {"no device", [](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetServiceInfo(nullptr, 0, 0, q); }},
      {"no service id", [](QZWCommHLCloudService* s, RecordQueue* q) { return s->StartService("d", 0, nullptr, q); }},
      {"too many states",
       [](QZWCommHLCloudService* s, RecordQueue* q) {
         return s->GetServiceListByPage("d", 0, 0, 20, kStates, QZW_SERVICE_STATE_FILTER_MAX + 1, 0, q);
       }},
      {"states missing", [](QZWCommHLCloudService* s,
                            RecordQueue* q) { return s->GetServiceListByPage("d", 0, 0, 20, nullptr, 1, 0, q); }},
      {"a page over 100",
       [](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetUnbindDeviceListByPage(0, 101, q); }},
      {"a state no filter takes",
       [](QZWCommHLCloudService* s, RecordQueue* q) {
         // State 5 has no name that a filter could send, so the builder refuses the whole request
         // and does not drop the entry.
         static const int unpaid[] = {5};
         return s->GetServiceListByPage("d", 0, 0, 20, unpaid, 1, 0, q);
       }},
      {"an empty device id", [](QZWCommHLCloudService* s, RecordQueue* q) { return s->CheckProbation("", 0, q); }},
  };
  // Taken before the loop and compared after it, so one refused builder that still sent something
  // is enough to fail the test.
  const size_t before = https_.RequestCount();
  for (const Case& c : cases) EXPECT_LT(c.build(service_.get(), &q_.q), 0) << c.name;
  EXPECT_EQ(before, https_.RequestCount());
}

// A service list reply of n entries: entry i is in state "using" unless
// stateZero is set for it.
std::string ServiceList(int n, int total, bool firstUnprobation = false) {
  std::string list;
  for (int i = 0; i < n; ++i) {
    // An empty list means that this is the first entry, which gets no comma.
    if (!list.empty()) list += ",";
    // Changes the name of the state in the first entry and nothing else. The entry still carries
    // all its other fields, so a reader that keeps only the state has to skip them deliberately.
    const char* state = i == 0 && firstUnprobation ? "unprobation" : "using";
    // Carries the numbers of all the kinds at once, so the reader's choice by kind can be seen.
    // The times agree with the duration: 1702592000000 - 1700000000000 is 2592000000 milliseconds,
    // which is 30 days. The ids run with the index, so the last record read can be identified.
    list += std::string(R"({"state":")") + state +
            R"(","serviceDuration":30,"serviceDurationUnit":"day","fileDuration":7,"shareUserNum":3,)"
            R"("watchUserNum":5,"windowNum":9,"startTimestamp":"1700000000000","endTimestamp":"1702592000000",)"
            R"("origin":"paid","serviceId":"sv-)" +
            std::to_string(i) + R"(","productId":)" + std::to_string(100 + i) + "}";
  }
  // The total is independent of n, since a page usually lists fewer entries than exist: 25 entries
  // can come with a total of 40.
  return R"({"error_code":0,"result":{"total":)" + std::to_string(total) + R"(,"serviceList":[)" + list + "]}}";
}

// The state is read first and decides the rest. Without a state, or with an unknown one, nothing
// is stored and the result is -1. An expired package gives its state and, for sharing, the user
// numbers. A time that is no number makes the result -1, yet the fields after it are still read:
// the start stays untouched while the end becomes 5 and the id "s". A result of -1 therefore does
// not mean an untouched record.
TEST_F(CloudServicePackagesTest, ServiceInfoByStateAndKind) {
  // One reply for three kinds: storage takes the file duration of 30, sharing the share users of 4
  // and window the 16 windows, and the other two numbers stay unread each time. The empty end time
  // is valid and reads as 0.
  const char* kUsing =
      R"({"error_code":0,"result":{"state":"using","serviceDuration":1,"serviceDurationUnit":"year",)"
      R"("fileDuration":30,"shareUserNum":4,"watchUserNum":6,"windowNum":16,)"
      R"("startTimestamp":"1700000000000","endTimestamp":"","availPackageNum":2,"origin":"probation",)"
      R"("serviceId":"sv-7","productId":12,"serviceEndTimestamp":"1731536000000","remainTime":"86400"}})";
  // Has durations on purpose: for an expired package they must be ignored, whatever the kind.
  const char* kExpired = R"({"error_code":0,"result":{"state":"expired","shareUserNum":4,"watchUserNum":6,)"
                         R"("serviceDuration":1,"fileDuration":30}})";
  const struct Case {
    const char* name;
    const char* reply;
    int kind;
    int result;
    // A -1 in these columns means that the reader left the field alone, as the record is filled
    // with 0xff bytes before the call.
    int state, duration, fileDuration, shareUserNum, windowNum;
    int64_t start, end, remain, serviceEnd;
    const char* serviceId;
  } cases[] = {
      {"a storage package", kUsing, 0, 0, 1, 1, 30, -1, -1, 1700000000000LL, 0, 86400, 1731536000000LL, "sv-7"},
      {"a sharing package", kUsing, 1, 0, 1, 1, -1, 4, -1, 1700000000000LL, 0, 86400, 1731536000000LL, "sv-7"},
      {"a window package", kUsing, 4, 0, 1, 1, -1, -1, 16, 1700000000000LL, 0, 86400, 1731536000000LL, "sv-7"},
      {"expired, sharing: the user numbers only", kExpired, 1, 0, 3, -1, -1, 4, -1, -1, -1, -1, -1, "kept"},
      {"expired, storage: the state only", kExpired, 0, 0, 3, -1, -1, -1, -1, -1, -1, -1, -1, "kept"},
      {"no state", R"({"error_code":0,"result":{"serviceDuration":1}})", 0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
       "kept"},
      {"empty", R"({"error_code":0,"result":{}})", 0, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, "kept"},
      {"a state outside the names", R"({"error_code":0,"result":{"state":"sold"}})", 0, -1, -1, -1, -1, -1, -1, -1, -1,
       -1, -1, "kept"},
      {"a time that is no number",
       R"({"error_code":0,"result":{"state":"paused","serviceDuration":1,"serviceDurationUnit":"day","fileDuration":2,)"
       R"("startTimestamp":"soon","endTimestamp":"5","availPackageNum":0,"origin":"paid","serviceId":"s",)"
       R"("productId":1,"serviceEndTimestamp":"6","remainTime":"7"}})",
       0, -1, 2, 1, 2, -1, -1, -1, 5, 7, 6, "s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A copy for the lambda to capture by value, so the builder is sent with the same kind the
    // reader is given below.
    const int kind = c.kind;
    int id =
        Send(c.reply, [kind](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetServiceInfo("d", 0, kind, q); });
    QZWCloudServiceInfo_s rec;
    // All bits set read as -1 in a signed integer of any width, which lets the table use one value
    // for every untouched number.
    memset(&rec, 0xff, sizeof(rec));
    // Has to follow the fill. It gives the id a terminator, without which the text comparison
    // would run on through the 0xff bytes when the reader leaves the id alone.
    strcpy(rec.serviceId, "kept");
    int64_t remain = -1, serviceEnd = -1;
    // The kind is passed again because the same reply is read differently for each kind.
    EXPECT_EQ(c.result, service_->OnGetServiceInfo(&rec, &remain, &serviceEnd, id, c.kind));
    EXPECT_EQ(c.state, rec.state);
    EXPECT_EQ(c.duration, rec.serviceDuration);
    EXPECT_EQ(c.fileDuration, rec.fileDuration);
    EXPECT_EQ(c.shareUserNum, rec.shareUserNum);
    EXPECT_EQ(c.windowNum, rec.windowNum);
    EXPECT_EQ(c.start, rec.startTimestamp);
    // An empty time text gives 0, while a time that was not read stays -1.
    EXPECT_EQ(c.end, rec.endTimestamp);
    EXPECT_EQ(c.remain, remain);
    EXPECT_EQ(c.serviceEnd, serviceEnd);
    EXPECT_STREQ(c.serviceId, rec.serviceId);
  }
}

// Total repeats the reply's number, and count is how many records were stored: 25 listed, a total
// of 40 and room for 20 give 40 and 20. A reply without a total is still a success here and sets
// it to -1, unlike the device lists.
TEST_F(CloudServicePackagesTest, ServiceListIsBoundedByTheCapacity) {
  const struct Case {
    const char* name;
    std::string reply;
    int capacity;
    int result, total, count;
  } cases[] = {
      {"full page", ServiceList(3, 3), 20, 0, 3, 3},
      {"empty list", ServiceList(0, 0), 20, 0, 0, 0},
      {"no total", R"({"error_code":0,"result":{"serviceList":[]}})", 20, 0, -1, 0},
      {"more listed than room", ServiceList(25, 40), 20, 0, 40, 20},
      {"no room", ServiceList(2, 2), 0, 0, 2, 0},
      {"an entry in state 0 keeps only its state", ServiceList(2, 2, true), 20, 0, 2, 2},
      {"a failed entry stops the reads after it",
       R"({"error_code":0,"result":{"total":2,"serviceList":[{"state":"using","serviceDuration":"long"},)"
       R"({"state":"paused","serviceDuration":3}]}})",
       20, -1, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int id = Send(c.reply, [](QZWCommHLCloudService* s, RecordQueue* q) {
      return s->GetServiceListByPage("d", 0, 0, 20, nullptr, 0, 0, q);
    });
    // One more than the largest capacity of 20, for the check behind the last record.
    QZWCloudServiceInfo_s records[21];
    memset(records, 0x5a, sizeof(records));
    // Starting values that no case expects, so both outputs have to be written by the reader.
    int total = 7, count = -7;
    // With no room the array may be null; the total is still reported and the count is 0.
    EXPECT_EQ(c.result, service_->OnGetServiceListByPage(&total, c.capacity > 0 ? records : nullptr, c.capacity, &count,
                                                         id, QZW_SERVICE_KIND_STORAGE));
    EXPECT_EQ(c.total, total);
    // Stops here on a wrong count, because the count indexes the array from now on.
    ASSERT_EQ(c.count, count);
    // Nothing past the records it reports.
    const unsigned char* past = reinterpret_cast<const unsigned char*>(&records[count]);
    for (size_t b = 0; b < sizeof(QZWCloudServiceInfo_s); ++b) ASSERT_EQ(0x5a, past[b]) << "byte " << b;
    if (c.result != 0) {
      // The entry after the failed one has its state and nothing else.
      EXPECT_EQ(2, records[1].state);
      // The reply gives 3 and the filler would give 0x5a5a5a5a, so a 0 means that the record was
      // cleared and then not filled. The failed entry still counts, which is why two records are
      // reported along with -1.
      EXPECT_EQ(0, records[1].serviceDuration);
      continue;
    }
    // An empty page has no last record to look at.
    if (c.count == 0) continue;
    // The case is recognised by the text of its name, compared through std::string and not by
    // pointer. Renaming the case in the table without changing it here would make the checks below
    // expect a full first record.
    const bool firstBare = c.name == std::string("an entry in state 0 keeps only its state");
    EXPECT_EQ(firstBare ? 0 : 1, records[0].state);
    EXPECT_EQ(firstBare ? 0 : 30, records[0].serviceDuration);
    // In the case with the bare first entry this is the second record, which shows that reading
    // goes on normally after an entry in state 0.
    EXPECT_EQ(1, records[count - 1].state);
    EXPECT_EQ(7, records[count - 1].fileDuration);
    EXPECT_EQ(0, records[count - 1].shareUserNum);  // not the storage kind's field
    EXPECT_EQ(1702592000000LL, records[count - 1].endTimestamp);
    // Ties the last record to its place in the reply: with room for 20 of 25 it has to be "sv-19",
    // so the first entries are kept and the later ones dropped.
    EXPECT_EQ(std::string("sv-") + std::to_string(count - 1), records[count - 1].serviceId);
    EXPECT_EQ('\0', records[count - 1].productName[0]);  // the context names the product
  }
}

// The latest package is read without a kind, and its user numbers are filled as for sharing. Names
// become numbers again on the way in: "unused" is 4, the same value the list filter sends under
// that name, and the origin "paid" is 1.
TEST_F(CloudServicePackagesTest, SmallReplies) {
  int id = Send(R"({"error_code":0,"result":{"state":"unused","serviceDuration":3,"serviceDurationUnit":"mon",)"
                R"("shareUserNum":2,"watchUserNum":8,"startTimestamp":"1","endTimestamp":"2","origin":"paid",)"
                R"("serviceId":"sv-3","productId":77}})",
                [](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetLatestPackageInfo("d", 0, q); });
  QZWCloudServiceInfo_s rec = {};
  EXPECT_EQ(0, service_->OnGetLatestPackageInfo(&rec, id));
  EXPECT_EQ(4, rec.state);
  EXPECT_STREQ("mon", rec.serviceDurationUnit);
  EXPECT_EQ(8, rec.watchUserNum);
  EXPECT_EQ(2, rec.endTimestamp);
  EXPECT_EQ(1, rec.origin);
  EXPECT_EQ(77, rec.productId);

  id = Send(R"({"error_code":0,"result":{"serviceEndTimestamp":"1731536000000"}})",
            [](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetPredictServiceEndTime("d", 0, "sv", q); });
  int64_t end = 0;
  EXPECT_EQ(0, service_->OnGetPredictServiceEndTime(&end, id));
  EXPECT_EQ(1731536000000LL, end);

  // The JSON booleans become 1 and 0. Without the field the read fails with -1 and the caller's
  // value stays, which is why 9 is expected there.
  const struct Probation {
    const char* reply;
    int result, probation;
  } probations[] = {{R"({"error_code":0,"result":{"probation":true}})", 0, 1},
                    {R"({"error_code":0,"result":{"probation":false}})", 0, 0},
                    {R"({"error_code":0,"result":{}})", -1, 9}};
  for (const Probation& p : probations) {
    id = Send(p.reply, [](QZWCommHLCloudService* s, RecordQueue* q) { return s->CheckProbation("d", 0, q); });
    int probation = 9;
    EXPECT_EQ(p.result, service_->OnCheckProbation(&probation, id)) << p.reply;
    EXPECT_EQ(p.probation, probation) << p.reply;
  }
}

// Builds one reply that suits both device readers: each entry has the package and online fields of
// the transfer list and can have the MAC that the unbound list reads. Flags are JSON booleans and
// the end time is a quoted text.
std::string DeviceList(int n, int total, bool withMac) {
  std::string list;
  for (int i = 0; i < n; ++i) {
    if (!list.empty()) list += ",";
    list += R"({"deviceId":"dev-)" + std::to_string(i) + R"(","channelId":)" + std::to_string(i) +
            R"(,"transferablePackageNum":1,"boundStatus":2,"isOnline":true,"isPause":false,)"
            R"("deviceType":"SURVEILLANCECAMERA","alias":"door","serviceEndTimestamp":"99")" +
            (withMac ? R"(,"deviceMac":"00-1A-2B-3C-4D-5E")" : "") + "}";
  }
  return R"({"error_code":0,"result":{"total":)" + std::to_string(total) + R"(,"deviceList":[)" + list + "]}}";
}

// Each reply is sent twice, once for each request, as each reader is given the id of its own
// request. A missing total is an error for both: the result is -1, the total stays as it was and
// the count is 0. An entry that lacks a field also gives -1 but is still counted.
TEST_F(CloudServicePackagesTest, DeviceListsAreBoundedByTheCapacity) {
  const struct Case {
    const char* name;
    std::string reply;
    int capacity;
    int result, total, count;
  } cases[] = {
      {"full page", DeviceList(2, 2, true), 20, 0, 2, 2},
      {"empty", R"({"error_code":0,"result":{}})", 20, -1, 7, 0},
      {"more listed than room", DeviceList(30, 30, true), 20, 0, 30, 20},
      {"a field missing",
       R"({"error_code":0,"result":{"total":1,"deviceList":[{"deviceId":"d","channelId":1,)"
       R"("deviceType":"x","deviceMac":"00-1A-2B-3C-4D-5E"}]}})",
       20, -1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The devices that can take a package.
    int id = Send(c.reply, [](QZWCommHLCloudService* s, RecordQueue* q) {
      return s->GetServiceTransferableDeviceListByPage(0, 20, 0, q);
    });
    QZWCloudStorageDeviceForServiceTransfer_s transfer[21];
    memset(transfer, 0x5a, sizeof(transfer));
    // The 7 doubles as a marker in the table: a case that expects 7 is one whose reply has no
    // total. A new case must not use 7 as a real total, or it would take the wrong branch below.
    int total = 7, count = -7;
    int r = service_->OnGetServiceTransferableDeviceListByPage(&total, transfer, c.capacity, &count, id);
    if (c.total == 7) {
      EXPECT_EQ(-1, r);  // no total: nothing is read
      EXPECT_EQ(0, count);
    } else {
      EXPECT_EQ(c.result, r);
      EXPECT_EQ(c.total, total);
      ASSERT_EQ(c.count, count);
      EXPECT_EQ(0x5a, reinterpret_cast<const unsigned char*>(&transfer[count])[0]);
      // Looks at the second record, so a successful case has to list at least two devices or none;
      // with exactly one, these checks would compare filler bytes.
      if (c.result == 0 && count > 0) {
        EXPECT_STREQ("dev-1", transfer[1].deviceId);
        EXPECT_EQ(1, transfer[1].isOnline);
        EXPECT_EQ(0, transfer[1].isPause);
        // The time arrives as the text "99" and is stored as a number.
        EXPECT_EQ(99, transfer[1].serviceEndTimestamp);
      }
    }
    // The devices without a package.
    id = Send(c.reply, [](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetUnbindDeviceListByPage(0, 20, q); });
    QZWCloudStorageUnbindDevice_s unbound[21];
    memset(unbound, 0x5a, sizeof(unbound));
    // Both were written by the first reader and have to be reset, or a reader that writes nothing
    // could pass on the old values.
    total = 7;
    count = -7;
    EXPECT_EQ(c.result, service_->OnGetUnbindDeviceListByPage(&total, unbound, c.capacity, &count, id));
    EXPECT_EQ(c.total, total);
    ASSERT_EQ(c.count, count);
    EXPECT_EQ(0x5a, reinterpret_cast<const unsigned char*>(&unbound[count])[0]);
    // The six MAC bytes are packed with the first one highest, so "00-1A-2B-3C-4D-5E" becomes
    // 0x001A2B3C4D5E. The case with a missing field has a well-formed MAC too, and there it must
    // read as 0.
    if (count > 0) {
      // A MAC is kept only while every read succeeded.
      EXPECT_EQ(c.result == 0 ? 0x001A2B3C4D5EULL : 0ULL, unbound[0].mac);
    }
  }
}

}  // namespace
