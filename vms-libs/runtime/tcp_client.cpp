#include "vms-libs/runtime/tcp_client.h"

#include <string.h>

#include "platform/plat_clock.h"
#include "vms-libs/runtime/host_info.h"
#include "vms-libs/util/byte_cursor.h"
#include "vms-libs/util/byte_ring.h"
#include "vms-libs/util/net_address.h"
#include "vms-libs/util/net_url.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_crash_report.h"

namespace {


// The host text and port that Init would take from (hostOrUrl, port), and
// whether the text is an IP literal (version 1 or 2, else 0). -1 when no
// port can be found.
int Target(const char* hostOrUrl, int port, const char** outHost, int* outPort, int* version) {
  *version = 0;
  if (GetIpVersion(hostOrUrl, version)) {
    *outHost = hostOrUrl;
    *outPort = port > 0 ? port : 80;
    return 0;
  }
  int schemePort = -1;
  const char* rest = SkipUrlScheme(hostOrUrl, &schemePort);
  if (port <= 0) port = schemePort;
  *outHost = rest;
  *outPort = port;
  if (!GetIpVersion(rest, version)) *version = 0;
  return port > 0 ? 0 : -1;
}

}  // namespace

QZ_TCPCLIENT::QZ_TCPCLIENT()
    : socket(PLAT_INVALID_SOCKET),
      ipVersion(1),
      port(-1),
      connectRetries(0),
      connectTimeout(15000),
      sendTimeout(10000),
      recvTimeout(20000),
      recvIdleTimeout(20000),
      sendNoTimeout(0),
      recvNoTimeout(0),
      startTime(0),
      lastRecvTime(0),
      asyncMode(1),
      state(0),
      connectPhase(1),
      timing(kTimingNone) {
  ip[0] = '\0';
  host[0] = '\0';
}

QZ_TCPCLIENT::~QZ_TCPCLIENT() {
  // Not the virtual Close: a subclass's part is gone by now.
  if (state != 0 && socket != PLAT_INVALID_SOCKET) PlatSocketClose(socket);
}

int QZ_TCPCLIENT::IsSameTarget(const char* hostOrUrl, int newPort) const {
  if (!hostOrUrl || !*hostOrUrl || state == 0) return 0;
  const char* h;
  int p, version;
  if (Target(hostOrUrl, newPort, &h, &p, &version) != 0) return 0;
  return (strcmp(h, host) == 0 && p == port) ? 1 : 0;
}

int QZ_TCPCLIENT::InitLiteral(const char* literal, int version, int newPort) {
  CopyTextTruncated(host, sizeof(host), literal);
  CopyTextTruncated(ip, sizeof(ip), literal);
  ipVersion = version;
  port = newPort;
  state = 2;
  return 0;
}

int QZ_TCPCLIENT::Init(const char* hostOrUrl, int newPort, const char* /*serverName*/) {
  const void* self = this;
  if (!hostOrUrl || !*hostOrUrl) {
    QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): ip or domain not valid\n", self);
    return -1;
  }
  if (InitWinsock() != 0) {
    QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): network start up error\n", self);
    return -1;
  }
  startTime = 0;
  timing = kTimingNone;
  const char* h;
  int p, version;
  if (Target(hostOrUrl, newPort, &h, &p, &version) != 0) {
    QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR,
           "NetClient(0x%p): [%s] cound not get the default port without prefix(http/https) and port:%d\n",
           self, hostOrUrl, newPort);
    return -1;
  }
  if (!*h) {
    QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): ip or domain not valid\n", self);
    return -1;
  }
  // Same host and port: keep the connection (keep-alive). Another port is
  // another server and must not get this connection.
  if (IsSameTarget(hostOrUrl, newPort)) {
    QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): %s:%d domain is the same and not close, reuse the client\n",
           self, h, p);
    return 0;
  }
  Close();
  if (version != 0) return InitLiteral(h, version, p);
  port = p;
  if (strlen(h) >= sizeof(host)) {
    QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): [%s] domain too long\n", self, h);
    return -1;
  }
  CopyTextTruncated(host, sizeof(host), h);
  state = 1;
  return 0;
}

