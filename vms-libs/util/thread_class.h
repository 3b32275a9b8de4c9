// A thread object whose subclass supplies the body. Run is called on the
// new thread and is expected to poll IsRunning and return once it is 0.
// The owner stops and joins the thread before destroying the object (the
// body runs on the subclass, which is gone once the base destructor runs).
#pragma once
#include <stdint.h>

#include <atomic>

#include "vms-libs/util/util_thread.h"

class QZThreadClass {
 public:
  QZThreadClass();
  virtual ~QZThreadClass();
  QZThreadClass(const QZThreadClass&) = delete;
  QZThreadClass& operator=(const QZThreadClass&) = delete;

  // The thread body.
  virtual void Run() = 0;

  // Copies at most 64 characters; a null name clears it. 0.
  int32_t SetName(const char* name);
  const char* GetName() const { return name_; }
  // Starts the thread (joinable). 0; -1 (running back to 0) when it cannot
  // start or a started thread has not been joined yet.
  int32_t Start();
  // Asks the body to return; 0.
  int32_t Stop();
  int32_t IsRunning() const;
  // UtilThreadJoin: 0, or -1 when there is no thread to join.
  int32_t Join();

 private:
  static int64_t Entry(void* argument);

  UtilThread thread_;
  std::atomic<int32_t> running_;
  char name_[65];
};
