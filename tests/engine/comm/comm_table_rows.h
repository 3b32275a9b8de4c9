// Test helper: turns table lines into the fixed-width, NUL-padded rows
// (ending at "EOF") that the comm loaders read from memory, and loads a
// schema from such lines.
#pragma once
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/comm/comm_config.h"

// One row per line, each cut or padded to width, then the "EOF" row.
inline std::string CommRows(const std::vector<std::string>& lines, size_t width = 256) {
  std::string rows;
  for (std::string row : lines) {
    row.resize(width, '\0');
    rows += row;
  }
  std::string eof = "EOF";
  eof.resize(width, '\0');
  return rows + eof;
}

// The same for newline-separated lines.
inline std::vector<char> CommTableRows(const std::string& text, size_t width = 256) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  std::string rows = CommRows(lines, width);
  return std::vector<char>(rows.begin(), rows.end());
}

// A schema from comm table lines (256 wide) and, when there are any, message
// table lines (512 wide); null when it does not load.
inline std::unique_ptr<CommConfig> CommSchemaFromLines(const std::vector<std::string>& comms,
                                                       const std::vector<std::string>& messages = {}) {
  std::unique_ptr<CommConfig> config(new CommConfig());
  std::string c = CommRows(comms, 256);
  std::string m = messages.empty() ? std::string() : CommRows(messages, 512);
  int r = messages.empty() ? config->LoadCommConfig(c.data(), nullptr, 256, 0)
                           : config->LoadCommConfig(c.data(), m.data(), 256, 512);
  if (r != 0) return nullptr;
  return config;
}
