// TCP server: listens on a port and hands every accepted connection to a
// callback or to the virtual OnAccept, from its own accept thread (Start)
// or one connection at a time (AcceptOnce).
//
// The accept thread waits for connections in short polls, so Stop returns
// within a few tens of milliseconds whether or not a client comes. A
// connection that nobody takes (OnAccept or the callback returns -1, as the
// base OnAccept does) is closed. Callback and OnAccept run on the accept
// thread; they hand the socket over to whatever thread serves it. A
// subclass calls Stop in its own destructor, before its OnAccept goes away.
#pragma once
#include <stdint.h>

#include <atomic>

#include "platform/plat_socket.h"
#include "vms-libs/runtime/runtime_code.h"
#include "vms-libs/util/util_thread.h"

// Returns 0 when it keeps the socket (it owns it from then on), -1 to have
// the server close it.
typedef int32_t (*QZTcpAcceptCallback)(PlatSocket socket, const char* peerIpText, void* userData);

class QZTCPSERVER {
 public:
  // Listens on all addresses at port; nonBlocking sets the listening
  // socket's mode (AcceptOnce then answers -3 instead of waiting).
  QZTCPSERVER(uint16_t port, int32_t nonBlocking);
  virtual ~QZTCPSERVER();
  QZTCPSERVER(const QZTCPSERVER&) = delete;
  QZTCPSERVER& operator=(const QZTCPSERVER&) = delete;

  // 0, or -1 when there is no listening socket, the thread runs already
  // or cannot start.
  virtual int32_t Start();
  // Ends the accept thread and waits for it; 0, or -1 when there is no
  // thread to join.
  virtual int32_t Stop();
  // The base keeps no connection: -1, so the server closes it.
  virtual int32_t OnAccept(PlatSocket socket, const char* peerIpText);

  // port in host order, address as stored in a socket address (network
  // order). 0.
  int32_t SetListenAddress(uint16_t port, uint32_t address);
  // Creates, binds and listens (backlog 24). 0, or -1 with no socket left.
  int32_t Listen();
  int32_t SetAcceptCallback(QZTcpAcceptCallback callback, void* userData);
  // 0 after handling one connection, -3 when none is waiting (non-blocking
  // socket), -1 on failure.
  int32_t AcceptOnce();
  int32_t CloseListenSocket();
  int32_t SetContext(intptr_t value);
  intptr_t GetContext() const { return context_; }
  PlatSocket GetSocket() const { return socket_; }
  // The port the socket is bound to (the one chosen for port 0), or -1.
  int32_t GetListenPort() const;

 protected:
  // Hands one accepted socket on (callback, else OnAccept) and closes it
  // when nobody keeps it.
  void Dispatch(PlatSocket socket, const PlatSockAddr& peer);

 private:
  static int64_t AcceptThread(void* argument);

  PlatSocket socket_;
  PlatSockAddr listenAddress_;
  uint8_t reserved_[3][64];
  intptr_t context_;
  UtilThread acceptThread_;
  std::atomic<int32_t> running_;
  void* userData_;
  QZTcpAcceptCallback acceptCallback_;
  int32_t nonBlocking_;
};

// Closes a socket that is 0 or more.
void CloseSocketIfValid(PlatSocket socket);
