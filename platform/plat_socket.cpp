// POSIX implementation of the socket seam (see plat_socket.h).
#include "platform/plat_socket.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/plat_result.h"

namespace {

// Both slots describe the same failure. Successful calls leave them alone, so read them only right
// after a call has reported failure.
thread_local int t_wsaError = 0;
thread_local int t_sysError = 0;
pthread_once_t g_startOnce = PTHREAD_ONCE_INIT;

// Runs once, through g_startOnce, so a SIGPIPE handler that the program installs after the first
// start-up is not overwritten by later socket opens.
void IgnoreSigpipe() { signal(SIGPIPE, SIG_IGN); }

// Common exit of failing calls: stores the host number with its Winsock translation and returns
// the failure value. Pass errno at once, before another library call can change it.
int Fail(int hostErrno) {
  t_sysError = hostErrno;
  t_wsaError = PlatSocketMapErrno(hostErrno);
  return PLAT_ERR_FAILED;
}

// Callers recognise an unknown family by a negative result, so PLAT_ERR_FAILED has to stay below
// zero.
int ToHostFamily(int family) {
  switch (family) {
    case PLAT_AF_UNIX: return AF_UNIX;
    case PLAT_AF_INET: return AF_INET;
    case PLAT_AF_INET6: return AF_INET6;
    default: return PLAT_ERR_FAILED;
  }
}

// Fills a host sockaddr from ours; 0 or -1 (bad family).
int ToHostAddr(const PlatSockAddr* in, sockaddr_storage* out, socklen_t* len) {
  // Clears the fields not set below, such as sin6_flowinfo, which would otherwise carry stack
  // leftovers into the system call.
  memset(out, 0, sizeof(*out));
  if (in->family == PLAT_AF_INET) {
    sockaddr_in* a = reinterpret_cast<sockaddr_in*>(out);
    a->sin_family = AF_INET;
    a->sin_port = htons(in->port);
    memcpy(&a->sin_addr, in->addr, 4);
    *len = sizeof(*a);
    return 0;
  }
  if (in->family == PLAT_AF_INET6) {
    sockaddr_in6* a = reinterpret_cast<sockaddr_in6*>(out);
    a->sin6_family = AF_INET6;
    a->sin6_port = htons(in->port);
    memcpy(&a->sin6_addr, in->addr, 16);
    a->sin6_scope_id = in->scopeId;
    *len = sizeof(*a);
    return 0;
  }
  // PLAT_AF_UNIX ends here too: a socket of that family can be opened, but PlatSockAddr has no
  // room for a path, so connect, bind and sendto report EAFNOSUPPORT.
  return PLAT_ERR_FAILED;
}

// Reverse of ToHostAddr. A family not handled here leaves out all zero, so family 0 means no
// usable address; a Unix peer yields its family alone, without a path.
void FromHostAddr(const sockaddr* in, PlatSockAddr* out) {
  memset(out, 0, sizeof(*out));
  if (in->sa_family == AF_INET) {
    const sockaddr_in* a = reinterpret_cast<const sockaddr_in*>(in);
    out->family = PLAT_AF_INET;
    out->port = ntohs(a->sin_port);
    memcpy(out->addr, &a->sin_addr, 4);
  } else if (in->sa_family == AF_INET6) {
    const sockaddr_in6* a = reinterpret_cast<const sockaddr_in6*>(in);
    out->family = PLAT_AF_INET6;
    out->port = ntohs(a->sin6_port);
    memcpy(out->addr, &a->sin6_addr, 16);
    out->scopeId = a->sin6_scope_id;
  } else if (in->sa_family == AF_UNIX) {
    out->family = PLAT_AF_UNIX;
  }
}

// Winsock option numbers to the host's; others pass unchanged.
void ToHostOption(int level, int option, int* hostLevel, int* hostOption) {
  *hostLevel = level;
  *hostOption = option;
  if (level == PLAT_SOL_SOCKET) {
    *hostLevel = SOL_SOCKET;
    switch (option) {
      case PLAT_SO_REUSEADDR: *hostOption = SO_REUSEADDR; break;
      case PLAT_SO_KEEPALIVE: *hostOption = SO_KEEPALIVE; break;
      case PLAT_SO_BROADCAST: *hostOption = SO_BROADCAST; break;
      case PLAT_SO_LINGER: *hostOption = SO_LINGER; break;
      case PLAT_SO_SNDBUF: *hostOption = SO_SNDBUF; break;
      case PLAT_SO_RCVBUF: *hostOption = SO_RCVBUF; break;
      case PLAT_SO_ERROR: *hostOption = SO_ERROR; break;
      case PLAT_SO_TYPE: *hostOption = SO_TYPE; break;
      default: break;
    }
  } else if (level == PLAT_IPPROTO_TCP && option == PLAT_TCP_NODELAY) {
    *hostLevel = IPPROTO_TCP;
    *hostOption = TCP_NODELAY;
  }
}

// Errors need no bit here, because poll reports POLLERR, POLLHUP and POLLNVAL unasked. Events of
// PLAT_POLL_ERROR alone give 0, which still waits for those.
short ToPollEvents(int events) {
  short e = 0;
  if (events & PLAT_POLL_READ) e |= POLLIN;
  if (events & PLAT_POLL_WRITE) e |= POLLOUT;
  return e;
}

// Several bits can come back together: a peer that hung up with data still unread can give POLLIN
// | POLLHUP, which becomes 1 | 4 = 5. A reader that stops at the error bit would lose that data.
int FromPollEvents(short revents) {
  int r = 0;
  if (revents & (POLLIN | POLLPRI)) r |= PLAT_POLL_READ;
  if (revents & POLLOUT) r |= PLAT_POLL_WRITE;
  if (revents & (POLLERR | POLLHUP | POLLNVAL)) r |= PLAT_POLL_ERROR;
  return r;
}

}  // namespace

