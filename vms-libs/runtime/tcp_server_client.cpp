/*
 * Serves one accepted connection, making a single socket call per receive or send and turning the
 * outcome into NET_ codes. Each direction has its own wait clock, where 0 means not waiting: it
 * starts at the first would-block and is cleared by progress, failure or time-out. The object owns
 * the socket given to SetSocket and closes it when it is replaced or the object is destroyed. Recv
 * and Send do not close it themselves, so after NET_PEER_CLOSED or an error the owner calls
 * CloseConnection.
 */
#include "vms-libs/runtime/tcp_server_client.h"

#include "platform/plat_clock.h"
#include "platform/plat_keepalive.h"
#include "vms-libs/util/net_address.h"
#include "vms-libs/util/qzwlog.h"

namespace {

const int kEpipe = 32;

}  // namespace

QZTCPSERVERCLIENT::QZTCPSERVERCLIENT()
    : socket_(PLAT_INVALID_SOCKET),
      ring_(nullptr),
      partner_(0),
      recvNoTimeout_(0),
      recvWaitStart_(0),
      sendWaitStart_(0),
      recvTimeout_(60000),
      sendTimeout_(30000) {
  UtilMutexCreate(&mutex_);
}

QZTCPSERVERCLIENT::~QZTCPSERVERCLIENT() {
  CloseConnection();
  UtilMutexDestroy(&mutex_);
}

int32_t QZTCPSERVERCLIENT::SetSocket(PlatSocket socket) {
  // Passing the socket already held keeps it open and only restarts both wait clocks.
  if (socket_ != socket) CloseConnection();
  socket_ = socket;
  recvWaitStart_ = 0;
  sendWaitStart_ = 0;
  return 0;
}

int32_t QZTCPSERVERCLIENT::Recv(void* buffer, int32_t size) {
  // Returns without touching the wait clock, so a full buffer does not extend a receive wait
  // already running.
  if (size == 0) {
    QZWLog(QZWLOG_MOD_TCP_SERVER, QZWLOG_ERROR, "TCPCLIENT Recv() buffer size is 0\n");
    return NET_NO_BUFFER;
  }
  if (buffer == nullptr || size < 0 || socket_ == PLAT_INVALID_SOCKET) {
    recvWaitStart_ = 0;
    return NET_ERROR;
  }
  int n = PlatSocketRecv(socket_, buffer, size);
  if (n > 0) {
    recvWaitStart_ = 0;
    return n;
  }
  if (n == 0) {
    QZWLog(QZWLOG_MOD_NET, QZWLOG_ERROR, "TCP Recv() socket closed. pcBuffer=[0x%x], iSize=%d\n",
           (unsigned)(uintptr_t)buffer, size);
    recvWaitStart_ = 0;
    return NET_PEER_CLOSED;
  }
  int err = PlatSocketLastError();
  if (!IsSocketWouldBlock(err)) {
    QZWLog(QZWLOG_MOD_TCP_SERVER, QZWLOG_ERROR, "TCP OnRecv() failed with error (%d)\n", err);
    recvWaitStart_ = 0;
    return NET_ERROR;
  }
  uint64_t now = PlatClockMonotonicMs();
  // The wait counts from the first receive that found nothing. If that was at 1000 ms, the default
  // limit of 60000 still gives NET_AGAIN at 61000 and a time-out at 61001. The signed difference
  // keeps a start lying ahead of now from looking like a huge wait.
  if (recvWaitStart_ == 0) recvWaitStart_ = now;
  if (recvNoTimeout_ || (int64_t)(now - recvWaitStart_) <= recvTimeout_) return NET_AGAIN;
  QZWLog(QZWLOG_MOD_TCP_SERVER, QZWLOG_ERROR, "TCP socket recv timeout\n");
  recvWaitStart_ = 0;
  return NET_TIMEOUT;
}

int32_t QZTCPSERVERCLIENT::RecvToCursor(ByteCursor* cursor) {
  if (cursor == nullptr || cursor->data == nullptr) return NET_ERROR;
  int32_t n = Recv(ByteCursorCurrent(cursor), ByteCursorSpace(cursor));
  if (n > 0) {
    ByteCursorAdvance(n, cursor);
    return n;
  }
  return (n == NET_NO_BUFFER || n == NET_AGAIN || n == NET_TIMEOUT || n == NET_PEER_CLOSED) ? n : NET_ERROR;
}

int32_t QZTCPSERVERCLIENT::RecvToRing(ByteRing* ring) {
  if (ring == nullptr) return NET_ERROR;
  // A full ring offers size 0, which Recv answers with NET_NO_BUFFER. Only the contiguous space is
  // offered, so free space that wraps around takes a second call.
  int32_t n = Recv(ByteRingWritePointer(ring), ByteRingContiguousSpace(ring));
  if (n > 0) ByteRingCommitWrite(n, ring);
  return n;
}

int32_t QZTCPSERVERCLIENT::RecvToOwnRing() { return RecvToRing(ring_); }

