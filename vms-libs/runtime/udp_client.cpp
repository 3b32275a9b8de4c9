/*
 * Runs a non-blocking IPv4 datagram socket that callers poll, learning from the return code
 * whether to wait, give up or go on. Open or Attach supplies the socket that the send, receive and
 * option calls work on. Sends end in SendDatagram and receives in Receive, which starts and
 * measures the waiting time. Recv and RecvToCursor replace the stored peer with the sender, so a
 * following Send answers whoever wrote last, while RecvFrom leaves the peer alone.
 */
#include "vms-libs/runtime/udp_client.h"

#include <stdio.h>
#include <string.h>

#include "platform/plat_clock.h"
#include "vms-libs/util/byte_cursor.h"
#include "vms-libs/util/net_address.h"
#include "vms-libs/util/qzwlog.h"

namespace {

const int kRecvBufferBytes = 10 * 1024 * 1024;

// Builds the address in a local and copies it out only when text and port are both valid, which is
// why a failed SetPeer keeps the old peer.
bool MakeIPv4(const char* ipText, int port, PlatSockAddr* out) {
  PlatSockAddr a;
  memset(&a, 0, sizeof(a));
  a.family = PLAT_AF_INET;
  // The range test comes before the cast below, which would turn port 65536 into 0.
  if (!ipText || port < 0 || port > 65535 || InetPton(PLAT_AF_INET, ipText, a.addr) != 1)
    return false;
  a.port = static_cast<uint16_t>(port);
  *out = a;
  return true;
}

// Bytes sent, -3 when the socket would block, -1 on failure (logged).
int SendDatagram(PlatSocket socket, const void* data, int length, const PlatSockAddr* to) {
  int n = PlatSocketSendTo(socket, data, length, to);
  if (n >= 0) return n;
  int e = PlatSocketLastError();
  // A full send buffer is a normal state for a non-blocking socket, so it is reported without a
  // log line.
  if (IsSocketWouldBlock(e)) return NET_AGAIN;
  QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "UDPCLIENT sendto() failed with error (%d)\n", e);
  return NET_ERROR;
}

}  // namespace

UDPCLIENT::UDPCLIENT()
    : socket(PLAT_INVALID_SOCKET),
      recvTimeout(10000),
      refreshOnReceive(1),
      waitStart(0),
      selectTimeoutSec(0),
      selectTimeoutUsec(0) {
  memset(&localAddress, 0, sizeof(localAddress));
  memset(&peerAddress, 0, sizeof(peerAddress));
  localAddress.family = PLAT_AF_INET;
  peerAddress.family = PLAT_AF_INET;
}

UDPCLIENT::~UDPCLIENT() {
  if (socket != PLAT_INVALID_SOCKET) PlatSocketClose(socket);
}

int UDPCLIENT::Open(int localPort, uint32_t localAddr) {
  if (InitWinsock() != 0) return NET_ERROR;
  // The old socket goes before the port is checked, so a call with a bad port also ends with no
  // socket.
  if (socket != PLAT_INVALID_SOCKET) Close();
  if (localPort < 0 || localPort > 65535) return NET_ERROR;
  socket = PlatSocketOpen(PLAT_AF_INET, PLAT_SOCK_DGRAM, 0);
  if (socket == PLAT_INVALID_SOCKET) return NET_ERROR;
  PlatSockAddr bindAddr;
  memset(&bindAddr, 0, sizeof(bindAddr));
  bindAddr.family = PLAT_AF_INET;
  bindAddr.port = static_cast<uint16_t>(localPort);
  bindAddr.addr[0] = static_cast<uint8_t>(localAddr >> 24);
  bindAddr.addr[1] = static_cast<uint8_t>(localAddr >> 16);
  bindAddr.addr[2] = static_cast<uint8_t>(localAddr >> 8);
  bindAddr.addr[3] = static_cast<uint8_t>(localAddr);
  int size = kRecvBufferBytes;
  // The granted size is read back but not compared, so a system that gives less than was asked
  // does not make Open fail.
  int got = 0;
  int len = sizeof(got);
  // Every step must succeed: a socket that is not bound is no socket.
  bool ok = PlatSocketSetNonBlocking(socket, 1) == 0 && PlatSocketBind(socket, &bindAddr) == 0 &&
            PlatSocketGetLocalAddr(socket, &localAddress) == 0 &&
            PlatSocketSetOption(socket, PLAT_SOL_SOCKET, PLAT_SO_RCVBUF, &size, sizeof(size)) == 0 &&
            PlatSocketGetOption(socket, PLAT_SOL_SOCKET, PLAT_SO_RCVBUF, &got, &len) == 0;
  if (!ok) {
    // Saved at once, because the logging and the close below may overwrite the last error; it is
    // put back before returning so that the caller can still read it.
    int e = PlatSocketLastError();
    printf("error haapen when construct udp client\n");
    QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "UDPCLIENT Open() failed with error (%d)\n", e);
    PlatSocketClose(socket);
    socket = PLAT_INVALID_SOCKET;
    PlatSocketSetLastError(e);
    return NET_ERROR;
  }
  waitStart = 0;
  return 0;
}

