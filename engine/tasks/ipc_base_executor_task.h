// Bases of the executor tasks: work against a device, the cloud or the local
// server that runs on the context's executor thread without ever blocking.
//
// The executor thread calls Run once per pass. A task sends at most one
// request per pass through a request object, with the internal comm-out
// queue for the answer, returns, and in later passes looks for the answer
// without waiting. When it ends it posts exactly one result message.
//
// IPCBaseExecutorTask holds what every executor task shares: its state, the
// device (held until the task is gone) and list type, the send time and the
// command time-out, the step, and the answer look-up. IPCSimpleBaseExecutorTask
// is the step machine that most tasks fill with hooks: OnStart, Send (step),
// OnResponse (step), OnStop, with one device re-login when the device says
// the session is gone.
//
// Threads: Run, Cancel and every hook run on the executor thread only.
// Device records are read and written under the device-list lock (the
// context's MarkListedDeviceOffline, CheckDevice's read of the list state);
// a task holds its record by a counted reference, so a record taken out of
// its list stays valid until the task is gone.
#pragma once
#include <stdint.h>

#include "engine/context/ipc_result.h"
#include "engine/context/ipc_thread_task.h"

class IPCDEVICE;
struct QZMESSAGE;

// Where the step machine stands; changed only through SetState.
enum ExecutorTaskState : int32_t {
  EXECUTOR_TASK_FINISH = -1,          // OnStop next, then the task is dropped
  EXECUTOR_TASK_START = 0,            // OnStart next
  EXECUTOR_TASK_LOGIN = 1,            // post a device login
  EXECUTOR_TASK_WAIT_LOGIN = 2,       // look for the login's result
  EXECUTOR_TASK_BIZ_TOKEN = 3,        // ask for a business token (cloud-service tasks only)
  EXECUTOR_TASK_WAIT_BIZ_TOKEN = 4,   // look for the business token (cloud-service tasks only)
  EXECUTOR_TASK_SEND = 5,             // Send the current step
  EXECUTOR_TASK_WAIT_ANSWER = 6,      // look for the answer, then OnResponse
};

class IPCBaseExecutorTask : public IPCThreadTask {
 public:
  // The no-request value: no comm request pending, no sub-task awaited, or
  // (from Send) nothing sent this pass. Real ids are positive.
  static constexpr int32_t kNoRequest = INT32_MIN;
  static constexpr int32_t kDefaultCommandTimeoutSeconds = 15;

  // device may be null (list type -1 then); a device is held until the task
  // is deleted.
  IPCBaseExecutorTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device, int32_t listType);
  ~IPCBaseExecutorTask() override;

  // Ends the task: state finish and result -13, then one pass, so that the
  // task's OnStop posts its result.
  int32_t Cancel() override;
  // Both mark the device offline first (see MarkDeviceOffline); a -10
  // result also runs the context's session-expired check.
  int32_t PostResult(const char* resultText, int32_t type, int32_t value, int64_t payload,
                     const char* extraText) override;
  int32_t PostResultFormatted(int32_t successTextId, int32_t failureTextId, int32_t timeoutTextId, int32_t type,
                              int32_t value, int64_t payload, const char* extraText) override;
  // 0 without a device. A device no longer in its list: result -13, state
  // finish, 0. Else 1.
  virtual int32_t CheckDevice();
  // Sub-code -2500 on a device with the report flag set: offline in the
  // task's list type, under the device-list lock. 0.
  virtual int32_t MarkDeviceOffline();

  // Step -1 finishes the task; any other step is sent in the next pass.
  int32_t SetStep(int32_t step);
  int32_t GetStep() const { return iStep; }
  // The only way the state changes; logs the transition at debug level.
  // A change into a state that needs no input (start, login, business
  // token, send, finish) lets the executor run the next pass at once.
  void SetState(ExecutorTaskState next);
  ExecutorTaskState GetState() const { return eState; }
  // After Send: an id below 1 is a failed send (mapped result, finish);
  // else the given state and a new send time.
  int32_t AfterSend(int32_t commRequestId, ExecutorTaskState next);
  // The send pass of the step machines, with what the step's Send gave:
  // the answer of a request is waited for (or a failed send finishes), as
  // is a sub-task Send posted instead (its id set); kNoRequest with nothing
  // posted stays in the send state, so Send runs again in the next pass.
  void AfterSendPass(int32_t sendResult);
  // The finish pass: OnStop runs once, so that the one result goes out; -1,
  // which tells the executor the task is done.
  int32_t FinishPass();
  // Posts the task's one result; the step machines' tasks give their own.
  virtual int32_t OnStop() { return IPC_OK; }
  // 1 (result -2) when more than seconds have passed since the send time.
  int32_t CheckCommandTimeout(int32_t seconds);
  // 1 when the answer (or a failure) was taken, 0 while nothing came.
  int32_t PeekResponse(int32_t fromComm);
  int32_t SetCommandTimeout(int32_t seconds);
  int32_t GetCommandTimeout() const { return iCommandTimeout; }
  int32_t StampSendTime();
  int32_t IsDeviceOnline() const;
  IPCDEVICE* GetDevice() const { return pDevice; }
  int32_t GetListType() const { return iListType; }
  int32_t GetLoginRequestId() const { return iLoginRequestId; }

 protected:
  // The queues of answers: comm results, and results of posted sub-tasks.
  RecordQueue* CommAnswerQueue() const;
  RecordQueue* SubTaskAnswerQueue() const;
  // Takes the message of id from queue without waiting: 1 taken, 0 not
  // there, -1 the queue failed (result set, state finish, logged).
  int32_t TakeAnswer(uint32_t id, RecordQueue* queue, QZMESSAGE* message);

  int32_t iLoginRequestId = 0;
  ExecutorTaskState eState = EXECUTOR_TASK_START;
  int32_t iListType = -1;
  IPCDEVICE* pDevice = nullptr;
  uint64_t ullSendTimeMs = 0;  // monotonic, so a wall-clock change moves no deadline
  int32_t iCommandTimeout = kDefaultCommandTimeoutSeconds;
  int32_t iStep = 0;
  int32_t iStopped = 0;  // 1 once OnStop ran: the one result is out
};

class IPCSimpleBaseExecutorTask : public IPCBaseExecutorTask {
 public:
  IPCSimpleBaseExecutorTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device, int32_t listType);

  // One pass of the step machine: 0, or -1 when the task is finished.
  int32_t Run() override;

  virtual int32_t OnStart() = 0;
  // The comm request id of the step's request (>= 1), below 1 on a failed
  // builder, or kNoRequest when nothing was sent this pass.
  virtual int32_t Send(int32_t step) = 0;
  virtual int32_t OnResponse(int32_t step) = 0;
  // Posts the one result of the task.
  int32_t OnStop() override = 0;
  virtual int32_t NeedDeviceLogin() { return 0; }
  virtual int32_t CanRelogin() { return 1; }
  virtual void OnDeviceLoggedIn() {}

 protected:
  // Posts the device login sub-task (IPCAPPCONTEXT::DevReqLogin with the
  // device's stored user name and password) and waits for it in the next
  // passes; a login that was not posted ends the task there.
  int32_t RequestDeviceLogin();
  // 1 when the login's result was taken (state next, or finish on failure),
  // 0 while it has not come.
  int32_t WaitDeviceLogin(ExecutorTaskState next);

 private:
  // True when the device may be reached for a login: a local list, or a
  // cloud-list device known to be reachable on the local network.
  bool DeviceLoginPossible() const;
  void WaitAnswerPass();
};
