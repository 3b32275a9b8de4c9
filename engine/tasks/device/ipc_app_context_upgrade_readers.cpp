// The context's firmware upgrade readers: one request to the device, a
// bounded wait for its answer, then the read (ipc_reader_wait.h).
#include "engine/context/ipc_app_context.h"

#include <string.h>

#include "engine/context/ipc_result.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"
#include "engine/requests/device/qzwcommhlipc_cloud_records.h"
#include "engine/tasks/ipc_reader_wait.h"
#include "vms-libs/util/qzwlog.h"

namespace {

using devreader::ReaderListLock;
using devreader::ReaderRequestObject;
using devreader::ReaderSendAndWait;

}  // namespace

int32_t IPCAPPCONTEXT::DoDownloadFirmware(int32_t* status, int32_t* waitSeconds, IPCDEVICE* device,
                                          const DeviceRef& ref) {
  // Checked before anything is sent: the device is not asked when the wait time has nowhere to go,
  // and status stays untouched.
  if (waitSeconds == nullptr) return IPC_ERR;
  // Starts as a failure, so status does not report success if the wait ends without filling it.
  int32_t work = IPC_ERR;
  int32_t commId = 0;
  int32_t result = ReaderSendAndWait(
      this, device, ref, [](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) { return ipc->DownloadFirmware(q, r); },
      &commId, &work);
  // A request id below 1 means that nothing was started. This only logs; result already holds what
  // the caller gets.
  if (commId < 1) QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: Failed to start download firmware\n");
  if (result == IPC_OK) {
    // Taken only after the wait, and held while the request object is fetched again and its answer
    // read.
    ReaderListLock lock(this);
    QZWCOMMHLIPC* ipc = ReaderRequestObject(device);
    if (ipc == nullptr || ipc->OnDownloadFirmware(commId, waitSeconds) != 0) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: Failed to peek download firmware waittime\n");
      result = IPC_ERR;
    }
  }
  // Written on success and failure alike, so status can be good while the result is IPC_ERR
  // because the answer could not be read.
  if (status != nullptr) *status = work;
  return result;
}

int32_t IPCAPPCONTEXT::DoGetUpgradeInfo(int32_t* status, QZWNewFirmwareFlags_s* flags, IPCDEVICE* device,
                                        const DeviceRef& ref) {
  int32_t work = IPC_ERR;
  int32_t commId = 0;
  int32_t result = ReaderSendAndWait(
      this, device, ref, [](QZWCOMMHLIPC* ipc, RecordQueue* q, DeviceRoute r) { return ipc->GetUpgradeInfo(q, r); },
      &commId, &work);
  if (commId < 1) QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: Failed to check firmware version result\n");
  if (result == IPC_OK) {
    // The answer goes into local blocks first, so a failed read changes neither the caller's flags
    // nor the device's record.
    QZWNewFirmwareFlags_s got;
    QZWUpgradeInfo_s info;
    memset(&got, 0, sizeof(got));
    memset(&info, 0, sizeof(info));
    ReaderListLock lock(this);
    QZWCOMMHLIPC* ipc = ReaderRequestObject(device);
    if (ipc == nullptr || ipc->OnGetUpgradeInfo(commId, &got, &info) != 0) {
      QZWLog(QZWLOG_MOD_ENGINE, QZWLOG_ERROR, "IPCAppContext:: Failed to peek check firmware version result\n");
      result = IPC_ERR;
    } else {
      // The copy below is a raw one into the device's settings; a size that differed would leave
      // part of the record stale or write past it.
      static_assert(sizeof(info) == sizeof(IPCDeviceSettings::upgradeInfo), "the block is the record");
      // The device's record is updated under the list lock, and also when the caller passes no
      // flags.
      memcpy(device->GetUpgradeInfo(), &info, sizeof(info));
      if (flags != nullptr) *flags = got;
    }
  }
  if (status != nullptr) *status = work;
  return result;
}
