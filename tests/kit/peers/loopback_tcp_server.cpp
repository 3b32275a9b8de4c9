// Plain POSIX implementation of the scripted loopback TCP peers.
#include "tests/kit/peers/loopback_tcp_server.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace kit {

namespace {

// Plays scripted TCP conversations with clients and records what they send. The accept loop passes
// each socket to OnAccepted, which picks a script by connection index and starts a Serve thread;
// Serve runs the actions in order, and its waits read through ReadSome into the connection's
// record. mu_ guards the scripts, the connection list, the records and the peer-closed flags, and
// cv_ wakes the waiting test when a connection, data or an end of stream arrives. Records stay
// readable after Stop(). A separate class fills a listen queue so that further connects hang.
const int kExpectWaitMs = 5000;

// A listening socket without an accept loop (for the unanswered port).
int ListenOn(const char* address, uint16_t port, int backlog, uint16_t* boundPort) {
  sockaddr_in a;
  if (!LoopbackAddress(address, port, &a)) return -1;
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || ::listen(fd, backlog) != 0) {
    ::close(fd);
    return -1;
  }
  socklen_t len = sizeof(a);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  *boundPort = ntohs(a.sin_port);
  return fd;
}

bool WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    // MSG_NOSIGNAL makes a write to a closed connection fail with an error instead of raising
    // SIGPIPE, which would by default end the test process. send may take only part of the data,
    // hence the loop.
    ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

}  // namespace

TcpAction Send(const std::string& bytes) { return TcpAction{TcpAction::kSend, bytes, 0}; }
TcpAction Expect(const std::string& text) { return TcpAction{TcpAction::kExpect, text, 0}; }
TcpAction ExpectBytes(int n) { return TcpAction{TcpAction::kExpectBytes, std::string(), n}; }
TcpAction Delay(int ms) { return TcpAction{TcpAction::kDelay, std::string(), ms}; }
TcpAction Close() { return TcpAction{TcpAction::kClose, std::string(), 0}; }
TcpAction Reset() { return TcpAction{TcpAction::kReset, std::string(), 0}; }

// A cut is used only if it lies beyond the previous one and inside the data, so a cut never yields
// an empty piece. For 10 bytes and cuts {3, 3, 7, 12} the pieces are bytes 0-2, 3-6 and 7-9; the
// second 3 and the 12 are skipped.
TcpScript SendSplit(const std::string& bytes, const std::vector<size_t>& cuts, int gapMs) {
  TcpScript s;
  size_t from = 0;
  for (size_t cut : cuts) {
    if (cut <= from || cut >= bytes.size()) continue;
    s.push_back(Send(bytes.substr(from, cut - from)));
    if (gapMs > 0) s.push_back(Delay(gapMs));
    from = cut;
  }
  s.push_back(Send(bytes.substr(from)));
  return s;
}

TcpScript Concat(std::initializer_list<TcpScript> parts) {
  TcpScript s;
  for (const TcpScript& p : parts) s.insert(s.end(), p.begin(), p.end());
  return s;
}

LoopbackTcpServer::LoopbackTcpServer() {}
LoopbackTcpServer::~LoopbackTcpServer() { Stop(); }

void LoopbackTcpServer::SetScript(const TcpScript& script) {
  std::lock_guard<std::mutex> lock(mu_);
  // Leaves exactly one entry, which OnAccepted then gives to every connection because it repeats
  // the last script.
  scripts_.assign(1, script);
}

void LoopbackTcpServer::AddScript(const TcpScript& script) {
  std::lock_guard<std::mutex> lock(mu_);
  scripts_.push_back(script);
}

bool LoopbackTcpServer::Start(const char* address, uint16_t port) {
  if (acceptor_.Listening()) return false;
  if (!acceptor_.Listen(address, port, 16)) return false;
  port_ = acceptor_.Port();
  address_ = address;
  // Cleared before the accept loop starts; a connection accepted at once would otherwise see the
  // value left by an earlier Stop() and skip its script.
  stop_ = false;
  return acceptor_.Start([this](int fd) { OnAccepted(fd); });
}

