// The local server's utility tasks.
#include "engine/tasks/app_update/ipc_local_server_tasks.h"

#include <string.h>

#include <utility>

#include "engine/context/ipc_result.h"
#include "engine/requests/app_update/local_server_records.h"
#include "engine/requests/app_update/qzwcommhlvms.h"
#include "engine/tasks/ipc_forward_lane.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

IPCLocalServerTask::IPCLocalServerTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, QZWCOMMHLVMS* requests,
                                       const char* vmsId, const char* name)
    : IPCSimpleBaseExecutorTask(outRequestId, context, nullptr, -1), pRequests(requests), pName(name) {
  if (UtilCopyWholeText(acVmsId, sizeof(acVmsId), vmsId) != 0) bInputTooLong = true;
}

int32_t IPCLocalServerTask::OnStart() {
  if (pRequests == nullptr || pContext == nullptr) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutor:: %s: no local-server request object\n", pName);
    iErrorCode = IPC_ERR;
    SetStep(-1);
  } else if (bInputTooLong) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutor:: %s: VMS id or folder too long\n", pName);
    iErrorCode = IPC_ERR_DEVICE_LIMIT;  // the engine's over-the-limit code
    SetStep(-1);
  }
  return IPC_OK;
}

int32_t IPCLocalServerTask::OnStop() {
  if (!bStored && pContext != nullptr) StoreFailure(iErrorCode != IPC_OK ? iErrorCode : IPC_ERR);
  QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppExecutor:: %s done, result %d, sub-code %d\n", pName, iErrorCode,
         iSubCode);
  return PostResultFormatted(537, 538, 540, -1, -1, -1, nullptr);
}

IPCAppGetNetworkConfig::IPCAppGetNetworkConfig(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                               QZWCOMMHLVMS* requests, const char* vmsId)
    : IPCLocalServerTask(outRequestId, context, requests, vmsId, "get network config") {}

int32_t IPCAppGetNetworkConfig::Send(int32_t) {
  return pRequests->GetDiscoverConfig(acVmsId, pContext->GetCommOutQueue(1));
}

int32_t IPCAppGetNetworkConfig::OnResponse(int32_t) {
  QZWDiscoverConfig_s reply = pContext->GetNetworkConfigReply();
  iSubCode = pRequests->OnGetDiscoverConfig(iCommRequestId, &reply);
  // Without the server's answer the record must not read as its default
  // scope with the last answer's code: it carries why nothing came.
  if (!Answered()) reply.errorCode = iErrorCode;
  pContext->SetNetworkConfigReply(reply);
  bStored = true;
  SetStep(-1);
  return IPC_OK;
}

void IPCAppGetNetworkConfig::StoreFailure(int32_t code) {
  QZWDiscoverConfig_s reply = pContext->GetNetworkConfigReply();
  reply.errorCode = code;
  pContext->SetNetworkConfigReply(reply);
}

IPCAppSetNetworkConfig::IPCAppSetNetworkConfig(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                               QZWCOMMHLVMS* requests, const char* vmsId, int32_t isDefault,
                                               const std::vector<int64_t>& starts, const std::vector<int64_t>& ends)
    : IPCLocalServerTask(outRequestId, context, requests, vmsId, "set network config"),
      iIsDefault(isDefault != 0 ? 1 : 0) {
  size_t n = starts.size() < ends.size() ? starts.size() : ends.size();
  starts_.assign(starts.begin(), starts.begin() + (ptrdiff_t)n);
  ends_.assign(ends.begin(), ends.begin() + (ptrdiff_t)n);
}

int32_t IPCAppSetNetworkConfig::Send(int32_t) {
  // The builder takes its lists over; the task keeps its own.
  return pRequests->SetDiscoverConfig(acVmsId, iIsDefault != 0, starts_, ends_, pContext->GetCommOutQueue(1));
}

