// The multicast output of one stream of a device (0 main, 1 minor): read
// it, or set it. Both run the remote base and post one result with
// 537 / 538 / 540; the read's reply goes through the context's reader into
// the model, and its code is the task's result (a reply that could not be
// read is a failure). The settings are a copy taken at creation.
//
// Threads: the handler thread.
#pragma once
#include <stdint.h>

#include "engine/requests/audio_image/qzwcommhlipc_image_records.h"
#include "engine/tasks/system_storage/ipc_system_device_tasks.h"

class IPCAppDevReqGetMulticastTask : public IPCSystemRemoteTask {
 public:
  IPCAppDevReqGetMulticastTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref, int32_t stream);
  int32_t Send() override;
  int32_t OnResponse() override;

 private:
  int32_t stream;
};

class IPCAppDevReqSetMulticastTask : public IPCSystemRemoteTask {
 public:
  IPCAppDevReqSetMulticastTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref, int32_t stream,
                               const MulticastInfo& settings);
  int32_t Send() override;
  // The set's answer carries only its code: the settings the device took
  // are the ones sent, and those are kept.
  int32_t OnResponse() override;

 private:
  int32_t stream;
  MulticastInfo settings;
};
