// Helpers of the end-to-end comm tests: small schemas per endpoint family
// (device, cloud, local server, push), a request class derived from the
// request class base, and loops that drive an engine's cycles until a
// result message arrives.
#pragma once
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/comm/comm_config.h"
#include "engine/comm/comm_request_body.h"
#include "engine/comm/qzwcomm.h"
#include "engine/comm/qzwcomm_executor.h"
#include "engine/comm/qzwcommhl.h"
#include "tests/kit/comm_e2e.h"
#include "tests/kit/eventually.h"
#include "tests/engine/comm/comm_table_rows.h"
#include "vms-libs/runtime/qz_executor_thread.h"
#include "vms-libs/util/record_queue.h"

namespace e2e {

using commkit::CloudSchema;
using commkit::DeviceSchema;
using commkit::Load;
using commkit::TestRequests;

// Local server: REST paths "<url>/<comm>", cookie and CSRF headers.
inline std::unique_ptr<CommConfig> VmsSchema() {
  return Load({
      "start comm 8 8 4 8",
      "login 6 6",
      "currentUser 6 6",
      "end comm",
      "start comm login",
      "username 1 c 1 32",
      "password 1 c 1 32",
      "start group result 2",
      "csrfToken 2 c 0 64",
      "regionUrl 2 c 0 256",
      "type 2 c 0 32",
      "end group result",
      "end comm login",
      "start comm currentUser",
      "start group result 2",
      "name 2 c 0 64",
      "end group result",
      "end comm currentUser",
  });
}

// Push channel of the classic cloud: login, acknowledgements, heartbeats.
inline std::unique_ptr<CommConfig> PushSchema() {
  return Load({
      "start comm 8 8 4 8",
      "postAppInfo 6 6",
      "push 6 6",
      "heartbeat 6",
      "end comm",
      "start comm postAppInfo",
      "appId 1 c 0 64",
      "errorCode 2 i - -",
      "end comm postAppInfo",
      "start comm push",
      "id 3 l - -",
      "error_code 1 i - -",
      "title 2 c 0 64",
      "end comm push",
  });
}

struct Queue {
  RecordQueue q;
  Queue() {
    memset(&q, 0, sizeof(q));
    // A queue that cannot be made stays zeroed: the engine's posts to it fail.
    if (RecordQueueInit(1, 0, 64, 0, &q) != 0) memset(&q, 0, sizeof(q));
  }
  ~Queue() { RecordQueueDestroy(&q); }
  // The next message, or false.
  bool Take(RecordQueueHeader* out) { return RecordQueueTake(out, &q) == 0; }
  int Count() { return RecordQueueCount(&q); }
};

// Takes the next message of q, waiting up to ms (real time); false when none came.
inline bool TakeWithin(Queue* q, RecordQueueHeader* out, int ms = 8000) {
  return kit::Eventually([&]() { return q->Take(out); }, ms);
}

// A comm executor run by an executor thread of its own.
struct ExecutorOnThread {
  QZWCOMMEXECUTOR ex;
  QZEXECUTORTHREAD thread;
  // maxComm engine slots, results as the engines' default queue; 0 or -1.
  int Start(int maxComm, RecordQueue* results) {
    if (ex.SetMaxComm(maxComm) != 0 || ex.SetOutQueue(results) != 0) return -1;
    // As the engine's context does: ticks that come back wake the thread.
    ex.NotifyOnTicksWanted(thread.GetWakeEvent());
    if (thread.Init(4, 1, 1) != 0 || thread.RegisterExecutor(&ex) != 0) return -1;
    return ex.Start() == 0 && thread.Start() == 0 ? 0 : -1;
  }
  void Stop() {
    thread.Stop();
    thread.Join();
    thread.UnregisterExecutor(&ex);
    ex.Stop();
    ex.Join();
  }
};

// Ticks the engine until q holds a message (real time, at most ms).
inline bool TickUntil(QZWCOMMUNICATION* e, Queue* q, int ms = 5000, bool push = false) {
  return kit::Eventually(
      [&]() {
        e->Tick();
        if (push) e->PushTick();
        return q->Count() > 0;
      },
      ms);
}

// Runs n passes of the engine: what a pass would do is done after them.
inline void TickPasses(QZWCOMMUNICATION* e, int n, bool push = false) {
  for (int i = 0; i < n; ++i) {
    e->Tick();
    if (push) e->PushTick();
  }
}

// Ticks the engine until condition holds (real time, at most ms).
template <typename F>
bool TickUntilTrue(QZWCOMMUNICATION* e, F condition, int ms = 5000) {
  return kit::Eventually(
      [&]() {
        e->Tick();
        return condition();
      },
      ms);
}

}  // namespace e2e
