// Reads a whole file back in a test.
#pragma once
#include <fstream>
#include <sstream>
#include <string>

namespace kit {

// The file's bytes; "" when it cannot be read.
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace kit