void LoopbackTcpServer::Stop() {
  stop_ = true;
  // Once this returns, OnAccepted can no longer run, so the list copied below is complete.
  acceptor_.Stop();
  std::vector<Conn*> all;
  {
    std::lock_guard<std::mutex> lock(mu_);
    for (auto& c : conns_) all.push_back(c.get());
  }
  // Joined without mu_, because the Serve threads take that lock to finish their reads; holding it
  // here would deadlock.
  for (Conn* c : all)
    if (c->thread.joinable()) c->thread.join();
}

void LoopbackTcpServer::OnAccepted(int fd) {
  std::lock_guard<std::mutex> lock(mu_);
  size_t index = conns_.size();
  TcpScript script;
  // With two scripts, connection 0 plays the first, connection 1 the second, and connection 2 and
  // later the second again. With none, the script is empty and the connection is only recorded.
  if (!scripts_.empty()) script = scripts_[index < scripts_.size() ? index : scripts_.size() - 1];
  conns_.emplace_back(new Conn);
  // The pointer stays valid while conns_ grows, since the vector moves its unique_ptrs and not the
  // Conn objects.
  Conn* c = conns_.back().get();
  c->fd = fd;
  c->thread = std::thread(&LoopbackTcpServer::Serve, this, c, script);
  cv_.notify_all();
}

// Reads what is there (waiting up to timeoutMs); 1 data, 0 nothing, -1 EOF
// or error (the peer-closed flag is set).
int LoopbackTcpServer::ReadSome(Conn* c, int timeoutMs) {
  pollfd p{c->fd, POLLIN, 0};
  int r = ::poll(&p, 1, timeoutMs);
  if (r <= 0) return 0;
  char buf[4096];
  ssize_t n = ::recv(c->fd, buf, sizeof(buf), 0);
  if (n < 0 && errno == EINTR) return 0;
  // Locked only after poll and recv, so a test reading the record is not held up while this thread
  // waits for data.
  std::lock_guard<std::mutex> lock(mu_);
  if (n <= 0) {
    c->peerClosed = true;
    cv_.notify_all();
    return -1;
  }
  c->received.append(buf, static_cast<size_t>(n));
  cv_.notify_all();
  return 1;
}

// Waits until text (or count bytes) arrived after *mark; moves *mark behind.
bool LoopbackTcpServer::WaitUntil(Conn* c, size_t* mark, const std::string* text, int count) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kExpectWaitMs);
  for (;;) {
    {
      // The record is searched before any new read, so bytes that came in with an earlier wait can
      // satisfy this one at once.
      std::lock_guard<std::mutex> lock(mu_);
      if (text) {
        // Searching from *mark keeps one text from matching twice: with "abOKcd" received and a
        // mark of 0, "OK" is found at 2 and the mark moves to 4, so the next wait sees only "cd".
        size_t at = c->received.find(*text, *mark);
        if (at != std::string::npos) {
          *mark = at + text->size();
          return true;
        }
      } else if (c->received.size() >= *mark + static_cast<size_t>(count)) {
        *mark += static_cast<size_t>(count);
        return true;
      }
      if (c->peerClosed) return false;
    }
    if (stop_ || std::chrono::steady_clock::now() > end) return false;
    if (ReadSome(c, 20) < 0) continue;  // re-check what arrived before EOF
  }
}

