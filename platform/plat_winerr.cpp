/*
 * Translates errno values into Windows-style numbers through two tables, one for system errors and
 * one for socket errors, and keeps a last-error number for each thread. The mappers only return
 * their result; a caller that wants it remembered passes it to PlatSetLastError. The same errno
 * can differ between the tables: ETIMEDOUT gives 1460 in one and 10060 in the other.
 */
#include "platform/plat_winerr.h"

#include <errno.h>

namespace {
// Starts at 0 in each thread and keeps its value when read; only PlatSetLastError changes it.
thread_local int32_t t_lastError = 0;

struct ErrPair {
  int err;
  int32_t code;
};

// Several errno values may share a code, as EACCES and EPERM do, so the table cannot be read
// backwards.
const ErrPair kWinErr[] = {
    {ENOENT, PLAT_ERROR_FILE_NOT_FOUND},   {ENOTDIR, PLAT_ERROR_PATH_NOT_FOUND},
    {EACCES, PLAT_ERROR_ACCESS_DENIED},    {EPERM, PLAT_ERROR_ACCESS_DENIED},
    {EBADF, PLAT_ERROR_INVALID_HANDLE},    {ENOMEM, PLAT_ERROR_NOT_ENOUGH_MEMORY},
    {EINVAL, PLAT_ERROR_INVALID_PARAMETER}, {EEXIST, PLAT_ERROR_ALREADY_EXISTS},
    {EOVERFLOW, PLAT_ERROR_TOO_MANY_POSTS}, {ETIMEDOUT, PLAT_ERROR_TIMEOUT},
};

const ErrPair kWsaErr[] = {
    {EINTR, PLAT_WSAEINTR},
    {EBADF, PLAT_WSAEBADF},
    {EACCES, PLAT_WSAEACCES},
    {EFAULT, PLAT_WSAEFAULT},
    {EINVAL, PLAT_WSAEINVAL},
    {EMFILE, PLAT_WSAEMFILE},
    {EAGAIN, PLAT_WSAEWOULDBLOCK},
#if EWOULDBLOCK != EAGAIN
    {EWOULDBLOCK, PLAT_WSAEWOULDBLOCK},
#endif
    // A non-blocking connect in progress reads as would-block, as Winsock
    // reports it.
    {EINPROGRESS, PLAT_WSAEWOULDBLOCK},
    {EALREADY, PLAT_WSAEALREADY},
    {ENOTSOCK, PLAT_WSAENOTSOCK},
    {EMSGSIZE, PLAT_WSAEMSGSIZE},
    {EAFNOSUPPORT, PLAT_WSAEAFNOSUPPORT},
    {EADDRINUSE, PLAT_WSAEADDRINUSE},
    {EADDRNOTAVAIL, PLAT_WSAEADDRNOTAVAIL},
    {ENETDOWN, PLAT_WSAENETDOWN},
    {ENETUNREACH, PLAT_WSAENETUNREACH},
    {ECONNABORTED, PLAT_WSAECONNABORTED},
    {ECONNRESET, PLAT_WSAECONNRESET},
    {EPIPE, PLAT_WSAECONNRESET},
    {ENOBUFS, PLAT_WSAENOBUFS},
    {EISCONN, PLAT_WSAEISCONN},
    {ENOTCONN, PLAT_WSAENOTCONN},
    {ETIMEDOUT, PLAT_WSAETIMEDOUT},
    {ECONNREFUSED, PLAT_WSAECONNREFUSED},
    {EHOSTUNREACH, PLAT_WSAEHOSTUNREACH},
};
}  // namespace

int32_t PlatWinErrFromErrno(int err) {
  if (err == 0) return PLAT_ERROR_SUCCESS;
  for (const ErrPair& p : kWinErr)
    if (p.err == err) return p.code;
  return PLAT_ERROR_GEN_FAILURE;
}

int32_t PlatWsaErrFromErrno(int err) {
  if (err == 0) return 0;
  for (const ErrPair& p : kWsaErr)
    if (p.err == err) return p.code;
  // For example, ENOENT is 2 on Linux and has no entry, so it comes back as 10002.
  return 10000 + err;
}

void PlatSetLastError(int32_t code) { t_lastError = code; }
int32_t PlatGetLastError(void) { return t_lastError; }
