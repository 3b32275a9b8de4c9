// orvex-test-label: tsan
// The device handler task bases end to end: a test task finds and holds its
// device in the started context's device list, sends through a request
// object (run by the context's comm executor) to a loopback HTTP peer, and
// on an expired or refused session asks the context for one device login
// (posted for real; the record has no request object of its own, so the
// login fails and its result stands); every task posts exactly one result
// message and lets its record go.
#include <gtest/gtest.h>
#include <string.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "engine/comm/qzwcomm.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_results.h"
#include "engine/device/ipc_device.h"
#include "engine/tasks/ipc_base_device_task.h"
#include "tests/engine/tasks/engine_test_kit.h"
#include "tests/kit/log_capture.h"
#include "tests/kit/peers/http_responder.h"
#include "vms-libs/util/qzwlog.h"

namespace {

using taskkit::Has;
using taskkit::Json;
using taskkit::TestRequests;

// Reads the device's interfaces; on response keeps the second name.
class InterfacesTask : public IPCBaseRemoteDeviceTask {
 public:
  InterfacesTask(uint32_t* outId, IPCAPPCONTEXT* context, DeviceRef ref, TestRequests* requests)
      : IPCBaseRemoteDeviceTask(outId, context, ref), requests_(requests) {}
  int32_t Send() override {
    EXPECT_NE(device, nullptr);
    return requests_->Engine()->CallMethodTyped(QZWCOMM_METHOD_GET, "interface_info", 5000,
                                                pContext->GetCommOutQueue(1), "network", -1);
  }
  int32_t OnResponse() override {
    ++responses;
    char name[64] = {};
    requests_->Engine()->GetGroupValueCharAt(name, 1, "name", "interface_info", iCommRequestId, "network");
    secondName = name;
    return 0;
  }
  static std::atomic<int> responses;
  static std::string secondName;

 private:
  TestRequests* requests_;
};
std::atomic<int> InterfacesTask::responses{0};
std::string InterfacesTask::secondName;

class DeviceBases : public taskkit::StartedEngine {
 protected:
  void SetUp() override {
    StartedEngine::SetUp();
    schema = taskkit::DeviceSchema();
    ASSERT_NE(schema, nullptr);
    http.OnAny([this](const kit::HttpRequestSeen& r) {
      std::lock_guard<std::mutex> hold(mutex);
      if (Has(r.body, "\"login\"")) {
        ++loginsServed;
        return ok;
      }
      ++requestsServed;
      return answer;
    });
    int port = http.StartPlain();
    ASSERT_GT(port, 0);
    requests.reset(new TestRequests(schema.get(), port, 0x20002));
    Register(requests.get());
    ctx->CommObjects().deviceSchema = schema.get();
    // One local-list device in the started context's list.
    IPCDeviceListContext* list = ctx->GetDeviceListContext();
    ASSERT_NE(list, nullptr);
    listed = new IPCDEVICE();
    listed->SetDeviceID(77);
    listed->SetListOnline(1, IPC_LIST_LOCAL);
    ASSERT_EQ(0, list->Lock());
    ASSERT_EQ(0, list->GetDeviceList()->Append(listed));
    list->Unlock();
    engineLog.reset(new kit::LogCapture("orvex-bases-log-", QZWLOG_MOD_ENGINE, QZWLOG_INFO));
    ASSERT_TRUE(engineLog->Opened());
    InterfacesTask::responses = 0;
    InterfacesTask::secondName.clear();
  }
  void TearDown() override {
    engineLog.reset();
    ctx->CommObjects() = IPCCommObjects();
    StartedEngine::TearDown();
  }
  void Answer(const kit::HttpReply& reply) {
    std::lock_guard<std::mutex> hold(mutex);
    answer = reply;
  }
  int Served(int* logins) {
    std::lock_guard<std::mutex> hold(mutex);
    if (logins) *logins = loginsServed;
    return requestsServed;
  }
  uint32_t Post(int relogin = 1, DeviceRef ref = DeviceRef{77, IPC_LIST_LOCAL, -1}) {
    uint32_t id = 0;
    InterfacesTask* task = new InterfacesTask(&id, ctx.get(), ref, requests.get());
    task->SetReloginEnabled(relogin);
    EXPECT_EQ(ctx->PostTask(task, 0), 0);
    return id;
  }
  // The engine's log since the last call; the log starts again.
  std::string Log() { return engineLog->Take(); }
  // The list's reference alone is left: the task let its hold go.
  bool HoldGone() {
    return kit::Eventually([&] { return listed->GetRefCount() == 1; });
  }

