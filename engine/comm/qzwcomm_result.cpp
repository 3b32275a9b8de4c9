// Names of the communication core's result codes.
#include "engine/comm/qzwcomm_result.h"

// Maps a result code to a constant string for log lines; it takes a plain integer, so a number
// outside the enum is accepted and the caller gets text, never null.
const char* QzwcommResultName(int32_t code) {
  switch (code) {
    case QZWCOMM_RESULT_OK: return "ok";
    case QZWCOMM_RESULT_TRANSFER_DONE: return "transfer done";
    case QZWCOMM_RESULT_ERROR: return "error";
    case QZWCOMM_RESULT_TIMEOUT: return "time-out";
    case QZWCOMM_RESULT_CANCELLED: return "cancelled";
    case QZWCOMM_RESULT_RING_FULL: return "ring full";
    case QZWCOMM_RESULT_NETWORK: return "network failure";
    case QZWCOMM_RESULT_CERTIFICATE: return "certificate refused";
    default: return "unknown";
  }
}
