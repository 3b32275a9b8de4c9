// The batch network configuration (ipc_batch_net_config_task.h).
#include "engine/tasks/system_storage/ipc_batch_net_config_task.h"

#include "engine/context/ipc_result.h"
#include "vms-libs/util/qzwlog.h"

// Refuses the batch change outright: Run logs the number of devices, records a failure and has
// ReportResult post it before returning.
IPCAPPDEVBATCHSETNETCONFIGTASK::IPCAPPDEVBATCHSETNETCONFIGTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                               int32_t devices)
    : IPCBaseHandlerTask(outRequestId, context), count(devices) {}

int32_t IPCAPPDEVBATCHSETNETCONFIGTASK::Run() {
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR,
         "IPCAppContext:: batch network configuration of %d devices is not supported: nothing is sent\n", count);
  // Set before ReportResult, so the failure code is in place when the result is posted.
  iErrorCode = IPC_ERR;
  ReportResult();
  return IPC_OK;
}

int32_t IPCAPPDEVBATCHSETNETCONFIGTASK::ReportResult() {
  // A count of zero or below also takes the single-device texts.
  if (count > 1) return PostResultFormatted(176, 177, 178, -1, -1, -1, nullptr);
  return PostResultFormatted(172, 173, 174, -1, -1, -1, nullptr);
}
