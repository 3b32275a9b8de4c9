// orvex-test-label: tsan
// The request objects of a started context: region routing of devices and
// of the application-server address, forward mode and VMS id, tokens, the
// device-management rebuild, the query string, and the switch of every
// message table while requests run on other threads.
#include <gtest/gtest.h>
#include <string.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"
#include "engine/context/engine_messages.h"
#include "engine/context/ipc_app_context.h"
#include "engine/context/qz_message.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "engine/requests/cloud_devices/qzwcommhlipcdm.h"
#include "engine/requests/app_update/qzwcommhlvms.h"
#include "tests/engine/requests/request_test_fixture.h"
#include "tests/kit/eventually.h"
#include "tests/kit/peers/http_responder.h"
#include "tests/kit/peers/test_pki.h"
#include "tests/kit/temp_dir.h"
#include "vms-libs/runtime/ssl_context_registry.h"
#include "vms-libs/util/record_queue.h"

namespace {

// Allowed regional hosts, separated by blanks. The last name carries two region tags, euw1 and
// use1; the routing cases below expect it to count as euw1.
const char kRegionHosts[] = "n-aps1-app.example.invalid n-euw1-app.example.invalid n-use1-app.example.invalid "
                            "n-euw1-use1.example.invalid";

class ContextComm : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx.reset(new IPCAPPCONTEXT());
    ASSERT_EQ(ctx->SetDataPath(data.Path().c_str()), 0);
    ASSERT_EQ(ctx->SetRegionalCloudHosts(kRegionHosts), 0);
    ASSERT_EQ(ctx->SetDefaultCloudUrl("https://127.0.0.1:9443"), 0);
    ASSERT_EQ(ctx->SetDmCloudUrl("https://127.0.0.1:9446"), 0);
    ASSERT_EQ(ctx->Start(0), 0);
  }
  void TearDown() override {
    // Stop is checked on its own before reset destroys the context, so a failed shutdown shows as
    // a test failure.
    EXPECT_EQ(ctx->Stop(), 0);
    ctx.reset();
  }
  // Declared before ctx, so it is destroyed after it: the folder is still there while the context
  // goes.
  kit::TempDir data{"orvex-comm-"};
  std::unique_ptr<IPCAPPCONTEXT> ctx;
};

TEST_F(ContextComm, DevicesReachTheCloudObjectOfTheirRegion) {
  struct Case {
    const char* appServerUrl;
    // Null stands for the default cloud object, which is looked up after the table and put in by
    // the loop.
    QZWCOMMHLCLOUD* object;
    ServiceUrlTable* table;
  } cases[] = {
      {"https://n-aps1-app.example.invalid", ctx->GetCloudCommAps1(), ctx->GetServiceUrlTable(IPC_REGION_APS1)},
      {"https://n-euw1-app.example.invalid", ctx->GetCloudCommEuw1(), ctx->GetServiceUrlTable(IPC_REGION_EUW1)},
      {"https://n-use1-app.example.invalid", ctx->GetCloudCommUse1(), ctx->GetServiceUrlTable(IPC_REGION_USE1)},
      {"https://n-euw1-use1.example.invalid", ctx->GetCloudCommEuw1(), ctx->GetServiceUrlTable(IPC_REGION_EUW1)},
      // A tag anywhere but in an allowed host routes nowhere special.
      {"https://aps1.attacker.invalid", nullptr, ctx->GetServiceUrlTable(IPC_REGION_DEFAULT)},
      {"https://attacker.invalid/n-aps1-app.example.invalid", nullptr, ctx->GetServiceUrlTable(IPC_REGION_DEFAULT)},
      {"", nullptr, ctx->GetServiceUrlTable(IPC_REGION_DEFAULT)},
  };
  QZWCOMMHLCLOUD* fallback = dynamic_cast<QZWCOMMHLCLOUD*>(ctx->GetDefaultCloudComm());
  // A failed cast gives null, and the default cases would then compare against null instead of a
  // real object, so the test ends here.
  ASSERT_NE(fallback, nullptr);
  for (const Case& c : cases) {
    IPCDEVICE device;
    device.SetAppServerUrl(c.appServerUrl);
    EXPECT_EQ(ctx->GetCloudCommForDevice(&device), c.object ? c.object : fallback) << c.appServerUrl;
    EXPECT_EQ(ctx->GetServerUrlTable(&device), c.table) << c.appServerUrl;
  }
  // No device at all is handled like a device with an unknown address: default object and default
  // table.
  EXPECT_EQ(ctx->GetCloudCommForDevice(nullptr), fallback);
  EXPECT_EQ(ctx->GetServerUrlTable(nullptr), ctx->GetServiceUrlTable(IPC_REGION_DEFAULT));
}

