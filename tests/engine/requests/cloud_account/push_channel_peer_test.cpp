// orvex-test-label: tsan
// The push channel end to end against the stand-in push server. The
// message service: its login over the channel (the device ids and the
// engine's token, which the record shows only by its length and digest),
// then every message the server pushes for those devices read into a
// DeviceMessageRecord as the record's table gives it (times in
// milliseconds, lists at their caps, texts cut to their sizes, a message
// without a time leaving the time as it was and read as incomplete), each
// acknowledged by its id. The cloud: its own push login, and a message of
// every type read into QZWPushMessage_s by the keys of its type.
#include <gtest/gtest.h>
#include "engine/requests/cloud_account/qzwcommhlcloud.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <cjson/cJSON.h>

#include "engine/comm/comm_builtin_tables.h"
#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_account/ipcappcommhlmessage.h"
#include "tests/engine/comm/qzwcomm_e2e_kit.h"
#include "tests/engine/requests/cloud_account/message_record_expect.h"
#include "tests/engine/requests/cloud_account/message_schema.h"
#include "tests/engine/requests/request_test_fixture.h"
#include "tests/kit/eventually.h"
#include "tests/kit/log_capture.h"
#include "tests/kit/peers/push_peer.h"
#include "tests/kit/temp_dir.h"
#include "vms-libs/util/qzwlog.h"

namespace pushchanneltest {

const char kToken[] = "5e1d0c3b9a8f7e6d5c4b3a2f1e0d9c8b7a6f5e4d";
const char kCamera[] = "8500000000000000000000000000000000000001";
const char kRecorder[] = "8500000000000000000000000000000000000002";
// Long enough that no heartbeat goes out while a test runs.
const int kHeartbeatMs = 600000;
// What a record holds before a message is read into it.
const int64_t kUnreadTime = -7;
const int32_t kUnreadDeviceType = -9;

class PushChannelPeer : public reqtest::LoopbackTlsTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(push_.Start()) << push_.Error();
    fixture_ = cJSON_Parse(kit::PushPeer::FixtureText().c_str());
    ASSERT_NE(nullptr, fixture_);
  }
  void TearDown() override {
    cJSON_Delete(fixture_);
    push_.Stop();
  }
  // Both passes of e until done holds (bounded real time).
  template <typename F>
  static bool TickUntil(QZWCOMMUNICATION* e, F done, int ms = 10000) {
    return kit::Eventually(
        [&]() {
          e->Tick();
          e->PushTick();
          return done();
        },
        ms);
  }
  // Opens e's push channel to the stand-in: true once it is connected.
  bool Open(QZWCOMMUNICATION* e) {
    const int id = e->EnablePush(push_.Host().c_str(), push_.Port(), &pushQ_.q, &initQ_.q, kHeartbeatMs);
    RecordQueueHeader m;
    return id > 0 && e2e::TakeWithin(&initQ_, &m) && m.iID == id && m.iParam0 == 0;
  }
  // Sends a login built by send and runs it to its result: the peer's code.
  int LogIn(QZWCOMMUNICATION* e, int id) {
    EXPECT_GT(id, 0);
    RecordQueueHeader m;
    if (!TickUntil(e, [&] { return q_.Take(&m); })) return -12345;
    EXPECT_EQ(id, m.iID);
    EXPECT_EQ(0, m.iParam0);
    return m.iParam1;
  }
  // The fixture's frames of a family that a login naming devices gets
  // (every one when devices is empty), by message id.
  std::map<std::string, const cJSON*> Expected(const char* family, const std::vector<std::string>& devices) {
    std::map<std::string, const cJSON*> out;
    const cJSON* entry = nullptr;
    cJSON_ArrayForEach(entry, cJSON_GetObjectItemCaseSensitive(cJSON_GetObjectItemCaseSensitive(fixture_, "messages"),
                                                              family)) {
      const cJSON* frame = cJSON_GetObjectItemCaseSensitive(entry, "frame");
      const char* device = cJSON_GetStringValue(cJSON_GetObjectItemCaseSensitive(frame, "deviceId"));
      if (!devices.empty() &&
          (device == nullptr || std::find(devices.begin(), devices.end(), device) == devices.end())) {
        continue;
      }
      out[cJSON_GetStringValue(cJSON_GetObjectItemCaseSensitive(frame, "msgId"))] = frame;
    }
    return out;
  }
  // The push channel's reports until n came (each a message's comm id).
  std::vector<int> Reports(QZWCOMMUNICATION* e, size_t n) {
    std::vector<int> ids;
    TickUntil(e, [&] {
      RecordQueueHeader m;
      while (pushQ_.Take(&m)) {
        EXPECT_EQ(0, m.iParam0);
        ids.push_back(m.iID);
      }
      return ids.size() >= n;
    });
    return ids;
  }
  // Every message pushed has been acknowledged by its own id, once (the
  // acknowledgements go out as e runs).
  void ExpectAcknowledged(QZWCOMMUNICATION* e, size_t pushed) {
    auto acks = [&] {
      size_t n = 0;
      for (const kit::PushFrame& f : push_.Frames()) n += f.kind == "ack" ? 1 : 0;
      return n;
    };
    EXPECT_TRUE(TickUntil(e, [&] { return acks() >= pushed; })) << "not every message was acknowledged";
    std::map<std::string, int> acked;
    std::vector<std::string> sent;
    for (const kit::PushFrame& f : push_.Frames()) {
      if (f.kind == "message") sent.push_back(f.id);
      if (f.kind == "ack") {
        ++acked[f.id];
        EXPECT_EQ("0", f.Value("error_code")) << f.payload;
      }
    }
    ASSERT_EQ(pushed, sent.size());
    for (const std::string& id : sent) EXPECT_EQ(1, acked[id]) << "message " << id;
  }

  kit::PushPeer push_;
  cJSON* fixture_ = nullptr;
  e2e::Queue pushQ_, initQ_, q_;
};

