// IPCEVENTFLINGER: the engine's event flinger. It runs in wait mode on its
// base's thread, woken by the context's executor thread while one of the
// watched out queues (appout, commout, albumout, alertout, downloaderout)
// holds a message, and hands messages to the consumer: the shell's drain
// callback (which takes from the queue table itself), or, without one, the
// per-message callback with one message per watched queue per pass.
//
// Callbacks run on the flinger's thread. The owner may set them after the
// thread has started (the context starts it in its constructor), so they
// are kept as atomics; set the user pointer and callbacks before posting
// work whose results they should see.
#pragma once
#include <stdint.h>

#include <atomic>

#include "engine/context/qz_message.h"
#include "vms-libs/runtime/qz_event_flinger.h"

typedef int32_t (*IPCEventDrainCallback)(RecordQueueTable* table, void* user);
// Non-zero when the consumer has nothing to take.
typedef int32_t (*IPCEventIdleCheckCallback)(void* user);
typedef int32_t (*IPCEventMessageCallback)(int32_t queueIndex, const QZMESSAGE* message, void* user);
typedef int32_t (*IPCEventThreadExitCallback)(void* user);

class IPCEVENTFLINGER : public QZEventFlinger {
 public:
  IPCEVENTFLINGER();
  ~IPCEVENTFLINGER() override;

  int32_t SetName(const char* text);
  // Both replace the user pointer. The second argument of the drain form
  // is kept for the shell's call shape and not used.
  int32_t SetDrainCallback(IPCEventDrainCallback drainCallback, void* ignored,
                           IPCEventIdleCheckCallback idleCheck, void* userPointer);
  int32_t SetMessageCallbacks(IPCEventMessageCallback perMessage, IPCEventThreadExitCallback threadExit,
                              void* userPointer);

  // The idle check's answer when one is set, else 1 when every watched
  // queue is empty.
  int32_t IsIdle() override;
  // The drain callback with the table when set, else DrainQueues; 0.
  int32_t Execute() override;
  // At most one message from each watched queue, in the order 0, 1, 2, 7,
  // 9, to the per-message callback; the number delivered.
  int32_t DrainQueues();
  int32_t OnThreadEnter() override;
  int32_t OnThreadExit() override;

 private:
  std::atomic<IPCEventDrainCallback> drainCb{nullptr};
  std::atomic<IPCEventIdleCheckCallback> idleCheckCb{nullptr};
  std::atomic<IPCEventMessageCallback> perMessageCb{nullptr};
  std::atomic<IPCEventThreadExitCallback> threadExitCb{nullptr};
  std::atomic<void*> userPtr{nullptr};
  QZMESSAGE buffer{};
};
