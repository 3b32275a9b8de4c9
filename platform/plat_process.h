// Child processes: start, signal and wait.
//
// A child gets /dev/null as its standard input and shares the parent's
// standard output and error; it inherits no other descriptor that was
// opened close-on-exec. A PlatProcessWaiter lets one monitor thread sleep
// over many children at once until one of them ends or it is woken.
#pragma once

// Starts program (looked up in PATH when it holds no '/') with argv[0] set
// to program and then the count arguments, each passed as it stands. 0 with
// the child's pid, -1 when it cannot be started (bad program, no exec right).
[[nodiscard]] int PlatProcessSpawn(const char* program, const char* const* arguments, int count, int* pid);
// The same with the parent's environment plus envCount "NAME=value"
// entries, each replacing a variable of that name.
[[nodiscard]] int PlatProcessSpawnEnv(const char* program, const char* const* arguments, int count,
                                      const char* const* env, int envCount, int* pid);
// Asks the child to end (SIGTERM); 0, or -1 when there is no such process.
int PlatProcessTerminate(int pid);
// Ends the child at once (SIGKILL).
int PlatProcessKill(int pid);
// Reaps the child if it has ended, waiting up to timeoutMs (0: just look,
// negative: without limit). 1 ended (exitCode and crashed set: crashed 1
// with the signal number in exitCode when a signal ended it), 0 still
// running, -1 not our child or already reaped.
int PlatProcessWait(int pid, int timeoutMs, int* exitCode, int* crashed);
// A descriptor (close-on-exec) that polls readable once the child has ended,
// -1 when the kernel has no process descriptors; the caller closes it.
int PlatProcessWaitFd(int pid);

// A wait over several children. One thread waits on it at a time; any
// thread may wake it. It holds a process descriptor per child it watches
// (where the kernel has none, it looks every 50 ms instead).
typedef struct PlatProcessWaiter PlatProcessWaiter;
// Null when it cannot be made.
PlatProcessWaiter* PlatProcessWaiterCreate(void);
void PlatProcessWaiterDestroy(PlatProcessWaiter* waiter);
// Ends the current or the next PlatProcessWaitAny early. 0, or -1.
int PlatProcessWaiterWake(PlatProcessWaiter* waiter);
// Sleeps until one of the count children (pids) has ended, the waiter is
// woken, or timeoutMs passes (negative: without limit). It reaps nothing:
// the caller looks at each child with PlatProcessWait(pid, 0, ...).
// 1 something happened (a child may have ended or a wake came; a child
// watched without a descriptor makes it 1 every 50 ms), 0 time-out,
// -1 failure.
int PlatProcessWaitAny(PlatProcessWaiter* waiter, const int* pids, int count, int timeoutMs);
