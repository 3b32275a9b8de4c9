// The test side of the stand-in update cloud: starts peer-update-cloud as
// a child process with a certificate of the test CA, talks to its control
// port and reads back what it was asked. For the tests and the benchmarks
// (no test framework here).
//
//   updatecloud::PeerProcess peer;
//   kit::TestCert leaf = kit::TestPki::Shared().MakeLeaf("update.test", {"IP:127.0.0.1"});
//   peer.Start(updatecloud::PeerProcess::DefaultProgram(), tmpDir, leaf, {"--fwlist", "forced"});
//   peer.Set("size", "4096");
//   ... requests to https://127.0.0.1:peer.Port() ...
//   for (const updatecloud::Seen& r : peer.Requests()) ...
//
// The child ends with Stop (or the destructor), and with the test process
// should that die first.
#pragma once
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <arpa/inet.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <cjson/cJSON.h>

#include "tests/kit/peers/json_fields.h"
#include "tests/kit/peers/program_env.h"
#include "tests/kit/peers/test_pki.h"

namespace updatecloud {

// One request as the peer recorded it.
struct Seen {
  std::string method, target, path, body, framing, problem;
  std::map<std::string, std::string> query, headers;
  std::string Header(const std::string& name) const {
    auto it = headers.find(name);
    return it != headers.end() ? it->second : "";
  }
};

class PeerProcess {
 public:
  PeerProcess() = default;
  ~PeerProcess() { Stop(); }
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  // $ORVEX_TEST_PEERS/peer-update-cloud (the tests' environment names the
  // folder of the peer programs).
  static std::string DefaultProgram() {
    const char* dir = getenv("ORVEX_TEST_PEERS");
    return std::string(dir != nullptr ? dir : ".") + "/peer-update-cloud";
  }

  // Writes the certificate into dir, starts the program and waits (at most
  // timeoutMs) for its ports. args: further "--<mode>", "<value>" pairs.
  bool Start(const std::string& program, const std::string& dir, const kit::TestCert& cert,
             const std::vector<std::string>& args = {}, int timeoutMs = 20000) {
    std::string certPath = dir + "/update-cloud-" + std::to_string(getpid()) + "-" + std::to_string(++starts_);
    std::string keyPath = certPath + ".key";
    certPath += ".pem";
    if (!WriteText(certPath, cert.certPem + cert.chainPem) || !WriteText(keyPath, cert.keyPem)) return false;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    std::string readyFd = std::to_string(fds[1]);
    std::vector<std::string> words = {program, "--cert", certPath, "--key", keyPath, "--ready-fd", readyFd};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    kit::ProgramEnv env(home_);
    pid_t pid = fork();
    if (pid < 0) {
      close(fds[0]);
      close(fds[1]);
      return false;
    }
    if (pid == 0) {
      // Only async-signal-safe calls between fork and exec.
      int flags = fcntl(fds[1], F_GETFD);
      fcntl(fds[1], F_SETFD, flags & ~FD_CLOEXEC);
      execve(argv[0], argv.data(), env.Envp());
      _exit(127);
    }
    pid_ = pid;
    close(fds[1]);
    std::string line;
    bool ok = ReadLine(fds[0], &line, timeoutMs);
    close(fds[0]);
    if (!ok || sscanf(line.c_str(), "%d %d", &port_, &controlPort_) != 2) {
      Stop();
      return false;
    }
    control_ = Connect(controlPort_);
    if (control_ < 0) {
      Stop();
      return false;
    }
    return true;
  }

  int Port() const { return port_; }
  int ControlPort() const { return controlPort_; }
  std::string BaseUrl() const { return "https://127.0.0.1:" + std::to_string(port_); }

  // One control line; its answer ("ok ...", "error ..."), "" when the
  // channel failed.
  std::string Command(const std::string& line) {
    if (control_ < 0) return "";
    std::string out = line + "\n";
    if (send(control_, out.data(), out.size(), MSG_NOSIGNAL) != (ssize_t)out.size()) return "";
    std::string answer;
    return ReadLine(control_, &answer, 20000) ? answer : "";
  }
  bool Set(const std::string& mode, const std::string& value) { return Command("set " + mode + " " + value) == "ok"; }
  bool Release() { return Command("release") == "ok"; }
  bool Clear() { return Command("clear") == "ok"; }

  // The installer now served: its size, MD5 (32 lower-case hex digits)
  // and URL; false when the peer does not answer.
  bool Installer(int64_t* size, std::string* md5, std::string* url) {
    std::string answer = Command("installer");
    char m[64] = {}, u[512] = {};
    long long n = 0;
    if (sscanf(answer.c_str(), "ok %lld %63s %511s", &n, m, u) != 3) return false;
    *size = n;
    *md5 = m;
    *url = u;
    return true;
  }

  std::vector<Seen> Requests() {
    std::vector<Seen> out;
    std::string answer = Command("dump");
    if (answer.rfind("ok ", 0) != 0) return out;
    cJSON* all = cJSON_Parse(answer.c_str() + 3);
    const cJSON* item = nullptr;
    cJSON_ArrayForEach(item, all) {
      Seen s;
      s.method = kit::JsonText(item, "method");
      s.target = kit::JsonText(item, "target");
      s.path = kit::JsonText(item, "path");
      s.body = kit::JsonText(item, "body");
      s.framing = kit::JsonText(item, "framing");
      s.problem = kit::JsonText(item, "problem");
      kit::JsonStringMap(cJSON_GetObjectItemCaseSensitive(item, "query"), &s.query);
      kit::JsonStringMap(cJSON_GetObjectItemCaseSensitive(item, "headers"), &s.headers);
      out.push_back(s);
    }
    cJSON_Delete(all);
    return out;
  }

  void Stop() {
    if (control_ >= 0) {
      close(control_);
      control_ = -1;
    }
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status = 0;
      while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      pid_ = -1;
    }
  }

 private:
  static bool WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
  }
  // Reads up to a line end (dropped) within timeoutMs; false at the end of
  // the stream or on a time-out.
  bool ReadLine(int fd, std::string* line, int timeoutMs) {
    std::string& buf = fd == control_ ? controlBuf_ : pipeBuf_;
    for (;;) {
      size_t nl = buf.find('\n');
      if (nl != std::string::npos) {
        *line = buf.substr(0, nl);
        buf.erase(0, nl + 1);
        return true;
      }
      pollfd p{fd, POLLIN, 0};
      int r = poll(&p, 1, timeoutMs);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;
      char chunk[65536];
      ssize_t n = read(fd, chunk, sizeof(chunk));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      buf.append(chunk, (size_t)n);
    }
  }
  static int Connect(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons((uint16_t)port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
      close(fd);
      return -1;
    }
    return fd;
  }

  kit::ProgramHome home_{"orvex-update-cloud-"};
  pid_t pid_ = -1;
  int port_ = -1;
  int controlPort_ = -1;
  int control_ = -1;
  int starts_ = 0;
  std::string pipeBuf_, controlBuf_;
};

}  // namespace updatecloud
