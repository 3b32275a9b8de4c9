// The local web server stand-in as the tests run it: the built program and
// start.sh linked into a folder of the test's own (so its app.pid, state and
// certificate are the test's), started through start.sh on a free loopback
// port with a control channel, stopped by its process id, and a small
// blocking HTTP/HTTPS client to talk to it. POSIX and OpenSSL only.
//
// The test process makes itself the reaper of its orphans, so the server
// (which start.sh leaves behind) is waited for when it stops.
#pragma once
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/kit/eventually.h"
#include "tests/kit/free_port.h"
#include "tests/kit/peers/program_env.h"
#include "tests/kit/read_file.h"
#include "tests/kit/temp_dir.h"


namespace standin {

inline std::string ServerDir() { return ORVEX_STANDIN_SERVER_DIR; }

// A port that was free a moment ago.
inline int FreePort() { return kit::FreeLoopbackPort(); }

// A TCP connection to address:port; -1 when refused (errno kept).
inline int Connect(const char* address, int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons((uint16_t)port);
  inet_pton(AF_INET, address, &a.sin_addr);
  timeval tv{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv));
  if (connect(fd, (sockaddr*)&a, sizeof(a)) != 0) {
    int e = errno;
    close(fd);
    errno = e;
    return -1;
  }
  return fd;
}

// One connection, plain or TLS (verified against caPem for 127.0.0.1 when
// given), that sends bytes and reads replies.
class Client {
 public:
  Client(int port, bool tls, const std::string& caPem = "") {
    fd_ = Connect("127.0.0.1", port);
    if (fd_ < 0 || !tls) return;
    ctx_ = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_min_proto_version(ctx_, TLS1_2_VERSION);
    if (!caPem.empty()) {
      BIO* bio = BIO_new_mem_buf(caPem.data(), (int)caPem.size());
      X509* ca = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
      BIO_free(bio);
      X509_STORE_add_cert(SSL_CTX_get_cert_store(ctx_), ca);
      X509_free(ca);
      SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
    }
    ssl_ = SSL_new(ctx_);
    if (!caPem.empty()) X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), "127.0.0.1");
    SSL_set_fd(ssl_, fd_);
    if (SSL_connect(ssl_) != 1) {
      handshakeFailed_ = true;
      verifyResult_ = SSL_get_verify_result(ssl_);
    }
  }
  ~Client() {
    if (ssl_ != nullptr) SSL_free(ssl_);
    if (ctx_ != nullptr) SSL_CTX_free(ctx_);
    if (fd_ >= 0) close(fd_);
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  bool Ok() const { return fd_ >= 0 && !handshakeFailed_; }
  long VerifyResult() const { return verifyResult_; }

  bool Send(const std::string& bytes) {
    if (!Ok()) return false;
    size_t done = 0;
    while (done < bytes.size()) {
      int n = ssl_ != nullptr ? SSL_write(ssl_, bytes.data() + done, (int)(bytes.size() - done))
                              : (int)send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += (size_t)n;
    }
    return true;
  }

  // The next whole reply (head and a body of its Content-Length); "" when
  // the connection closed or nothing came within waitMs.
  std::string Reply(int waitMs = 5000) {
    for (;;) {
      size_t headEnd = buffer_.find("\r\n\r\n");
      if (headEnd != std::string::npos) {
        std::string head = buffer_.substr(0, headEnd);
        size_t at = head.find("Content-Length: ");
        size_t length = at != std::string::npos ? (size_t)atol(head.c_str() + at + 16) : 0;
        if (buffer_.size() >= headEnd + 4 + length) {
          std::string reply = buffer_.substr(0, headEnd + 4 + length);
          buffer_.erase(0, reply.size());
          return reply;
        }
      }
      if (!Ok() || !Readable(waitMs)) return "";
      char chunk[16384];
      int n = ssl_ != nullptr ? SSL_read(ssl_, chunk, sizeof(chunk)) : (int)recv(fd_, chunk, sizeof(chunk), 0);
      if (n <= 0) return "";
      buffer_.append(chunk, (size_t)n);
    }
  }

  // True when the peer closed the connection (within waitMs).
  bool Closed(int waitMs = 5000) {
    if (!Readable(waitMs)) return false;
    char c;
    int n = ssl_ != nullptr ? SSL_read(ssl_, &c, 1) : (int)recv(fd_, &c, 1, 0);
    return n <= 0;
  }

 private:
  bool Readable(int waitMs) {
    if (ssl_ != nullptr && SSL_pending(ssl_) > 0) return true;
    pollfd p{fd_, POLLIN, 0};
    return poll(&p, 1, waitMs) == 1;
  }

  int fd_ = -1;
  SSL_CTX* ctx_ = nullptr;
  SSL* ssl_ = nullptr;
  bool handshakeFailed_ = false;
  long verifyResult_ = 0;
  std::string buffer_;
};

// The body of a reply text.
inline std::string BodyOf(const std::string& reply) {
  size_t at = reply.find("\r\n\r\n");
  return at == std::string::npos ? "" : reply.substr(at + 4);
}

// The status code of a reply text; 0 for none.
inline int StatusOf(const std::string& reply) { return reply.size() > 12 ? atoi(reply.c_str() + 9) : 0; }

// A POST with a sized JSON body.
inline std::string Post(const std::string& path, const std::string& body, const std::string& extraHeaders = "") {
  return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n" + extraHeaders + "\r\n" + body;
}

