// The device's service ports, its cloud binding and cloud status, and the
// root account, executor tasks. Each posts exactly one result.
//
// The root account's password is read into the task's own bounded buffer,
// copied into the caller's (QZW_ROOT_PASSWORD_SIZE bytes, always ended)
// just before the result is posted and wiped from the task at once: it is
// never logged, never part of the result's text or the error stash, and
// never kept in the device model. A failed read leaves the caller's buffer
// empty. The caller's buffer must outlive the task.
//
// Threads: the executor thread. The device record is written under the
// device-list lock.
#pragma once
#include <stdint.h>

#include "engine/requests/qzwcommhlipc_records.h"
#include "engine/requests/system_storage/qzwcommhlipc_system_records.h"
#include "engine/tasks/system_storage/ipc_system_time_tasks.h"

class IPCAPPCONTEXT;
class IPCDEVICE;
struct RecordQueue;

class IPCAppDevGetPortTask : public IPCSystemExecutorTask {
 public:
  IPCAppDevGetPortTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device, int32_t listType);
  IPC_SYSTEM_EXECUTOR_STEPS;

 private:
  // What a device that names none of them serves on.
  QZWDevicePorts_s ports = {80, 554, 8080, 0};
};

class IPCAppDevSetPortTask : public IPCSystemExecutorTask {
 public:
  IPCAppDevSetPortTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device, int32_t listType,
                       const QZWDevicePorts_s& ports);
  IPC_SYSTEM_EXECUTOR_STEPS;

 private:
  QZWDevicePorts_s ports;
};

// One read of the device's cloud state: the request, and the context's
// reader of its answer (given the id's channel), ORed into the result.
class IPCMaintCloudReadTask : public IPCSystemExecutorTask {
 public:
  using Ask = int (QZWCOMMHLIPC::*)(RecordQueue*, DeviceRoute);
  using Peek = int32_t (IPCAPPCONTEXT::*)(int32_t*, IPCDEVICE*, int32_t, int32_t);
  IPCMaintCloudReadTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device, int32_t listType,
                        int32_t channelIndex, int32_t firstStep, Ask ask, Peek peek);
  IPC_SYSTEM_EXECUTOR_STEPS;

 private:
  int32_t channelIndex;
  int32_t firstStep;
  Ask ask;
  Peek peek;
};

// The account the device is bound to.
class IPCAppDeviceGetCloudInfoTask : public IPCMaintCloudReadTask {
 public:
  IPCAppDeviceGetCloudInfoTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device, int32_t listType,
                               int32_t channelIndex);
};

// Its binding, cloud login and account state.
class IPCAppDeviceGetCloudStatusTask : public IPCMaintCloudReadTask {
 public:
  IPCAppDeviceGetCloudStatusTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device, int32_t listType,
                                 int32_t channelIndex);
};

class IPCAppDeviceGetUserManagementRootTask : public IPCSystemExecutorTask {
 public:
  // callerBuffer: QZW_ROOT_PASSWORD_SIZE bytes, emptied here.
  IPCAppDeviceGetUserManagementRootTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device,
                                        int32_t listType, char* callerBuffer);
  ~IPCAppDeviceGetUserManagementRootTask() override;
  IPC_SYSTEM_EXECUTOR_STEPS;

 private:
  char* callerBuffer;
  char password[QZW_ROOT_PASSWORD_SIZE] = "";
};
