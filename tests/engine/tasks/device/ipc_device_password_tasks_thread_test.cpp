// orvex-test-label: tsan
// The activation and password-status tasks driven pass by pass on the test
// thread, with a scripted device wire and the comm results put on a started
// context's internal queue: what is sent (the password sealed only), what
// the record keeps after each answer (a refused password is not kept; the
// has-password mark moves only on a code that was read), and the key
// looked up again under the lock (a device that left its list ends the
// task with -13), with exactly one result each time.
#include <gtest/gtest.h>
#include "engine/context/ipc_device_list_context.h"

#include "engine/tasks/device/ipc_device_password_tasks.h"

#include <string>
#include <vector>

#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_device.h"
#include "engine/context/qz_message.h"
#include "engine/device/ipc_device.h"
#include "tests/engine/tasks/device/device_login_wire_kit.h"
#include "tests/engine/tasks/engine_test_kit.h"
#include "vms-libs/util/rsa_crypt.h"

namespace {

using loginkit::ScriptWire;

const int64_t kId = 52;

class PasswordTasksTest : public taskkit::StartedEngine {
 protected:
  void SetUp() override {
    StartedEngine::SetUp();
    ASSERT_EQ(0, RecordQueueInit(1, 1, 8, 64, &results_));
    schema_ = taskkit::DeviceSchema();
    keys_ = loginkit::MakeKeyPair();
    ASSERT_EQ(0, IPCUtils::SetDevicePublicKey(0, keys_.publicPem.c_str()));
    device_ = new IPCDEVICE();
    device_->SetDeviceID(kId);
    device_->SetListOnline(1, IPC_LIST_LOCAL);
    device_->SetPassword("before");
    device_->GetSettings()->hasPassword = 7;  // neither answer
    device_->SetComm(new taskkit::TestRequests(schema_.get(), 1, 0x20002), 1);
    IPCDeviceListContext* list = ctx->GetDeviceListContext();
    ASSERT_EQ(0, list->Lock());
    ASSERT_EQ(0, list->GetDeviceList()->Append(IPCDEVICE::Retain(device_)));
    list->Unlock();
  }
  void TearDown() override {
    IPCUtils::SetDevicePublicKey(0, nullptr);
    IPCDEVICE::Release(device_);
    RecordQueueDestroy(&results_);
    StartedEngine::TearDown();
  }
  template <typename T>
  T* Own(T* t) {
    t->SetOutQueue(&results_);
    return t;
  }
  // Runs passes until the task ends; the one result it posted.
  QZMESSAGE RunToResult(IPCSimpleBaseExecutorTask* t) {
    for (int i = 0; i < 50 && t->Run() >= 0; ++i) {
    }
    QZMESSAGE m;
    QZMessageClear(&m);
    EXPECT_EQ(1, RecordQueueCount(&results_));
    EXPECT_EQ(0, RecordQueueTake(&m, &results_));
    return m;
  }
  template <typename F>
  auto Locked(F read) {
    IPCDeviceListContext* list = ctx->GetDeviceListContext();
    EXPECT_EQ(0, list->Lock());
    auto v = read();
    list->Unlock();
    return v;
  }

