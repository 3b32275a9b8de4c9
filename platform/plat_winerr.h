// Windows error numbers that appear in the engine's interfaces.
//
// Some results of the engine are Windows numbers by contract (a held mutex
// answers 258, a would-block socket 10035). They are kept as numbers here so
// callers compare against the same values on Linux; errno is mapped onto
// them where a result comes from a POSIX call.
#pragma once
#include <stdint.h>

// Wait results.
#define PLAT_WAIT_OBJECT_0 0
#define PLAT_WAIT_ABANDONED 0x80
#define PLAT_WAIT_TIMEOUT 258
#define PLAT_WAIT_FAILED (-1)  // 0xFFFFFFFF read as int32

// System error numbers (GetLastError).
#define PLAT_ERROR_SUCCESS 0
#define PLAT_ERROR_GEN_FAILURE 31
#define PLAT_ERROR_FILE_NOT_FOUND 2
#define PLAT_ERROR_PATH_NOT_FOUND 3
#define PLAT_ERROR_ACCESS_DENIED 5
#define PLAT_ERROR_INVALID_HANDLE 6
#define PLAT_ERROR_NOT_ENOUGH_MEMORY 8
#define PLAT_ERROR_INVALID_PARAMETER 87
#define PLAT_ERROR_ALREADY_EXISTS 183
#define PLAT_ERROR_TOO_MANY_POSTS 298
#define PLAT_ERROR_TIMEOUT 1460

// Socket error numbers (WSAGetLastError).
#define PLAT_WSAEINTR 10004
#define PLAT_WSAEBADF 10009
#define PLAT_WSAEACCES 10013
#define PLAT_WSAEFAULT 10014
#define PLAT_WSAEINVAL 10022
#define PLAT_WSAEMFILE 10024
#define PLAT_WSAEWOULDBLOCK 10035
#define PLAT_WSAEINPROGRESS 10036
#define PLAT_WSAEALREADY 10037
#define PLAT_WSAENOTSOCK 10038
#define PLAT_WSAEMSGSIZE 10040
#define PLAT_WSAEAFNOSUPPORT 10047
#define PLAT_WSAEADDRINUSE 10048
#define PLAT_WSAEADDRNOTAVAIL 10049
#define PLAT_WSAENETDOWN 10050
#define PLAT_WSAENETUNREACH 10051
#define PLAT_WSAECONNABORTED 10053
#define PLAT_WSAECONNRESET 10054
#define PLAT_WSAENOBUFS 10055
#define PLAT_WSAEISCONN 10056
#define PLAT_WSAENOTCONN 10057
#define PLAT_WSAETIMEDOUT 10060
#define PLAT_WSAECONNREFUSED 10061
#define PLAT_WSAEHOSTUNREACH 10065

// Maps an errno value to the system error number; an unknown non-zero value
// gives 31 (general failure), never 0.
int32_t PlatWinErrFromErrno(int err);
// Maps an errno value of a socket call to the socket error number; unknown
// non-zero values are returned as 10000 + errno so they stay distinct.
int32_t PlatWsaErrFromErrno(int err);

// A per-thread last-error slot, as GetLastError/SetLastError keep it.
void PlatSetLastError(int32_t code);
int32_t PlatGetLastError(void);
