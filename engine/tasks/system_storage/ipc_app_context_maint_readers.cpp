// Readers of the device's cloud replies into the device model: its binding
// (the account it is bound to), its cloud status and its cloud client; and
// of a cloud-service reply into the cloud-service context.
#include "engine/context/ipc_app_context.h"

#include <string.h>

#include "engine/context/cloud_service_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/share_list_context.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/cloud_services/qzwcommhlcloudservice.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/tasks/ipc_reader_wait.h"
#include "vms-libs/util/qzwlog.h"

namespace {

// parse(ipc) fills the caller's record; store() runs under the lock when
// the parse read all of it.
template <typename Parse, typename Store>
int32_t MaintPeek(IPCAPPCONTEXT* context, int32_t* status, IPCDEVICE* device, Parse parse, Store store) {
  // A null device and a device without a request object end the same way, with IPC_ERR. The parse
  // runs before the list lock is taken, so only the store into the device model happens under it.
  QZWCOMMHLIPC* ipc = device != nullptr ? devreader::ReaderRequestObject(device) : nullptr;
  int32_t r = ipc != nullptr ? parse(ipc) : IPC_ERR;
  // The code is OR-ed in, not assigned, so an earlier failure in status survives a later success:
  // -1 combined with 0 stays -1. A caller who wants the code of this read alone has to set status
  // to 0 first.
  if (status != nullptr) *status |= r;
  // Leaving before the store keeps the values of the last good reply in the device model.
  if (r != 0) return IPC_ERR;
  devreader::ReaderListLock lock(context);
  store();
  return IPC_OK;
}

}  // namespace

int32_t IPCAPPCONTEXT::PeekCloudBindInfo(int32_t* status, IPCDEVICE* device, int32_t commId, int32_t) {
  // The model's block is the account name's buffer, copied whole.
  char bind[QZW_BIND_USER_SIZE] = "";
  // SetCloudBindInfo gets a pointer without a length, so the sizes must match; if one of them
  // changes, the build stops here.
  static_assert(sizeof(bind) == sizeof(IPCDeviceSettings::cloudBindInfo), "the bind block is the account name");
  return MaintPeek(
      this, status, device, [&](QZWCOMMHLIPC* ipc) { return ipc->OnGetBindUsername(commId, bind); },
      [&] { device->SetCloudBindInfo(bind); });
}

int32_t IPCAPPCONTEXT::PeekCloudDeviceStatus(int32_t* status, IPCDEVICE* device, int32_t commId, int32_t) {
  // The record lives in this frame and both lambdas refer to it, which works because MaintPeek
  // runs them before it returns.
  QZWCloudDeviceStatus_s cloud = {};
  return MaintPeek(
      this, status, device, [&](QZWCOMMHLIPC* ipc) { return ipc->OnGetCloudDeviceStatus(commId, &cloud); },
      [&] { device->SetCloudDeviceStatus(&cloud); });
}

// Sends the query, blocks until its answer comes or the wait fails, then reads the reply by the
// commId that the send gave.
int32_t IPCAPPCONTEXT::DoGetCloudClientInfo(int32_t* status, IPCDEVICE* device, const DeviceRef& ref,
                                            int32_t* downloadStatus, int32_t* downloadProgress) {
  int32_t commId = 0;
  int32_t answer = IPC_ERR;
  int32_t r = devreader::ReaderSendAndWait(
      this, device, ref, [](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute route) {
        return ipc->GetCloudClientInfo(q, route);
      },
      &commId, &answer);
  // Written before r is tested, so the caller gets a code even when the wait failed; it is IPC_ERR
  // if no answer replaced the initial value. MaintPeek later ORs its own code into it.
  if (status != nullptr) *status = answer;
  if (r != IPC_OK) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: Failed to get firmware download status\n");
    return r;
  }
  QZWCloudClientInfo_s client = {};
  int32_t peeked = MaintPeek(
      this, status, device, [&](QZWCOMMHLIPC* ipc) { return ipc->OnGetCloudClientInfo(commId, &client); },
      [&] { memcpy(device->GetCloudClientInfo(), &client, sizeof(client)); });
  if (peeked != IPC_OK) {
    QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: Failed to peek get firmware download status\n");
    return IPC_ERR;
  }
  // The outputs come from the local copy, so they belong to this very reply and need no lock, even
  // if the device's record is changed meanwhile.
  if (downloadStatus != nullptr) *downloadStatus = client.fwDownloadStatus;
  if (downloadProgress != nullptr) *downloadProgress = client.fwDownloadProgress;
  return IPC_OK;
}

int32_t IPCAPPCONTEXT::DoGetServiceInfo(int32_t* status, const char* deviceIdText, int32_t channel, int32_t commId,
                                        int32_t kind) {
  // The cast gives null both for a missing object and for one of another class, so the single test
  // below covers both. When that test fails, status is not written.
  QZWCommHLCloudService* service = dynamic_cast<QZWCommHLCloudService*>(GetCloudServiceComm());
  CloudServiceContext* services = GetCloudServiceContext();
  if (deviceIdText == nullptr || service == nullptr || services == nullptr) return IPC_ERR;
  QZWCloudServiceInfo_s info;
  memset(&info, 0, sizeof(info));
  int64_t remainTime = 0, endTime = 0;
  int32_t r = service->OnGetServiceInfo(&info, &remainTime, &endTime, commId, kind);
  if (status != nullptr) *status = r;
  if (r != 0) return IPC_ERR;
  if (services->SetChannelServiceInfo(deviceIdText, channel, &info, remainTime, endTime, 1, kind) != 0)
    return IPC_ERR;
  ShareListContext* shares = GetShareListContext();
  // Only kind 1 with a state other than 0 and 5 sets the flag: state 3 sets it, state 5 does not.
  // Nothing here clears a flag set earlier, and without a share context the step is skipped and
  // the call still succeeds.
  if (kind == 1 && info.state != 0 && info.state != 5 && shares != nullptr)
    shares->SetDeviceSharedFlag(deviceIdText, 1);
  return IPC_OK;
}
