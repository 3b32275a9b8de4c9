// IPCAppAutoStartServiceTask: starts the cloud-storage probation service of
// one channel when it was never used, then reads the channel's service.
//
// Steps: kCheckProbation (when the check-first flag is set) asks whether
// the channel's probation was used and stores the answer as the device's
// probation state; kOpenProbation opens it when the answer was 0 (never
// used); kServiceInfo reads the channel's service into the cloud-service
// context. A device that is not in the cloud list or not of cloud-storage
// version 2 finishes the task with result 0 and no request. A failed
// request or answer sends the same step again, at most kSendsPerStep times
// a step, then the last failure is the result. An expired business token
// is renewed once by the base.
//
// Result (appout): kind 4, payload 1 when the probation service was asked
// to open (else 0), text the address of the cloud that answered last.
//
// Threads: the executor thread; the device is read under the device-list
// lock and not kept.
#pragma once
#include <stdint.h>

#include "engine/tasks/cloud_services/ipc_cloud_service_executor_task.h"

class IPCAppAutoStartServiceTask : public IPCCloudServiceBaseExecutorTask {
 public:
  enum Step : int32_t { kCheckProbation = 11, kOpenProbation = 12, kServiceInfo = 13 };
  static constexpr int32_t kSendsPerStep = 3;

  // A negative channel is asked as 0.
  IPCAppAutoStartServiceTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const char* cloudDeviceId,
                             int32_t channel, int32_t checkFirst);
  int32_t OnStart() override;
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnStop() override;

  int32_t GetOpened() const { return iOpened; }

 private:
  // Whether the device is a cloud-storage version 2 device of the cloud
  // list; its kind is kept for the probation request.
  bool FindDevice();
  // The step after an answer read as success, or -1.
  int32_t ReadAnswer(int32_t step);

  int32_t iCheckFirst = 0;
  int32_t iOpened = 0;
  int32_t iSendCount = 0;
  bool bFound = false;
  int32_t iSubType = 0;
};
