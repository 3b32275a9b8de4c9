// The result texts of a device add, one set for every way a device is added
// (to a list, to the cloud account, by QR code): success, failure, time-out.
#pragma once
#include <stdint.h>

enum IPCAddResultText : int32_t {
  IPC_ADD_TEXT_SUCCESS = 180,
  IPC_ADD_TEXT_FAILURE = 181,
  IPC_ADD_TEXT_TIMEOUT = 182,
};
