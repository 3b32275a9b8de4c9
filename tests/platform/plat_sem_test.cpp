/*
 * Checks the counting semaphore: the counts it may start with, its ceiling, timed waits, null
 * handles, and the call that releases one semaphore and waits on another. Release answers nonzero
 * for success and 0 for refusal, whereas the waits answer with PLAT_WAIT codes.
 */
#include <gtest/gtest.h>

#include "platform/plat_sem.h"

#include "platform/plat_winerr.h"
#include "platform/plat_result.h"

TEST(PlatSem, CreateRefusesBadCounts) {
  struct Case {
    int32_t initial, maximum;
    bool ok;
  } cases[] = {{0, 1, true}, {1, 1, true}, {0, 0x7FFFFFFF, true},
               {-1, 1, false}, {0, 0, false}, {2, 1, false}};
  for (const Case& c : cases) {
    PlatSem* s = PlatSemCreate(c.initial, c.maximum);
    EXPECT_EQ(c.ok, s != nullptr) << c.initial << "/" << c.maximum;
    // Refused cases pass null here, which close must accept.
    PlatSemClose(s);
  }
}

TEST(PlatSem, CountsUpToTheMaximumOnly) {
  PlatSem* s = PlatSemCreate(0, 2);
  ASSERT_NE(nullptr, s);
  // A timeout of 0 only polls, so an empty semaphore times out at once.
  EXPECT_EQ(PLAT_WAIT_TIMEOUT, PlatSemWait(s, 0));
  EXPECT_NE(0, PlatSemRelease(s, 1));
  EXPECT_NE(0, PlatSemRelease(s, 1));
  EXPECT_EQ(0, PlatSemRelease(s, 1));  // past the maximum: refused, not counted
  EXPECT_EQ(0, PlatSemRelease(s, 0));
  EXPECT_EQ(2, PlatSemCount(s));
  EXPECT_EQ(PLAT_WAIT_OBJECT_0, PlatSemWait(s, 0));
  // One count is left of the two, so even the endless wait returns.
  EXPECT_EQ(PLAT_WAIT_OBJECT_0, PlatSemWait(s, PLAT_SEM_INFINITE));
  EXPECT_EQ(PLAT_WAIT_TIMEOUT, PlatSemWait(s, 0));
  PlatSemClose(s);
}

TEST(PlatSem, TimedWaitEndsWithTimeOut) {
  PlatSem* s = PlatSemCreate(0, 1);
  EXPECT_EQ(PLAT_WAIT_TIMEOUT, PlatSemWait(s, 15));
  EXPECT_EQ(0, PlatSemCount(s));
  PlatSemClose(s);
}

TEST(PlatSem, NullHandleFails) {
  EXPECT_EQ(PLAT_WAIT_FAILED, PlatSemWait(nullptr, 0));
  EXPECT_EQ(0, PlatSemRelease(nullptr, 1));
  EXPECT_EQ(PLAT_WAIT_FAILED, PlatSemReleaseAndWait(nullptr, nullptr, 0));
  EXPECT_EQ(PLAT_ERR_FAILED, PlatSemCount(nullptr));
  PlatSemClose(nullptr);
}

TEST(PlatSem, ReleaseAndWaitGivesBackBeforeWaiting) {
  PlatSem* lock = PlatSemCreate(0, 1);  // held
  PlatSem* ev = PlatSemCreate(0, 10);
  // The wait times out, yet the release before it stands: lock goes from 0 to 1.
  EXPECT_EQ(PLAT_WAIT_TIMEOUT, PlatSemReleaseAndWait(lock, ev, 0));
  EXPECT_EQ(1, PlatSemCount(lock));
  // Released again while already free: refused, and no wait happens.
  PlatSemRelease(ev, 1);
  EXPECT_EQ(PLAT_WAIT_FAILED, PlatSemReleaseAndWait(lock, ev, 0));
  EXPECT_EQ(1, PlatSemCount(ev));
  // Same object in both roles.
  EXPECT_EQ(PLAT_WAIT_OBJECT_0, PlatSemReleaseAndWait(ev, ev, 0));
  // The release lifts ev from 1 to 2 and the wait takes one back, leaving 1.
  EXPECT_EQ(1, PlatSemCount(ev));
  PlatSemClose(lock);
  PlatSemClose(ev);
}
