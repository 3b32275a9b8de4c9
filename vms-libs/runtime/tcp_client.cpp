/*
 * Runs one outgoing TCP connection as a state machine that moves forward when the caller calls
 * again. Init splits the target and picks the entry state: a host name starts at RESOLVE, an IP
 * literal at ADDRESS. Connect then goes through the states as far as it can without waiting, and
 * Send and Recv call it themselves until the state is CONNECTED. Connecting, sending and receiving
 * share one clock, startTime, and timing says which of them owns it. A failed attempt ends in
 * FailConnect, which either sets the state back for another try or leaves the client closed.
 */
#include "vms-libs/runtime/tcp_client.h"

#include <string.h>

#include "platform/plat_clock.h"
#include "vms-libs/runtime/host_info.h"
#include "vms-libs/util/byte_cursor.h"
#include "vms-libs/util/byte_ring.h"
#include "vms-libs/util/net_address.h"
#include "vms-libs/util/net_url.h"
#include "vms-libs/util/qzwlog.h"
#include "vms-libs/util/util_text_copy.h"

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
  return port > 0 ? 0 : NET_ERROR;
}

}  // namespace

const char* TcpClientStateName(int state) {
  switch (state) {
    case TCP_STATE_NONE: return "TCP_STATE_NONE";
    case TCP_STATE_RESOLVE: return "TCP_STATE_RESOLVE";
    case TCP_STATE_ADDRESS: return "TCP_STATE_ADDRESS";
    case TCP_STATE_CONNECTING: return "TCP_STATE_CONNECTING";
    case TCP_STATE_CONNECTED: return "TCP_STATE_CONNECTED";
    default: return "TCP_STATE_UNKNOWN";
  }
}

QZ_TCPCLIENT::QZ_TCPCLIENT()
    : ipVersion(1),
      state(TCP_STATE_NONE),
      socket(PLAT_INVALID_SOCKET),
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
      connectPhase(1),
      timing(kTimingNone) {
  ip[0] = '\0';
  host[0] = '\0';
}

// Setting the current state again does nothing, so the log shows real transitions only.
void QZ_TCPCLIENT::SetState(int next) {
  if (next == state) return;
  QZWLog(QZWLOG_MOD_NET, QZWLOG_DEBUG, "NetClient(0x%p): %s -> %s\n", static_cast<const void*>(this),
         TcpClientStateName(state), TcpClientStateName(next));
  state = next;
}

int QZ_TCPCLIENT::SetAsyncMode(int flag) {
  asyncMode = flag != 0 ? 1 : 0;
  return NET_OK;
}

QZ_TCPCLIENT::~QZ_TCPCLIENT() {
  // Not the virtual Close: a subclass's part is gone by now.
  if (state != TCP_STATE_NONE && socket != PLAT_INVALID_SOCKET) PlatSocketClose(socket);
}

int QZ_TCPCLIENT::IsSameTarget(const char* hostOrUrl, int newPort) const {
  if (!hostOrUrl || !*hostOrUrl || state == TCP_STATE_NONE) return 0;
  const char* h;
  int p, version;
  if (Target(hostOrUrl, newPort, &h, &p, &version) != 0) return 0;
  return (strcmp(h, host) == 0 && p == port) ? 1 : 0;
}

// Stores the text as both host and ip; FailConnect later recognises a literal by the two being
// equal. Starting at ADDRESS skips the name lookup.
int QZ_TCPCLIENT::InitLiteral(const char* literal, int version, int newPort) {
  UtilCopyText(host, sizeof(host), literal);
  UtilCopyText(ip, sizeof(ip), literal);
  ipVersion = version;
  port = newPort;
  SetState(TCP_STATE_ADDRESS);
  return 0;
}

