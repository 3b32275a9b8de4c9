// QZ_TCPCLIENT: the engine's non-blocking, step-driven TCP client.
//
// Every operation does at most one socket call and answers -3 when the
// caller has to come back later. Host names go through the host-name cache
// (host_info.h); a failed connect walks the host's cached addresses, then
// re-resolves while connectRetries lasts. Connect, send and receive
// time-outs are measured on the monotonic clock (platform/plat_clock.h).
//
// Results (runtime_code.h): >= 0 bytes or success; NET_ERROR; NET_TIMEOUT;
// NET_AGAIN; NET_PEER_CLOSED (the client is closed); NET_NO_BUFFER.
//
// Subclasses (the TLS client) override Init, Close, SendRaw, RecvRaw and
// ConnectSocket, call the base ConnectSocket for the TCP part, and reach the
// protected fields (the clock, time-outs, retries). One thread drives a
// client at a time; no lock.
#pragma once
#include <stdint.h>

#include "platform/plat_socket.h"
#include "vms-libs/runtime/runtime_code.h"

struct ByteCursor;
struct ByteRing;

// The connection's life, in order; the values are part of the interface.
enum TcpClientState : int {
  TCP_STATE_NONE = 0,        // not initialised (or closed): Init first
  TCP_STATE_RESOLVE = 1,     // a host name waits for the host-name cache
  TCP_STATE_ADDRESS = 2,     // the address is known: the socket is made next
  TCP_STATE_CONNECTING = 3,  // connect called (or the TLS handshake runs)
  TCP_STATE_CONNECTED = 4,   // connected: sends and receives go through
};

// "TCP_STATE_NONE" and so on, for log lines.
const char* TcpClientStateName(int state);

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
  [[nodiscard]] virtual int Init(const char* hostOrUrl, int port, const char* serverName = nullptr);
  virtual int Connect();  // one step: 0 connected, -3 in progress, -1/-2
  virtual int Close();    // always 0
  [[nodiscard]] virtual int SendRaw(const void* data, int length);  // one send: n, -3, -1
  virtual int RecvRaw(void* buffer, int size);  // one recv: n, 0 closed, -3, -1
  virtual int ConnectSocket();                  // 0, -3, -2, -1

  [[nodiscard]] int Send(const void* data, int length);
  int Recv(void* buffer, int size);
  int RecvToCursor(ByteCursor* cursor);  // into the cursor's free space
  int RecvToRing(ByteRing* ring);        // into the ring's contiguous free space
  // 0 all sent, -3 bytes remain, -1 nothing sent (also on would-block).
  [[nodiscard]] int SendFromCursor(ByteCursor* cursor);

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

  int GetState() const { return state; }
  int GetAddressVersion() const { return ipVersion; }  // 1 IPv4, 2 IPv6
  const char* GetHost() const { return host; }    // as Init took it, without scheme and port
  int GetPort() const { return port; }            // -1 when not set
  int GetConnectRetries() const { return connectRetries; }
  int GetRecvTimeout() const { return recvTimeout; }  // total ms, negative: idle rule only
  int GetRecvNoTimeout() const { return recvNoTimeout; }
  int IsAsync() const { return asyncMode; }
  // 1 (the default): non-blocking socket, resolution on the cache's thread;
  // 0: connects and resolution block.
  int SetAsyncMode(int flag);

 protected:
  // Every change of state goes through here (logged at debug level).
  void SetState(int next);

  // Outside the client these are read through the accessors above.
  int ipVersion;
  char ip[48];  // the address connected to (or being tried)
  char host[128];
  int state;  // TcpClientState, changed only through SetState

  PlatSocket socket;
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
  int connectPhase;  // 1 connect not called yet, 2 waiting for the result

  // Which operation startTime is timing, so a send never inherits a
  // receive's clock and each response's receive clock starts afresh.
  enum { kTimingNone = 0, kTimingConnect, kTimingSend, kTimingRecv };
  int timing;

  int InitLiteral(const char* literal, int version, int port);
  int FailConnect(int failure);
};
