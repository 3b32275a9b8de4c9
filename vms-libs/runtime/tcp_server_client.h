// One accepted TCP connection with non-blocking receive and send under
// time-outs (measured on the monotonic clock between calls), keep-alive and
// buffer-size settings. Results as the network clients': byte count, -1
// error, -2 time-out, -3 again later, -4 peer closed, -5 no buffer. Used by
// one thread at a time; the mutex is there for its users.
#pragma once
#include <stdint.h>

#include "platform/plat_socket.h"
#include "vms-libs/runtime/runtime_code.h"
#include "vms-libs/util/byte_cursor.h"
#include "vms-libs/util/byte_ring.h"
#include "vms-libs/util/util_mutex.h"

class QZTCPSERVERCLIENT {
 public:
  QZTCPSERVERCLIENT();
  virtual ~QZTCPSERVERCLIENT();
  QZTCPSERVERCLIENT(const QZTCPSERVERCLIENT&) = delete;
  QZTCPSERVERCLIENT& operator=(const QZTCPSERVERCLIENT&) = delete;

  // Takes over an accepted connection (a previous one is closed). 0.
  int32_t SetSocket(PlatSocket socket);
  PlatSocket GetSocket() const { return socket_; }

  int32_t Recv(void* buffer, int32_t size);
  // Into the cursor at its position, advancing it; -5, -3, -2 and -4 as
  // they are, other failures -1.
  int32_t RecvToCursor(ByteCursor* cursor);
  // Into the ring's contiguous free space, committing the bytes.
  int32_t RecvToRing(ByteRing* ring);
  int32_t RecvToOwnRing();
  [[nodiscard]] int32_t Send(const void* data, int32_t length);
  // Sends the cursor's readable bytes and skips those sent: the count when
  // all went, -3 while bytes remain or the send would block, -1 on failure.
  [[nodiscard]] int32_t SendFromCursor(ByteCursor* cursor);

  // Keep-alive on, with the idle time and probe interval. 0 or -1.
  int32_t SetKeepAlive(int32_t idleSeconds, int32_t intervalSeconds);
  int32_t SetRecvBufferSize(int32_t bytes);
  int32_t SetSendBufferSize(int32_t bytes);
  int32_t SetNonBlocking(int32_t flag);

  void SetRecvTimeout(int64_t ms) { recvTimeout_ = ms; }
  void SetSendTimeout(int64_t ms) { sendTimeout_ = ms; }
  int64_t GetRecvTimeout() const { return recvTimeout_; }
  int64_t GetSendTimeout() const { return sendTimeout_; }
  void SetRecvNoTimeout(int32_t flag) { recvNoTimeout_ = flag; }
  void SetRing(ByteRing* ring) { ring_ = ring; }
  void SetPartner(intptr_t value) { partner_ = value; }
  intptr_t GetPartner() const { return partner_; }
  UtilMutex* Mutex() { return &mutex_; }

  // Moves a running receive wait by newClock - oldClock (a change of the
  // clock's base).
  void ShiftWaitStart(uint64_t newClock, uint64_t oldClock);
  int32_t CloseConnection();

 private:
  PlatSocket socket_;
  ByteRing* ring_;
  intptr_t partner_;
  int32_t recvNoTimeout_;
  uint64_t recvWaitStart_;
  uint64_t sendWaitStart_;
  int64_t recvTimeout_;
  int64_t sendTimeout_;
  UtilMutex mutex_;
};
