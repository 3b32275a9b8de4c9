// A small comm schema for the engine tests, loaded from fixed-width rows.
#pragma once
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/comm/comm_config.h"

namespace commtest {

inline std::string Rows(const std::vector<std::string>& lines, int width) {
  std::string rows;
  for (const std::string& l : lines) {
    std::string row = l;
    row.resize((size_t)width, '\0');
    rows += row;
  }
  std::string eof = "EOF";
  eof.resize((size_t)width, '\0');
  return rows + eof;
}

inline std::unique_ptr<CommConfig> MakeSchema() {
  static const std::vector<std::string> comms = {
      "start comm 8 8 4 8",
      "login 3",
      "getConfig 2",
      "setDiscoverConfig 3",
      "putfile 3",
      "passthrough 3",
      "end comm",
      "start comm login",
      "username 1 c 1 64",
      "password 1 c 1 64",
      "token 2 c 0 64",
      "end comm login",
      "start comm getConfig",
      "name 3 c 0 32",
      "start group segmentList 3 1 0 0",
      "from 3 i 0 100",
      "to 3 i 0 100",
      "end group segmentList",
      "end comm getConfig",
      "start comm setDiscoverConfig",
      "isDefault 3 bib false true",
      "start group segmentList 3 1 0 0",
      "from 3 i 0 100",
      "to 3 i 0 100",
      "mode 3 e 2 a b",
      "end group segmentList",
      "end comm setDiscoverConfig",
      "start comm putfile",
      "filesize 1 i 0 -",
      "filemd5 1 c 0 64",
      "end comm putfile",
      "start comm passthrough",
      "request 1 c 0 4096",
      "end comm passthrough",
  };
  static const std::vector<std::string> messages = {
      "start successMessage",
      "login Signed in.",
      "end successMessage",
  };
  std::unique_ptr<CommConfig> config(new CommConfig());
  std::string c = Rows(comms, 256);
  std::string m = Rows(messages, 512);
  if (config->LoadCommConfig(c.data(), m.data(), 256, 512) != 0) return nullptr;
  return config;
}

}  // namespace commtest
