// orvex-test-label: tsan
// The log-service requests end to end over HTTPS against a loopback
// responder: the switch and media-limit queries with their replies in full
// and in part, and the activity upload on its first and later sends, with
// its event values by type and the rules that refuse an upload.
#include <gtest/gtest.h>
#include <string.h>

#include <cjson/cJSON.h>

#include <string>
#include <vector>

#include "engine/comm/comm_builtin_tables.h"
#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"
#include "engine/requests/app_log_event_records.h"
#include "engine/requests/ipcappcommhllog.h"
#include "tests/engine/comm/qzwcomm_e2e_kit.h"
#include "tests/engine/requests/request_test_fixture.h"
#include "tests/kit/peers/http_responder.h"
#include "tests/kit/peers/test_pki.h"
#include "vms-libs/util/mobile_info.h"

namespace {

using reqtest::Json;

// Owns the parsed tree and frees it on leaving scope, so what At returns is valid no longer than
// the LogBody. Copying one would free the same tree twice; keep it a local.
struct LogBody {
  explicit LogBody(const std::string& text) : root(cJSON_Parse(text.c_str())) {}
  ~LogBody() { cJSON_Delete(root); }
  // Walks up to three keys down. cJSON answers null for a null object, so a missing level or a
  // body that did not parse comes out as null and needs no check between steps.
  const cJSON* At(const char* a, const char* b = nullptr, const char* c = nullptr) const {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(root, a);
    if (b != nullptr) item = cJSON_GetObjectItemCaseSensitive(item, b);
    if (c != nullptr) item = cJSON_GetObjectItemCaseSensitive(item, c);
    return item;
  }
  cJSON* root;
};

// An upload test fills the activity through Hold, sends it with Upload, lets Result run the client
// until its answer is in, then reads what the responder saw through Last or LastEvent. Reading the
// body before Result could show an older request or none.
class LogServiceTest : public reqtest::LoopbackTlsTest {
 public:
  void SetUp() override {
    ASSERT_EQ(0, CommLoadBuiltinConfig("log", COMM_LANG_EN_US, &schema_));
    // The handler reads reply_ when a request arrives, so a test can set its answer after the
    // server has started.
    https_.OnAny([this](const kit::HttpRequestSeen&) { return Json(reply_); });
    port_ = https_.StartTls(kit::TestPki::Shared().MakeLeaf("log.test", {"IP:127.0.0.1"}));
    ASSERT_GT(port_, 0);
    log_.reset(new IPCAPPCOMMHLLOG(&schema_, "127.0.0.1", port_));
    ASSERT_EQ(0, log_->GetComm()->SetToken("acct-3"));
    Reset();
  }
  // The client and an activity with one device, on its first send.
  void Reset() {
    memset(&client_, 0, sizeof(client_));
    strcpy(client_.systemModel, "Model X");
    strcpy(client_.systemVersion, "Linux 6");
    strcpy(client_.buildNumber, "b77");
    strcpy(client_.appId, "app-1");
    strcpy(client_.appCategory, "tool");
    memset(&activity_, 0, sizeof(activity_));
    // The base for event times: they are sent as the distance from this tick, so 100500 goes out
    // as 500.
    activity_.startTick = 100000;
    activity_.firstSend = 1;
    // Past 32 bits, so a narrowed id would show; it is sent as text.
    activity_.activityId = 1234567890123LL;
    strcpy(activity_.userType, "owner");
    strcpy(activity_.activityType, "p2p");
    activity_.deviceCount = 1;
    strcpy(activity_.devices[0].deviceId, "dev-1");
    strcpy(activity_.devices[0].firmwareVersion, "1.0.2");
    strcpy(activity_.devices[0].deviceModel, "C100");
    memset(record_, 0, sizeof(record_));
  }
  // The activity holds e as its one event record, bytes long (its whole
  // layout unless given).
  template <typename T>
  void Hold(T e, const char* type, size_t bytes = sizeof(T)) {
    strcpy(e.head.type, type);
    strcpy(e.head.version, "1");
    // The whole layout is copied even when bytes is smaller; just the claimed length shrinks. T
    // must not be larger than record_, which is sized by the punch event.
    memcpy(record_, &e, sizeof(T));
    activity_.event = record_;
    activity_.eventBytes = (int32_t)bytes;
    activity_.eventCount = 1;
  }
  // The one event row of the last upload, parsed; deleted by the caller.
  cJSON* LastEvent() {
    cJSON* root = cJSON_Parse(Last().body.c_str());
    cJSON* events = cJSON_GetObjectItem(cJSON_GetObjectItem(cJSON_GetObjectItem(root, "data"), "activityInfo"), "events");
    // Detaching takes the row out of the tree, so it survives the delete of root.
    cJSON* row = cJSON_DetachItemFromArray(events, 0);
    cJSON_Delete(root);
    return row;
  }
  int Result(int id) {
    EXPECT_GE(id, 0);
    return reqtest::RunToResult(log_->GetComm(), &q_, id);
  }
  kit::HttpRequestSeen Last() { return https_.Requests().back(); }
  int Upload() {
    return log_->ActivityEvent("1.2", "app", "wifi", &client_, &activity_, &q_.q);
  }

