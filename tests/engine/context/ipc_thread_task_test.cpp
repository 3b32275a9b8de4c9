/*
 * Checks the common part of the engine's tasks: the id drawn at construction, the default
 * settings, the timeout and the report sent on cancel. A task takes its id from a process-wide
 * generator and its start time from the platform clock, so both are shared state that the tests
 * must allow for. Cancelling sets the error code and posts a message with the task's id to the out
 * queue.
 */
#include <gtest/gtest.h>

#include "engine/context/ipc_thread_task.h"

#include "engine/context/ipc_result.h"
#include "engine/context/qz_message.h"
#include "platform/plat_clock.h"
#include "vms-libs/runtime/process_globals.h"
#include "vms-libs/util/sequence_id.h"

namespace {

// The least a task needs to be constructed; the tests do not call Run.
class PlainTask : public IPCThreadTask {
 public:
  using IPCThreadTask::IPCThreadTask;
  int32_t Run() override { return -1; }
};

TEST(IpcThreadTask, ConstructorDrawsConsecutiveTaskIds) {
  uint32_t first = 0, second = 0;
  PlainTask a(&first, nullptr);
  PlainTask b(&second, nullptr);
  PlainTask c(nullptr, nullptr);  // no out parameter
  EXPECT_EQ(first, a.uiRequestID);
  EXPECT_EQ(SequenceIdTag(first), 1u);
  // Consecutive ids hold as long as nothing else in the process draws one in between.
  EXPECT_EQ(second, first + 1);
  EXPECT_EQ(c.uiRequestID, second + 1);
  // The ids come from the process-wide task id generator.
  EXPECT_EQ(QZTaskIdGenerator()->Next(), c.uiRequestID + 1);
}

TEST(IpcThreadTask, ConstructionDefaults) {
  PlainTask t(nullptr, nullptr);
  EXPECT_EQ(t.iErrorCode, 0);
  EXPECT_EQ(t.iSubCode, 0);
  EXPECT_EQ(t.GetCommRequestId(), -1);
  EXPECT_EQ(t.GetTimeout(), 15);
  EXPECT_EQ(t.GetRunOnExecutor(), 1);
  EXPECT_EQ(t.iReportFlag, 1);
  EXPECT_EQ(t.GetOutQueue(), nullptr);  // no queue set and no context
  EXPECT_EQ(t.GetContext(), nullptr);
  EXPECT_EQ(t.iReloginCount, 0);
  EXPECT_EQ(t.iStatEventId, 0);
  EXPECT_EQ(t.EndStatisticsEvent(), -1);
  t.ClearReportFlag();
  EXPECT_EQ(t.iReportFlag, 0);
}

TEST(IpcThreadTask, TimeoutOnTheMonotonicClock) {
  struct Case {
    uint64_t advanceMs;
    int64_t wallShiftMs;
    // The limit is 15 seconds and has to be exceeded: 15000 ms is still in time, 15001 is not.
    int32_t expected;
  } cases[] = {{14000, 0, 0}, {15000, 0, 0}, {15001, 0, 1}, {0, -3600000, 0}, {0, 3600000, 0}};
  for (const Case& c : cases) {
    // Set before the task is made, because the task's time starts at construction.
    PlatClockSetManual(1);
    PlainTask t(nullptr, nullptr);
    PlatClockAdvanceMs(c.advanceMs);
    PlatClockSetWallOffsetMs(c.wallShiftMs);  // a wall clock set back or on changes nothing
    EXPECT_EQ(t.CheckTimeout(), c.expected) << c.advanceMs;
    EXPECT_EQ(t.iErrorCode, c.expected ? -2 : 0);
    // The time counts from now again, so the same clock reading that had expired is in time.
    t.RestartTimer();
    t.iErrorCode = 0;
    EXPECT_EQ(t.CheckTimeout(), 0);
    // Clock mode and offset outlive the task, so they are put back for the tests that follow.
    PlatClockSetWallOffsetMs(0);
    PlatClockSetManual(0);
  }
}

TEST(IpcThreadTask, CancelReportsToTheOutQueue) {
  RecordQueue q;
  ASSERT_EQ(RecordQueueInit(1, 1, 4, 64, &q), 0);
  uint32_t id = 0;
  PlainTask t(&id, nullptr);
  EXPECT_EQ(t.Cancel(), -1);  // nowhere to report yet
  t.SetOutQueue(&q);
  EXPECT_EQ(t.Cancel(), 0);
  EXPECT_EQ(t.iErrorCode, IPC_ERR_CANCELLED);
  QZMESSAGE m;
  QZMessageClear(&m);
  ASSERT_EQ(RecordQueueTake(&m, &q), 0);
  // The id lets the reader of the queue match the report to its task.
  EXPECT_EQ(static_cast<uint32_t>(m.iID), id);
  EXPECT_EQ(m.iParam0, -13);
  EXPECT_EQ(m.iParam1, -1);
  EXPECT_EQ(m.iLength, 0);
  RecordQueueDestroy(&q);
}

}  // namespace
