// orvex-test-label: tsan
// The device-list context inside an app context: the connect step of
// adding a cloud-list device (without a step, with a scripted one, the
// retries on the engine's clock),
// binding records to request objects, what the device tasks do with the
// records (find and hold, mark offline), and DisconnectAll while a task
// holds a record.
#include <gtest/gtest.h>
#include "engine/context/ipc_app_context.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/comm/qzwcomm.h"
#include "engine/context/ipc_result.h"
#include "engine/requests/qzwcommhlipc.h"
#include "platform/plat_clock.h"
#include "tests/engine/context/device_list_kit.h"
#include "tests/kit/eventually.h"

using dlkit::Id;
using dlkit::NewDevice;

namespace {

// A connect step that answers as told and records when it was asked (the
// engine's own step, a device login, is a task of the layer above: the
// tasks' tests run it against the stand-in device).
class AddingContext : public IPCAPPCONTEXT {
 public:
  std::atomic<bool> noStep{false};
  std::atomic<int32_t> answer{-1};
  std::atomic<int32_t> calls{0};
  std::mutex mutex;
  std::vector<uint64_t> times;

  IPCDeviceListContext::ConnectStep Step() {
    if (noStep) return nullptr;
    return [this](int32_t* outCode, IPCDEVICE* record, int32_t listType, char*, int32_t, int32_t) {
      IPCDeviceListContext* list = GetDeviceListContext();
      // The add does not hold the device-list lock while the device connects.
      EXPECT_EQ(0, list->Lock());
      if (answer == 0) record->SetListOnline(1, listType);  // what a connect marks
      list->Unlock();
      {
        std::lock_guard<std::mutex> hold(mutex);
        times.push_back(PlatClockMonotonicMs());
      }
      calls++;
      if (answer != 0 && outCode != nullptr) *outCode = -20001;
      return answer.load();
    };
  }
};

class DeviceListInContext : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx.reset(new AddingContext());
    ASSERT_EQ(0, ctx->SetupDeviceListContext(&db.sql));
    list = ctx->GetDeviceListContext();
    ASSERT_NE(nullptr, list);
  }
  void TearDown() override {
    ctx->CleanupDeviceListContext();
    EXPECT_EQ(nullptr, ctx->GetDeviceListContext());
    IPCDEVICE* none = nullptr;
    IPCDeviceId any = Id(1, IPC_LIST_CLOUD);
    EXPECT_EQ(IPC_ERR_NO_DEVICE, ctx->HoldListedDevice(&any, &none));  // no list, no device
    EXPECT_EQ(IPC_ERR, ctx->MarkListedDeviceOffline(nullptr, IPC_LIST_CLOUD));
    ctx.reset();
  }
  // Adds a list-0 device as a task would, with the given flags.
  int32_t AddCloud(int64_t deviceId, int32_t online, int32_t drop, int32_t retry, int32_t* code = nullptr) {
    IPCDEVICE* d = NewDevice(deviceId, IPC_LIST_CLOUD, online, ("cloud-" + std::to_string(deviceId)).c_str());
    IPCDeviceId id = Id(deviceId, IPC_LIST_CLOUD);
    int32_t rc = list->AddDevice(code, d, &id, 1, drop, retry, 0, 0, ctx->Step());
    IPCDEVICE::Release(d);
    return rc;
  }
  IPCDEVICE* Listed(int64_t deviceId) {
    IPCDeviceId any = Id(deviceId, IPC_LIST_ALL);
    return list->FindDevice(nullptr, &any, 1);
  }
  std::string StoredIds() { return dbkit::RawDb(db.path).One("SELECT GROUP_CONCAT(DeviceID) FROM IPCDEVICE"); }

  dbkit::OpenDb db;
  std::unique_ptr<AddingContext> ctx;
  IPCDeviceListContext* list = nullptr;
};

