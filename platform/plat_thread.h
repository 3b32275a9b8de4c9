// Threads over pthreads, with the handle life of the engine's threads.
//
// A handle stays valid after its thread ended, until it is closed: closing a
// handle whose thread was not waited for detaches the thread. The handle may
// be closed by the thread itself (a self-cleaning thread).
#pragma once
#include <stdint.h>

typedef struct PlatThread PlatThread;
typedef void (*PlatThreadEntry)(void* argument);

// Starts entry(argument) on a new thread with the default stack size. The
// thread's kernel id is stored in *threadId (when given) before the call
// returns. Null when the thread cannot be made.
PlatThread* PlatThreadCreate(PlatThreadEntry entry, void* argument, uint32_t* threadId);

// Waits without time-out for the thread's end. 0, or -1 for a null handle,
// a second wait, or a wait by the thread on itself.
int32_t PlatThreadWait(PlatThread* thread);

// Frees the handle; a thread not yet waited for is detached and runs on.
void PlatThreadClose(PlatThread* thread);

// Ends the thread by force: it unwinds at its next blocking call (a sleep,
// a semaphore wait, a socket call). A thread that never blocks is not
// stopped. 0 when the request was delivered, -1 otherwise.
int32_t PlatThreadTerminate(PlatThread* thread);

// Kernel id of the calling thread.
uint32_t PlatThreadCurrentId(void);

// Names the calling thread for debuggers (cut to the system's 15 bytes).
// 0, or -1 for null.
int32_t PlatThreadSetName(const char* name);

// Sleeps the calling thread; resumes after a signal until the time is up.
void PlatThreadSleepMs(uint32_t ms);
