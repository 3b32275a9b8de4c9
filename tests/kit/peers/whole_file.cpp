// Reading and writing the files the tests share with their programs.
#include "tests/kit/peers/whole_file.h"

#include <stdio.h>

#include <fstream>
#include <sstream>

namespace kit {

bool ReadWholeFile(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  // An empty file sets the fail bit on s here, but str() is still "" and the call succeeds.
  s << in.rdbuf();
  *out = s.str();
  return true;
}

std::string ReadFileTail(const std::string& path, size_t most) {
  std::string text;
  if (!ReadWholeFile(path, &text)) return std::string();
  // With most 4, a text of 10 bytes is cut at offset 6.
  return text.size() > most ? text.substr(text.size() - most) : text;
}

bool WriteWholeFile(const std::string& path, const std::string& text) {
  const std::string tmp = path + ".part";
  {
    // The inner block closes the stream, and so flushes it, before the rename gives readers the
    // new file.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) return false;
  }
  return rename(tmp.c_str(), path.c_str()) == 0;
}

}  // namespace kit