int QZ_TCPCLIENT::Init(const char* hostOrUrl, int newPort, const char* /*serverName*/) {
  const void* self = this;
  if (!hostOrUrl || !*hostOrUrl) {
    QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): ip or domain not valid\n", self);
    return NET_ERROR;
  }
  if (InitWinsock() != 0) {
    QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): network start up error\n", self);
    return NET_ERROR;
  }
  // Cleared before the same-target check, so a kept connection also begins its next send or
  // receive with a full time-out.
  startTime = 0;
  timing = kTimingNone;
  const char* h;
  int p, version;
  if (Target(hostOrUrl, newPort, &h, &p, &version) != 0) {
    QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR,
           "NetClient(0x%p): [%s] cound not get the default port without prefix(http/https) and port:%d\n",
           self, hostOrUrl, newPort);
    return NET_ERROR;
  }
  if (!*h) {
    QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): ip or domain not valid\n", self);
    return NET_ERROR;
  }
  // Same host and port: keep the connection (keep-alive). Another port is
  // another server and must not get this connection.
  if (IsSameTarget(hostOrUrl, newPort)) {
    QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): %s:%d domain is the same and not close, reuse the client\n",
           self, h, p);
    return 0;
  }
  // Comes after the checks above, so a target they refuse leaves the existing connection
  // untouched. The call is virtual and lets a subclass drop its own part too.
  Close();
  if (version != 0) return InitLiteral(h, version, p);
  port = p;
  // A name that does not fit is refused, because a shortened one would be a different host. With
  // the terminator, 127 characters is the longest that fits. The previous connection is already
  // closed at this point.
  if (strlen(h) >= sizeof(host)) {
    QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): [%s] domain too long\n", self, h);
    return NET_ERROR;
  }
  UtilCopyText(host, sizeof(host), h);
  SetState(TCP_STATE_RESOLVE);
  return 0;
}

// Each case runs on into the next, so one call can go from RESOLVE to CONNECTED when nothing has
// to wait. When a step answers NET_AGAIN, the state remembers where the next call resumes.
int QZ_TCPCLIENT::Connect() {
  const void* self = this;
  switch (state) {
    case TCP_STATE_NONE:
      QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): before connect you need to init the client\n", self);
      return NET_ERROR;
    case TCP_STATE_RESOLVE: {
      int family = 1;
      if (asyncMode) {
        // The lookup writes its result straight into ip. No clock runs while it is pending;
        // connectTimeout starts counting at the ADDRESS step.
        int r = GetHostInfoAsync(host, nullptr, ip, &family);
        if (r == RT_PENDING) return NET_AGAIN;  // the lookup still runs
        if (r != 0) {
          QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): gethostbyname error in async, [%s]\n", self, host);
          return NET_ERROR;
        }
      } else if (GetHostInfo(host, nullptr, ip, &family) != 0) {
        QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): gethostbyname error, [%s]\n", self, host);
        return NET_ERROR;
      }
      ipVersion = family == 2 ? 2 : 1;
      SetState(TCP_STATE_ADDRESS);
    }
      // fall through
    case TCP_STATE_ADDRESS:
      // Restarted for each address tried, so every attempt gets the full connectTimeout: three
      // dead addresses at 15000 ms can take about 45 seconds.
      startTime = PlatClockMonotonicMs();
      timing = kTimingConnect;
      socket = PlatSocketOpen(ipVersion == 2 ? PLAT_AF_INET6 : PLAT_AF_INET, PLAT_SOCK_STREAM, 0);
      // This does not go through FailConnect. The state stays ADDRESS, so a later Connect tries to
      // open a socket for the same address again.
      if (socket == PLAT_INVALID_SOCKET) {
        int e = PlatSocketLastError();
        QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR,
               "NetClient(0x%p): get socket fd error, connect failed, version:%d, error:(%d), %s\n",
               self, ipVersion, e, PlatSocketErrorText(e));
        return NET_ERROR;
      }
      // Has to precede the connect call, which would otherwise block the caller.
      if (asyncMode) PlatSocketSetNonBlocking(socket, 1);
      SetState(TCP_STATE_CONNECTING);
      connectPhase = 1;
      // fall through
    case TCP_STATE_CONNECTING: {
      int r = ConnectSocket();
      // Nonzero does not imply that the state is still CONNECTING: FailConnect may have set it
      // back to ADDRESS, RESOLVE or NONE.
      if (r != 0) return r;
      SetState(TCP_STATE_CONNECTED);
      startTime = 0;
      timing = kTimingNone;
    }
      // fall through
    case TCP_STATE_CONNECTED:
      // Also reached by a Connect on an open connection, which only marks the address as good once
      // more and returns 0.
      MarkHostInfo(host, ip, 1);
      return 0;
    default:
      return NET_ERROR;
  }
}

