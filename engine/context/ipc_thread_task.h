// Base of every engine task. Its constructor draws the request id from the
// process-wide task id generator (tag 1: 0x01000000, 0x01000001, ...) and
// writes it to the caller's variable.
//
// A task ends by posting one result message (PostResult or
// PostResultFormatted) to its out queue, appout of its context when none
// was set. The result text goes to the context's error stash and the
// message carries its number; see PostResult for the fields.
//
// Cancel reports the cancellation: the threads call it for a task that is
// cancelled or dropped unrun (for instance when the engine switches to
// background mode or stops), so the caller gets a result message with code
// IPC_ERR_CANCELLED instead of silence.
#pragma once
#include <stdint.h>

#include "engine/context/ipc_result.h"
#include "vms-libs/runtime/qz_data_event.h"
#include "vms-libs/runtime/qz_thread_task.h"
#include "vms-libs/util/record_queue.h"

class IPCAPPCONTEXT;
class QZWCOMMHL;
class QZWCOMMUNICATION;

class IPCThreadTask : public QZTHREADTASK {
 public:
  static constexpr int32_t kDefaultTimeoutSeconds = 15;

  // outRequestId may be null.
  IPCThreadTask(uint32_t* outRequestId, IPCAPPCONTEXT* context);
  // Ends the task's statistics event (unless cleared) and frees its
  // parameter map.
  ~IPCThreadTask() override;

  // Sets the error code to IPC_ERR_CANCELLED and posts that result; 0 when
  // posted, -1 when there is no queue or it refused.
  int32_t Cancel() override;

  // The result message: iID the request id; iParam0 the error code;
  // iParam1 the stash number of resultText (-1 when it could not be
  // stashed); llParam the sub-code. On success (code 0) types 0, 3 and 5
  // put value in iParam1 and types 1, 3 and 4 payload in llParam. Types 2,
  // 4 and 5 carry extraText, cut at a character boundary to what the out
  // queue takes (64 bytes on appout, 511 at most), so the result is never
  // lost for a long text. 0 when the queue took it, else -1. The task
  // library's bases (handler and executor) add the session-expired check of
  // a -10 result, whose broadcast is a task of theirs.
  virtual int32_t PostResult(const char* resultText, int32_t type, int32_t value, int64_t payload,
                             const char* extraText);
  // The result text of the error code (the context's SetResultMessage with
  // the three engine text ids), then PostResult.
  virtual int32_t PostResultFormatted(int32_t successTextId, int32_t failureTextId, int32_t timeoutTextId,
                                      int32_t type, int32_t value, int64_t payload, const char* extraText);
  // Sets "cloudIP" of the parameter map when the cloud IP text is not
  // empty; 0.
  virtual int32_t AddCloudIpParam();

  // 1 (and error code IPC_ERR_TIMEOUT) when more than the time-out has passed
  // since the start on the monotonic clock; else 0.
  int32_t CheckTimeout();
  int32_t RestartTimer();
  int32_t GetTimeout() const { return iTimeout; }
  int32_t SetTimeout(int32_t seconds);
  int32_t GetRunOnExecutor() const { return iRunOnExecutor; }
  int32_t SetRunOnExecutor(int32_t flag);
  int32_t GetCommRequestId() const { return iCommRequestId; }
  int32_t ClearReportFlag();
  int32_t SetOutQueue(RecordQueue* queue);
  // The queue set with SetOutQueue, else the context's appout (null without
  // a context).
  RecordQueue* GetOutQueue() const;
  IPCAPPCONTEXT* GetContext() const { return pContext; }

  // Statistics binding. beginNew 1: begins a new event of that name for the
  // logged-in cloud user (-1 for a null or empty name) and owns it. beginNew
  // 0: adds a phase of that name to the event eventId of another task. 0.
  int32_t SetStatisticsEvent(int32_t eventId, int32_t replacePhase, const char* name, int32_t beginNew);
  // Ends the own event, or adds the phase to the other one; the result is
  // the error code (the sub-code for -10). -1 without an event, else 0. The
  // binding is dropped afterwards, so nothing is ended twice.
  int32_t EndStatisticsEvent();
  int32_t ClearStatisticsEvent();
  // Copies the peer address of a finished comm request (id > 0) into the
  // cloud IP text, freeing the comm's success record. 0.
  int32_t FetchPeerIp(QZWCOMMHL* requestObject, int32_t commRequestId);
  int32_t FetchPeerIpFromComm(QZWCOMMUNICATION* comm, int32_t commRequestId);
  // The parameter map, made on first use.
  QZDataOptionMap* StatisticsParams();

  int32_t iErrorCode = 0;
  int32_t iSubCode = 0;
  int32_t iCommRequestId = -1;
  int32_t iReloginCount = 0;  // retries of the handler bases (re-login, token refresh)
  int32_t iStatEventId = 0;
  int32_t iReplacePhase = 0;
  int32_t iOwnEvent = 1;
  uint64_t ullStartTick = 0;  // monotonic ms at construction or restart
  char acCloudIp[48] = {};
  char acPhaseName[64] = {};
  int32_t iReportFlag = 1;
  QZDataOptionMap* pStatParams = nullptr;
  int64_t llReserved = 0;
  int64_t llStartTime = 0;  // wall-clock seconds
  int32_t iRunOnExecutor = 1;
  int32_t iTimeout = kDefaultTimeoutSeconds;
  RecordQueue* pOutQueue = nullptr;
  IPCAPPCONTEXT* pContext = nullptr;
};
