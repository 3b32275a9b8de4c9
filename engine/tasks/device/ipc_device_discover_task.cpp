// The LAN discovery task.
#include "engine/tasks/device/ipc_device_discover_task.h"

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"

// Runs the search within this call and turns its outcome, or IPC_ERR when there is no context or
// list, into one posted result with no payload.
int32_t IPCAPPDEVDISCOVERTASK::Run() {
  scope[sizeof(scope) - 1] = '\0';
  IPCDeviceListContext* list = pContext != nullptr ? pContext->GetDeviceListContext() : nullptr;
  iErrorCode = list != nullptr ? list->ResetLanDeviceTable(pContext, scope) : IPC_ERR;
  return PostResultFormatted(kSuccessText, kFailureText, kTimeoutText, -1, -1, -1, nullptr);
}
