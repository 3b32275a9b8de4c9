// orvex-test-label: tsan
#include <gtest/gtest.h>
#include "engine/comm/qzwcomm.h"

#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/engine/comm/comm_test_schema.h"
#include "platform/plat_clock.h"
#include "platform/plat_socket.h"
#include "vms-libs/util/record_queue.h"

namespace {

class MethodQueueTest : public commtest::EngineTest {
 protected:
  MethodQueueTest() : EngineTest(1024) {}
  void SetUp() override {
    EngineTest::SetUp();
    if (!HasFatalFailure()) engine_->SetOutQueue(&default_);
  }

  // Every message in the queue as (id, code, value).
  static std::vector<std::vector<int>> Drain(RecordQueue* q) {
    std::vector<std::vector<int>> all;
    RecordQueueHeader h;
    while (RecordQueueTake(&h, q) == 0) all.push_back({h.iID, h.iParam0, h.iParam1});
    return all;
  }

  static CommMethod* NewInner(int commId, RecordQueue* q) {
    CommMethod* m = (CommMethod*)calloc(1, sizeof(CommMethod));
    m->iCommID = commId;
    m->outQueue = q;
    return m;
  }
};

TEST_F(MethodQueueTest, MethodTextGivesCommsAndEntries) {
  int id = engine_->CallMethodPlain("isDefault segmentList ( from to )", 0, &out_, "setDiscoverConfig", -1);
  ASSERT_GT(id, 0);
  CommMethod* m = Slot(id);
  ASSERT_NE(nullptr, m);
  int c = config_->GetCommIdx("setDiscoverConfig");
  EXPECT_EQ(1, m->iRequestCommNum);
  EXPECT_EQ(c, m->firstCommIdx);
  EXPECT_EQ(QZWCOMM_METHOD_STATUS_SUBMITTED, m->iStatus);
  EXPECT_EQ(QZWCOMM_EXECUTE_STATE_CREATE_JSON, m->iExecuteState);
  const CommEntryList& e = m->firstEntries;
  ASSERT_EQ(2, e.count);
  EXPECT_EQ(config_->GetKeyIdx("isDefault", c), e.key[0]);
  EXPECT_EQ(-1, e.firstSub[0]);
  int g = config_->GetGroupIdx("segmentList", c);
  EXPECT_EQ(g, e.key[1]);
  EXPECT_EQ(0, e.firstSub[1]);
  EXPECT_EQ(1, e.lastSub[1]);
  EXPECT_EQ(config_->GetGroupKeyIdx("from", g, c), e.subKeys[0]);
  EXPECT_EQ(config_->GetGroupKeyIdx("to", g, c), e.subKeys[1]);
  EXPECT_EQ(-1, e.instances[0]);

  // A group without a list takes every subkey; ":" gives instance numbers.
  int id2 = engine_->CallMethodPlain("segmentList : 3 7", 0, &out_, "setDiscoverConfig", -1);
  CommMethod* m2 = Slot(id2);
  ASSERT_NE(nullptr, m2);
  EXPECT_EQ(1, m2->entries[0].count);
  EXPECT_EQ(2, m2->entries[0].lastSub[0]);  // from, to, mode
  EXPECT_EQ(3, m2->entries[0].instances[0]);
  EXPECT_EQ(7, m2->entries[0].instances[1]);
  EXPECT_EQ(-1, m2->entries[0].instances[2]);

  // A device get (or delete) names a bare group alone, spending no field
  // room; a set of the same group lists every field.
  int getId = engine_->CallMethodTypedNoQueue(QZWCOMM_METHOD_GET, "segmentList name", 0, "getConfig", -1);
  CommMethod* get = Slot(getId);
  ASSERT_NE(nullptr, get);
  EXPECT_EQ(2, get->entries[0].count);
  EXPECT_EQ(0, get->entries[0].firstSub[0]);
  EXPECT_EQ(-1, get->entries[0].lastSub[0]);
  EXPECT_EQ(-1, get->entries[0].firstSub[1]);
  int setId = engine_->CallMethodTypedNoQueue(QZWCOMM_METHOD_SET, "segmentList", 0, "getConfig", -1);
  CommMethod* set = Slot(setId);
  ASSERT_NE(nullptr, set);
  EXPECT_EQ(1, set->entries[0].lastSub[0]);  // from, to

  // Several comms in one text, without a separate comm name.
  int id3 = engine_->CallMethodPlain("[login username password [getConfig name", 0, &out_, nullptr, -1);
  CommMethod* m3 = Slot(id3);
  ASSERT_NE(nullptr, m3);
  EXPECT_EQ(2, m3->iRequestCommNum);
  EXPECT_EQ(2, m3->entries[0].count);
  EXPECT_EQ(1, m3->entries[1].count);
  EXPECT_EQ(config_->GetCommIdx("getConfig"), m3->commIdx[1]);

  // Without any comm the method has none (its body fails to build later).
  int id4 = engine_->CallMethodPlain("username password", 0, &out_, nullptr, -1);
  ASSERT_GT(id4, 0);
  EXPECT_EQ(0, Slot(id4)->iRequestCommNum);
  EXPECT_EQ(-1, Slot(id4)->firstCommIdx);
}

TEST_F(MethodQueueTest, TextsThatDoNotParseLeaveTheSlotFree) {
  std::string manyComms;
  for (int i = 0; i < 21; ++i) manyComms += "[login ";
  struct Case {
    const char* text;
    const char* comm;
  } cases[] = {
      {"nosuchkey", "login"},
      {"segmentList ( from nosuch )", "setDiscoverConfig"},
      {"", "nosuchcomm"},
      {"[nosuchcomm name", nullptr},
      {manyComms.c_str(), nullptr},
      {"segmentList : 1 x", "setDiscoverConfig"},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(-1, engine_->CallMethodPlain(k.text, 0, &out_, k.comm, -1)) << k.text;
    EXPECT_EQ(1, engine_->IsIdle()) << k.text;
  }
  // The free slot serves the next method; nothing was posted.
  int id = engine_->CallMethodPlain("username", 0, &out_, "login", -1);
  EXPECT_EQ(id, engine_->methodQueue.methods[0].iCommID);
  EXPECT_TRUE(Drain(&out_).empty());
}

TEST_F(MethodQueueTest, CommIdsAreDrawnOrKept) {
  int a = engine_->CallMethodPlain("username", 0, &out_, "login", -1);
  int b = engine_->CallMethodPlain("username", 0, &out_, "login", 0);
  EXPECT_GT(a, 0);
  EXPECT_GT(b, a);
  EXPECT_EQ(1u, (unsigned)a >> 24);  // tag 1
  // A given id is used unchanged, also for a second method.
  EXPECT_EQ(a, engine_->CallMethodPlain("password", 0, &out_, "login", a));
  EXPECT_GT(QZWCOMMUNICATION::GenCommID(), b);
}

TEST_F(MethodQueueTest, FileMethodsTakeTheirUriAndNamedComm) {
  engine_->SetDefaultTimeout(4321);
  int id = engine_->CallMethodPostFile(QZWCOMM_METHOD_TYPE_POST_FILE, "/upload/x", nullptr, &out_, "putfile", -1);
  CommMethod* m = Slot(id);
  ASSERT_NE(nullptr, m);
  EXPECT_STREQ("/upload/x", m->uri);
  EXPECT_EQ(1, m->iRequestCommNum);
  EXPECT_EQ(config_->GetCommIdx("putfile"), m->firstCommIdx);
  EXPECT_EQ(1, m->ringFlag);
  EXPECT_EQ(4321, m->timeout);
  EXPECT_EQ(QZWCOMM_METHOD_STATUS_SUBMITTED, m->iStatus);
  // Type 1 takes the URI without any comm lookup.
  int id2 = engine_->CallMethodPostFile(QZWCOMM_METHOD_TYPE_GET_FILE, "/dl/y", nullptr, &out_, "whatever", -1);
  ASSERT_NE(nullptr, Slot(id2));
  EXPECT_STREQ("/dl/y", Slot(id2)->uri);
  EXPECT_EQ(-1, engine_->CallMethodPostFile(QZWCOMM_METHOD_TYPE_POST_FILE, "/u", nullptr, &out_, "nosuch", -1));
}

TEST_F(MethodQueueTest, MethodUrlByForwardMode) {
  engine_->SetVmsId("vms7");
  struct Case {
    int mode;
    const char* comm;
    const char* url;
    const char* want;
  } cases[] = {
      {0, "getConfig", "/api/a", "/api/a"},
      {0, "getConfig", nullptr, ""},
      {1, "getConfig", "/api/a", "/video/api/a"},
      {2, "getConfig", "/api/a", "/api/v1/vms/cloud-access/vms7/forward/api/a"},
      {2, "getConfig", nullptr, "/api/v1/vms/cloud-access/vms7/forward"},
      {1, "login", "/api/a", "/api/a"},
      {2, "login", "/api/a", "/api/a"},
  };
  for (const Case& k : cases) {
    engine_->SetUrlForwardMode(k.mode);
    int id = engine_->CallMethodUrl(0, k.url, "", 0, &out_, k.comm, -1, "share1");
    ASSERT_GT(id, 0);
    EXPECT_STREQ(k.want, Slot(id)->url) << k.mode << " " << k.comm;
    EXPECT_STREQ("share1", Slot(id)->shareId);
  }
  // A path that would be cut fails the queueing instead.
  engine_->SetUrlForwardMode(0);
  std::string longUrl(300, 'a');
  EXPECT_EQ(-1, engine_->CallMethodUrl(0, longUrl.c_str(), "", 0, &out_, "getConfig", -1, nullptr));
}

TEST_F(MethodQueueTest, SecondBlockForTheOverflowIsFreedWhenIdleAndExpired) {
  PlatClockSetManual(1);
  std::vector<int> ids;
  for (int i = 0; i < 129; ++i) ids.push_back(engine_->CallMethodPlain("username", 0, &out_, "login", -1));
  ASSERT_NE(nullptr, engine_->methodQueue.pNext);
  EXPECT_EQ(ids[128], engine_->methodQueue.pNext->methods[0].iCommID);
  PlatClockAdvanceMs(61000);
  engine_->ExpireQueues();  // still holds a method: kept, expiry pushed on
  ASSERT_NE(nullptr, engine_->methodQueue.pNext);
  for (int id : ids) EXPECT_EQ(0, engine_->CancelMethod(id));
  EXPECT_EQ(1, engine_->IsIdle());
  PlatClockAdvanceMs(59000);
  engine_->ExpireQueues();
  ASSERT_NE(nullptr, engine_->methodQueue.pNext);
  PlatClockAdvanceMs(2000);
  engine_->ExpireQueues();
  EXPECT_EQ(nullptr, engine_->methodQueue.pNext);
  int id = engine_->CallMethodPlain("username", 0, &out_, "login", -1);
  EXPECT_EQ(id, engine_->methodQueue.methods[0].iCommID);
  EXPECT_EQ(129u, Drain(&out_).size());
}

// Every request object holds a queue block: its slots are made as methods
// come, up to the block's 128, and a slot never moves once made.
TEST_F(MethodQueueTest, SlotsAreMadeAsTheQueueFillsAndNeverMove) {
  EXPECT_LT(sizeof(QZWCOMMUNICATION), 8 * sizeof(CommMethod));
  EXPECT_EQ(0, engine_->methodQueue.methods.Made());
  std::vector<int> ids;
  std::vector<CommMethod*> slots;
  for (int i = 0; i < 128; ++i) {
    ids.push_back(engine_->CallMethodPlain("username", 0, &out_, "login", -1));
    ASSERT_GT(ids.back(), 0);
    slots.push_back(Slot(ids.back()));
    ASSERT_NE(nullptr, slots.back());
    EXPECT_LE(engine_->methodQueue.methods.Made(), 2 * (i + 1)) << i;
    EXPECT_GE(engine_->methodQueue.methods.Made(), i + 1) << i;
  }
  EXPECT_EQ(128, engine_->methodQueue.methods.Made());
  EXPECT_EQ(nullptr, engine_->methodQueue.pNext);
  for (int i = 0; i < 128; ++i) {
    EXPECT_EQ(slots[i], Slot(ids[i])) << i;
    EXPECT_EQ(&engine_->methodQueue.methods[i], slots[i]) << i;
    EXPECT_EQ(ids[i], slots[i]->iCommID) << i;
    EXPECT_TRUE(engine_->methodQueue.methods.Holds(slots[i])) << i;
  }
  // The bound is the block's: the 129th lands in a second block, which
  // makes its own slots as it fills.
  const int extra = engine_->CallMethodPlain("username", 0, &out_, "login", -1);
  ASSERT_GT(extra, 0);
  ASSERT_NE(nullptr, engine_->methodQueue.pNext);
  EXPECT_EQ(1, engine_->methodQueue.pNext->methods.Made());
  EXPECT_EQ(Slot(extra), &engine_->methodQueue.pNext->methods[0]);
  EXPECT_FALSE(engine_->methodQueue.methods.Holds(Slot(extra)));
  // A slot freed in the first block is taken again before any other.
  EXPECT_EQ(0, engine_->CancelMethod(ids[77]));
  const int again = engine_->CallMethodPlain("username", 0, &out_, "login", -1);
  EXPECT_EQ(slots[77], Slot(again));
  EXPECT_EQ(128, engine_->methodQueue.methods.Made());
}

TEST_F(MethodQueueTest, BlockOfTheCurrentMethodIsKept) {
  PlatClockSetManual(1);
  std::vector<int> ids;
  for (int i = 0; i < 129; ++i) ids.push_back(engine_->CallMethodPlain("username", 0, &out_, "login", -1));
  CommMethod* last = Slot(ids[128]);
  engine_->SetCurrentMethodForTest(last);  // the executor is running it alone
  for (int id : ids) engine_->CancelMethod(id);
  PlatClockAdvanceMs(61000);
  engine_->ExpireQueues();
  ASSERT_NE(nullptr, engine_->methodQueue.pNext);
  EXPECT_EQ(0, engine_->BeginMethodStep(last, ids[128]));  // still valid memory, not runnable
  engine_->SetCurrentMethodForTest(nullptr);
  PlatClockAdvanceMs(61000);
  engine_->ExpireQueues();
  EXPECT_EQ(nullptr, engine_->methodQueue.pNext);
}

// A pass over an engine with nothing queued takes a look without the lock;
// the look must never hide a method, however the queue got empty.
TEST_F(MethodQueueTest, AnEmptiedQueueIsPassedOverUntilTheNextMethod) {
  CommMethod* claimed[4];
  PlatSocketSet r, w, e;
  EXPECT_EQ(1, engine_->IsIdle());
  EXPECT_EQ(0, engine_->ClaimRunnableMethods(claimed, 4));
  int id = engine_->CallMethodPlain("username", 0, &out_, "login", -1);
  EXPECT_EQ(0, engine_->IsIdle());
  ASSERT_EQ(1, engine_->ClaimRunnableMethods(claimed, 4));
  EXPECT_EQ(0, engine_->ClaimRunnableMethods(claimed, 4));  // in its step
  EXPECT_EQ(0, engine_->IsIdle());
  engine_->FinishMethod(claimed[0], 0, 0);
  engine_->EndMethodSteps(claimed, 1);
  EXPECT_EQ(1, engine_->IsIdle());
  EXPECT_EQ(0, engine_->ClaimRunnableMethods(claimed, 4));  // the pass that finds it empty
  PlatSocketSetZero(&r);
  PlatSocketSetZero(&w);
  PlatSocketSetZero(&e);
  EXPECT_EQ(0, engine_->FillWaitSets(&r, &w, &e));
  EXPECT_EQ(0, r.count);
  // Queued after the empty pass, and after a cancel: both are seen.
  int next = engine_->CallMethodPlain("username", 0, &out_, "login", -1);
  EXPECT_EQ(0, engine_->IsIdle());
  ASSERT_EQ(1, engine_->ClaimRunnableMethods(claimed, 4));
  EXPECT_EQ(next, claimed[0]->iCommID);
  engine_->EndMethodSteps(claimed, 1);
  EXPECT_EQ(0, engine_->CancelMethod(next));
  EXPECT_EQ(1, engine_->IsIdle());
  EXPECT_EQ(0, engine_->ClaimRunnableMethods(claimed, 4));
  int last = engine_->CallMethodPlain("username", 0, &out_, "login", -1);
  EXPECT_EQ(0, engine_->IsIdle());
  ASSERT_EQ(1, engine_->ClaimRunnableMethods(claimed, 4));
  EXPECT_EQ(last, claimed[0]->iCommID);
  engine_->EndMethodSteps(claimed, 1);
  std::vector<std::vector<int>> want = {{id, 0, 0}, {next, -3, 0}};
  EXPECT_EQ(want, Drain(&out_));
}

// The same for an engine that runs its methods one at a time: a pass after
// the queue got empty looks no further, and the next method still runs.
TEST_F(MethodQueueTest, AnEmptiedQueueRunAloneStillRunsTheNextMethod) {
  engine_->oneAtATime = 1;  // no transport set: a method that runs fails at once
  for (int round = 0; round < 3; ++round) {
    int id = engine_->CallMethodPlain("username", 0, &out_, "login", -1);
    EXPECT_EQ(0, engine_->IsIdle());
    engine_->Tick();  // taken and run: no transport, so a network failure
    engine_->Tick();  // nothing left: the pass finds the queue empty
    EXPECT_EQ(1, engine_->IsIdle());
    EXPECT_EQ(nullptr, engine_->GetSubmittedMethod());
    std::vector<std::vector<int>> want = {{id, QZWCOMM_RESULT_NETWORK, 0}};
    EXPECT_EQ(want, Drain(&out_)) << "round " << round;
  }
}

// The executor's pass tidies an engine at once, then at most every
// QZWCOMM_TIDY_PERIOD_MS: an expired block waits for the next tidying.
TEST_F(MethodQueueTest, APassTidiesAtMostEveryTidyPeriod) {
  PlatClockSetManual(1);
  std::vector<int> ids;
  for (int i = 0; i < 129; ++i) ids.push_back(engine_->CallMethodPlain("username", 0, &out_, "login", -1));
  for (int id : ids) ASSERT_EQ(0, engine_->CancelMethod(id));
  PlatClockAdvanceMs(60000 - 50);
  engine_->Tick();  // the first tidying: the block is not expired yet
  ASSERT_NE(nullptr, engine_->methodQueue.pNext);
  PlatClockAdvanceMs(QZWCOMM_TIDY_PERIOD_MS - 40);  // expired, but tidied too lately
  engine_->Tick();
  ASSERT_NE(nullptr, engine_->methodQueue.pNext);
  PlatClockAdvanceMs(40);
  engine_->Tick();
  EXPECT_EQ(nullptr, engine_->methodQueue.pNext);
  EXPECT_EQ(129u, Drain(&out_).size());
}

TEST_F(MethodQueueTest, CancelPostsOnceUnderTheRightIds) {
  int id = engine_->CallMethodPlain("username", 0, &out_, "login", -1);
  EXPECT_EQ(0, engine_->CancelMethod(id));
  EXPECT_EQ(-1, engine_->CancelMethod(id));
  EXPECT_EQ(-1, engine_->CancelMethod(12345));
  EXPECT_EQ(-1, engine_->CancelMethod(-1));
  std::vector<std::vector<int>> want = {{id, -3, 0}};
  EXPECT_EQ(want, Drain(&out_));

  // A forwarded request: -3 under the inner ids, innermost first; the outer
  // comm id gets nothing. The records are freed by the engine.
  RecordQueue innerQ;
  ASSERT_EQ(0, RecordQueueInit(1, 0, 16, 0, &innerQ));
  CommMethod* inner = NewInner(QZWCOMMUNICATION::GenCommID(), &innerQ);
  CommMethod* innermost = NewInner(QZWCOMMUNICATION::GenCommID(), &innerQ);
  CommMethod* bottom = NewInner(QZWCOMMUNICATION::GenCommID(), nullptr);
  inner->innerMethod = innermost;
  innermost->innerMethod = bottom;
  const int innerId = inner->iCommID, innermostId = innermost->iCommID, bottomId = bottom->iCommID;
  std::unique_ptr<QZWCOMMUNICATION> other(new QZWCOMMUNICATION());  // megabytes: not on the stack
  int outer = engine_->CallMethodWrapped(other.get(), inner, 0, "request", 0, &out_, "passthrough", -1);
  ASSERT_GT(outer, 0);
  EXPECT_EQ(0, engine_->CancelMethod(outer));
  EXPECT_TRUE(Drain(&out_).empty());
  // A record without a queue reports to the engine's default queue.
  std::vector<std::vector<int>> dflt = {{bottomId, -3, 0}};
  EXPECT_EQ(dflt, Drain(&default_));
  std::vector<std::vector<int>> chain = {{innermostId, -3, 0}, {innerId, -3, 0}};
  EXPECT_EQ(chain, Drain(&innerQ));
  RecordQueueDestroy(&innerQ);
}

TEST_F(MethodQueueTest, CancelDuringAStepLeavesTheReleaseToTheExecutor) {
  int id = engine_->CallMethodPlain("username", 0, &out_, "login", -1);
  CommMethod* m = Slot(id);
  ASSERT_EQ(1, engine_->BeginMethodStep(m, id));
  EXPECT_EQ(0, engine_->BeginMethodStep(m, id));  // already claimed
  EXPECT_EQ(0, engine_->CancelMethod(id));
  std::vector<std::vector<int>> want = {{id, -3, 0}};
  EXPECT_EQ(want, Drain(&out_));
  // The step is still running: its slot is not handed out again ...
  int next = engine_->CallMethodPlain("username", 0, &out_, "login", -1);
  EXPECT_NE(m, Slot(next));
  // ... and finishing it posts no second result.
  EXPECT_EQ(0, engine_->FinishMethod(m, 0, 0));
  engine_->EndMethodStep(m);
  EXPECT_TRUE(Drain(&out_).empty());
  EXPECT_LT(m->iCommID, 0);
  EXPECT_EQ(0, m->iStepping);
}

TEST_F(MethodQueueTest, CancelledCurrentMethodIsNotSteppedAgain) {
  engine_->oneAtATime = 1;
  int id = engine_->CallMethodPlain("username", 0, &out_, "login", -1);
  CommMethod* current = engine_->GetSubmittedMethod();
  ASSERT_EQ(Slot(id), current);
  EXPECT_EQ(id, engine_->GetCurrentCommIdForTest());
  EXPECT_EQ(0, engine_->CancelMethod(id));
  // The slot is reused by a new method before the executor looks again.
  int next = engine_->CallMethodPlain("password", 0, &out_, "login", -1);
  ASSERT_EQ(current, Slot(next));
  EXPECT_EQ(0, engine_->BeginMethodStep(current, engine_->GetCurrentCommIdForTest()));
  std::vector<std::vector<int>> want = {{id, -3, 0}};
  EXPECT_EQ(want, Drain(&out_));
}

TEST_F(MethodQueueTest, PassthroughCancelDropsOnlyTheEngineReference) {
  std::unique_ptr<QZWCOMMUNICATION> inner(new QZWCOMMUNICATION());  // megabytes: not on the stack
  CommMethod* rec = NewInner(QZWCOMMUNICATION::GenCommID(), &out_);
  int outer = engine_->CallMethodWrappedQueue(inner.get(), rec, "request", 0, &out_, "passthrough", -1);
  EXPECT_EQ(0, engine_->CancelPassthroughMethod(nullptr));
  EXPECT_EQ(0, engine_->CancelPassthroughMethod(inner.get()));
  CommMethod* m = Slot(outer);
  ASSERT_NE(nullptr, m);
  EXPECT_EQ(nullptr, m->innerEngine);
  EXPECT_EQ(rec, m->innerMethod);
  EXPECT_EQ(QZWCOMM_METHOD_STATUS_SUBMITTED, m->iStatus);
  // Its result still goes to the inner method.
  int innerId = rec->iCommID;
  engine_->FinishMethod(m, -5, 0);
  std::vector<std::vector<int>> want = {{innerId, -5, 0}};
  EXPECT_EQ(want, Drain(&out_));
}

TEST_F(MethodQueueTest, RequestThreadsAndTheExecutorShareTheQueue) {
  std::mutex mu;
  std::map<int, int> posted;  // comm id -> results seen
  std::atomic<bool> stop{false};
  std::thread executor([&] {
    CommMethod* claimed[256];
    while (!stop.load()) {
      int n = engine_->ClaimRunnableMethods(claimed, 256);
      for (int i = 0; i < n; ++i) engine_->FinishMethod(claimed[i], 0, 7);
      engine_->EndMethodSteps(claimed, n);
      engine_->ExpireQueues();
    }
  });
  std::vector<std::thread> requesters;
  std::vector<std::vector<int>> ids(3);
  for (int t = 0; t < 3; ++t) {
    requesters.emplace_back([&, t] {
      for (int i = 0; i < 300; ++i) {
        int id = engine_->CallMethodPlain("username", 0, &out_, "login", -1);
        ids[t].push_back(id);
        if (i % 2 == 0) engine_->CancelMethod(id);
      }
    });
  }
  for (auto& r : requesters) r.join();
  while (engine_->IsIdle() == 0) std::this_thread::yield();
  stop.store(true);
  executor.join();
  RecordQueueHeader h;
  while (RecordQueueTake(&h, &out_) == 0) {
    std::lock_guard<std::mutex> g(mu);
    posted[h.iID]++;
    EXPECT_TRUE(h.iParam0 == -3 || (h.iParam0 == 0 && h.iParam1 == 7));
  }
  size_t total = 0;
  for (auto& v : ids) {
    for (int id : v) {
      EXPECT_EQ(1, posted[id]) << id;
      ++total;
    }
  }
  EXPECT_EQ(900u, total);
}

}  // namespace
