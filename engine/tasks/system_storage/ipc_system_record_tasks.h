// Local handler tasks that change one device record of the lists and send
// nothing to the device: its voice-call mode, its stored password, and the
// HTTP port it is reached on (the device already moved to it: the record is
// re-added on the new port with a new request object). Each saves the
// record and posts exactly one result with its own texts. Beside them the
// remote one that names a recorder's channel: sent to the recorder, then
// kept in the channel's record.
//
// Threads: the handler thread.
#pragma once
#include <stdint.h>

#include "engine/tasks/system_storage/ipc_system_device_tasks.h"

// The longest stored device password.
#define IPC_DEVICE_PASSWORD_MAX 71

class IPCAPPDEVSETVOICECALLMODETASK : public IPCSystemLocalTask {
 public:
  IPCAPPDEVSETVOICECALLMODETASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref, int32_t mode);
  int32_t ApplyLocal() override;

 private:
  int32_t mode;
};

// The password is wiped when the task goes.
class IPCAPPMODIFYDEVICEPWDTASK : public IPCSystemLocalTask {
 public:
  IPCAPPMODIFYDEVICEPWDTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                            const char* password);
  ~IPCAPPMODIFYDEVICEPWDTASK() override;
  int32_t ApplyLocal() override;

 private:
  char password[IPC_DEVICE_PASSWORD_MAX + 1];
};

// The same port is a success with nothing changed. A re-add that fails
// leaves the listed record where it was, its list states put back.
class IPCAPPMODIFYDEVICEHTTPPORTTASK : public IPCSystemLocalTask {
 public:
  IPCAPPMODIFYDEVICEHTTPPORTTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref, int32_t port);
  int32_t ApplyLocal() override;

 private:
  int32_t port;
};

// channelIndex: 0-based; one at or past the recorder's channel count is
// refused before anything is sent.
class IPCAPPDEVICESETNVRCHANNELNAMETASK : public IPCSystemRemoteTask {
 public:
  IPCAPPDEVICESETNVRCHANNELNAMETASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref,
                                    int32_t channelIndex, const char* name);
  int32_t Send() override;
  int32_t OnResponse() override;

 private:
  int32_t channelIndex;
  char name[IPC_DEVICE_ALIAS_TEXT_BYTES];
};