int QZ_TCPCLIENT::Connect() {
  const void* self = this;
  switch (state) {
    case 0:
      QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): before connect you need to init the client\n", self);
      return -1;
    case 1: {
      int family = 1;
      if (asyncMode) {
        int r = GetHostInfoAsync(host, nullptr, ip, &family);
        if (r == -2) return -3;
        if (r != 0) {
          QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): gethostbyname error in async, [%s]\n", self, host);
          return -1;
        }
      } else if (GetHostInfo(host, nullptr, ip, &family) != 0) {
        QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): gethostbyname error, [%s]\n", self, host);
        return -1;
      }
      ipVersion = family == 2 ? 2 : 1;
      state = 2;
    }
      // fall through
    case 2:
      startTime = PlatClockMonotonicMs();
      timing = kTimingConnect;
      socket = PlatSocketOpen(ipVersion == 2 ? PLAT_AF_INET6 : PLAT_AF_INET, PLAT_SOCK_STREAM, 0);
      if (socket == PLAT_INVALID_SOCKET) {
        int e = PlatSocketLastError();
        QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR,
               "NetClient(0x%p): get socket fd error, connect failed, version:%d, error:(%d), %s\n",
               self, ipVersion, e, PlatSocketErrorText(e));
        return -1;
      }
      if (asyncMode) PlatSocketSetNonBlocking(socket, 1);
      state = 3;
      connectPhase = 1;
      // fall through
    case 3: {
      int r = ConnectSocket();
      if (r != 0) return r;
      state = 4;
      startTime = 0;
      timing = kTimingNone;
    }
      // fall through
    case 4:
      MarkHostInfo(host, ip, 1);
      return 0;
    default:
      return -1;
  }
}

int QZ_TCPCLIENT::ConnectSocket() {
  if (connectPhase == 1) {
    PlatSockAddr addr;
    memset(&addr, 0, sizeof(addr));
    addr.family = ipVersion == 2 ? PLAT_AF_INET6 : PLAT_AF_INET;
    addr.port = static_cast<uint16_t>(port);
    if (port <= 0 || port > 65535 || InetPton(addr.family, ip, addr.addr) != 1) return FailConnect(-1);
    if (PlatSocketConnect(socket, &addr) == 0) return 0;
    if (PlatSocketLastError() != PLAT_WSAEWOULDBLOCK) return FailConnect(-1);
    connectPhase = 2;
  }
  int ready = PlatSocketPoll(socket, PLAT_POLL_WRITE, asyncMode ? 0 : connectTimeout);
  if (ready < 0) return FailConnect(-1);
  if (ready > 0) {
    // Writable also means "failed" on POSIX: the pending error tells.
    return PlatSocketPendingError(socket) == 0 ? 0 : FailConnect(-1);
  }
  if (asyncMode && PlatClockMonotonicMs() - startTime <= static_cast<uint64_t>(connectTimeout))
    return -3;
  QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): socket connect timeout\n", static_cast<const void*>(this));
  return FailConnect(-2);
}

// A connect to ip failed: try the host's next cached address, then a fresh
// resolution while retries last, else return the failure.
int QZ_TCPCLIENT::FailConnect(int failure) {
  char savedHost[sizeof(host)];
  char failedIp[sizeof(ip)];
  int savedPort = port;
  bool literal = strcmp(host, ip) == 0;
  CopyTextTruncated(savedHost, sizeof(savedHost), host);
  CopyTextTruncated(failedIp, sizeof(failedIp), ip);
  Close();
  // The address that failed is no longer the host's good one.
  if (!literal) MarkHostInfo(savedHost, failedIp, 0);
  char next[48];
  int family = 1;
  if (!literal && GetNextHostInfo(savedHost, next, &family) == 0) {
    QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): connect error try to connect with next valid ip, [%s]\n",
           static_cast<const void*>(this), next);
    InitLiteral(next, family == 2 ? 2 : 1, savedPort);
    CopyTextTruncated(host, sizeof(host), savedHost);
    return -3;
  }
  if (connectRetries > 0) {
    connectRetries--;
    CopyTextTruncated(host, sizeof(host), savedHost);
    port = savedPort;
    if (literal) {
      InitLiteral(savedHost, GetIpVersion(savedHost, &family) ? family : 1, savedPort);
    } else {
      state = 1;
    }
    return -3;
  }
  return failure;
}

