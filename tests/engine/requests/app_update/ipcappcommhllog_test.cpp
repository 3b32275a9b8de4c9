// orvex-test-label: tsan
// The log-service requests end to end over HTTPS against a loopback
// responder: the switch and media-limit queries with their replies in full
// and in part, and the activity upload on its first and later sends, with
// its event values by type and the rules that refuse an upload.
#include <gtest/gtest.h>
#include <string.h>

#include <cjson/cJSON.h>

#include <string>

#include "engine/comm/comm_builtin_tables.h"
#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"
#include "engine/requests/app_update/ipcappcommhllog.h"
#include "tests/engine/comm/qzwcomm_e2e_kit.h"
#include "tests/engine/requests/request_test_fixture.h"
#include "tests/kit/peers/http_responder.h"
#include "tests/kit/peers/test_pki.h"
#include "vms-libs/util/mobile_info.h"

namespace {

using reqtest::Json;

// Parses one request body and owns the resulting tree. Items returned by At belong to that tree
// and are valid only while this object lives. Text that is not JSON leaves root null, and At then
// returns null for any key.
struct LogBody {
  explicit LogBody(const std::string& text) : root(cJSON_Parse(text.c_str())) {}
  ~LogBody() { cJSON_Delete(root); }
  // Walks down up to three keys, with case mattering. A missing key gives null, and the next
  // lookup passes it on, so a null result does not tell which level was missing. Tests that expect
  // null should first check a sibling that is present.
  const cJSON* At(const char* a, const char* b = nullptr, const char* c = nullptr) const {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(root, a);
    if (b != nullptr) item = cJSON_GetObjectItemCaseSensitive(item, b);
    if (c != nullptr) item = cJSON_GetObjectItemCaseSensitive(item, c);
    return item;
  }
  cJSON* root;
};

// Each test sets reply_ where it needs a special answer, starts a request through log_, waits in
// Result and then looks at what the responder received through Last(). The client, activity and
// event records are members, so the pointer that activity_ keeps to event_ stays valid throughout
// a test.
class LogServiceTest : public reqtest::CannedReplyTlsTest {
 protected:
  void SetUp() override {
    reply_ = R"({"errCode":0})";
    StartCanned("log", "log.test");
    // A fatal failure inside StartCanned returns only from StartCanned, so SetUp has to stop by
    // itself before it uses the port.
    if (HasFatalFailure()) return;
    log_.reset(new IPCAPPCOMMHLLOG(&schema_, "127.0.0.1", port_));
    // This token comes back as the first part of the X-Token header that the switch test expects.
    ASSERT_EQ(0, log_->GetComm()->SetToken("acct-3"));
    Reset();
  }
  // The client and an activity with one device, on its first send.
  void Reset() {
    memset(&client_, 0, sizeof(client_));
    strcpy(client_.model, "Model X");
    strcpy(client_.systemVersion, "Linux 6");
    strcpy(client_.buildNumber, "b77");
    strcpy(client_.appID, "app-1");
    strcpy(client_.appCategory, "tool");
    // Zeroing also leaves event null and eventCount 0, so a test that wants events has to set both
    // again after Reset.
    memset(&activity_, 0, sizeof(activity_));
    // The tests' event times are measured from this tick: a time of 100500 is sent as 500.
    activity_.startTick = 100000;
    activity_.firstSend = 1;
    activity_.activityId = 1234567890123LL;
    strcpy(activity_.userType, "owner");
    strcpy(activity_.activityType, "p2p");
    activity_.deviceCount = 1;
    strcpy(activity_.devices[0].devID, "dev-1");
    strcpy(activity_.devices[0].firmwareVersion, "1.0.2");
    strcpy(activity_.devices[0].devModel, "C100");
    memset(&event_, 0, sizeof(event_));
  }
  // Waits until the request with this id has finished and returns its result, 0 for success. A
  // negative id means that the request was refused before it started, which fails the test here.
  int Result(int id) {
    EXPECT_GE(id, 0);
    return reqtest::RunToResult(log_->GetComm(), &q_, id);
  }
  // Returns the request id, or a negative number when a value is refused. Only the three records
  // vary between calls.
  int Upload() {
    return log_->ActivityEvent("1.2", "app", "wifi", &client_, &activity_, &q_.q);
  }

