// orvex-test-label: tsan
// Start and Stop of the engine context on a temporary data folder: every
// step Start takes (dev.db, the request objects with their schemas and
// their registration, the query string, the app config store, the download
// centre, the device lists) and its undoing by Stop; a second start on the
// same folder finding what the first stored; failed starts; the edges of
// the mode switch; the built-in service token kept out of the log.
#include <gtest/gtest.h>
#include "engine/context/ipc_app_context.h"

#include <sqlite3.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"
#include "engine/context/download_center_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "engine/requests/cloud_services/qzwcommhlcloudorder.h"
#include "engine/requests/cloud_services/qzwcommhlcloudservice.h"
#include "engine/requests/cloud_devices/qzwcommhlipcdm.h"
#include "engine/requests/cloud_account/qzwcommhlipcfindpwd.h"
#include "engine/requests/cloud_account/qzwcommhlipcmsgalarm.h"
#include "engine/requests/app_update/qzwcommhlvms.h"
#include "tests/kit/log_capture.h"
#include "tests/kit/read_file.h"
#include "tests/kit/temp_dir.h"
#include "vms-libs/util/qzwlog.h"

namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// The engines registered with the comm executor.
std::vector<QZWCOMMUNICATION*> Registered(IPCAPPCONTEXT* ctx) {
  std::vector<QZWCOMMUNICATION*> engines;
  QZWCOMMEXECUTOR* executor = ctx->GetCommExecutor();
  EXPECT_EQ(executor->Lock(), 0);
  for (int32_t i = 0; i < executor->GetMaxComm(); ++i) {
    if (executor->GetComms()[i] != nullptr) engines.push_back(executor->GetComms()[i]);
  }
  executor->Unlock();
  return engines;
}

class ContextStart : public ::testing::Test {
 protected:
  void SetUp() override { ctx = Make(); }
  std::unique_ptr<IPCAPPCONTEXT> Make() {
    std::unique_ptr<IPCAPPCONTEXT> c(new IPCAPPCONTEXT());
    EXPECT_EQ(c->SetDataPath(data.Path().c_str()), 0);
    EXPECT_EQ(c->SetDefaultCloudUrl("https://127.0.0.1:9443"), 0);
    EXPECT_EQ(c->SetDeviceApiCloudUrl("https://127.0.0.1:9444"), 0);
    EXPECT_EQ(c->SetMsgAlarmCloudUrl("https://127.0.0.1:9445"), 0);
    EXPECT_EQ(c->SetDmCloudUrl("https://127.0.0.1:9446"), 0);
    c->SetClientInfo("Model X", "10.0", nullptr, "Orvex", "1.2.3", "0", "GUID-1", nullptr, nullptr);
    return c;
  }
  kit::TempDir data{"orvex-start-"};
  std::unique_ptr<IPCAPPCONTEXT> ctx;
};