TEST_F(ContextComm, AnApplicationServerAddressMovesOnlyAnAllowedRegion) {
  QZWCOMMHLCLOUD* aps1 = ctx->GetCloudCommAps1();
  // The host is on the allowed list, so only the aps1 object moves, and it takes the port from the
  // address as well.
  ASSERT_EQ(ctx->SetAppServerUrl("https://n-aps1-app.example.invalid:8443"), 0);
  EXPECT_STREQ(aps1->GetHostName(), "n-aps1-app.example.invalid");
  EXPECT_EQ(aps1->GetComm()->GetPort(), 8443);
  // Replies naming other hosts change nothing, wherever the tag stands.
  for (const char* url : {"https://aps1.attacker.invalid", "https://attacker.invalid/aps1", "http://n-aps1-app.example.invalid",
                          "https://attacker.invalid?aps1", "aps1"}) {
    // An address that is not accepted still returns 0. The return value therefore tells a caller
    // nothing about a move; the host names checked next do.
    EXPECT_EQ(ctx->SetAppServerUrl(url), 0) << url;
    EXPECT_STREQ(aps1->GetHostName(), "n-aps1-app.example.invalid") << url;
    for (QZWCOMMHLCLOUD* other : {ctx->GetCloudCommEuw1(), ctx->GetCloudCommUse1()}) {
      EXPECT_STREQ(other->GetHostName(), "127.0.0.1") << url;
    }
  }
  EXPECT_STREQ(dynamic_cast<QZWCOMMHLCLOUD*>(ctx->GetDefaultCloudComm())->GetHostName(), "127.0.0.1");
}

TEST_F(ContextComm, ForwardModeVmsIdAndTokens) {
  IPCCommObjects& o = ctx->CommObjects();
  // Without a VMS id the forward mode of the cloud objects becomes 1 and their id stays empty. The
  // second call passes an id and a last argument of 1, and the same objects then report mode 2.
  // The VMS object is left out of both changes.
  EXPECT_EQ(ctx->SetCloudForwardMode(1, nullptr, 0), 0);
  for (QZWCOMMHL* object : {o.defaultCloud, o.deviceApiCloud, o.cloudAps1, o.cloudEuw1, o.cloudUse1}) {
    EXPECT_EQ(object->GetComm()->GetUrlForwardMode(), 1);
    EXPECT_STREQ(object->GetVmsId(), "");
  }
  EXPECT_EQ(o.vmsCloud->GetComm()->GetUrlForwardMode(), 0);
  EXPECT_EQ(ctx->SetCloudForwardMode(1, "0123456789abcdef0123456789abcdef", 1), 0);
  for (QZWCOMMHL* object : {o.defaultCloud, o.deviceApiCloud, o.cloudAps1, o.cloudEuw1, o.cloudUse1}) {
    EXPECT_EQ(object->GetComm()->GetUrlForwardMode(), 2);
    EXPECT_STREQ(object->GetVmsId(), "0123456789abcdef0123456789abcdef");
  }
  EXPECT_STREQ(o.vmsCloud->GetVmsId(), "");

  ASSERT_EQ(ctx->SetCommToken("account-token"), 0);
  char token[64];
  for (QZWCOMMHL* object : {o.dm, o.msgAlarm, o.cloudOrder, o.cloudService}) {
    // GetToken is given no size, so the buffer has to be large enough for the token; 64 bytes hold
    // both texts compared here.
    object->GetToken(token);
    EXPECT_STREQ(token, "account-token");
  }
  o.findPwd->GetToken(token);
  EXPECT_STREQ(token, IPC_DEFAULT_SERVICE_TOKEN);  // keeps the built-in one

  QZWCOMMHLIPCDM* before = ctx->GetDMComm();
  // A sign-in's new object reads the schema loaded once, not a new copy.
  const CommConfig* schemaBefore = o.dmSchema;
  // The rebuilt object has to take over what was set on the context earlier: the token from
  // SetCommToken and port 9446 from SetDmCloudUrl. Otherwise requests after a sign-in would go out
  // without them.
  ASSERT_EQ(ctx->ResetDMComm(), 0);
  EXPECT_EQ(o.dmSchema, schemaBefore);
  QZWCOMMHLIPCDM* after = ctx->GetDMComm();
  ASSERT_NE(after, nullptr);
  after->GetToken(token);
  EXPECT_STREQ(token, "account-token");
  EXPECT_EQ(after->GetComm()->GetPort(), 9446);
  EXPECT_EQ(after->GetComm()->GetCommConfig(), o.dmSchema);
  (void)before;
  QZWCOMMEXECUTOR* executor = ctx->GetCommExecutor();
  // The executor's table is walked under its lock. No assertion stands between Lock and Unlock,
  // because a fatal one would return with the lock still held.
  ASSERT_EQ(executor->Lock(), 0);
  int found = 0;
  for (int32_t i = 0; i < executor->GetMaxComm(); ++i) found += executor->GetComms()[i] == after->GetComm();
  executor->Unlock();
  // Exactly one slot may hold the new object: 0 would mean it was never registered, 2 that it was
  // registered twice.
  EXPECT_EQ(found, 1);
}

