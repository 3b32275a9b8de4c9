// The handler tasks of one device's own settings: factory reset, the timed
// reboot (set and read), the clock read, the platform binding (read and
// set), the reset of one configuration area, the cloud unbinding and the
// name; and the local ones that change the device model only: hidden
// channels and the hiding of channels a recorder has not added.
//
// The remote ones run the remote base (find the device, send, wait 15 s,
// one re-login on an expired session, OnResponse, ReportResult); each
// posts exactly one result with its texts. Their records are copies taken
// at creation: nothing of the caller's is kept. Every change of the record
// is made under the device-list lock, never held across a wait.
//
// Threads: the handler thread.
#pragma once
#include <stdint.h>

#include "engine/context/ipc_result.h"
#include "engine/device/device_route.h"
#include "engine/requests/system_storage/qzwcommhlipc_system_records.h"
#include "engine/tasks/ipc_base_device_task.h"

class QZWCOMMHLIPC;
struct RecordQueue;

#define IPC_DEVICE_ALIAS_TEXT_BYTES 65

// Texts of one task's result: success, failure, time-out.
struct IPCSystemTexts {
  int32_t success, failure, timeout;
};

// The remote base of the family: the request object, the route of the
// whole device in the task's list (never forwarded), the answer queue and
// the result with the task's texts.
class IPCSystemRemoteTask : public IPCBaseRemoteDeviceTask {
 public:
  IPCSystemRemoteTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref, IPCSystemTexts texts);
  int32_t ReportResult() override;

 protected:
  QZWCOMMHLIPC* Requests() const;
  DeviceRoute Route() const;
  RecordQueue* Answers() const;
  // Runs change under the device-list lock; false when it could not be
  // taken (nothing changed).
  template <typename F>
  bool UnderListLock(F change) {
    if (!LockList()) return false;
    change();
    UnlockList();
    return true;
  }
  bool LockList();
  void UnlockList();

  IPCSystemTexts texts;
};

class IPCAPPDEVRESETTASK : public IPCSystemRemoteTask {
 public:
  IPCAPPDEVRESETTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref);
  int32_t Send() override;
  // A device of list 2 leaves that list and forgets its password.
  int32_t OnResponse() override;
};

class IPCAPPDEVTIMINGREBOOTTASK : public IPCSystemRemoteTask {
 public:
  IPCAPPDEVTIMINGREBOOTTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                            const QZWTimingReboot_s& plan);
  int32_t Send() override;
  int32_t OnResponse() override;

 private:
  QZWTimingReboot_s plan;
};

class IPCAPPDEVGETREBOOTINFOTASK : public IPCSystemRemoteTask {
 public:
  IPCAPPDEVGETREBOOTINFOTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref);
  int32_t Send() override;
  int32_t OnResponse() override;
};

class IPCAppGetDeviceClockInfoTask : public IPCSystemRemoteTask {
 public:
  IPCAppGetDeviceClockInfoTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref);
  int32_t Send() override;
  // Stores nothing when the device left its list during the wait.
  int32_t OnResponse() override;
};

class IPCAppDevGetDevicePlatformBoundTask : public IPCSystemRemoteTask {
 public:
  IPCAppDevGetDevicePlatformBoundTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                                      int32_t kind);
  int32_t Send() override;
  int32_t OnResponse() override;

 private:
  int32_t kind;
};

class IPCAppDevSetDevicePlatformBoundTask : public IPCSystemRemoteTask {
 public:
  IPCAppDevSetDevicePlatformBoundTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                                      int32_t kind, const QZWPlatformBind_s& bind);
  int32_t Send() override;
  int32_t OnResponse() override;

 private:
  int32_t kind;
  QZWPlatformBind_s bind;
};

class IPCAppDevRecoverIPCConfig : public IPCSystemRemoteTask {
 public:
  IPCAppDevRecoverIPCConfig(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref, int32_t kind);
  int32_t Send() override;
  int32_t OnResponse() override { return 0; }

 private:
  int32_t kind;
};

class IPCAPPDEVUNBINDTASK : public IPCSystemRemoteTask {
 public:
  IPCAPPDEVUNBINDTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref);
  int32_t Send() override;
  int32_t OnResponse() override { return 0; }
};

// The name of a camera or a recorder of a local list, kept and saved once
// the device took it.
class IPCAPPMODIFYDEVICEALIASTASK : public IPCSystemRemoteTask {
 public:
  IPCAPPMODIFYDEVICEALIASTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                              const char* alias);
  int32_t Send() override;
  int32_t OnResponse() override;

 private:
  char alias[IPC_DEVICE_ALIAS_TEXT_BYTES];
};

// Local: one channel's hidden flag, or the hiding of every channel the
// recorder has not added, saved to dev.db. A save that fails is the
// task's failure: the flag would be lost at the next start.
class IPCSystemLocalTask : public IPCBASELOCALDEVICETASK {
 public:
  // texts: the task's own result texts; without them the generic ones.
  IPCSystemLocalTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref);
  IPCSystemLocalTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref, IPCSystemTexts texts);
  int32_t ReportResult() override;

 protected:
  // change(device) under the lock, then the save; the error code is the
  // change's (negative) or the save's.
  template <typename F>
  int32_t ChangeAndSave(F change) {
    if (!LockList()) return iErrorCode = IPC_ERR;
    int32_t r = change(device);
    if (r >= 0) r = SaveLocked();
    UnlockList();
    return Saved(r);
  }
  bool LockList();
  void UnlockList();
  // The record's save under the held lock: IPC_OK or IPC_ERR.
  int32_t SaveLocked();
  // The error code of a change and its save, logged when it failed.
  int32_t Saved(int32_t r);

  IPCSystemTexts texts;
};

class IPCAPPSETISHIDECHANNELTASK : public IPCSystemLocalTask {
 public:
  IPCAPPSETISHIDECHANNELTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref, int32_t hidden,
                             int32_t channel);
  int32_t ApplyLocal() override;

 private:
  int32_t hidden, channel;
};

class IPCAPPSETISHIDEINACTIVECHANNELTASK : public IPCSystemLocalTask {
 public:
  IPCAPPSETISHIDEINACTIVECHANNELTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                                     int32_t hidden);
  int32_t ApplyLocal() override;

 private:
  int32_t hidden;
};
