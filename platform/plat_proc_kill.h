// Ending processes with kill(2), in place of TerminateProcess and
// "taskkill /F /T": no shell and no command line are involved.
//
// Only processes of the calling user are signalled; another user's process
// is left alone (the kernel would refuse it too, but a process that merely
// shares a pid must never be hit by accident). A tree is frozen with
// SIGSTOP from the top down before it is killed, so a parent cannot start
// new children between the listing and the kill.
#pragma once

// Ends one process at once (SIGKILL). 0 when the signal was delivered, -2
// when there is no such process, -1 when it belongs to another user or the
// pid is not valid (<= 1).
int PlatProcKill(int pid);
// Asks one process to end (SIGTERM), with the same checks and codes as
// PlatProcKill: -2 only when it is gone, -1 when the signal was refused.
int PlatProcTerminate(int pid);
// Ends the process and every descendant of it owned by the user. 0 when the
// root was signalled (killed, when given, counts the processes signalled);
// the codes of PlatProcKill otherwise.
int PlatProcKillTree(int pid, int* killed);
// Waits until the process has ended (gone or waiting to be reaped), up to
// timeoutMs. 1 ended, 0 still running.
int PlatProcWaitGone(int pid, int timeoutMs);
