// The multicast tasks of one device's stream.
#include "engine/tasks/system_storage/ipc_network_multicast_tasks.h"

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"

namespace {

// Reads or replaces the multicast settings of one stream. Each Send passes the request to the
// device's request object, and fails with IPC_ERR when there is none. The read lets the context
// parse the reply into the device record. The set stores its own copy instead, and only after an
// IPC_OK answer, so a refused set leaves the record as it was.
const IPCSystemTexts kMulticastTexts = {537, 538, 540};

}  // namespace

IPCAppDevReqGetMulticastTask::IPCAppDevReqGetMulticastTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                           const DeviceRef& ref, int32_t s)
    : IPCSystemRemoteTask(outRequestId, context, ref, kMulticastTexts), stream(s) {}

int32_t IPCAppDevReqGetMulticastTask::Send() {
  QZWCOMMHLIPC* ipc = Requests();
  return ipc != nullptr ? ipc->GetMulticast(Answers(), Route(), stream) : IPC_ERR;
}

int32_t IPCAppDevReqGetMulticastTask::OnResponse() {
  // An error from the exchange is kept: only an IPC_OK answer is parsed, and the reader's code
  // then takes its place.
  if (iErrorCode == IPC_OK) iErrorCode = pContext->PeekMulticast(&iSubCode, device, iCommRequestId, stream);
  return 0;
}

IPCAppDevReqSetMulticastTask::IPCAppDevReqSetMulticastTask(uint32_t* outRequestId, IPCAPPCONTEXT* context,
                                                           const DeviceRef& ref, int32_t s, const MulticastInfo& m)
    : IPCSystemRemoteTask(outRequestId, context, ref, kMulticastTexts), stream(s), settings(m) {}

int32_t IPCAppDevReqSetMulticastTask::Send() {
  QZWCOMMHLIPC* ipc = Requests();
  return ipc != nullptr ? ipc->SetMulticast(stream, &settings, Answers(), Route()) : IPC_ERR;
}

int32_t IPCAppDevReqSetMulticastTask::OnResponse() {
  if (iErrorCode != IPC_OK) return 0;
  UnderListLock([this] { device->SetMulticast(&settings, stream); });
  return 0;
}
