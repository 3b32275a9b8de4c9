// The engine context's worker threads: the executor thread that steps
// executor tasks (and wakes the handler thread, the comm executor and the
// event flinger), and the handler thread that runs handler tasks one at a
// time. Each knows the context it works for.
#pragma once
#include <stdint.h>

#include "vms-libs/runtime/qz_executor_thread.h"
#include "vms-libs/runtime/qz_handler_thread.h"

class IPCAPPCONTEXT;

class IPCEXECUTORTHREAD : public QZEXECUTORTHREAD {
 public:
  static constexpr int32_t kTaskSlots = 368;

  // Also makes the context's internal comm-out and app-out queues (the
  // answers executor tasks wait for) end this thread's pause when a record
  // arrives, in the first notify entry of each that is free. The context
  // destroys its queues before its threads.
  int32_t SetContext(IPCAPPCONTEXT* context);
  IPCAPPCONTEXT* GetContext() const { return pContext; }
  // The base's cancel by request id, with the engine's log line
  // "IPCAppExecutor:: task not found.\n" when no slot holds it.
  int32_t CancelTaskById(uint32_t requestId, int32_t lock) override;

 private:
  IPCAPPCONTEXT* pContext = nullptr;
};

class IPCHANDLERTHREAD : public QZHANDLERTHREAD {
 public:
  static constexpr int32_t kQueueCapacity = 64;

  int32_t SetContext(IPCAPPCONTEXT* context);
  IPCAPPCONTEXT* GetContext() const { return pContext; }
  // 1 while the thread takes posts.
  int32_t IsAccepting() const { return IsLoopRunning(); }

 private:
  IPCAPPCONTEXT* pContext = nullptr;
};