int QZ_TCPCLIENT::Close() {
  if (state != 0) {
    if (socket != PLAT_INVALID_SOCKET) PlatSocketClose(socket);
    socket = PLAT_INVALID_SOCKET;
    state = 0;
    startTime = 0;
    timing = kTimingNone;
    host[0] = '\0';
    ip[0] = '\0';
    port = -1;
  }
  return 0;
}

int QZ_TCPCLIENT::SendRaw(const void* data, int length) {
  int n = PlatSocketSend(socket, data, length);
  if (n >= 0) return n;
  int e = PlatSocketLastError();
  if (IsSocketWouldBlock(e)) {
    // Routine while the peer drains; kept at debug level.
    QZWLog(QZWLOG_MOD_NET, QZWLOG_DEBUG, "NetClient(0x%p): Not SENT yet, (int)send() iNumBytes= %d, iError =%d \n",
           static_cast<const void*>(this), n, e);
    return -3;
  }
  QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): client send failed with error (%d), %s\n",
         static_cast<const void*>(this), e, PlatSocketErrorText(e));
  return -1;
}

int QZ_TCPCLIENT::RecvRaw(void* buffer, int size) {
  int n = PlatSocketRecv(socket, buffer, size);
  if (n >= 0) return n;
  int e = PlatSocketLastError();
  if (IsSocketWouldBlock(e)) return -3;
  QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): client recv failed with error (%d), %s\n",
         static_cast<const void*>(this), e, PlatSocketErrorText(e));
  return -1;
}

int QZ_TCPCLIENT::Send(const void* data, int length) {
  if (state < 4) {
    int r = Connect();
    if (r != 0) return r;
  }
  // Nothing to send is not a closed peer.
  if (length == 0) return 0;
  if (length < 0 || !data) return -1;
  uint64_t now = PlatClockMonotonicMs();
  if (timing != kTimingSend || startTime == 0) {
    startTime = now;
    timing = kTimingSend;
  }
  int n = SendRaw(data, length);
  if (n > 0) {
    if (n == length) {
      startTime = 0;
      timing = kTimingNone;
    }
    return n;
  }
  if (n == -3) {
    if (sendNoTimeout || sendTimeout < 0) return -3;
    if (now - startTime > static_cast<uint64_t>(sendTimeout)) {
      QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): socket send timeout\n", static_cast<const void*>(this));
      return -2;
    }
    return -3;
  }
  if (n == 0) {
    QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): client send got socket closed\n",
           static_cast<const void*>(this));
    Close();
    return -4;
  }
  Close();
  return n;
}

int QZ_TCPCLIENT::Recv(void* buffer, int size) {
  if (size <= 0 || !buffer) {
    QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): no availiable buffer, size:%d\n",
           static_cast<const void*>(this), size);
    return -5;
  }
  if (state < 4) {
    int r = Connect();
    if (r != 0) return r;
  }
  uint64_t now = PlatClockMonotonicMs();
  // A new receive phase (the first receive after a request went out) starts
  // its own clock: a kept-alive connection's next response gets the full
  // time-out.
  if (timing != kTimingRecv || startTime == 0) {
    startTime = now;
    lastRecvTime = now;
    timing = kTimingRecv;
  }
  int n = RecvRaw(buffer, size);
  if (n > 0) {
    lastRecvTime = now;
    return n;
  }
  if (n == -3) {
    if (recvNoTimeout) return -3;
    bool timedOut = recvTimeout >= 0
                        ? now - startTime > static_cast<uint64_t>(recvTimeout)
                        : now - lastRecvTime > static_cast<uint64_t>(recvIdleTimeout);
    if (!timedOut) return -3;
    startTime = 0;
    timing = kTimingNone;
    QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): socket recv timeout\n", static_cast<const void*>(this));
    return -2;
  }
  if (n == 0) {
    Close();
    return -4;
  }
  QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p):  **********  iNumBytesReceived: %d \n",
         static_cast<const void*>(this), n);
  Close();
  return n;
}

