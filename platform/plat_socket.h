// Socket layer of the engine over POSIX sockets.
//
// The engine was written against Winsock: its interfaces carry Winsock error
// numbers (10035 would-block, ...) and the address family numbers 2 (IPv4)
// and 23 (IPv6). This seam keeps those numbers at its surface and translates
// them to and from the host's values inside, so nothing above it includes a
// system socket header.
//
// Error reporting: every call that fails stores the Winsock number of the
// failure in a per-thread slot, read with PlatSocketLastError() (the
// engine's WSAGetLastError). PlatSocketLastSystemError() gives the host's own
// errno value of the same failure for log texts.
//
// SIGPIPE: PlatSocketStartup() ignores it once for the process (sends use
// MSG_NOSIGNAL, but OpenSSL writes with write(2)). Every socket made here
// calls it, so nobody can forget.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "platform/plat_winerr.h"

typedef int PlatSocket;
#define PLAT_INVALID_SOCKET (-1)

// Address families as the engine numbers them.
#define PLAT_AF_UNIX 1
#define PLAT_AF_INET 2
#define PLAT_AF_INET6 23

// Socket types (same numbers on both systems).
#define PLAT_SOCK_STREAM 1
#define PLAT_SOCK_DGRAM 2
#define PLAT_SOCK_RAW 3

// Winsock error numbers (PLAT_WSAE...) come from plat_winerr.h; these are
// the few more that the socket layer reports.
#define PLAT_WSAEPROTONOSUPPORT 10043
#define PLAT_WSAEOPNOTSUPP 10045
#define PLAT_WSAHOST_NOT_FOUND 11001

// Socket option levels and names, Winsock numbering; translated inside.
// Other values are passed to the host unchanged.
#define PLAT_SOL_SOCKET 0xffff
#define PLAT_SO_REUSEADDR 0x0004
#define PLAT_SO_KEEPALIVE 0x0008
#define PLAT_SO_BROADCAST 0x0020
#define PLAT_SO_LINGER 0x0080
#define PLAT_SO_SNDBUF 0x1001
#define PLAT_SO_RCVBUF 0x1002
#define PLAT_SO_ERROR 0x1007
#define PLAT_SO_TYPE 0x1008
#define PLAT_IPPROTO_TCP 6
#define PLAT_TCP_NODELAY 0x0001

// A socket address: family 2 (4 address bytes) or 23 (16 bytes), address in
// network order, port in host order.
typedef struct PlatSockAddr {
  int family;
  uint16_t port;
  uint8_t addr[16];
  uint32_t scopeId;  // IPv6 only
} PlatSockAddr;

// Process start-up: ignores SIGPIPE (once). Always 0.
int PlatSocketStartup(void);

// Errors of the calling thread's last failed call.
int PlatSocketLastError(void);        // Winsock number
int PlatSocketLastSystemError(void);  // host errno
void PlatSocketSetLastError(int wsaError);
int PlatSocketMapErrno(int hostErrno);             // errno -> Winsock number
const char* PlatSocketErrorText(int wsaError);     // text of a Winsock number

// Socket life. Sockets are made close-on-exec.
[[nodiscard]] PlatSocket PlatSocketOpen(int family, int type, int protocol);
int PlatSocketClose(PlatSocket s);  // 0 or -1
int PlatSocketSetNonBlocking(PlatSocket s, int on);  // 0 or -1

// Connection calls: 0 or -1 with the error set. A non-blocking connect that
// is under way fails with PLAT_WSAEWOULDBLOCK, as on Winsock.
int PlatSocketConnect(PlatSocket s, const PlatSockAddr* addr);
int PlatSocketBind(PlatSocket s, const PlatSockAddr* addr);
int PlatSocketListen(PlatSocket s, int backlog);
// The accepted socket, or PLAT_INVALID_SOCKET; peer may be null.
PlatSocket PlatSocketAccept(PlatSocket s, PlatSockAddr* peer);
int PlatSocketGetLocalAddr(PlatSocket s, PlatSockAddr* out);
int PlatSocketGetPeerAddr(PlatSocket s, PlatSockAddr* out);
// Pending error of a socket (SO_ERROR) as a Winsock number, 0 for none,
// -1 when it cannot be read.
int PlatSocketPendingError(PlatSocket s);

