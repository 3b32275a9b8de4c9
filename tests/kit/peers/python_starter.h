// The warm starter of the stand-in programs (python_starter.py): one python3
// per test program, started at the first start of a stand-in, that has
// imported what the scripts import and compiled them, and forks a child per
// start. A start then costs a fork instead of an interpreter's start, which
// is most of a test stage's CPU otherwise.
//
// The children are the starter's, not the test's: the test cannot waitpid()
// them. They stay unreaped in the starter until ReapStarted says they ended
// (a pid the test holds is not reused meanwhile); their end shows on a
// pidfd, else the starter is asked. Only the process that started the
// starter uses it: a forked child of a test starts its programs directly.
// When the starter cannot start or has gone, every call here says so and
// the caller starts directly (python_program.h). Thread-safe: the requests
// to the starter go one at a time.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kit {

// Starts words (the interpreter, the script, its arguments) through the
// starter, with the arguments parentOption and the starter's pid appended
// when parentOption is not empty (the scripts end when that process is no
// longer their parent). envp, the output files and the working folder as a
// direct start gives them. The child's pid, or -1 when the starter is not
// there or refused (then start directly).
pid_t StartThroughStarter(const std::vector<std::string>& words, const std::string& parentOption, char** envp,
                          const std::string& outPath, const std::string& errPath);

// Whether pid is a child of the starter that is not reaped yet.
bool StartedThroughStarter(pid_t pid);

enum StartedState { kStartedRuns, kStartedEnded, kStartedLost };
// Whether the child still runs. kStartedEnded: it ended and the starter
// reaped it, *status is its wait status. kStartedLost: the starter has
// gone, the child is forgotten (it ends by itself when it sees its parent
// gone). Waits for the end up to waitMs (0: only looks).
StartedState ReapStarted(pid_t pid, int waitMs, int* status);

// Sends sig to the child; false when it is no longer there or lost.
bool SignalStarted(pid_t pid, int sig);

// The starter the following starts use: script is the starter's program
// ("" starts every program directly). The starter running now ends (at its
// end of the socket) once its children are reaped. For tests of the kit.
void UsePythonStarter(const std::string& script);

// The starter's program in the source tree, the one used unless
// ORVEX_PYTHON_STARTER=0 (every program started directly).
std::string PythonStarterScript();

// The starter's pid, 0 when none runs.
pid_t PythonStarterPid();

}  // namespace kit
