/*
 * Keeps one bound, non-blocking IPv4 datagram socket that answers whoever wrote last.
 * SetLocalAddress has to come before Open, which binds to the stored address; SetPeer or a
 * received datagram then decides where Send goes. The cursor calls only wrap RecvFrom and Send.
 * The waiting time lives in waitStart_, where 0 means that no wait is running.
 */
#include "vms-libs/runtime/udp_socket.h"

#include <string.h>

#include "platform/plat_clock.h"
#include "vms-libs/util/net_address.h"
#include "vms-libs/util/qzwlog.h"

namespace {


void ClearAddress(PlatSockAddr* a) {
  memset(a, 0, sizeof(*a));
  a->family = PLAT_AF_INET;
}

}  // namespace

UdpSocket::UdpSocket(int32_t timeoutEnabled)
    : socket_(PLAT_INVALID_SOCKET), timeoutEnabled_(timeoutEnabled), recvTimeout_(30000), waitStart_(0) {
  ClearAddress(&localAddress_);
  ClearAddress(&peerAddress_);
}

UdpSocket::~UdpSocket() { Close(); }

int32_t UdpSocket::Open() {
  PlatSocketStartup();
  Close();
  // The new socket stays in a local until it is bound, so a failure leaves socket_ invalid.
  PlatSocket s = PlatSocketOpen(PLAT_AF_INET, PLAT_SOCK_DGRAM, 0);
  if (s == PLAT_INVALID_SOCKET) return NET_ERROR;
  if (PlatSocketSetNonBlocking(s, 1) != 0 || PlatSocketBind(s, &localAddress_) != 0) {
    QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "UdpSocket(0x%p): bind to port %u failed with error (%d)\n",
           (void*)this, (unsigned)localAddress_.port, PlatSocketLastError());
    PlatSocketClose(s);
    return NET_ERROR;
  }
  PlatSockAddr bound;
  // With port 0 this stores the port the system chose. A later Open binds to that same port unless
  // SetLocalAddress is called in between.
  if (PlatSocketGetLocalAddr(s, &bound) == 0) localAddress_ = bound;
  socket_ = s;
  waitStart_ = 0;
  return 0;
}

int32_t UdpSocket::SetLocalAddress(uint16_t port, uint32_t address) {
  ClearAddress(&localAddress_);
  localAddress_.port = port;
  // The four bytes are copied as they lie in memory, so the value must already be in network
  // order.
  memcpy(localAddress_.addr, &address, 4);
  return 0;
}

int32_t UdpSocket::SetPeer(uint16_t port, const char* ipText) {
  uint8_t addr[4];
  if (ipText == nullptr || InetPton(PLAT_AF_INET, ipText, addr) != 1) return NET_ERROR;
  ClearAddress(&peerAddress_);
  peerAddress_.port = port;
  memcpy(peerAddress_.addr, addr, 4);
  return 0;
}

void UdpSocket::ShiftWaitStart(uint64_t newClock, uint64_t oldClock) {
  // Unsigned wrap-around keeps the elapsed time right even when the clock jumps back. With a start
  // of 1000 and a change from 5000 to 200, a poll at 300 sees 4100 ms: the 4000 already waited
  // plus 100.
  if (waitStart_ != 0) waitStart_ += newClock - oldClock;
}

void UdpSocket::Close() {
  if (socket_ != PLAT_INVALID_SOCKET) PlatSocketClose(socket_);
  socket_ = PLAT_INVALID_SOCKET;
}

int32_t UdpSocket::RecvFrom(void* buffer, int32_t size) {
  if (socket_ == PLAT_INVALID_SOCKET || buffer == nullptr || size <= 0) return NET_ERROR;
  PlatSockAddr from;
  memset(&from, 0, sizeof from);
  int n = PlatSocketRecvFrom(socket_, buffer, size, &from);
  if (n >= 0) {
    peerAddress_ = from;
    // Each datagram restarts the period, so the time-out measures silence since the last one.
    if (timeoutEnabled_) waitStart_ = PlatClockMonotonicMs();
    return n;
  }
  int err = PlatSocketLastError();
  if (err == PLAT_WSAEWOULDBLOCK) {
    if (!timeoutEnabled_) return NET_ERROR;
    uint64_t now = PlatClockMonotonicMs();
    if (waitStart_ == 0) waitStart_ = now;
    // The signed difference makes a start that lies ahead of the clock count as still waiting
    // instead of as a huge elapsed time.
    if ((int64_t)(now - waitStart_) <= recvTimeout_) return NET_AGAIN;
    waitStart_ = now;
    return NET_TIMEOUT;
  }
  QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "UDP Recv() failed with error (%d)\n", err);
  return NET_ERROR;
}

int32_t UdpSocket::RecvToCursor(ByteCursor* cursor) {
  if (cursor == nullptr || cursor->data == nullptr) return NET_ERROR;
  ByteCursorRewind(cursor);
  int32_t n = RecvFrom(ByteCursorCurrent(cursor), ByteCursorSpace(cursor));
  if (n > 0) ByteCursorAdvance(n, cursor);
  return n;
}

int32_t UdpSocket::Send(const void* data, int32_t length) {
  if (socket_ != PLAT_INVALID_SOCKET && data != nullptr && length >= 0) {
    // A datagram goes out or is lost; callers never look at the result.
    (void)PlatSocketSendTo(socket_, data, length, &peerAddress_);
  }
  return 0;
}

int32_t UdpSocket::SendCursor(const ByteCursor* cursor) {
  if (cursor == nullptr || cursor->data == nullptr) return 0;
  return Send(ByteCursorCurrent(cursor), ByteCursorRemaining(cursor));
}
