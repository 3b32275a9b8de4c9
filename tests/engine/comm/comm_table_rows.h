// Test helper: turns newline-separated table lines into the fixed-width,
// NUL-padded rows (ending at "EOF") that the comm loaders read from memory.
#pragma once
#include <sstream>
#include <string>
#include <vector>

inline std::vector<char> CommTableRows(const std::string& text, size_t width = 256) {
  std::vector<char> rows;
  std::istringstream in(text);
  std::string line;
  auto add = [&](const std::string& l) {
    size_t at = rows.size();
    rows.resize(at + width, '\0');
    l.copy(rows.data() + at, l.size() < width ? l.size() : width);
  };
  while (std::getline(in, line)) add(line);
  add("EOF");
  return rows;
}