TEST_F(PushChannelPeer, TheMessageServicePushesItsDevicesMessagesAsTheRecordTableReadsThem) {
  kit::TempDir dir{"orvex-push-schema-"};
  CommConfig schema;
  ASSERT_EQ(0, messageschema::Load(&schema, dir.Path()));
  IPCAPPCOMMHLMESSAGE service(&schema, "127.0.0.1", 443);
  QZWCOMMUNICATION* e = service.GetComm();
  ASSERT_EQ(0, e->SetToken(kToken));
  // Everything the engine and its channel log, to look for the token in.
  kit::LogCapture log("orvex-push-log-", QZWLOG_MOD_COMM);
  ASSERT_TRUE(log.Opened());
  QZWLogSetModule(1, QZWLOG_MOD_ENGINE);
  QZWLogSetModule(1, QZWLOG_MOD_NET);
  e->SetLogLevel(QZWLOG_DEBUG);
  ASSERT_TRUE(Open(e));

  char ids[2][IPC_MESSAGE_LOGIN_ID_SIZE] = {};
  snprintf(ids[0], sizeof(ids[0]), "%s", kCamera);
  snprintf(ids[1], sizeof(ids[1]), "%s", kRecorder);
  ASSERT_EQ(0, LogIn(e, service.Login(&ids[0][0], 2, &q_.q)));
  EXPECT_EQ(1, e->IsPushInited());
  const kit::PushFrame login = push_.WaitFor([](const kit::PushFrame& x) { return x.kind == "login"; });
  EXPECT_EQ("message", login.login) << login.payload;
  cJSON* sent = cJSON_Parse(login.payload.c_str());
  const cJSON* names = cJSON_GetObjectItemCaseSensitive(sent, "deviceIds");
  ASSERT_EQ(2, cJSON_GetArraySize(names)) << login.payload;
  EXPECT_STREQ(kCamera, cJSON_GetStringValue(cJSON_GetArrayItem(names, 0)));
  EXPECT_STREQ(kRecorder, cJSON_GetStringValue(cJSON_GetArrayItem(names, 1)));
  cJSON_Delete(sent);
  EXPECT_EQ((int)strlen(kToken), login.tokenLength);

  const std::map<std::string, const cJSON*> want = Expected("pushMsg", {kCamera, kRecorder});
  ASSERT_GE(want.size(), 6u) << "the fixture's edge rows";
  const std::vector<int> reports = Reports(e, want.size());
  ASSERT_EQ(want.size(), reports.size());
  std::map<std::string, int> seen;
  for (int id : reports) {
    DeviceMessageRecord r;
    memset(&r, 0, sizeof(r));
    r.time = kUnreadTime;
    r.deviceType = kUnreadDeviceType;
    const int read = service.OnPushMsg(id, &r);
    auto it = want.find(r.msgId);
    ASSERT_NE(it, want.end()) << "a message for no device of the login: " << r.msgId;
    ++seen[r.msgId];
    messageexpect::ExpectMessage(r, it->second, {kUnreadDeviceType, kUnreadTime});
    // A message lacking a core value is read as incomplete.
    bool whole = true;
    for (const char* key : {"deviceId", "msgId", "index", "time", "createTime", "msgType", "content", "state"}) {
      whole = whole && cJSON_HasObjectItem(it->second, key);
    }
    if (whole) {
      EXPECT_EQ(0, read) << r.msgId;
    } else {
      EXPECT_LT(read, 0) << r.msgId;
    }
  }
  for (const auto& w : want) EXPECT_EQ(1, seen[w.first]) << w.first;
  EXPECT_EQ(1u, want.count("pm-no-time")) << "the fixture's message without a time";
  ExpectAcknowledged(e, want.size());
  EXPECT_EQ(-1, service.OnPushMsg(reports[0], nullptr));
  const std::string logged = log.Text();
  EXPECT_NE(std::string::npos, logged.find("pm-whole")) << "the channel's debug lines were written";
  EXPECT_EQ(std::string::npos, logged.find(kToken)) << "the token reached the log";

  e->DisablePush();
  e->PushTick();
}

