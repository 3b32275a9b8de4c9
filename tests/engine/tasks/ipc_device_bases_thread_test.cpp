// orvex-test-label: tsan
// The device handler task bases end to end: a test task finds its device
// through the context's device access, sends through the device's request
// object (run by the context's comm executor) to a loopback HTTP peer, and
// on an expired session logs in once through an executor task and resends;
// every task posts exactly one result message.
#include <gtest/gtest.h>
#include <string.h>

#include <atomic>
#include <mutex>
#include <string>

#include "engine/context/ipc_utils_results.h"
#include "engine/tasks/ipc_base_device_task.h"
#include "tests/engine/tasks/engine_test_kit.h"
#include "tests/kit/peers/http_responder.h"

namespace {

using taskkit::Has;
using taskkit::Json;
using taskkit::TestRequests;

// ---- Device endpoint ----

// The device list as the device-access hooks see it: one device, and a
// login that runs as an executor task against the device's own endpoint.
struct FakeDeviceList {
  std::atomic<int> finds{0}, releases{0}, offline{0}, logins{0};
  std::atomic<int> offlineListType{-1};
  int64_t knownId = 77;
  TestRequests* requests = nullptr;
  IPCDEVICE* Device() { return reinterpret_cast<IPCDEVICE*>(this); }
};
FakeDeviceList* fakeList = nullptr;

// Logs in on the device endpoint, one non-blocking step per pass.
class LoginTask : public IPCThreadTask {
 public:
  LoginTask(uint32_t* outId, IPCAPPCONTEXT* context, TestRequests* requests)
      : IPCThreadTask(outId, context), requests_(requests) {}
  int32_t Run() override {
    QZWCOMMUNICATION* e = requests_->Engine();
    if (commId_ < 0) {
      commId_ = QZWCOMMUNICATION::GenCommID();
      e->SetGroupValueChar(commId_, "admin", "username", "null", "login");
      e->SetGroupValueChar(commId_, "pw", "password", "null", "login");
      EXPECT_EQ(0, RecordQueueInit(1, 1, 4, 64, &results_));
      if (e->CallMethodTyped(QZWCOMM_METHOD_DO, "null", 5000, &results_, "login", commId_) != commId_) {
        iErrorCode = -1;
        return Finish();
      }
      return 0;
    }
    int32_t value = 0;
    QZMESSAGE m;
    int32_t r = IPCUtils::WaitForTaskResult(&value, static_cast<uint32_t>(commId_), 0, &m, &results_);
    if (r == -2 && !CheckTimeout()) return 0;
    if (r != -2) {
      iErrorCode = r;
      iSubCode = value;
    }
    return Finish();
  }
  ~LoginTask() override {
    if (commId_ >= 0) RecordQueueDestroy(&results_);
  }

 private:
  int32_t Finish() {
    PostResultFormatted(12, 13, 14, -1, -1, -1, nullptr);
    return -1;
  }
  TestRequests* requests_;
  int commId_ = -1;
  RecordQueue results_{};
};

int32_t FindDevice(IPCAPPCONTEXT*, const IPCDeviceId* id, IPCDEVICE** out) {
  ++fakeList->finds;
  if (id->llDeviceId != fakeList->knownId || id->iListType != 1) return -6;
  *out = fakeList->Device();
  return 0;
}
int32_t FindOnboard(IPCAPPCONTEXT*, IPCDEVICE**) { return -1; }
void Release(IPCAPPCONTEXT*, IPCDEVICE* device) {
  EXPECT_EQ(device, fakeList->Device());
  ++fakeList->releases;
}
int32_t MarkOffline(IPCAPPCONTEXT*, IPCDEVICE*, int32_t listType) {
  ++fakeList->offline;
  fakeList->offlineListType = listType;
  return 0;
}
int32_t RequestLogin(IPCAPPCONTEXT* context, IPCDEVICE*, int32_t, uint32_t* outId) {
  ++fakeList->logins;
  LoginTask* task = new LoginTask(outId, context, fakeList->requests);
  task->SetOutQueue(context->GetAppOutQueue(1));
  return context->PostTask(task, 1);
}
const IPCDeviceAccess kAccess = {FindDevice, FindOnboard, Release, MarkOffline, RequestLogin};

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
        return loginReply;
      }
      ++requestsServed;
      bool loggedIn = Has(r.target, "stok=S1");
      return loggedIn ? afterLogin : beforeLogin;
    });
    int port = http.StartPlain();
    ASSERT_GT(port, 0);
    device.reset(new TestRequests(schema.get(), port, 0x20002));
    Register(device.get());
    list.requests = device.get();
    fakeList = &list;
    ctx->SetDeviceAccess(&kAccess);
    ctx->CommObjects().deviceSchema = schema.get();
    InterfacesTask::responses = 0;
    InterfacesTask::secondName.clear();
  }
  void TearDown() override {
    ctx->SetDeviceAccess(nullptr);
    ctx->CommObjects() = IPCCommObjects();
    StartedEngine::TearDown();
    fakeList = nullptr;
  }
  void Replies(const kit::HttpReply& login, const kit::HttpReply& before, const kit::HttpReply& after) {
    std::lock_guard<std::mutex> hold(mutex);
    loginReply = login;
    beforeLogin = before;
    afterLogin = after;
  }
  int Served(int* logins) {
    std::lock_guard<std::mutex> hold(mutex);
    if (logins) *logins = loginsServed;
    return requestsServed;
  }
  uint32_t Post(int relogin = 1, DeviceRef ref = DeviceRef{77, 1, -1}) {
    uint32_t id = 0;
    InterfacesTask* task = new InterfacesTask(&id, ctx.get(), ref, device.get());
    task->SetReloginEnabled(relogin);
    EXPECT_EQ(ctx->PostTask(task, 0), 0);
    return id;
  }

  const kit::HttpReply ok = Json(
      "{\"error_code\":0,\"network\":{\"interface_info\":["
      "{\"interface_info_1\":{\"name\":\"eth0\"}},{\"interface_info_2\":{\"name\":\"wlan0\"}}]}}");
  // The route's state outlives the responder, which goes first.
  std::mutex mutex;
  int loginsServed = 0, requestsServed = 0;
  kit::HttpReply loginReply = Json("{\"error_code\":0,\"stok\":\"S1\"}");
  kit::HttpReply beforeLogin = Json("{\"error_code\":-40209}");
  kit::HttpReply afterLogin = ok;
  FakeDeviceList list;
  std::unique_ptr<CommConfig> schema;
  kit::HttpResponder http;
  std::unique_ptr<TestRequests> device;
};

