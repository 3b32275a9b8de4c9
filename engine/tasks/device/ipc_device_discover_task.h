// The LAN discovery task. The device-list context does not refresh its LAN
// table from a discovery (what it would refresh it from is not settled), so
// the task reports that failure as it is: 439 "Failed to find device.",
// never a success for a search that found nothing new.
//
// Threads: the handler thread (Run).
#pragma once
#include <stdint.h>

#include "engine/tasks/ipc_base_handler_task.h"

#define IPC_DISCOVERY_SCOPE_BYTES 48  // the local IPv4 address text and room

class IPCAPPDEVDISCOVERTASK : public IPCBaseHandlerTask {
 public:
  static constexpr int32_t kSuccessText = 438;
  static constexpr int32_t kFailureText = 439;
  static constexpr int32_t kTimeoutText = 440;

  using IPCBaseHandlerTask::IPCBaseHandlerTask;
  int32_t Run() override;

  char scope[IPC_DISCOVERY_SCOPE_BYTES] = {};
};
