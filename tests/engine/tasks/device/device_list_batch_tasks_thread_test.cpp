// orvex-test-label: tsan
// The device list batch tasks end to end through the started app context,
// with its real threads: the devices of another region refreshed from the
// stand-in cloud (those without their server's address skipped); the
// firmware walk over 45 devices in batches of 20 whose checks take most of
// their own lifetime; an update over no present device, and one whose
// device does not answer its connect; a batch's first
// failing sub-result as its code; and a cancelled update that ends its
// connects with it and leaves none of their results behind.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string.h>

#include <string>
#include <vector>

#include "engine/context/ipc_worker_threads.h"
#include "engine/tasks/device/ipc_device_list_batch_tasks.h"
#include "engine/tasks/ipc_fan_out_task.h"
#include "tests/engine/tasks/cloud_devices/cloud_device_tasks_kit.h"

namespace {

using devtaskkit::CloudDeviceTasks;
using devtaskkit::CloudId;
using devtaskkit::kShopMac;

// A sub-task of the firmware walk: it answers 0 once 14 s of the engine's
// clock have passed since it was made, within its own 15 s lifetime.
class SlowCheck : public IPCSimpleBaseExecutorTask {
 public:
  SlowCheck(uint32_t* outId, IPCAPPCONTEXT* context)
      : IPCSimpleBaseExecutorTask(outId, context, nullptr, -1), made(PlatClockMonotonicMs()) {}
  int32_t OnStart() override { return 0; }
  int32_t Send(int32_t) override {
    if (PlatClockMonotonicMs() - made >= 14000) SetStep(-1);
    return kNoRequest;
  }
  int32_t OnResponse(int32_t) override { return SetStep(-1); }
  int32_t OnStop() override { return PostResult("", -1, 0, 0, nullptr); }

 private:
  uint64_t made;
};

// A fan-out whose slots wait for ids the test names and whose answers the
// test posts: the rule that keeps the batch's first failing code.
class ScriptedFanOut : public IPCFanOutExecutorTask {
 public:
  ScriptedFanOut(uint32_t* outId, IPCAPPCONTEXT* context, std::vector<int32_t> ids)
      : IPCFanOutExecutorTask(outId, context, kSubTaskResults), waitFor(std::move(ids)) {}
  int32_t OnStart() override { return 0; }
  int32_t Send(int32_t) override {
    for (int32_t id : waitFor) AddSlot(id, nullptr);
    return BeginWait();
  }
  int32_t OnResponse(int32_t) override {
    int32_t left = PollSlots([&](size_t, const QZMESSAGE& m) { KeepFirstFailure(m.iParam0, 0); });
    if (left > 0) return 0;
    ApplyFirstFailure();
    return SetStep(-1);
  }
  int32_t OnFinish() override { return PostResult("", -1, 0, 0, nullptr); }