// Works in two phases kept in connectPhase: the first call issues the connect, later calls only
// ask whether it has finished. Each failure leaves through FailConnect, so the result can be
// NET_AGAIN with the socket already closed and another address lined up.
int QZ_TCPCLIENT::ConnectSocket() {
  if (connectPhase == 1) {
    PlatSockAddr addr;
    memset(&addr, 0, sizeof(addr));
    addr.family = ipVersion == 2 ? PLAT_AF_INET6 : PLAT_AF_INET;
    addr.port = static_cast<uint16_t>(port);
    // The range check guards the cast above, which would turn 70000 into 4464. A bad port or an
    // unparsable ip is treated like a failed connect.
    if (port <= 0 || port > 65535 || InetPton(addr.family, ip, addr.addr) != 1) return FailConnect(NET_ERROR);
    if (PlatSocketConnect(socket, &addr) == 0) return 0;
    if (PlatSocketLastError() != PLAT_WSAEWOULDBLOCK) return FailConnect(NET_ERROR);
    connectPhase = 2;
  }
  // Asynchronous mode only looks and never waits here; blocking mode spends its whole
  // connectTimeout in this one call.
  int ready = PlatSocketPoll(socket, PLAT_POLL_WRITE, asyncMode ? 0 : connectTimeout);
  if (ready < 0) return FailConnect(NET_ERROR);
  if (ready > 0) {
    // Writable also means "failed" on POSIX: the pending error tells.
    return PlatSocketPendingError(socket) == 0 ? 0 : FailConnect(NET_ERROR);
  }
  // With a limit of 15000, 15000 ms elapsed still gives NET_AGAIN and 15001 is a time-out. In
  // blocking mode the poll has already used up the time, so falling through is correct.
  if (asyncMode && PlatClockMonotonicMs() - startTime <= static_cast<uint64_t>(connectTimeout))
    return NET_AGAIN;
  QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): socket connect timeout\n", static_cast<const void*>(this));
  return FailConnect(NET_TIMEOUT);
}

// A connect to ip failed: try the host's next cached address, then a fresh
// resolution while retries last, else return the failure.
int QZ_TCPCLIENT::FailConnect(int failure) {
  // Copies are needed because Close empties host, ip and port, which the next attempt still has to
  // use.
  char savedHost[sizeof(host)];
  char failedIp[sizeof(ip)];
  int savedPort = port;
  bool literal = strcmp(host, ip) == 0;
  UtilCopyText(savedHost, sizeof(savedHost), host);
  UtilCopyText(failedIp, sizeof(failedIp), ip);
  Close();
  // The address that failed is no longer the host's good one.
  if (!literal) MarkHostInfo(savedHost, failedIp, 0);
  char next[48];
  int family = 1;
  if (!literal && GetNextHostInfo(savedHost, next, &family) == 0) {
    QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): connect error try to connect with next valid ip, [%s]\n",
           static_cast<const void*>(this), next);
    // InitLiteral puts the address into host as well, so the name is restored right after it.
    // Without that, IsSameTarget would no longer match the name, and the next failure would take
    // the target for a literal.
    InitLiteral(next, family == 2 ? 2 : 1, savedPort);
    UtilCopyText(host, sizeof(host), savedHost);
    return NET_AGAIN;
  }
  // A retry is spent only when there is no further cached address. A literal with connectRetries 2
  // is thus tried three times in all: the first attempt and two repeats.
  if (connectRetries > 0) {
    connectRetries--;
    UtilCopyText(host, sizeof(host), savedHost);
    port = savedPort;
    if (literal) {
      InitLiteral(savedHost, GetIpVersion(savedHost, &family) ? family : 1, savedPort);
    } else {
      SetState(TCP_STATE_RESOLVE);
    }
    return NET_AGAIN;
  }
  // The client is in state NONE here with its target erased, so Init must come before another
  // Connect.
  return failure;
}

