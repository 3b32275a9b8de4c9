// The stand-in Wi-Fi test server against a plain TLS client: the request
// line and its status, an upload whose speed comes back line by line, the
// record (never the token), and a certificate a careful client refuses.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/kit/peers/whole_file.h"
#include "tests/kit/peers/wifi_peer.h"

namespace {

using Clock = std::chrono::steady_clock;

// One measurement's connection: TLS to 127.0.0.1, the server checked
// against the CA for the name the certificate carries, that name sent as
// the server name.
class WifiClient {
 public:
  WifiClient(int port, const std::string& caPem) {
    signal(SIGPIPE, SIG_IGN);  // a write after the server closed is an error, not an end
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd_ < 0 || connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
    ctx_ = SSL_CTX_new(TLS_client_method());
    BIO* bio = BIO_new_mem_buf(caPem.data(), static_cast<int>(caPem.size()));
    X509* ca = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (ca != nullptr) X509_STORE_add_cert(SSL_CTX_get_cert_store(ctx_), ca);
    X509_free(ca);
    SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
    ssl_ = SSL_new(ctx_);
    SSL_set_tlsext_host_name(ssl_, kit::WifiPeer::kHostName);
    SSL_set1_host(ssl_, kit::WifiPeer::kHostName);
    SSL_set_fd(ssl_, fd_);
    connected_ = SSL_connect(ssl_) == 1;
  }
  ~WifiClient() {
    if (ssl_ != nullptr) SSL_free(ssl_);
    if (ctx_ != nullptr) SSL_CTX_free(ctx_);
    if (fd_ >= 0) close(fd_);
  }
  WifiClient(const WifiClient&) = delete;
  WifiClient& operator=(const WifiClient&) = delete;

  bool Connected() const { return connected_; }

  bool Write(const std::string& data) {
    size_t off = 0;
    while (off < data.size()) {
      int n = SSL_write(ssl_, data.data() + off, static_cast<int>(data.size() - off));
      if (n <= 0) return false;
      off += static_cast<size_t>(n);
    }
    return true;
  }

  // Reads what has come within waitMs into the line buffer; false once the
  // server has closed.
  bool Pump(int waitMs) {
    if (SSL_pending(ssl_) == 0) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, waitMs) <= 0) return true;
    }
    char buf[4096];
    int n = SSL_read(ssl_, buf, sizeof buf);
    if (n <= 0) return false;
    in_.append(buf, static_cast<size_t>(n));
    return true;
  }

  // The next whole line without its "\n", or false when none has come.
  bool Line(std::string* out) {
    size_t nl = in_.find('\n');
    if (nl == std::string::npos) return false;
    *out = in_.substr(0, nl);
    in_.erase(0, nl + 1);
    return true;
  }

  // Waits (bounded) for the status line.
  bool Status(int* out, int waitMs = 10000) {
    const auto end = Clock::now() + std::chrono::milliseconds(waitMs);
    std::string line;
    while (!Line(&line)) {
      if (Clock::now() >= end || !Pump(50)) return false;
    }
    *out = atoi(line.c_str());
    return true;
  }

  // Uploads a block of chunk bytes every blockMs until the server closes
  // (bounded by waitMs); the speed lines that came meanwhile.
  std::vector<long long> Upload(size_t chunk, int blockMs, int waitMs, bool stopEarly = false) {
    std::vector<long long> speeds;
    const std::string block(chunk, '\0');
    const auto end = Clock::now() + std::chrono::milliseconds(waitMs);
    auto next = Clock::now();
    bool open = true;
    while (open && Clock::now() < end) {
      if (Clock::now() >= next) {
        if (!Write(block)) break;
        next += std::chrono::milliseconds(blockMs);
      }
      open = Pump(5);
      std::string line;
      while (Line(&line)) speeds.push_back(atoll(line.c_str()));
      if (stopEarly && !speeds.empty()) break;
    }
    return speeds;
  }

 private:
  int fd_ = -1;
  SSL_CTX* ctx_ = nullptr;
  SSL* ssl_ = nullptr;
  bool connected_ = false;
  std::string in_;
};

constexpr char kToken[] = "tok-3f9a-account";

struct Refusal {
  const char* name;
  std::string line;
  int status;  // answered
};

TEST(WifiPeerTest, RequestLinesItRefuses) {
  kit::WifiPeer wifi;
  wifi.SetAcceptedTokens({kToken});
  ASSERT_TRUE(wifi.Start()) << wifi.Error();
  const std::vector<Refusal> cases = {
      {"unreadable line", "no separators\n", -1},
      {"seconds not a number", std::string(kToken) + ":2:soon\n", -1},
      {"token it does not take", "tok-other:2:7\n", -2},
      {"empty token", ":2:7\n", -2},
      {"mode other than the upload", std::string(kToken) + ":1:7\n", -3},
      {"line longer than its room", std::string(600, 'a') + ":2:7\n", -1},
  };
  size_t n = 0;
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    {
      WifiClient client(wifi.Port(), wifi.CaPem());
      ASSERT_TRUE(client.Connected());
      ASSERT_TRUE(client.Write(c.line));
      int status = 0;
      ASSERT_TRUE(client.Status(&status));
      EXPECT_EQ(c.status, status);
      EXPECT_FALSE(client.Pump(5000));  // then it closes
    }
    ASSERT_TRUE(wifi.WaitForEnded(++n));
    EXPECT_EQ("refused", wifi.Measurements().back().ended);
    EXPECT_EQ(c.status, wifi.Measurements().back().status);
  }
}

