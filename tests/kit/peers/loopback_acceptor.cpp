// The shared accept loop of the loopback peers.
#include "tests/kit/peers/loopback_acceptor.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kit {

namespace {

// How long one poll of the listening socket lasts: bounds how late Stop()
// sees the loop end.
const int kAcceptPollMs = 20;

}  // namespace

bool LoopbackAddress(const char* address, uint16_t port, sockaddr_in* out) {
  memset(out, 0, sizeof(*out));
  out->sin_family = AF_INET;
  out->sin_port = htons(port);
  if (address == nullptr || inet_pton(AF_INET, address, &out->sin_addr) != 1) return false;
  return (ntohl(out->sin_addr.s_addr) >> 24) == 127;
}

LoopbackAcceptor::~LoopbackAcceptor() { Stop(); }

bool LoopbackAcceptor::Listen(const char* address, uint16_t port, int backlog) {
  if (fd_ >= 0) return false;
  sockaddr_in a;
  if (!LoopbackAddress(address, port, &a)) return false;
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || ::listen(fd, backlog) != 0) {
    ::close(fd);
    return false;
  }
  socklen_t len = sizeof(a);
  // For port 0 the kernel picks the port at bind, so the bound address is read back before port_
  // is set from it.
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  fd_ = fd;
  port_ = ntohs(a.sin_port);
  address_ = address;
  stop_ = false;
  return true;
}

bool LoopbackAcceptor::Start(OnAccept onAccept) {
  if (fd_ < 0 || thread_.joinable()) return false;
  onAccept_ = std::move(onAccept);
  stop_ = false;
  thread_ = std::thread(&LoopbackAcceptor::Loop, this);
  return true;
}

void LoopbackAcceptor::Stop() {
  stop_ = true;
  // The loop must be joined before the close: it still polls and accepts on fd_, and a closed
  // descriptor number can be reused by an unrelated socket.
  if (thread_.joinable()) thread_.join();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void LoopbackAcceptor::Loop() {
  while (!stop_) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, kAcceptPollMs) <= 0) continue;
    int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // stop_ can change during the poll or the accept; a connection caught in between is closed
    // here instead of reaching the peer.
    if (stop_) {
      ::close(fd);
      break;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    onAccept_(fd);
  }
}

}  // namespace kit