TEST_F(PushChannelPeer, TheLoginRefusesWhatItCannotSendWhole) {
  kit::TempDir dir{"orvex-push-schema-"};
  CommConfig schema;
  ASSERT_EQ(0, messageschema::Load(&schema, dir.Path()));
  IPCAPPCOMMHLMESSAGE service(&schema, "127.0.0.1", 443);
  char ids[1][IPC_MESSAGE_LOGIN_ID_SIZE] = {};
  snprintf(ids[0], sizeof(ids[0]), "%s", kCamera);
  // No token, too many devices, no devices to name.
  EXPECT_LT(service.Login(&ids[0][0], 1, &q_.q), 0);
  ASSERT_EQ(0, service.GetComm()->SetToken(kToken));
  EXPECT_LT(service.Login(&ids[0][0], IPC_MESSAGE_LOGIN_DEVICES_MAX + 1, &q_.q), 0);
  EXPECT_LT(service.Login(nullptr, 1, &q_.q), 0);
  EXPECT_EQ(0, q_.Count());
}

// A login whose token the service does not take (a test-local fixture that
// takes one other token only) is refused with the service's code: the
// channel is not logged in, and no message comes.
TEST_F(PushChannelPeer, ARefusedLoginLeavesTheChannelLoggedOutAndSilent) {
  cJSON* fixture = cJSON_Duplicate(fixture_, 1);
  cJSON* login = cJSON_GetArrayItem(cJSON_GetObjectItemCaseSensitive(fixture, "logins"), 0);
  ASSERT_STREQ("message", cJSON_GetStringValue(cJSON_GetObjectItemCaseSensitive(login, "name")));
  cJSON* tokens = cJSON_CreateArray();
  cJSON_AddItemToArray(tokens, cJSON_CreateString("another-token"));
  cJSON_ReplaceItemInObjectCaseSensitive(login, "tokens", tokens);
  char* text = cJSON_PrintUnformatted(fixture);
  const std::string json = text;
  cJSON_free(text);
  cJSON_Delete(fixture);
  push_.Stop();
  ASSERT_TRUE(push_.Start(json)) << push_.Error();
  const int refused = (int)messageexpect::Num(cJSON_GetObjectItemCaseSensitive(fixture_, "codes"), "refused");
  ASSERT_NE(0, refused);

  kit::TempDir dir{"orvex-push-schema-"};
  CommConfig schema;
  ASSERT_EQ(0, messageschema::Load(&schema, dir.Path()));
  IPCAPPCOMMHLMESSAGE service(&schema, "127.0.0.1", 443);
  QZWCOMMUNICATION* e = service.GetComm();
  ASSERT_EQ(0, e->SetToken(kToken));
  ASSERT_TRUE(Open(e));
  char ids[1][IPC_MESSAGE_LOGIN_ID_SIZE] = {};
  snprintf(ids[0], sizeof(ids[0]), "%s", kCamera);
  EXPECT_EQ(refused, LogIn(e, service.Login(&ids[0][0], 1, &q_.q)));
  EXPECT_EQ(0, e->IsPushInited());
  e2e::TickPasses(e, 20, true);
  EXPECT_EQ(0, pushQ_.Count());
  for (const kit::PushFrame& f : push_.Frames()) EXPECT_NE("message", f.kind);

  e->DisablePush();
  e->PushTick();
}