struct JsonFree {
  void operator()(cJSON* j) const { cJSON_Delete(j); }
};
using Json = std::unique_ptr<cJSON, JsonFree>;

inline Json ParseJson(const std::string& text) { return Json(cJSON_Parse(text.c_str())); }

// The running stand-in.
class LocalServer {
 public:
  LocalServer() : tmp_("orvex-standin-") { home_ = tmp_.Path() + "/server"; }
  ~LocalServer() { Stop(); }
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  // Starts start.sh from the test's folder; false (with the server's log in
  // *why) when it does not come up.
  bool Start(std::string* why) {
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    mkdir(home_.c_str(), 0755);
    for (const char* name : {"start.sh", "orvex-local-server"}) {
      std::string target = ServerDir() + "/" + name;
      std::string link = home_ + "/" + name;
      if (access(target.c_str(), X_OK) != 0) {
        *why = target + " is missing: build the target orvex-local-server";
        return false;
      }
      if (symlink(target.c_str(), link.c_str()) != 0 && errno != EEXIST) {
        *why = "cannot link " + link;
        return false;
      }
    }
    // A port taken in between by someone else is tried again with another.
    for (int attempt = 0; attempt < 3; ++attempt) {
      port_ = FreePort();
      std::string script = home_ + "/start.sh";
      std::string port = std::to_string(port_);
      const char* argv[] = {"/bin/sh", script.c_str(), port.c_str(), "--control-port", "0", nullptr};
      pid_t sh = 0;
      kit::ProgramEnv env(programHome_);
      if (posix_spawn(&sh, "/bin/sh", nullptr, nullptr, (char* const*)argv, env.Envp()) != 0) {
        *why = "cannot run start.sh";
        return false;
      }
      int status = 0;
      waitpid(sh, &status, 0);
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        *why = "start.sh failed";
        return false;
      }
      if (kit::Eventually([&] { return ReadPid() > 0; }, 15000)) {
        pid_ = ReadPid();
        controlPort_ = atoi(kit::ReadFile(home_ + "/control.port").c_str());
        return controlPort_ > 0;
      }
    }
    *why = "the server did not come up: " + kit::ReadFile(home_ + "/server.log");
    return false;
  }

  // SIGTERM to the process of app.pid; waits until it has gone.
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    // The bound is generous: under ThreadSanitizer on two busy cores the
    // server's event loop can take several seconds to reach the signal.
    if (!kit::Eventually([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, 30000)) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    pid_ = -1;
    // A clean stop ends with 0; anything else (a hang, a crash, a sanitizer
    // report) fails the test with the server's own words.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      ADD_FAILURE() << "the local server did not stop cleanly (status " << status
                    << "): " << kit::ReadFile(home_ + "/server.log");
    }
  }

  // The first line of app.pid as a number; -1 when there is none.
  int ReadPid() const {
    std::string text = kit::ReadFile(home_ + "/app.pid");
    return text.empty() || text.back() != '\n' ? -1 : atoi(text.c_str());
  }

  int Port() const { return port_; }
  int ControlPort() const { return controlPort_; }
  int Pid() const { return pid_; }
  const std::string& Home() const { return home_; }
  std::string CertPem() const { return kit::ReadFile(home_ + "/cert/server.crt"); }

  // A control-channel exchange: the reply body, "" when none.
  std::string Control(const std::string& method, const std::string& path, const std::string& body = "") {
    Client c(controlPort_, false);
    std::string request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
                          "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    if (!c.Send(request)) return "";
    return BodyOf(c.Reply());
  }
  bool SetMode(const std::string& mode, int errorCode = -1) {
    return Control("POST", "/mode", "{\"mode\":\"" + mode + "\",\"errorCode\":" + std::to_string(errorCode) + "}") ==
           "{\"errorCode\":0}";
  }
  // The recorded calls (the array of "calls").
  Json Calls() {
    Json all = ParseJson(Control("GET", "/calls"));
    cJSON* calls = all ? cJSON_DetachItemFromObject(all.get(), "calls") : nullptr;
    return Json(calls);
  }
  Json State() { return ParseJson(Control("GET", "/state")); }
  void ClearCalls() { Control("POST", "/calls/clear"); }

 private:
  kit::TempDir tmp_;
  std::string home_;
  kit::ProgramHome programHome_{"orvex-standin-home-"};
  int port_ = -1;
  int controlPort_ = -1;
  int pid_ = -1;
};

// Field helpers of the recorded calls.
inline std::string Text(const cJSON* object, const char* key) {
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
  return cJSON_IsString(item) ? item->valuestring : "";
}
inline double Number(const cJSON* object, const char* key) {
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
  return cJSON_IsNumber(item) ? item->valuedouble : -1e300;
}
inline bool Flag(const cJSON* object, const char* key) {
  return cJSON_IsTrue(cJSON_GetObjectItemCaseSensitive(object, key));
}
// The value of a recorded header ("" when absent).
inline std::string HeaderOf(const cJSON* call, const char* name) {
  const cJSON* headers = cJSON_GetObjectItemCaseSensitive(call, "headers");
  for (const cJSON* h = headers != nullptr ? headers->child : nullptr; h != nullptr; h = h->next) {
    if (strcmp(cJSON_GetArrayItem(h, 0)->valuestring, name) == 0) return cJSON_GetArrayItem(h, 1)->valuestring;
  }
  return "";
}

}  // namespace standin