  std::unique_ptr<IPCAPPCOMMHLLOG> log_;
  IPCAppLogServiceClientInfo client_;
  IPCAPPLOGSERVICEACTIVITY activity_;
  IPCAppLogServiceEvent event_;
};

TEST_F(LogServiceTest, SwitchQuerySetsOnlyTheFlagsItNames) {
  // The type "other" matches none of the flags checked below, and its "disable" must leave them
  // alone.
  reply_ = R"({"errCode":0,"switch":[{"type":"relay","status":"disable"},{"type":"other","status":"disable"},
    {"type":"punch","status":"enable"},{"type":"finish","status":"whatever"}]})";
  int id = log_->QuerySwitch(&q_.q);
  ASSERT_EQ(0, Result(id));
  EXPECT_EQ("/querySwitch", Last().target);
  EXPECT_EQ("acct-3;tokenType=appToken", Last().Header("X-Token"));
  QuerySwitchFlags flags = {1, 0, 0, 1, 1, 1, 1, 1};
  // Reads the finished request's reply by its id, so it has to come after Result.
  ASSERT_EQ(0, log_->OnQuerySwitch(id, &flags));
  EXPECT_EQ(0, flags.relay);
  EXPECT_EQ(1, flags.punch);
  EXPECT_EQ(1, flags.finish);  // any text but "disable" enables
  // The reply names neither this flag nor networkChange, so both must keep the 1 they started
  // with. A call that cleared the record first would fail here.
  EXPECT_EQ(1, flags.firstPlayTime);
  EXPECT_EQ(1, flags.networkChange);
  EXPECT_EQ(-1, log_->OnQuerySwitch(id, nullptr));
}

TEST_F(LogServiceTest, MobileInfoStoresOnlyWholeCodecGroups) {
  // The h265Dec group lacks its fifth value, h265DecMinUnsupportedHeight, while both h264 groups
  // are complete. The first case below appends the missing value, and the second sends the text as
  // it is.
  const std::string full =
      R"("h264Dec":true,"h264DecMaxSupportedWidth":1920,"h264DecMaxSupportedHeight":1080,)"
      R"("h264DecMinUnsupportedWidth":3840,"h264DecMinUnsupportedHeight":2160,)"
      R"("h265Dec":false,"h265DecMaxSupportedWidth":1280,"h265DecMaxSupportedHeight":720,)"
      R"("h265DecMinUnsupportedWidth":1920,)"
      R"("h264Enc":true,"h264EncMaxSupportedWidth":640,"h264EncMaxSupportedHeight":480,)"
      R"("h264EncMinUnsupportedWidth":800,"h264EncMinUnsupportedHeight":600)";
  // In the second case the call returns -1 and the gain and the h265 width keep their defaults of
  // 180 and 0. The complete h264 groups are stored all the same, so a failed call can still have
  // changed the record.
  struct Case {
    std::string reply;
    int want;
    int gain;
    int h265Width;  // 0: the default group stayed
  } cases[] = {
      {R"({"errCode":0,"mobileInfo":{"audioOutGain":90,)" + full + R"(,"h265DecMinUnsupportedHeight":1080}})", 0, 90,
       1280},
      {R"({"errCode":0,"mobileInfo":{)" + full + "}}", -1, 180, 0},
  };
  for (const Case& c : cases) {
    reply_ = c.reply;
    int id = log_->QueryMobileInfo("Model X", "Linux 6", "b77", &q_.q);
    ASSERT_EQ(0, Result(id));
    EXPECT_EQ("/queryMobileInfo", Last().target);
    // This query goes out without the token, although SetUp has set one.
    EXPECT_FALSE(Last().HasHeader("X-Token"));
    LogBody body(Last().body);
    EXPECT_STREQ("b77", cJSON_GetStringValue(body.At("buildNumber"))) << Last().body;
    MobileInfo info;
    memset(&info, 0, sizeof(info));
    // Fills in the defaults that a group or gain missing from the reply must leave standing. The
    // record is new for each case, so nothing carries over from the one before.
    MobileInfoInit(&info);
    EXPECT_EQ(c.want, log_->OnQueryMobileInfo(id, &info));
    EXPECT_EQ(c.gain, MobileInfoGetAudioOutGain(&info));
    CodecLimits limits;
    MobileInfoGetH264Dec(&info, &limits);
    EXPECT_EQ(1920, limits.maxSupportedWidth);
    MobileInfoGetH265Dec(&info, &limits);
    EXPECT_EQ(c.h265Width, limits.maxSupportedWidth);
    // The encoder group follows the incomplete h265 group in the reply, so this shows that reading
    // goes on past it.
    MobileInfoGetH264Enc(&info, &limits);
    EXPECT_EQ(600, limits.minUnsupportedHeight);
  }
}