  CommConfig schema_;
  kit::HttpResponder https_;
  int port_ = 0;
  std::string reply_ = R"({"errCode":0})";
  e2e::Queue q_;
  // Declared after schema_ and q_, so it is destroyed before the objects it was given pointers to.
  std::unique_ptr<IPCAPPCOMMHLLOG> log_;
  IPCAppLogServiceClientInfo client_;
  IPCAPPLOGSERVICEACTIVITY activity_;
  unsigned char record_[sizeof(IPCAppLogPunchEvent)];
};

TEST_F(LogServiceTest, SwitchQuerySetsOnlyTheFlagsItNames) {
  reply_ = R"({"errCode":0,"switch":[{"type":"relay","status":"disable"},{"type":"other","status":"disable"},
    {"type":"punch","status":"enable"},{"type":"finish","status":"whatever"}]})";
  int id = log_->QuerySwitch(&q_.q);
  ASSERT_EQ(0, Result(id));
  EXPECT_EQ("/querySwitch", Last().target);
  EXPECT_EQ("acct-3;tokenType=appToken", Last().Header("X-Token"));
  // The starting values matter: firstPlayTime and networkChange are not in the reply and must come
  // out as they went in. The entry of type "other" is disabled there too and must not disturb
  // them.
  QuerySwitchFlags flags = {1, 0, 0, 1, 1, 1, 1, 1};
  ASSERT_EQ(0, log_->OnQuerySwitch(id, &flags));
  EXPECT_EQ(0, flags.relay);
  EXPECT_EQ(1, flags.punch);
  EXPECT_EQ(1, flags.finish);  // any text but "disable" enables
  EXPECT_EQ(1, flags.firstPlayTime);
  EXPECT_EQ(1, flags.networkChange);
  EXPECT_EQ(-1, log_->OnQuerySwitch(id, nullptr));
}

TEST_F(LogServiceTest, MobileInfoStoresOnlyWholeCodecGroups) {
  // Leaves out h265DecMinUnsupportedHeight, so that group has four of its five values; the first
  // row adds the missing one. The two h264 groups are whole.
  const std::string full =
      R"("h264Dec":true,"h264DecMaxSupportedWidth":1920,"h264DecMaxSupportedHeight":1080,)"
      R"("h264DecMinUnsupportedWidth":3840,"h264DecMinUnsupportedHeight":2160,)"
      R"("h265Dec":false,"h265DecMaxSupportedWidth":1280,"h265DecMaxSupportedHeight":720,)"
      R"("h265DecMinUnsupportedWidth":1920,)"
      R"("h264Enc":true,"h264EncMaxSupportedWidth":640,"h264EncMaxSupportedHeight":480,)"
      R"("h264EncMinUnsupportedWidth":800,"h264EncMinUnsupportedHeight":600)";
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
  // In the second row the read returns -1, and the h265 group and the gain keep their defaults, 0
  // and 180. The whole h264 groups are stored all the same, so a failed read does not mean an
  // untouched info.
  for (const Case& c : cases) {
    reply_ = c.reply;
    int id = log_->QueryMobileInfo("Model X", "Linux 6", "b77", &q_.q);
    ASSERT_EQ(0, Result(id));
    EXPECT_EQ("/queryMobileInfo", Last().target);
    // This query goes without the token that SetUp gave the client.
    EXPECT_FALSE(Last().HasHeader("X-Token"));
    LogBody body(Last().body);
    EXPECT_STREQ("b77", cJSON_GetStringValue(body.At("buildNumber"))) << Last().body;
    MobileInfo info;
    memset(&info, 0, sizeof(info));
    // Has to come before the read, as it sets the defaults that show what the reply left alone.
    MobileInfoInit(&info);
    EXPECT_EQ(c.want, log_->OnQueryMobileInfo(id, &info));
    EXPECT_EQ(c.gain, MobileInfoGetAudioOutGain(&info));
    CodecLimits limits;
    MobileInfoGetH264Dec(&info, &limits);
    EXPECT_EQ(1920, limits.maxSupportedWidth);
    MobileInfoGetH265Dec(&info, &limits);
    EXPECT_EQ(c.h265Width, limits.maxSupportedWidth);
    MobileInfoGetH264Enc(&info, &limits);
    EXPECT_EQ(600, limits.minUnsupportedHeight);
  }
}

