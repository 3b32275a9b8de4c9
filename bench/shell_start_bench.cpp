// The tool's start and quit as a user sees them, headless (offscreen), on
// fresh temporary folders: from the program's start to its splash screen
// shown (the line its log writes then), and from SIGTERM to the process's
// exit (the engine stopped and every thread joined); the resident memory
// once the splash shows. Median over 20 runs each.
//
// The floor, in the same run: the same program started as a later copy
// with an argument while a first copy runs - Qt's set-up, the instance
// check and the hand-over, with no engine - from its start to its exit.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "bench/child_resident.h"

namespace {

using Clock = std::chrono::steady_clock;

void Check(bool ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "shell_start_bench: %s\n", what);
    abort();
  }
}

std::string MakeTemp() {
  char tmpl[] = "/tmp/shell-start-bench-XXXXXX";
  Check(mkdtemp(tmpl) != nullptr, "temporary folder");
  std::string dir = tmpl;
  Check(mkdir((dir + "/run").c_str(), 0700) == 0, "run-time folder");
  return dir;
}

pid_t Spawn(const std::string& dir, const std::string& runtime, const char* argument) {
  pid_t pid = fork();
  if (pid == 0) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    unsetenv("DISPLAY");
    setenv("ORVEX_DATA_HOME", (dir + "/data").c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", (dir + "/docs").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    // No outside programs: this measures the tool's own start.
    setenv("ORVEX_INSTALL_DIR", (dir + "/install").c_str(), 1);
    if (freopen("/dev/null", "w", stdout) == nullptr || freopen("/dev/null", "w", stderr) == nullptr) _exit(126);
    execl(ORVEX_CONFIG_TOOL_PATH, "orvex-config-tool", argument, (char*)nullptr);
    _exit(127);
  }
  return pid;
}

// The log of a run holds the splash line.
bool SplashShown(const std::string& dir) {
  std::string folder = dir + "/data/Korvat/Orvex Config Tool/log";
  DIR* d = opendir(folder.c_str());
  if (d == nullptr) return false;
  bool shown = false;
  while (dirent* e = readdir(d)) {
    if (strncmp(e->d_name, "QZCustoviaUtility_", 18) != 0) continue;
    std::ifstream in(folder + "/" + e->d_name);
    std::stringstream text;
    text << in.rdbuf();
    shown = shown || text.str().find("CustoviaSystem:: splash shown") != std::string::npos;
  }
  closedir(d);
  return shown;
}

using benchproc::ResidentMiB;

// A first copy up to its splash; the time it took.
double StartToSplash(const std::string& dir, pid_t* pid) {
  auto t0 = Clock::now();
  *pid = Spawn(dir, dir + "/run", nullptr);
  while (!SplashShown(dir)) {
    Check(waitpid(*pid, nullptr, WNOHANG) == 0, "the tool ended before its splash");
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

double QuitToExit(pid_t pid) {
  auto t0 = Clock::now();
  kill(pid, SIGTERM);
  int status = 0;
  Check(waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0, "clean exit");
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

void RemoveTree(const std::string& dir) {
  std::string command = "rm -rf '" + dir + "'";
  Check(system(command.c_str()) == 0, "clean-up");
}

void BM_StartToSplash(benchmark::State& state) {
  double rss = 0;
  for (auto _ : state) {
    std::string dir = MakeTemp();
    pid_t pid = 0;
    state.SetIterationTime(StartToSplash(dir, &pid));
    rss = ResidentMiB(pid);
    QuitToExit(pid);
    RemoveTree(dir);
  }
  state.counters["rss_MiB"] = rss;
}
BENCHMARK(BM_StartToSplash)->Iterations(1)->Repetitions(20)->ReportAggregatesOnly(true)->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_QuitToExit(benchmark::State& state) {
  for (auto _ : state) {
    std::string dir = MakeTemp();
    pid_t pid = 0;
    StartToSplash(dir, &pid);
    state.SetIterationTime(QuitToExit(pid));
    RemoveTree(dir);
  }
}
BENCHMARK(BM_QuitToExit)->Iterations(1)->Repetitions(20)->ReportAggregatesOnly(true)->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Floor: a later copy's whole life beside a running first copy.
void BM_FloorLaterCopy(benchmark::State& state) {
  std::string first = MakeTemp();
  pid_t running = 0;
  StartToSplash(first, &running);
  for (auto _ : state) {
    std::string dir = MakeTemp();
    auto t0 = Clock::now();
    pid_t pid = Spawn(dir, first + "/run", "bench");
    int status = 0;
    Check(waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0, "later copy");
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    RemoveTree(dir);
  }
  QuitToExit(running);
  RemoveTree(first);
}
BENCHMARK(BM_FloorLaterCopy)->Iterations(1)->Repetitions(20)->ReportAggregatesOnly(true)->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