// The keys of the cloud's push message by its type (msgType of the frame).
struct TypeKeys {
  int msgType;
  bool device;       // deviceId at the root
  bool subTypeList;  // attachments.msgSubType
  bool share;        // shareStatus
  bool service;      // attachments' service keys
  bool snapshot;     // attachments.snapshotUrl
};
const TypeKeys kTypeKeys[] = {
    {0, true, true, false, false, false}, {1, false, false, false, false, false},
    {2, false, false, true, false, false}, {3, false, false, false, true, false},
    {4, false, false, false, true, false}, {5, false, false, false, true, true},
};

using messageexpect::Cut;

TEST_F(PushChannelPeer, TheCloudPushesMessagesOfEveryTypeReadByTheKeysOfTheirType) {
  CommConfig schema;
  ASSERT_EQ(0, CommLoadBuiltinConfig("cloud", COMM_LANG_EN_US, &schema));
  QZWCOMMHLCLOUD cloud(&schema, "127.0.0.1", 443);
  QZWCOMMUNICATION* e = cloud.GetComm();
  ASSERT_TRUE(Open(e));
  ASSERT_EQ(0, LogIn(e, cloud.PostAppInfo("com.korvat.orvex_wardline", 10203, 1, &q_.q)));
  EXPECT_EQ(1, e->IsPushInited());

  kit::LogCapture log("orvex-push-log-", QZWLOG_MOD_COMM, QZWLOG_INFO);
  ASSERT_TRUE(log.Opened());
  const std::map<std::string, const cJSON*> want = Expected("push", {});
  const std::vector<int> reports = Reports(e, want.size());
  ASSERT_EQ(want.size(), reports.size());
  std::vector<int> typesSeen;
  for (int id : reports) {
    QZWPushMessage_s m;
    memset(&m, 0, sizeof(m));
    m.deviceTime = kUnreadTime;
    int badge = -1;
    const int read = cloud.OnGetPushMsg(id, &m, &badge);
    auto it = want.find(m.msgId);
    ASSERT_NE(it, want.end()) << m.msgId;
    const cJSON* w = it->second;
    SCOPED_TRACE(m.msgId);
    const cJSON* a = cJSON_GetObjectItemCaseSensitive(w, "attachments");
    const int type = (int)messageexpect::Num(w, "msgType");
    typesSeen.push_back(type);
    EXPECT_EQ(id, m.commId);
    EXPECT_GT(m.receiveTime, 0);
    EXPECT_EQ(type, m.msgType);
    EXPECT_EQ(Cut(w, "title", QZW_PUSH_TITLE_SIZE), m.title);
    EXPECT_EQ(Cut(w, "content", QZW_PUSH_CONTENT_SIZE), m.content);
    EXPECT_EQ(messageexpect::Num(w, "badge"), badge);
    const char* time = cJSON_GetStringValue(cJSON_GetObjectItemCaseSensitive(w, "time"));
    EXPECT_EQ(time != nullptr ? std::stoll(time) : kUnreadTime, m.deviceTime);
    // The device's time, and nothing else of the message, is logged.
    const std::string logged = log.Take();
    EXPECT_EQ(time != nullptr ? "OnGetPushMsg:llDevTime = " + std::string(time) + "\n" : "",
              logged.substr(logged.find("OnGetPushMsg") == std::string::npos ? logged.size()
                                                                            : logged.find("OnGetPushMsg")));
    const TypeKeys* k = nullptr;
    for (const TypeKeys& t : kTypeKeys) k = t.msgType == type ? &t : k;
    ASSERT_NE(nullptr, k);
    EXPECT_EQ(k->device ? Cut(w, "deviceId", QZW_PUSH_DEVICE_ID_SIZE)
                        : (k->service ? Cut(a, "deviceId", QZW_PUSH_DEVICE_ID_SIZE) : ""),
              m.deviceId);
    const cJSON* subs = cJSON_GetObjectItemCaseSensitive(a, "msgSubType");
    if (k->subTypeList) {
      EXPECT_EQ(messageexpect::Num(a, "msgType"), m.attachmentMsgType);
      ASSERT_EQ(std::min(cJSON_GetArraySize(subs), QZW_PUSH_SUBTYPES_MAX), m.subTypeCount);
      for (int i = 0; i < m.subTypeCount; ++i) EXPECT_EQ(cJSON_GetArrayItem(subs, i)->valueint, m.subTypes[i]);
    } else if (k->service) {
      const long long sub = messageexpect::Num(a, "subType");
      EXPECT_EQ(sub, m.subTypes[0]);
      EXPECT_EQ(sub > 0 ? 1 : 0, m.subTypeCount);
      EXPECT_EQ(Cut(a, "actionType", QZW_PUSH_MSG_ID_SIZE), m.actionType);
      EXPECT_EQ(messageexpect::Num(a, "isNeedPopup"), m.isNeedPopup);
      EXPECT_EQ(Cut(a, "iconUrl", QZW_PUSH_URL_SIZE), m.iconUrl);
      EXPECT_EQ(messageexpect::Num(a, "channelId"), m.channelId);
      EXPECT_EQ(Cut(a, "webPageUrl", QZW_PUSH_URL_SIZE), m.webPageUrl);
    } else {
      EXPECT_EQ(0, m.subTypeCount);
      EXPECT_STREQ("", m.actionType);
    }
    EXPECT_EQ(k->share ? messageexpect::Num(w, "shareStatus") : 0, m.shareStatus);
    EXPECT_EQ(k->snapshot ? Cut(a, "snapshotUrl", QZW_PUSH_URL_SIZE) : "", m.snapshotUrl);
    // Whole when the common keys and the type's own keys are there.
    EXPECT_EQ(time != nullptr ? 0 : -1, read < 0 ? -1 : 0);
  }
  for (const TypeKeys& t : kTypeKeys) {
    EXPECT_NE(typesSeen.end(), std::find(typesSeen.begin(), typesSeen.end(), t.msgType)) << "type " << t.msgType;
  }
  ExpectAcknowledged(e, want.size());
  EXPECT_EQ(-1, cloud.OnGetPushMsg(reports[0], nullptr, nullptr));

  e->DisablePush();
  e->PushTick();
}

}  // namespace pushchanneltest
