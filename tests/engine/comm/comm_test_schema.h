// A small comm schema for the engine tests, loaded from fixed-width rows,
// and a fixture of an engine over it with two result queues.
#pragma once
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/comm/comm_config.h"
#include "engine/comm/qzwcomm.h"
#include "platform/plat_clock.h"
#include "tests/engine/comm/comm_table_rows.h"
#include "vms-libs/util/record_queue.h"

namespace commtest {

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
  return CommSchemaFromLines(comms, messages);
}

// The queue slot holding commId, in any block, or null.
inline CommMethod* FindMethod(QZWCOMMUNICATION* engine, int commId) {
  for (MethodQueueBlock* b = &engine->methodQueue; b != nullptr; b = b->pNext) {
    for (int i = 0; i < b->iUsed; ++i) {
      if (b->methods[i].iCommID == commId) return &b->methods[i];
    }
  }
  return nullptr;
}

// An engine over MakeSchema on loopback; out_ (outCapacity records) serves
// as a method's queue and default_ (64) as the engine's default, which is
// left unset.
class EngineTest : public ::testing::Test {
 protected:
  explicit EngineTest(int outCapacity = 64) : outCapacity_(outCapacity) {}
  void SetUp() override {
    config_ = MakeSchema();
    ASSERT_NE(nullptr, config_);
    engine_.reset(new QZWCOMMUNICATION());
    ASSERT_EQ(0, engine_->Init(config_.get(), "127.0.0.1", 80, nullptr));
    ASSERT_EQ(0, RecordQueueInit(1, 0, outCapacity_, 0, &out_));
    ASSERT_EQ(0, RecordQueueInit(1, 0, 64, 0, &default_));
  }
  void TearDown() override {
    engine_.reset();
    RecordQueueDestroy(&out_);
    RecordQueueDestroy(&default_);
    PlatClockSetManual(0);
  }
  CommMethod* Slot(int commId) { return FindMethod(engine_.get(), commId); }

  int outCapacity_;
  std::unique_ptr<CommConfig> config_;
  std::unique_ptr<QZWCOMMUNICATION> engine_;
  RecordQueue out_{};
  RecordQueue default_{};
};

}  // namespace commtest
