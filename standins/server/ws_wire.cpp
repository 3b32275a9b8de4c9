// WebSocket frames of the local server's status socket.
#include "standins/server/ws_wire.h"

#include <string.h>

#include <openssl/evp.h>
#include <openssl/sha.h>

namespace localserver {

namespace {

// Translates between raw bytes and WebSocket messages. Feed appends input to buffer_, and
// TakeFrames cuts whole frames from it, unmasks them, joins fragments in partial_ and queues
// finished messages in ready_, from where Next hands them out one by one. A caller therefore calls
// Feed and then Next until it returns false. WsFrame and WsCloseFrame build the opposite direction
// and share no state with the reader.
const char kGuid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

void PutU32(std::string* out, uint32_t n) {
  for (int i = 3; i >= 0; --i) out->push_back((char)((n >> (8 * i)) & 0xff));
}

uint32_t GetU32(const std::string& s, size_t at) {
  uint32_t n = 0;
  for (int i = 0; i < 4; ++i) n = (n << 8) | (uint8_t)s[at + i];
  return n;
}

}  // namespace

std::string WsAcceptFor(const std::string& key) {
  std::string text = key + kGuid;
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1((const unsigned char*)text.data(), text.size(), digest);
  // The 20-byte digest becomes 28 characters plus a terminating NUL, which the returned count
  // leaves out.
  unsigned char out[64];
  int n = EVP_EncodeBlock(out, digest, SHA_DIGEST_LENGTH);
  return std::string((const char*)out, (size_t)n);
}

// Leaves ready_ alone, so messages completed before the failure can still be fetched with Next.
bool WsFrameReader::Fail(uint16_t code) {
  failed_ = true;
  failureCode_ = code;
  buffer_.clear();
  partial_.clear();
  return false;
}

bool WsFrameReader::Feed(const char* data, size_t length) {
  if (failed_) return false;
  buffer_.append(data, length);
  return TakeFrames();
}

bool WsFrameReader::TakeFrames() {
  for (;;) {
    // Nothing is erased until a frame is complete, so an early return here or below simply parses
    // the same header again after the next Feed.
    if (buffer_.size() < 2) return true;
    const uint8_t b0 = (uint8_t)buffer_[0];
    const uint8_t b1 = (uint8_t)buffer_[1];
    const bool fin = (b0 & 0x80) != 0;
    const uint8_t opcode = b0 & 0x0f;
    if ((b0 & 0x70) != 0) return Fail(1002);  // no extension was agreed
    if ((b1 & 0x80) == 0) return Fail(1002);  // clients must mask
    uint64_t len = b1 & 0x7f;
    size_t at = 2;
    if (len == 126) {
      if (buffer_.size() < 4) return true;
      // The length is big-endian: bytes 0x01 0x00 give 256.
      len = ((uint64_t)(uint8_t)buffer_[2] << 8) | (uint8_t)buffer_[3];
      at = 4;
    } else if (len == 127) {
      if (buffer_.size() < 10) return true;
      len = 0;
      for (int i = 0; i < 8; ++i) len = (len << 8) | (uint8_t)buffer_[2 + i];
      at = 10;
    }
    const bool control = (opcode & 0x08) != 0;
    if (control && (!fin || len > 125)) return Fail(1002);
    if (opcode != 0 && opcode != 1 && opcode != 2 && opcode != 8 && opcode != 9 && opcode != 10) return Fail(1002);
    // Judged from the header alone, before the payload is buffered. It also keeps len small enough
    // that the sums below cannot overflow.
    if (len > kMaxMessage || (!control && partial_.size() + len > kMaxMessage)) return Fail(1009);
    if (buffer_.size() < at + 4 + len) return true;
    const char* mask = buffer_.data() + at;
    std::string payload = buffer_.substr(at + 4, (size_t)len);
    // mask points into buffer_, so unmasking must finish before the erase.
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = (char)(payload[i] ^ mask[i % 4]);
    buffer_.erase(0, at + 4 + (size_t)len);

    WsOpcode kind = (WsOpcode)opcode;
    // Control frames may arrive between fragments, so they skip this block and leave partial_
    // untouched.
    if (!control) {
      if (kind == WsOpcode::kContinuation) {
        if (!inFragments_) return Fail(1002);
      } else {
        if (inFragments_) return Fail(1002);
        partialOpcode_ = kind;
        partial_.clear();
      }
      partial_ += payload;
      inFragments_ = !fin;
      if (!fin) continue;
      kind = partialOpcode_;
      payload.swap(partial_);
      partial_.clear();
    }
    uint16_t code = 0;
    if (kind == WsOpcode::kClose) {
      // A close payload is empty or starts with a two-byte code, so a single byte is malformed;
      // 0x03 0xE8 reads as 1000.
      if (payload.size() == 1) return Fail(1002);
      code = payload.size() >= 2 ? (uint16_t)(((uint8_t)payload[0] << 8) | (uint8_t)payload[1]) : 1005;
    }
    ready_.push_back((char)kind);
    PutU32(&ready_, (uint32_t)payload.size());
    ready_ += payload;
    ready_.push_back((char)(code >> 8));
    ready_.push_back((char)(code & 0xff));
  }
}

bool WsFrameReader::Next(WsMessage* out) {
  if (ready_.size() < 5) return false;
  out->opcode = (WsOpcode)(uint8_t)ready_[0];
  uint32_t n = GetU32(ready_, 1);
  out->payload = ready_.substr(5, n);
  out->closeCode = (uint16_t)(((uint8_t)ready_[5 + n] << 8) | (uint8_t)ready_[6 + n]);
  // Seven bytes surround the payload: opcode, four of length, two of close code. "hi" takes nine
  // in all.
  ready_.erase(0, 7 + (size_t)n);
  return true;
}

std::string WsFrame(WsOpcode opcode, const std::string& payload) {
  std::string f(1, (char)(0x80 | (uint8_t)opcode));
  size_t n = payload.size();
  if (n < 126) {
    f.push_back((char)n);
  } else if (n <= 0xffff) {
    f.push_back((char)126);
    f.push_back((char)(n >> 8));
    f.push_back((char)(n & 0xff));
  } else {
    f.push_back((char)127);
    for (int i = 7; i >= 0; --i) f.push_back((char)(((uint64_t)n >> (8 * i)) & 0xff));
  }
  return f + payload;
}

std::string WsCloseFrame(uint16_t code, const std::string& reason) {
  std::string payload;
  payload.push_back((char)(code >> 8));
  payload.push_back((char)(code & 0xff));
  // A control payload holds at most 125 bytes, and the code takes two of them.
  payload += reason.substr(0, 123);
  return WsFrame(WsOpcode::kClose, payload);
}

}  // namespace localserver