 private:
  std::vector<int32_t> waitFor;
};

TEST_F(CloudDeviceTasks, DevicesOfAnotherRegionAreRefreshedFromTheCloudThoseWithoutAServerSkipped) {
  ASSERT_EQ(Login(loginkit::kUser, loginkit::kPassword, 0).iParam0, 0);
  ASSERT_EQ(LoadCloudList().iParam0, 0);
  // A second device of another region, but without its server's address.
  AddListed(779, IPC_LIST_CLOUD, 1, CloudId(779));
  IPCDeviceListContext* lists = ctx->GetDeviceListContext();
  ASSERT_EQ(lists->Lock(), 0);
  int32_t other = 0;
  for (int32_t i = 0; i < lists->GetDeviceList()->Count(); ++i) {
    IPCDEVICE* d = lists->GetDeviceList()->Get(i);
    if (d->GetDeviceID() == 779) d->SetIsSameRegion(0);
    if (d->GetIsSameRegion() == 0 && d->GetAppServerUrl()[0] != '\0') ++other;
    if (d->GetDeviceID() == kShopMac) d->SetAlias("stale");
  }
  lists->Unlock();
  ASSERT_EQ(other, 1);
  uint32_t id = 0;
  ASSERT_EQ(ctx->DevReqUpdateDeviceListForNotSameRegion(&id, IPC_LIST_CLOUD), 0);
  QZMESSAGE m;
  ASSERT_TRUE(TakeResult(id, &m));
  EXPECT_EQ(m.iParam0, 0);
  std::vector<kit::CloudRequest> infos = RequestsOf("getDeviceInfo");
  ASSERT_EQ(infos.size(), 1u);
  EXPECT_EQ(infos[0].BodyValue("params.deviceId"), "8000000000000000000000000000000000000002");
  EXPECT_EQ(Look(kShopMac).alias, "Shop");
}

TEST_F(CloudDeviceTasks, FirmwareCheckOf45DevicesIn20s_EachBatchWaitingForItsSlowChecks) {
  for (int i = 0; i < 45; ++i) AddListed(2000 + i, IPC_LIST_LOCAL, 1);
  AddListed(3000, IPC_LIST_LOCAL, 0);  // offline: not checked
  std::atomic<int> started{0};
  PlatClockSetManual(1);
  uint32_t id = 0;
  IPCAppCheckFirmwareUpgradeForAllDevice* task = new IPCAppCheckFirmwareUpgradeForAllDevice(
      &id, ctx.get(), IPC_LIST_LOCAL, [&](uint32_t* out, IPCDEVICE*, int32_t) {
        IPCThreadTask* check = new SlowCheck(out, ctx.get());
        check->SetOutQueue(ctx->GetAppOutQueue(1));
        int32_t r = ctx->PostTask(check, 1);
        ++started;  // counted once its clock reading is taken
        return r;
      });
  task->SetOutQueue(ctx->GetAppOutQueue(1));
  ASSERT_EQ(ctx->PostTask(task, 1), 0);
  // Each batch's checks answer 14 s after they start: three batches run
  // 42 s, well past the default 15 s lifetime of the walk.
  for (int expected : {20, 40, 45}) {
    ASSERT_TRUE(kit::Eventually([&] { return started.load() == expected; }, 20000)) << started.load();
    PlatClockAdvanceMs(14000);
  }
  QZMESSAGE m;
  ASSERT_TRUE(TakeResult(id, &m));
  EXPECT_EQ(m.iParam0, 0);
  EXPECT_EQ(started.load(), 45);
  EXPECT_TRUE(kit::Eventually([&] { return Broadcasts(14) == 1; }));
}

TEST_F(CloudDeviceTasks, AnUpdateOverNoPresentDeviceReportsCountZero) {
  AddListed(4000, IPC_LIST_CLOUD, 1);  // present in another list only
  uint32_t id = 0;
  ASSERT_EQ(ctx->DevReqUpdateDeviceList(&id, IPC_LIST_LOCAL, 0), 0);
  QZMESSAGE m;
  ASSERT_TRUE(TakeResult(id, &m));
  EXPECT_EQ(m.iParam0, 0);
  EXPECT_STREQ(m.acText, "0");
  EXPECT_EQ(ctx->DevReqUpdateDeviceList(&id, 7, 0), IPC_ERR_ARGUMENT);
}

// A loopback port that takes connections and never answers.
class SilentPort {
 public:
  SilentPort() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof(a);
    if (fd_ >= 0 && bind(fd_, (sockaddr*)&a, n) == 0 && listen(fd_, 16) == 0 && getsockname(fd_, (sockaddr*)&a, &n) == 0) {
      port_ = ntohs(a.sin_port);
    }
  }
  ~SilentPort() {
    if (fd_ >= 0) close(fd_);
  }
  int Port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST_F(CloudDeviceTasks, AnUpdateConnectsEachDevice_AnUnreachableOneFailsIt) {
  // A loopback port with nobody behind it: the connect is refused.
  int closedPort = 0;
  {
    SilentPort gone;
    closedPort = gone.Port();
  }
  ASSERT_GT(closedPort, 0);
  AddListed(6100, IPC_LIST_LOCAL, 1);
  IPCDeviceListContext* lists = ctx->GetDeviceListContext();
  ASSERT_EQ(lists->Lock(), 0);
  IPCDEVICE* d = lists->GetDeviceList()->Get(0);
  d->SetIP("127.0.0.1");
  d->SetHttpPort(closedPort);
  d->SetUsername("admin");
  lists->RebindDevice(d);
  lists->Unlock();
  uint32_t id = 0;
  ASSERT_EQ(ctx->DevReqUpdateDeviceList(&id, IPC_LIST_LOCAL, 0), 0);
  QZMESSAGE m;
  ASSERT_TRUE(TakeResult(id, &m));
  // The device was counted and really asked: it did not answer, so the
  // update is no success.
  EXPECT_NE(m.iParam0, 0);
  EXPECT_STREQ(m.acText, "1");
}

TEST_F(CloudDeviceTasks, ABatchReportsItsFirstFailingCodeNeverTheirCombination) {
  struct Case {
    std::vector<int32_t> codes;
    int32_t expected;
  } const cases[] = {
      {{0, IPC_ERR_TIMEOUT, IPC_ERR_NETWORK}, IPC_ERR_TIMEOUT},  // -2 | -15 would read -1
      {{IPC_ERR_SERVER, IPC_ERR_TIMEOUT}, IPC_ERR_SERVER},       // -10 | -2 would read -2
      {{0, 0}, 0},
  };
  // The batch reports on a queue of its own, so that internal-appout holds
  // only the sub-results the test posts.
  RecordQueue results;
  ASSERT_EQ(0, RecordQueueInit(1, 1, 8, 64, &results));
  int32_t next = 0x7A000001;
  for (const Case& c : cases) {
    std::vector<int32_t> ids;
    for (size_t i = 0; i < c.codes.size(); ++i) ids.push_back(next++);
    uint32_t id = 0;
    ScriptedFanOut* task = new ScriptedFanOut(&id, ctx.get(), ids);
    task->SetOutQueue(&results);
    ASSERT_EQ(ctx->PostTask(task, 1), 0);
    // In order, each after the task has started waiting for it.
    for (size_t i = 0; i < ids.size(); ++i) {
      QZMESSAGE r;
      QZMessageClear(&r);
      r.iID = ids[i];
      r.iParam0 = c.codes[i];
      ASSERT_EQ(QZMessageSend(&r, ctx->GetAppOutQueue(1)), 0);
      ASSERT_TRUE(kit::Eventually([&] { return RecordQueueCount(ctx->GetAppOutQueue(1)) == 0; }, 10000));
    }
    QZMESSAGE m;
    ASSERT_TRUE(kit::Eventually([&] { return IPCUtils::WaitForResult(id, 0, &m, &results) == 0; }, 10000));
    EXPECT_EQ(m.iParam0, c.expected);
  }
  RecordQueueDestroy(&results);
}

TEST_F(CloudDeviceTasks, ACancelledUpdateEndsItsConnectsAndDropsTheirResults) {
  SilentPort silent;
  ASSERT_GT(silent.Port(), 0);
  IPCDeviceListContext* lists = ctx->GetDeviceListContext();
  for (int i = 0; i < 2; ++i) {
    AddListed(6000 + i, IPC_LIST_LOCAL, 1);
    ASSERT_EQ(lists->Lock(), 0);
    IPCDEVICE* d = lists->GetDeviceList()->Get(i);
    d->SetIP("127.0.0.1");
    d->SetHttpPort(silent.Port());
    d->SetUsername("admin");
    lists->RebindDevice(d);
    lists->Unlock();
  }
  IPCEXECUTORTHREAD* executor = ctx->GetExecutorThread();
  auto running = [&] {
    int n = 0;
    if (executor->LockTasks() != 0) return -1;
    QZTHREADTASK** table = executor->GetTaskTable();
    for (int32_t s = 0; s < executor->GetSlotCount(); ++s) n += table[s] != nullptr ? 1 : 0;
    executor->UnlockTasks();
    return n;
  };
  int idle = running();
  uint32_t id = 0;
  ASSERT_EQ(ctx->DevReqUpdateDeviceList(&id, IPC_LIST_LOCAL, 0), 0);
  // Both connects run: two login tasks beside the update.
  ASSERT_TRUE(kit::Eventually([&] { return running() == idle + 3; }, 10000)) << running();
  ASSERT_EQ(ctx->CancelExecutorTask(id), 0);
  QZMESSAGE m;
  ASSERT_TRUE(TakeResult(id, &m));
  EXPECT_EQ(m.iParam0, IPC_ERR_CANCELLED);
  // The connects ended with it and nothing of theirs waits on
  // internal-appout.
  EXPECT_TRUE(kit::Eventually([&] { return running() == idle; }, 10000)) << running();
  EXPECT_EQ(RecordQueueCount(ctx->GetAppOutQueue(1)), 0);
}

}  // namespace