TEST_F(LogServiceTest, FirstSendCarriesClientActivityAndDevicesAndLaterOnesDoNot) {
  IPCAppLogP2pEvent p2p;
  memset(&p2p, 0, sizeof(p2p));
  strcpy(p2p.sessionID, "sess-9");
  p2p.streamStartTime = 100500;
  p2p.endTime = 99000;  // before the start: sent as 0
  p2p.stopReason = -2;
  // Too large for 32 bits; byte counts travel as text, so the digits arrive whole.
  p2p.bytesReceived = 5000000000LL;
  Hold(p2p, "p2p");
  int id = Upload();
  ASSERT_EQ(0, Result(id));
  EXPECT_EQ("/stat", Last().target);
  EXPECT_EQ("acct-3;tokenType=appToken", Last().Header("X-Token"));
  LogBody body(Last().body);
  ASSERT_NE(nullptr, body.root) << Last().body;
  EXPECT_STREQ("1.2", cJSON_GetStringValue(body.At("version"))) << Last().body;
  EXPECT_STREQ("Model X", cJSON_GetStringValue(body.At("data", "clientInfo", "model"))) << Last().body;
  EXPECT_STREQ("1234567890123", cJSON_GetStringValue(body.At("data", "activityInfo", "activityID")));
  EXPECT_STREQ("wifi", cJSON_GetStringValue(body.At("data", "activityInfo", "networkType")));
  const cJSON* devices = body.At("data", "activityInfo", "devices");
  ASSERT_TRUE(cJSON_IsArray(devices)) << Last().body;
  EXPECT_STREQ("C100", cJSON_GetStringValue(cJSON_GetObjectItem(cJSON_GetArrayItem(devices, 0), "devModel")));
  EXPECT_STREQ("dev-1", cJSON_GetStringValue(cJSON_GetObjectItem(cJSON_GetArrayItem(devices, 0), "devID")));
  const cJSON* e = cJSON_GetArrayItem(body.At("data", "activityInfo", "events"), 0);
  ASSERT_NE(nullptr, e) << Last().body;
  EXPECT_STREQ("p2p", cJSON_GetStringValue(cJSON_GetObjectItem(e, "type")));
  EXPECT_STREQ("sess-9", cJSON_GetStringValue(cJSON_GetObjectItem(e, "sessionID")));
  EXPECT_EQ(500, cJSON_GetObjectItem(e, "streamStartTime")->valueint);
  EXPECT_EQ(0, cJSON_GetObjectItem(e, "endTime")->valueint);
  EXPECT_EQ(-2, cJSON_GetObjectItem(e, "stopReason")->valueint);
  EXPECT_STREQ("5000000000", cJSON_GetStringValue(cJSON_GetObjectItem(e, "bytesReceived")));
  EXPECT_EQ(nullptr, cJSON_GetObjectItem(e, "reason"));  // not a p2p value

  // The test clears the flag itself. A later send still names the app by appID but drops the
  // model, the devices and the userType.
  activity_.firstSend = 0;
  id = Upload();
  ASSERT_EQ(0, Result(id));
  LogBody later(Last().body);
  EXPECT_STREQ("app-1", cJSON_GetStringValue(later.At("data", "clientInfo", "appID"))) << Last().body;
  EXPECT_EQ(nullptr, later.At("data", "clientInfo", "model")) << Last().body;
  EXPECT_EQ(nullptr, later.At("data", "activityInfo", "devices")) << Last().body;
  EXPECT_EQ(nullptr, later.At("data", "activityInfo", "userType")) << Last().body;
  EXPECT_NE(nullptr, later.At("data", "activityInfo", "events")) << Last().body;

  // Without an event: the client and the activity alone.
  activity_.eventCount = 0;
  // event still points at the record, so the count of 0 alone keeps the events out.
  id = Upload();
  ASSERT_EQ(0, Result(id));
  LogBody bare(Last().body);
  EXPECT_EQ(nullptr, bare.At("data", "activityInfo", "events")) << Last().body;
}

