// The storage-assistant handler task: the loop-recording switch and, for a
// camera or a single-channel recorder, the channel's main and minor video
// in one combined read, then the audio settings of a camera with audio.
//
// A storage handler task (IPCStorageDeviceTask) on the route of the task's
// channel; each part of the reply is kept in the device record by the app
// context's readers, and the first part that cannot be read fails the task.
#pragma once
#include <stdint.h>

#include "engine/tasks/system_storage/ipc_storage_disk_tasks.h"

class IPCAPPLOADSTORAGEASSISTANTINFOTASK : public IPCStorageDeviceTask {
 public:
  IPCAPPLOADSTORAGEASSISTANTINFOTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref);
  int32_t Send() override;
  int32_t OnResponse() override;

 private:
  // A recorder that shows one camera: its streams are asked for as channel 1.
  bool SingleChannelRecorder() const;
};
