// orvex-test-label: tsan
// The visitor, face-album, visit-history, ring-history and custom-voice
// builders end to end against the stand-in cloud: each request as the
// stand-in recorded it (path and body), the service selectors choosing the
// path over every request that takes one, and what the builders refuse
// before anything is sent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/requests/cloud_services/cloud_service_biz_peer_kit.h"

namespace cloudservicebizbuilders {

using bizpeer::Build;
using bizpeer::kCamera;
using bizpeer::kDoorbell;

class CloudServiceBizBuildersPeerTest : public bizpeer::BizPeerTest {
 protected:
  static void SetUpTestSuite() { StartFixture("visitors"); }
};

// Shared by the rows with a separate count, so a row takes a prefix: count 2 must give
// "vis-001","vis-002" and no third id. The voice rows pass the same strings as file ids, which
// works because what is compared is how the ids are copied into the body.
const char* const kIds[] = {"vis-001", "vis-002", "vis-003"};
// Milliseconds since 1970, two minutes apart (120000). Both values are far beyond 32 bits, so a
// builder that narrowed them would put a different number into the body. Being at namespace scope,
// the array can be used in the lambdas without a capture.
const int64_t kStamps[] = {1797724800000LL, 1797724920000LL};

// The body every channel request starts with.
std::string On(int channel, const std::string& more = "") {
  // The closing brace is added after more, so more has to bring its own leading comma: On(0,
  // ",\"limit\":20") ends in "channelId":0,"limit":20}. With more left empty the result is already
  // the full body of the requests that name just a device and a channel.
  return std::string("{\"deviceId\":\"") + kCamera + "\",\"channelId\":" + std::to_string(channel) + more + "}";
}
// The doorbell's counterpart of On for the ring requests, with the channel fixed at 0; more
// follows the same rule and starts with a comma.
std::string OnBell(const std::string& more = "") {
  return std::string("{\"deviceId\":\"") + kDoorbell + "\",\"channelId\":0" + more + "}";
}

// A row passes when its builder accepts the arguments, exactly one request reaches the cloud, and
// that request has the row's path and body. The rows share one signed-in service object, so a
// request must leave it usable for the next one.
TEST_F(CloudServiceBizBuildersPeerTest, EachRequestGoesToItsPathWithItsBody) {
  // The lambda that needs the format captures it by value and passes the address of its own copy.
  // That copy lives in the case table, so it outlasts both the builder call and the run of the
  // request.
  const QZWAudioFormat_s pcm = {"pcm", 8000, 16, 1};
  // This builder takes a struct instead of an argument list. channelId is not set here while the
  // expected body has "channelId":0, so the row also relies on the struct's default channel being
  // 0.
  QZWSingleVisitorPage single;
  single.historySel = 1;
  single.visitorId = "vis-001";
  single.startTimestamp = kStamps[0];
  single.endTimestamp = kStamps[1];
  single.limit = 20;
  single.deviceId = kCamera;
  // The path can be a plain pointer to a literal, but the body is put together at run time by On
  // and OnBell, so the row has to own it as a string.
  const struct Case {
    const char* name;
    Build build;
    const char* path;
    std::string body;
  } cases[] = {
      {"visitor page, watched filter false",
       [](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetVisitorListByPage(1, kCamera, 0, "0", 20, 0, q); },
       "/qcss/visitor/v1/getVisitorListByPage",
       On(0, ",\"sequenceId\":\"0\",\"limit\":20,\"filterAnd\":[{\"isWatched\":false}]")},
      {"visitor page, no filter for 2",
       [](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetVisitorListByPage(1, kCamera, 0, "0", 20, 2, q); },
       "/qcss/visitor/v1/getVisitorListByPage", On(0, ",\"sequenceId\":\"0\",\"limit\":20")},
      {"comparison page",
       [](QZWCommHLCloudService* s, RecordQueue* q) {
         // The first argument picks the service and shows up just in the path: 0 gives
         // /qcss/face/v1. The second is the comparison type and goes into the body as 1. Having
         // the two differ means a builder that mixed them up fails on path and body alike.
         return s->GetVisitorListOfComparisonByPage(0, 1, "0", 50, kCamera, 0, q);
       },
       "/qcss/face/v1/getVisitorListOfComparisonByPage",
       On(0, ",\"comparisonType\":1,\"sequenceId\":\"0\",\"limit\":50")},
      {"add into comparison, three ids at 0, 1, 2",
       [](QZWCommHLCloudService* s, RecordQueue* q) {
         // The opposite pairing to the comparison page: selector 1 gives the visitor path while
         // comparison type 0 goes into the body. The ids must come out in the order of the array,
         // as one JSON list of strings.
         return s->AddVisitorListIntoComparison(1, 0, kIds, 3, kCamera, 0, q);
       },
       "/qcss/visitor/v1/addVisitorListIntoComparison",
       On(0, ",\"comparisonType\":0,\"visitorIdList\":[\"vis-001\",\"vis-002\",\"vis-003\"]")},
      {"delete from comparison",
       [](QZWCommHLCloudService* s, RecordQueue* q) {
         // The row with a channel other than 0. It shows that the channel argument reaches the
         // body; in the other rows a builder that wrote a constant 0 would go unnoticed.
         return s->DeleteVisitorListFromComparison(0, 1, kIds, 1, kCamera, 1, q);
       },
       "/qcss/face/v1/deleteVisitorListFromComparison", On(1, ",\"comparisonType\":1,\"visitorIdList\":[\"vis-001\"]")},
      {"comparison type", [](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetComparisonType(kCamera, 0, q); },
       "/qcss/face/v1/getComparisonType", On(0)},
      {"modify comparison type",
       [](QZWCommHLCloudService* s, RecordQueue* q) { return s->ModifyComparisonType(1, 1, kCamera, 0, q); },
       "/qcss/visitor/v1/modifyComparisonType", On(0, ",\"activeComparisonType\":1")},
      {"add watched",
       [](QZWCommHLCloudService* s, RecordQueue* q) { return s->AddWatchedVisitorList(1, kCamera, 0, 2, kIds, q); },
       "/qcss/visitor/v1/addWatchedVisitorList", On(0, ",\"visitorIdList\":[\"vis-001\",\"vis-002\"]")},
      {"cancel watched",
       [](QZWCommHLCloudService* s, RecordQueue* q) { return s->CancelWatchedVisitorList(1, kCamera, 0, 1, kIds, q); },
       "/qcss/visitor/v1/cancelWatchedVisitorList", On(0, ",\"visitorIdList\":[\"vis-001\"]")},
      {"visitor info",
       [](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetVisitorInfo(1, kCamera, 0, "vis-001", q); },
       "/qcss/visitor/v1/getVisitorInfo", On(0, ",\"visitorId\":\"vis-001\"")},
      {"visitor comment, quotes and all",
       [](QZWCommHLCloudService* s, RecordQueue* q) {
         // The comment text holds real quotes, so the builder has to escape them or the body stops
         // being valid JSON. The ampersand needs no escape in JSON and is expected as it is.
         return s->ModifyVisitorComment(1, kCamera, 0, "vis-001", "the \"postman\" & co", q);
       },
       "/qcss/visitor/v1/modifyVisitorComment",
       On(0, ",\"visitorId\":\"vis-001\",\"comment\":\"the \\\"postman\\\" & co\"")},
      {"delete visitor",
       [](QZWCommHLCloudService* s, RecordQueue* q) { return s->DeleteVisitor(kCamera, 0, "vis-001", q); },
       "/qcss/visitor/v1/deleteVisitor", On(0, ",\"visitorId\":\"vis-001\"")},
      {"visitors of the history",
       [](QZWCommHLCloudService* s, RecordQueue* q) {
         // The cursor is text even when it looks like a number: "0" is quoted in the body, whereas
         // the limit of 50 is a bare number. This list takes 50 a page; the plain visitor list
         // already refuses 21.
         return s->GetVisitorListFromHistoryByPage(1, "0", 50, kCamera, 0, q);
       },
       "/qcss/visitHistory/v1/getVisitorListFromHistoryByPage", On(0, ",\"sequenceId\":\"0\",\"limit\":50")},
      {"visitors of a day of the history",
       [](QZWCommHLCloudService* s, RecordQueue* q) {
         return s->GetVisitorListFromHistoryOfDateByPage(1, "20261220", "0", 50, kCamera, 0, q);
       },
       "/qcss/visitHistory/v1/getVisitorListFromHistoryOfDateByPage",
       On(0, ",\"date\":\"20261220\",\"sequenceId\":\"0\",\"limit\":50")},
      {"visit alarm", [](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetVisitAlarmConfig(kCamera, 0, q); },
       "/qcss/visitor/v1/getAlarmConfig", On(0)},
      {"ring alarm", [](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetRingAlarmConfig(kDoorbell, 0, q); },
       "/biz/ring/v1/getAlarmConfig", OnBell()},
      {"visit alarm on",
       [](QZWCommHLCloudService* s, RecordQueue* q) { return s->ModifyVisitAlarmConfig(1, kCamera, 0, q); },
       "/qcss/visitor/v1/modifyAlarmConfig", On(0, ",\"isEnabled\":true")},
      {"ring alarm off",
       [](QZWCommHLCloudService* s, RecordQueue* q) { return s->ModifyRingAlarmConfig(kDoorbell, 0, 0, q); },
       "/biz/ring/v1/modifyAlarmConfig", OnBell(",\"isEnabled\":false")},
      {"history page, times as numbers",
       [](QZWCommHLCloudService* s, RecordQueue* q) {
         // Times travel as bare JSON numbers, not as strings like the cursor. A start or end
         // written in floating form or cut to 32 bits would no longer match the literal in the
         // expected body.
         return s->GetHistoryByPage(1, kStamps[0], kStamps[1], 20, kCamera, 0, q);
       },
       "/qcss/visitHistory/v1/getHistoryByPage",
       On(0, ",\"startTimestamp\":1797724800000,\"endTimestamp\":1797724920000,\"limit\":20")},
      {"history calendar",
       [](QZWCommHLCloudService* s, RecordQueue* q) {
         return s->GetHistoryCalendar(0, "20261201", "20261231", kCamera, 0, q);
       },
       "/qcss/faceHistory/v1/getHistoryCalendar", On(0, ",\"startDate\":\"20261201\",\"endDate\":\"20261231\"")},
      {"visit count of a day",
       [](QZWCommHLCloudService* s, RecordQueue* q) {
         return s->GetVisitHistoryCountOfDate("20261220", kCamera, 0, q);
       },
       "/qcss/visitHistory/v1/getHistoryCountOfDate", On(0, ",\"date\":\"20261220\"")},
      {"ring count of a day",
       [](QZWCommHLCloudService* s, RecordQueue* q) {
         // The ring variant takes device, channel and then the date, while the visit variant takes
         // the date first. The bodies still agree in layout, with the date after the device and
         // the channel.
         return s->GetRingHistoryCountOfDate(kDoorbell, 0, "20261220", q);
       },
       "/biz/ring/v1/getHistoryCountOfDate", OnBell(",\"date\":\"20261220\"")},
      {"visit deletion",
       [](QZWCommHLCloudService* s, RecordQueue* q) { return s->DeleteVisitHistoryList(kStamps, 2, kCamera, 0, q); },
       "/qcss/visitHistory/v1/deleteHistoryList", On(0, ",\"timestampList\":[1797724800000,1797724920000]")},
      {"ring deletion",
       [](QZWCommHLCloudService* s, RecordQueue* q) { return s->DeleteRingHistoryList(kDoorbell, 0, 1, kStamps, q); },
       "/biz/ring/v1/deleteHistoryList", OnBell(",\"timestampList\":[1797724800000]")},
      {"one visitor's page",
       [single](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetSingleVisitorHistoryByPage(single, q); },
       "/qcss/visitHistory/v1/getSingleVisitorHistoryByPage",
       On(0,
          ",\"visitorId\":\"vis-001\",\"startTimestamp\":1797724800000,\"endTimestamp\":1797724920000,\"limit\":20")},
      {"one visitor's calendar",
       [](QZWCommHLCloudService* s, RecordQueue* q) {
         return s->GetSingleVisitorHistoryCalendar(1, "vis-001", "20261201", "20261231", kCamera, 0, q);
       },
       "/qcss/visitHistory/v1/getSingleVisitorHistoryCalendar",
       On(0, ",\"visitorId\":\"vis-001\",\"startDate\":\"20261201\",\"endDate\":\"20261231\"")},
      {"one visitor's count",
       [](QZWCommHLCloudService* s, RecordQueue* q) {
         return s->GetSingleVisitorHistoryCount("vis-001", kCamera, 0, q);
       },
       "/qcss/visitHistory/v1/getSingleVisitorHistoryCount", On(0, ",\"visitorId\":\"vis-001\"")},
      {"one visitor's count of a day",
       [](QZWCommHLCloudService* s, RecordQueue* q) {
         // Three neighbouring string arguments in the order date, visitor, device: a swap would
         // still compile, and comparing the body is what catches it. The expected body names the
         // visitor before the date, the reverse of the argument order.
         return s->GetSingleVisitorHistoryCountOfDate("20261220", "vis-001", kCamera, 0, q);
       },
       "/qcss/visitHistory/v1/getSingleVisitorHistoryCountOfDate",
       On(0, ",\"visitorId\":\"vis-001\",\"date\":\"20261220\"")},
      {"visitor count of a day",
       [](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetVisitorCountOfDate(0, "20261220", kCamera, 0, q); },
       "/qcss/faceHistory/v1/getVisitorCountOfDate", On(0, ",\"date\":\"20261220\"")},
      {"ring page",
       [](QZWCommHLCloudService* s, RecordQueue* q) {
         return s->GetHistoryListByPage(kDoorbell, 0, kStamps[0], kStamps[1], 20, q);
       },
       "/biz/ring/v1/getHistoryListByPage",
       OnBell(",\"startTimestamp\":1797724800000,\"endTimestamp\":1797724920000,\"limit\":20")},
      {"clean the rings",
       [](QZWCommHLCloudService* s, RecordQueue* q) { return s->CleanAllHistoryList(kDoorbell, 0, q); },
       "/biz/ring/v1/cleanAllHistoryList", OnBell()},
      {"text to speech, full volume",
       [pcm](QZWCommHLCloudService* s, RecordQueue* q) {
         // The four members of the format are written flat into audioInfo beside the text, not as
         // an object of their own. The volume of 100 comes from the builder, as no argument
         // carries it; 50 is the speech rate.
         return s->Words2Voice("client-1", "Welcome home", "female", "warm", 50, &pcm, q);
       },
       "/biz/customVoice/v1/words2voice",
       "{\"clientId\":\"client-1\",\"audioInfo\":{\"text\":\"Welcome home\",\"voiceType\":\"female\",\"tone\":\"warm\","
       "\"speechRate\":50,\"format\":\"pcm\",\"sampleRate\":8000,\"bitWidth\":16,\"channel\":1,\"volume\":100}}"},
      {"conversion result",
       [](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetTransResult("tts-0001", 3, q); },
       "/biz/customVoice/v1/getTransResult", "{\"fileId\":\"tts-0001\",\"retryTimes\":3}"},
      {"upload notice", [](QZWCommHLCloudService* s, RecordQueue* q) { return s->UploadNotify("tts-0001", 16, q); },
       "/biz/customVoice/v1/uploadNotify", "{\"fileId\":\"tts-0001\",\"state\":16}"},
      {"upload token", [](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetUploadToken("client-1", q); },
       "/biz/customVoice/v1/getUploadToken", "{\"clientId\":\"client-1\"}"},
      {"voice page", [](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetVoiceListByPage(30, 30, 1, q); },
       "/biz/customVoice/v1/getVoiceListByPage", "{\"limit\":30,\"start\":30,\"type\":1}"},
      {"voice locations of three ids",
       [](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetVoiceLocations(kIds, 3, q); },
       "/biz/customVoice/v1/getVoiceLocations", "{\"fileIdList\":[\"vis-001\",\"vis-002\",\"vis-003\"]}"},
      {"voice text", [](QZWCommHLCloudService* s, RecordQueue* q) { return s->ModifyVoiceText("cv-001", "Door", q); },
       "/biz/customVoice/v1/modifyVoiceText", "{\"fileId\":\"cv-001\",\"text\":\"Door\"}"},
      {"voice deletion", [](QZWCommHLCloudService* s, RecordQueue* q) { return s->DeleteVoices(kIds, 1, q); },
       "/biz/customVoice/v1/deleteVoices", "{\"fileIdList\":[\"vis-001\"]}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Counted anew for each row, because the sign-in and the rows before it are in the same list.
    const size_t before = cloud_->Requests().size();
    const int id = c.build(service_.get(), &q_.q);
    // An ASSERT, since a refused request has nothing to run or compare; it ends the whole test,
    // and the trace above names the row.
    ASSERT_GE(id, 0);
    // The request has to be run to its end before the list is read. The cloud's code is dropped on
    // purpose: this test is about what was sent, not about how it was answered.
    Result(service_.get(), id);
    std::vector<kit::CloudRequest> seen = cloud_->Requests();
    // Exactly one more: a request sent twice, or an extra one slipped in by the builder, fails
    // here. It also guards the calls to back() below against an empty list.
    ASSERT_EQ(before + 1, seen.size());
    EXPECT_EQ("POST", seen.back().method);
    EXPECT_EQ(c.path, seen.back().path);
    EXPECT_TRUE(cloudpeer::SameJson(c.body, seen.back().body)) << seen.back().body;
    // The business token travels in the query, not in the body, which is why none of the expected
    // bodies mentions it. Here it just has to be there, as its value is handed out at sign-in.
    EXPECT_FALSE(seen.back().query["bizToken"].empty());
  }
}

// Every request that takes a selector, with each of its values.
TEST_F(CloudServiceBizBuildersPeerTest, TheSelectorChoosesThePath) {
  // Like Build with the selector left open, so one lambda per request serves both values and the
  // rest of its arguments stay the same between the two sends.
  typedef std::function<int(QZWCommHLCloudService*, int, RecordQueue*)> Selected;
  const int64_t* stamps = kStamps;
  // The paths hold the service part without slashes at either end; the request name in comm
  // completes them in the loop below.
  const struct Case {
    const char* comm;
    Selected send;
    const char* pathOf0;
    const char* pathOf1;
  } cases[] = {
      {"getVisitorListByPage",
       [](QZWCommHLCloudService* s, int sel, RecordQueue* q) {
         return s->GetVisitorListByPage(sel, kCamera, 0, "0", 20, 2, q);
       },
       "qcss/face/v1", "qcss/visitor/v1"},
      {"getVisitorListOfComparisonByPage",
       [](QZWCommHLCloudService* s, int sel, RecordQueue* q) {
         return s->GetVisitorListOfComparisonByPage(sel, 0, "0", 50, kCamera, 0, q);
       },
       "qcss/face/v1", "qcss/visitor/v1"},
      {"addVisitorListIntoComparison",
       [](QZWCommHLCloudService* s, int sel, RecordQueue* q) {
         return s->AddVisitorListIntoComparison(sel, 0, kIds, 1, kCamera, 0, q);
       },
       "qcss/face/v1", "qcss/visitor/v1"},
      {"deleteVisitorListFromComparison",
       [](QZWCommHLCloudService* s, int sel, RecordQueue* q) {
         return s->DeleteVisitorListFromComparison(sel, 0, kIds, 1, kCamera, 0, q);
       },
       "qcss/face/v1", "qcss/visitor/v1"},
      {"modifyComparisonType",
       [](QZWCommHLCloudService* s, int sel, RecordQueue* q) { return s->ModifyComparisonType(sel, 0, kCamera, 0, q); },
       "qcss/face/v1", "qcss/visitor/v1"},
      {"addWatchedVisitorList",
       [](QZWCommHLCloudService* s, int sel, RecordQueue* q) {
         return s->AddWatchedVisitorList(sel, kCamera, 0, 1, kIds, q);
       },
       "qcss/face/v1", "qcss/visitor/v1"},
      {"cancelWatchedVisitorList",
       [](QZWCommHLCloudService* s, int sel, RecordQueue* q) {
         return s->CancelWatchedVisitorList(sel, kCamera, 0, 1, kIds, q);
       },
       "qcss/face/v1", "qcss/visitor/v1"},
      {"getVisitorInfo",
       [](QZWCommHLCloudService* s, int sel, RecordQueue* q) {
         return s->GetVisitorInfo(sel, kCamera, 0, "vis-001", q);
       },
       "qcss/face/v1", "qcss/visitor/v1"},
      {"modifyVisitorComment",
       [](QZWCommHLCloudService* s, int sel, RecordQueue* q) {
         return s->ModifyVisitorComment(sel, kCamera, 0, "vis-001", "x", q);
       },
       "qcss/face/v1", "qcss/visitor/v1"},
      {"getVisitorListFromHistoryByPage",
       [](QZWCommHLCloudService* s, int sel, RecordQueue* q) {
         // From here the history requests use another pair of services: 0 is faceHistory and 1 is
         // visitHistory, where the rows above had face and visitor.
         return s->GetVisitorListFromHistoryByPage(sel, "0", 50, kCamera, 0, q);
       },
       "qcss/faceHistory/v1", "qcss/visitHistory/v1"},
      {"getVisitorListFromHistoryOfDateByPage",
       [](QZWCommHLCloudService* s, int sel, RecordQueue* q) {
         return s->GetVisitorListFromHistoryOfDateByPage(sel, "20261220", "0", 50, kCamera, 0, q);
       },
       "qcss/faceHistory/v1", "qcss/visitHistory/v1"},
      {"getAlarmConfig",
       [](QZWCommHLCloudService* s, int sel, RecordQueue* q) { return s->GetAlarmConfig(sel, kCamera, 0, q); },
       "qcss/visitor/v1", "biz/ring/v1"},
      {"modifyAlarmConfig",
       [](QZWCommHLCloudService* s, int sel, RecordQueue* q) { return s->ModifyAlarmConfig(sel, kCamera, 0, 1, q); },
       "qcss/visitor/v1", "biz/ring/v1"},
      {"getHistoryByPage",
       [stamps](QZWCommHLCloudService* s, int sel, RecordQueue* q) {
         return s->GetHistoryByPage(sel, stamps[0], stamps[1], 20, kCamera, 0, q);
       },
       "qcss/faceHistory/v1", "qcss/visitHistory/v1"},
      {"getHistoryCalendar",
       [](QZWCommHLCloudService* s, int sel, RecordQueue* q) {
         return s->GetHistoryCalendar(sel, "20261201", "20261231", kCamera, 0, q);
       },
       "qcss/faceHistory/v1", "qcss/visitHistory/v1"},
      {"getHistoryCountOfDate",
       [](QZWCommHLCloudService* s, int sel, RecordQueue* q) {
         // The same number means different things in different builders. Here, as for the alarm
         // settings, 0 is the visit service and 1 the ring service, whereas in getHistoryByPage 1
         // is the visit history. A selector value must not be carried from one builder to another
         // without looking at its row.
         return s->GetHistoryCountOfDate(sel, "20261220", kCamera, 0, q);
       },
       "qcss/visitHistory/v1", "biz/ring/v1"},
      {"deleteHistoryList",
       [stamps](QZWCommHLCloudService* s, int sel, RecordQueue* q) {
         return s->DeleteHistoryList(sel, stamps, 1, kCamera, 0, q);
       },
       "qcss/visitHistory/v1", "biz/ring/v1"},
      {"getSingleVisitorHistoryByPage",
       [stamps](QZWCommHLCloudService* s, int sel, RecordQueue* q) {
         // The selector is a member here, so a new struct is filled for each call; a shared one
         // would carry the previous value along.
         QZWSingleVisitorPage p;
         p.historySel = sel;
         p.visitorId = "vis-001";
         p.startTimestamp = stamps[0];
         p.endTimestamp = stamps[1];
         p.limit = 20;
         p.deviceId = kCamera;
         return s->GetSingleVisitorHistoryByPage(p, q);
       },
       "qcss/faceHistory/v1", "qcss/visitHistory/v1"},
      {"getSingleVisitorHistoryCalendar",
       [](QZWCommHLCloudService* s, int sel, RecordQueue* q) {
         return s->GetSingleVisitorHistoryCalendar(sel, "vis-001", "20261201", "20261231", kCamera, 0, q);
       },
       "qcss/faceHistory/v1", "qcss/visitHistory/v1"},
      {"getVisitorCountOfDate",
       [](QZWCommHLCloudService* s, int sel, RecordQueue* q) {
         return s->GetVisitorCountOfDate(sel, "20261220", kCamera, 0, q);
       },
       "qcss/faceHistory/v1", "qcss/visitHistory/v1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comm);
    const struct {
      int selector;
      const char* path;
    } values[] = {{0, c.pathOf0}, {1, c.pathOf1}};
    for (const auto& v : values) {
      const int id = c.send(service_.get(), v.selector, &q_.q);
      ASSERT_GE(id, 0);
      Result(service_.get(), id);
      // For the first row and selector 0 this gives "/qcss/face/v1/getVisitorListByPage". Result
      // has run the request by then, so the newest entry is the one just sent.
      EXPECT_EQ(std::string("/") + v.path + "/" + c.comm, cloud_->Requests().back().path) << "selector " << v.selector;
    }
  }
}

// Each row spoils one argument and keeps the others acceptable, so that a refusal can be put down
// to that argument. Limits are tried one past their edge: 21 for 20, 101 for 100, 17 for 16.
TEST_F(CloudServiceBizBuildersPeerTest, WhatCannotBeSentIsRefusedBeforeAnything) {
  // The null stands second, behind a good id, so a check of the first element alone would let it
  // through.
  const char* const withNull[] = {"vis-001", nullptr};
  // One id more than the most a batch may hold, each of them valid, so the length is the sole
  // reason to refuse. The strings own the text and manyIds points into them; both have to stay
  // alive until the loop has run, because the lambda captures just the bare pointer.
  const std::vector<std::string> many(QZW_BIZ_LIST_MAX + 1, "vis-x");
  std::vector<const char*> manyIds;
  for (const std::string& id : many) manyIds.push_back(id.c_str());
  const char* const* tooMany = manyIds.data();
  const QZWAudioFormat_s pcm = {"pcm", 8000, 16, 1};
  const struct Case {
    const char* name;
    Build build;
  } cases[] = {
      {"a page without a device",
       [](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetVisitorListByPage(1, nullptr, 0, "0", 20, 2, q); }},
      {"a page without a cursor",
       [](QZWCommHLCloudService* s, RecordQueue* q) {
         return s->GetVisitorListByPage(1, kCamera, 0, nullptr, 20, 2, q);
       }},
      {"a visitor page over 20",
       [](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetVisitorListByPage(1, kCamera, 0, "0", 21, 2, q); }},
      {"a history page over 100",
       [](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetHistoryByPage(1, 0, 1, 101, kCamera, 0, q); }},
      {"a date of seven characters",
       [](QZWCommHLCloudService* s, RecordQueue* q) { return s->GetVisitorCountOfDate(1, "2026122", kCamera, 0, q); }},
      {"no ids",
       [](QZWCommHLCloudService* s, RecordQueue* q) { return s->AddWatchedVisitorList(1, kCamera, 0, 1, nullptr, q); }},
      {"a null id among them",
       [withNull](QZWCommHLCloudService* s, RecordQueue* q) {
         return s->AddWatchedVisitorList(1, kCamera, 0, 2, withNull, q);
       }},
      {"an empty batch", [](QZWCommHLCloudService* s, RecordQueue* q) { return s->DeleteVoices(kIds, 0, q); }},
      {"a batch over the most",
       [tooMany](QZWCommHLCloudService* s, RecordQueue* q) {
         return s->DeleteVoices(tooMany, QZW_BIZ_LIST_MAX + 1, q);
       }},
      {"no times",
       [](QZWCommHLCloudService* s, RecordQueue* q) { return s->DeleteVisitHistoryList(nullptr, 1, kCamera, 0, q); }},
      {"a third comparison list",
       [](QZWCommHLCloudService* s, RecordQueue* q) { return s->ModifyComparisonType(1, 2, kCamera, 0, q); }},
      {"no audio format",
       [](QZWCommHLCloudService* s, RecordQueue* q) { return s->Words2Voice("c", "t", "v", "t", 1, nullptr, q); }},
      {"no text to speak",
       [pcm](QZWCommHLCloudService* s, RecordQueue* q) { return s->Words2Voice("c", nullptr, "v", "t", 1, &pcm, q); }},
      {"a notice state over 16", [](QZWCommHLCloudService* s, RecordQueue* q) { return s->UploadNotify("f", 17, q); }},
  };
  // Taken after the fixture has signed in, so those requests do not count. One comparison after
  // the loop covers all rows: had any of them sent something before returning its negative id, the
  // sizes would differ.
  const size_t before = cloud_->Requests().size();
  for (const Case& c : cases) EXPECT_LT(c.build(service_.get(), &q_.q), 0) << c.name;
  EXPECT_EQ(before, cloud_->Requests().size());
}

}  // namespace cloudservicebizbuilders
