// The daylight-saving and time-zone tasks.
#include "engine/tasks/system_storage/ipc_system_zone_tasks.h"

#include <string.h>

#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"

namespace {

// Three tasks read or write a device's daylight-saving record and set its time zone. They share
// one path: OnStart enters kZoneStepAsk, Send issues the request with the answer queue and route,
// OnResponse reads the reply by iCommRequestId and goes to step -1, and OnStop posts the result. A
// missing request object makes Send return IPC_ERR. The read task alone also writes the device
// model, under the list lock.
enum { kZoneStepAsk = 10 };

// Copies at most size - 1 bytes and then terminates, so size must be at least 1. Null counts as
// empty text. With size 4, "abcdef" becomes "abc".
void CopyText(char* to, size_t size, const char* from) {
  if (from == nullptr) from = "";
  size_t n = strnlen(from, size - 1);
  memcpy(to, from, n);
  to[n] = '\0';
}

}  // namespace

// ---- daylight saving, read ----

IPCAppDevGetDSTInfoTask::IPCAppDevGetDSTInfoTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device,
                                                 int32_t listType)
    : IPCSystemExecutorTask(outRequestId, context, device, listType) {
  memset(&dst, 0, sizeof(dst));
}

int32_t IPCAppDevGetDSTInfoTask::OnStart() { return SetStep(kZoneStepAsk); }

int32_t IPCAppDevGetDSTInfoTask::Send(int32_t) {
  QZWCOMMHLIPC* ipc = Requests();
  return ipc != nullptr ? ipc->GetDSTInfo(CommAnswerQueue(), Route()) : IPC_ERR;
}

int32_t IPCAppDevGetDSTInfoTask::OnResponse(int32_t) {
  if (iErrorCode == IPC_OK) {
    // The reply is read only when the request itself succeeded; otherwise iErrorCode already holds
    // the failure.
    iSubCode = Requests()->OnGetDSTInfo(iCommRequestId, &dst);
    // An answer that did not read is the task's failure, and no record to
    // keep.
    if (iSubCode != 0) {
      iErrorCode = IPC_ERR;
    } else if (LockList()) {
      // The shared device model is changed only while the list lock is held, and UnlockList() runs
      // only after LockList() succeeded.
      pDevice->SetDSTInfo(&dst);
      UnlockList();
    }
  }
  return SetStep(-1);
}

int32_t IPCAppDevGetDSTInfoTask::OnStop() { return PostResultFormatted(537, 538, 540, -1, 0, 0, nullptr); }

// ---- daylight saving, write ----

IPCAppDevSetDSTInfoTask::IPCAppDevSetDSTInfoTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device,
                                                 int32_t listType, const QZWDstConfig_s& d)
    : IPCSystemExecutorTask(outRequestId, context, device, listType), dst(d) {}

int32_t IPCAppDevSetDSTInfoTask::OnStart() { return SetStep(kZoneStepAsk); }

int32_t IPCAppDevSetDSTInfoTask::Send(int32_t) {
  QZWCOMMHLIPC* ipc = Requests();
  return ipc != nullptr ? ipc->SetDSTInfo(&dst, CommAnswerQueue(), Route()) : IPC_ERR;
}

// The set's reply carries nothing more; the device model is not changed.
int32_t IPCAppDevSetDSTInfoTask::OnResponse(int32_t) {
  if (iErrorCode == IPC_OK) {
    // The reader's code is OR-ed in, so a nonzero iSubCode set earlier is not wiped by a good read
    // and still turns the result into IPC_ERR.
    iSubCode |= Requests()->OnSetDSTInfo(iCommRequestId);
    if (iSubCode != 0) iErrorCode = IPC_ERR;
  }
  return SetStep(-1);
}

int32_t IPCAppDevSetDSTInfoTask::OnStop() { return PostResultFormatted(537, 538, 540, -1, 0, 0, nullptr); }

// ---- time zone ----

IPCAppDevSetTimeZoneTask::IPCAppDevSetTimeZoneTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                   IPCDEVICE* device, int32_t listType, const char* z,
                                                   const char* t)
    : IPCSystemExecutorTask(outRequestId, context, device, listType) {
  // Both texts are copied here because Send runs after the constructor's caller may have released
  // them.
  CopyText(zoneId, sizeof(zoneId), z);
  CopyText(timezone, sizeof(timezone), t);
}

int32_t IPCAppDevSetTimeZoneTask::OnStart() { return SetStep(kZoneStepAsk); }

int32_t IPCAppDevSetTimeZoneTask::Send(int32_t) {
  QZWCOMMHLIPC* ipc = Requests();
  return ipc != nullptr ? ipc->SetTimezone(zoneId, timezone, CommAnswerQueue(), Route()) : IPC_ERR;
}

int32_t IPCAppDevSetTimeZoneTask::OnResponse(int32_t) {
  if (iErrorCode == IPC_OK) {
    iSubCode |= Requests()->OnSetTimezone(iCommRequestId);
    if (iSubCode != 0) iErrorCode = IPC_ERR;
  }
  return SetStep(-1);
}

int32_t IPCAppDevSetTimeZoneTask::OnStop() { return PostResultFormatted(537, 538, 540, -1, 0, 0, nullptr); }