TEST_F(LogServiceTest, FirstSendCarriesClientActivityAndDevicesAndLaterOnesDoNot) {
  strcpy(event_.type, "p2p");
  strcpy(event_.version, "1");
  strcpy(event_.sessionID, "sess-9");
  // 500 past startTick, and sent as 500.
  event_.streamStartTime = 100500;
  event_.endTime = 99000;  // before the start: sent as 0
  event_.stopReason = -2;
  // More than 32 bits can hold. It is sent as text, as is the activity id, so the checks below
  // compare strings.
  event_.bytesReceived = 5000000000LL;
  activity_.event = &event_;
  activity_.eventCount = 1;
  int id = Upload();
  ASSERT_EQ(0, Result(id));
  EXPECT_EQ("/stat", Last().target);
  LogBody body(Last().body);
  ASSERT_NE(nullptr, body.root) << Last().body;
  EXPECT_STREQ("1.2", cJSON_GetStringValue(body.At("version"))) << Last().body;
  EXPECT_STREQ("Model X", cJSON_GetStringValue(body.At("data", "clientInfo", "model"))) << Last().body;
  EXPECT_STREQ("1234567890123", cJSON_GetStringValue(body.At("data", "activityInfo", "activityID")));
  EXPECT_STREQ("wifi", cJSON_GetStringValue(body.At("data", "activityInfo", "networkType")));
  const cJSON* devices = body.At("data", "activityInfo", "devices");
  ASSERT_TRUE(cJSON_IsArray(devices)) << Last().body;
  EXPECT_STREQ("C100", cJSON_GetStringValue(cJSON_GetObjectItem(cJSON_GetArrayItem(devices, 0), "devModel")));
  const cJSON* e = cJSON_GetArrayItem(body.At("data", "activityInfo", "events"), 0);
  ASSERT_NE(nullptr, e) << Last().body;
  EXPECT_STREQ("p2p", cJSON_GetStringValue(cJSON_GetObjectItem(e, "type")));
  EXPECT_STREQ("sess-9", cJSON_GetStringValue(cJSON_GetObjectItem(e, "sessionID")));
  EXPECT_EQ(500, cJSON_GetObjectItem(e, "streamStartTime")->valueint);
  EXPECT_EQ(0, cJSON_GetObjectItem(e, "endTime")->valueint);
  EXPECT_EQ(-2, cJSON_GetObjectItem(e, "stopReason")->valueint);
  EXPECT_STREQ("5000000000", cJSON_GetStringValue(cJSON_GetObjectItem(e, "bytesReceived")));
  EXPECT_EQ(nullptr, cJSON_GetObjectItem(e, "reason"));  // not a p2p value

  // Nothing else changes between the two uploads, so whatever differs in the second body comes
  // from this flag.
  activity_.firstSend = 0;
  id = Upload();
  ASSERT_EQ(0, Result(id));
  LogBody later(Last().body);
  // Finding appID proves that clientInfo is still sent, so the null for model on the next line
  // means that the field is missing, not the whole object.
  EXPECT_STREQ("app-1", cJSON_GetStringValue(later.At("data", "clientInfo", "appID"))) << Last().body;
  EXPECT_EQ(nullptr, later.At("data", "clientInfo", "model")) << Last().body;
  EXPECT_EQ(nullptr, later.At("data", "activityInfo", "devices")) << Last().body;
  EXPECT_EQ(nullptr, later.At("data", "activityInfo", "userType")) << Last().body;
  EXPECT_NE(nullptr, later.At("data", "activityInfo", "events")) << Last().body;
}

TEST_F(LogServiceTest, EventValuesByType) {
  activity_.firstSend = 0;
  activity_.event = &event_;
  activity_.eventCount = 1;
  // Lists some keys that an event of the type must carry and some that it must not. Neither list
  // is complete, so further keys in the body do not fail a case.
  struct Case {
    const char* type;
    std::vector<const char*> present;
    std::vector<const char*> absent;
  } cases[] = {
      {"firstPlayTime", {"firstPlayTime"}, {"duration"}},
      {"finish", {"reason", "duration", "bytesReceived"}, {"sessionID"}},
      {"punch", {"impVersion", "sessionID", "stunServerIP", "publicPorts", "publicPortsTimeOffset", "punchSuccess"},
       {"duration"}},
      {"relay", {"impVersion", "startTime", "streamStartTime", "endTime", "stopReason"}, {"sessionID"}},
      {"r2p", {"startTime", "endTime", "count", "errorCode"}, {"stopReason"}},
      {"cloudStorage", {"streamStartTime", "endTime", "bytesReceived"}, {"startTime"}},
      {"hwDecode", {"codecType", "width", "height", "stopReason"}, {"endTime"}},
      {"somethingElse", {"type", "version"}, {"endTime", "width"}},
  };
  // 250 past startTick. The event's other times stay 0, which lies before the start, and their
  // keys are still expected in the body.
  event_.time = 100250;
  // The highest byte is the first part of the address: 7F, 00, 00, 01 is 127.0.0.1.
  event_.stunServerIP = 0x7F000001;
  // The last of the seven ports, holding the highest value a port may have. The refusal test uses
  // 70000.
  event_.publicPorts[6] = 65535;
  strcpy(event_.codecType, "h265");
  for (const Case& c : cases) {
    // One event record serves all the cases and only its type changes, so the type alone decides
    // which keys are sent.
    strcpy(event_.type, c.type);
    int id = Upload();
    ASSERT_EQ(0, Result(id)) << c.type;
    LogBody body(Last().body);
    const cJSON* e = cJSON_GetArrayItem(body.At("data", "activityInfo", "events"), 0);
    ASSERT_NE(nullptr, e) << Last().body;
    for (const char* key : c.present) EXPECT_NE(nullptr, cJSON_GetObjectItem(e, key)) << c.type << " " << key;
    for (const char* key : c.absent) EXPECT_EQ(nullptr, cJSON_GetObjectItem(e, key)) << c.type << " " << key;
    if (strcmp(c.type, "firstPlayTime") == 0) { EXPECT_EQ(250, cJSON_GetObjectItem(e, "firstPlayTime")->valueint); }
    if (strcmp(c.type, "punch") == 0) {
      EXPECT_STREQ("127.0.0.1", cJSON_GetStringValue(cJSON_GetObjectItem(e, "stunServerIP")));
      EXPECT_EQ(7, cJSON_GetArraySize(cJSON_GetObjectItem(e, "publicPorts")));
      // One fewer than the seven ports.
      EXPECT_EQ(6, cJSON_GetArraySize(cJSON_GetObjectItem(e, "publicPortsTimeOffset")));
    }
  }
}