void LoopbackTcpServer::Serve(Conn* c, TcpScript script) {
  size_t mark = 0;
  bool readOpen = true;
  bool ok = true;
  for (const TcpAction& a : script) {
    // A failed send or wait skips the remaining actions, but the connection is still recorded by
    // the loop below.
    if (!ok || stop_) break;
    switch (a.kind) {
      case TcpAction::kSend:
        ok = WriteAll(c->fd, a.bytes.data(), a.bytes.size());
        break;
      case TcpAction::kExpect:
        ok = WaitUntil(c, &mark, &a.bytes, 0);
        break;
      case TcpAction::kExpectBytes:
        ok = WaitUntil(c, &mark, nullptr, a.value);
        break;
      case TcpAction::kDelay: {
        // Neither reads nor writes meanwhile; Stop() cuts it short.
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(a.value);
        while (!stop_ && std::chrono::steady_clock::now() < end)
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        break;
      }
      // Only the sending side is shut: the client reads end of stream, while its own data is still
      // received and recorded.
      case TcpAction::kClose:
        ::shutdown(c->fd, SHUT_WR);
        break;
      case TcpAction::kReset: {
        // Linger switched on with a zero time makes close() drop unsent data and send RST instead
        // of FIN. Clearing readOpen skips the recording loop, so that close follows directly, and
        // clearing ok drops any later actions.
        linger l{1, 0};
        setsockopt(c->fd, SOL_SOCKET, SO_LINGER, &l, sizeof(l));
        readOpen = false;
        ok = false;
        break;
      }
    }
  }
  // Keep recording until the client closes or the server stops.
  while (readOpen && !stop_) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (c->peerClosed) break;
    }
    ReadSome(c, 20);
  }
  ::close(c->fd);
}

int LoopbackTcpServer::Connections() const {
  std::lock_guard<std::mutex> lock(mu_);
  return static_cast<int>(conns_.size());
}

std::string LoopbackTcpServer::Received(int connection) const {
  std::lock_guard<std::mutex> lock(mu_);
  if (connection < 0 || connection >= static_cast<int>(conns_.size())) return std::string();
  return conns_[connection]->received;
}

bool LoopbackTcpServer::ClosedByPeer(int connection) const {
  std::lock_guard<std::mutex> lock(mu_);
  if (connection < 0 || connection >= static_cast<int>(conns_.size())) return false;
  return conns_[connection]->peerClosed;
}

bool LoopbackTcpServer::WaitForConnections(int n, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(mu_);
  // The condition is tested before the first wait, so one already met returns true at once, even
  // with a time-out of 0.
  return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                      [&] { return static_cast<int>(conns_.size()) >= n; });
}

bool LoopbackTcpServer::WaitForReceived(int connection, const std::string& text,
                                        int timeoutMs) const {
  std::unique_lock<std::mutex> lock(mu_);
  return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    // The size test lets a caller wait on a connection that has not been accepted yet; the one
    // time-out then covers both its arrival and its data.
    return connection < static_cast<int>(conns_.size()) &&
           conns_[connection]->received.find(text) != std::string::npos;
  });
}

bool LoopbackTcpServer::WaitForClosedByPeer(int connection, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(mu_);
  return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    return connection < static_cast<int>(conns_.size()) && conns_[connection]->peerClosed;
  });
}

LoopbackUnansweredPort::~LoopbackUnansweredPort() {
  for (int fd : fillers_) ::close(fd);
  if (listenFd_ >= 0) ::close(listenFd_);
}

// Backlog 0 leaves room for one queued connection; once that queue is full
// the kernel drops further SYNs, so later connects stay pending.
bool LoopbackUnansweredPort::Start(const char* address, uint16_t port) {
  if (listenFd_ >= 0) return false;
  listenFd_ = ListenOn(address, port, 0, &port_);
  if (listenFd_ < 0) return false;
  sockaddr_in a;
  // Uses port_, the port really bound, because the requested one may be 0.
  LoopbackAddress(address, port_, &a);
  for (int i = 0; i < 8; ++i) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    // The fillers stay open until the destructor, as nothing accepts them and they are what keeps
    // the queue full.
    fillers_.push_back(fd);
    int r = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    if (r == 0) continue;
    if (errno != EINPROGRESS) return false;
    pollfd p{fd, POLLOUT, 0};
    // A poll result of 0 means the handshake was still unfinished after 100 ms. Any other result
    // moves on to the next filler, and if all eight get through, Start reports failure.
    if (::poll(&p, 1, 100) == 0) return true;  // this one hangs: queue full
  }
  return false;
}

}  // namespace kit
