// The local web server's process: started from server/start.sh of the
// installation folder, which writes the server's pid to server/app.pid.
//
// The pid file is outside input (any stale or foreign file may be there), so
// a stop checks the process it names before signalling it: never pid 0 or 1,
// only a process of this user, and only one whose executable lies inside the
// installation's server/ folder. All waits are bounded. GUI thread or any
// thread; the functions keep no state.
#pragma once
#include <QString>
#include <QtGlobal>

enum LocalServerProcessResult {
  LOCAL_SERVER_OK = 0,
  LOCAL_SERVER_ERR_FAILED = -1,     // bad argument, a system call failed or a signal was refused
  LOCAL_SERVER_ERR_NO_PID = -2,     // app.pid missing, empty or not a number
  LOCAL_SERVER_ERR_REFUSED = -3,    // the pid names no process of ours in server/
  LOCAL_SERVER_ERR_STILL_RUNNING = -4  // it did not end within the wait
};

// The first line of installDir/server/app.pid as a decimal pid. 0 with *pid
// set; LOCAL_SERVER_ERR_NO_PID when missing, empty or not a number.
int LocalServerReadPid(const QString& installDir, qint64* pid);

// Stops a server left running by an earlier start: the process named in
// app.pid, only when the pid is > 1, the process is this user's and its
// executable (/proc/<pid>/exe, resolved) lies inside installDir/server/,
// and only while no other copy of the tool from this installation runs
// (one may use that server; then 0 and nothing is stopped).
// SIGTERM, a wait of up to waitMs, SIGKILL after. 0 when stopped or when
// there is nothing to stop (no pid file, no such process);
// LOCAL_SERVER_ERR_REFUSED when the checks fail, LOCAL_SERVER_ERR_STILL_RUNNING
// when it did not end.
int LocalServerStopStale(const QString& installDir, int waitMs);

// Runs installDir/server/start.sh with the port as its one argument (no
// shell command line, so a folder with blanks in its path works), detached.
// The script returns at once; it is reaped without blocking the caller.
// 0, or LOCAL_SERVER_ERR_FAILED when it cannot be started.
int LocalServerStart(const QString& installDir, int port);

// At quit: this copy's server, the process inside server/ that listens on
// port (the port it was started with), whatever app.pid names: another
// copy of the tool may run from the same installation with a server of its
// own. When none listens there, the process app.pid names, unless that one
// serves another port. The same checks as the stale stop, SIGTERM and a
// short bounded wait (at most 2000 ms), SIGKILL after. Results as
// LocalServerStopStale.
int LocalServerStopAtQuit(const QString& installDir, int port);

// Test seam: how the stops signal a process (SIGTERM, then SIGKILL). 0 sent,
// -2 no such process, -1 refused (PlatProcTerminate's codes). Null puts
// back the system's.
using LocalServerSignalSender = int (*)(int pid, int signal);
void LocalServerSetSignalSenderForTest(LocalServerSignalSender sender);
