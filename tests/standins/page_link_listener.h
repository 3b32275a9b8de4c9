// A loopback WebSocket listener playing the tool's page link for the
// browser host's tests: it takes the handshake (keeping each connection's
// Origin), sends the text frames the test queues to the newest
// connection, and keeps the text frames and close frames the page sends.
// Plain TCP over LoopbackStreamServer, one thread per connection.
#pragma once
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "tests/kit/peers/loopback_tls_server.h"

namespace h5test {

class PageLinkListener {
 public:
  int Start() { return server_.Start([this](kit::KitStream& s) { Serve(s); }); }
  void Stop() { server_.Stop(); }
  int Port() const { return server_.Port(); }

  // The next connection is closed right after its handshake.
  void DropNextConnection() { dropNext_ = true; }
  // A text frame each new connection gets right after its handshake, as
  // the tool answers a page that connects (empty: none).
  void SendOnConnect(const std::string& text) {
    std::lock_guard<std::mutex> lock(mu_);
    greeting_ = text;
  }
  // A text frame for the newest connection.
  void Send(const std::string& text) {
    std::lock_guard<std::mutex> lock(mu_);
    outgoing_.push_back(text);
  }

  int Connections() const { return connections_.load(); }
  std::vector<std::string> Origins() const {
    std::lock_guard<std::mutex> lock(mu_);
    return origins_;
  }
  std::vector<std::string> Received() const {
    std::lock_guard<std::mutex> lock(mu_);
    return received_;
  }
  // Close frames the page sent, and their status codes.
  std::vector<int> CloseCodes() const {
    std::lock_guard<std::mutex> lock(mu_);
    return closeCodes_;
  }

  // The handshake's Sec-WebSocket-Accept for a key.
  static std::string AcceptFor(const std::string& key) {
    std::string text = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1((const unsigned char*)text.data(), text.size(), digest);
    unsigned char out[64];
    int n = EVP_EncodeBlock(out, digest, SHA_DIGEST_LENGTH);
    return std::string((const char*)out, (size_t)n);
  }

 private:
  static std::string HeaderOf(const std::string& head, const std::string& name) {
    size_t at = 0;
    while ((at = head.find("\r\n", at)) != std::string::npos) {
      at += 2;
      size_t colon = head.find(':', at);
      size_t end = head.find("\r\n", at);
      if (colon == std::string::npos || end == std::string::npos || colon > end) break;
      std::string key = head.substr(at, colon - at);
      if (strcasecmp(key.c_str(), name.c_str()) == 0) {
        size_t v = head.find_first_not_of(' ', colon + 1);
        return head.substr(v, end - v);
      }
    }
    return "";
  }

  static std::string Frame(int opcode, const std::string& payload) {
    std::string f(1, (char)(0x80 | opcode));
    size_t n = payload.size();
    if (n < 126) {
      f += (char)n;
    } else if (n < 65536) {
      f += (char)126;
      f += (char)(n >> 8);
      f += (char)(n & 0xff);
    } else {
      f += (char)127;
      for (int i = 7; i >= 0; --i) f += (char)((n >> (8 * i)) & 0xff);
    }
    return f + payload;
  }

  void Serve(kit::KitStream& s) {
    std::string in;
    char buf[16384];
    while (in.find("\r\n\r\n") == std::string::npos) {
      if (in.size() > 16384 || !s.WaitReadable(10000)) return;
      int n = s.Read(buf, sizeof(buf));
      if (n <= 0) return;
      in.append(buf, (size_t)n);
    }
    size_t headEnd = in.find("\r\n\r\n") + 4;
    std::string head = in.substr(0, headEnd);
    in.erase(0, headEnd);
    std::string key = HeaderOf(head, "Sec-WebSocket-Key");
    if (head.compare(0, 6, "GET / ") != 0 || key.empty()) return;
    if (!s.WriteAll("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                    "Sec-WebSocket-Accept: " + AcceptFor(key) + "\r\n\r\n")) {
      return;
    }
    int number = 0;
    {
      std::lock_guard<std::mutex> lock(mu_);
      origins_.push_back(HeaderOf(head, "Origin"));
      outgoing_.clear();  // meant for an earlier connection
      if (!greeting_.empty()) outgoing_.push_back(greeting_);
      number = ++connections_;
    }
    if (dropNext_.exchange(false)) {
      s.Close(false);
      return;
    }
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(mu_);
        while (number == connections_.load() && !outgoing_.empty()) {
          if (!s.WriteAll(Frame(1, outgoing_.front()))) return;
          outgoing_.pop_front();
        }
      }
      if (!ReadFrames(s, &in)) return;
      if (s.WaitReadable(20)) {
        int n = s.Read(buf, sizeof(buf));
        if (n <= 0) return;
        in.append(buf, (size_t)n);
      }
    }
  }

  // Takes the whole frames from in (masked, as clients send them); false
  // once the page closed.
  bool ReadFrames(kit::KitStream& s, std::string* in) {
    for (;;) {
      if (in->size() < 2) return true;
      const unsigned char* b = (const unsigned char*)in->data();
      int opcode = b[0] & 0x0f;
      size_t length = b[1] & 0x7f;
      size_t at = 2;
      if (length == 126) {
        if (in->size() < 4) return true;
        length = ((size_t)b[2] << 8) | b[3];
        at = 4;
      } else if (length == 127) {
        if (in->size() < 10) return true;
        length = 0;
        for (int i = 0; i < 8; ++i) length = (length << 8) | b[2 + i];
        at = 10;
      }
      if (in->size() < at + 4 + length) return true;
      std::string payload = in->substr(at + 4, length);
      for (size_t i = 0; i < length; ++i) payload[i] = (char)(payload[i] ^ b[at + (i % 4)]);
      in->erase(0, at + 4 + length);
      std::lock_guard<std::mutex> lock(mu_);
      if (opcode == 1) {
        received_.push_back(payload);
      } else if (opcode == 8) {
        int code = payload.size() >= 2 ? (((unsigned char)payload[0] << 8) | (unsigned char)payload[1]) : 0;
        closeCodes_.push_back(code);
        s.WriteAll(Frame(8, payload.substr(0, 2)));
        s.Close();
        return false;
      } else if (opcode == 9) {
        s.WriteAll(Frame(10, payload));
      }
    }
  }

  kit::LoopbackStreamServer server_;
  std::atomic<bool> dropNext_{false};
  std::atomic<int> connections_{0};
  mutable std::mutex mu_;
  std::deque<std::string> outgoing_;
  std::string greeting_;
  std::vector<std::string> origins_;
  std::vector<std::string> received_;
  std::vector<int> closeCodes_;
};

}  // namespace h5test
