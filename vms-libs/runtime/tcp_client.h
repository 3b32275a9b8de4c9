// QZ_TCPCLIENT: the engine's non-blocking, step-driven TCP client.
//
// Every operation does at most one socket call and answers -3 when the
// caller has to come back later. Host names go through the host-name cache
// (host_info.h); a failed connect walks the host's cached addresses, then
// re-resolves while connectRetries lasts. Connect, send and receive
// time-outs are measured on the monotonic clock (platform/plat_clock.h).
//
// Results: >= 0 bytes or success; -1 error; -2 time-out; -3 again later;
// -4 peer closed (the client is closed); -5 no buffer space.
//
// Subclasses (the TLS client) override Init, Close, SendRaw, RecvRaw and
// ConnectSocket, call the base ConnectSocket for the TCP part, and may use
// the fields below (startTime, connectTimeout, asyncMode, connectRetries).
// One thread drives a client at a time; no lock.
#pragma once
#include <stdint.h>

#include "platform/plat_socket.h"

struct ByteCursor;
struct ByteRing;

class QZ_TCPCLIENT {
 public:
  QZ_TCPCLIENT();
  virtual ~QZ_TCPCLIENT();

  // Virtual slots, in this order.
  // hostOrUrl: IP literal, host name, or "http://"/"https://" + host (the
  // scheme gives the default port when port <= 0). serverName is for the
  // TLS client; ignored here. 0 or -1.
  // The same host and port as the current target keeps the connection;
  // another host or port closes it and starts over.
  virtual int Init(const char* hostOrUrl, int port, const char* serverName = nullptr);
  virtual int Connect();  // one step: 0 connected, -3 in progress, -1/-2
  virtual int Close();    // always 0
  virtual int SendRaw(const void* data, int length);  // one send: n, -3, -1
  virtual int RecvRaw(void* buffer, int size);        // one recv: n, 0 closed, -3, -1
  virtual int ConnectSocket();                        // 0, -3, -2, -1

  int Send(const void* data, int length);
  int Recv(void* buffer, int size);
  int RecvToCursor(ByteCursor* cursor);  // into the cursor's free space
  int RecvToRing(ByteRing* ring);        // into the ring's contiguous free space
  // 0 all sent, -3 bytes remain, -1 nothing sent (also on would-block).
  int SendFromCursor(ByteCursor* cursor);

  PlatSocket GetSocket() const { return socket; }
  int HasSocket() const { return (state == 3 || state == 4) ? 1 : 0; }
  int GetPollFlags() const { return state == 3 ? 4 : 0; }
  // ip when connected, else an empty text; -1 for a null out. out >= 48 bytes.
  int GetConnectedIp(char* out) const;
  int GetLocalAddress(char* out, int size, int* outPort) const;
  int IsReadable() const;
  int IsWritable() const;

  int SetConnectTimeout(int ms);
  int SetSendTimeout(int ms);
  int SetRecvTimeout(int totalMs, int idleMs);  // total < 0: only the idle limit
  int SetRecvNoTimeout(int flag);
  int SetSendNoTimeout(int flag);
  int SetConnectRetries(int n);

  // 1 when Init(hostOrUrl, port) would keep the current connection.
  int IsSameTarget(const char* hostOrUrl, int port) const;

  // Fields (kept public: the TLS and HTTP clients reach them directly).
  PlatSocket socket;
  int ipVersion;  // 1 IPv4, 2 IPv6
  char ip[48];
  char host[128];
  int port;
  int connectRetries;
  int connectTimeout;
  int sendTimeout;
  int recvTimeout;
  int recvIdleTimeout;
  int sendNoTimeout;
  int recvNoTimeout;
  uint64_t startTime;  // ms, 0 when nothing is being timed
  uint64_t lastRecvTime;
  int asyncMode;
  int state;         // 0 none, 1 resolve, 2 create socket, 3 connecting, 4 connected
  int connectPhase;  // 1 connect not called yet, 2 waiting for the result

 protected:
  // Which operation startTime is timing, so a send never inherits a
  // receive's clock and each response's receive clock starts afresh.
  enum { kTimingNone = 0, kTimingConnect, kTimingSend, kTimingRecv };
  int timing;

  int InitLiteral(const char* literal, int version, int port);
  int FailConnect(int failure);
};
