// The check before live view or playback of a device whose media is
// encrypted: the user must type the device's own user name and password.
//
// IPCAPPDevGetMediaEncryptSwitchTask (handler thread) reads the device's
// media-encryption switch into the device record: one get, the remote
// base's 15 s wait with one re-login, then the reader; texts 537/538/540.
// A device reached through the cloud has the peer address of its
// passthrough request recorded for the statistics event; for any other list
// the event is dropped (the phase is about cloud reachability only).
//
// IPCAppAuthenticateForPlayerTask (executor thread) runs two sub-tasks one
// after the other and waits for each one's result on internal-appout: step
// 0 the switch read above; step 1, only when the switch is on, the user
// check (a device login for a device on the LAN, the cloud's check else).
// It never marks its device offline itself: whether a refused session may
// do so is the caller's report flag, handed to the login. Texts 537/538/540.
#pragma once
#include <stdint.h>

#include "engine/context/ipc_device_id.h"
#include "engine/tasks/ipc_base_executor_task.h"
#include "engine/tasks/system_storage/ipc_system_device_tasks.h"

#define IPC_PLAYER_AUTH_TEXT_BYTES 65  // user name and password: 64 characters

class IPCAPPDevGetMediaEncryptSwitchTask : public IPCSystemRemoteTask {
 public:
  IPCAPPDevGetMediaEncryptSwitchTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref);
  int32_t Send() override;
  int32_t OnResponse() override;
};

class IPCAppAuthenticateForPlayerTask : public IPCSimpleBaseExecutorTask {
 public:
  static constexpr int32_t kStepEncryptSwitch = 0;
  static constexpr int32_t kStepCheckUser = 1;

  IPCAppAuthenticateForPlayerTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, IPCDEVICE* device,
                                  int32_t listType);
  ~IPCAppAuthenticateForPlayerTask() override;
  // Copies both texts cut to 64 characters (null is empty) and the two ints.
  void SetCheck(const char* user, const char* password, int32_t reportFlag, int32_t statisticsEventId);
  // The sub-tasks decide about the device's state; this task marks nothing.
  int32_t MarkDeviceOffline() override { return 0; }
  int32_t OnStart() override { return SetStep(kStepEncryptSwitch); }
  int32_t Send(int32_t step) override;
  int32_t OnResponse(int32_t step) override;
  int32_t OnStop() override;

 private:
  IPCDeviceId Key() const;

  char acUser[IPC_PLAYER_AUTH_TEXT_BYTES];
  char acPassword[IPC_PLAYER_AUTH_TEXT_BYTES];
  int32_t iReportFlag = 1;
  int32_t iStatisticsEventId = 0;
};