int PlatSocketStartup(void) {
  pthread_once(&g_startOnce, IgnoreSigpipe);
  return 0;
}

int PlatSocketLastError(void) { return t_wsaError; }
int PlatSocketLastSystemError(void) { return t_sysError; }
// Clears the host errno as well, since an error set by number has none; a log text would otherwise
// show the errno of an earlier failure beside it.
void PlatSocketSetLastError(int wsaError) {
  t_wsaError = wsaError;
  t_sysError = 0;
}

// Handles the values that need a choice of their own and leaves the rest to PlatWsaErrFromErrno.
// Several can fold into one (ENFILE becomes PLAT_WSAEMFILE), so the errno cannot be recovered from
// the result.
int PlatSocketMapErrno(int e) {
  switch (e) {
    case EPERM: return PLAT_WSAEACCES;
    case ENFILE: return PLAT_WSAEMFILE;
    case EPROTONOSUPPORT: return PLAT_WSAEPROTONOSUPPORT;
    case EOPNOTSUPP: return PLAT_WSAEOPNOTSUPP;
    case ENOMEM: return PLAT_WSAENOBUFS;
    case EHOSTDOWN: return PLAT_WSAEHOSTUNREACH;
    default: return PlatWsaErrFromErrno(e);
  }
}

const char* PlatSocketErrorText(int wsaError) {
  switch (wsaError) {
    case 0: return "no error";
    case PLAT_WSAEINTR: return "interrupted";
    case PLAT_WSAEBADF: return "bad descriptor";
    case PLAT_WSAEACCES: return "permission denied";
    case PLAT_WSAEFAULT: return "bad address";
    case PLAT_WSAEINVAL: return "invalid argument";
    case PLAT_WSAEMFILE: return "too many open sockets";
    case PLAT_WSAEWOULDBLOCK: return "operation would block";
    case PLAT_WSAEALREADY: return "operation already in progress";
    case PLAT_WSAENOTSOCK: return "not a socket";
    case PLAT_WSAEMSGSIZE: return "message too long";
    case PLAT_WSAEPROTONOSUPPORT: return "protocol not supported";
    case PLAT_WSAEOPNOTSUPP: return "operation not supported";
    case PLAT_WSAEAFNOSUPPORT: return "address family not supported";
    case PLAT_WSAEADDRINUSE: return "address in use";
    case PLAT_WSAEADDRNOTAVAIL: return "address not available";
    case PLAT_WSAENETDOWN: return "network down";
    case PLAT_WSAENETUNREACH: return "network unreachable";
    case PLAT_WSAECONNABORTED: return "connection aborted";
    case PLAT_WSAECONNRESET: return "connection reset by peer";
    case PLAT_WSAENOBUFS: return "no buffer space";
    case PLAT_WSAEISCONN: return "already connected";
    case PLAT_WSAENOTCONN: return "not connected";
    case PLAT_WSAETIMEDOUT: return "timed out";
    case PLAT_WSAECONNREFUSED: return "connection refused";
    case PLAT_WSAEHOSTUNREACH: return "host unreachable";
    case PLAT_WSAHOST_NOT_FOUND: return "host not found";
    default: return "socket error";
  }
}

