// Bases of the tasks that run on the handler thread. The thread calls Run
// once; Run may block, so a handler task sends one request (at most a
// few), waits for the reply on internal-commout (15 s each wait), stores
// what it learnt and reports exactly one result message.
//
// IPCBaseHandlerTask: the root (CheckPrecondition, ReportResult with the
// generic texts 537, 538, 540). The cloud bases fix the Run algorithm of
// the cloud account, order and cloud-service tasks; the find-password base
// that of the password-recovery tasks (with its one "timespan" resend).
// A concrete task supplies Send (queue one request, return its comm id,
// below 1 for nothing queued) and OnResponse (read the reply of the comm
// id; also called after a failed wait by the cloud command bases).
#pragma once
#include <stdint.h>

#include "engine/context/engine_messages.h"
#include "engine/context/ipc_thread_task.h"
#include "engine/context/qz_message.h"

#define IPC_HANDLER_WAIT_MS 15000

class IPCBaseHandlerTask : public IPCThreadTask {
 public:
  using IPCThreadTask::IPCThreadTask;

  // 0 to go on; a non-zero error code stops the task before anything is sent.
  virtual int32_t CheckPrecondition() { return 0; }
  // The result with texts 537 / 538 / 540, type -1, value -1, payload -1.
  virtual int32_t ReportResult();
  // A -10 result first runs the context's session-expired check (a cloud
  // login that is no longer valid posts one broadcast), then posts.
  int32_t PostResult(const char* resultText, int32_t type, int32_t value, int64_t payload,
                     const char* extraText) override;

 protected:
  // Waits for commId's result on internal-commout: the error code and the
  // sub-code of the task become the mapped result. The wait every base uses;
  // it sleeps on the context's comm-result bell, looking again at least
  // every kCommResultRecheckMs.
  static constexpr int32_t kCommResultRecheckMs = 1;
  int32_t WaitForComm(int32_t commId);
  QZMESSAGE reply{};
};

class IPCBaseCloudCommandTask : public IPCBaseHandlerTask {
 public:
  using IPCBaseHandlerTask::IPCBaseHandlerTask;
  // CheckPrecondition, Send, wait, OnResponse whatever the wait gave,
  // ReportResult.
  int32_t Run() override;
  virtual int32_t Send() = 0;
  virtual int32_t OnResponse() = 0;
};

class IPCBaseCloudOrderCommandTask : public IPCBaseCloudCommandTask {
 public:
  using IPCBaseCloudCommandTask::IPCBaseCloudCommandTask;
  // Code -10 takes its text from the cloud-order object's error table.
  int32_t PostResultFormatted(int32_t successTextId, int32_t failureTextId, int32_t timeoutTextId, int32_t type,
                              int32_t value, int64_t payload, const char* extraText) override;
};

class IPCBaseCloudServiceCommandTask : public IPCBaseHandlerTask {
 public:
  using IPCBaseHandlerTask::IPCBaseHandlerTask;
  // As the cloud command base, but a -10 with sub-code -81700 or -82400
  // (expired business token) refreshes the token once and resends once.
  int32_t Run() override;
  virtual int32_t Send() = 0;
  virtual int32_t OnResponse() = 0;

  static constexpr int32_t kBizTokenExpired = -81700;
  static constexpr int32_t kBizTokenInvalid = -82400;
};

class IPCBASEFINDPASSWORDTASK : public IPCBaseHandlerTask {
 public:
  using IPCBaseHandlerTask::IPCBaseHandlerTask;
  // Send carries timeStamp; a reply with sub-code -5 gives the server's
  // "timespan", with which the request is sent once more.
  int32_t Run() override;
  virtual int32_t Send() = 0;

  char timeStamp[16] = {};

 protected:
  // Copies the reply's "timespan" of commId (find-password object) into
  // timeStamp; 0, or negative when there is none.
  int32_t ReadTimespan(int32_t commId);
};