TEST_F(LogServiceTest, EventValuesByType) {
  activity_.firstSend = 0;
  IPCAppLogFirstPlayEvent first;
  memset(&first, 0, sizeof(first));
  first.time = 100250;
  Hold(first, "firstPlayTime");
  ASSERT_EQ(0, Result(Upload()));
  cJSON* e = LastEvent();
  ASSERT_NE(nullptr, e) << Last().body;
  EXPECT_EQ(250, cJSON_GetObjectItem(e, "firstPlayTime")->valueint);
  cJSON_Delete(e);

  IPCAppLogFinishEvent finish;
  memset(&finish, 0, sizeof(finish));
  finish.endTime = 103000;
  finish.bytesReceived = 42;
  strcpy(finish.reason, "user");
  Hold(finish, "finish");
  ASSERT_EQ(0, Result(Upload()));
  e = LastEvent();
  ASSERT_NE(nullptr, e) << Last().body;
  // The record's endTime goes out under the name duration: 103000 less the start of 100000 is
  // 3000.
  EXPECT_EQ(3000, cJSON_GetObjectItem(e, "duration")->valueint);
  EXPECT_STREQ("user", cJSON_GetStringValue(cJSON_GetObjectItem(e, "reason")));
  EXPECT_STREQ("42", cJSON_GetStringValue(cJSON_GetObjectItem(e, "bytesReceived")));
  cJSON_Delete(e);

  IPCAppLogPunchEvent punch;
  memset(&punch, 0, sizeof(punch));
  // Read from the highest byte down: 0x7F, 0x00, 0x00 and 0x01 become 127.0.0.1.
  punch.stunServerIP = 0x7F000001;
  // The last of seven ports, at the highest value allowed; 70000 is refused in the next test.
  punch.publicPorts[6] = 65535;
  punch.punchSuccess = -1;
  punch.readyTime = 100010;
  strcpy(punch.sessionID, "s-1");
  Hold(punch, "punch");
  ASSERT_EQ(0, Result(Upload()));
  e = LastEvent();
  ASSERT_NE(nullptr, e) << Last().body;
  EXPECT_STREQ("127.0.0.1", cJSON_GetStringValue(cJSON_GetObjectItem(e, "stunServerIP")));
  EXPECT_EQ(7, cJSON_GetArraySize(cJSON_GetObjectItem(e, "publicPorts")));
  EXPECT_EQ(65535, cJSON_GetArrayItem(cJSON_GetObjectItem(e, "publicPorts"), 6)->valueint);
  EXPECT_EQ(6, cJSON_GetArraySize(cJSON_GetObjectItem(e, "publicPortsTimeOffset")));
  EXPECT_EQ(-1, cJSON_GetObjectItem(e, "punchSuccess")->valueint);
  EXPECT_EQ(10, cJSON_GetObjectItem(e, "readyTime")->valueint);
  EXPECT_STREQ("s-1", cJSON_GetStringValue(cJSON_GetObjectItem(e, "sessionID")));
  cJSON_Delete(e);

  // Keys that must and must not be in a row of the given type, since the record is the same for
  // all rows and the type text alone changes. An unknown type still goes out, with its type and
  // version.
  struct Case {
    const char* type;
    std::vector<const char*> present;
    std::vector<const char*> absent;
  } cases[] = {
      {"relay", {"impVersion", "startTime", "streamStartTime", "endTime", "stopReason", "bytesReceived"},
       {"sessionID"}},
      {"r2p", {"startTime", "endTime", "count", "errorCode"}, {"stopReason"}},
      {"cloudStorage", {"streamStartTime", "endTime", "bytesReceived"}, {"startTime"}},
      {"hwDecode", {"codecType", "width", "height", "stopReason"}, {"endTime"}},
      {"hwEncode", {"codecType", "width", "height", "stopReason"}, {"endTime"}},
      {"somethingElse", {"type", "version"}, {"endTime", "width"}},
  };
  // firstPlayTime has no row, as its zero time would lie before the start and be refused. The
  // types listed accept a zeroed record.
  for (const Case& c : cases) {
    // The largest layout, zeroed: every type reads its own part of it.
    IPCAppLogPunchEvent any;
    memset(&any, 0, sizeof(any));
    Hold(any, c.type);
    ASSERT_EQ(0, Result(Upload())) << c.type;
    e = LastEvent();
    ASSERT_NE(nullptr, e) << Last().body;
    for (const char* key : c.present) EXPECT_NE(nullptr, cJSON_GetObjectItem(e, key)) << c.type << " " << key;
    for (const char* key : c.absent) EXPECT_EQ(nullptr, cJSON_GetObjectItem(e, key)) << c.type << " " << key;
    cJSON_Delete(e);
  }
}

