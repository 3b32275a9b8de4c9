// The handler tasks that add a device: by its address to a local list or
// the cloud account (IPCAPPADDDEVICETASK), and by its QR code to the cloud
// account (IPCAPPADDDEVICEBYQRCODETASK).
//
// Each builds a temporary record from the add request its request function
// filled, hands it to the context's composite add operation (which
// connects, logs in, lists and binds, and waits on its own), and reports
// one result: the add's text (180 / 181 / 182, or 183 for the cloud's
// time-out), a device too old to add (-14) with 189 for a recorder and 188
// for a camera, and the new device's id as the payload (-1 when none). A
// device list change is broadcast (kind 2) whatever the outcome. A refused
// login (-2500) carries the attempts the device still allows as a second
// text. The add's statistics event ends with the add's code.
//
// The temporary record lives only during Run; the lists keep their own.
//
// Threads: the handler thread (Run).
#pragma once
#include <stdint.h>

#include "engine/context/ipc_device_list_context.h"
#include "engine/tasks/device/ipc_add_result_texts.h"
#include "engine/tasks/ipc_base_device_task.h"

class IPCAPPADDDEVICETASK : public IPCBaseDeviceTask {
 public:
  static constexpr int32_t kSuccessText = IPC_ADD_TEXT_SUCCESS;
  static constexpr int32_t kFailureText = IPC_ADD_TEXT_FAILURE;
  static constexpr int32_t kTimeoutText = IPC_ADD_TEXT_TIMEOUT;
  static constexpr int32_t kCloudTimeoutText = 183;
  static constexpr int32_t kCameraTooOldText = 188;
  static constexpr int32_t kRecorderTooOldText = 189;
  // A cloud add whose bind was never made and that failed for the network.
  static constexpr int32_t IPC_ERR_NOT_BOUND = -125;

  IPCAPPADDDEVICETASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref);
  ~IPCAPPADDDEVICETASK() override;
  int32_t Run() override;

  DeviceConnectInfo addRequest{};
  int32_t localAddValue = 0;
  int32_t cloudAddValue = 0;
  int32_t trackEventId = 0;
};

class IPCAPPADDDEVICEBYQRCODETASK : public IPCBaseHandlerTask {
 public:
  IPCAPPADDDEVICEBYQRCODETASK(uint32_t* outRequestId, IPCAPPCONTEXT* context);
  ~IPCAPPADDDEVICEBYQRCODETASK() override;
  int32_t Run() override;

  DeviceConnectInfo addRequest{};
  int32_t bindValue = 0;
  int32_t trackEventId = 0;

 private:
  // The id of the cloud-list device that carries qrCode; -1 when none.
  int64_t FindByQRCode(const char* qrCode);
};
