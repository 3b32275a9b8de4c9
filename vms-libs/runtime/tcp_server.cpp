/*
 * Accepts IPv4 connections on one listening socket and passes each to the callback, or to OnAccept
 * when none is set. Listen has to come first; after that either Start runs the accept loop on its
 * own thread, or the caller uses AcceptOnce. Both ways end in Dispatch, which closes a socket that
 * was refused. Stop clears running_, which the thread rereads around each short poll, and then
 * joins it.
 */
#include "vms-libs/runtime/tcp_server.h"

#include <stdio.h>
#include <string.h>

#include "vms-libs/util/qzwlog.h"

namespace {

// How long one wait of the accept thread lasts; bounds the time Stop takes.
const int kAcceptPollMs = 20;
const int kBacklog = 24;

void PeerText(const PlatSockAddr& peer, char* out, size_t size) {
  snprintf(out, size, "%u.%u.%u.%u", peer.addr[0], peer.addr[1], peer.addr[2], peer.addr[3]);
}

}  // namespace

void CloseSocketIfValid(PlatSocket socket) {
  if (socket >= 0) PlatSocketClose(socket);
}

QZTCPSERVER::QZTCPSERVER(uint16_t port, int32_t nonBlocking)
    : socket_(PLAT_INVALID_SOCKET),
      context_(0),
      running_(0),
      userData_(nullptr),
      acceptCallback_(nullptr),
      nonBlocking_(nonBlocking) {
  memset(&listenAddress_, 0, sizeof(listenAddress_));
  listenAddress_.family = PLAT_AF_INET;
  listenAddress_.port = port;
  memset(reserved_, 0, sizeof(reserved_));
  memset(&acceptThread_, 0, sizeof(acceptThread_));
  acceptThread_.closed = 1;
}

// The thread is joined before the socket is closed, because it polls that socket until it ends.
QZTCPSERVER::~QZTCPSERVER() {
  if (running_.load()) QZTCPSERVER::Stop();
  CloseListenSocket();
}

int32_t QZTCPSERVER::SetListenAddress(uint16_t port, uint32_t address) {
  listenAddress_.family = PLAT_AF_INET;
  listenAddress_.port = port;
  memcpy(listenAddress_.addr, &address, 4);
  return 0;
}

int32_t QZTCPSERVER::Listen() {
  PlatSocketStartup();
  // Releases an earlier listening socket, so that Listen can be repeated on the same port. Call it
  // only while the accept thread is stopped, since that thread reads socket_ on every round.
  CloseListenSocket();
  PlatSocket s = PlatSocketOpen(PLAT_AF_INET, PLAT_SOCK_STREAM, 0);
  if (s == PLAT_INVALID_SOCKET) return NET_ERROR;
  if (PlatSocketSetNonBlocking(s, nonBlocking_ ? 1 : 0) != 0 || PlatSocketBind(s, &listenAddress_) != 0 ||
      PlatSocketListen(s, kBacklog) != 0) {
    PlatSocketClose(s);
    return NET_ERROR;
  }
  socket_ = s;
  return 0;
}

int32_t QZTCPSERVER::SetAcceptCallback(QZTcpAcceptCallback callback, void* userData) {
  acceptCallback_ = callback;
  userData_ = userData;
  return 0;
}

int32_t QZTCPSERVER::OnAccept(PlatSocket socket, const char* peerIpText) {
  (void)socket;
  (void)peerIpText;
  return NET_ERROR;
}

void QZTCPSERVER::Dispatch(PlatSocket socket, const PlatSockAddr& peer) {
  char ip[33];
  PeerText(peer, ip, sizeof ip);
  int32_t kept = acceptCallback_ != nullptr ? acceptCallback_(socket, ip, userData_) : OnAccept(socket, ip);
  // Only NET_ERROR gives the socket back; with another result the receiver owns it. The ip text
  // lives in this call's buffer, so a receiver must copy it to keep it.
  if (kept == NET_ERROR) PlatSocketClose(socket);
}

int32_t QZTCPSERVER::AcceptOnce() {
  if (socket_ == PLAT_INVALID_SOCKET) return NET_ERROR;
  PlatSockAddr peer;
  memset(&peer, 0, sizeof peer);
  PlatSocket s = PlatSocketAccept(socket_, &peer);
  if (s == PLAT_INVALID_SOCKET) {
    int err = PlatSocketLastError();
    // These three errors concern a single attempt: nothing waiting, a client that gave up, or an
    // interrupted call. The listening socket still works, so the caller may try again.
    return err == PLAT_WSAEWOULDBLOCK || err == PLAT_WSAECONNABORTED || err == PLAT_WSAEINTR ? NET_AGAIN : NET_ERROR;
  }
  Dispatch(s, peer);
  return 0;
}

int64_t QZTCPSERVER::AcceptThread(void* argument) {
  QZTCPSERVER* self = (QZTCPSERVER*)argument;
  // The thread waits in poll, so accept itself must never block: a client
  // that gives up between the poll and the accept would hold it up.
  PlatSocketSetNonBlocking(self->socket_, 1);
  while (self->running_.load()) {
    int ready = PlatSocketPoll(self->socket_, PLAT_POLL_READ, kAcceptPollMs);
    // running_ is read again after the wait, so a connection arriving while Stop is under way is
    // not accepted.
    if (ready <= 0 || !self->running_.load()) continue;
    PlatSockAddr peer;
    memset(&peer, 0, sizeof peer);
    PlatSocket s = PlatSocketAccept(self->socket_, &peer);
    if (s == PLAT_INVALID_SOCKET) {
      int err = PlatSocketLastError();
      if (err != PLAT_WSAEWOULDBLOCK && err != PLAT_WSAECONNABORTED && err != PLAT_WSAEINTR) {
        QZWLog(16, QZWLOG_ERROR, "QZTCPSERVER(0x%p): accept failed with error (%d)\n", (void*)self, err);
        // With a lasting error the connection stays queued and poll reports ready at once, so this
        // pause keeps the loop from spinning.
        SleepMs(1);
      }
      continue;
    }
    self->Dispatch(s, peer);
  }
  // Gives AcceptOnce the mode chosen in the constructor again once the thread has ended.
  PlatSocketSetNonBlocking(self->socket_, self->nonBlocking_ ? 1 : 0);
  return 0;
}

int32_t QZTCPSERVER::Start() {
  if (socket_ == PLAT_INVALID_SOCKET || running_.load()) return NET_ERROR;
  // Set before the thread exists; otherwise its loop could read 0 and end at once.
  running_ = 1;
  if (UtilThreadStart(AcceptThread, this, 0, &acceptThread_) != 0) {
    running_ = 0;
    return NET_ERROR;
  }
  return 0;
}

// Must not be called from the callback or OnAccept when they run on the accept thread, as it would
// then wait for itself.
int32_t QZTCPSERVER::Stop() {
  running_ = 0;
  return UtilThreadJoin(&acceptThread_) == 0 ? 0 : NET_ERROR;
}

int32_t QZTCPSERVER::CloseListenSocket() {
  if (socket_ != PLAT_INVALID_SOCKET) PlatSocketClose(socket_);
  socket_ = PLAT_INVALID_SOCKET;
  return 0;
}

int32_t QZTCPSERVER::SetContext(intptr_t value) {
  context_ = value;
  return 0;
}

int32_t QZTCPSERVER::GetListenPort() const {
  if (socket_ == PLAT_INVALID_SOCKET) return NET_ERROR;
  PlatSockAddr a;
  if (PlatSocketGetLocalAddr(socket_, &a) != 0) return NET_ERROR;
  return a.port;
}
