// The context's reader of the state of a device's firmware check: one
// request, a bounded wait for its answer, then the read.
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/tasks/ipc_reader_wait.h"
#include "vms-libs/util/qzwlog.h"

// The caller gets two separate outcomes: status receives the work code of the send and wait, while
// the return value also becomes IPC_ERR when the answer cannot be read. The check status is zeroed
// before sending, so a failed send or wait never leaves the caller's old value in it. A null
// checkStatus returns before status is written.
int32_t IPCAPPCONTEXT::DoGetCheckFwVer(int32_t* status, int32_t* checkStatus, IPCDEVICE* device,
                                       const DeviceRef& ref) {
  if (checkStatus == nullptr) return IPC_ERR;
  *checkStatus = 0;
  int32_t work = IPC_ERR;
  int32_t commId = 0;
  int32_t result = devreader::ReaderSendAndWait(
      this, device, ref, [](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) { return ipc->GetCheckFwVer(q, r); },
      &commId, &work);
  if (commId < 1) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: Failed to checking firmware version action status\n");
  } else if (result == IPC_OK) {
    devreader::ReaderListLock lock(this);
    // Fetched under the lock taken after the wait, because nothing held the record meanwhile; null
    // counts as a failed read.
    QZWCOMMHLIPC* ipc = devreader::ReaderRequestObject(device);
    if (ipc == nullptr || ipc->OnGetCheckFwVer(commId, checkStatus) != 0) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR,
             "IPCAppContext:: Failed to peek checking firmware version action status\n");
      result = IPC_ERR;
    }
  }
  if (status != nullptr) *status = work;
  return result;
}