TEST_F(DeviceListInContext, WithoutAConnectStepNothingIsConnectedAndTheFlagsDecide) {
  ctx->noStep = true;
  // New devices: dropped, or kept with the state the caller prepared.
  EXPECT_EQ(-1, AddCloud(1, 0, 1, 0));
  EXPECT_EQ(nullptr, Listed(1));
  EXPECT_EQ(-1, AddCloud(2, 0, 0, 0));
  ASSERT_NE(nullptr, Listed(2));
  EXPECT_EQ(0, Listed(2)->GetListOnline(IPC_LIST_CLOUD));
  EXPECT_EQ("NULL", StoredIds());  // a failed connect writes nothing

  // A listed device that fails to connect: absent (drop) or offline.
  ctx->noStep = false;
  ctx->answer = 0;
  ASSERT_EQ(0, AddCloud(3, 0, 0, 0));
  ASSERT_EQ(0, AddCloud(4, 0, 0, 0));
  EXPECT_EQ(1, Listed(3)->GetListOnline(IPC_LIST_CLOUD));
  EXPECT_EQ("2,3,4", StoredIds());  // the whole list is written, the kept 2 too
  ctx->answer = -5;
  ASSERT_EQ(0, list->Lock());
  Listed(3)->SetListOnline(0, IPC_LIST_CLOUD);
  Listed(4)->SetListOnline(0, IPC_LIST_CLOUD);
  list->Unlock();
  int32_t code = 0;
  EXPECT_EQ(-5, AddCloud(3, 0, 1, 0, &code));
  EXPECT_EQ(-20001, code);
  EXPECT_EQ(-1, Listed(3)->GetListOnline(IPC_LIST_CLOUD));
  EXPECT_EQ(-5, AddCloud(4, 0, 0, 0));
  EXPECT_EQ(0, Listed(4)->GetListOnline(IPC_LIST_CLOUD));
}

TEST_F(DeviceListInContext, OnlineAndSharedDevicesNeedNoConnect) {
  EXPECT_EQ(0, AddCloud(5, 1, 1, 1));
  IPCDEVICE* shared = NewDevice(6, IPC_LIST_CLOUD, 0, "cloud-6");
  shared->GetBasicInfo()->sharedIn = 1;
  IPCDeviceId id = Id(6, IPC_LIST_CLOUD);
  EXPECT_EQ(0, list->AddDevice(nullptr, shared, &id, 0, 1, 1, 0, 0, ctx->Step()));
  IPCDEVICE::Release(shared);
  EXPECT_EQ(0, ctx->calls.load());
  EXPECT_EQ("5,6", StoredIds());
}

TEST_F(DeviceListInContext, RetriesFourTimesThreeSecondsApartOnTheEngineClock) {
  PlatClockSetManual(1);
  ctx->answer = -1;
  int32_t rc = 0;
  std::thread adder([&] { rc = AddCloud(7, 0, 1, 1); });
  for (int32_t pause = 0; pause < IPC_ADD_CONNECT_ATTEMPTS - 1; pause++) {
    // Only the clock ends a pause; it is moved to the deadline the add shows.
    ASSERT_TRUE(kit::Eventually([&] { return ctx->calls == pause + 1 && list->ConnectPauseDeadline() != 0; }));
    // Meanwhile the list is free for others.
    ASSERT_EQ(0, list->Lock());
    list->Unlock();
    PlatClockAdvanceMs(list->ConnectPauseDeadline() - PlatClockMonotonicMs());
  }
  adder.join();
  PlatClockSetManual(0);
  EXPECT_EQ(-1, rc);
  ASSERT_EQ(IPC_ADD_CONNECT_ATTEMPTS, ctx->calls.load());
  for (size_t i = 1; i < ctx->times.size(); i++) EXPECT_EQ(3000u, ctx->times[i] - ctx->times[i - 1]);
  EXPECT_EQ(nullptr, Listed(7));

  ctx->calls = 0;
  EXPECT_EQ(-1, AddCloud(8, 0, 1, 0));  // no retry: one attempt
  EXPECT_EQ(1, ctx->calls.load());
}