TEST_F(ContextStart, StartMakesEveryStepAndStopUndoesIt) {
  ASSERT_EQ(ctx->Start(0), 0);
  EXPECT_EQ(ctx->IsStarted(), 1);
  // The running engine's threads use the data folder: it stays as it is.
  EXPECT_EQ(ctx->SetDataPath("/elsewhere"), IPC_ERR_BUSY);
  EXPECT_EQ(std::string(ctx->GetDataPath()), data.Path());
  EXPECT_TRUE(ctx->GetSqlContext()->IsOpen());
  EXPECT_TRUE(Exists(data.Path() + "/dev.db"));
  EXPECT_TRUE(Exists(data.Path() + "/appconfig.db"));
  EXPECT_NE(ctx->GetDownloadCenterContext(), nullptr);
  EXPECT_NE(ctx->GetDeviceListContext(), nullptr);

  // Fourteen objects of their classes, each on its schema and endpoint.
  IPCCommObjects& o = ctx->CommObjects();
  struct Case {
    QZWCOMMHL* object;
    bool ofItsClass;
    CommConfig* schema;
    const char* host;
    int port;
  } cases[] = {
      {o.defaultCloud, dynamic_cast<QZWCOMMHLCLOUD*>(o.defaultCloud) != nullptr, o.cloudSchema, "127.0.0.1", 9443},
      {o.vmsCloud, ctx->GetVMSCloudComm() != nullptr, o.cloudSchema, "127.0.0.1", 9443},
      {o.deviceApiCloud, ctx->GetDeviceApiComm() != nullptr, o.cloudSchema, "127.0.0.1", 9444},
      {o.cloudAps1, ctx->GetCloudCommAps1() != nullptr, o.cloudSchema, "127.0.0.1", 9443},
      {o.cloudEuw1, ctx->GetCloudCommEuw1() != nullptr, o.cloudSchema, "127.0.0.1", 9443},
      {o.cloudUse1, ctx->GetCloudCommUse1() != nullptr, o.cloudSchema, "127.0.0.1", 9443},
      {o.dm, ctx->GetDMComm() != nullptr, o.dmSchema, "127.0.0.1", 9446},
      {o.cloudOrder, dynamic_cast<QZWCommHLCloudOrder*>(o.cloudOrder) != nullptr, o.cloudOrderSchema, "", 443},
      {o.cloudService, dynamic_cast<QZWCommHLCloudService*>(o.cloudService) != nullptr, o.cloudServiceSchema, "",
       443},
      {o.findPwd, dynamic_cast<QZWCOMMHLIPCFINDPWD*>(o.findPwd) != nullptr, o.findPwdSchema, "127.0.0.1", 9443},
      {o.msgAlarm, dynamic_cast<QZWCommHLIPCMsgAlarm*>(o.msgAlarm) != nullptr, o.msgAlarmSchema, "127.0.0.1", 9445},
      {o.vms, ctx->GetVMSComm() != nullptr, o.cloudSchema, "127.0.0.1", 9443},
      // The VMS family's REST objects of the account and of a launched
      // instance start on the account's cloud.
      {o.vmsRest, ctx->GetVmsRestComm() != nullptr, o.cloudSchema, "127.0.0.1", 9443},
      {o.vmsInstance, ctx->GetVmsInstanceComm() != nullptr, o.cloudSchema, "127.0.0.1", 9443},
  };
  std::vector<QZWCOMMUNICATION*> registered = Registered(ctx.get());
  EXPECT_EQ(registered.size(), 14u);
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
    const Case& c = cases[i];
    ASSERT_NE(c.object, nullptr) << i;
    EXPECT_TRUE(c.ofItsClass) << i;
    ASSERT_NE(c.schema, nullptr) << i;
    EXPECT_EQ(c.object->GetComm()->GetCommConfig(), c.schema) << i;
    EXPECT_STREQ(c.object->GetComm()->GetHostBuffer(), c.host) << i;
    EXPECT_EQ(c.object->GetComm()->GetPort(), c.port) << i;
    EXPECT_NE(std::find(registered.begin(), registered.end(), c.object->GetComm()), registered.end()) << i;
  }
  EXPECT_EQ(ctx->GetDeviceApiComm(), o.deviceApiCloud);
  EXPECT_EQ(o.deviceSchema, nullptr);  // loaded on its first use
  CommConfig* device = ctx->GetIPCCommConfig();
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(ctx->GetIPCCommConfig(), device);

  // The client's query string, on the objects that tell the cloud who asks.
  const char* query = "appType=Korvat_Orvex_Win_Manager&termID=GUID-1&ospf=Windows%2010.0&appVer=1.2.3&model=Model%20X";
  for (QZWCOMMHL* object : {o.defaultCloud, o.vmsCloud, o.cloudAps1, o.cloudEuw1, o.cloudUse1}) {
    EXPECT_STREQ(object->GetComm()->queryString, query);
  }
  EXPECT_STREQ(o.vms->GetComm()->queryString, "");
  EXPECT_STREQ(o.deviceApiCloud->GetComm()->queryString, "");
  // The built-in token lets the two pre-login services answer.
  char token[64];
  o.findPwd->GetToken(token);
  EXPECT_STREQ(token, IPC_DEFAULT_SERVICE_TOKEN);
  o.msgAlarm->GetToken(token);
  EXPECT_STREQ(token, IPC_DEFAULT_SERVICE_TOKEN);

  ASSERT_EQ(ctx->Stop(), 0);
  EXPECT_EQ(ctx->IsStopped(), 1);
  EXPECT_FALSE(ctx->GetSqlContext()->IsOpen());
  EXPECT_EQ(ctx->GetDownloadCenterContext(), nullptr);
  EXPECT_EQ(ctx->GetDeviceListContext(), nullptr);
  EXPECT_TRUE(Registered(ctx.get()).empty());
  for (QZWCOMMHL* object : {o.defaultCloud, o.vmsCloud, o.deviceApiCloud, o.cloudAps1, o.cloudEuw1, o.cloudUse1, o.dm,
                            o.cloudOrder, o.cloudService, o.findPwd, o.msgAlarm, o.vms}) {
    EXPECT_EQ(object, nullptr);
  }
  for (CommConfig* schema : {o.cloudSchema, o.dmSchema, o.cloudOrderSchema, o.cloudServiceSchema, o.findPwdSchema,
                             o.msgAlarmSchema}) {
    EXPECT_EQ(schema, nullptr);
  }
  EXPECT_EQ(ctx->GetDeviceApiComm(), nullptr);
  EXPECT_EQ(o.deviceSchema, device);  // kept until its own clean-up
  EXPECT_EQ(ctx->CleanupDevCommConfig(), 0);
  EXPECT_EQ(o.deviceSchema, nullptr);
  EXPECT_EQ(ctx->Stop(), 0);  // already stopped
}