int32_t QZTCPSERVERCLIENT::Send(const void* data, int32_t length) {
  if (socket_ == PLAT_INVALID_SOCKET || (data == nullptr && length > 0) || length < 0) {
    sendWaitStart_ = 0;
    return NET_ERROR;
  }
  int n = PlatSocketSend(socket_, data, length);
  // Even a partial send clears the clock, so sendTimeout_ limits the time without progress and not
  // the time for the whole message.
  if (n >= 0) {
    sendWaitStart_ = 0;
    return n;
  }
  int err = PlatSocketLastError();
  if (IsSocketWouldBlock(err)) {
    uint64_t now = PlatClockMonotonicMs();
    if (sendWaitStart_ == 0) sendWaitStart_ = now;
    if ((int64_t)(now - sendWaitStart_) <= sendTimeout_) return NET_AGAIN;
    QZWLog(QZWLOG_MOD_TCP_SERVER, QZWLOG_ERROR, "TCP socket send timeout\n");
    sendWaitStart_ = 0;
    return NET_TIMEOUT;
  }
  // A broken pipe only means that the peer has gone, so it is not logged; the caller still gets
  // NET_ERROR.
  if (PlatSocketLastSystemError() != kEpipe) {
    QZWLog(QZWLOG_MOD_TCP_SERVER, QZWLOG_ERROR, "Failed to send TCP data, ret %d, error = %d\n", n, err);
  }
  sendWaitStart_ = 0;
  return NET_ERROR;
}

int32_t QZTCPSERVERCLIENT::SendFromCursor(ByteCursor* cursor) {
  if (cursor == nullptr || cursor->data == nullptr) return NET_ERROR;
  int32_t remaining = ByteCursorRemaining(cursor);
  int32_t n = Send(ByteCursorCurrent(cursor), remaining);
  if (n == NET_AGAIN) return NET_AGAIN;
  // A time-out also becomes NET_ERROR here, so only NET_AGAIN tells the caller to come back.
  if (n < 0) return NET_ERROR;
  ByteCursorSkip(n, cursor);
  // With 100 bytes remaining and 60 sent, the result is NET_AGAIN and 40 stay in the cursor. When
  // all goes out, the result is the byte count, which is 0 for an empty cursor.
  return n < remaining ? NET_AGAIN : n;
}

int32_t QZTCPSERVERCLIENT::SetKeepAlive(int32_t idleSeconds, int32_t intervalSeconds) {
  int on = 1;
  if (PlatSocketSetOption(socket_, PLAT_SOL_SOCKET, PLAT_SO_KEEPALIVE, &on, sizeof on) != 0) {
    QZWLog(QZWLOG_MOD_TCP_SERVER, QZWLOG_ERROR, "Failed to set SO_KEEPALIVE\n");
    return NET_ERROR;
  }
  // Negative values are refused before the cast, which would make them huge. Seconds become
  // milliseconds, so 30 is passed as 30000. Keep-alive itself is already switched on when this
  // step fails.
  if (idleSeconds < 0 || intervalSeconds < 0 ||
      PlatSocketSetKeepAliveTimes(socket_, (uint32_t)idleSeconds * 1000u, (uint32_t)intervalSeconds * 1000u) != 0) {
    QZWLog(QZWLOG_MOD_TCP_SERVER, QZWLOG_ERROR, "Failed to set SIO_KEEPALIVE_VALS\n");
    return NET_ERROR;
  }
  return 0;
}

int32_t QZTCPSERVERCLIENT::SetRecvBufferSize(int32_t bytes) {
  if (PlatSocketSetOption(socket_, PLAT_SOL_SOCKET, PLAT_SO_RCVBUF, &bytes, sizeof bytes) != 0) {
    QZWLog(QZWLOG_MOD_TCP_SERVER, QZWLOG_ERROR, "Failed to set SO_RCVBUF\n");
    return NET_ERROR;
  }
  return 0;
}

int32_t QZTCPSERVERCLIENT::SetSendBufferSize(int32_t bytes) {
  if (PlatSocketSetOption(socket_, PLAT_SOL_SOCKET, PLAT_SO_SNDBUF, &bytes, sizeof bytes) != 0) {
    QZWLog(QZWLOG_MOD_TCP_SERVER, QZWLOG_ERROR, "Failed to set SO_SNDBUF\n");
    return NET_ERROR;
  }
  return 0;
}

int32_t QZTCPSERVERCLIENT::SetNonBlocking(int32_t flag) {
  PlatSocketSetNonBlocking(socket_, flag ? 1 : 0);
  return 0;
}

// Carries a running receive wait over to another clock reading without changing the time already
// waited. With a start of 5000, an old clock of 8000 and a new one of 7000, the start becomes 4000
// and 3000 ms remain elapsed; unsigned wrap-around makes the backward step work. A start of 0
// means no wait and must stay 0.
void QZTCPSERVERCLIENT::ShiftWaitStart(uint64_t newClock, uint64_t oldClock) {
  if (recvWaitStart_ != 0) recvWaitStart_ += newClock - oldClock;
}

// May be called repeatedly, since the socket is marked invalid after the first close. The wait
// clocks are left alone; SetSocket resets them for the next connection.
int32_t QZTCPSERVERCLIENT::CloseConnection() {
  if (socket_ != PLAT_INVALID_SOCKET) PlatSocketClose(socket_);
  socket_ = PLAT_INVALID_SOCKET;
  return 0;
}
