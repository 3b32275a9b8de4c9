// The failure rows every task of a cloud-service family meets end to end
// against the stand-in cloud: a cloud error, a business-token expiry
// (exactly one renewal and one resend), a session expiry (no renewal), and
// an answer that never comes, ended by a cancel or by the command time-out
// on the test's clock. Each row ends the task with its one result and
// leaves nothing of the failed run in the cloud-service context.
//
// A family lists its tasks as FailureTask rows; a test walks them with
// ExpectAnsweredFailures (the refusals, the session expiry last, since the
// engine may sign out after it) and ExpectUnansweredFailures (its own
// engine, the clock made manual).
#pragma once
#include <gtest/gtest.h>
#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/context/ipc_result.h"
#include "platform/plat_clock.h"
#include "tests/engine/tasks/cloud_services/cloud_service_task_kit.h"
#include "tests/kit/eventually.h"

namespace servicefailurekit {

// A task that reads a list page by page: its pages and the entries the
// context holds once the whole list was read.
struct PagedTask {
  const char* name;
  const char* comm;
  std::function<int32_t(uint32_t*)> post;
  size_t pages;
  size_t entries;
  std::function<size_t()> held;
};

struct FailureTask {
  const char* name;
  // The comm of the task's first request, which the fault script breaks.
  const char* comm;
  std::function<int32_t(uint32_t*)> post;
  // True when the context holds nothing a failed run of the task may leave
  // (an empty list, a value unchanged); absent: nothing to look at.
  std::function<bool()> clean;
};

// A refusal of the comm and what the task does with it: its result, the
// sub-code, and how many business tokens and sends of the comm it costs.
struct AnsweredRow {
  const char* name;
  const char* fault;  // the rule's fault and code, after the comm
  int32_t result;
  int64_t subCode;
  size_t tokens;
  size_t sends;
};

inline std::vector<AnsweredRow> AnsweredRows() {
  return {
      {"a cloud error", R"("fault": "error", "code": -81999)", IPC_ERR_SERVER, -81999, 0, 1},
      // One renewal and one resend, then the cloud's code of the second
      // refusal.
      {"a business-token expiry", R"("fault": "biz_expired", "code": -81700)", IPC_ERR_SERVER, -81700, 1, 2},
      // The account's session gone: its code, no renewal of the business
      // token. Last: the engine may sign out after it.
      {"a session expiry", R"("fault": "session_expired")", IPC_ERR_SERVER, -20651, 0, 1},
  };
}

// Past the time-out of a cloud-service request.
constexpr uint64_t kPastRequestTimeOutMs = 60000;

class CloudServiceFailureTest : public servicetaskkit::CloudServiceTaskTest {
 protected:
  // Every answered row for every task, one task after another per row.
  void ExpectAnsweredFailures(const std::vector<FailureTask>& tasks) {
    for (const AnsweredRow& row : AnsweredRows()) {
      for (const FailureTask& t : tasks) {
        SCOPED_TRACE(std::string(t.name) + ": " + row.name);
        ASSERT_TRUE(cloud.SetFaults(std::string(R"({"rules": [{"comm": ")") + t.comm + "\", " + row.fault + "}]}"));
        const size_t tokens = RequestsOf("getBizToken").size();
        const size_t sends = RequestsOf(t.comm).size();
        uint32_t id = 0;
        const QZMESSAGE m = Final(t.post(&id), id);
        EXPECT_EQ(row.result, m.iParam0);
        EXPECT_EQ(row.subCode, m.llParam);
        EXPECT_EQ(row.tokens, RequestsOf("getBizToken").size() - tokens);
        EXPECT_EQ(row.sends, RequestsOf(t.comm).size() - sends);
        if (t.clean) {
          EXPECT_TRUE(t.clean());
        }
      }
    }
    ASSERT_TRUE(cloud.ClearFaults());
  }

  // A business token that expires under the second page: one renewal, the
  // same page sent again, and the whole list read once, no page lost or
  // doubled.
  void ExpectExpiryBetweenPagesResumed(const std::vector<PagedTask>& tasks) {
    for (const PagedTask& t : tasks) {
      SCOPED_TRACE(t.name);
      ASSERT_TRUE(cloud.SetFaults(std::string(R"({"rules": [{"comm": ")") + t.comm +
                                  R"(", "nth": 2, "fault": "biz_expired"}]})"));
      const size_t tokens = RequestsOf("getBizToken").size();
      const std::vector<kit::CloudRequest> before = RequestsOf(t.comm);
      uint32_t id = 0;
      EXPECT_EQ(IPC_OK, Final(t.post(&id), id).iParam0);
      EXPECT_EQ(1u, RequestsOf("getBizToken").size() - tokens);
      const std::vector<kit::CloudRequest> sent = RequestsOf(t.comm);
      ASSERT_EQ(before.size() + t.pages + 1, sent.size());
      // The page sent again is the page that met the expiry.
      EXPECT_EQ(sent[before.size() + 1].body, sent[before.size() + 2].body);
      EXPECT_EQ(t.entries, t.held());
      ASSERT_TRUE(cloud.ClearFaults());
    }
  }

  // An answer that never comes: a cancel, or the command time-out on the
  // test's clock, each ends every task with its one result.
  void ExpectUnansweredFailures(const std::vector<FailureTask>& tasks) {
    std::string rules;
    for (const FailureTask& t : tasks) {
      rules += std::string(rules.empty() ? "" : ", ") + "{\"comm\": \"" + t.comm + "\", \"fault\": \"hold\", \"ms\": 60000}";
    }
    ASSERT_TRUE(cloud.SetFaults("{\"rules\": [" + rules + "]}"));
    PlatClockSetManual(1);
    const struct Row {
      const char* name;
      bool cancel;
      int32_t result;
    } rows[] = {{"a cancel", true, IPC_ERR_CANCELLED}, {"a time-out", false, IPC_ERR_TIMEOUT}};
    for (const Row& row : rows) {
      for (const FailureTask& t : tasks) {
        SCOPED_TRACE(std::string(t.name) + ": " + row.name);
        const size_t sends = RequestsOf(t.comm).size();
        uint32_t id = 0;
        ASSERT_EQ(IPC_OK, t.post(&id));
        ASSERT_TRUE(kit::Eventually([&] { return RequestsOf(t.comm).size() == sends + 1; }, 20000));
        if (row.cancel) {
          ASSERT_EQ(0, ctx->CancelExecutorTask(id));
          ASSERT_EQ(row.result, FinalOf(id).iParam0);
          // A cancel ends the task, not its request: that waits out its
          // own time-out and holds one of the engine's few TLS clients
          // until then, so the clock moves past it before the next task.
          PlatClockAdvanceMs(kPastRequestTimeOutMs);
        } else {
          // The clock moves on until the result comes: the task may stamp
          // its send after the stand-in has recorded the request.
          ASSERT_TRUE(EndsOnManualClock(id, 1000, 40000));
        }
        EXPECT_EQ(row.result, FinalOf(id).iParam0);
        EXPECT_EQ(1u, MessagesOf(id).size());
        if (t.clean) {
          EXPECT_TRUE(t.clean());
        }
      }
    }
    PlatClockSetManual(0);
  }
};

}  // namespace servicefailurekit
