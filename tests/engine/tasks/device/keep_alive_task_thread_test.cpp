// orvex-test-label: tsan
// The keep-alive task on a started engine's executor thread: nothing for
// the first 1800 seconds, then one walk that asks every device online in
// the local or the direct list for its video port (one request per list);
// the context owns the task and frees it once the executor has dropped it.
#include <gtest/gtest.h>
#include "engine/context/ipc_app_context.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/context/ipc_device_list_context.h"
#include "engine/tasks/device/ipc_keep_alive_task.h"
#include "platform/plat_clock.h"
#include "tests/engine/context/device_list_kit.h"
#include "tests/kit/eventually.h"
#include "tests/kit/temp_dir.h"

namespace {

// Counts the video-port requests of the walk instead of sending them.
class KeepAliveContext : public IPCAPPCONTEXT {
 public:
  int32_t DevReqGetVideoPort(uint32_t* outId, const IPCDeviceId* id, const void* ports, int32_t count) override {
    (void)ports;
    (void)count;
    if (outId != nullptr) *outId = 0;
    std::lock_guard<std::mutex> hold(mutex);
    asked.push_back(*id);
    return IPC_OK;
  }
  std::vector<IPCDeviceId> Asked() {
    std::lock_guard<std::mutex> hold(mutex);
    return asked;
  }
  std::mutex mutex;
  std::vector<IPCDeviceId> asked;
};

class KeepAlive : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx.reset(new KeepAliveContext());
    ASSERT_EQ(ctx->SetDataPath(tmp.Path().c_str()), 0);
    uint32_t id = 0;
    ASSERT_EQ(ctx->AppReqStart(&id, 1, 0), 0);
  }
  void TearDown() override {
    PlatClockSetWallOffsetMs(0);
    uint32_t id = 0;
    if (ctx) { EXPECT_EQ(ctx->AppReqStop(&id, 1), 0); }
    ctx.reset();
  }
  // A record online in the given list types.
  void Put(int64_t deviceId, std::vector<int32_t> onlineIn) {
    IPCDeviceListContext* lists = ctx->GetDeviceListContext();
    IPCDEVICE* d = dlkit::NewDevice(deviceId, 1, -1);
    for (int32_t type : onlineIn) d->SetListOnline(1, type);
    ASSERT_EQ(lists->Lock(), 0);
    EXPECT_EQ(lists->GetDeviceList()->Append(d), 0);
    lists->Unlock();
  }
  bool PassesGoBy(uint64_t n) {
    uint64_t start = ctx->GetExecutorThread()->GetPassCount();
    return kit::Eventually([&] { return ctx->GetExecutorThread()->GetPassCount() > start + n; }, 10000);
  }

  kit::TempDir tmp{"orvex-keep-alive-"};
  std::unique_ptr<KeepAliveContext> ctx;
};

TEST_F(KeepAlive, OneWalkAfterThePeriodOneRequestPerOnlineList) {
  Put(11, {1, 2});
  Put(12, {1});
  Put(13, {});  // offline everywhere
  ASSERT_EQ(ctx->SetupKeepDevAliveTask(), 0);
  IPCThreadTask* task = ctx->GetKeepDevAliveTask();
  ASSERT_NE(task, nullptr);
  ASSERT_EQ(ctx->SetupKeepDevAliveTask(), 0);  // once per context
  EXPECT_EQ(ctx->GetKeepDevAliveTask(), task);

  ASSERT_TRUE(PassesGoBy(50));
  EXPECT_TRUE(ctx->Asked().empty());

  PlatClockSetWallOffsetMs((KeepDeviceAliveTask::kPeriodSeconds + 1) * 1000);
  ASSERT_TRUE(kit::Eventually([&] { return ctx->Asked().size() >= 3; }, 10000));
  ASSERT_TRUE(PassesGoBy(50));
  std::vector<IPCDeviceId> asked = ctx->Asked();
  ASSERT_EQ(asked.size(), 3u);  // one walk, not one per pass
  EXPECT_EQ(asked[0].llDeviceId, 11);
  EXPECT_EQ(asked[0].iListType, 1);
  EXPECT_EQ(asked[1].llDeviceId, 11);
  EXPECT_EQ(asked[1].iListType, 2);
  EXPECT_EQ(asked[2].llDeviceId, 12);
  EXPECT_EQ(asked[2].iChannel, -1);
}

TEST_F(KeepAlive, TheContextFreesTheTaskOnceTheExecutorDroppedIt) {
  ASSERT_EQ(ctx->SetupKeepDevAliveTask(), 0);
  uint32_t id = IPCAPPCONTEXT::GetTaskRequestId(ctx->GetKeepDevAliveTask());
  ASSERT_NE(id, 0u);
  // The cleanup waits for the executor's drop and frees the task (a leak
  // here fails the sanitizer's leak check).
  ASSERT_EQ(ctx->CleanupKeepDevAliveTask(), 0);
  EXPECT_EQ(ctx->GetKeepDevAliveTask(), nullptr);
  EXPECT_EQ(ctx->GetExecutorThread()->WaitTaskGone(id, 1, 0), 0);
  // A new one can be made, and the stop frees it with the executor.
  ASSERT_EQ(ctx->SetupKeepDevAliveTask(), 0);
  ASSERT_TRUE(PassesGoBy(5));
  uint32_t stop = 0;
  ASSERT_EQ(ctx->AppReqStop(&stop, 1), 0);
  EXPECT_EQ(ctx->GetKeepDevAliveTask(), nullptr);
  ctx.reset();
}

}  // namespace