int32_t IPCAppSetNetworkConfig::OnResponse(int32_t) {
  // The cell tells the outcome of this request, whatever an earlier one left.
  int32_t code = iErrorCode == 0 ? 0 : iErrorCode == IPC_ERR_SERVER ? iSubCode : iErrorCode;
  iSubCode = pRequests->OnSetDiscoverConfig(iCommRequestId, &code);
  pContext->SetDownloadPathReply(code);
  bStored = true;
  SetStep(-1);
  return IPC_OK;
}

void IPCAppSetNetworkConfig::StoreFailure(int32_t code) { pContext->SetDownloadPathReply(code); }

IPCAppSetDownloadPathTask::IPCAppSetDownloadPathTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                     QZWCOMMHLVMS* requests, const char* vmsId, int32_t isDefault,
                                                     const char* folder)
    : IPCLocalServerTask(outRequestId, context, requests, vmsId, "set download path"),
      ucIsDefault(isDefault != 0 ? 1 : 0) {
  if (UtilCopyWholeText(acFolder, sizeof(acFolder), folder) != 0) bInputTooLong = true;
}

int32_t IPCAppSetDownloadPathTask::Send(int32_t) {
  return pRequests->SetDownloadPath(acVmsId, ucIsDefault != 0, acFolder, pContext->GetCommOutQueue(1));
}

int32_t IPCAppSetDownloadPathTask::OnResponse(int32_t) {
  int32_t code = iErrorCode == 0 ? 0 : iErrorCode == IPC_ERR_SERVER ? iSubCode : iErrorCode;
  iSubCode = pRequests->OnSetDownloadPath(iCommRequestId, &code);
  pContext->SetDownloadPathReply(code);
  bStored = true;
  SetStep(-1);
  return IPC_OK;
}

void IPCAppSetDownloadPathTask::StoreFailure(int32_t code) { pContext->SetDownloadPathReply(code); }

IPCMessageForward::IPCMessageForward(uint32_t* outRequestId, IPCAPPCONTEXT* context, QZWCOMMHLVMS* requests,
                                     const char* vmsId, int32_t openModal, const char* messageTo,
                                     const char* messageType)
    : IPCLocalServerTask(outRequestId, context, requests, vmsId, "message forward"),
      type_(messageType != nullptr ? messageType : ""),
      target_(messageTo != nullptr ? messageTo : ""),
      iOpenModal(openModal),
      // Made on the posting thread, so the places follow the posting order.
      ullLanePlace(context != nullptr ? IPCForwardLane::Join(context) : IPCForwardLane::kNoPlace) {}

// A task refused by the executor, or dropped unrun, must not hold up the
// forwards posted after it.
IPCMessageForward::~IPCMessageForward() { LeaveLane(); }

void IPCMessageForward::LeaveLane() {
  IPCForwardLane::Leave(pContext, ullLanePlace);
  ullLanePlace = IPCForwardLane::kNoPlace;
}

int32_t IPCMessageForward::Run() {
  // The time spent behind earlier forwards is theirs, not this one's: its
  // time-out counts from the pass that sends it. Otherwise a forward posted
  // behind a slow one would report a time-out without ever going out.
  if (!bSent) RestartTimer();
  return IPCLocalServerTask::Run();
}

int32_t IPCMessageForward::Send(int32_t) {
  // An earlier forward may still be on its way: on another connection the
  // server could take this one first. Nothing is sent this pass, and the
  // step runs again in the next.
  if (!IPCForwardLane::IsFront(pContext, ullLanePlace)) return kNoRequest;
  bSent = true;
  return pRequests->MessageForward(acVmsId, iOpenModal != 0, target_, type_, pContext->GetCommOutQueue(1));
}

int32_t IPCMessageForward::OnResponse(int32_t) {
  // The server has this one (or it failed): the next may go. Given up before
  // the finish below, whose state change runs the next pass at once.
  LeaveLane();
  // The server's verdict stays with the result: its code is the sub-code.
  int32_t code = pRequests->OnMessageForward(iCommRequestId);
  if (Answered()) iSubCode = code;
  SetStep(-1);
  return IPC_OK;
}

int32_t IPCMessageForward::OnStop() {
  LeaveLane();
  return IPCLocalServerTask::OnStop();
}
