/*
 * Maps a result code to constant text, with names that share a value joined in one string because
 * a switch cannot hold the same case twice.
 */
#include "vms-libs/util/util_result.h"

const char* UtilResultName(int32_t code) {
  switch (code) {
    case UTIL_OK: return "UTIL_OK";
    case UTIL_ERR_FAILED: return "UTIL_ERR_FAILED";
    case UTIL_ERR_TIMEOUT: return "UTIL_ERR_TIMEOUT/FULL/CLOSED/END_OF_FILE";
    case UTIL_ERR_EMPTY: return "UTIL_ERR_EMPTY/NO_FIT";
    case UTIL_ERR_QUEUE_FULL: return "UTIL_ERR_QUEUE_FULL";
    case UTIL_ERR_NO_ENTRY: return "UTIL_ERR_NO_ENTRY";
    case UTIL_ERR_BAD_COUNT: return "UTIL_ERR_BAD_COUNT";
  }
  return "UTIL_RESULT_UNKNOWN";
}
