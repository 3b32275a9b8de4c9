// Child processes: start, signal and wait.
//
// A child gets /dev/null as its standard input and shares the parent's
// standard output and error; it inherits no other descriptor that was
// opened close-on-exec. PlatProcessWaitFd gives a descriptor that becomes
// readable when the child ends, so a monitor can poll many children at once.
#pragma once

// Starts program (looked up in PATH when it holds no '/') with argv[0] set
// to program and then the count arguments, each passed as it stands. 0 with
// the child's pid, -1 when it cannot be started (bad program, no exec right).
int PlatProcessSpawn(const char* program, const char* const* arguments, int count, int* pid);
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
