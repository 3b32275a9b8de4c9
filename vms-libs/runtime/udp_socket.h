// A light non-blocking UDP socket: bound to a local address, sends to a
// set peer, receives from anyone (the sender becomes the peer), with an
// optional receive time-out measured between calls on the monotonic clock.
#pragma once
#include <stdint.h>

#include "platform/plat_socket.h"
#include "vms-libs/runtime/runtime_code.h"
#include "vms-libs/util/byte_cursor.h"

class UdpSocket {
 public:
  explicit UdpSocket(int32_t timeoutEnabled);
  virtual ~UdpSocket();
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  // Opens a non-blocking IPv4 datagram socket bound to the local address
  // (read back afterwards). 0; -1 (no socket left) when it cannot be made,
  // made non-blocking or bound.
  [[nodiscard]] int32_t Open();
  // port in host order, address as stored in a socket address. 0.
  int32_t SetLocalAddress(uint16_t port, uint32_t address);
  // 0, or -1 for a text that is not a dotted IPv4 address (peer unchanged).
  int32_t SetPeer(uint16_t port, const char* ipText);
  void SetRecvTimeout(int32_t ms) { recvTimeout_ = ms; }
  void ShiftWaitStart(uint64_t newClock, uint64_t oldClock);
  void Close();

  // Bytes received; with the time-out: -3 while waiting, -2 once it ran out
  // (a new wait starts); without it -1 when nothing is waiting; -1 on
  // failure.
  int32_t RecvFrom(void* buffer, int32_t size);
  // Rewinds the cursor and receives into it, advancing it by the bytes.
  int32_t RecvToCursor(ByteCursor* cursor);
  // Sends to the peer; the outcome is not looked at (0).
  int32_t Send(const void* data, int32_t length);
  // Sends the cursor's readable bytes to the peer; 0.
  int32_t SendCursor(const ByteCursor* cursor);

  PlatSocket GetSocket() const { return socket_; }
  const PlatSockAddr& LocalAddress() const { return localAddress_; }
  const PlatSockAddr& PeerAddress() const { return peerAddress_; }

 private:
  PlatSocket socket_;
  PlatSockAddr localAddress_;
  PlatSockAddr peerAddress_;
  int32_t timeoutEnabled_;
  int32_t recvTimeout_;
  uint64_t waitStart_;
};
