// The device control page of a camera or a recorder's channel, read in one
// combined get: the status LED where the device has one, the target
// tracking switches, the picture switches and options, and the audio
// settings where the device has a speaker or a microphone, each into the
// device model by its reader. Texts 217-219. The audio
// settings are read (a reply that does not parse fails the task) but not
// kept: the capability word they would go to is not settled.
//
// Runs the remote base (find the device, send, wait 15 s, one re-login on
// an expired session, OnResponse, ReportResult) and posts exactly one
// result. Threads: the handler thread; the readers take the device-list
// lock themselves, never across a wait.
#pragma once
#include <stdint.h>

#include "engine/tasks/system_storage/ipc_system_device_tasks.h"

class IPCAppDevLoadDeviceControlInfoTask : public IPCSystemRemoteTask {
 public:
  IPCAppDevLoadDeviceControlInfoTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref);
  int32_t Send() override;
  int32_t OnResponse() override;
};
