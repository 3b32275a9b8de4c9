// TCP keep-alive timing of one socket: the engine asks for an idle time and
// a probe interval in milliseconds (one control call on Winsock); here they
// become the socket's TCP_KEEPIDLE and TCP_KEEPINTVL, which count whole
// seconds, rounded up.
#pragma once
#include <stdint.h>

#include "platform/plat_socket.h"

// Switches keep-alive on with the given times. 0, or -1 with the socket
// error set (PlatSocketLastError).
int PlatSocketSetKeepAliveTimes(PlatSocket s, uint32_t idleMs, uint32_t intervalMs);
// The times in force, in milliseconds. 0 or -1.
int PlatSocketGetKeepAliveTimes(PlatSocket s, uint32_t* idleMs, uint32_t* intervalMs);