TEST_F(LogServiceTest, ValuesTheirRulesRefuseSendNothing) {
  activity_.event = &event_;
  struct Case {
    const char* name;
    // Puts one bad value into records that are otherwise good. The lambdas below capture nothing,
    // which is what lets them convert to this plain function pointer.
    void (*spoil)(IPCAppLogServiceEvent*, IPCAPPLOGSERVICEACTIVITY*, IPCAppLogServiceClientInfo*);
  } cases[] = {
      {"first play before the start",
       [](IPCAppLogServiceEvent* e, IPCAPPLOGSERVICEACTIVITY*, IPCAppLogServiceClientInfo*) {
         strcpy(e->type, "firstPlayTime");
         // 5000 before startTick. An endTime before the start is sent as 0, but a first play time
         // is refused.
         e->time = 95000;
       }},
      {"stop reason below -3",
       [](IPCAppLogServiceEvent* e, IPCAPPLOGSERVICEACTIVITY*, IPCAppLogServiceClientInfo*) {
         strcpy(e->type, "relay");
         // One below the lowest value allowed. The first-send test shows -2 going through.
         e->stopReason = -4;
       }},
      {"port above 65535",
       [](IPCAppLogServiceEvent* e, IPCAPPLOGSERVICEACTIVITY*, IPCAppLogServiceClientInfo*) {
         strcpy(e->type, "punch");
         e->publicPorts[3] = 70000;
       }},
      {"codec text too long",
       [](IPCAppLogServiceEvent* e, IPCAPPLOGSERVICEACTIVITY*, IPCAppLogServiceClientInfo*) {
         strcpy(e->type, "hwEncode");
         strcpy(e->codecType, "h2645");
         e->codecType[5] = 'x';  // no terminator within the field
       }},
  };
  for (const Case& c : cases) {
    // Undoes what the previous case spoiled, so each refusal has a single cause.
    Reset();
    activity_.event = &event_;
    activity_.eventCount = 1;
    c.spoil(&event_, &activity_, &client_);
    size_t before = https_.RequestCount();
    EXPECT_LT(Upload(), 0) << c.name;
    // An unchanged count shows that the upload was refused before anything reached the responder.
    EXPECT_EQ(before, https_.RequestCount()) << c.name;
  }
  // Without events the other values are judged all the same.
  Reset();
  size_t before = https_.RequestCount();
  // 65 characters, one more than the limit, as is the version text in the second call.
  std::string network(65, 'n');
  EXPECT_LT(log_->ActivityEvent("1.2", "app", network.c_str(), &client_, &activity_, &q_.q), 0);
  EXPECT_LT(log_->ActivityEvent(std::string(65, 'v').c_str(), "app", "wifi", &client_, &activity_, &q_.q), 0);
  // Reset left event null, so the count now promises a record that is not there, and the upload
  // must return -1 instead of reading it.
  activity_.eventCount = 1;  // and no event record
  EXPECT_EQ(-1, Upload());
  // The count was taken before the three refused calls above, so this one check covers them all.
  EXPECT_EQ(before, https_.RequestCount());
  // The first argument is the time and the second the start: 5 - 10 would be negative and becomes
  // 0, while 15 - 10 stays 5. This is the rule behind the endTime of 0 in the first-send test.
  EXPECT_EQ(0, IPCAPPCOMMHLLOG::ClampedElapsed(5, 10));
  EXPECT_EQ(5, IPCAPPCOMMHLLOG::ClampedElapsed(15, 10));
}

}  // namespace