TEST_F(ContextStart, ASecondStartFindsWhatTheFirstStored) {
  ASSERT_EQ(ctx->Start(0), 0);
  IPCDeviceListContext* list = ctx->GetDeviceListContext();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->Lock(), 0);
  IPCDEVICE* d = new IPCDEVICE();
  d->SetDeviceID(0x0A1B2C3D4E5FLL);
  d->SetIP("127.0.0.1");
  d->SetAlias("hall");
  d->SetListOnline(0, IPC_LIST_LOCAL);
  ASSERT_EQ(list->GetDeviceList()->Append(d), 0);
  EXPECT_EQ(list->SaveDeviceList(), 0);
  list->Unlock();
  ASSERT_EQ(ctx->SetExitMode(2), 0);
  ASSERT_EQ(ctx->Stop(), 0);
  ctx.reset();

  ctx = Make();
  ASSERT_EQ(ctx->Start(0), 0);
  EXPECT_EQ(ctx->GetExitMode(), 2);
  list = ctx->GetDeviceListContext();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->Lock(), 0);
  IPCDeviceId id = {0x0A1B2C3D4E5FLL, IPC_LIST_LOCAL, -1};
  IPCDEVICE* found = list->FindDevice(nullptr, &id, 0);
  ASSERT_NE(found, nullptr);
  EXPECT_STREQ(found->GetAlias(), "hall");
  list->Unlock();
  ASSERT_EQ(ctx->Stop(), 0);
}