// An empty terminal id drops the termID field, and network type 1 comes with no netType field.
// Values are percent-encoded: the blank in "T 1" gives T%201 and the slash in "Desk/Pro" gives
// %2f.
TEST_F(ContextComm, QueryStringFollowsTheIdentity) {
  struct Case {
    const char* terminalId;
    int32_t networkType;
    const char* expected;
  } cases[] = {
      {"", 1, "appType=Korvat_Orvex_Win_Manager&ospf=Windows%2010.0&appVer=2.0.1&model=Desk%2fPro"},
      {"T 1", 5, "appType=Korvat_Orvex_Win_Manager&termID=T%201&ospf=Windows%2010.0&appVer=2.0.1&netType=4G&model=Desk%2fPro"},
      {"T", 2, "appType=Korvat_Orvex_Win_Manager&termID=T&ospf=Windows%2010.0&appVer=2.0.1&netType=wifi&model=Desk%2fPro"},
      {"T", -1, "appType=Korvat_Orvex_Win_Manager&termID=T&ospf=Windows%2010.0&appVer=2.0.1&netType=unknow&model=Desk%2fPro"},
  };
  for (const Case& c : cases) {
    // One context serves all cases, so each round must replace the whole identity of the round
    // before. The text is compared only after both setters have run.
    ctx->SetClientInfo("Desk/Pro", "10.0", "19045", "Orvex", "2.0.1", "0", c.terminalId, nullptr, nullptr);
    ctx->SetNetworkType(c.networkType, nullptr);
    EXPECT_STREQ(ctx->GetDefaultCloudComm()->GetComm()->queryString, c.expected) << c.networkType;
    EXPECT_STREQ(ctx->GetCloudCommUse1()->GetComm()->queryString, c.expected);
    EXPECT_STREQ(ctx->GetVMSComm()->GetComm()->queryString, "");
  }
}

using reqtest::Json;

