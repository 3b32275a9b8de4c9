// The base of the audio, greeter, ring tone, voice control and alarm clock
// handler tasks: one device request each on the remote-device road
// (IPCBaseRemoteDeviceTask: find, send, wait, one re-login, respond,
// report), with the result texts of the task and the two routes.
//
// Every write to the device record is made under the device-list lock,
// never across a wait. A set the device refuses leaves the record as it
// was (OnResponse is skipped on a non-zero code, and a reply that cannot be
// read is a failure, not a success with a sub-code).
//
// Test plays that a set sends after its answer go out with no reply queue:
// their results land on commout, where no task waits, so they cannot push
// a reply another task waits for out of internal-commout.
#pragma once
#include <stdint.h>

#include "engine/device/device_route.h"
#include "engine/tasks/ipc_base_device_task.h"

class QZWCOMMHLIPC;
struct RecordQueue;

class IPCAudioDeviceTask : public IPCBaseRemoteDeviceTask {
 public:
  IPCAudioDeviceTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref);
  // The task's three texts (537 / 538 / 540 unless a task names its own).
  int32_t ReportResult() override;

 protected:
  // What Send needs: the device's request object (null: nothing is sent)
  // and the reply queue, internal-commout.
  QZWCOMMHLIPC* Ipc() const;
  RecordQueue* ReplyQueue() const;
  // The device itself on the route of the task's list; the channel of the
  // task (channel id index + 1, forwarded by a recorder) on the same.
  DeviceRoute DeviceRouteOfTask() const;
  DeviceRoute ChannelRouteOfTask() const;
  // The device keeps its greetings in its audio library.
  int32_t UsesAudioLibrary() const;
  // Runs change under the device-list lock; IPC_ERR when it cannot be taken.
  template <typename Change>
  int32_t Locked(Change change);
  bool LockList();
  void UnlockList();
  // A test play of a greeting, not waited for: the library's file of that
  // id, or the greeter's own (id below 1: the current one).
  void TestPlayGreeting(int32_t id);

  int32_t successText;
  int32_t failureText;
  int32_t timeoutText;
};

template <typename Change>
int32_t IPCAudioDeviceTask::Locked(Change change) {
  if (!LockList()) return -1;
  change();
  UnlockList();
  return 0;
}