int QZ_TCPCLIENT::GetConnectedIp(char* out) const {
  if (!out) return -1;
  if (state == 4)
    CopyTextTruncated(out, 48, ip);
  else
    out[0] = '\0';
  return 0;
}

int QZ_TCPCLIENT::GetLocalAddress(char* out, int size, int* outPort) const {
  if (out && size > 0) out[0] = '\0';
  PlatSockAddr a;
  if (socket == PLAT_INVALID_SOCKET || PlatSocketGetLocalAddr(socket, &a) != 0) return -1;
  if (out && size > 0 && !InetNtop(a.family, a.addr, out, static_cast<size_t>(size))) out[0] = '\0';
  if (outPort) *outPort = a.port;
  return 0;
}

int QZ_TCPCLIENT::IsReadable() const {
  if (socket == PLAT_INVALID_SOCKET) return 0;
  int r = PlatSocketPoll(socket, PLAT_POLL_READ, 0);
  return (r > 0 && (r & (PLAT_POLL_READ | PLAT_POLL_ERROR))) ? 1 : 0;
}

int QZ_TCPCLIENT::IsWritable() const {
  if (socket == PLAT_INVALID_SOCKET) return 0;
  int r = PlatSocketPoll(socket, PLAT_POLL_WRITE, 0);
  return (r > 0 && (r & (PLAT_POLL_WRITE | PLAT_POLL_ERROR))) ? 1 : 0;
}

int QZ_TCPCLIENT::SetConnectTimeout(int ms) {
  connectTimeout = ms;
  return 0;
}
int QZ_TCPCLIENT::SetSendTimeout(int ms) {
  sendTimeout = ms;
  return 0;
}
int QZ_TCPCLIENT::SetRecvTimeout(int totalMs, int idleMs) {
  recvTimeout = totalMs;
  recvIdleTimeout = idleMs;
  return 0;
}
int QZ_TCPCLIENT::SetRecvNoTimeout(int flag) {
  recvNoTimeout = flag;
  return 0;
}
int QZ_TCPCLIENT::SetSendNoTimeout(int flag) {
  sendNoTimeout = flag;
  return 0;
}
int QZ_TCPCLIENT::SetConnectRetries(int n) {
  connectRetries = n;
  return 0;
}

int QZ_TCPCLIENT::RecvToCursor(ByteCursor* cursor) {
  if (!cursor) return Recv(nullptr, 0);
  int n = Recv(ByteCursorCurrent(cursor), ByteCursorSpace(cursor));
  if (n > 0) ByteCursorAdvance(n, cursor);
  return n;
}

int QZ_TCPCLIENT::RecvToRing(ByteRing* ring) {
  int space = ring ? ByteRingContiguousSpace(ring) : 0;
  if (space <= 0) return -5;
  int n = Recv(ByteRingWritePointer(ring), space);
  if (n > 0) ByteRingCommitWrite(n, ring);
  return n;
}

int QZ_TCPCLIENT::SendFromCursor(ByteCursor* cursor) {
  if (!cursor) return -1;
  int remaining = ByteCursorRemaining(cursor);
  if (remaining <= 0) return 0;
  int n = Send(ByteCursorCurrent(cursor), remaining);
  if (n <= 0) return -1;
  ByteCursorSkip(n, cursor);
  return ByteCursorRemaining(cursor) > 0 ? -3 : 0;
}