TEST_F(DeviceListInContext, BindNewDeviceAndRebindKeepTokenAndShare) {
  DeviceConnectInfo info{};
  info.httpPort = 0;
  info.httpsSupport = 1;
  info.kindCode = 3;  // camera display: a recorder kind, sub-type 3
  snprintf(info.ip, sizeof(info.ip), "127.0.0.1");
  snprintf(info.username, sizeof(info.username), "admin");
  snprintf(info.password, sizeof(info.password), "secret-1");
  IPCDeviceId id = Id(0x112233445566LL, IPC_LIST_LOCAL);
  IPCDEVICE* d = new IPCDEVICE();
  ASSERT_EQ(0, list->BindNewDevice(d, &info, &id));
  EXPECT_EQ(443, d->GetHttpPort());
  EXPECT_EQ(1, d->GetDeviceType());
  EXPECT_EQ(3, d->GetSubType());
  EXPECT_STREQ("11-22-33-44-55-66", d->GetMac());
  EXPECT_EQ(0, d->GetListOnline(IPC_LIST_LOCAL));
  EXPECT_EQ(nullptr, d->GetCloudComm());
  EXPECT_EQ(ctx->GetCommExecutor(), d->GetCommExecutor());
  ASSERT_NE(nullptr, d->GetComm());
  EXPECT_EQ(443, d->GetComm()->GetComm()->GetPort());

  ASSERT_EQ(0, d->GetComm()->SetToken("tok-1"));
  ASSERT_EQ(0, list->RebindDevice(d));
  char token[64] = {};
  d->GetComm()->GetToken(token);
  EXPECT_STREQ("tok-1", token);

  d->SetListOnline(1, IPC_LIST_CLOUD);
  d->SetListOnline(-1, IPC_LIST_LOCAL);
  d->GetBasicInfo()->sharedIn = 1;
  ASSERT_EQ(0, dynamic_cast<QZWCOMMHLIPC*>(d->GetComm())->SetShareInfo("share-9", 3));
  ASSERT_EQ(0, list->RebindDevice(d));
  char share[QZWCOMMHLIPC_TEXT_SIZE] = {};
  int sub = -1;
  dynamic_cast<QZWCOMMHLIPC*>(d->GetComm())->GetShareInfo(share, &sub);
  EXPECT_STREQ("share-9", share);
  EXPECT_EQ(3, sub);
  IPCDEVICE::Release(d);
}

TEST_F(DeviceListInContext, TasksFindHoldAndMarkThroughTheList) {
  ctx->answer = 0;
  ASSERT_EQ(0, AddCloud(9, 0, 0, 0));
  IPCDEVICE* found = nullptr;
  IPCDeviceId id9 = Id(9, IPC_LIST_CLOUD), idLocal = Id(9, IPC_LIST_LOCAL);
  EXPECT_EQ(IPC_ERR_NO_DEVICE, ctx->HoldListedDevice(&idLocal, &found));
  EXPECT_EQ(nullptr, found);
  ASSERT_EQ(IPC_OK, ctx->HoldListedDevice(&id9, &found));
  EXPECT_EQ(2, found->GetRefCount());
  EXPECT_EQ(IPC_OK, ctx->MarkListedDeviceOffline(found, IPC_LIST_CLOUD));
  EXPECT_EQ(0, found->GetListOnline(IPC_LIST_CLOUD));
  EXPECT_EQ(IPC_OK, ctx->MarkListedDeviceOffline(found, IPC_LIST_LOCAL));  // not listed there: stays out
  EXPECT_EQ(-1, found->GetListOnline(IPC_LIST_LOCAL));
  IPCDEVICE::Release(found);
  EXPECT_EQ(1, Listed(9)->GetRefCount());
  EXPECT_EQ(IPC_ERR, ctx->HoldOnboardDevice(&found));
  EXPECT_EQ(nullptr, found);
}

TEST_F(DeviceListInContext, DisconnectAllKeepsTheRecordATaskHolds) {
  ctx->answer = 0;
  ASSERT_EQ(0, AddCloud(10, 0, 0, 0));
  ASSERT_EQ(0, list->Lock());
  ASSERT_EQ(0, list->RebindDevice(Listed(10)));
  list->Unlock();
  std::mutex m;
  std::condition_variable cv;
  bool holding = false, release = false;
  std::thread task([&] {
    IPCDEVICE* d = nullptr;
    IPCDeviceId id = Id(10, IPC_LIST_CLOUD);
    ASSERT_EQ(IPC_OK, ctx->HoldListedDevice(&id, &d));
    std::unique_lock<std::mutex> lock(m);
    holding = true;
    cv.notify_all();
    cv.wait_for(lock, std::chrono::seconds(10), [&] { return release; });
    IPCDEVICE::Release(d);
  });
  {
    std::unique_lock<std::mutex> lock(m);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return holding; }));
  }
  ASSERT_EQ(0, list->Lock());
  Listed(10)->SetListOnline(-1, IPC_LIST_ALL);  // the device left every list
  list->Unlock();
  EXPECT_EQ(0, list->DisconnectAll());
  ASSERT_EQ(0, list->Lock());
  ASSERT_NE(nullptr, Listed(10));
  EXPECT_NE(nullptr, Listed(10)->GetComm());
  list->Unlock();
  {
    std::lock_guard<std::mutex> lock(m);
    release = true;
  }
  cv.notify_all();
  task.join();
  EXPECT_EQ(1, list->DisconnectAll());
  EXPECT_EQ(0, list->GetDeviceList()->Count());
  EXPECT_EQ("NULL", StoredIds());
}

}  // namespace
