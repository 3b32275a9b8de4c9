// orvex-test-label: tsan
// The validation and newest-installer tasks end to end: posted to a started
// context's executor thread, their requests carried by the comm executor
// over HTTPS to loopback update-cloud responders, one result message each.
#include <gtest/gtest.h>
#include "engine/requests/cloud_account/qzwcommhlcloud.h"

#include "engine/tasks/app_update/ipc_app_update_tasks.h"

#include <string.h>

#include <string>

#include "engine/comm/comm_builtin_tables.h"
#include "engine/comm/qzwcomm_executor.h"
#include "tests/engine/tasks/engine_test_kit.h"
#include "tests/kit/peers/test_pki.h"
#include "vms-libs/runtime/ssl_context_registry.h"

namespace {

// Posts the validation and version-check tasks to a started engine and compares the one message
// each task ends with: iParam0 is the code, llParam the sub-code, and the text comes with it. A
// test starts its HTTPS responders first, then calls MakeCloud with the port it got, then posts.
// The tasks hold the cloud object by raw pointer, so the fixture owns it and frees it only after
// the engine has stopped. The responders run inside the test body, which lets a test change the
// next reply between two tasks and read back what was asked.
class UpdateTasksTest : public taskkit::StartedEngine {
 protected:
  // Registered once for the suite, before the first client connects: the responders' certificates
  // are issued by the test CA, and the engine's TLS clients must accept it for 127.0.0.1.
  static void SetUpTestSuite() {
    SslContextRegistry::Instance()->AddDomain("127.0.0.1", kit::TestPki::Shared().CaPem().c_str());
  }
  static void TearDownTestSuite() { SslContextRegistry::Instance()->ResetForTest(); }
  void SetUp() override {
    taskkit::StartedEngine::SetUp();
    ASSERT_EQ(0, CommLoadBuiltinConfig("cloud", COMM_LANG_EN_US, &schema_));
    // The URLs name an address and no host name, so the certificate needs the IP entry to match.
    leaf_ = kit::TestPki::Shared().MakeLeaf("update.test", {"IP:127.0.0.1"});
  }
  void TearDown() override {
    // Null when a test stopped before MakeCloud. The comm leaves the executor while the context
    // still exists, the engine stops next, and only then is the object freed that its threads may
    // have been using.
    if (cloud_) ctx->GetCommExecutor()->UnregisterComm(cloud_->GetComm());
    taskkit::StartedEngine::TearDown();
    cloud_.reset();
  }
  void MakeCloud(int port) {
    cloud_.reset(new QZWCOMMHLCLOUD(&schema_, "127.0.0.1", port));
    ASSERT_GE(ctx->GetCommExecutor()->RegisterComm(cloud_->GetComm()), 0);
  }

  // The cloud object is given the address of this schema, so the schema has to outlive it; being
  // declared earlier, it is also destroyed later.
  CommConfig schema_;
  kit::TestCert leaf_;
  std::unique_ptr<QZWCOMMHLCLOUD> cloud_;
};

TEST_F(UpdateTasksTest, ValidationMovesTheRequestObjectThenTheCheckFillsTheBlock) {
  kit::HttpResponder service;
  service.On("/eap/v1/batchGetIntlFwList", [](const kit::HttpRequestSeen&) {
    return taskkit::Json(R"({"errorCode":0,"result":{"fwList":[{"fwVer":"4.2.0 Build 1","fwType":1,
      "fwUrl":"https://127.0.0.1/tool-4.2.0.exe","fwMD5":"00112233445566778899aabbccddeeff"}]}})");
  });
  // Started before the entry responder is set up, because this port goes into the entry's reply.
  // Two ports make the move visible: the object begins on the entry's port and must end on this
  // one.
  int servicePort = service.StartTls(leaf_);
  ASSERT_GT(servicePort, 0);
  kit::HttpResponder entry;
  entry.On("/eap/v1/validateForSoftware", [&](const kit::HttpRequestSeen&) {
    return taskkit::Json(R"({"errorCode":0,"result":{"serverUrlV2":"https://127.0.0.1:)" +
                         std::to_string(servicePort) + R"("}})");
  });
  int port = entry.StartTls(leaf_);
  ASSERT_GT(port, 0);
  MakeCloud(port);

  uint32_t id = 0;
  ASSERT_EQ(0, ctx->PostTask(new IPCAppValidateForSoftwareTask(&id, ctx.get(), cloud_.get(), "HW01", "OEM02",
                                                               "127.0.0.1"),
                             1));
  QZMESSAGE m = OneResult(id);
  EXPECT_EQ(0, m.iParam0);
  EXPECT_EQ("Success", TextOf(m));
  EXPECT_EQ(servicePort, cloud_->GetPort());

  // The task writes its answer into this block of the test, so the block must stay in place until
  // the result message has come.
  QZWNewestVersionInfo_s block;
  memset(&block, 0, sizeof(block));
  ASSERT_EQ(0, ctx->PostTask(new IPCAppCheckLastAppVersionTask(&id, ctx.get(), cloud_.get(), "HW01", "OEM02",
                                                               "4.1.0", &block),
                             1));
  m = OneResult(id);
  EXPECT_EQ(0, m.iParam0);
  EXPECT_EQ("Check update information successfully.", TextOf(m));
  // The list said "4.2.0 Build 1"; only the part before the space is kept as the version name.
  EXPECT_STREQ("4.2.0", block.versionName);
  EXPECT_STREQ("00112233445566778899aabbccddeeff", block.md5);
  // Still one request, the validation, so the version check went to the address the first task had
  // stored.
  EXPECT_EQ(1u, entry.Requests().size());
  ASSERT_EQ(1u, service.Requests().size());
  EXPECT_NE(std::string::npos, service.Requests()[0].body.find("\"devFwCurrentVer\":\"4.1.0\""));
}