TEST_F(LogServiceTest, ValuesTheirRulesRefuseSendNothing) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas capture nothing and are handed the fixture as t.
    void (*hold)(LogServiceTest*);
  } cases[] = {
      {"first play before the start",
       [](LogServiceTest* t) {
         IPCAppLogFirstPlayEvent e;
         memset(&e, 0, sizeof(e));
         // 5000 before the start. A p2p endTime before the start is sent as 0, but a first play
         // time is refused.
         e.time = 95000;
         t->Hold(e, "firstPlayTime");
       }},
      {"stop reason below -3",
       [](LogServiceTest* t) {
         IPCAppLogRelayEvent e;
         memset(&e, 0, sizeof(e));
         e.stopReason = -4;
         t->Hold(e, "relay");
       }},
      {"port above 65535",
       [](LogServiceTest* t) {
         IPCAppLogPunchEvent e;
         memset(&e, 0, sizeof(e));
         e.publicPorts[3] = 70000;
         t->Hold(e, "punch");
       }},
      {"codec text too long",
       [](LogServiceTest* t) {
         IPCAppLogCodecEvent e;
         memset(&e, 0, sizeof(e));
         memset(e.codecType, 'h', sizeof(e.codecType));  // no terminator within the field
         t->Hold(e, "hwEncode");
       }},
      {"record shorter than its layout",
       [](LogServiceTest* t) {
         IPCAppLogP2pEvent e;
         memset(&e, 0, sizeof(e));
         // Hold still copies the full record; eventBytes is one less than the layout, and that is
         // what gets refused.
         t->Hold(e, "p2p", sizeof(e) - 1);
       }},
  };
  for (const Case& c : cases) {
    // Clears the previous row's bad record, so each refusal comes from its own value.
    Reset();
    c.hold(this);
    // Counting requests shows that the refusal came before anything was sent; a negative id alone
    // would not.
    size_t before = https_.RequestCount();
    EXPECT_LT(Upload(), 0) << c.name;
    EXPECT_EQ(before, https_.RequestCount()) << c.name;
  }
  // Without events the other values are judged all the same.
  Reset();
  size_t before = https_.RequestCount();
  // 65 characters in one argument at a time, with the activity otherwise as Reset left it, so the
  // refusal points at that argument.
  std::string network(65, 'n');
  EXPECT_LT(log_->ActivityEvent("1.2", "app", network.c_str(), &client_, &activity_, &q_.q), 0);
  EXPECT_LT(log_->ActivityEvent(std::string(65, 'v').c_str(), "app", "wifi", &client_, &activity_, &q_.q), 0);
  // Reset has zeroed event, so a count of 1 now claims a record that is not there.
  activity_.eventCount = 1;  // and no event record
  EXPECT_EQ(-1, Upload());
  EXPECT_EQ(before, https_.RequestCount());
  // A tick before its start gives 0 rather than a negative time: 5 against 10 is 0, 15 against 10
  // is 5.
  EXPECT_EQ(0, IPCAPPCOMMHLLOG::ClampedElapsed(5, 10));
  EXPECT_EQ(5, IPCAPPCOMMHLLOG::ClampedElapsed(15, 10));
}

}  // namespace