// Calling it again is harmless, since everything depends on the state. Time-outs, the retry count
// and asyncMode survive for the next Init. The socket may still be invalid here when only a lookup
// was under way.
int QZ_TCPCLIENT::Close() {
  if (state != TCP_STATE_NONE) {
    if (socket != PLAT_INVALID_SOCKET) PlatSocketClose(socket);
    socket = PLAT_INVALID_SOCKET;
    SetState(TCP_STATE_NONE);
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
    return NET_AGAIN;
  }
  QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): client send failed with error (%d), %s\n",
         static_cast<const void*>(this), e, PlatSocketErrorText(e));
  return NET_ERROR;
}

int QZ_TCPCLIENT::RecvRaw(void* buffer, int size) {
  int n = PlatSocketRecv(socket, buffer, size);
  // Done only when data came in; its result is ignored because the bytes are already in the
  // buffer.
  if (n > 0) (void)PlatSocketAckNow(socket);
  if (n >= 0) return n;
  int e = PlatSocketLastError();
  if (IsSocketWouldBlock(e)) return NET_AGAIN;
  QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): client recv failed with error (%d), %s\n",
         static_cast<const void*>(this), e, PlatSocketErrorText(e));
  return NET_ERROR;
}

// Steps the connection first if needed, then makes one SendRaw call. It may send less than length;
// the caller then passes the rest in a further call.
int QZ_TCPCLIENT::Send(const void* data, int length) {
  if (state < TCP_STATE_CONNECTED) {
    int r = Connect();
    if (r != 0) return r;
  }
  // Nothing to send is not a closed peer.
  if (length == 0) return 0;
  if (length < 0 || !data) return NET_ERROR;
  uint64_t now = PlatClockMonotonicMs();
  // Keeps a running send clock, so repeated calls for the same data are measured from the first
  // one.
  if (timing != kTimingSend || startTime == 0) {
    startTime = now;
    timing = kTimingSend;
  }
  int n = SendRaw(data, length);
  if (n > 0) {
    // After a partial send the clock runs on: if 600 of 1000 bytes go out, the remaining 400 still
    // count against the same sendTimeout. Only a call that sends all it was given stops the clock.
    if (n == length) {
      startTime = 0;
      timing = kTimingNone;
    }
    return n;
  }
  if (n == NET_AGAIN) {
    if (sendNoTimeout || sendTimeout < 0) return NET_AGAIN;
    // A time-out leaves the connection open, unlike the hard errors below, and the caller has to
    // decide whether to close it.
    if (now - startTime > static_cast<uint64_t>(sendTimeout)) {
      QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): socket send timeout\n", static_cast<const void*>(this));
      return NET_TIMEOUT;
    }
    return NET_AGAIN;
  }
  if (n == 0) {
    QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): client send got socket closed\n",
           static_cast<const void*>(this));
    Close();
    return NET_PEER_CLOSED;
  }
  Close();
  return n;
}

