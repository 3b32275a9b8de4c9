// The task interface run by the executor thread and the handler thread.
//
// An executor task does one short, non-blocking step per Run and is called
// once per executor cycle until Run returns a negative value; a handler task
// is run once and may block. Cancel is called instead of Run when the task is
// cancelled or dropped from a thread's table, so a task can report that it
// will never finish. The threads delete a finished task through the virtual
// destructor when it was submitted with delete-when-done.
#pragma once
#include <stdint.h>

class QZTHREADTASK {
 public:
  QZTHREADTASK() = default;
  QZTHREADTASK(const QZTHREADTASK&) = delete;
  QZTHREADTASK& operator=(const QZTHREADTASK&) = delete;
  virtual ~QZTHREADTASK() = default;

  virtual int32_t Run() = 0;
  virtual int32_t Cancel() { return 0; }

  uint32_t uiRequestID = 0;
};
