// A fixed-reply HTTP peer for the device login benchmark: one thread and
// one epoll set serve the listening socket and every connection on
// 127.0.0.1, so a new connection costs an accept, not a thread as in the
// test kit's responder, and the peer can sit on a core of its own. Each
// request (head, then a Content-Length body) is matched by its path and
// body against the replies it was given before Start and answered with the
// kept bytes in one write; anything else gets 404. A connection stays open
// until the client closes it. The peer times its own work per request
// (from a request read whole to its reply written) and stamps each
// request's arrival, so a benchmark can print the peer's cost beside its
// ratio and see where the client's time went. Nothing here prints a body.
//
//   benchpeer::FixedReplyPeer peer;
//   peer.Add("/", challengeBody, "application/json", challengeReply);
//   int port = peer.Start(14);                  // the peer's thread on core 14
//   ... requests ...
//   peer.OwnNs() / peer.Answered();             // own cost per request
#pragma once
#include <ctype.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sched.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_latency.h"

namespace benchpeer {

class FixedReplyPeer {
 public:
  FixedReplyPeer() = default;
  FixedReplyPeer(const FixedReplyPeer&) = delete;
  FixedReplyPeer& operator=(const FixedReplyPeer&) = delete;
  ~FixedReplyPeer() { Stop(); }

  // Before Start: a request on path with exactly body gets a 200 with the
  // type and reply given.
  void Add(const std::string& path, const std::string& body, const std::string& type, const std::string& reply) {
    replies_[path + "\n" + body] = "HTTP/1.1 200 OK\r\nContent-Type: " + type +
                                   "\r\nContent-Length: " + std::to_string(reply.size()) + "\r\n\r\n" + reply;
  }

  // Listens on an ephemeral port of 127.0.0.1 and serves on a thread bound
  // to cpu (none when cpu < 0 or the bind is refused); the port, or -1.
  int Start(int cpu) {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in a;
    memset(&a, 0, sizeof(a));
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(a);
    if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 ||
        ::listen(listen_, 64) != 0 || getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      return -1;
    }
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
    stop_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (epoll_ < 0 || stop_ < 0 || !Watch(listen_) || !Watch(stop_)) return -1;
    thread_ = std::thread([this, cpu] { Loop(cpu); });
    return ntohs(a.sin_port);
  }
  void Stop() {
    if (thread_.joinable()) {
      uint64_t one = 1;
      if (write(stop_, &one, sizeof(one)) == sizeof(one)) thread_.join();
    }
    for (auto& c : conns_) close(c.first);
    conns_.clear();
    for (int* fd : {&listen_, &epoll_, &stop_}) {
      if (*fd >= 0) close(*fd);
      *fd = -1;
    }
  }

  int64_t Answered() const { return answered_.load(); }
  int64_t Missed() const { return missed_.load(); }
  int64_t Accepted() const { return accepted_.load(); }
  // The peer's own work on the answered requests: finding and writing
  // their replies, plus accepting their connections.
  int64_t OwnNs() const { return ownNs_.load(); }
  // When each request came whole (benchlat::NowNs), in order, taken out.
  std::vector<int64_t> TakeArrivals() {
    std::lock_guard<std::mutex> hold(mu_);
    std::vector<int64_t> out;
    out.swap(arrivals_);
    return out;
  }

 private:
  bool Watch(int fd) {
    epoll_event e;
    memset(&e, 0, sizeof(e));
    e.events = EPOLLIN;
    e.data.fd = fd;
    return epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &e) == 0;
  }

  void Loop(int cpu) {
    if (cpu >= 0) {
      cpu_set_t set;
      CPU_ZERO(&set);
      CPU_SET(cpu, &set);
      pthread_setaffinity_np(pthread_self(), sizeof(set), &set);
    }
    epoll_event events[64];
    for (;;) {
      int n = epoll_wait(epoll_, events, 64, -1);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return;
      for (int i = 0; i < n; ++i) {
        int fd = events[i].data.fd;
        if (fd == stop_) return;
        if (fd == listen_) {
          AcceptAll();
        } else {
          Serve(fd);
        }
      }
    }
  }

  void AcceptAll() {
    for (;;) {
      int64_t t0 = benchlat::NowNs();
      int fd = accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) return;
      int one = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
      if (!Watch(fd)) {
        close(fd);
        continue;
      }
      conns_[fd].clear();
      ++accepted_;
      ownNs_ += benchlat::NowNs() - t0;
    }
  }

  // Reads what came; answers every whole request in it; closes at the end
  // of the stream.
  void Serve(int fd) {
    std::string& in = conns_[fd];
    char buf[16384];
    for (;;) {
      ssize_t got = recv(fd, buf, sizeof(buf), 0);
      if (got > 0) {
        in.append(buf, static_cast<size_t>(got));
        continue;
      }
      if (got < 0 && (errno == EAGAIN || errno == EINTR)) break;
      epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
      close(fd);
      conns_.erase(fd);
      return;
    }
    while (AnswerOne(fd, &in)) {
    }
  }

  // The first whole request of *in answered and taken out; false when none
  // is whole yet.
  bool AnswerOne(int fd, std::string* in) {
    size_t end = in->find("\r\n\r\n");
    if (end == std::string::npos) return false;
    size_t bodyLen = ContentLength(in->substr(0, end));
    if (in->size() < end + 4 + bodyLen) return false;
    int64_t t0 = benchlat::NowNs();
    {
      std::lock_guard<std::mutex> hold(mu_);
      arrivals_.push_back(t0);
    }
    size_t sp1 = in->find(' ');
    size_t sp2 = in->find(' ', sp1 + 1);
    std::string target = sp1 < sp2 && sp2 < end ? in->substr(sp1 + 1, sp2 - sp1 - 1) : std::string();
    std::string key = target.substr(0, target.find('?')) + "\n" + in->substr(end + 4, bodyLen);
    in->erase(0, end + 4 + bodyLen);
    auto it = replies_.find(key);
    static const char kMissing[] = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
    const char* out = it != replies_.end() ? it->second.data() : kMissing;
    size_t left = it != replies_.end() ? it->second.size() : sizeof(kMissing) - 1;
    while (left > 0) {
      ssize_t put = send(fd, out, left, MSG_NOSIGNAL);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) break;  // a client that reads nothing has gone
      out += put;
      left -= static_cast<size_t>(put);
    }
    if (it == replies_.end()) {
      ++missed_;
    } else {
      ++answered_;
      ownNs_ += benchlat::NowNs() - t0;
    }
    return true;
  }

  static size_t ContentLength(const std::string& head) {
    static const char kName[] = "\r\ncontent-length:";
    std::string lower = head;
    for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    size_t at = lower.find(kName);
    return at == std::string::npos ? 0 : strtoul(lower.c_str() + at + sizeof(kName) - 1, nullptr, 10);
  }

  std::map<std::string, std::string> replies_;  // path "\n" body -> reply bytes
  std::map<int, std::string> conns_;             // the peer's thread only, once started
  int listen_ = -1, epoll_ = -1, stop_ = -1;
  std::thread thread_;
  std::atomic<int64_t> answered_{0}, missed_{0}, accepted_{0}, ownNs_{0};
  std::mutex mu_;
  std::vector<int64_t> arrivals_;
};

}  // namespace benchpeer
