// What the starters of the stand-in cloud and the stand-in device share: the
// interpreter they run, the program started with a test's home, waited for
// and stopped again (their files: whole_file.h).
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace kit {

// The interpreter python3 on PATH runs, "" when there is none. A python3 on
// PATH may be a version manager's launcher that costs a shell and a second
// or more at every start, so the interpreter it runs is asked for once per
// test program; the launcher stays the answer when the question fails.
std::string FindPython3();

// Starts argv[0] (python3) with the arguments and environment given,
// standard input from /dev/null, standard output and error to the files
// named (one file may take both; "" is /dev/null), through the warm starter
// when it runs (python_starter.h), else directly. parentOption, when not
// empty, is appended with the id of the process whose end ends the program
// (the starter's or this one's). The program's id, or -1.
pid_t StartProgram(std::vector<std::string> words, char** envp, const std::string& outPath,
                   const std::string& errPath, const std::string& parentOption = std::string());

// Polls every pollMs until ready() says so (kReady), the program ends
// (kEnded, *pid is -1 then and *status its end) or timeoutMs pass (kLate).
enum WaitEnd { kReady, kEnded, kLate };
WaitEnd WaitUntilReady(pid_t* pid, const std::function<bool()>& ready, int timeoutMs, int pollMs, int* status);

// SIGTERM, then SIGKILL after graceMs; *pid is -1 after.
void StopProgram(pid_t* pid, int graceMs);

void SleepForMs(int ms);
// Milliseconds on the steady clock.
long long SteadyMs();

}  // namespace kit