// Data calls: byte count, 0 (recv: peer closed), or -1 with the error set.
// Sends never raise SIGPIPE.
[[nodiscard]] int PlatSocketSend(PlatSocket s, const void* data, int length);
int PlatSocketRecv(PlatSocket s, void* buffer, int size);
[[nodiscard]] int PlatSocketSendTo(PlatSocket s, const void* data, int length, const PlatSockAddr* to);
int PlatSocketRecvFrom(PlatSocket s, void* buffer, int size, PlatSockAddr* from);
// Acknowledges what a TCP socket has received at once instead of after the
// delayed-acknowledgement pause. A client in request-reply rhythm calls it
// after each read: a server that writes a reply's head and body apart holds
// the body (Nagle) until the head is acknowledged. The kernel drops the mode
// again on its own, hence a call per read. 0, or -1 (nothing changed).
int PlatSocketAckNow(PlatSocket s);

// Socket options with Winsock level/option numbers (see above). value and
// length as for setsockopt/getsockopt; *length is in/out for Get.
int PlatSocketSetOption(PlatSocket s, int level, int option, const void* value, int length);
int PlatSocketGetOption(PlatSocket s, int level, int option, void* value, int* length);

// Waits on one socket with poll(2): no descriptor-number limit.
#define PLAT_POLL_READ 1
#define PLAT_POLL_WRITE 2
#define PLAT_POLL_ERROR 4
// Ready bits (PLAT_POLL_ERROR also for hang-up/invalid), 0 on time-out,
// -1 on failure. timeoutMs < 0 waits without limit.
int PlatSocketPoll(PlatSocket s, int events, int timeoutMs);

// The engine's select sets: at most 64 sockets, counted, the rule that the
// engine's code relies on ("a set already holding 64 sockets is left
// unchanged"). Waited on with poll(2), so descriptor numbers above 1024 work.
#define PLAT_SOCKET_SET_MAX 64
typedef struct PlatSocketSet {
  int count;
  PlatSocket sockets[PLAT_SOCKET_SET_MAX];
} PlatSocketSet;
void PlatSocketSetZero(PlatSocketSet* set);
// 0 added (or already present), -1 when full or s is invalid (set unchanged).
int PlatSocketSetAdd(PlatSocket s, PlatSocketSet* set);
int PlatSocketSetRemove(PlatSocket s, PlatSocketSet* set);
int PlatSocketSetHas(PlatSocket s, const PlatSocketSet* set);  // 1 or 0
// Like select(2): each non-null set is reduced to its ready sockets (error
// set: sockets in error or hung up); returns the number of ready entries,
// 0 on time-out, -1 on failure. timeoutMs < 0 waits without limit.
int PlatSocketSelect(PlatSocketSet* readSet, PlatSocketSet* writeSet, PlatSocketSet* errorSet,
                     int timeoutMs);

// Name resolution with getaddrinfo. family 0 (any), 2 or 23; stream sockets;
// passive flag set. Up to max results in the resolver's order. Returns the
// count (0 when the name has no address of that family), or -1 on failure.
int PlatSocketResolve(const char* host, const char* service, int family, PlatSockAddr* out,
                      int max);

// The classic inet_addr(3) reading of an IPv4 text (it also takes short
// and octal or hex forms such as "10.1" or "0x7f.1") in host order;
// 0xFFFFFFFF for invalid text, as for 255.255.255.255.
uint32_t PlatSocketInetAddr(const char* text);

// IPv4 addresses of the adapters, from getifaddrs.
typedef struct PlatAdapterAddress {
  char name[64];
  uint32_t address;  // host order
  int up;            // 1 when the interface is up and running
  int loopback;      // 1 for a loopback interface
} PlatAdapterAddress;
// Count written (at most max), or -1 on failure.
int PlatGetAdapterIPv4(PlatAdapterAddress* out, int max);
