// The business token of the cloud-service object, fetched synchronously by
// the cloud-service handler tasks when the cloud says theirs has expired.
#include "engine/context/ipc_app_context.h"

#include "engine/comm/qzwcommhl.h"
#include "engine/context/ipc_cloud_calls.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_results.h"
#include "engine/context/qz_message.h"
#include "vms-libs/util/qzwlog.h"

int32_t IPCAPPCONTEXT::GetBizToken(int32_t* subCode) {
  int32_t ignored = 0;
  int32_t* sub = subCode != nullptr ? subCode : &ignored;
  *sub = 0;
  QZWCOMMHL* service = GetCloudServiceComm();
  if (service == nullptr) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: no cloud-service object for the biz token\n");
    return IPC_ERR;
  }
  // A failed refresh must leave no stale token behind: the next request
  // then fails on "no token" rather than on an expired one sent again.
  service->SetBizToken("");
  int32_t commId = IPCCloudCalls::RequestBizToken(service, GetCommOutQueue(1));
  if (commId <= 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: Failed to get biz token\n");
    return IPC_ERR;
  }
  QZMESSAGE m;
  int32_t r = IPCUtils::WaitForTaskResult(sub, (uint32_t)commId, IPC_BIZ_TOKEN_WAIT_MS, &m, GetCommOutQueue(1));
  if (r != 0) return r;
  int32_t read = IPCCloudCalls::StoreBizToken(service, commId);
  if (read != 0) {
    *sub = read;
    return IPC_ERR;
  }
  return IPC_OK;
}