  const kit::HttpReply ok = Json(
      "{\"error_code\":0,\"stok\":\"S1\",\"network\":{\"interface_info\":["
      "{\"interface_info_1\":{\"name\":\"eth0\"}},{\"interface_info_2\":{\"name\":\"wlan0\"}}]}}");
  const std::string kLoginAsked = "IPCAppContext:: DevReqLogin device 77 (list 1)";
  const std::string kLoginFailed = "IPCAppExecutorDev:: dev login failed! iError: -1";
  // The route's state outlives the responder, which goes first.
  std::mutex mutex;
  int loginsServed = 0, requestsServed = 0;
  kit::HttpReply answer = ok;
  IPCDEVICE* listed = nullptr;  // the list's record
  std::unique_ptr<kit::LogCapture> engineLog;
  std::unique_ptr<CommConfig> schema;
  kit::HttpResponder http;
  std::unique_ptr<TestRequests> requests;
};

TEST_F(DeviceBases, AnAnswerIsReadAndTheHoldEnds) {
  QZMESSAGE m = OneResult(Post());
  EXPECT_EQ(m.iParam0, IPC_OK);
  EXPECT_EQ(TextOf(m), "Success");
  EXPECT_EQ(Served(nullptr), 1);
  EXPECT_EQ(InterfacesTask::responses.load(), 1);
  EXPECT_EQ(InterfacesTask::secondName, "wlan0");
  EXPECT_EQ(listed->GetListOnline(IPC_LIST_LOCAL), 1);
  EXPECT_TRUE(HoldGone());
}

TEST_F(DeviceBases, AGoneSessionAsksForOneLoginAndAFailedLoginsResultStands) {
  int served = 0;
  for (int32_t session : {QZWCOMM_SESSION_EXPIRED_VALUE, QZWCOMM_UNAUTHORIZED_VALUE}) {
    listed->SetListOnline(1, IPC_LIST_LOCAL);
    Answer(Json("{\"error_code\":" + std::to_string(session) + "}"));
    engineLog->Take();  // a fresh log per case
    ASSERT_TRUE(engineLog->Opened());
    QZMESSAGE m = OneResult(Post());
    // The re-login posted a device login, which failed: its result is the
    // task's; sent once, no second try, OnResponse not run, and the device
    // not marked offline by a login that never reached it.
    EXPECT_EQ(m.iParam0, IPC_ERR) << session;
    EXPECT_EQ(m.llParam, 0);
    std::string log = Log();
    EXPECT_NE(log.find(kLoginAsked), std::string::npos) << session;
    EXPECT_NE(log.find(kLoginFailed), std::string::npos) << session;
    int logins = 0;
    EXPECT_EQ(Served(&logins), ++served);
    EXPECT_EQ(logins, 0);
    EXPECT_EQ(InterfacesTask::responses.load(), 0);
    EXPECT_EQ(listed->GetListOnline(IPC_LIST_LOCAL), 1) << session;
    EXPECT_TRUE(HoldGone());
  }
}

TEST_F(DeviceBases, NoLoginIsAskedForWhenReloginIsSwitchedOff) {
  Answer(Json("{\"error_code\":-40209}"));
  QZMESSAGE m = OneResult(Post(0));
  EXPECT_EQ(m.iParam0, IPC_ERR_SERVER);
  EXPECT_EQ(m.llParam, -40209);
  EXPECT_EQ(Log().find("DevReqLogin"), std::string::npos);
  EXPECT_EQ(Served(nullptr), 1);
  EXPECT_EQ(InterfacesTask::responses.load(), 0);
}

TEST_F(DeviceBases, TheDeviceLoginOfNoDeviceIsNoDevice) {
  uint32_t id = 0;
  EXPECT_EQ(IPC_ERR_NO_DEVICE, ctx->DevReqLogin(&id, nullptr, IPC_LIST_LOCAL, "admin", "pw", 1, 1, 0));
  EXPECT_EQ(0u, id);
  // A device without a request object: the login is posted, sends nothing
  // and fails.
  EXPECT_EQ(IPC_OK, ctx->DevReqLogin(&id, listed, IPC_LIST_LOCAL, "admin", "pw", 1, 1, 0));
  ASSERT_NE(0u, id);
  QZMESSAGE m;
  ASSERT_EQ(IPC_OK, IPCUtils::WaitForResult(id, 5000, &m, ctx->GetAppOutQueue(1)));
  EXPECT_EQ(IPC_ERR, m.iParam0);
  EXPECT_NE(Log().find(kLoginAsked), std::string::npos);
}

TEST_F(DeviceBases, AnUnknownDeviceIsNotFound) {
  for (DeviceRef ref : {DeviceRef{78, IPC_LIST_LOCAL, -1}, DeviceRef{77, IPC_LIST_CLOUD, -1}}) {
    QZMESSAGE m = OneResult(Post(1, ref));
    EXPECT_EQ(m.iParam0, IPC_ERR_NO_DEVICE);
    EXPECT_EQ(TextOf(m), "Device not found.");
  }
  EXPECT_EQ(Served(nullptr), 0);
  ASSERT_EQ(0, ctx->CleanupDeviceListContext());  // no device list at all
  listed = nullptr;
  QZMESSAGE m = OneResult(Post());
  EXPECT_EQ(m.iParam0, IPC_ERR_NO_DEVICE);
}

std::atomic<bool> localApplied{false};

TEST_F(DeviceBases, LocalAndOnboardingBases) {
  class Rename : public IPCBASELOCALDEVICETASK {
   public:
    using IPCBASELOCALDEVICETASK::IPCBASELOCALDEVICETASK;
    int32_t ApplyLocal() override {
      localApplied = device != nullptr;
      return 0;
    }
  };
  class Onboard : public IPCBASEREMOTEONBOARDDEVICETASK {
   public:
    using IPCBASEREMOTEONBOARDDEVICETASK::IPCBASEREMOTEONBOARDDEVICETASK;
    int32_t Send() override { return 1; }
    int32_t OnResponse() override { return 0; }
  };
  uint32_t a = 0, b = 0;
  ASSERT_EQ(ctx->PostTask(new Rename(&a, ctx.get(), DeviceRef{77, IPC_LIST_LOCAL, -1}), 0), 0);
  ASSERT_EQ(ctx->PostTask(new Onboard(&b, ctx.get(), DeviceRef{-1, IPC_LIST_LOCAL, -1}), 0), 0);
  QZMESSAGE ma = OneResult(a), mb = OneResult(b);
  EXPECT_EQ(ma.iParam0, IPC_OK);
  EXPECT_TRUE(localApplied.load());
  EXPECT_TRUE(HoldGone());
  EXPECT_EQ(mb.iParam0, IPC_ERR);  // no onboarding device: a failure, not "Device not found."
  EXPECT_EQ(TextOf(mb), "Failed");
}

}  // namespace
