// orvex-test-label: tsan
#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <string>
#include <vector>

#include "platform/plat_clock.h"
#include "tests/kit/full_match.h"
#include "tests/kit/temp_dir.h"
#include "vms-libs/runtime/qz_data_statistics_cache.h"
#include "vms-libs/runtime/qz_data_statistics_module.h"
#include "vms-libs/runtime/qz_data_upload_strategy.h"

namespace {

// Follows events from the static track calls of the statistics module into its cache, with upload
// switched off so that the records stay there to be read. The module is a singleton that outlives
// each test while the temporary folder does not, so tests that read the cache configure the module
// again first. Tests that change the filter, the memory size or the clock offset put them back at
// the end. The first test needs the state before any Configure call and must keep its place.
class QZDataModuleTest : public ::testing::Test {
 protected:
  void Configure(int32_t kind = 1) {
    // The 0 after kind keeps upload disabled, so no upload takes records away before Cached reads
    // them.
    module->Configure(QZDataCommonParams(), "uvi", folder.c_str(), kind, 0, "a", "s");
  }
  std::vector<QZDataEventRecord> Cached() {
    std::vector<QZDataEventRecord> out(256);
    // Must start at 0: FetchAll leaves the count untouched when the cache is empty, and resize
    // would then use whatever was here.
    int32_t n = 0;
    module->GetCache()->FetchAll(out.data(), 256, &n);
    out.resize(static_cast<size_t>(n));
    return out;
  }
  kit::TempDir tmp{"qzds-module-"};
  std::string folder = tmp.Path();
  QZDataStatisticsModule* module = QZDataStatisticsModule::Instance();
};

// Declared first: it needs a module that was never configured.
TEST_F(QZDataModuleTest, BeforeConfigureEventsAreDroppedAndDefaultsHold) {
  EXPECT_EQ(nullptr, module->GetCache());
  EXPECT_EQ(nullptr, module->GetStrategy());
  // An event with no cache to go to is dropped, yet the call still returns 0; callers get no error
  // for it.
  EXPECT_EQ(0, QZDataStatisticsModule::TrackCommonEvent("early", "u", "", {}));
  int32_t id = QZDataStatisticsModule::BeginEvent("early", "u");
  // Begun events are tracked even without a cache, so the first end succeeds. It uses up the id,
  // and the second end gets -1.
  EXPECT_EQ(0, QZDataStatisticsModule::EndEvent(id, 0, {}, 1));
  EXPECT_EQ(-1, QZDataStatisticsModule::EndEvent(id, 0, {}, 1));
  EXPECT_EQ(3, module->GetMaxRetries());
  EXPECT_EQ(100, module->GetMemoryCacheSize());
  EXPECT_EQ(50, module->GetUploadThreshold());
  EXPECT_EQ(180, module->GetUploadPeriodMinutes());
  EXPECT_EQ(0, module->GetUploadEnabled());
  EXPECT_FALSE(module->HasTz());
  EXPECT_EQ("", module->GetPvi());
  EXPECT_EQ(-1, module->SetMaxRetries(0));
  EXPECT_EQ(-1, module->SetUploadThreshold(-5));
  EXPECT_EQ(-1, module->SetUploadPeriodMinutes(0));
  EXPECT_EQ(-1, module->SetMemoryCacheSize(0));
  EXPECT_EQ(-1, module->SetServer(nullptr, 443));
  EXPECT_EQ(-1, module->SetServer("https://stats.test.example", 0));
  // The address has a length limit as well: 200 characters are refused, just like a null address
  // or port 0.
  EXPECT_EQ(-1, module->SetServer(std::string(200, 'h').c_str(), 443));
  Configure();
  EXPECT_NE(nullptr, module->GetCache());
  EXPECT_TRUE(Cached().empty());
}

TEST_F(QZDataModuleTest, EventsOfEveryKindReachTheCacheWithTheirClass) {
  Configure();
  QZDataStatisticsModule::TrackCommonEvent("plain", "u", "home", {{"k", "v"}});
  QZDataStatisticsModule::TrackExceptionEvent("boom", "u", "/tmp/x.dmp", {});
  int32_t id = QZDataStatisticsModule::BeginEvent("task", "u");
  QZDataStatisticsModule::TrackPhase(id, 0, "step", 12, 0, "1.2.3.4", nullptr);
  // Ending the event turns it into a single "core" record, whose ep holds the result code as ec,
  // the 30 as td and the one tracked phase in es.
  EXPECT_EQ(0, QZDataStatisticsModule::EndEvent(id, -5, {{"r", "x"}}, 30));
  int32_t cancelled = QZDataStatisticsModule::BeginEvent("gone", "u");
  QZDataStatisticsModule::CancelEvent(cancelled);
  EXPECT_EQ(-1, QZDataStatisticsModule::EndEvent(cancelled, 0, {}, 1));

  auto cached = Cached();
  // The cancelled event leaves no record, so two direct events and one ended event make three.
  ASSERT_EQ(3u, cached.size());
  EXPECT_EQ("plain", cached[0].name);
  EXPECT_EQ("common", cached[0].dty);
  EXPECT_EQ("home", cached[0].path);
  EXPECT_EQ("{\"k\":\"v\"}", cached[0].ep);
  // The top byte of sequenceId is zero for direct records, while a "core" record carries the id
  // that BeginEvent returned.
  EXPECT_EQ(0u, static_cast<uint32_t>(cached[0].sequenceId) >> 24);  // a direct record
  EXPECT_EQ("exception", cached[1].dty);
  EXPECT_EQ(module->GetPvi(), cached[1].pvi);  // the exception started a new page visit
  EXPECT_EQ("core", cached[2].dty);
  EXPECT_EQ(id, cached[2].sequenceId);
  cJSON* ep = cJSON_Parse(cached[2].ep.c_str());
  ASSERT_NE(nullptr, ep);
  EXPECT_EQ(-5, cJSON_GetObjectItem(ep, "ec")->valueint);
  EXPECT_EQ(30, cJSON_GetObjectItem(ep, "td")->valueint);
  EXPECT_EQ(1, cJSON_GetArraySize(cJSON_GetObjectItem(ep, "es")));
  cJSON_Delete(ep);
}

TEST_F(QZDataModuleTest, PageVisitIdsHaveTheirFormatAndChangeWithTime) {
  // One letter, five digits and thirteen places that may be digits or spaces make the 19
  // characters checked below.
  const char* const form = "p[0-9]{5}[ 0-9]{13}";
  module->RegeneratePvi();
  std::string first = module->GetPvi();
  EXPECT_EQ(19u, first.size());
  EXPECT_TRUE(kit::FullMatch(first, form)) << first;
  // Shifts the wall clock by about 12 seconds, so the new page visit is made at a clearly
  // different time without any waiting.
  PlatClockSetWallOffsetMs(12345);
  QZDataStatisticsModule::TrackCommonEventNewPage("page", "u", "", {});
  PlatClockSetWallOffsetMs(0);
  std::string second = module->GetPvi();
  EXPECT_TRUE(kit::FullMatch(second, form)) << second;
  EXPECT_NE(first, second);
}

TEST_F(QZDataModuleTest, AFilterKeepsOnlyTheNamedEvents) {
  module->ConfigureWithFilter(QZDataCommonParams(), "uvi", folder.c_str(), 1, 0, "a", "s", {"keep"});
  QZDataStatisticsModule::TrackCommonEvent("keep", "u", "", {});
  QZDataStatisticsModule::TrackCommonEvent("drop", "u", "", {});
  auto cached = Cached();
  ASSERT_EQ(1u, cached.size());
  EXPECT_EQ("keep", cached[0].name);
  // The module keeps its filter after this test, and later tests track events with other names.
  module->SetEventFilter({});
}

TEST_F(QZDataModuleTest, ReconfiguringOrResizingLosesNoCachedRecord) {
  Configure();
  // All seven share one name and must still count as seven records, so the name alone can't
  // identify a record.
  for (int i = 0; i < 7; ++i) QZDataStatisticsModule::TrackCommonEvent("r", "u", "", {{"i", std::to_string(i)}});
  // Seven records don't fit into a queue of three, so the change of size has to move them to the
  // database instead of cutting the queue.
  ASSERT_EQ(0, module->SetMemoryCacheSize(3));
  EXPECT_EQ(3, module->GetMemoryCacheSize());
  EXPECT_EQ(7, module->GetCache()->GetCount());
  Configure();  // the same folder: the new cache finds the old records
  EXPECT_EQ(7, module->GetCache()->GetCount());
  // The size belongs to the module and survives Configure, so the default of 100 is put back by
  // hand.
  ASSERT_EQ(0, module->SetMemoryCacheSize(100));
}

TEST_F(QZDataModuleTest, StrategyKindZeroMakesThePeriodicStrategy) {
  Configure(0);
  EXPECT_NE(nullptr, dynamic_cast<QZDataUploadStrategyCustom*>(module->GetStrategy()));
  // Configuring with kind 1 also clears the strategy left by the call before, as the null pointer
  // shows.
  Configure(1);
  EXPECT_EQ(nullptr, module->GetStrategy());
}

}  // namespace
