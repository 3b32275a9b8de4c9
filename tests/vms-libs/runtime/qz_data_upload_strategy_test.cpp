// orvex-test-label: tsan
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/plat_clock.h"
#include "tests/kit/eventually.h"
#include "tests/kit/temp_dir.h"
#include "vms-libs/runtime/qz_data_statistics_module.h"
#include "vms-libs/runtime/qz_data_statistics_net_service.h"
#include "vms-libs/runtime/qz_data_upload_strategy.h"
#include "vms-libs/util/util_time.h"

namespace {

bool WaitFor(const std::function<bool()>& done) { return kit::Eventually(done, 5000); }

class QZDataStrategyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    module = QZDataStatisticsModule::Instance();
    // No strategy of the module's own and no upload: only the one under test.
    module->Configure(QZDataCommonParams(), "uvi", folder.c_str(), 1, 0, "a", "s");
    // Later checks rest on this count: 120 records make the 3 batches expected below, and a
    // threshold of 121 is one more than is cached.
    for (int i = 0; i < 120; ++i) QZDataStatisticsModule::TrackCommonEvent("e", "u", "", {});
  }
  void TearDown() override {
    // The clock settings are shared by the whole process, so they are put back here, which also
    // runs when an ASSERT ended the test early.
    PlatClockSetWallOffsetMs(0);
    PlatClockSetManual(0);
  }
  kit::TempDir tmp{"qzds-strategy-"};
  std::string folder = tmp.Path();
  QZDataStatisticsModule* module = nullptr;
  // As a fixture member it outlives the strategies, which are locals of the tests and are given
  // its address.
  QZDataStatisticsNetService service;  // no thread: scheduling is observed
};

TEST_F(QZDataStrategyTest, TheFirstPassUploadsAtOnceAndTheEndIsPrompt) {
  auto started = std::chrono::steady_clock::now();
  {
    QZDataUploadStrategyCustom strategy(&service);
    ASSERT_TRUE(WaitFor([&] { return strategy.lastUploadTime.load() != 0; }));
    // The pass stamps its time before it schedules: wait for the batches too.
    EXPECT_TRUE(WaitFor([&] { return service.PendingBatches() == 3; }));  // 120 records
    EXPECT_LE(std::abs(strategy.lastUploadTime.load() - GetTimeSeconds()), 2);
  }  // its 180-minute wait ends with it
  // The strategy was destroyed at the closing brace, so the time measured includes its destructor:
  // had that sat out the wait, this would take hours.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
}

TEST_F(QZDataStrategyTest, AnEventUploadsOnceTheCacheReachesTheThreshold) {
  QZDataUploadStrategyCustom strategy(&service);
  ASSERT_TRUE(WaitFor([&] { return strategy.lastUploadTime.load() != 0; }));
  // This must follow the wait above, or the first pass could overwrite the 0 with its own stamp.
  // From here a nonzero time means that OnEvent uploaded; its return value is 0 either way.
  strategy.lastUploadTime = 0;
  ASSERT_EQ(0, module->SetUploadThreshold(121));
  EXPECT_EQ(0, strategy.OnEvent());
  EXPECT_EQ(0, strategy.lastUploadTime.load());
  QZDataStatisticsModule::TrackCommonEvent("e", "u", "", {});  // 121 cached
  EXPECT_EQ(0, strategy.OnEvent());
  EXPECT_NE(0, strategy.lastUploadTime.load());
  module->SetUploadThreshold(50);
}

TEST_F(QZDataStrategyTest, ThePeriodicPassComesAfterAPeriodOnTheClock) {
  PlatClockSetManual(1);
  ASSERT_EQ(0, module->SetUploadPeriodMinutes(1));
  QZDataUploadStrategyCustom strategy(&service);
  // The first pass uploads, then the thread waits out the period on the clock.
  ASSERT_TRUE(WaitFor([&] { return strategy.lastUploadTime.load() != 0 && strategy.WaitDeadlineMs() != 0; }));
  int64_t first = strategy.lastUploadTime.load();
  EXPECT_EQ(PlatClockMonotonicMs() + 60000, strategy.WaitDeadlineMs());
  EXPECT_EQ(first, strategy.lastUploadTime.load());
  // The wall clock moves first. Advancing the monotonic clock releases the waiting thread, which
  // must already find the later wall time when it stamps. 61000 ms is one second past the
  // one-minute period, so the stamp is at least first + 60.
  PlatClockSetWallOffsetMs(61000);
  PlatClockAdvanceMs(61000);
  ASSERT_TRUE(WaitFor([&] { return strategy.lastUploadTime.load() >= first + 60; }));
  // The module is a singleton and keeps its settings between tests, so the one-minute period must
  // not stay behind.
  module->SetUploadPeriodMinutes(180);
}

TEST(QZDataStrategyBaseTest, UploadNowNeedsANetService) {
  QZDataUploadStrategyCustom strategy(nullptr);
  EXPECT_EQ(-1, strategy.UploadNow());
  // The time marks an attempt, not a success: it is set although the call above returned -1.
  EXPECT_NE(0, strategy.lastUploadTime.load());
}

}  // namespace
