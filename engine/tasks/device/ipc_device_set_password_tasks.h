// The handler tasks that give a device not yet in any list its password,
// and the two ONVIF tasks beside them.
//
// IPCAPPDEVICESETPASSWORDTASK works on a temporary record made from the
// address, ports and credentials its request function copied in (it lives
// only during Run). With a session token it changes the user info, without
// one it sets the first password (activation). The new password always
// travels sealed under the built-in device key; the old and new passwords
// of a change go sealed with the device's nonce when the device offers that
// (encrypt type 2), else in their keyed form (type 1), never in the clear.
// A device that supports HTTPS is reached over it. One result with texts
// 157 / 158 / 159.
//
// The ONVIF tasks send nothing: ONVIF is not spoken by this engine, so they
// report that they did not run (IPC_ERR with their failure text) unless
// their request function stored another code; a check that never ran is
// never reported as passed.
//
// Threads: the handler thread (Run); the request functions fill the fields
// before the post.
#pragma once
#include <stdint.h>

#include "engine/tasks/ipc_base_handler_task.h"

#define IPC_SET_PASSWORD_ADDRESS_BYTES 128
#define IPC_SET_PASSWORD_TEXT_BYTES 65  // user name, passwords, e-mail, token: 64 characters
#define IPC_SET_PASSWORD_VERIFY_BYTES 7
#define IPC_ONVIF_SET_PASSWORD_BLOCK_BYTES 451
#define IPC_ONVIF_VERIFY_BLOCK_BYTES 386

class IPCDEVICE;

class IPCAPPDEVICESETPASSWORDTASK : public IPCBaseHandlerTask {
 public:
  static constexpr int32_t kSuccessText = 157;
  static constexpr int32_t kFailureText = 158;
  static constexpr int32_t kTimeoutText = 159;

  IPCAPPDEVICESETPASSWORDTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context);
  // The password fields are wiped.
  ~IPCAPPDEVICESETPASSWORDTASK() override;
  int32_t Run() override;

  int32_t useSecondKey = 0;
  int32_t httpPort = 0;
  int32_t httpsSupport = 0;
  int32_t reserved = 0;  // the request's unnamed int, stored in order
  char address[IPC_SET_PASSWORD_ADDRESS_BYTES] = {};
  char resetEmail[IPC_SET_PASSWORD_TEXT_BYTES] = {};
  char userName[IPC_SET_PASSWORD_TEXT_BYTES] = {};
  char oldPassword[IPC_SET_PASSWORD_TEXT_BYTES] = {};
  char newPassword[IPC_SET_PASSWORD_TEXT_BYTES] = {};
  char oldPasswordEncoded[IPC_SET_PASSWORD_TEXT_BYTES] = {};
  char newPasswordEncoded[IPC_SET_PASSWORD_TEXT_BYTES] = {};
  char token[IPC_SET_PASSWORD_TEXT_BYTES] = {};
  char verifyCode[IPC_SET_PASSWORD_VERIFY_BYTES] = {};

 private:
  // Queues the change or the first password on record; its comm id, below
  // 1 (with iErrorCode set) for nothing queued.
  int32_t Send(IPCDEVICE* record, const char* cipher);
  int32_t SendChange(IPCDEVICE* record, const char* cipher);
};

class IPCAPPDEVICESETPASSWORDBYONVIFTASK : public IPCBaseHandlerTask {
 public:
  IPCAPPDEVICESETPASSWORDBYONVIFTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context);
  int32_t Run() override;

  unsigned char parameters[IPC_ONVIF_SET_PASSWORD_BLOCK_BYTES] = {};
};

class IPCAPPDEVVERIFYDEVICEBYONVIFTASK : public IPCBaseHandlerTask {
 public:
  IPCAPPDEVVERIFYDEVICEBYONVIFTASK(uint32_t* outRequestId, IPCAPPCONTEXT* context);
  int32_t Run() override;

  unsigned char parameters[IPC_ONVIF_VERIFY_BLOCK_BYTES] = {};
};
