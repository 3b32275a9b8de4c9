// The request functions of the local server's utility interface: each makes
// its executor task on the context's VMS request object and posts it (a
// refused task is deleted by PostTask). What the server answered is left in
// the context's reply cells (engine/context/ipc_app_context_local_replies.cpp).
#include "engine/context/ipc_app_context.h"
#include "engine/tasks/app_update/ipc_local_server_tasks.h"

int32_t IPCAPPCONTEXT::AppReqGetNetworkConfig(uint32_t* outId, const char* vmsId) {
  return PostTask(new IPCAppGetNetworkConfig(outId, this, GetVMSComm(), vmsId), 1);
}

int32_t IPCAPPCONTEXT::AppReqSetNetworkConfig(uint32_t* outId, const char* vmsId, int32_t isDefault,
                                              std::vector<int64_t> starts, std::vector<int64_t> ends) {
  return PostTask(new IPCAppSetNetworkConfig(outId, this, GetVMSComm(), vmsId, isDefault, starts, ends), 1);
}

int32_t IPCAPPCONTEXT::AppReqSetDownloadPath(uint32_t* outId, const char* vmsId, int32_t isDefault,
                                             const char* folder) {
  return PostTask(new IPCAppSetDownloadPathTask(outId, this, GetVMSComm(), vmsId, isDefault, folder), 1);
}

int32_t IPCAPPCONTEXT::AppReqMessageForward(uint32_t* outId, const char* vmsId, int32_t openModal,
                                            const char* messageTo, const char* messageType) {
  return PostTask(new IPCMessageForward(outId, this, GetVMSComm(), vmsId, openModal, messageTo, messageType), 1);
}
