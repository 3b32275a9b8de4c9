// Base of every engine task. Its constructor draws the request id from the
// process-wide task id generator (tag 1: 0x01000000, 0x01000001, ...) and
// writes it to the caller's variable.
//
// Cancel reports the cancellation: the executor thread calls it for a task
// that is cancelled or dropped from its table (for instance when the engine
// switches to background mode), so the caller gets a result message with
// code kTaskCancelled instead of silence.
#pragma once
#include <stdint.h>

#include "vms-libs/runtime/qz_thread_task.h"
#include "vms-libs/util/record_queue.h"

class IPCAPPCONTEXT;

class IPCThreadTask : public QZTHREADTASK {
 public:
  static constexpr int32_t kTaskCancelled = -13;
  static constexpr int32_t kTaskTimeout = -2;
  static constexpr int32_t kDefaultTimeoutSeconds = 15;

  // outRequestId may be null.
  IPCThreadTask(uint32_t* outRequestId, IPCAPPCONTEXT* context);
  ~IPCThreadTask() override = default;

  // Sets the error code to kTaskCancelled and posts that result to the out
  // queue when one is set; returns 0 when posted, -1 otherwise.
  int32_t Cancel() override;

  // 1 (and error code kTaskTimeout) when the wall clock went backwards past
  // the start time or the time-out has passed; else 0.
  int32_t CheckTimeout();
  int32_t RestartTimer();
  int32_t GetTimeout() const { return iTimeout; }
  int32_t SetTimeout(int32_t seconds);
  int32_t GetRunOnExecutor() const { return iRunOnExecutor; }
  int32_t SetRunOnExecutor(int32_t flag);
  int32_t GetCommRequestId() const { return iCommRequestId; }
  int32_t ClearReportFlag();
  int32_t SetOutQueue(RecordQueue* queue);
  // The queue set with SetOutQueue, or null (the context's appout then).
  RecordQueue* GetOutQueue() const { return pOutQueue; }
  IPCAPPCONTEXT* GetContext() const { return pContext; }

  int32_t iErrorCode = 0;
  int32_t iSubCode = 0;
  int32_t iCommRequestId = -1;
  int32_t iStatEventId = 0;
  int32_t iReplacePhase = 0;
  int32_t iOwnEvent = 1;
  uint64_t ullStartTick = 0;  // monotonic ms at construction
  char acCloudIp[48] = {};
  char acPhaseName[64] = {};
  int32_t iReportFlag = 1;
  int64_t llReserved = 0;
  int64_t llStartTime = 0;  // wall-clock seconds
  int32_t iRunOnExecutor = 1;
  int32_t iTimeout = kDefaultTimeoutSeconds;
  RecordQueue* pOutQueue = nullptr;
  IPCAPPCONTEXT* pContext = nullptr;
};
