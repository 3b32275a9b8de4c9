// Writes small GIF files for the picture tests: a logical screen with a
// global colour table, frames with or without a graphic control block, and
// the extension blocks a GIF may carry. Image data is LZW of literal codes
// only, with a clear code often enough that the code width never grows,
// which every decoder reads.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

namespace kit {

class GifWriter {
 public:
  GifWriter(int width, int height) {
    Put("GIF89a");
    U16(width);
    U16(height);
    bytes_.push_back(0x80 | 1);  // a global table of 4 entries
    bytes_.push_back(1);         // background: entry 1
    bytes_.push_back(0);
    const uint8_t table[] = {0xFF, 0xFF, 0xFF, 0x00, 0x86, 0x5A, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00};
    bytes_.insert(bytes_.end(), table, table + sizeof table);
  }

  GifWriter& Loop() {
    Put("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    return *this;
  }
  GifWriter& Comment(const std::string& text) {
    Put("\x21\xFE", 2);
    SubBlocks(text);
    return *this;
  }
  GifWriter& Control(int delay, int disposal) {
    Put("\x21\xF9\x04", 3);
    bytes_.push_back((uint8_t)((disposal & 7) << 2));
    U16(delay);
    bytes_.push_back(0);
    bytes_.push_back(0);
    return *this;
  }
  GifWriter& PlainText() {
    Put("\x21\x01\x0C", 3);
    for (int i = 0; i < 12; ++i) bytes_.push_back(0);
    SubBlocks("text");
    return *this;
  }
  // One image of colour index in [0, 3], placed at (left, top).
  GifWriter& Image(int left, int top, int width, int height, int colour, bool localTable = false) {
    bytes_.push_back(0x2C);
    U16(left);
    U16(top);
    U16(width);
    U16(height);
    bytes_.push_back(localTable ? 0x80 | 1 : 0);
    if (localTable)
      for (int i = 0; i < 12; ++i) bytes_.push_back((uint8_t)(i * 20));
    const int minCode = 2;
    bytes_.push_back(minCode);
    std::vector<int> codes;
    const int clear = 1 << minCode, end = clear + 1, run = (1 << minCode) - 3 > 0 ? (1 << minCode) - 3 : 1;
    for (int i = 0; i < width * height; ++i) {
      if (i % run == 0) codes.push_back(clear);
      codes.push_back(colour);
    }
    codes.push_back(end);
    std::string packed;
    uint32_t acc = 0;
    int bits = 0;
    for (int c : codes) {
      acc |= (uint32_t)c << bits;
      bits += minCode + 1;
      while (bits >= 8) {
        packed += (char)(acc & 0xFF);
        acc >>= 8;
        bits -= 8;
      }
    }
    if (bits) packed += (char)(acc & 0xFF);
    SubBlocks(packed);
    return *this;
  }
  GifWriter& Trailer() {
    bytes_.push_back(0x3B);
    return *this;
  }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  std::string Text() const { return std::string(bytes_.begin(), bytes_.end()); }

 private:
  void Put(const char* s, size_t n = std::string::npos) {
    if (n == std::string::npos) n = std::char_traits<char>::length(s);
    bytes_.insert(bytes_.end(), s, s + n);
  }
  void U16(int v) {
    bytes_.push_back((uint8_t)(v & 0xFF));
    bytes_.push_back((uint8_t)((v >> 8) & 0xFF));
  }
  void SubBlocks(const std::string& data) {
    for (size_t i = 0; i < data.size(); i += 255) {
      size_t n = data.size() - i < 255 ? data.size() - i : 255;
      bytes_.push_back((uint8_t)n);
      bytes_.insert(bytes_.end(), data.begin() + (long)i, data.begin() + (long)(i + n));
    }
    bytes_.push_back(0);
  }

  std::vector<uint8_t> bytes_;
};

}  // namespace kit
