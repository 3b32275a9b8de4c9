// The one-request VMS task base: send, store, one result.
#include "engine/tasks/vms/ipc_vms_request_task.h"

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "engine/tasks/ipc_fan_out_task.h"
#include "vms-libs/util/util_text_copy.h"

// Runs a task made of one request: Send picks the object, syncs the session and queues the
// request, OnResponse stores the reply, and OnStop posts the result. Derived tasks supply
// SendRequest and Store, and may replace the object or the posted result. Store must accept a null
// object, since it is also called when nothing could be sent.
IPCAppVmsRequestTask::IPCAppVmsRequestTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const char* vmsId)
    : IPCSimpleBaseExecutorTask(outRequestId, context, nullptr, -1) {
  UtilCopyText(acVmsId, sizeof(acVmsId), vmsId != nullptr ? vmsId : "");
}

int32_t IPCAppVmsRequestTask::Send(int32_t step) {
  (void)step;
  pObject = pContext != nullptr ? RequestObject() : nullptr;
  if (pObject == nullptr || pContext->SyncVmsSession(pObject) != IPC_OK) {
    // Nothing can go out (no session): the store of an empty reply still
    // runs, so that nothing stale stays in the context.
    iErrorCode = IPC_ERR;
    Store(nullptr, kNoRequest);
    SetStep(-1);
    return kNoRequest;
  }
  int32_t id = SendRequest(pObject);
  iPendingComm = id > 0 ? id : 0;
  return id;
}

QZWCOMMHLCLOUD* IPCAppVmsRequestTask::RequestObject() { return pContext->GetVmsFamilyComm(); }

int32_t IPCAppVmsRequestTask::OnResponse(int32_t step) {
  (void)step;
  if (iErrorCode == IPC_ERR_TIMEOUT) IPCWithdrawCommRequest(pContext, pObject, iPendingComm);
  // Cleared before Store, so OnStop has no finished request left to withdraw.
  iPendingComm = 0;
  Store(pObject, iCommRequestId);
  return SetStep(-1);
}

// A read code of -7 after a good request gives result -1 with sub-code -7; after a time-out, -2
// stays.
void IPCAppVmsRequestTask::ReadFailed(int32_t read) {
  if (read == 0 || iErrorCode != 0) return;
  iErrorCode = IPC_ERR;
  iSubCode = read;
}

int32_t IPCAppVmsRequestTask::OnStop() {
  IPCWithdrawCommRequest(pContext, pObject, iPendingComm);
  iPendingComm = 0;
  return PostOneResult();
}

int32_t IPCAppVmsRequestTask::PostOneResult() { return PostResultFormatted(537, 538, 540, -1, -1, -1, nullptr); }
