/*
 * Converts between the caller's milliseconds and the whole seconds of the kernel's TCP options,
 * and records a failed option call as the socket error. Reading the times back gives the rounded
 * values, not the ones asked for.
 */
#include "platform/plat_keepalive.h"

#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "platform/plat_result.h"

namespace {

int Seconds(uint32_t ms) {
  // Adding the remainder test instead of 999 rounds up without overflow near the top of the range:
  // 1500 gives 2, 2000 also gives 2, and 0 is raised to 1 below.
  uint32_t s = ms / 1000u + (ms % 1000u != 0 ? 1u : 0u);
  if (s < 1) s = 1;
  if (s > 32767) s = 32767;  // the kernel's limit for both values
  return (int)s;
}

int Fail() {
  PlatSocketSetLastError(PlatSocketMapErrno(errno));
  return PLAT_ERR_FAILED;
}

}  // namespace

int PlatSocketSetKeepAliveTimes(PlatSocket s, uint32_t idleMs, uint32_t intervalMs) {
  int on = 1, idle = Seconds(idleMs), interval = Seconds(intervalMs);
  if (setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) != 0) return Fail();
  if (setsockopt(s, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle) != 0) return Fail();
  if (setsockopt(s, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval) != 0) return Fail();
  return 0;
}

int PlatSocketGetKeepAliveTimes(PlatSocket s, uint32_t* idleMs, uint32_t* intervalMs) {
  int idle = 0, interval = 0;
  socklen_t len = sizeof idle;
  if (getsockopt(s, IPPROTO_TCP, TCP_KEEPIDLE, &idle, &len) != 0) return Fail();
  len = sizeof interval;
  if (getsockopt(s, IPPROTO_TCP, TCP_KEEPINTVL, &interval, &len) != 0) return Fail();
  if (idleMs) *idleMs = (uint32_t)idle * 1000u;
  if (intervalMs) *intervalMs = (uint32_t)interval * 1000u;
  return 0;
}
