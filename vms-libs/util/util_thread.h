// The engine's thread wrapper and sleeps.
//
// A joinable thread's record belongs to the caller and must outlive the
// thread, also after UtilThreadDetach: the thread stores its routine's
// result there when the routine returns. A thread started detached frees
// its own record with free() when its routine ends, so such a record must
// come from malloc and the starter must not touch it once UtilThreadStart
// returned.
#pragma once
#include <stdint.h>

#include "platform/plat_thread.h"

typedef int64_t (*UtilThreadRoutine)(void* argument);

typedef struct UtilThread {
  PlatThread* handle;  // null when the thread could not be started
  uint32_t threadId;
  int32_t closed;  // 1 while starting and once closed; read and written atomically
  void* argument;
  UtilThreadRoutine routine;  // null after a failed start
  int64_t result;             // the routine's return value, 0 until then
  int32_t detached;
} UtilThread;

// 0, or -1 when the thread cannot be started.
int32_t UtilThreadStart(UtilThreadRoutine routine, void* argument, int32_t detached,
                        UtilThread* thread);
// Waits for the end and closes the handle; -1 when the handle is closed
// already (never started, failed start, joined or detached).
int32_t UtilThreadJoin(UtilThread* thread);
// Closes the handle once; the thread runs on. Always 0.
int32_t UtilThreadDetach(UtilThread* thread);
// Ends the thread by force at its next blocking call; 0, or -1.
int32_t UtilThreadTerminate(UtilThread* thread);
int64_t UtilThreadGetResult(UtilThread* thread);
uint32_t UtilThreadCurrentId(void);
// Accepts a thread name and changes nothing; 0, or -1 for null.
int32_t UtilThreadSetName(const char* name);

void SleepMs(uint32_t milliseconds);
void SleepSeconds(uint32_t seconds);