int UDPCLIENT::SetPeer(int port, const char* ipText) {
  // An unreadable text must not turn into 255.255.255.255 (a broadcast).
  return MakeIPv4(ipText, port, &peerAddress) ? 0 : NET_ERROR;
}

int UDPCLIENT::GetPeer(char* outIp, int* outPort) const {
  if (!outIp || !outPort) return NET_ERROR;
  // An address that cannot be written as text gives an empty string, and the call still returns 0
  // with the port.
  if (!InetNtop(PLAT_AF_INET, peerAddress.addr, outIp, 48)) outIp[0] = '\0';
  *outPort = peerAddress.port;
  return 0;
}

int UDPCLIENT::EnableBroadcast() {
  int on = 1;
  return PlatSocketSetOption(socket, PLAT_SOL_SOCKET, PLAT_SO_BROADCAST, &on, sizeof(on)) == 0 ? 0
                                                                                               : NET_ERROR;
}

int UDPCLIENT::IsBroadcastEnabled() const {
  int on = 0;
  int len = sizeof(on);
  // An option that cannot be read, as on a closed socket, counts as broadcast off.
  if (PlatSocketGetOption(socket, PLAT_SOL_SOCKET, PLAT_SO_BROADCAST, &on, &len) != 0) return 0;
  return on ? 1 : 0;
}

// The destination serves this one datagram; the stored peer stays as it was.
int UDPCLIENT::SendTo(const void* data, int length, const char* ipText, int port) {
  PlatSockAddr to;
  if (!MakeIPv4(ipText, port, &to)) return NET_ERROR;
  return SendDatagram(socket, data, length, &to);
}

int UDPCLIENT::Send(const void* data, int length) {
  return SendDatagram(socket, data, length, &peerAddress);
}

// One poll for both receive paths. The sender is written to from only when a datagram arrived, so
// an empty or failed poll cannot disturb the peer address that Recv passes in.
int UDPCLIENT::Receive(void* buffer, int size, PlatSockAddr* from) {
  if (!buffer || size < 0) return NET_ERROR;
  PlatSockAddr sender;
  int n = PlatSocketRecvFrom(socket, buffer, size, &sender);
  uint64_t now = PlatClockMonotonicMs();
  if (n >= 0) {
    // With refresh on, the time-out counts from the last datagram. With it off, arriving data does
    // not extend a wait that is already running.
    if (refreshOnReceive) waitStart = now;
    *from = sender;
    return n;
  }
  int e = PlatSocketLastError();
  if (IsSocketWouldBlock(e)) {
    // The first empty poll starts the wait. With 10000 ms and a start at 5000, a poll at 15000
    // still gives NET_AGAIN and one at 15001 gives NET_TIMEOUT. A negative time-out never runs
    // out.
    if (waitStart == 0) waitStart = now;
    if (recvTimeout < 0 || now - waitStart <= static_cast<uint64_t>(recvTimeout)) return NET_AGAIN;
    waitStart = now;  // the next time-out is a full period away
    return NET_TIMEOUT;
  }
  QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "UDPCLIENT OnRecv() failed with error (%d)\n", e);
  return NET_ERROR;
}