TEST_F(ContextStart, AFailedStartStaysStoppedAndALaterStartRunsEveryStep) {
  // No data folder: nothing is made anywhere.
  std::unique_ptr<IPCAPPCONTEXT> bare(new IPCAPPCONTEXT());
  EXPECT_EQ(bare->Start(0), -1);
  EXPECT_EQ(bare->IsStopped(), 1);
  EXPECT_EQ(bare->GetDefaultCloudComm(), nullptr);
  bare.reset();

  // dev.db cannot be made where a folder of that name stands.
  ASSERT_EQ(mkdir((data.Path() + "/dev.db").c_str(), 0700), 0);
  EXPECT_EQ(ctx->Start(0), -1);
  EXPECT_EQ(ctx->IsStopped(), 1);
  EXPECT_EQ(ctx->GetDefaultCloudComm(), nullptr);
  ASSERT_EQ(rmdir((data.Path() + "/dev.db").c_str()), 0);

  // dev.db of a newer version's layout: refused with its own code, so that
  // the user is told why, and left byte for byte as it was.
  {
    const std::string path = data.Path() + "/dev.db";
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw, "CREATE TABLE IPCDEVICE (id TEXT); PRAGMA user_version = 99;", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
    const std::string before = kit::ReadFile(path);
    EXPECT_EQ(ctx->Start(0), IPC_ERR_STORE_NEWER);
    EXPECT_EQ(ctx->IsStopped(), 1);
    EXPECT_FALSE(ctx->GetSqlContext()->IsOpen());
    EXPECT_EQ(kit::ReadFile(path), before);
    ASSERT_EQ(unlink(path.c_str()), 0);
  }

  // The app config store cannot be opened: dev.db and the request objects
  // stay, and the next start makes only what is missing.
  ASSERT_EQ(mkdir((data.Path() + "/appconfig.db").c_str(), 0700), 0);
  EXPECT_EQ(ctx->Start(0), -1);
  EXPECT_EQ(ctx->IsStopped(), 1);
  EXPECT_TRUE(ctx->GetSqlContext()->IsOpen());
  QZWCOMMHL* kept = ctx->GetDefaultCloudComm();
  ASSERT_NE(kept, nullptr);
  ASSERT_EQ(rmdir((data.Path() + "/appconfig.db").c_str()), 0);
  ASSERT_EQ(ctx->Start(0), 0);
  EXPECT_EQ(ctx->GetDefaultCloudComm(), kept);
  EXPECT_EQ(Registered(ctx.get()).size(), 14u);
  ASSERT_EQ(ctx->Stop(), 0);
}

TEST_F(ContextStart, ModeEdgesOfStart) {
  ASSERT_EQ(ctx->Start(1), 0);  // background recorded, sleeps kept
  EXPECT_EQ(ctx->GetAppMode(), 1);
  EXPECT_EQ(ctx->GetExecutorThread()->GetSleepTime(), 1);
  EXPECT_EQ(ctx->ChangeAppContextMode(1), 0);
  EXPECT_EQ(ctx->GetExecutorThread()->GetSleepTime(), 1);
  QZWCOMMHL* cloud = ctx->GetDefaultCloudComm();
  EXPECT_EQ(ctx->Start(0), 0);  // started: a mode change, no new objects
  EXPECT_EQ(ctx->GetAppMode(), 0);
  EXPECT_EQ(ctx->GetDefaultCloudComm(), cloud);
  ASSERT_EQ(ctx->Stop(), 0);
}

TEST_F(ContextStart, ADestroyedStartedContextLeavesNothingOpen) {
  ASSERT_EQ(ctx->Start(0), 0);
  ASSERT_NE(ctx->GetFindPwdCommConfig(), nullptr);
  ctx.reset();  // no Stop: the sanitizer tree reports anything left
  // A context that was never started makes its lookups' schemas on demand.
  ctx = Make();
  EXPECT_NE(ctx->GetMsgAlarmCommConfig(), nullptr);
  EXPECT_NE(ctx->GetMsgAlarmComm(), nullptr);
  char token[64];
  ctx->GetMsgAlarmComm()->GetToken(token);
  EXPECT_STREQ(token, IPC_DEFAULT_SERVICE_TOKEN);
}

TEST_F(ContextStart, TheServiceTokenIsASettingAndNeverLogged) {
  const std::string secret = "0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c";
  EXPECT_EQ(ctx->SetDefaultServiceToken("bad token"), -1);
  EXPECT_EQ(ctx->SetDefaultServiceToken(""), -1);
  ASSERT_EQ(ctx->SetDefaultServiceToken(secret.c_str()), 0);
  kit::LogCapture capture("orvex-start-log-", QZWLOG_MOD_ENGINE);
  ASSERT_TRUE(capture.Opened());
  for (int32_t m : {QZWLOG_MOD_GENERAL, QZWLOG_MOD_COMM}) QZWLogSetModule(1, m);
  ASSERT_EQ(ctx->Start(0), 0);
  char token[64];
  ctx->GetFindPwdComm()->GetToken(token);
  EXPECT_EQ(token, secret);
  ASSERT_EQ(ctx->Stop(), 0);
  std::string log = capture.Text();
  EXPECT_NE(log.find("SetupFindPwdComm"), std::string::npos);
  EXPECT_EQ(log.find(secret), std::string::npos);
}

}  // namespace
