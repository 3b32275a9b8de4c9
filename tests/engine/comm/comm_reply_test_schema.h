// Helpers of the value-access and reply tests: a schema from table lines, an
// engine over it, and the result messages of a queue.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"
#include "vms-libs/util/record_queue.h"

namespace replytest {

inline std::string Rows(const std::vector<std::string>& lines, int width) {
  std::string rows;
  for (std::string row : lines) {
    row.resize((size_t)width, '\0');
    rows += row;
  }
  std::string eof = "EOF";
  eof.resize((size_t)width, '\0');
  return rows + eof;
}

inline std::unique_ptr<CommConfig> Schema(const std::vector<std::string>& lines) {
  std::unique_ptr<CommConfig> config(new CommConfig());
  std::string text = Rows(lines, 256);
  if (config->LoadCommConfig(text.data(), nullptr, 256, 0) != 0) return nullptr;
  return config;
}

// An engine on loopback over config with the given protocol bits.
inline std::unique_ptr<QZWCOMMUNICATION> Engine(CommConfig* config, int protocol) {
  std::unique_ptr<QZWCOMMUNICATION> engine(new QZWCOMMUNICATION());
  if (engine->Init(config, "127.0.0.1", 80, "") != 0) return nullptr;
  engine->iProtocol = protocol;
  return engine;
}

inline CommMethod* Slot(QZWCOMMUNICATION* engine, int commId) {
  for (MethodQueueBlock* b = &engine->methodQueue; b != nullptr; b = b->pNext) {
    for (CommMethod& m : b->methods) {
      if (m.iCommID == commId) return &m;
    }
  }
  return nullptr;
}

struct Message {
  int id;
  int error;
  int value;
  bool operator==(const Message& o) const { return id == o.id && error == o.error && value == o.value; }
};

inline std::ostream& operator<<(std::ostream& os, const Message& m) {
  return os << "{" << m.id << ", " << m.error << ", " << m.value << "}";
}

inline std::vector<Message> Drain(RecordQueue* queue) {
  std::vector<Message> all;
  RecordQueueHeader h;
  while (RecordQueueTake(&h, queue) == 0) all.push_back({h.iID, h.iParam0, h.iParam1});
  return all;
}

}  // namespace replytest