int UDPCLIENT::RecvFrom(void* buffer, int size, char* outIp, int* outPort) {
  PlatSockAddr from;
  int n = Receive(buffer, size, &from);
  if (n >= 0) {
    if (outIp && !InetNtop(PLAT_AF_INET, from.addr, outIp, 48)) outIp[0] = '\0';
    if (outPort) *outPort = from.port;
  }
  return n;
}

int UDPCLIENT::Recv(void* buffer, int size) { return Receive(buffer, size, &peerAddress); }

int UDPCLIENT::Close() {
  int r = NET_ERROR;
  if (socket != PLAT_INVALID_SOCKET) r = PlatSocketClose(socket);
  // The handle is dropped even when closing failed, so the destructor or a second Close cannot
  // close the same number again.
  socket = PLAT_INVALID_SOCKET;
  waitStart = 0;
  return r;
}

// Closes the current socket and resets the wait; from here on the object owns s and its destructor
// closes it. The socket's blocking mode and options are left as they are.
int UDPCLIENT::Attach(PlatSocket s) {
  Close();
  socket = s;
  return 0;
}

// With forget 0 the object keeps the handle as well and will still close it; a nonzero forget
// hands ownership to the caller.
PlatSocket UDPCLIENT::Detach(int forget) {
  PlatSocket s = socket;
  if (forget) socket = PLAT_INVALID_SOCKET;
  return s;
}

// Asks the system rather than using the address stored by Open, so it also answers for a socket
// that came through Attach.
int UDPCLIENT::GetLocalAddress(char* out, int size, int* outPort) const {
  PlatSockAddr a;
  if (out && size > 0) out[0] = '\0';
  if (PlatSocketGetLocalAddr(socket, &a) != 0) return NET_ERROR;
  if (out && size > 0 && !InetNtop(PLAT_AF_INET, a.addr, out, static_cast<size_t>(size)))
    out[0] = '\0';
  if (outPort) *outPort = a.port;
  return 0;
}

int UDPCLIENT::GetSockOpt(int level, int option, void* value, int* length) const {
  return PlatSocketGetOption(socket, level, option, value, length);
}

int UDPCLIENT::SetSockOpt(int level, int option, const void* value, int length) {
  return PlatSocketSetOption(socket, level, option, value, length);
}

int UDPCLIENT::SetNonBlocking(int flag) { return PlatSocketSetNonBlocking(socket, flag) == 0 ? 0 : NET_ERROR; }

int UDPCLIENT::SetRecvTimeout(int ms, int refresh) {
  recvTimeout = ms;
  refreshOnReceive = refresh;
  return 0;
}

int UDPCLIENT::SetSelectTimeout(int64_t microseconds) {
  selectTimeoutSec = static_cast<int32_t>(microseconds / 1000000);
  selectTimeoutUsec = static_cast<int32_t>(microseconds % 1000000);
  return 0;
}

int UDPCLIENT::SendCursor(ByteCursor* cursor) {
  if (!cursor) return NET_ERROR;
  // A datagram that does not go is lost like one lost on the way: callers
  // resend on their own schedule.
  (void)Send(ByteCursorCurrent(cursor), ByteCursorRemaining(cursor));
  return 0;
}

int UDPCLIENT::RecvToCursor(ByteCursor* cursor) {
  if (!cursor) return NET_ERROR;
  // Earlier contents are given up even if nothing arrives; after a successful call the cursor
  // holds one datagram.
  ByteCursorRewind(cursor);
  int n = Receive(ByteCursorCurrent(cursor), cursor->capacity, &peerAddress);
  if (n > 0) {
    ByteCursorAdvance(n, cursor);
    return n;
  }
  // A datagram of zero bytes also ends here as NET_ERROR, though its sender has already become the
  // peer.
  return (n == NET_AGAIN || n == NET_TIMEOUT) ? n : NET_ERROR;
}
