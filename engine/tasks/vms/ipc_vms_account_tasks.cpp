// The VMS account tasks' requests and stores.
#include "engine/tasks/vms/ipc_vms_account_tasks.h"

#include <string>
#include <vector>

#include "engine/context/enterprise_list_context.h"
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/requests/app_update/cloud_version_records.h"
#include "engine/requests/cloud_account/qzwcommhlcloud.h"
#include "engine/requests/vms/vms_records.h"
#include "vms-libs/util/qzwlog.h"

// Sends one VMS account request per task and keeps what the reply held. SendRequest hands over the
// task's answer queue, and Store later reads the reply by its commId. Replies are parsed into
// locals first, so the lock of the shared EnterpriseListContext is held only while the values are
// copied in. The latest-software reply goes to the app context itself instead. The organisation
// list and the temporary key use the REST object of the app context rather than the base class's
// choice.
QZWCOMMHLCLOUD* IPCAppVMSGetEnterpriseInfoListTask::RequestObject() { return pContext->GetVmsRestComm(); }

int32_t IPCAppVMSGetEnterpriseInfoListTask::SendRequest(QZWCOMMHLCLOUD* object) {
  return object->GetUserVmsList(CommAnswerQueue(), nullptr);
}

void IPCAppVMSGetEnterpriseInfoListTask::Store(QZWCOMMHLCLOUD* object, int32_t commId) {
  QZArrayList<QZWEnterprises_s> list;
  // The reader's code is not tested: what it could read is the list.
  if (object != nullptr) object->OnGetUserVmsList(commId, &list);
  EnterpriseListContext* enterprises = pContext->GetEnterpriseListContext();
  if (enterprises == nullptr) return ReadFailed(IPC_ERR);
  enterprises->Lock();
  // The old list goes even when nothing could be read, so organisations from an earlier reply
  // never remain.
  enterprises->ClearEnterprises(false);
  for (int32_t i = 0; i < list.Count(); ++i) {
    // A failed append ends the copy; the entries already added stay in the list.
    if (enterprises->GetEnterpriseList()->AppendCopy(IPCEnterpriseFromReply(*list.Get(i))) != 0) break;
  }
  enterprises->Unlock();
}

int32_t IPCAppVMSGetCurrentUserInfoTask::SendRequest(QZWCOMMHLCLOUD* object) {
  return object->GetCurrentUser(acVmsId, CommAnswerQueue());
}

void IPCAppVMSGetCurrentUserInfoTask::Store(QZWCOMMHLCLOUD* object, int32_t commId) {
  std::string role;
  QZWVMSResult_s status{};
  // A null object counts as a failed read, so it takes the same path as an unreadable reply.
  int32_t read = object != nullptr ? object->OnGetCurrentUser(commId, &role, &status, acVmsId) : IPC_ERR;
  EnterpriseListContext* enterprises = pContext->GetEnterpriseListContext();
  if (enterprises == nullptr) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "******** pEnterpriseListContext == nullptr File: %s Line:%d********",
           "IPCAppExecutorVMS", __LINE__);
    return ReadFailed(IPC_ERR);
  }
  enterprises->Lock();
  IPCVmsRequestError* error = enterprises->GetRequestError();
  EnterpriseListContext::ResetRequestError(error);
  // Role and outcome are cleared before the result is looked at, so a failed read cannot leave the
  // previous user's role behind.
  EnterpriseListContext::ClearText(enterprises->GetUserRole());
  if (read != 0) {
    EnterpriseListContext::SetRequestErrorDefault(error);
  } else {
    *enterprises->GetUserRole() = role;
    // A readable reply may still carry an error code from the service. It is kept here, while the
    // task's own result follows the read code alone.
    error->code = status.errorCode;
    error->message = status.message;
  }
  enterprises->Unlock();
  // This is reached on success as well, with read equal to 0.
  ReadFailed(read);
}

QZWCOMMHLCLOUD* IPCAppVMSGetTempkeyTask::RequestObject() { return pContext->GetVmsRestComm(); }

int32_t IPCAppVMSGetTempkeyTask::SendRequest(QZWCOMMHLCLOUD* object) {
  return object->GetTempkey(CommAnswerQueue(), nullptr);
}

void IPCAppVMSGetTempkeyTask::Store(QZWCOMMHLCLOUD* object, int32_t commId) {
  std::string key;
  int32_t read = object != nullptr ? object->OnGetTempkey(commId, &key) : IPC_ERR;
  EnterpriseListContext* enterprises = pContext->GetEnterpriseListContext();
  if (enterprises == nullptr) return ReadFailed(IPC_ERR);
  enterprises->Lock();
  *enterprises->GetTempKey() = read == 0 ? key : std::string();
  enterprises->Unlock();
}

int32_t IPCAppVMSGetKorvatInfoTask::SendRequest(QZWCOMMHLCLOUD* object) {
  return object->GetKorvatInfo(CommAnswerQueue());
}

int32_t IPCAppVMSGetLatestSoftwareTask::SendRequest(QZWCOMMHLCLOUD* object) {
  int kind = iKind != 0 ? QZW_SOFTWARE_KIND_PC_CLIENT : QZW_SOFTWARE_KIND_PLUGIN;
  return object->GetLatestSoftwareVersion(acVmsId, kind, CommAnswerQueue());
}

void IPCAppVMSGetLatestSoftwareTask::Store(QZWCOMMHLCLOUD* object, int32_t commId) {
  // The block starts zeroed, so a null object stores an empty block instead of keeping the
  // previous one.
  QZWLatestSoftwareInfo_s info{};
  // The parser's code is not tested: what it read is the block, cleared
  // when the request failed so that no earlier answer stays.
  if (object != nullptr) object->OnGetLatestSoftwareVersion(&info, commId);
  // A failed store is only logged; it does not change the task's result.
  if (pContext->SetLatestSoftwareInfo(&info) != IPC_OK) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutorVMS:: Get LatestVersion failed.\n");
  }
}
