/*
 * Checks how the engine reports the end of a method and what it remembers for a comm id
 * afterwards. A finished method leaves one record on its own queue or on the default one, and a
 * method that wraps another reports under the inner id instead of its own. The later tests cover
 * the table of peer addresses and success texts, which is keyed by comm id and reuses its entries
 * when full. The fixture supplies the engine, its schema and the two queues.
 */
#include <gtest/gtest.h>
#include "engine/comm/qzwcomm.h"

#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/engine/comm/comm_test_schema.h"
#include "platform/plat_clock.h"
#include "vms-libs/util/record_queue.h"

namespace {

class ResultsTest : public commtest::EngineTest {
 protected:
  // Empties the queue, so a second call sees only what was posted in between. Each record becomes
  // {id, first parameter, second parameter}; the fields that a result leaves at zero are checked
  // on the way.
  static std::vector<std::vector<int>> Drain(RecordQueue* q) {
    std::vector<std::vector<int>> all;
    RecordQueueHeader h;
    while (RecordQueueTake(&h, q) == 0) {
      EXPECT_EQ(0, h.iSubID);
      EXPECT_EQ(0, h.iLength);
      EXPECT_EQ(0, h.llParam);
      all.push_back({h.iID, h.iParam0, h.iParam1});
    }
    return all;
  }
};

TEST_F(ResultsTest, FinishPostsOnceToTheMethodsQueueOrTheDefault) {
  int a = engine_->CallMethodPlain("username", 0, &out_, "login", -1);
  int b = engine_->CallMethodPlainNoQueue("username", 0, "login", -1);
  // Without any queue nothing can be sent.
  EXPECT_EQ(-1, engine_->PostResult(b, nullptr, 0, 0));
  EXPECT_EQ(-1, engine_->SetOutQueue(nullptr));
  ASSERT_EQ(0, engine_->SetOutQueue(&default_));
  CommMethod* ma = Slot(a);
  CommMethod* mb = Slot(b);
  // The two codes land in the record in the order given: (0, -20002) for method a is expected as
  // {a, 0, -20002}.
  EXPECT_EQ(0, engine_->FinishMethod(ma, 0, -20002));
  EXPECT_EQ(0, engine_->FinishMethod(mb, -2, 0));
  EXPECT_EQ(0, engine_->FinishMethod(ma, 0, 1));  // already free: nothing more
  EXPECT_EQ(-1, engine_->FinishMethod(nullptr, 0, 0));
  std::vector<std::vector<int>> wantOut = {{a, 0, -20002}};
  std::vector<std::vector<int>> wantDefault = {{b, -2, 0}};
  EXPECT_EQ(wantOut, Drain(&out_));
  EXPECT_EQ(wantDefault, Drain(&default_));
  EXPECT_EQ(QZWCOMM_METHOD_STATUS_FINISHED, ma->iStatus);
  EXPECT_EQ(1, engine_->IsIdle());
}

TEST_F(ResultsTest, ForwardedRequestReportsUnderTheInnerCommIdOnly) {
  // The test never frees this record: it is handed to the outer method, which releases it along
  // with itself.
  CommMethod* inner = (CommMethod*)calloc(1, sizeof(CommMethod));
  inner->iCommID = QZWCOMMUNICATION::GenCommID();
  inner->outQueue = &default_;
  int innerId = inner->iCommID;
  // The engine record is megabytes: on the heap, not the test's stack.
  std::unique_ptr<QZWCOMMUNICATION> device(new QZWCOMMUNICATION());
  int outer = engine_->CallMethodWrapped(device.get(), inner, 0, "request", 0, &out_, "passthrough", -1);
  ASSERT_EQ(0, engine_->FinishMethod(Slot(outer), -5, 0));
  // The outer call was given out_, yet nothing may arrive there, or the caller would get a second
  // result under an id it does not know.
  EXPECT_TRUE(Drain(&out_).empty());
  std::vector<std::vector<int>> want = {{innerId, -5, 0}};
  EXPECT_EQ(want, Drain(&default_));
}

TEST_F(ResultsTest, PassthroughReplyReleasesTheOuterMethodSilently) {
  CommMethod* inner = (CommMethod*)calloc(1, sizeof(CommMethod));
  inner->iCommID = QZWCOMMUNICATION::GenCommID();
  inner->outQueue = &default_;
  inner->innerMethod = (CommMethod*)calloc(1, sizeof(CommMethod));  // freed with the chain
  // The engine record is megabytes: on the heap, not the test's stack.
  std::unique_ptr<QZWCOMMUNICATION> device(new QZWCOMMUNICATION());
  int outer = engine_->CallMethodWrapped(device.get(), inner, 0, "request", 0, &out_, "passthrough", -1);
  CommMethod* m = Slot(outer);
  // Takes the steps of a passthrough reply by hand: the method is claimed for a step first, then
  // post and release happen under queueMutex, and the step ends after the unlock.
  ASSERT_EQ(1, engine_->BeginMethodStep(m, outer));
  ASSERT_EQ(0, UtilMutexLock(&engine_->queueMutex));
  // Has to come before the release, because the id and queue are read from the inner method, which
  // goes away with the outer one.
  engine_->PostResult(m->innerMethod->iCommID, m->innerMethod->outQueue, 0, 0);
  engine_->ReleaseMethodLocked(m);
  UtilMutexUnlock(&engine_->queueMutex);
  engine_->EndMethodStep(m);
  EXPECT_TRUE(Drain(&out_).empty());
  EXPECT_EQ(1u, Drain(&default_).size());
  EXPECT_EQ(1, engine_->IsIdle());
  EXPECT_EQ(-1, engine_->CancelMethod(outer));
}

TEST_F(ResultsTest, PeerAddressRecordsReuseTheOldestWhenFull) {
  // The manual clock moves 1 ms after each save, so the 64 records all differ in age and the
  // oldest one is never in doubt.
  PlatClockSetManual(1);
  int first = 0;
  for (int i = 0; i < 64; ++i) {
    int id = QZWCOMMUNICATION::GenCommID();
    if (i == 0) first = id;
    engine_->SaveRequestIP(id, "127.0.0.1");
    PlatClockAdvanceMs(1);
  }
  int oldestSlot = engine_->FindResultInfoSlot(first);
  // Writing the first one again makes the second the oldest.
  engine_->SaveRequestIP(first, "127.0.0.2");
  EXPECT_EQ(oldestSlot, engine_->FindResultInfoSlot(first));
  PlatClockAdvanceMs(1);
  int extra = QZWCOMMUNICATION::GenCommID();
  engine_->SaveRequestIP(extra, "127.0.0.3");
  // The ids filled the table in order, so the second id sits one slot after the first. With the
  // first record refreshed, the second has the oldest time and gives up its slot.
  EXPECT_EQ(oldestSlot + 1, engine_->FindResultInfoSlot(extra));
  char text[512] = "x";
  char ip[48] = "x";
  EXPECT_EQ(0, engine_->GetSuccessMessage(first, text, sizeof(text), ip, sizeof(ip)));
  EXPECT_STREQ("127.0.0.2", ip);
  EXPECT_STREQ("x", text);  // no success row: the text stays as it was
}

TEST_F(ResultsTest, SuccessMessageIsTakenOnce) {
  int id = QZWCOMMUNICATION::GenCommID();
  EXPECT_EQ(-1, engine_->SaveSuccessMessage(id, config_->GetCommIdx("getConfig")));
  engine_->SaveRequestIP(id, "127.0.0.1");
  ASSERT_EQ(0, engine_->SaveSuccessMessage(id, config_->GetCommIdx("login")));
  char text[512];
  char ip[48];
  ASSERT_EQ(0, engine_->GetSuccessMessage(id, text, sizeof(text), ip, sizeof(ip)));
  EXPECT_STREQ("Signed in.", text);
  EXPECT_STREQ("127.0.0.1", ip);
  // The first read used up the record. The second one fails and also empties both buffers, so a
  // caller cannot show the earlier text again.
  EXPECT_EQ(-1, engine_->GetSuccessMessage(id, text, sizeof(text), ip, sizeof(ip)));
  EXPECT_STREQ("", text);
  EXPECT_STREQ("", ip);
  // A record taken over by another comm id does not carry the old row.
  int other = QZWCOMMUNICATION::GenCommID();
  engine_->SaveSuccessMessage(other, config_->GetCommIdx("login"));
  // As many new addresses as the table holds push out every older record, including the one that
  // belongs to other.
  for (int i = 0; i < 64; ++i) engine_->SaveRequestIP(QZWCOMMUNICATION::GenCommID(), "127.0.0.9");
  EXPECT_EQ(-1, engine_->GetSuccessMessage(other, text, sizeof(text), nullptr, 0));
}

TEST(ResultNames, CodesAndStatesHaveNamesForLogLines) {
  struct Case {
    const char* got;
    const char* want;
  } cases[] = {
      {QzwcommResultName(QZWCOMM_RESULT_OK), "ok"},
      {QzwcommResultName(QZWCOMM_RESULT_TRANSFER_DONE), "transfer done"},
      {QzwcommResultName(QZWCOMM_RESULT_TIMEOUT), "time-out"},
      {QzwcommResultName(QZWCOMM_RESULT_NETWORK), "network failure"},
      {QzwcommResultName(QZWCOMM_RESULT_CERTIFICATE), "certificate refused"},
      {QzwcommResultName(-99), "unknown"},
      {QzwcommExecuteStateName(QZWCOMM_EXECUTE_STATE_CREATE_JSON), "create"},
      {QzwcommExecuteStateName(QZWCOMM_EXECUTE_STATE_DONE), "done"},
      {QzwcommExecuteStateName(0), "none"},
  };
  // Compares the characters, not the pointers, so the names may come from any storage.
  for (const Case& c : cases) EXPECT_STREQ(c.want, c.got);
}

}  // namespace
