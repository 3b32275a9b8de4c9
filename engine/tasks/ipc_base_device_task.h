// Bases of the handler tasks bound to one device of the device lists.
//
// IPCBaseDeviceTask finds its device by its id (device id within the list
// type) in the context's device list (IPCAPPCONTEXT::HoldListedDevice),
// holds the record until the task is gone, and marks the device offline in
// its list type when a result carries the sub-code -2500 (the device refused
// the session).
//
// IPCBaseRemoteDeviceTask runs the request path: Send, wait 15 s for the
// comm result, and on -10 with sub-code -2500 or -40209 (session expired)
// one device login (IPCAPPCONTEXT::DevReqLogin with the device's stored user
// name and password, waited for on internal-appout) and one resend; then
// OnResponse (not after an expired session) and ReportResult. A task thus
// sends at most twice and blocks the handler thread at most about 45 s.
// IPCBASELOCALDEVICETASK changes the found record without a request
// (ApplyLocal). IPCBASEREMOTEONBOARDDEVICETASK works on the onboarding
// device instead of a listed one.
#pragma once
#include <stdint.h>

#include "engine/context/ipc_device_id.h"
#include "engine/context/ipc_result.h"
#include "engine/tasks/ipc_base_handler_task.h"

class IPCDEVICE;

class IPCBaseDeviceTask : public IPCBaseHandlerTask {
 public:
  IPCBaseDeviceTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref);
  ~IPCBaseDeviceTask() override;

  // Marks the device offline for sub-code -2500, then posts.
  int32_t PostResult(const char* resultText, int32_t type, int32_t value, int64_t payload,
                     const char* extraText) override;
  // IPC_OK with device set, or IPC_ERR_NO_DEVICE when the list holds no
  // such device.
  virtual int32_t FindDevice();

  IPCDEVICE* device = nullptr;
  DeviceRef deviceRef{-1, -1, -1};
  int32_t reloginEnabled = 1;
  int32_t extraCommId = -1;

 protected:
  // Drops the held record (if any).
  void ReleaseDevice();
};

class IPCBaseRemoteDeviceTask : public IPCBaseDeviceTask {
 public:
  using IPCBaseDeviceTask::IPCBaseDeviceTask;
  int32_t Run() override;
  virtual int32_t Send() = 0;
  virtual int32_t OnResponse() = 0;
  int32_t SetReloginEnabled(int32_t flag);

 protected:
  // The device login of an expired session: IPC_ERR when no login was
  // posted (the expired-session result stands); else IPC_OK with the
  // login's error code and sub-code as the task's (0: resend).
  int32_t Relogin();
};

class IPCBASELOCALDEVICETASK : public IPCBaseDeviceTask {
 public:
  using IPCBaseDeviceTask::IPCBaseDeviceTask;
  int32_t Run() override;
  // Changes the found record; sets the error code itself on failure.
  virtual int32_t ApplyLocal() = 0;
};

class IPCBASEREMOTEONBOARDDEVICETASK : public IPCBaseRemoteDeviceTask {
 public:
  using IPCBaseRemoteDeviceTask::IPCBaseRemoteDeviceTask;
  // The onboarding device; IPC_OK, or IPC_ERR when there is none.
  int32_t FindDevice() override;
};