  RecordQueue results_{};
  std::unique_ptr<CommConfig> schema_;
  loginkit::PemKeyPair keys_;
  IPCDEVICE* device_ = nullptr;
  ScriptWire wire_;
};

TEST_F(PasswordTasksTest, AnActivationSealsThePasswordAndKeepsItOnlyWhenTaken) {
  struct Case {
    int32_t code, peer;  // the device's answer
    int32_t want;
    std::string kept;
  } cases[] = {{0, 0, IPC_OK, "New-pass-1"}, {0, -40210, IPC_ERR_SERVER, "before"}, {-5, 0, IPC_ERR_NETWORK, "before"}};
  for (const Case& c : cases) {
    wire_ = ScriptWire();
    Locked([&] {
      device_->SetPassword("before");
      return 0;
    });
    uint32_t id = 0;
    auto* t = Own(new IPCAPPDEVICEACTIVATETASK(&id, ctx.get(), device_, IPC_LIST_LOCAL, &wire_));
    t->SetTexts("admin", "New-pass-1", "owner@example.test");
    t->Run();
    ASSERT_EQ(1u, wire_.calls.size());
    const loginkit::Call& sent = wire_.calls[0];
    EXPECT_EQ("set-password", sent.what);
    EXPECT_EQ(DEVICE_ROUTE_DIRECT, sent.route.viaCloud);
    char plain[RSA_PLAIN_MAX + 1] = {};
    int32_t n = RsaPrivateDecrypt(keys_.privatePem.c_str(), sent.cipher.c_str(), (int32_t)sent.cipher.size(), plain);
    EXPECT_EQ("New-pass-1", std::string(plain, n > 0 ? (size_t)n : 0));
    Answer(sent.id, c.code, c.peer);
    QZMESSAGE m = RunToResult(t);
    EXPECT_EQ(c.want, m.iParam0) << c.code << " " << c.peer;
    EXPECT_EQ(c.kept, Locked([&] { return std::string(device_->GetPassword()); })) << c.code << " " << c.peer;
    delete t;
  }
}

TEST_F(PasswordTasksTest, WithoutADeviceKeyNothingIsSent) {
  IPCUtils::SetDevicePublicKey(0, nullptr);
  uint32_t id = 0;
  auto* t = Own(new IPCAPPDEVICEACTIVATETASK(&id, ctx.get(), device_, IPC_LIST_LOCAL, &wire_));
  t->SetTexts("admin", "New-pass-1", "owner@example.test");
  QZMESSAGE m = RunToResult(t);
  EXPECT_EQ(IPC_ERR, m.iParam0);
  EXPECT_TRUE(wire_.calls.empty());
  EXPECT_EQ("before", Locked([&] { return std::string(device_->GetPassword()); }));
  delete t;
}

TEST_F(PasswordTasksTest, TheHasPasswordMarkMovesOnlyOnACodeThatWasRead) {
  struct Case {
    int32_t code, peer;    // the answer
    bool present;          // data.code in the reply
    int32_t status;        // its value
    int32_t markAfter;     // 7: untouched
  } cases[] = {
      {0, 0, true, -40405, 0},  {0, 0, true, 0, 1},     {0, -40106, true, -40106, 1},
      {0, 0, false, 0, 7},      // a reply without the code says nothing
      {-2, 0, true, -40405, 7},  // no answer in time
      {-5, 0, true, -40405, 7},  // no connection
  };
  for (const Case& c : cases) {
    wire_ = ScriptWire();
    wire_.statusPresent = c.present;
    wire_.statusCode = c.status;
    Locked([&] { return device_->GetSettings()->hasPassword = 7; });
    uint32_t id = 0;
    auto* t = Own(new IPCAPPDEVICEGETPWDSTATUSTASK(&id, ctx.get(), device_, IPC_LIST_LOCAL, &wire_));
    t->Run();
    ASSERT_EQ(1u, wire_.calls.size());
    EXPECT_EQ("status", wire_.calls[0].what);
    Answer(wire_.calls[0].id, c.code, c.peer);
    RunToResult(t);
    EXPECT_EQ(c.markAfter, Locked([&] { return device_->GetSettings()->hasPassword; }))
        << c.code << " " << c.peer << " " << c.present << " " << c.status;
    delete t;
  }
}

TEST_F(PasswordTasksTest, ADeviceThatLeftItsListEndsTheTaskCancelled) {
  uint32_t id = 0;
  auto* t = Own(new IPCAPPDEVICEGETPWDSTATUSTASK(&id, ctx.get(), device_, IPC_LIST_LOCAL, &wire_));
  t->Run();
  ASSERT_EQ(1u, wire_.calls.size());
  Locked([&] {
    device_->SetListOnline(-1, IPC_LIST_LOCAL);
    return 0;
  });
  Answer(wire_.calls[0].id, 0, 0);
  QZMESSAGE m = RunToResult(t);
  EXPECT_EQ(IPC_ERR_CANCELLED, m.iParam0);
  EXPECT_EQ(7, Locked([&] { return device_->GetSettings()->hasPassword; }));
  delete t;
}

}  // namespace
