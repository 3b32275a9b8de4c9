#include "engine/tasks/app_update/ipc_app_tasks.h"

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "vms-libs/runtime/process_globals.h"
#include "vms-libs/util/qzwlog.h"

IPCAPPSTARTTASK::IPCAPPSTARTTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, int32_t startMode)
    : IPCBaseHandlerTask(outRequestId, context), mode(startMode) {}

int32_t IPCAPPSTARTTASK::Run() {
  iErrorCode = pContext != nullptr ? pContext->Start(mode) : -1;
  PostResultFormatted(ENGINE_TEXT_APP_LAUNCHED, ENGINE_TEXT_APP_LAUNCH_FAILED, ENGINE_TEXT_TIMEOUT, -1, -1, -1,
                      nullptr);
  return 0;
}

int32_t IPCAPPSTOPTASK::Run() {
  iErrorCode = pContext != nullptr ? pContext->Stop() : -1;
  PostResultFormatted(ENGINE_TEXT_APP_CLOSED, ENGINE_TEXT_APP_CLOSE_FAILED, ENGINE_TEXT_TIMEOUT, -1, -1, -1,
                      nullptr);
  return 0;
}

IPCAPPCHANGEMODETASK::IPCAPPCHANGEMODETASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, int32_t newMode)
    : IPCBaseHandlerTask(outRequestId, context), mode(newMode) {}

int32_t IPCAPPCHANGEMODETASK::Run() {
  iErrorCode = pContext != nullptr ? pContext->ChangeAppContextMode(mode) : -1;
  ReportResult();
  return 0;
}

IPCAPPBROADCASTTASK::IPCAPPBROADCASTTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, int32_t broadcastKind,
                                         int32_t broadcastParameter, int64_t broadcastValue)
    : IPCBaseHandlerTask(outRequestId, context),
      kind(broadcastKind),
      parameter(broadcastParameter),
      value(broadcastValue) {}

int32_t IPCAPPBROADCASTTASK::Run() {
  if (pContext == nullptr) return IPC_ERR;
  if (kind == 1) {
    // A new sign-in (the one re-login after an expiry) replaced the session
    // this broadcast was posted for: nothing of the new one is dropped.
    if (pContext->IsSessionRenewedSinceExpiry()) return 0;
    // The session is gone: forget who was logged in and the token it had;
    // the engine reads as signed out from here.
    pContext->ClearCloudUserName();
    pContext->ClearDefaultCloudToken();
  }
  QZMESSAGE message;
  QZMessageClear(&message);
  SequenceIdGenerator* ids = QZBroadcastIdGenerator();
  message.iID = static_cast<int32_t>(ids != nullptr ? ids->Next() : 0xFF000000u);
  message.iParam0 = kind;
  message.iParam1 = parameter;
  message.llParam = value;
  if (QZMessageSend(&message, pContext->GetAppOutQueue(0)) != 0) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppHandler:: Failed to send broadcast message\n");
    return IPC_ERR;
  }
  return 0;
}
