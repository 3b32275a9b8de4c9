// The batch network configuration of several devices
// (IPCAPPDEVBATCHSETNETCONFIGTASK): each device would take the next address
// of a range, but no request of the device API carries that change, so no
// device is changed. The task sends nothing and posts one result that says
// so: a failure, with 176 / 177 / 178 for more than one device and
// 172 / 173 / 174 for one, never a success for devices that kept their
// addresses.
//
// Threads: the handler thread.
#pragma once
#include <stdint.h>

#include "engine/tasks/ipc_base_handler_task.h"

class IPCAPPDEVBATCHSETNETCONFIGTASK : public IPCBaseHandlerTask {
 public:
  IPCAPPDEVBATCHSETNETCONFIGTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, int32_t count);
  int32_t Run() override;
  int32_t ReportResult() override;

 private:
  int32_t count;
};
