// Helpers of the engine-context tests: a record of the messages the event
// flinger hands to its per-message callback, and small tasks that post a
// result of a chosen shape.
#pragma once
#include <stdint.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/context/ipc_app_context.h"
#include "engine/context/ipc_thread_task.h"
#include "engine/context/qz_message.h"
#include "tests/engine/comm/shared_builtin_schema.h"

namespace ctxkit {

// Gives a context about to start the test program's shared built-in device
// schema (tests/engine/comm/shared_builtin_schema.h) in place of the one it
// loads for its first device record: the end-to-end suites start a context
// a case, and under the sanitizers that load was most of a case's own
// computing. Only for a context whose language stays as it started (the
// shell's language switch reloads the schema's messages); the context's own
// load is what its start tests check.
inline void ShareBuiltinDeviceSchema(IPCAPPCONTEXT* context) {
  context->CommObjects().deviceSchema = commkit::SharedBuiltin("device");
}

struct Delivered {
  int32_t queue;
  QZMESSAGE message;
};

// What the flinger delivered, in order.
class MessageLog {
 public:
  static int32_t OnMessage(int32_t queue, const QZMESSAGE* message, void* user) {
    MessageLog* self = static_cast<MessageLog*>(user);
    Delivered d;
    d.queue = queue;
    memcpy(static_cast<void*>(&d.message), message, sizeof(QZMESSAGE));
    std::lock_guard<std::mutex> hold(self->mutex_);
    self->delivered_.push_back(d);
    self->changed_.notify_all();
    return 0;
  }
  void Attach(IPCAPPCONTEXT* context) { context->SetMessageCallbacks(&MessageLog::OnMessage, nullptr, this); }

  // The message with that id, waiting up to ms (real time); false when none came.
  // The wait only ends early: it is long for a loaded machine running the
  // thread checker, where a first result after a start has taken over 5 s.
  bool WaitFor(uint32_t id, QZMESSAGE* out, int ms = 20000) {
    std::unique_lock<std::mutex> lock(mutex_);
    bool found = changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return FindLocked(id, out); });
    return found;
  }
  // How many delivered messages carry that id.
  int Count(uint32_t id) {
    std::lock_guard<std::mutex> hold(mutex_);
    int n = 0;
    for (const Delivered& d : delivered_) n += static_cast<uint32_t>(d.message.iID) == id;
    return n;
  }
  std::vector<Delivered> All() {
    std::lock_guard<std::mutex> hold(mutex_);
    return delivered_;
  }

 private:
  bool FindLocked(uint32_t id, QZMESSAGE* out) {
    for (const Delivered& d : delivered_) {
      if (static_cast<uint32_t>(d.message.iID) == id) {
        if (out) memcpy(static_cast<void*>(out), &d.message, sizeof(QZMESSAGE));
        return true;
      }
    }
    return false;
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Delivered> delivered_;
};

// The shape of one result.
struct ResultShape {
  int32_t code;
  int32_t subCode;
  int32_t type;
  int32_t value;
  int64_t payload;
  const char* extra;
};

// Steps `steps` times on the executor thread (or runs once on the handler
// thread), then posts its result with PostResultFormatted (ids 537/538/540).
class ShapedTask : public IPCThreadTask {
 public:
  ShapedTask(uint32_t* outId, IPCAPPCONTEXT* context, ResultShape shape, int steps = 1,
             std::atomic<int>* destroyed = nullptr)
      : IPCThreadTask(outId, context), shape_(shape), steps_(steps), destroyed_(destroyed) {}
  ~ShapedTask() override {
    if (destroyed_) ++*destroyed_;
  }
  int32_t Run() override {
    if (--steps_ > 0) return 0;
    iErrorCode = shape_.code;
    iSubCode = shape_.subCode;
    PostResultFormatted(537, 538, 540, shape_.type, shape_.value, shape_.payload, shape_.extra);
    return -1;
  }

 private:
  ResultShape shape_;
  int steps_;
  std::atomic<int>* destroyed_;
};

// An executor task that never finishes by itself (until cancelled or dropped).
class EndlessTask : public IPCThreadTask {
 public:
  EndlessTask(uint32_t* outId, IPCAPPCONTEXT* context, std::atomic<int>* destroyed = nullptr)
      : IPCThreadTask(outId, context), destroyed_(destroyed) {}
  ~EndlessTask() override {
    if (destroyed_) ++*destroyed_;
  }
  int32_t Run() override { return 0; }

 private:
  std::atomic<int>* destroyed_;
};

// A handler task that holds the handler thread until released.
class GateTask : public IPCThreadTask {
 public:
  GateTask(IPCAPPCONTEXT* context, std::atomic<bool>* open, std::atomic<bool>* entered)
      : IPCThreadTask(nullptr, context), open_(open), entered_(entered) {}
  int32_t Run() override {
    *entered_ = true;
    while (!open_->load()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    return 0;
  }

 private:
  std::atomic<bool>* open_;
  std::atomic<bool>* entered_;
};

// The text of a result message's stash number.
inline std::string StashedText(IPCAPPCONTEXT* context, const QZMESSAGE& m) {
  char text[512] = {};
  context->FetchErrorMessage(text, nullptr, nullptr, m.iParam1);
  return text;
}

}  // namespace ctxkit
