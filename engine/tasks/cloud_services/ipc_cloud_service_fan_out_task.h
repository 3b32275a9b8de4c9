// IPCCloudServiceFanOutTask: the base of the cloud-service tasks that send
// many requests in one pass (the fan-out base) and still renew the business
// token once, as every cloud-service task does.
//
// An answer whose code says the token has expired (the cloud-service base's
// IsBizTokenExpiry) is noted instead of kept as the batch's failure. Once
// the batch has answered, RenewOrFinish sends the token request as a step
// of its own (kRenewStep), stores the new token and sends the batch again
// from where it began (the subclass keeps its cursors for that): one
// renewal, one resend. A second expiry is the cloud's answer and ends the
// task with it. A single-request step (Send returning a comm id) meets an
// expiry the same way through NoteSingleExpiry.
//
// Threads: the executor thread only.
#pragma once
#include <stdint.h>

#include "engine/tasks/ipc_fan_out_task.h"

class IPCDEVICE;
class QZWCommHLCloudService;
struct QZMESSAGE;

class IPCCloudServiceFanOutTask : public IPCFanOutExecutorTask {
 public:
  // The step of the token request; the subclasses' own steps are below it.
  static constexpr int32_t kRenewStep = 90;

  IPCCloudServiceFanOutTask(uint32_t* outRequestId, IPCAPPCONTEXT* context);

  int32_t OnStart() override { return 0; }
  int32_t GetTokenRetryCount() const { return iTokenRetryCount; }
  // Posts task (the request functions' form): its result on internal-appout
  // when queueFlag, else on appout. PostTask's result.
  static int32_t PostByQueueFlag(IPCAPPCONTEXT* context, IPCThreadTask* task, int32_t queueFlag);

 protected:
  // The comm code and the cloud's code of a comm answer, as the step
  // machine reads a single answer (a cloud code makes IPC_ERR_SERVER).
  static void AnswerCodes(const QZMESSAGE& m, int32_t* code, int32_t* subCode);
  // Reads one comm answer of a batch: an expiry is noted (false), another
  // failure kept as the batch's first (false); true for a success.
  bool AcceptAnswer(const QZMESSAGE& m);
  // For a single-request step's OnResponse: true when the answer was an
  // expiry and the renewal is under way (the step is sent again after it).
  bool NoteSingleExpiry(int32_t resendStep);
  // After a batch: when an expiry was noted, the renewal (true; resendStep
  // follows it) or, after one renewal already, the expiry as the result
  // (false). False when no expiry was noted.
  bool RenewOrFinish(int32_t resendStep);
  // Send and OnResponse of kRenewStep; a subclass calls them for that step.
  int32_t SendRenewal();
  int32_t ReadRenewal();

  QZWCommHLCloudService* Service() const;
  // Recorders and multi-sensor cameras are asked per channel.
  static bool AskedPerChannel(const IPCDEVICE* device);

 private:
  int32_t iTokenRetryCount = 0;
  int32_t iResendStep = 0;
  bool bExpirySeen = false;
  int32_t iExpiryCode = 0;
  int32_t iExpirySubCode = 0;
};
