// Result codes of the engine: what the context's functions, the request
// functions and the tasks return, and what a result message carries as its
// error code. The values are the engine's own and reach the shell and the
// stash unchanged, so a name never changes its number; the result texts the
// shell shows for them are chosen in IPCThreadTask::PostResultFormatted.
#pragma once
#include <stdint.h>

enum IPCResult : int32_t {
  IPC_OK = 0,
  IPC_ERR = -1,                  // failed: "Failed"
  IPC_ERR_TIMEOUT = -2,          // no answer in time: "Timeout"
  IPC_ERR_BUSY = -3,             // "System is busy."
  IPC_ERR_ARGUMENT = -4,         // a null or out-of-range argument
  IPC_ERR_BIND_VERSION = -5,     // the device is too old to bind from here
  IPC_ERR_NO_DEVICE = -6,        // "Device not found."
  IPC_ERR_DEVICE_LIMIT = -7,     // the list holds its most devices
  IPC_ERR_DEVICE_EXISTS = -9,    // "This device already existed."
  IPC_ERR_SERVER = -10,          // the device or cloud answered with an error (sub-code)
  IPC_ERR_PARTIAL = -11,         // a batch where only some succeeded
  IPC_ERR_PERMISSION = -12,      // "Insufficient user permissions."
  IPC_ERR_CANCELLED = -13,       // "Canceled"
  IPC_ERR_VERSION_LOW = -14,     // "Device version is too low."
  IPC_ERR_NETWORK = -15,         // no internet connection
  IPC_ERR_CERTIFICATE = -16,     // the network certificate did not verify
  IPC_ERR_STORAGE = -17,         // "Insufficient storage space"
  IPC_ERR_OFFLINE = -19,         // "The device is offline, ..."
  IPC_ERR_ACCOUNT_LIMIT = -20,   // too many account records
  IPC_ERR_LOGGED_IN = -21,       // already logged into this account
  IPC_ERR_PENDING = -26,         // a load of that list is already waiting to run
  IPC_ERR_STORE_NEWER = -32,     // dev.db has a newer version's layout: left untouched, no start
};
