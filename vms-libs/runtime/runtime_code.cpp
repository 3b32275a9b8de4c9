/*
 * Maps result codes to constant strings for log lines, with one switch per family because the low
 * values overlap: -2 is NET_TIMEOUT in one and RT_STOPPED in the other.
 */
#include "vms-libs/runtime/runtime_code.h"

const char* NetCodeName(int code) {
  if (code >= 0) return "NET_OK";
  switch (code) {
    case NET_ERROR: return "NET_ERROR";
    case NET_TIMEOUT: return "NET_TIMEOUT";
    case NET_AGAIN: return "NET_AGAIN";
    case NET_PEER_CLOSED: return "NET_PEER_CLOSED";
    case NET_NO_BUFFER: return "NET_NO_BUFFER";
    case NET_BUSY: return "NET_BUSY";
    case NET_TLS_PEER_KEY_REFUSED: return "NET_TLS_PEER_KEY_REFUSED";
    case NET_HTTP_AUTH_REQUIRED: return "NET_HTTP_AUTH_REQUIRED";
    case NET_HTTP_AUTH_FAILED: return "NET_HTTP_AUTH_FAILED";
    case NET_HTTP_SEND_FAILED: return "NET_HTTP_SEND_FAILED";
    default: return "NET_UNKNOWN";
  }
}

const char* RuntimeCodeName(int code) {
  if (code >= 0) return "RT_OK";
  switch (code) {
    case RT_ERROR: return "RT_ERROR";
    // RT_PENDING and RT_NO_ROOM share this value, and a second case label for it would not
    // compile.
    case RT_STOPPED: return "RT_STOPPED";
    case RT_REFUSED: return "RT_REFUSED";
    case RT_WAIT_TIMEOUT: return "RT_WAIT_TIMEOUT";
    default: return "RT_UNKNOWN";
  }
}