TEST(WifiPeerTest, ReportsTheUploadSpeedLineByLineForTheSecondsAsked) {
  kit::WifiPeer wifi;
  wifi.SetAcceptedTokens({kToken});
  wifi.SetIntervalMs(200);
  ASSERT_TRUE(wifi.Start()) << wifi.Error();
  WifiClient client(wifi.Port(), wifi.CaPem());
  ASSERT_TRUE(client.Connected());
  ASSERT_TRUE(client.Write(std::string(kToken) + ":2:2\n"));
  int status = -100;
  ASSERT_TRUE(client.Status(&status));
  EXPECT_EQ(0, status);
  const auto start = Clock::now();
  // 20000 bytes every 20 ms: about a million bytes a second.
  std::vector<long long> speeds = client.Upload(20000, 20, 10000);
  const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  EXPECT_GE(ms, 1800);  // it measured for the two seconds asked, then closed
  EXPECT_LT(ms, 8000);
  ASSERT_TRUE(wifi.WaitForEnded(1));
  const kit::WifiMeasurement m = wifi.Measurements().at(0);
  EXPECT_EQ("duration", m.ended);
  EXPECT_EQ(2, m.mode);
  EXPECT_EQ(2, m.seconds);
  EXPECT_EQ(kit::WifiPeer::kHostName, m.sni);
  EXPECT_EQ(1, m.tokenKnown);
  EXPECT_EQ(static_cast<int>(sizeof(kToken) - 1), m.tokenLength);
  EXPECT_EQ(kit::WifiPeer::Sha256Hex(kToken), m.tokenSha256);
  EXPECT_EQ(m.speeds, speeds);  // what it sent is what it recorded
  ASSERT_GE(speeds.size(), 5u);
  long long most = 0;
  for (long long s : speeds) most = s > most ? s : most;
  // Bytes per second: a window of the upload reads far above its bytes per
  // window (at most 20000 * 10 in 200 ms) and no higher than all it got
  // in one second.
  EXPECT_GT(most, 200000);
  EXPECT_LE(most, m.bytes * 5 + 1);
  // The record never holds the token.
  std::string record;
  ASSERT_TRUE(kit::ReadWholeFile(wifi.Dir() + "/requests.jsonl", &record));
  EXPECT_EQ(std::string::npos, record.find(kToken));
}

TEST(WifiPeerTest, ASilentServerAndAClientThatLeavesEarly) {
  struct Case {
    const char* name;
    bool silent;
    bool stopEarly;
    const char* ended;
    bool lines;
  } cases[] = {
      {"silent server", true, false, "duration", false},
      {"client leaves after the first line", false, true, "client", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kit::WifiPeer wifi;
    wifi.SetIntervalMs(100);
    wifi.SetSilent(c.silent);
    ASSERT_TRUE(wifi.Start()) << wifi.Error();
    {
      WifiClient client(wifi.Port(), wifi.CaPem());
      ASSERT_TRUE(client.Connected());
      ASSERT_TRUE(client.Write(std::string(kToken) + ":2:1\n"));
      int status = -100;
      ASSERT_TRUE(client.Status(&status));
      EXPECT_EQ(0, status);  // no token list: any token is taken
      EXPECT_EQ(c.lines, !client.Upload(1000, 10, 5000, c.stopEarly).empty());
    }
    ASSERT_TRUE(wifi.WaitForEnded(1));
    EXPECT_EQ(c.ended, wifi.Measurements().at(0).ended);
    EXPECT_EQ(-1, wifi.Measurements().at(0).tokenKnown);
  }
}

TEST(WifiPeerTest, AServerThatRefusesAndACertificateOfAnotherAuthority) {
  kit::WifiPeer refusing;
  refusing.SetStatus(-7);
  ASSERT_TRUE(refusing.Start()) << refusing.Error();
  WifiClient client(refusing.Port(), refusing.CaPem());
  ASSERT_TRUE(client.Connected());
  ASSERT_TRUE(client.Write(std::string(kToken) + ":2:5\n"));
  int status = 0;
  ASSERT_TRUE(client.Status(&status));
  EXPECT_EQ(-7, status);

  kit::WifiPeer stranger;
  stranger.UseUnknownCa(true);
  ASSERT_TRUE(stranger.Start()) << stranger.Error();
  WifiClient careful(stranger.Port(), stranger.CaPem());
  EXPECT_FALSE(careful.Connected());  // so no token is ever written to it
}

}  // namespace