TEST_F(UpdateTasksTest, ValidationFailures) {
  // The handler captures this by reference. It changes only between two tasks, after OneResult has
  // returned, so no request is being answered meanwhile.
  std::string reply;
  kit::HttpResponder entry;
  entry.On("/eap/v1/validateForSoftware", [&](const kit::HttpRequestSeen&) { return taskkit::Json(reply); });
  int port = entry.StartTls(leaf_);
  ASSERT_GT(port, 0);
  MakeCloud(port);
  // A reply the task itself turns down ends with -1, where the sub-code tells a refused address
  // (0) from an absent one (-1). An error of the cloud ends with -10 and carries the cloud's own
  // code, here -40401.
  struct Case {
    const char* name;
    std::string reply;
    int32_t code, sub;
  } cases[] = {
      {"address outside the allow-list", R"({"errorCode":0,"result":{"serverUrl":"https://elsewhere.example"}})",
       -1, 0},
      {"plain http address", R"({"errorCode":0,"result":{"serverUrl":"http://127.0.0.1:1"}})", -1, 0},
      {"no address", R"({"errorCode":0,"result":{}})", -1, -1},
      {"the cloud's own error", R"({"errorCode":-40401})", -10, -40401},
  };
  for (const Case& c : cases) {
    reply = c.reply;
    uint32_t id = 0;
    ASSERT_EQ(0, ctx->PostTask(new IPCAppValidateForSoftwareTask(&id, ctx.get(), cloud_.get(), "HW01", "OEM02",
                                                                 "127.0.0.1"),
                               1));
    QZMESSAGE m = OneResult(id);
    EXPECT_EQ(c.code, m.iParam0) << c.name;
    EXPECT_EQ(c.sub, (int32_t)m.llParam) << c.name;
    EXPECT_EQ(port, cloud_->GetPort()) << c.name;  // never moved
    EXPECT_STREQ("127.0.0.1", cloud_->GetHostName()) << c.name;
  }
}

TEST_F(UpdateTasksTest, CheckReportsUpToDateAndAnEmptyList) {
  std::string reply;
  kit::HttpResponder cloud;
  cloud.On("/eap/v1/batchGetIntlFwList", [&](const kit::HttpRequestSeen&) { return taskkit::Json(reply); });
  int port = cloud.StartTls(leaf_);
  ASSERT_GT(port, 0);
  MakeCloud(port);
  // The code -23001 still ends as an error (-10), and just the text says that nothing newer
  // exists. An empty list is a plain failure, not "up-to-date".
  struct Case {
    std::string reply;
    int32_t code, sub;
    const char* text;
  } cases[] = {
      {R"({"errorCode":-23001})", -10, -23001, "This utility is up-to-date."},
      {R"({"errorCode":0,"result":{"fwList":[]}})", -1, -1, "Failed to check update information."},
  };
  for (const Case& c : cases) {
    reply = c.reply;
    QZWNewestVersionInfo_s block;
    memset(&block, 0, sizeof(block));
    uint32_t id = 0;
    ASSERT_EQ(0, ctx->PostTask(new IPCAppCheckLastAppVersionTask(&id, ctx.get(), cloud_.get(), "HW01", "OEM02",
                                                                 "4.1.0", &block),
                               1));
    QZMESSAGE m = OneResult(id);
    EXPECT_EQ(c.code, m.iParam0) << c.reply;
    EXPECT_EQ(c.sub, (int32_t)m.llParam) << c.reply;
    EXPECT_EQ(c.text, TextOf(m)) << c.reply;
  }
}

}  // namespace
