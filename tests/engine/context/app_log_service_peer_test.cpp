// The log-service context over the log request class against the stand-in
// cloud: after sign-in the first step asks for the switches and takes the
// fixture's; an activity's relay event and its finish go up to "/stat" one
// after the other, and the finished activity leaves the list.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/comm/comm_builtin_tables.h"
#include "engine/comm/comm_config.h"
#include "engine/context/app_log_service_context.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "tests/engine/context/log_event_kit.h"
#include "tests/engine/requests/request_test_fixture.h"
#include "tests/kit/peers/cloud_peer.h"
#include "vms-libs/runtime/ssl_context_registry.h"

namespace {

// The factory of the log request class that keeps what it made, so that
// the test can run the comm's engine itself.
struct Made {
  IPCAppLogServiceComm* comm = nullptr;
};
IPCAppLogServiceComm* KeepMade(CommConfig* schema, const char* host, int32_t port, void* user) {
  Made* made = static_cast<Made*>(user);
  made->comm = IPCAppLogServiceContext::MakeLogRequestComm(schema, host, port, nullptr);
  return made->comm;
}

void Post(IPCAppLogServiceContext* log, int64_t activity, const char* type) {
  logkit::EventRecord record = logkit::MakeEvent(activity, type);
  strcpy(record.event.version, "1.0");
  strcpy(record.event.sessionID, "session-7");
  strcpy(record.event.reason, "user");
  ASSERT_EQ(RecordQueueSend(&record, log->GetEventQueue()), 0);
}

TEST(LogServicePeer, SwitchesAndUploadsThroughTheLogRequestClass) {
  kit::CloudPeer cloud;
  ASSERT_TRUE(cloud.Start()) << "the stand-in cloud did not start: " << cloud.Error();
  SslContextRegistry::Instance()->AddDomain("127.0.0.1", cloud.CaPem().c_str());

  // A session of the account, as the login leaves it.
  CommConfig cloudSchema;
  ASSERT_EQ(0, CommLoadBuiltinConfig("cloud", COMM_LANG_EN_US, &cloudSchema));
  QZWCOMMHLCLOUD vms(&cloudSchema, "127.0.0.1", cloud.Port());
  e2e::Queue q;
  ASSERT_EQ(0, reqtest::RunToResult(vms.GetComm(), &q, vms.Login("installer@cloud.test", "Installer-pass-1", 0, &q.q)));
  char token[QZWCOMM_TOKEN_SIZE] = "";
  vms.GetComm()->GetToken(token);
  ASSERT_NE(token[0], '\0');

  IPCAppLogServiceContext log(nullptr);
  Made made;
  log.SetCommFactory(&KeepMade, &made);
  ASSERT_EQ(log.SetupLogComm("127.0.0.1", cloud.Port()), 0);
  ASSERT_NE(made.comm, nullptr);
  made.comm->SetToken(token);
  log.SetLoggedIn(1);
  QZWCOMMUNICATION* engine = made.comm->Engine();
  ASSERT_NE(engine, nullptr);

  ASSERT_TRUE(e2e::TickUntilTrue(engine, [&] {
    log.Step();
    return log.GetSwitches().punch == 0;
  })) << "no switches came";
  EXPECT_EQ(log.GetSwitches().relay, 1);
  EXPECT_EQ(log.GetSwitches().cloudStorage, 0);

  int64_t id = 0;
  ASSERT_EQ(log.RegisterActivity(&id, "owner", "relay", nullptr, 0), 0);
  Post(&log, id, "relay");
  Post(&log, id, "finish");
  ASSERT_TRUE(e2e::TickUntilTrue(engine, [&] {
    log.Step();
    return log.ActivityCount() == 0;
  })) << "the activity did not finish";

  std::vector<std::string> uploads;
  for (const kit::CloudRequest& r : cloud.Requests()) {
    if (r.comm == "activity_event") uploads.push_back(r.body);
    if (r.comm == "query_switch") { EXPECT_EQ(r.Header("X-Token").rfind(token, 0), 0u); }
  }
  ASSERT_EQ(uploads.size(), 2u);
  EXPECT_NE(uploads[0].find("relay"), std::string::npos);
  EXPECT_NE(uploads[1].find("finish"), std::string::npos);
  log.Deinit();
  SslContextRegistry::Instance()->ResetForTest();
}

}  // namespace
