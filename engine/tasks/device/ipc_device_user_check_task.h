// The cloud's check of a device's user name and password, for a device of
// the cloud list that is reached only through the cloud (a device reached
// on the LAN is checked by a login instead; see DevReqCheckUserInfo).
//
// The check goes to the default cloud request object over its verified TLS
// connection; the password is in the request body only, never in a log
// line. A password the cloud accepted becomes the device's stored password
// (saved, the store keeps it sealed); a refused one changes nothing. The
// result carries the cloud's own message text and its error code as the
// sub-code.
//
// Threads: the handler thread (Run).
#pragma once
#include <stdint.h>

#include "engine/tasks/ipc_base_device_task.h"

#define IPC_USER_CHECK_TEXT_BYTES 65  // user name and password: 64 characters

class IPCAPPDevCheckUserInfoTask : public IPCBaseDeviceTask {
 public:
  IPCAPPDevCheckUserInfoTask(uint32_t* outRequestId, IPCAPPCONTEXT* context, const DeviceRef& ref);
  ~IPCAPPDevCheckUserInfoTask() override;
  int32_t Run() override;

  char userName[IPC_USER_CHECK_TEXT_BYTES] = {};
  char password[IPC_USER_CHECK_TEXT_BYTES] = {};
};
