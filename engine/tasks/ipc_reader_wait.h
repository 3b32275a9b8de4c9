// Reading a device once from a task's run: one request sent under the
// device-list lock, its answer awaited without the lock (at most
// IPCAPPCONTEXT::kDeviceReadWaitMs on the engine's clock, internal-commout),
// then read by the caller under the lock again. Shared by the families'
// Do readers so each keeps only its own parse and store.
#pragma once
#include <stdint.h>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_device_list_context.h"
#include "engine/context/ipc_result.h"
#include "engine/context/ipc_utils_results.h"
#include "engine/context/qz_message.h"
#include "engine/device/ipc_device.h"
#include "engine/requests/qzwcommhlipc.h"

namespace devreader {

// The device-list lock for one step; without a list (a record nobody else
// sees) there is nothing to lock.
class ReaderListLock {
 public:
  explicit ReaderListLock(IPCAPPCONTEXT* context) : list_(context->GetDeviceListContext()) {
    if (list_ != nullptr && list_->Lock() != 0) list_ = nullptr;
  }
  ~ReaderListLock() {
    if (list_ != nullptr) list_->Unlock();
  }
  ReaderListLock(const ReaderListLock&) = delete;
  ReaderListLock& operator=(const ReaderListLock&) = delete;

 private:
  IPCDeviceListContext* list_;
};

inline QZWCOMMHLIPC* ReaderRequestObject(IPCDEVICE* device) { return dynamic_cast<QZWCOMMHLIPC*>(device->GetComm()); }

// The whole device on the route of the caller's list, never forwarded.
inline DeviceRoute ReaderRouteOf(IPCDEVICE* device, const DeviceRef& ref) {
  return DeviceRouteOf(device->GetRouteViaCloud(ref.iListType, 0), -1, -1);
}

// Sends one request built by send (under the list lock) and waits for its
// answer. *commIdOut: the comm id, or 0 when nothing was sent (the result
// is then IPC_ERR). *status: the device's code of its answer (a refusal's
// too, which the caller may act on), or -1 when it gave none.
template <typename Send>
int32_t ReaderSendAndWait(IPCAPPCONTEXT* context, IPCDEVICE* device, const DeviceRef& ref, Send send,
                          int32_t* commIdOut, int32_t* status) {
  *commIdOut = 0;
  *status = IPC_ERR;
  if (device == nullptr) return IPC_ERR;
  RecordQueue* queue = context->GetCommOutQueue(1);
  int32_t commId = IPC_ERR;
  {
    ReaderListLock lock(context);
    QZWCOMMHLIPC* ipc = ReaderRequestObject(device);
    if (ipc != nullptr) commId = send(ipc, queue, ReaderRouteOf(device, ref));
  }
  if (commId < 1) return IPC_ERR;
  *commIdOut = commId;
  QZMESSAGE message;
  QZMessageClear(&message);
  int32_t value = 0;
  int32_t r = IPCUtils::WaitForTaskResult(&value, static_cast<uint32_t>(commId), IPCAPPCONTEXT::kDeviceReadWaitMs,
                                          &message, queue);
  // A time-out or a lost connection comes as a message too, without a
  // code of the device: that is no answer.
  if (message.iID == commId && (r == IPC_OK || value != 0)) *status = value;
  return r;
}

}  // namespace devreader