PlatSocket PlatSocketOpen(int family, int type, int protocol) {
  PlatSocketStartup();
  int hf = ToHostFamily(family);
  if (hf < 0) {
    Fail(EAFNOSUPPORT);
    return PLAT_INVALID_SOCKET;
  }
  // Setting close-on-exec in the call itself leaves no gap in which another thread's fork and exec
  // could inherit the descriptor, as a later fcntl would.
  int s = ::socket(hf, type | SOCK_CLOEXEC, protocol);
  if (s < 0) {
    Fail(errno);
    return PLAT_INVALID_SOCKET;
  }
  return s;
}

int PlatSocketClose(PlatSocket s) {
  if (s < 0) return Fail(EBADF);
  // Not retried on EINTR, unlike the transfer calls: Linux has already released the descriptor by
  // then, and a second close could hit a socket just opened by another thread.
  return ::close(s) == 0 ? 0 : Fail(errno);
}

int PlatSocketSetNonBlocking(PlatSocket s, int on) {
  int flags = fcntl(s, F_GETFL, 0);
  if (flags < 0) return Fail(errno);
  flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  return fcntl(s, F_SETFL, flags) == 0 ? 0 : Fail(errno);
}

int PlatSocketConnect(PlatSocket s, const PlatSockAddr* addr) {
  sockaddr_storage sa;
  socklen_t len = 0;
  if (!addr || ToHostAddr(addr, &sa, &len) != 0) return Fail(EAFNOSUPPORT);
  int r;
  do {
    r = ::connect(s, reinterpret_cast<sockaddr*>(&sa), len);
  } while (r != 0 && errno == EINTR);
  return r == 0 ? 0 : Fail(errno);
}

int PlatSocketBind(PlatSocket s, const PlatSockAddr* addr) {
  sockaddr_storage sa;
  socklen_t len = 0;
  if (!addr || ToHostAddr(addr, &sa, &len) != 0) return Fail(EAFNOSUPPORT);
  return ::bind(s, reinterpret_cast<sockaddr*>(&sa), len) == 0 ? 0 : Fail(errno);
}

int PlatSocketListen(PlatSocket s, int backlog) {
  return ::listen(s, backlog) == 0 ? 0 : Fail(errno);
}

PlatSocket PlatSocketAccept(PlatSocket s, PlatSockAddr* peer) {
  sockaddr_storage sa;
  socklen_t len = sizeof(sa);
  int c;
  do {
    // Close-on-exec is not inherited from the listener, so it is asked for again. On Linux
    // O_NONBLOCK is not inherited either: a caller that needs it must set it on the new socket.
    c = ::accept4(s, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_CLOEXEC);
  } while (c < 0 && errno == EINTR);
  if (c < 0) {
    Fail(errno);
    return PLAT_INVALID_SOCKET;
  }
  if (peer) FromHostAddr(reinterpret_cast<sockaddr*>(&sa), peer);
  return c;
}

