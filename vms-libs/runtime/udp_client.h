// UDPCLIENT: the engine's non-blocking UDP socket (IPv4).
//
// Bind once, send datagrams to a fixed peer or to any address, receive with
// a time-out measured over repeated polls on the monotonic clock. The LAN
// discovery broadcast uses it (peer 255.255.255.255, broadcast on).
//
// Results (runtime_code.h): byte counts (>= 0), 0 success, NET_ERROR,
// NET_TIMEOUT (after which waiting goes on with a fresh period), NET_AGAIN
// (nothing yet, would block).
// One thread uses an object at a time; no lock.
#pragma once
#include <stdint.h>

#include "platform/plat_socket.h"
#include "vms-libs/runtime/runtime_code.h"

struct ByteCursor;

class UDPCLIENT {
 public:
  UDPCLIENT();
  ~UDPCLIENT();  // closes the socket it holds
  UDPCLIENT(const UDPCLIENT&) = delete;
  UDPCLIENT& operator=(const UDPCLIENT&) = delete;

  // Binds localPort (0: ephemeral) on all local addresses, or on
  // localAddress (IPv4, host order) when it is not 0. A socket already open
  // is closed first. 0, or -1 with no socket left behind.
  [[nodiscard]] int Open(int localPort, uint32_t localAddress);
  // -1 for text that is not a dotted IPv4 address (peer unchanged).
  int SetPeer(int port, const char* ipText);
  int GetPeer(char* outIp, int* outPort) const;  // outIp >= 48 bytes
  int EnableBroadcast();
  int IsBroadcastEnabled() const;

  [[nodiscard]] int Send(const void* data, int length);
  [[nodiscard]] int SendTo(const void* data, int length, const char* ipText, int port);
  int SendCursor(ByteCursor* cursor);  // the cursor's readable bytes; 0
  // outIp (>= 48 bytes) and outPort may be null.
  int RecvFrom(void* buffer, int size, char* outIp, int* outPort);
  int Recv(void* buffer, int size);  // the sender becomes the peer
  int RecvToCursor(ByteCursor* cursor);

  int Close();  // the close result, or -1 when there was no socket
  int Attach(PlatSocket s);
  PlatSocket Detach(int forget);
  PlatSocket GetSocket() const { return socket; }

  int GetLocalAddress(char* out, int size, int* outPort) const;
  // Winsock level/option numbers (PLAT_SOL_SOCKET, ...).
  int GetSockOpt(int level, int option, void* value, int* length) const;
  int SetSockOpt(int level, int option, const void* value, int length);
  int SetNonBlocking(int flag);
  int SetRecvTimeout(int ms, int refresh);
  int SetSelectTimeout(int64_t microseconds);

 private:
  int Receive(void* buffer, int size, PlatSockAddr* from);

  PlatSocket socket;
  PlatSockAddr localAddress;
  PlatSockAddr peerAddress;
  int32_t recvTimeout;       // ms, 10000
  int32_t refreshOnReceive;  // 1: each datagram restarts the time-out
  uint64_t waitStart;        // ms, 0 when not waiting
  int32_t selectTimeoutSec;
  int32_t selectTimeoutUsec;
};
