// What the visitor, history, ring and voice tasks of the cloud-service
// family share: their request object, the ids as its builders take them,
// and the result that carries a value.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "engine/context/cloud_service_context.h"
#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/requests/cloud_services/qzwcommhlcloudservice.h"
#include "engine/tasks/cloud_services/ipc_cloud_service_executor_task.h"
#include "vms-libs/util/qzwlog.h"

// The context's cloud-service request object, or null.
inline QZWCommHLCloudService* CloudBizService(IPCAPPCONTEXT* context) {
  return context != nullptr ? dynamic_cast<QZWCommHLCloudService*>(context->GetCloudServiceComm()) : nullptr;
}

// An answer's readers: the request object and the context's store. False,
// with the error code set, when either is missing.
inline bool CloudBizReaders(IPCAPPCONTEXT* context, QZWCommHLCloudService** service, CloudServiceContext** store,
                            int32_t* errorCode) {
  *service = CloudBizService(context);
  *store = context != nullptr ? context->GetCloudServiceContext() : nullptr;
  if (*service != nullptr && *store != nullptr) return true;
  *errorCode = IPC_ERR;
  return false;
}

// The end of an answer's reading: what the command's reader gave, or for an
// unreadable answer (IPC_ERR) a log line naming the family and the command,
// the task's error and its last step.
inline int32_t CloudBizAnswerRead(IPCCloudServiceBaseExecutorTask* task, int32_t read, const char* family,
                                  int32_t command) {
  if (read != IPC_ERR) return read;
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutorCloud:: %s answer %d unreadable\n", family, command);
  task->iErrorCode = IPC_ERR;
  return task->SetStep(-1);
}

// The ids as texts; they live as long as ids.
inline std::vector<const char*> CloudBizIdTexts(const std::vector<std::string>& ids) {
  std::vector<const char*> out;
  for (const std::string& id : ids) out.push_back(id.c_str());
  return out;
}

// The task's one result: with the value as the payload of a kind-1 result
// when the task reports one and succeeded, else the family's plain result.
inline int32_t CloudBizPostResult(IPCCloudServiceBaseExecutorTask* task, bool reportsValue, int32_t errorCode,
                                  int32_t value) {
  if (reportsValue && errorCode == 0) return task->PostResultFormatted(537, 538, 540, 1, -1, value, nullptr);
  return task->IPCCloudServiceBaseExecutorTask::OnStop();
}