int QZ_TCPCLIENT::Recv(void* buffer, int size) {
  if (size <= 0 || !buffer) {
    QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): no availiable buffer, size:%d\n",
           static_cast<const void*>(this), size);
    return NET_NO_BUFFER;
  }
  if (state < TCP_STATE_CONNECTED) {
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
    // Only the idle clock moves. startTime stays, so recvTimeout covers the whole response from
    // its first Recv, however steadily the data arrives.
    lastRecvTime = now;
    return n;
  }
  if (n == NET_AGAIN) {
    if (recvNoTimeout) return NET_AGAIN;
    // One of two limits applies: a recvTimeout of 0 or more is the total, and recvIdleTimeout is
    // then not looked at; a negative one selects the idle limit. Either is checked only when no
    // data is waiting.
    bool timedOut = recvTimeout >= 0
                        ? now - startTime > static_cast<uint64_t>(recvTimeout)
                        : now - lastRecvTime > static_cast<uint64_t>(recvIdleTimeout);
    if (!timedOut) return NET_AGAIN;
    // Clearing the clock gives a further Recv on this still open connection a new full period.
    startTime = 0;
    timing = kTimingNone;
    QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p): socket recv timeout\n", static_cast<const void*>(this));
    return NET_TIMEOUT;
  }
  if (n == 0) {
    Close();
    return NET_PEER_CLOSED;
  }
  QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "NetClient(0x%p):  **********  iNumBytesReceived: %d \n",
         static_cast<const void*>(this), n);
  Close();
  return n;
}

int QZ_TCPCLIENT::GetConnectedIp(char* out) const {
  if (!out) return NET_ERROR;
  if (state == TCP_STATE_CONNECTED)
    UtilCopyText(out, 48, ip);
  else
    out[0] = '\0';
  return 0;
}

int QZ_TCPCLIENT::GetLocalAddress(char* out, int size, int* outPort) const {
  if (out && size > 0) out[0] = '\0';
  PlatSockAddr a;
  if (socket == PLAT_INVALID_SOCKET || PlatSocketGetLocalAddr(socket, &a) != 0) return NET_ERROR;
  // When the address cannot be turned into text, out stays empty, but the port is still delivered
  // and the result is 0.
  if (out && size > 0 && !InetNtop(a.family, a.addr, out, static_cast<size_t>(size))) out[0] = '\0';
  if (outPort) *outPort = a.port;
  return 0;
}

int QZ_TCPCLIENT::IsReadable() const {
  if (socket == PLAT_INVALID_SOCKET) return 0;
  int r = PlatSocketPoll(socket, PLAT_POLL_READ, 0);
  // An error condition counts as readable, so the caller goes on to receive and learns of the
  // failure there. IsWritable treats errors the same way.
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
// FailConnect counts this down and Init does not refill it, so set it again for a new target that
// should have the full number.
int QZ_TCPCLIENT::SetConnectRetries(int n) {
  connectRetries = n;
  return 0;
}

// A null cursor is passed on as an empty buffer, so it gets the same NET_NO_BUFFER and log line as
// a full one.
int QZ_TCPCLIENT::RecvToCursor(ByteCursor* cursor) {
  if (!cursor) return Recv(nullptr, 0);
  int n = Recv(ByteCursorCurrent(cursor), ByteCursorSpace(cursor));
  if (n > 0) ByteCursorAdvance(n, cursor);
  return n;
}

int QZ_TCPCLIENT::RecvToRing(ByteRing* ring) {
  int space = ring ? ByteRingContiguousSpace(ring) : 0;
  // A null or full ring returns before Recv, so the connection is not stepped either.
  if (space <= 0) return NET_NO_BUFFER;
  int n = Recv(ByteRingWritePointer(ring), space);
  if (n > 0) ByteRingCommitWrite(n, ring);
  return n;
}

int QZ_TCPCLIENT::SendFromCursor(ByteCursor* cursor) {
  if (!cursor) return NET_ERROR;
  int remaining = ByteCursorRemaining(cursor);
  if (remaining <= 0) return 0;
  int n = Send(ByteCursorCurrent(cursor), remaining);
  // Everything but progress becomes NET_ERROR, a connect still under way included. The cursor has
  // not moved then, so the same bytes are offered next time.
  if (n <= 0) return NET_ERROR;
  // With 100 bytes remaining and 60 sent, the cursor moves by 60 and the result is NET_AGAIN for
  // the other 40.
  ByteCursorSkip(n, cursor);
  return ByteCursorRemaining(cursor) > 0 ? NET_AGAIN : 0;
}
