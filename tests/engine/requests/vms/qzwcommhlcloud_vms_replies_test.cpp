// orvex-test-label: tsan
// The VMS alarm, device password and server configuration requests against
// a scripted HTTPS responder: the bodies in their edge forms and the
// readers with replies the stand-in server's tables do not hold (missing
// keys, a result that is no list, a count over its bound).
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/comm/qzwcomm.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "engine/requests/vms/vms_records.h"
#include "tests/engine/comm/qzwcomm_e2e_kit.h"
#include "tests/engine/requests/request_test_fixture.h"
#include "tests/engine/requests/vms/vms_request_kit.h"

namespace {

using VmsReplyReaders = vmsreq::VmsCannedTest;

// Bodies are compared as exact text. The two alarm list rows show that times of 0 leave their keys
// out, so 0 means "no bound" and not a time to send.
TEST_F(VmsReplyReaders, BodiesInTheirEdgeForms) {
  struct Case {
    std::function<int()> build;
    const char* verb;
    // Includes the query string, as in the "?isPersonal=true" row, so a lost or changed parameter
    // fails the comparison.
    std::string target;
    std::string body;
  } cases[] = {
      {[&] { return vms_->GetRealtimeAlarmList("o", 0, 0, &q_.q); }, "POST",
       "/api/v1/app/vms/o/alarm-messages/alarm-messages-list", "{}"},
      {[&] { return vms_->GetRealtimeAlarmList("o", 5, 6, &q_.q); }, "POST",
       "/api/v1/app/vms/o/alarm-messages/alarm-messages-list", R"({"startTime":5,"endTime":6})"},
      // No ids: an empty list.
      {[&] { return vms_->BatchMarkReadAlarmMessages("o", {}, &q_.q); }, "POST",
       "/api/v1/app/vms/o/alarm-messages/read-mark", R"({"ids":[]})"},
      {[&] { return vms_->GetUnreadAlarmNum("o", &q_.q); }, "POST", "/api/v1/app/vms/o/alarm-messages/unread-num",
       "{}"},
      {[&] { return vms_->GetRelayServerUrl("o", 9, 0, &q_.q); }, "POST", "/api/v1/app/vms/o/configs/getRelayServerUrl",
       R"({"serverType":"STUN","deviceId":9})"},
      {[&] { return vms_->GetRelayServerUrl("o", 9, 2, &q_.q); }, "POST", "/api/v1/app/vms/o/configs/getRelayServerUrl",
       R"({"serverType":"RELAY","deviceId":9})"},
      {[&] { return vms_->GetServerComponent("o", &q_.q); }, "GET",
       "/api/v1/app/vms/o/configs/getServerComponent?isPersonal=true", ""},
      {[&] { return vms_->ResetDevicePassword("o", 7, 301, "admin", "Pass-1234", &q_.q); }, "POST",
       "/api/v1/app/vms/o/sites/7/devices/301/cloud/reset", R"({"username":"admin","password":"Pass-1234"})"},
      {[&] { return vms_->UpdateDevicePassword("o", 301, 7, "Pass-1234", &q_.q); }, "POST",
       "/api/v1/app/vms/o/sites/7/devices/updateDevicePassword", R"({"deviceId":301,"devicePassword":"Pass-1234"})"},
  };
  // The request is checked straight after its own call, since Last() gives the newest one.
  for (const Case& c : cases) {
    EXPECT_EQ(0, Result(c.build())) << c.target;
    kit::HttpRequestSeen seen = Last();
    EXPECT_EQ(c.verb, seen.method) << c.target;
    EXPECT_EQ(c.target, seen.target);
    if (c.body.empty()) {
      EXPECT_TRUE(seen.body.empty() || seen.body == "{}") << seen.body;
    } else {
      EXPECT_EQ(c.body, seen.body);
    }
  }
  // One id over the bound refuses the whole call, and the list is not shortened. The two password
  // rows above differ in argument order: ResetDevicePassword takes site 7 before device 301,
  // UpdateDevicePassword takes device 301 before site 7. Swapping them still compiles.
  EXPECT_EQ(-7, vms_->BatchDeleteAlarmMessages("o", std::vector<int64_t>(QZW_VMS_ALARM_IDS_MAX + 1, 1), &q_.q));
  // A null password is refused here, while Login accepts one and leaves the key out.
  EXPECT_EQ(-7, vms_->UpdateDevicePassword("o", 1, 2, nullptr, &q_.q));
}

// An empty list is a valid answer and a missing one is an error. Some readers still leave
// something in their output after an error, and these cases pin down what.
TEST_F(VmsReplyReaders, AlarmRepliesThatHoldLittle) {
  QZArrayList<QZWAlarm_s> alarms;
  int id = Answered(R"({"result":{"content":[]}})", [&] { return vms_->GetRealtimeAlarmList("o", 0, 0, &q_.q); });
  EXPECT_EQ(0, vms_->OnGetRealtimeAlarmList(id, &alarms, "o"));
  EXPECT_TRUE(alarms.IsEmpty());
  id = Answered(R"({"errorCode":0})", [&] { return vms_->GetRealtimeAlarmList("o", 0, 0, &q_.q); });
  EXPECT_LT(vms_->OnGetRealtimeAlarmList(id, &alarms, "o"), 0);

  QZArrayList<QZWUnreadAlarmNum_s> counts;
  id = Answered(R"({"errorCode":0})", [&] { return vms_->GetUnreadAlarmNum("o", &q_.q); });
  // The failed read still adds one entry with a count of 0, so a caller that shows the first entry
  // finds a number there.
  EXPECT_LT(vms_->OnGetUnreadAlarmNum(id, &counts), 0);
  ASSERT_EQ(1, counts.Count());
  EXPECT_EQ(0, counts.Get(0)->count);

  QZArrayList<QZWAlarmType_s> types;
  id = Answered(R"({"result":[{"code":1,"categories":1,"name":"a"},{"code":2,"name":"b"}]})",
                [&] { return vms_->GetAlarmEventTypes("o", &q_.q); });
  // The second entry has no "categories", which fails the read, but the first, already added,
  // stays in the list. A negative return therefore does not mean an empty list.
  EXPECT_LT(vms_->OnGetAlarmEventTypes(id, &types), 0);
  ASSERT_EQ(1, types.Count());
  EXPECT_STREQ("a", types.Get(0)->name);

  QZWVMSResult_s status{};
  id = Answered(R"({"message":"gone"})", [&] { return vms_->BatchDeleteAlarmMessages("o", {1}, &q_.q); });
  // The missing errorCode fails the read, yet the message is copied and can be shown to the user.
  EXPECT_LT(vms_->OnBatchDeleteAlarmMessages(id, &status, "o"), 0);
  EXPECT_STREQ("gone", status.message);
}

TEST_F(VmsReplyReaders, PasswordAndConfigurationReplies) {
  std::string message;
  int code = 5;
  int id = Answered(R"({"errorCode":-3,"message":"refused"})",
                    [&] { return vms_->ResetDevicePassword("o", 1, 2, "admin", "Pass-1234", &q_.q); });
  // The server's refusal is a successful read: 0 is returned and the -3 arrives through the code.
  EXPECT_EQ(0, vms_->OnResetDevicePassword(id, &message, &code));
  EXPECT_EQ("refused", message);
  EXPECT_EQ(-3, code);
  // Both outputs are optional, and the reply can be read again under the same id.
  EXPECT_EQ(0, vms_->OnResetDevicePassword(id, nullptr, nullptr));

  QZWRelayServer_s relay{};
  id = Answered(R"({"result":{"url":"relay.test","port":443,"ssl":true,"deviceUrl":false}})",
                [&] { return vms_->GetRelayServerUrl("o", 1, 1, &q_.q); });
  // Reading with no output comes first on purpose: the full read on the next line must still find
  // the reply.
  EXPECT_EQ(0, vms_->OnGetRelayServerUrl(id, nullptr));
  EXPECT_EQ(0, vms_->OnGetRelayServerUrl(id, &relay));
  EXPECT_STREQ("relay.test", relay.url);
  EXPECT_EQ(443, relay.port);
  // The JSON booleans are stored as integers, true as 1 and false as 0.
  EXPECT_EQ(1, relay.ssl);
  EXPECT_EQ(0, relay.deviceUrl);
  id = Answered(R"({"result":{"url":"relay.test"}})", [&] { return vms_->GetRelayServerUrl("o", 1, 1, &q_.q); });
  // A URL alone is not enough: with port, ssl and deviceUrl missing the read fails.
  EXPECT_LT(vms_->OnGetRelayServerUrl(id, &relay), 0);

  QZArrayList<QZWServerComponent_s> components;
  const std::string longName(300, 'n');
  id = Answered(R"({"result":{"componentList":[{"name":")" + longName + R"("},{"version":"2"}]}})",
                [&] { return vms_->GetServerComponent("o", &q_.q); });
  // Neither name nor version is required of a component. The first entry lacks a version and the
  // second a name, and both are kept.
  EXPECT_EQ(0, vms_->OnGetServerComponent(id, &components, "o"));
  ASSERT_EQ(2, components.Count());
  // 300 characters are cut to 255, a larger limit than the 127 of the organisation names.
  EXPECT_EQ(255u, strlen(components.Get(0)->name));
  EXPECT_STREQ("", components.Get(0)->version);
  EXPECT_STREQ("2", components.Get(1)->version);
  // Drops the two components so that the last check is about the empty list alone.
  components.Clear();
  id = Answered(R"({"result":{"componentList":[]}})", [&] { return vms_->GetServerComponent("o", &q_.q); });
  EXPECT_EQ(0, vms_->OnGetServerComponent(id, &components, "o"));
  EXPECT_TRUE(components.IsEmpty());
}

}  // namespace