namespace {

// One end's address through getsockname or getpeername.
int EndAddr(PlatSocket s, PlatSockAddr* out, int (*get)(int, sockaddr*, socklen_t*)) {
  sockaddr_storage sa;
  socklen_t len = sizeof(sa);
  if (!out) return Fail(EFAULT);
  if (get(s, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return Fail(errno);
  // Reached only after get has succeeded, so a failure leaves the caller's address as it was.
  FromHostAddr(reinterpret_cast<sockaddr*>(&sa), out);
  return 0;
}

}  // namespace

int PlatSocketGetLocalAddr(PlatSocket s, PlatSockAddr* out) { return EndAddr(s, out, ::getsockname); }

int PlatSocketGetPeerAddr(PlatSocket s, PlatSockAddr* out) { return EndAddr(s, out, ::getpeername); }

int PlatSocketPendingError(PlatSocket s) {
  int err = 0;
  socklen_t len = sizeof(err);
  // Reading SO_ERROR also clears it in the kernel, so keep the first result. The error found is
  // only returned; the per-thread slots change just when getsockopt itself fails.
  if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return Fail(errno);
  return PlatSocketMapErrno(err);
}

int PlatSocketSend(PlatSocket s, const void* data, int length) {
  // Checked before the cast to size_t, which would turn -1 into a huge length.
  if (length < 0) return Fail(EINVAL);
  ssize_t n;
  do {
    // May take fewer bytes than asked, so the caller goes on from the returned count. The retry
    // cannot send bytes twice, because EINTR is reported only when nothing was transferred.
    n = ::send(s, data, static_cast<size_t>(length), MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  return n < 0 ? Fail(errno) : static_cast<int>(n);
}

int PlatSocketRecv(PlatSocket s, void* buffer, int size) {
  if (size < 0) return Fail(EINVAL);
  ssize_t n;
  do {
    n = ::recv(s, buffer, static_cast<size_t>(size), 0);
  } while (n < 0 && errno == EINTR);
  return n < 0 ? Fail(errno) : static_cast<int>(n);
}

int PlatSocketAckNow(PlatSocket s) {
  int on = 1;
  return ::setsockopt(s, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof(on)) == 0 ? 0 : Fail(errno);
}

int PlatSocketSendTo(PlatSocket s, const void* data, int length, const PlatSockAddr* to) {
  sockaddr_storage sa;
  socklen_t len = 0;
  if (length < 0) return Fail(EINVAL);
  if (!to || ToHostAddr(to, &sa, &len) != 0) return Fail(EAFNOSUPPORT);
  ssize_t n;
  do {
    n = ::sendto(s, data, static_cast<size_t>(length), MSG_NOSIGNAL,
                 reinterpret_cast<sockaddr*>(&sa), len);
  } while (n < 0 && errno == EINTR);
  return n < 0 ? Fail(errno) : static_cast<int>(n);
}

int PlatSocketRecvFrom(PlatSocket s, void* buffer, int size, PlatSockAddr* from) {
  sockaddr_storage sa;
  socklen_t len = sizeof(sa);
  if (size < 0) return Fail(EINVAL);
  // The kernel may leave the address unfilled, as on a connected stream socket. The cleared buffer
  // then reads as family 0 and from comes back all zero.
  memset(&sa, 0, sizeof(sa));
  ssize_t n;
  do {
    n = ::recvfrom(s, buffer, static_cast<size_t>(size), 0, reinterpret_cast<sockaddr*>(&sa), &len);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return Fail(errno);
  if (from) FromHostAddr(reinterpret_cast<sockaddr*>(&sa), from);
  return static_cast<int>(n);
}

int PlatSocketSetOption(PlatSocket s, int level, int option, const void* value, int length) {
  int hl, ho;
  ToHostOption(level, option, &hl, &ho);
  if (length < 0) return Fail(EINVAL);
  return ::setsockopt(s, hl, ho, value, static_cast<socklen_t>(length)) == 0 ? 0 : Fail(errno);
}

int PlatSocketGetOption(PlatSocket s, int level, int option, void* value, int* length) {
  int hl, ho;
  if (!length || *length < 0) return Fail(EINVAL);
  ToHostOption(level, option, &hl, &ho);
  // *length goes in as the room in value and comes back as the size written, so a caller that
  // reuses the variable must set it again.
  socklen_t len = static_cast<socklen_t>(*length);
  if (::getsockopt(s, hl, ho, value, &len) != 0) return Fail(errno);
  *length = static_cast<int>(len);
  // SO_ERROR carries a host errno; hand it back in Winsock numbering.
  if (hl == SOL_SOCKET && ho == SO_ERROR && len >= sizeof(int)) {
    int e;
    memcpy(&e, value, sizeof(e));
    e = PlatSocketMapErrno(e);
    memcpy(value, &e, sizeof(e));
  }
  return 0;
}

int PlatSocketPoll(PlatSocket s, int events, int timeoutMs) {
  // poll ignores a negative descriptor and would just sleep until the time-out, so it is refused
  // first.
  if (s < 0) return Fail(EBADF);
  pollfd p;
  p.fd = s;
  p.events = ToPollEvents(events);
  p.revents = 0;
  int r;
  do {
    r = ::poll(&p, 1, timeoutMs < 0 ? -1 : timeoutMs);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return Fail(errno);
  if (r == 0) return 0;
  return FromPollEvents(p.revents);
}

void PlatSocketSetZero(PlatSocketSet* set) {
  if (set) set->count = 0;
}

int PlatSocketSetHas(PlatSocket s, const PlatSocketSet* set) {
  if (!set) return 0;
  for (int i = 0; i < set->count; ++i)
    if (set->sockets[i] == s) return 1;
  return 0;
}

int PlatSocketSetAdd(PlatSocket s, PlatSocketSet* set) {
  if (!set || s < 0) return PLAT_ERR_FAILED;
  // The duplicate test comes before the full test, so adding a member again to a set of 64 still
  // succeeds.
  if (PlatSocketSetHas(s, set)) return 0;
  if (set->count >= PLAT_SOCKET_SET_MAX) return PLAT_ERR_FAILED;
  set->sockets[set->count++] = s;
  return 0;
}

int PlatSocketSetRemove(PlatSocket s, PlatSocketSet* set) {
  if (!set) return PLAT_ERR_FAILED;
  for (int i = 0; i < set->count; ++i) {
    if (set->sockets[i] == s) {
      // The last entry fills the gap, so order is not kept: removing 5 from {5, 6, 7} leaves {7,
      // 6}.
      set->sockets[i] = set->sockets[--set->count];
      return 0;
    }
  }
  return PLAT_ERR_FAILED;
}

int PlatSocketSelect(PlatSocketSet* readSet, PlatSocketSet* writeSet, PlatSocketSet* errorSet,
                     int timeoutMs) {
  // One pollfd per distinct socket; the three sets hold at most 64 each.
  pollfd fds[3 * PLAT_SOCKET_SET_MAX];
  int n = 0;
  PlatSocketSet* sets[3] = {readSet, writeSet, errorSet};
  // The error set asks for no event, but its sockets still need an entry so that poll looks at
  // them.
  const short want[3] = {POLLIN, POLLOUT, 0};
  for (int k = 0; k < 3; ++k) {
    if (!sets[k]) continue;
    for (int i = 0; i < sets[k]->count; ++i) {
      PlatSocket s = sets[k]->sockets[i];
      int j = 0;
      while (j < n && fds[j].fd != s) ++j;
      // First sight of this socket. One that is in both the read and the write set shares a single
      // entry with POLLIN | POLLOUT, and its result is later found by descriptor.
      if (j == n) {
        fds[n].fd = s;
        fds[n].events = 0;
        fds[n].revents = 0;
        ++n;
      }
      fds[j].events |= want[k];
    }
  }
  int r;
  do {
    // With no sockets n is 0, and the call is a plain sleep for timeoutMs.
    r = ::poll(fds, static_cast<nfds_t>(n), timeoutMs < 0 ? -1 : timeoutMs);
  } while (r < 0 && errno == EINTR);
  if (r < 0) return Fail(errno);
  // The sets are rewritten only from here on, so a failure leaves them as passed in. A time-out
  // needs no branch: every revents is 0, so each set comes out empty.
  int ready = 0;
  for (int k = 0; k < 3; ++k) {
    if (!sets[k]) continue;
    PlatSocketSet out;
    out.count = 0;
    for (int i = 0; i < sets[k]->count; ++i) {
      PlatSocket s = sets[k]->sockets[i];
      // The search needs no bound, because the first pass entered every socket of these sets. This
      // holds only while no other thread changes a set during the wait.
      int j = 0;
      while (fds[j].fd != s) ++j;
      int bits = FromPollEvents(fds[j].revents);
      // As with select: a socket in error counts as readable and writable,
      // so the caller's next call sees the failure.
      int hit = (k == 0 && (bits & (PLAT_POLL_READ | PLAT_POLL_ERROR))) ||
                (k == 1 && (bits & (PLAT_POLL_WRITE | PLAT_POLL_ERROR))) ||
                (k == 2 && (bits & PLAT_POLL_ERROR) && (fds[j].revents & POLLNVAL) == 0);
      if (hit) out.sockets[out.count++] = s;
    }
    *sets[k] = out;
    // Counts entries, not sockets: one that is ready in both the read and the write set adds 2.
    ready += out.count;
  }
  return ready;
}

int PlatSocketResolve(const char* host, const char* service, int family, PlatSockAddr* out,
                      int max) {
  if (!host || !out || max <= 0) return Fail(EINVAL);
  addrinfo hints;
  memset(&hints, 0, sizeof(hints));
  hints.ai_flags = AI_PASSIVE;
  hints.ai_family = family == 0 ? AF_UNSPEC : ToHostFamily(family);
  // Without a socket type getaddrinfo would list the same address several times, once for each
  // type.
  hints.ai_socktype = SOCK_STREAM;
  if (hints.ai_family < 0) return Fail(EAFNOSUPPORT);
  addrinfo* res = nullptr;
  int rc = ::getaddrinfo(host, service, &hints, &res);
  if (rc != 0) {
    // getaddrinfo returns codes of its own instead of errno values, so Fail does not fit here.
    // Every cause reads as host not found, with a system error of 0.
    PlatSocketSetLastError(PLAT_WSAHOST_NOT_FOUND);
    return PLAT_ERR_FAILED;
  }
  int count = 0;
  for (addrinfo* p = res; p && count < max; p = p->ai_next) {
    if (p->ai_family != AF_INET && p->ai_family != AF_INET6) continue;
    FromHostAddr(p->ai_addr, &out[count++]);
  }
  ::freeaddrinfo(res);
  return count;
}

int PlatGetAdapterIPv4(PlatAdapterAddress* out, int max) {
  if (!out || max < 0) return Fail(EINVAL);
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return Fail(errno);
  int count = 0;
  for (ifaddrs* p = list; p && count < max; p = p->ifa_next) {
    // The list has one entry per address, so an adapter with two IPv4 addresses appears twice
    // under the same name. An interface without an address can have a null ifa_addr.
    if (!p->ifa_addr || p->ifa_addr->sa_family != AF_INET) continue;
    PlatAdapterAddress* a = &out[count++];
    memset(a, 0, sizeof(*a));
    strncpy(a->name, p->ifa_name ? p->ifa_name : "", sizeof(a->name) - 1);
    a->address = ntohl(reinterpret_cast<sockaddr_in*>(p->ifa_addr)->sin_addr.s_addr);
    a->up = ((p->ifa_flags & IFF_UP) && (p->ifa_flags & IFF_RUNNING)) ? 1 : 0;
    a->loopback = (p->ifa_flags & IFF_LOOPBACK) ? 1 : 0;
  }
  ::freeifaddrs(list);
  return count;
}

uint32_t PlatSocketInetAddr(const char* text) {
  if (!text) return 0xFFFFFFFFu;
  return ntohl(inet_addr(text));
}
