// orvex-test-label: tsan
#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <stdio.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/kit/peers/http_responder.h"
#include "tests/kit/temp_dir.h"
#include "platform/plat_clock.h"
#include "vms-libs/runtime/process_globals.h"
#include "vms-libs/runtime/qz_data_collect_listener.h"
#include "vms-libs/runtime/qz_data_event.h"
#include "vms-libs/runtime/qz_data_event_generator.h"
#include "vms-libs/runtime/qz_data_statistics_cache.h"
#include "vms-libs/runtime/qz_data_statistics_module.h"

namespace {

// Owns a parsed tree for the length of a check and deletes it at the end, also when an assertion
// leaves the test early.
struct Json {
  explicit Json(const std::string& text) : root(cJSON_Parse(text.c_str())) {}
  explicit Json(cJSON* object) : root(object) {}
  ~Json() { cJSON_Delete(root); }
  // Walks the linked list of children, which keeps the order of the text, so tests can compare the
  // order of members and not just their presence. A null argument means the root.
  std::vector<std::string> Keys(const cJSON* object = nullptr) const {
    std::vector<std::string> keys;
    for (const cJSON* c = (object ? object : root)->child; c != nullptr; c = c->next) keys.push_back(c->string);
    return keys;
  }
  const cJSON* Get(const char* key) const { return cJSON_GetObjectItemCaseSensitive(root, key); }
  cJSON* root;
};

using Keys = std::vector<std::string>;

TEST(QZDataEventRecordTest, UsiIsTheMd5OfTheUserNameAlsoWhenEmpty) {
  QZDataEventRecord named("login", "alice", "common", "", {}, 0);
  QZDataEventRecord anonymous("login", "", "common", "", {}, 0);
  EXPECT_EQ(kit::KitMd5Hex("alice"), named.usi);
  // The well-known MD5 of empty input, written out so that this check does not lean on the kit's
  // own MD5.
  EXPECT_EQ("d41d8cd98f00b204e9800998ecf8427e", anonymous.usi);
  EXPECT_EQ(kit::KitMd5Hex(""), anonymous.usi);
}

TEST(QZDataEventRecordTest, JsonHasItsMembersInOrderAndOptionalOnesOnlyWhenSet) {
  // The last argument is the sequence id. It does not appear among the JSON members, and neither
  // do the empty path, pvi and ep.
  QZDataEventRecord bare("open", "u", "core", "", {}, 7);
  Json a(bare.ToJson());
  EXPECT_EQ((Keys{"eid", "usi", "ct", "dty"}), a.Keys());

  QZDataEventRecord full("open", "u", "common", "main/page", {{"k", "v"}, {"n", "5"}}, 0);
  full.pvi = "p0000112345";
  // Option values stay strings, so "5" keeps its quotes here and after ep is parsed below.
  EXPECT_EQ("{\"k\":\"v\",\"n\":\"5\"}", full.ep);
  Json b(full.ToJson());
  EXPECT_EQ((Keys{"eid", "usi", "ct", "dty", "path", "pvi", "ep"}), b.Keys());
  EXPECT_TRUE(cJSON_IsObject(b.Get("ep")));  // parsed, not a string
  EXPECT_STREQ("5", cJSON_GetObjectItem(b.Get("ep"), "n")->valuestring);
  EXPECT_DOUBLE_EQ(static_cast<double>(full.ct), b.Get("ct")->valuedouble);
}

TEST(QZDataEventRecordTest, EqualityCopyAndIdFollowTheirKeys) {
  QZDataEventRecord a("x", "u", "core", "", {}, 3);
  QZDataEventRecord b = a;
  b.usi = "other";  // not part of the identity
  EXPECT_TRUE(a.Equals(&b));
  EXPECT_FALSE(a != b);
  // The sequence id is part of the identity, so this one change makes the two records differ.
  b.sequenceId = 4;
  EXPECT_TRUE(a != b);

  QZDataEventPhase phase("x", 1, 0, nullptr, nullptr);
  // Comparing with or copying to an object of another type is answered with false, as is a null
  // target.
  EXPECT_FALSE(a.Equals(&phase));
  EXPECT_FALSE(a.CopyTo(&phase));
  EXPECT_FALSE(a.CopyTo(nullptr));
  QZDataEventRecord copy;
  ASSERT_TRUE(a.CopyTo(&copy));
  EXPECT_TRUE(copy.Equals(&a));
  EXPECT_EQ(a.usi, copy.usi);

  // The id is made of sequence id, name and time, so a record with sequence 3, name "x" and time
  // 1700 would give "3:x-1700".
  EXPECT_EQ("3:x-" + std::to_string(a.ct), a.CacheId());
  QZDataEventPhase early("a", 0, 0, nullptr, nullptr);
  EXPECT_TRUE(early < phase);
}

TEST(QZDataEventPhaseTest, JsonPutsClipAndExtraPairsAfterTheFixedMembers) {
  // The pairs are given as b, a and expected as a, b: they come out sorted by key.
  QZDataOptionMap extra{{"b", "2"}, {"a", "1"}};
  QZDataEventPhase phase("connect", 120, -5, "127.0.0.1", &extra);
  Json j(phase.ToJson());
  EXPECT_EQ((Keys{"sn", "dt", "ec", "clip", "a", "b"}), j.Keys());
  EXPECT_EQ(120, j.Get("dt")->valueint);
  EXPECT_EQ(-5, j.Get("ec")->valueint);
  // An empty clip is left out, just as if none had been given.
  Json bare(QZDataEventPhase("p", 1, 0, "", nullptr).ToJson());
  EXPECT_EQ((Keys{"sn", "dt", "ec"}), bare.Keys());
}

class QZDataGeneratorTest : public ::testing::Test {
 protected:
  QZDataKernelEventGenerator gen;
};

TEST_F(QZDataGeneratorTest, EndWithoutPhasesGivesTdAndEcOnlyAndOptionsAsStrings) {
  int32_t id = gen.BeginEvent("scan", "bob");
  // The top byte of an event id is 6, which marks the range its numbers are drawn from.
  EXPECT_EQ(6u, static_cast<uint32_t>(id) >> 24);
  QZDataEventRecord out;
  ASSERT_TRUE(gen.EndEvent(&out, id, -3, {}, 250));
  Json plain(out.ep);
  // es and op are missing altogether when there are no phases and no options, rather than being
  // present and empty.
  EXPECT_EQ((Keys{"td", "ec"}), plain.Keys());
  EXPECT_EQ(250, plain.Get("td")->valueint);
  EXPECT_EQ(-3, plain.Get("ec")->valueint);
  EXPECT_EQ("scan", out.name);
  EXPECT_EQ("core", out.dty);
  EXPECT_EQ(id, out.sequenceId);
  EXPECT_EQ(kit::KitMd5Hex("bob"), out.usi);

  int32_t id2 = gen.BeginEvent("scan", "");
  ASSERT_TRUE(gen.EndEvent(&out, id2, 0, {{"count", "3"}, {"mode", "fast"}}, 1));
  Json withOptions(out.ep);
  EXPECT_EQ((Keys{"td", "ec", "op"}), withOptions.Keys());
  EXPECT_STREQ("3", cJSON_GetObjectItem(withOptions.Get("op"), "count")->valuestring);
  EXPECT_EQ(0u, gen.OpenCount());
}

TEST_F(QZDataGeneratorTest, ReplacingTheSecondOfFourPhasesDropsTheLaterOnes) {
  int32_t id = gen.BeginEvent("download", "u");
  for (const char* name : {"p1", "p2", "p3", "p4"}) gen.TrackPhase(id, 0, name, 10, 0, nullptr, nullptr);
  // The second argument asks for replacement. The list p1, p2, p3, p4 is cut at the first match
  // and the new phase added, leaving p1 and the new p2 with 99 ms.
  EXPECT_EQ(0, gen.TrackPhase(id, 1, "p2", 99, 7, "c", nullptr));
  QZDataEventRecord out;
  ASSERT_TRUE(gen.EndEvent(&out, id, 0, {}, 5));
  Json j(out.ep);
  EXPECT_EQ((Keys{"td", "ec", "es"}), j.Keys());
  const cJSON* es = j.Get("es");
  ASSERT_EQ(2, cJSON_GetArraySize(es));
  EXPECT_STREQ("p1", cJSON_GetObjectItem(cJSON_GetArrayItem(es, 0), "sn")->valuestring);
  EXPECT_STREQ("p2", cJSON_GetObjectItem(cJSON_GetArrayItem(es, 1), "sn")->valuestring);
  EXPECT_EQ(99, cJSON_GetObjectItem(cJSON_GetArrayItem(es, 1), "dt")->valueint);
  EXPECT_EQ(7, cJSON_GetObjectItem(cJSON_GetArrayItem(es, 1), "ec")->valueint);

  // Without replacement, or with a name not present, the phase is appended.
  int32_t id2 = gen.BeginEvent("download", "u");
  gen.TrackPhase(id2, 0, "p1", 1, 0, nullptr, nullptr);
  gen.TrackPhase(id2, 1, "other", 1, 0, nullptr, nullptr);
  gen.TrackPhase(id2, 0, "p1", 1, 0, nullptr, nullptr);
  ASSERT_TRUE(gen.EndEvent(&out, id2, 0, {}, 5));
  // With the flag at 0 a repeated name is kept as a further entry, so the list is p1, other, p1.
  EXPECT_EQ(3, cJSON_GetArraySize(Json(out.ep).Get("es")));
}

TEST_F(QZDataGeneratorTest, CancelledAndEndedEventsAreGone) {
  int32_t id = gen.BeginEvent("a", "u");
  EXPECT_EQ(0, gen.CancelEvent(id));
  // Tracking a phase of an event that is gone also returns 0, so a caller cannot tell from the
  // result that nothing was stored.
  EXPECT_EQ(0, gen.TrackPhase(id, 0, "p", 1, 0, nullptr, nullptr));
  QZDataEventRecord out;
  EXPECT_FALSE(gen.EndEvent(&out, id, 0, {}, 1));
  EXPECT_EQ(0u, gen.OpenCount());

  int32_t id2 = gen.BeginEvent("b", "u");
  EXPECT_TRUE(gen.EndEvent(&out, id2, 0, {}, 1));
  EXPECT_FALSE(gen.EndEvent(&out, id2, 0, {}, 1));
  EXPECT_EQ(0, gen.CancelEvent(12345));  // unknown ids are fine
}

TEST_F(QZDataGeneratorTest, ReplacingTheBegunRecordMakesTheEndFailAndRemovesIt) {
  int32_t id = gen.BeginEvent("same", "u");
  // The begun record can itself be matched by its name. Replacing it puts a phase in its place,
  // and EndEvent then finds no record to complete; it fails but still removes the event.
  gen.TrackPhase(id, 1, "same", 1, 0, nullptr, nullptr);
  QZDataEventRecord out;
  EXPECT_FALSE(gen.EndEvent(&out, id, 0, {}, 1));
  EXPECT_EQ(0u, gen.OpenCount());
}

TEST_F(QZDataGeneratorTest, NegativeDurationIsMeasuredFromTheRecordsTime) {
  PlatClockSetWallOffsetMs(0);
  int32_t id = gen.BeginEvent("timed", "u");
  // Moves the wall clock 1.5 s ahead without sleeping, so the measured time is that plus the real
  // run time. The upper bound of 2500 allows one second for a slow machine.
  PlatClockSetWallOffsetMs(1500);
  QZDataEventRecord out;
  // A negative duration asks EndEvent to work it out from the record's own time.
  ASSERT_TRUE(gen.EndEvent(&out, id, 0, {}, -1));
  PlatClockSetWallOffsetMs(0);
  int td = Json(out.ep).Get("td")->valueint;
  EXPECT_GE(td, 1500);
  EXPECT_LT(td, 2500);
}

// A collector whose even steps start phases named after them.
class StepCollector : public QZKernelDataCollectListener {
 public:
  StepCollector() {
    snprintf(eventName, sizeof(eventName), "%s", "collect");
    active = 1;
  }
  int32_t Start() override {
    Begin();
    return 0;
  }
  int32_t Finish(int32_t error, const QZDataOptionMap* extra) override { return End(error, extra); }
  // Null means that the step starts no phase. The names are static because pendingPhase holds a
  // pointer to the name after this call has returned.
  const char* PhaseNameFor(int32_t step, int32_t, const QZDataOptionMap*) override {
    static const char* const kNames[] = {"s0", "s1", "s2", "s3", "s4"};
    return step % 2 == 0 && step < 5 ? kNames[step] : nullptr;
  }
  // The pair ends up in the op member of the finished event, which shows that End asks for options
  // before it closes the event.
  void FillEndOptions(QZDataOptionMap* options) override { (*options)["filled"] = "yes"; }
};

TEST(QZKernelDataCollectListenerTest, StepsBecomePhasesTimedOnTheTickClock) {
  kit::TempDir folder("qzds-event-");
  QZDataStatisticsModule* module = QZDataStatisticsModule::Instance();
  module->Configure(QZDataCommonParams(), "uvi", folder.Path().c_str(), 1, 0, "ak", "sk");
  PlatClockSetManual(1);
  QZDataKernelEventGenerator* gen = QZDataKernelEventGeneratorGet();
  // The generator is shared by the whole process, so the test compares with the count it found
  // instead of expecting 0.
  size_t openBefore = gen->OpenCount();
  StepCollector c;
  // Before Start there is no event, so Step and End both report -1.
  EXPECT_EQ(-1, c.Step(0, 0, nullptr));
  EXPECT_EQ(-1, c.End(0, nullptr));
  ASSERT_EQ(0, c.Start());
  ASSERT_NE(0, c.eventId);
  EXPECT_EQ(openBefore + 1, gen->OpenCount());
  EXPECT_EQ(0, c.Step(0, 0, nullptr));  // first: only the tick
  PlatClockAdvanceMs(40);
  EXPECT_EQ(0, c.Step(1, 0, nullptr));  // no phase for odd steps
  // The clip belongs to the phase that is closed next, here s0, and is cleared once used so that
  // s2 does not get it too.
  snprintf(c.clip, sizeof(c.clip), "%s", "clip0");
  // The error passed to a step goes to the phase being closed, not to the one it starts: s0 is
  // stored with 5.
  EXPECT_EQ(0, c.Step(2, 5, nullptr));  // closes s0 after 40 ms
  EXPECT_EQ('\0', c.clip[0]);
  PlatClockAdvanceMs(60);
  EXPECT_EQ(0, c.Step(4, 6, nullptr));  // closes s2 after 60 ms
  EXPECT_STREQ("s4", c.pendingPhase);
  int32_t id = c.eventId;
  // s4 is still pending here and is dropped, since no later step closed it. That is why the cached
  // event has two phases.
  EXPECT_EQ(0, c.End(-2, nullptr));
  EXPECT_EQ(0, c.eventId);
  EXPECT_EQ(nullptr, c.pendingPhase);
  QZDataEventRecord probe;
  EXPECT_FALSE(gen->EndEvent(&probe, id, 0, {}, 1));  // ended already
  EXPECT_EQ(openBefore, gen->OpenCount());
  PlatClockSetManual(0);

  // The finished record reached the cache with both closed phases.
  QZDataEventRecord cached[4];
  int32_t n = 0;
  ASSERT_EQ(0, module->GetCache()->FetchAll(cached, 4, &n));
  ASSERT_EQ(1, n);
  Json ep(cached[0].ep);
  EXPECT_EQ(-2, ep.Get("ec")->valueint);
  EXPECT_STREQ("yes", cJSON_GetObjectItem(ep.Get("op"), "filled")->valuestring);
  const cJSON* es = ep.Get("es");
  ASSERT_EQ(2, cJSON_GetArraySize(es));
  EXPECT_STREQ("s0", cJSON_GetObjectItem(cJSON_GetArrayItem(es, 0), "sn")->valuestring);
  EXPECT_EQ(40, cJSON_GetObjectItem(cJSON_GetArrayItem(es, 0), "dt")->valueint);
  EXPECT_EQ(5, cJSON_GetObjectItem(cJSON_GetArrayItem(es, 0), "ec")->valueint);
  EXPECT_STREQ("clip0", cJSON_GetObjectItem(cJSON_GetArrayItem(es, 0), "clip")->valuestring);
  EXPECT_STREQ("s2", cJSON_GetObjectItem(cJSON_GetArrayItem(es, 1), "sn")->valuestring);
  EXPECT_EQ(60, cJSON_GetObjectItem(cJSON_GetArrayItem(es, 1), "dt")->valueint);
}

TEST(QZKernelDataCollectListenerTest, DestroyingAnActiveCollectorCancelsItsEvent) {
  QZDataKernelEventGenerator* gen = QZDataKernelEventGeneratorGet();
  size_t before = gen->OpenCount();
  {
    StepCollector c;
    c.Start();
    EXPECT_EQ(before + 1, gen->OpenCount());
  }
  EXPECT_EQ(before, gen->OpenCount());
  StepCollector inactive;
  inactive.active = 0;
  inactive.Start();
  // active set to 0 switches off only Cancel; Start has opened an event all the same, and End
  // still closes it.
  inactive.Cancel();  // not active: stays open
  EXPECT_EQ(before + 1, gen->OpenCount());
  inactive.End(0, nullptr);
  EXPECT_EQ(before, gen->OpenCount());
}

TEST(QZDataGeneratorGlobalTest, TheProcessWideStartUpMakesTheGenerator) {
  ASSERT_NE(nullptr, &QZProcessGlobalsMakeStatistics);  // defined by the statistics unit
  QZProcessGlobalsStartup();
  // Start-up has already run, so asking for creation again must give the same generator that the
  // getter returns, not a second one with its own open events.
  QZDataKernelEventGenerator* made = QZDataKernelEventGeneratorCreateGlobal();
  EXPECT_EQ(made, QZDataKernelEventGeneratorGet());
}

}  // namespace