TEST_F(DeviceBases, ExpiredSessionLogsInOnceAndResends) {
  QZMESSAGE m = OneResult(Post());
  EXPECT_EQ(m.iParam0, 0);
  EXPECT_EQ(TextOf(m), "Success");
  EXPECT_EQ(list.logins.load(), 1);
  EXPECT_EQ(list.finds.load(), 1);  // the device found first is used again
  int logins = 0;
  EXPECT_EQ(Served(&logins), 2);
  EXPECT_EQ(logins, 1);
  EXPECT_EQ(InterfacesTask::responses.load(), 1);
  EXPECT_EQ(InterfacesTask::secondName, "wlan0");
  EXPECT_EQ(list.offline.load(), 0);
  EXPECT_TRUE(kit::Eventually([&] { return list.releases.load() == 1; }));
}

TEST_F(DeviceBases, RefusedTwiceReportsWithoutResponseAndMarksOffline) {
  Replies(loginReply, Json("{\"error_code\":-2500}"), Json("{\"error_code\":-2500}"));
  QZMESSAGE m = OneResult(Post());
  EXPECT_EQ(m.iParam0, -10);
  EXPECT_EQ(m.llParam, -2500);
  EXPECT_EQ(TextOf(m), "Not authorised.");
  EXPECT_EQ(Served(nullptr), 2);
  EXPECT_EQ(list.logins.load(), 1);
  EXPECT_EQ(InterfacesTask::responses.load(), 0);
  EXPECT_EQ(list.offline.load(), 1);
  EXPECT_EQ(list.offlineListType.load(), 1);
}

TEST_F(DeviceBases, NoReloginWhenItIsSwitchedOff) {
  QZMESSAGE m = OneResult(Post(0));
  EXPECT_EQ(m.iParam0, -10);
  EXPECT_EQ(m.llParam, -40209);
  EXPECT_EQ(list.logins.load(), 0);
  EXPECT_EQ(Served(nullptr), 1);
  EXPECT_EQ(InterfacesTask::responses.load(), 0);
}

TEST_F(DeviceBases, AFailedReloginReportsTheLoginsResult) {
  Replies(Json("{\"error_code\":-40401}"), beforeLogin, afterLogin);
  QZMESSAGE m = OneResult(Post());
  EXPECT_EQ(m.iParam0, -10);
  EXPECT_EQ(m.llParam, -40401);
  EXPECT_EQ(TextOf(m), "Unknown device.");
  EXPECT_EQ(Served(nullptr), 1);
  EXPECT_EQ(InterfacesTask::responses.load(), 0);
}

TEST_F(DeviceBases, AnUnknownDeviceIsNotFound) {
  for (DeviceRef ref : {DeviceRef{78, 1, -1}, DeviceRef{77, 0, -1}}) {
    QZMESSAGE m = OneResult(Post(1, ref));
    EXPECT_EQ(m.iParam0, -6);
    EXPECT_EQ(TextOf(m), "Device not found.");
  }
  EXPECT_EQ(Served(nullptr), 0);
  ctx->SetDeviceAccess(nullptr);  // no device list at all
  QZMESSAGE m = OneResult(Post());
  EXPECT_EQ(m.iParam0, -6);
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
  ASSERT_EQ(ctx->PostTask(new Rename(&a, ctx.get(), DeviceRef{77, 1, -1}), 0), 0);
  ASSERT_EQ(ctx->PostTask(new Onboard(&b, ctx.get(), DeviceRef{-1, 1, -1}), 0), 0);
  QZMESSAGE ma = OneResult(a), mb = OneResult(b);
  EXPECT_EQ(ma.iParam0, 0);
  EXPECT_TRUE(localApplied.load());
  EXPECT_EQ(mb.iParam0, -1);  // no onboarding device: a failure, not "Device not found."
  EXPECT_EQ(TextOf(mb), "Failed");
}

}  // namespace
