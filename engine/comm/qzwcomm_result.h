// Result codes of the communication core: the error code of a result
// message (the value beside it is the server's result code or 0), and the
// names log lines give them.
#pragma once
#include <stdint.h>

enum QzwcommResult {
  QZWCOMM_RESULT_OK = 0,              // reply parsed; the value is the server's code
  QZWCOMM_RESULT_TRANSFER_DONE = 1,   // file transfer or media stream complete
  QZWCOMM_RESULT_ERROR = -1,          // request body or reply not usable
  QZWCOMM_RESULT_TIMEOUT = -2,        // send or receive time-out
  QZWCOMM_RESULT_CANCELLED = -3,      // cancelled by the caller
  QZWCOMM_RESULT_RING_FULL = -4,      // media stream ring full: the owner drains it
  QZWCOMM_RESULT_NETWORK = -5,        // connect, TLS (a refused certificate too), send or receive failed
  QZWCOMM_RESULT_CERTIFICATE = -6,    // the server's key is not the one pinned for it, or its certificate did not verify: nothing was sent
};

// "ok", "transfer done", "error", "time-out", "cancelled", "ring full",
// "network failure", "certificate refused"; "unknown" for any other number.
const char* QzwcommResultName(int32_t code);
