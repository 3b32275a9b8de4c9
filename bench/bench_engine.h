// What the engine benchmarks share: a fresh folder for the engine's data,
// and a started engine whose result messages a waiter picks up by request
// id. Progress messages (their iParam0 the progress code) are never waited
// for; the time of the last one is kept. The messages come one per queue
// per flinger pass (the per-message callback), or, after DrainAsTheShell,
// every waiting one of the shell's queues at each pass, as the tool's shell
// takes them.
#pragma once
#include <dirent.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/context/ipc_app_context.h"
#include "engine/context/qz_message.h"
#include "vms-libs/util/record_queue.h"

namespace benchkit {

// A fresh folder under /tmp named after prefix, removed with what the
// engine left in it.
class Folder {
 public:
  explicit Folder(const char* prefix) {
    std::string name = std::string("/tmp/") + prefix + "-XXXXXX";
    if (mkdtemp(&name[0]) != nullptr) path_ = name;
  }
  ~Folder() {
    if (!path_.empty()) Remove(path_);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  const std::string& Path() const { return path_; }

 private:
  static void Remove(const std::string& dir) {
    if (DIR* d = opendir(dir.c_str())) {
      while (dirent* e = readdir(d)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        std::string p = dir + "/" + e->d_name;
        if (e->d_type == DT_DIR) {
          Remove(p);
        } else {
          unlink(p.c_str());
        }
      }
      closedir(d);
    }
    rmdir(dir.c_str());
  }
  std::string path_;
};

class Engine {
 public:
  explicit Engine(int32_t progressCode) : progress_(progressCode) {}
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;
  ~Engine() { Stop(); }

  // Before Start: the flinger hands over every waiting message of the
  // shell's queues at each pass, as the tool's shell drains them, instead
  // of one per queue and pass (each further one a pass, 1 ms, later).
  void DrainAsTheShell() { drain_ = true; }

  // configure: the addresses and settings the context takes before its start.
  bool Start(const std::string& dataDir, const std::function<bool(IPCAPPCONTEXT&)>& configure = nullptr) {
    ctx_.SetDataPath(dataDir.c_str());
    if (drain_) {
      ctx_.SetEventCallback(&Engine::OnDrain, nullptr, this);
    } else {
      ctx_.SetMessageCallbacks(&Engine::OnMessage, nullptr, this);
    }
    if (configure && !configure(ctx_)) return false;
    uint32_t id = 0;
    started_ = ctx_.AppReqStart(&id, 1, 0) == 0 && ctx_.IsStarted() == 1;
    return started_;
  }
  void Stop() {
    if (!started_) return;
    uint32_t id = 0;
    ctx_.AppReqStop(&id, 1);
    started_ = false;
  }
  IPCAPPCONTEXT& Context() { return ctx_; }

  // The first result message of id (waiting at most ms), taken out of the
  // kept ones; false when none came.
  bool WaitFor(uint32_t id, QZMESSAGE* out, int ms = 60000) {
    return WaitFor(id, [](const QZMESSAGE&) { return true; }, out, ms);
  }
  // The same for the first message of id that done() accepts.
  bool WaitFor(uint32_t id, const std::function<bool(const QZMESSAGE&)>& done, QZMESSAGE* out, int ms = 120000) {
    std::unique_lock<std::mutex> lock(mutex_);
    bool found = false;
    changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] {
      for (size_t i = 0; i < kept_.size(); ++i) {
        if ((uint32_t)kept_[i].iID == id && done(kept_[i])) {
          if (out != nullptr) *out = kept_[i];
          kept_.erase(kept_.begin() + (long)i);
          found = true;
          return true;
        }
      }
      return false;
    });
    // Messages no one waits for do not pile up over a long run.
    if (kept_.size() > 4096) kept_.clear();
    return found;
  }
  // The first kept message of any id that done() accepts (a broadcast),
  // taken out of the kept ones; false when none came within ms.
  bool WaitForAny(const std::function<bool(const QZMESSAGE&)>& done, int ms = 120000) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] {
      for (size_t i = 0; i < kept_.size(); ++i) {
        if (done(kept_[i])) {
          kept_.erase(kept_.begin() + (long)i);
          return true;
        }
      }
      return false;
    });
  }
  // When the last progress message came.
  std::chrono::steady_clock::time_point LastProgress() {
    std::lock_guard<std::mutex> hold(mutex_);
    return lastProgress_;
  }

 private:
  // The shell's queues (result, progress, broadcast and event messages).
  static int32_t OnDrain(RecordQueueTable* table, void* user) {
    static const int32_t kShellQueues[] = {0, 1, 2, 9};
    for (int32_t index : kShellQueues) {
      RecordQueue* queue = RecordQueueTableGet(index, table);
      RecordQueueIterator it;
      if (queue == nullptr || RecordQueueIterBegin(queue, &it) != 0) continue;
      QZMESSAGE message;
      while (RecordQueueIterHasMore(&it)) {
        QZMessageClear(&message);
        if (RecordQueueIterRead(&message, &it) == 0) OnMessage(index, &message, user);
        RecordQueueIterTake(&it);
        RecordQueueIterNext(&it);
      }
      RecordQueueIterEnd(&it);
    }
    return 0;
  }
  static int32_t OnMessage(int32_t, const QZMESSAGE* message, void* user) {
    Engine* self = static_cast<Engine*>(user);
    std::lock_guard<std::mutex> hold(self->mutex_);
    if (message->iParam0 == self->progress_) {
      self->lastProgress_ = std::chrono::steady_clock::now();
    } else {
      self->kept_.push_back(*message);
    }
    self->changed_.notify_all();
    return 0;
  }

  IPCAPPCONTEXT ctx_;
  int32_t progress_;
  bool started_ = false;
  bool drain_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<QZMESSAGE> kept_;
  std::chrono::steady_clock::time_point lastProgress_;
};

}  // namespace benchkit
