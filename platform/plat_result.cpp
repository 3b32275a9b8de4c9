/*
 * Maps each platform result code to constant text for log lines; a value outside the enumeration
 * falls through to one fixed fallback.
 */
#include "platform/plat_result.h"

const char* PlatResultName(int code) {
  switch (code) {
    case PLAT_OK: return "PLAT_OK";
    case PLAT_ERR_FAILED: return "PLAT_ERR_FAILED";
    case PLAT_ERR_NOT_FOUND: return "PLAT_ERR_NOT_FOUND";
    case PLAT_ERR_NO_ROOM: return "PLAT_ERR_NO_ROOM";
    case PLAT_ERR_AGAIN: return "PLAT_ERR_AGAIN";
    case PLAT_ERR_EXISTS: return "PLAT_ERR_EXISTS";
  }
  return "PLAT_RESULT_UNKNOWN";
}
