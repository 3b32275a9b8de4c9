// orvex-test-label: tsan
// The account's data contexts in the app context's Start and Stop: Start
// makes the friend and share lists and, on a set cache folder, the file
// cache; Stop frees them with the cloud-service cache; each set-up makes
// its context once; the log service hears of client and network changes;
// the cloud-service cache is shared by threads.
#include <gtest/gtest.h>
#include "engine/context/ipc_app_context.h"

#include <string.h>
#include <sys/stat.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/context/app_log_service_context.h"
#include "engine/context/cloud_service_context.h"
#include "engine/context/file_cache_context.h"
#include "engine/context/friend_list_context.h"
#include "engine/context/share_list_context.h"
#include "engine/requests/cloud_services/cloud_order_records.h"
#include "tests/engine/context/log_event_kit.h"
#include "tests/kit/temp_dir.h"

namespace {

// Gives each test a fresh context that is set up but not started, so a test can still choose a
// cache folder before calling Start.
class DataContexts : public ::testing::Test {
 protected:
  // Run by gtest before each test, and called again by a test that needs a new context for each of
  // its cases. The reset destroys the context held before, if there is one.
  void SetUp() override {
    ctx.reset(new IPCAPPCONTEXT());
    ASSERT_EQ(ctx->SetDataPath(data.Path().c_str()), 0);
    ASSERT_EQ(ctx->SetDefaultCloudUrl("https://127.0.0.1:9443"), 0);
  }
  // Declared before ctx, so it is destroyed after it: the data folder object outlives the context
  // that uses its path.
  kit::TempDir data{"orvex-data-ctx-"};
  std::unique_ptr<IPCAPPCONTEXT> ctx;
};

TEST_F(DataContexts, StartMakesThemAndStopFreesThem) {
  struct Case {
    bool withCache;
  } cases[] = {{true}, {false}};
  for (const Case& c : cases) {
    SetUp();
    // Both rounds share one temporary folder, so the names differ. With one name, the folder left
    // by the first round would make the stat check of the second round see a cache that this round
    // did not make.
    std::string cache = data.Path() + (c.withCache ? "/cache" : "/no-cache");
    if (c.withCache) { ASSERT_EQ(ctx->SetCachePath(cache.c_str()), 0); }
    EXPECT_EQ(ctx->GetFriendListContext(), nullptr);
    ASSERT_EQ(ctx->Start(0), 0);
    ASSERT_NE(ctx->GetFriendListContext(), nullptr);
    ASSERT_NE(ctx->GetShareListContext(), nullptr);
    EXPECT_EQ(ctx->GetFriendListContext()->GetContext(), ctx.get());
    EXPECT_EQ(ctx->GetFileCache() != nullptr, c.withCache);
    struct stat st;
    // The test never makes this folder itself, so finding it shows that setting up the file cache
    // did.
    EXPECT_EQ(stat(cache.c_str(), &st) == 0, c.withCache);
    // With no file cache there is nothing to clear, and the call answers -1 instead of 0.
    EXPECT_EQ(ctx->ClearFileCache(), c.withCache ? 0 : -1);
    // Cloud login makes the cloud-service cache; a second set-up keeps it.
    EXPECT_EQ(ctx->GetCloudServiceContext(), nullptr);
    ASSERT_EQ(ctx->SetupCloudServiceContext(), 0);
    CloudServiceContext* cloud = ctx->GetCloudServiceContext();
    ASSERT_NE(cloud, nullptr);
    EXPECT_EQ(cloud->GetContext(), ctx.get());
    // Succeeds without replacing the object, so a pointer taken earlier stays good across a
    // repeated set-up.
    ASSERT_EQ(ctx->SetupCloudServiceContext(), 0);
    EXPECT_EQ(ctx->GetCloudServiceContext(), cloud);
    // The friend list was already made by Start, so this set-up by hand is the repeated one and
    // must keep the same object.
    FriendListContext* friends = ctx->GetFriendListContext();
    ASSERT_EQ(ctx->SetupFriendListContext(), 0);
    EXPECT_EQ(ctx->GetFriendListContext(), friends);

    // From here on, cloud and friends point to freed objects. The checks below therefore ask the
    // context again and do not touch the old pointers.
    ASSERT_EQ(ctx->Stop(), 0);
    EXPECT_EQ(ctx->GetFriendListContext(), nullptr);
    EXPECT_EQ(ctx->GetShareListContext(), nullptr);
    EXPECT_EQ(ctx->GetFileCache(), nullptr);
    EXPECT_EQ(ctx->GetCloudServiceContext(), nullptr);
    ctx.reset();
  }
}

TEST_F(DataContexts, FileCacheOnAFolderThatCannotBeMade) {
  // An ordinary file stands where the parent folder should be. No folder can be made below a file,
  // whatever rights the test runs with, so the failure does not depend on the user.
  std::string blocker = data.Path() + "/file";
  FILE* f = fopen(blocker.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fclose(f);
  // Setting the path succeeds because the folder is not made at this point; the failure shows only
  // when the file cache is set up.
  ASSERT_EQ(ctx->SetCachePath((blocker + "/cache").c_str()), 0);
  EXPECT_EQ(ctx->SetupFileCacheContext(), -1);
  EXPECT_EQ(ctx->GetFileCache(), nullptr);
  // The engine starts without it.
  ASSERT_EQ(ctx->Start(0), 0);
  EXPECT_EQ(ctx->GetFileCache(), nullptr);
  ASSERT_EQ(ctx->Stop(), 0);
}

TEST_F(DataContexts, ContextsMadeWithoutAStartGoWithTheContext) {
  // Only the leak check can fail here.
  ASSERT_EQ(ctx->SetupCloudServiceContext(), 0);
  ASSERT_EQ(ctx->SetupShareListContext(), 0);
  ASSERT_EQ(ctx->SetupFriendListContext(), 0);
  ASSERT_EQ(ctx->SetupDeviceListContext(nullptr), 0);
  // Cleaning up twice in a row is allowed: the second call finds nothing and still returns 0. The
  // set-up after it makes a new cache, so one is present when the context is destroyed.
  ASSERT_EQ(ctx->CleanupCloudServiceContext(), 0);
  ASSERT_EQ(ctx->CleanupCloudServiceContext(), 0);
  ASSERT_EQ(ctx->SetupCloudServiceContext(), 0);
  // Stop is never called, so freeing the four contexts is left to the destructor.
  ctx.reset();
}

TEST_F(DataContexts, LogServiceHearsClientAndNetworkChanges) {
  // Lives on the stack of the test, so the context must not free it. It is also destroyed before
  // ctx, a fixture member, which is why the test detaches it at the end.
  IPCAppLogServiceContext log(ctx.get());
  ctx->AttachLogServiceContext(&log);
  ctx->SetClientInfo("Model X", "10.0", "19045", "Orvex", "1.2.3", "0", "GUID-1", nullptr, nullptr);
  // The name follows the type text for type 3, is dropped for wifi and none, and may be null. The
  // spelling "unknow" is the text the code gives and has to match exactly.
  struct Case {
    int32_t type;
    const char* name;
    const char* text;
  } cases[] = {{3, "Carrier", "2G Carrier"}, {2, "Carrier", "wifi"}, {1, nullptr, "unknow"}, {0, "x", "none"}};
  for (const Case& c : cases) {
    ctx->SetNetworkType(c.type, c.name);
    EXPECT_STREQ(log.GetNetworkType(), c.text) << c.type;
  }
  const IPCAppLogServiceClientInfo& info = log.GetClientInfo();
  EXPECT_STREQ(info.model, "Model X");
  // The context hands over joined texts: "Windows " goes before the version, and the category is
  // the app name, a space and the app version.
  EXPECT_STREQ(info.systemVersion, "Windows 10.0");
  EXPECT_STREQ(info.buildNumber, "19045");
  EXPECT_STREQ(info.appID, "GUID-1");
  EXPECT_STREQ(info.appCategory, "Orvex 1.2.3");
  ctx->AttachLogServiceContext(nullptr);
  EXPECT_EQ(ctx->GetLogServiceContext(), nullptr);
}

TEST(CloudServiceThreads, LockedOperationsFromSeveralThreads) {
  CloudServiceContext cloud;
  const int kThreads = 4, kRounds = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) {
    // The index is captured by value because the loop changes it while earlier threads are
    // running. The cache can be captured by reference since all threads are joined before it goes.
    threads.emplace_back([&cloud, t] {
      QZWCloudStorageEvent_s e{};
      QZWCloudServiceInfo_s info{};
      info.productId = 9999;  // unknown to the texts; no owner to ask
      for (int i = 0; i < kRounds; i++) {
        e.timestamp = i;
        // Each round passes one event with its own timestamp. The events add up instead of
        // replacing each other, hence 200 per channel at the end.
        cloud.SetEventListByTime("DEV", t, &e, 1, i, 0);
        // The second last argument is 1 at rounds 0, 50, 100 and 150. Rounds 150 to 199 are the
        // last 50 calls, which matches the state of 50 expected after the join.
        cloud.SetChannelServiceList("DEV", t, 100, &info, 1, i % 50 == 0, CLOUD_SERVICE_STORAGE);
        std::vector<QZWCloudStorageEvent_s> copy;
        // Reads the channel that the next thread writes, so readers and writers meet on the same
        // list. The result is ignored because that thread may not have stored anything yet.
        cloud.CopyEventList(&copy, "DEV", (t + 1) % kThreads);
        QZWCloudStorageEvent_s found{};
        cloud.FindEventAtTime("DEV", t, i, &found, 0);
        // Threads 0 and 2 pass the same arguments here, as do 1 and 3, so these writes compete for
        // the same state.
        cloud.SetProbationState(i, t % 2 ? CLOUD_SERVICE_VIP_PREVIEW : CLOUD_SERVICE_STORAGE);
        cloud.GetChannelServiceState("DEV", (t + 1) % kThreads, CLOUD_SERVICE_STORAGE);
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < kThreads; t++) {
    std::vector<QZWCloudStorageEvent_s> copy;
    ASSERT_EQ(cloud.CopyEventList(&copy, "DEV", t), 0);
    EXPECT_EQ(copy.size(), static_cast<size_t>(kRounds)) << t;
    EXPECT_EQ(cloud.GetChannelServiceState("DEV", t, CLOUD_SERVICE_STORAGE), 50) << t;
  }
}

// While a product's name is asked of the cloud (which may take seconds),
// other threads still reach the cache: the lock is not held over the wait.
struct LockProbe {
  CloudServiceContext* cloud;
  // Starts as false, so the test also fails if the fetcher is never called.
  bool othersGotThrough = false;
};
int32_t FetchWhileProbing(int32_t productId, QZWCloudServiceOrderItem_s* out, void* user) {
  LockProbe* probe = static_cast<LockProbe*>(user);
  // The call has to come from a second thread to show whether the lock is free. The async policy
  // forces one; a deferred task would not start during wait_for.
  std::future<int32_t> other =
      std::async(std::launch::async, [probe] { return probe->cloud->GetChannelServiceState("DEV", 0, 0); });
  probe->othersGotThrough = other.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  out->productId = productId;
  strcpy(out->productName, "Fetched plan");
  return 0;
}

TEST(CloudServiceThreads, ProductNameIsFetchedWithoutTheLock) {
  CloudServiceContext cloud;
  LockProbe probe{&cloud};
  // Must be set before the service list, since the name is asked for while the list is being
  // stored.
  cloud.SetProductFetcher(&FetchWhileProbing, &probe);
  QZWCloudServiceInfo_s info{};
  info.productId = 9999;  // the engine texts do not know it
  ASSERT_EQ(cloud.SetChannelServiceList("DEV", 0, 1, &info, 1, 1, CLOUD_SERVICE_STORAGE), 0);
  EXPECT_TRUE(probe.othersGotThrough);
  std::vector<QZWCloudServiceInfo_s> out;
  ASSERT_EQ(cloud.CopyChannelServiceList(&out, "DEV", 0, CLOUD_SERVICE_STORAGE), 0);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_STREQ(out[0].productName, "Fetched plan");
}

TEST(LogServiceThreads, ProducersRegisterAndPostWhileTheServiceSteps) {
  IPCAppLogServiceContext log(nullptr);
  log.SetLoggedIn(1);
  const int kProducers = 3, kActivities = 40;
  std::atomic<int> registered{0};
  std::atomic<bool> producing{true};
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; p++) {
    producers.emplace_back([&] {
      for (int i = 0; i < kActivities; i++) {
        int64_t id = 0;
        // A refused registration is skipped and not counted, so even one refusal makes the final
        // total fall short of 120, which is 3 producers times 40 activities.
        if (log.RegisterActivity(&id, "owner", "p2p", nullptr, 0) != 0) continue;
        registered++;
        // The send below is repeated until the queue takes the record, which relies on the stepper
        // thread to keep emptying it.
        logkit::EventRecord record = logkit::MakeEvent(id, "finish");
        while (RecordQueueSend(&record, log.GetEventQueue()) != 0) std::this_thread::yield();
        // The result is not checked: the stepper may already have handled the finish event and
        // ended the activity.
        IPCAPPLOGSERVICEACTIVITY copy{};
        log.CopyActivity(id, &copy);
      }
    });
  }
  std::thread stepper([&] {
    while (producing.load()) log.Step();
  });
  // Once the producers are done, no new activities appear and the count can only fall. The wait
  // that follows is bounded, so an activity that never ends gives a failed check and not an
  // endless loop.
  for (std::thread& th : producers) th.join();
  // Every finish of a p2p activity ends its activity (no comm: at once).
  for (int pass = 0; pass < 100000 && log.ActivityCount() > 0; pass++) std::this_thread::yield();
  // Cleared only after the wait, because the stepper has to go on handling events until then, and
  // before the join, because the stepper loop ends on this flag.
  producing = false;
  stepper.join();
  EXPECT_EQ(registered.load(), kProducers * kActivities);
  EXPECT_EQ(log.ActivityCount(), 0);
}

}  // namespace