// Two reader threads use the message tables while this thread keeps switching languages, so a
// table freed or changed under a reader can show up, above all under the thread sanitizer. The
// readers stop only after the last switch, and the results are compared once they are joined.
TEST_F(ContextComm, LanguageSwitchReloadsEveryTableWhileRequestsRun) {
  // The peer's trust entry, ahead of the context's catch-all: a cloud object
  // takes no certificate that does not verify, also at an IP address.
  SslContextRegistry::Instance()->ResetForTest();
  ASSERT_EQ(0, SslContextRegistry::Instance()->AddDomain("127.0.0.1", kit::TestPki::Shared().CaPem().c_str()));
  ASSERT_EQ(0, SslContextRegistry::Instance()->AddDomain("*", ""));
  // The client connects by address, so the certificate must name the IP address itself; a host
  // name alone would not verify.
  kit::TestCert leaf = kit::TestPki::Shared().MakeLeaf("update.test", {"IP:127.0.0.1"});
  kit::HttpResponder peer;
  peer.OnAny([](const kit::HttpRequestSeen&) {
    return Json(R"({"errorCode":0,"result":{"serverUrl":"https://127.0.0.1:1"}})");
  });
  int port = peer.StartTls(leaf);
  ASSERT_GT(port, 0);
  QZWCOMMHLCLOUD* api = ctx->GetDeviceApiComm();
  ASSERT_NE(api, nullptr);
  // The peer's port is known only once it listens, so the running object is pointed at it here.
  api->GetComm()->SetServer("127.0.0.1", port, "");

  IPCCommObjects& o = ctx->CommObjects();
  ASSERT_NE(ctx->GetIPCCommConfig(), nullptr);
  std::vector<CommConfig*> schemas = {o.cloudSchema, o.cloudServiceSchema, o.findPwdSchema, o.dmSchema,
                                      o.deviceSchema};
  std::vector<const CommMessageTables*> before;
  for (CommConfig* s : schemas) before.push_back(s->GetMessageTables());
  const CommMessageTables* orderTables = o.cloudOrderSchema->GetMessageTables();

  std::atomic<bool> done{false};
  std::atomic<int> answered{0};
  std::vector<std::thread> readers;
  // Requests through the comm executor and error texts read meanwhile.
  readers.emplace_back([&] {
    RecordQueue* q = ctx->GetCommOutQueue(1);
    while (!done.load()) {
      int id = api->ValidateForSoftware("HW1", "OEM1", q);
      // A request that was not accepted leaves nothing to wait for; the loop tries again until the
      // test is done.
      if (id < 0) continue;
      bool got = kit::Eventually([&] { return RecordQueueCount(q) > 0; }, 5000);
      QZMESSAGE m;  // room for the header and the queue's payload
      while (RecordQueueTake(&m, q) == 0) answered += m.iParam0 == 0;
      // No answer within 5 seconds ends this reader. The count then stands still, and the outer
      // wait fails at its own limit if fewer than 3 answers came.
      if (!got) break;
    }
  });
  readers.emplace_back([&] {
    char text[512];
    int32_t level = 0;
    while (!done.load()) {
      ctx->GetServerErrorText(static_cast<uint32_t>(-20601), text, &level);
      ctx->GetServerErrorText(static_cast<uint32_t>(-40401), text, &level);
    }
  });
  // Switch round after round until requests have been answered meanwhile.
  int rounds = 0;
  EXPECT_TRUE(kit::Eventually(
      [&] {
        // One round goes through all 23 languages. At least 3 rounds are needed, so 69 switches or
        // more run beside the readers.
        for (int32_t lang = 0; lang < 23; ++lang) EXPECT_EQ(ctx->SetLanguage(lang), 0);
        return ++rounds >= 3 && answered.load() >= 3;
      },
      20000));
  ASSERT_EQ(ctx->SetLanguage(2), 0);  // French
  done = true;
  for (std::thread& t : readers) t.join();

  EXPECT_EQ(ctx->GetLanguageIndex(), 2);
  EXPECT_EQ(GetEngineMessageLanguage(), 2);
  // A switch puts another table in place of the old one, so the pointer itself must differ from
  // the one noted at the start.
  for (size_t i = 0; i < schemas.size(); ++i) EXPECT_NE(schemas[i]->GetMessageTables(), before[i]) << i;
  EXPECT_EQ(o.cloudOrderSchema->GetMessageTables(), orderTables);  // one table for every language
  char text[512];
  int32_t level = 0;
  ASSERT_EQ(o.defaultCloud->GetServerErrorMessage(-20601, text, &level), 0);
  EXPECT_STREQ(text, "Le compte ou le mot de passe est incorrect.");
  // 23 and -1 lie just outside the range 0 to 22. They are refused and French stays selected.
  EXPECT_EQ(ctx->SetLanguage(23), -1);
  EXPECT_EQ(ctx->SetLanguage(-1), -1);
  EXPECT_EQ(ctx->GetLanguageIndex(), 2);
  ASSERT_EQ(ctx->SetLanguage(0), 0);
  // The engine's message language is read without a context, so it is set back to the first table
  // for tests that follow in this process.
  SelectEngineMessageTable(0);
  SslContextRegistry::Instance()->ResetForTest();
}

}  // namespace
