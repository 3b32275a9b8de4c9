// Helpers of the value-access and reply tests: a schema from table lines, an
// engine over it, and the result messages of a queue.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"
#include "tests/engine/comm/comm_table_rows.h"
#include "tests/engine/comm/comm_test_schema.h"
#include "vms-libs/util/record_queue.h"

namespace replytest {

inline std::unique_ptr<CommConfig> Schema(const std::vector<std::string>& lines) { return CommSchemaFromLines(lines); }

// An engine on loopback over config with the given protocol bits.
inline std::unique_ptr<QZWCOMMUNICATION> Engine(CommConfig* config, int protocol) {
  std::unique_ptr<QZWCOMMUNICATION> engine(new QZWCOMMUNICATION());
  if (engine->Init(config, "127.0.0.1", 80, "") != 0) return nullptr;
  engine->iProtocol = protocol;
  return engine;
}

inline CommMethod* Slot(QZWCOMMUNICATION* engine, int commId) { return commtest::FindMethod(engine, commId); }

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
