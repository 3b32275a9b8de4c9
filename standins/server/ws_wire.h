// WebSocket (RFC 6455) on the wire for the local server's status socket:
// the handshake's accept value, an incremental reader of client frames and
// the server's frame text. Plain C++ and OpenSSL, no Qt, so the server
// reads what the tool's socket really sends.
//
// Client frames must be masked; control frames at most 125 bytes and never
// fragmented; a message (fragments joined) at most 1 MiB. Anything else is
// a protocol failure, after which the reader takes nothing more.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include <string>

namespace localserver {

// Sec-WebSocket-Accept for a Sec-WebSocket-Key.
std::string WsAcceptFor(const std::string& key);

enum class WsOpcode : uint8_t { kContinuation = 0, kText = 1, kBinary = 2, kClose = 8, kPing = 9, kPong = 10 };

struct WsMessage {
  WsOpcode opcode = WsOpcode::kText;  // never kContinuation: fragments come joined
  std::string payload;
  uint16_t closeCode = 0;  // of a close frame; 1005 when it held none
};

class WsFrameReader {
 public:
  static constexpr size_t kMaxMessage = 1024 * 1024;

  // Takes what it can of data (it keeps partial frames itself), so a
  // caller feeds everything it read. false after a protocol failure.
  bool Feed(const char* data, size_t length);
  // The next whole message, when there is one.
  bool Next(WsMessage* out);
  bool Failed() const { return failed_; }
  // The close code to answer a failure with (1002 protocol, 1009 too big).
  uint16_t FailureCode() const { return failureCode_; }

 private:
  bool TakeFrames();
  bool Fail(uint16_t code);

  std::string buffer_;
  std::string partial_;        // the fragments of a message so far
  WsOpcode partialOpcode_ = WsOpcode::kText;
  bool inFragments_ = false;
  std::string ready_;          // whole messages, each as opcode, 4-byte length, payload, close code
  bool failed_ = false;
  uint16_t failureCode_ = 1002;
};

// An unmasked server frame (FIN set) of that opcode and payload.
std::string WsFrame(WsOpcode opcode, const std::string& payload);
// A close frame with a status code and reason.
std::string WsCloseFrame(uint16_t code, const std::string& reason = "");

}  // namespace localserver
