// The whole tool's cold start and quit under an X server of the
// benchmark's own (Xvfb), with the stand-ins of its installation folder:
// from the program's start to its main window shown (the line its log
// writes then), and from SIGTERM to every process gone - the tool, the
// local server named in server/app.pid and the browser host with its
// children. Median over 10 runs each, each run on fresh data and run-time
// folders. Then, with the window shown and the tool idle for a few
// seconds, the resident memory and the CPU time per second of the tool
// (and, beside it, of the browser host with its children and of the local
// server).
//
// The floor, in the same run: the browser host stand-in started alone until
// its page has loaded (its start page answers on the host's control
// channel; the tool's window shows once the page in it has loaded), its
// resident memory and idle CPU; and, beside the idle tool, a process that
// only sleeps. BM_StartSideBySide starts the tool and the host alone in
// turn, so that both meet the same load of a shared machine, and the last
// lines print their medians and the ratio. Idle CPU is read from the
// threads' scheduler times (nanoseconds), not from the 10 ms ticks.
//
// Run by hand from build-bench/bench/; needs Xvfb.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/child_resident.h"
#include "platform/plat_result.h"
#include "platform/plat_x11_window.h"
#include "tests/standins/webframehost_standin.h"

namespace {

using Clock = std::chrono::steady_clock;

const char kToolDir[] = ORVEX_TOOL_DIR;
const int kRuns = 10;
const int kWindowWaitMs = 90000;
const int kGoneWaitMs = 30000;
const int kIdleSeconds = 5;

kit::XServer* g_x = nullptr;

const std::string& Display() {
  if (g_x == nullptr) g_x = new kit::XServer();
  return g_x->Display();
}

std::string MakeTemp() {
  char tmpl[] = "/tmp/tool-start-bench-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return "";
  std::string dir = tmpl;
  mkdir((dir + "/run").c_str(), 0700);
  return dir;
}

void RemoveTree(const std::string& dir) {
  if (dir.rfind("/tmp/tool-start-bench-", 0) != 0) return;
  std::string command = "rm -rf '" + dir + "'";
  if (system(command.c_str()) != 0) fprintf(stderr, "tool_start_bench: cannot remove %s\n", dir.c_str());
}

// The process's state letter; 0 when it is gone.
char StateOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t paren = stat.rfind(')');
  return paren == std::string::npos || paren + 2 >= stat.size() ? 0 : stat[paren + 2];
}

// Gone, or ended and waiting to be reaped (by us: this process adopts the
// orphans of its children).
bool Gone(pid_t pid) {
  char s = StateOf(pid);
  if (s == 'Z') waitpid(pid, nullptr, WNOHANG);
  return s == 0 || s == 'Z' || s == 'X';
}

// utime + stime of the process, in seconds.
double CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t paren = stat.rfind(')');
  if (paren == std::string::npos) return 0;
  std::istringstream fields(stat.substr(paren + 2));
  std::string f;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; fields >> f; ++i) {  // field 3 is the state
    if (i == 14) utime = std::stoull(f);
    if (i == 15) {
      stime = std::stoull(f);
      break;
    }
  }
  return (double)(utime + stime) / (double)sysconf(_SC_CLK_TCK);
}

using benchproc::ResidentMiB;

// CPU seconds of every thread of the process from the scheduler's own
// account (/proc/<pid>/task/<tid>/schedstat, nanoseconds on a CPU): fine
// enough for an idle process that the 10 ms ticks of utime would show as 0.
double SchedCpuSeconds(pid_t pid) {
  std::string folder = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = opendir(folder.c_str());
  if (d == nullptr) return 0;
  unsigned long long ns = 0;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream in(folder + "/" + e->d_name + "/schedstat");
    unsigned long long onCpu = 0;
    if (in >> onCpu) ns += onCpu;
  }
  closedir(d);
  return (double)ns / 1e9;
}

// A child that only sleeps: the idle floor.
pid_t SpawnSleeper() {
  pid_t pid = fork();
  if (pid == 0) {
    for (;;) pause();
  }
  return pid;
}

std::vector<double> g_toolStartS;
std::vector<double> g_hostAloneS;

double MedianOf(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The CPU seconds of each thread of the process, by thread id.
std::vector<std::pair<std::string, double>> ThreadCpu(pid_t pid) {
  std::vector<std::pair<std::string, double>> out;
  std::string folder = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = opendir(folder.c_str());
  if (d == nullptr) return out;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream name(folder + "/" + e->d_name + "/comm");
    std::string comm;
    std::getline(name, comm);
    std::ifstream in(folder + "/" + e->d_name + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t paren = stat.rfind(')');
    if (paren == std::string::npos) continue;
    std::istringstream fields(stat.substr(paren + 2));
    std::string f;
    unsigned long long ticks = 0;
    for (int i = 3; fields >> f; ++i) {
      if (i == 14 || i == 15) ticks += std::stoull(f);
      if (i == 15) break;
    }
    std::string tid = e->d_name;
    out.emplace_back(tid + (tid == std::to_string(pid) ? " main " : " ") + comm, (double)ticks / (double)sysconf(_SC_CLK_TCK));
  }
  closedir(d);
  return out;
}

// The threads that used the most CPU between two readings, on stderr, so
// an idle figure above the floor says where it goes.
void PrintBusiestThreads(const char* who, const std::vector<std::pair<std::string, double>>& before,
                         const std::vector<std::pair<std::string, double>>& after, double wall, double processMsPerS) {
  std::vector<std::pair<double, std::string>> used;
  double live = 0;
  for (const auto& a : after) {
    double start = 0;
    for (const auto& b : before) {
      if (b.first == a.first) start = b.second;
    }
    used.emplace_back((a.second - start) * 1000.0 / wall, a.first);
    live += used.back().first;
  }
  std::sort(used.rbegin(), used.rend());
  fprintf(stderr, "%s busiest threads (ms CPU per s):", who);
  for (size_t i = 0; i < used.size() && i < 4; ++i) fprintf(stderr, " [%s] %.1f", used[i].second.c_str(), used[i].first);
  // Threads that ended during the reading count in the process only.
  fprintf(stderr, " [threads ended meanwhile] %.1f\n", processMsPerS - live);
}

double Sum(const std::vector<pid_t>& pids, double (*f)(pid_t)) {
  double total = 0;
  for (pid_t p : pids) total += f(p);
  return total;
}

std::string LogText(const std::string& dir) {
  std::string folder = dir + "/data/Korvat/Orvex Config Tool/log";
  std::string all;
  DIR* d = opendir(folder.c_str());
  if (d == nullptr) return all;
  while (dirent* e = readdir(d)) {
    if (strncmp(e->d_name, "QZCustoviaUtility_", 18) != 0) continue;
    std::ifstream in(folder + "/" + e->d_name);
    all.append((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  closedir(d);
  return all;
}

int ServerPid() {
  std::ifstream in(std::string(kToolDir) + "/server/app.pid");
  int pid = 0;
  in >> pid;
  return pid;
}

pid_t SpawnTool(const std::string& dir) {
  pid_t pid = fork();
  if (pid == 0) {
    unsetenv("QT_QPA_PLATFORM");
    unsetenv("ORVEX_INSTALL_DIR");
    setenv("DISPLAY", Display().c_str(), 1);
    setenv("ORVEX_DATA_HOME", (dir + "/data").c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", (dir + "/docs").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (dir + "/run").c_str(), 1);
    if (freopen((dir + "/tool.out").c_str(), "w", stdout) == nullptr || dup2(1, 2) < 0) _exit(126);
    std::string tool = std::string(kToolDir) + "/orvex-config-tool";
    execl(tool.c_str(), "orvex-config-tool", (char*)nullptr);
    _exit(127);
  }
  return pid;
}

// One run of the tool up to its window: the processes to watch.
struct ToolRun {
  std::string dir;
  pid_t tool = -1;
  pid_t server = -1;
  std::vector<pid_t> hostTree;  // the browser host and its children
  std::string why;              // empty when the window showed

  std::vector<pid_t> All() const {
    std::vector<pid_t> all{tool};
    if (server > 1) all.push_back(server);
    all.insert(all.end(), hostTree.begin(), hostTree.end());
    return all;
  }
};

// Starts the tool; the time to its window shown, or -1 with why set.
double StartToWindow(ToolRun* run) {
  run->dir = MakeTemp();
  auto t0 = Clock::now();
  run->tool = SpawnTool(run->dir);
  for (;;) {
    std::string log = LogText(run->dir);
    if (log.find("CustoviaSystem:: main window shown") != std::string::npos) break;
    if (waitpid(run->tool, nullptr, WNOHANG) == run->tool) {
      run->tool = -1;
      run->why = "the tool ended before its main window showed";
      return -1;
    }
    if (Clock::now() - t0 > std::chrono::milliseconds(kWindowWaitMs)) {
      run->why = log.find("CustoviaSystem:: splash shown") != std::string::npos
                     ? "the splash showed, the main window never did (no \"main window shown\" line)"
                     : "neither splash nor main window showed";
      return -1;
    }
    // Coarse enough that the benchmark's own reading does not crowd the
    // tool on a loaded machine; fine enough for a start of seconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  run->server = ServerPid();
  run->hostTree = h5test::Descendants(run->tool);
  return seconds;
}

// SIGTERM to the tool; the time until every process of the run is gone,
// or -1 with why set.
double QuitToGone(ToolRun* run) {
  std::vector<pid_t> all = run->All();
  auto t0 = Clock::now();
  kill(run->tool, SIGTERM);
  bool gone = false;
  while (!gone) {
    gone = true;
    for (pid_t p : all) gone = gone && Gone(p);
    if (!gone && Clock::now() - t0 > std::chrono::milliseconds(kGoneWaitMs)) break;
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  waitpid(run->tool, nullptr, WNOHANG);
  if (!gone) {
    run->why = "a process of the tool was still running after the quit";
    for (pid_t p : all) {
      if (!Gone(p)) kill(p, SIGKILL);
    }
    return -1;
  }
  return seconds;
}

void EndRun(ToolRun* run) {
  if (run->tool > 0 && !Gone(run->tool)) {
    for (pid_t p : run->All()) kill(p, SIGKILL);
  }
  if (run->tool > 0) waitpid(run->tool, nullptr, 0);
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
  RemoveTree(run->dir);
}

bool Ready(benchmark::State& state) {
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  if (Display().empty()) {
    state.SkipWithError("Xvfb is not installed or did not start");
    return false;
  }
  if (access((std::string(kToolDir) + "/orvex-config-tool").c_str(), X_OK) != 0) {
    state.SkipWithError("the tool is not built in its installation folder");
    return false;
  }
  return true;
}

void BM_ToolStartToWindow(benchmark::State& state) {
  if (!Ready(state)) return;
  for (auto _ : state) {
    ToolRun run;
    double t = StartToWindow(&run);
    if (t >= 0) state.SetIterationTime(t);
    if (t >= 0 && QuitToGone(&run) < 0) t = -1;
    EndRun(&run);
    if (t < 0) {
      state.SkipWithError(run.why.c_str());
      break;
    }
  }
}
BENCHMARK(BM_ToolStartToWindow)->Iterations(1)->Repetitions(kRuns)->ReportAggregatesOnly(true)->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_ToolQuitToAllGone(benchmark::State& state) {
  if (!Ready(state)) return;
  for (auto _ : state) {
    ToolRun run;
    double t = StartToWindow(&run);
    if (t >= 0) t = QuitToGone(&run);
    if (t >= 0) state.SetIterationTime(t);
    EndRun(&run);
    if (t < 0) {
      state.SkipWithError(run.why.c_str());
      break;
    }
  }
}
BENCHMARK(BM_ToolQuitToAllGone)->Iterations(1)->Repetitions(kRuns)->ReportAggregatesOnly(true)->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Memory and CPU once the window is up and nothing happens.
void BM_ToolIdleWithWindow(benchmark::State& state) {
  if (!Ready(state)) return;
  for (auto _ : state) {
    ToolRun run;
    if (StartToWindow(&run) < 0) {
      EndRun(&run);
      state.SkipWithError(run.why.c_str());
      break;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));  // settle after the showing
    run.hostTree = h5test::Descendants(run.tool);
    std::vector<pid_t> host = run.hostTree;
    pid_t sleeper = SpawnSleeper();
    double tool0 = SchedCpuSeconds(run.tool), host0 = Sum(host, CpuSeconds), server0 = CpuSeconds(run.server);
    double sleeper0 = SchedCpuSeconds(sleeper);
    auto threads0 = ThreadCpu(run.tool);
    auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(kIdleSeconds));
    double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    double toolMsPerS = (SchedCpuSeconds(run.tool) - tool0) * 1000.0 / wall;
    double sleeperMsPerS = (SchedCpuSeconds(sleeper) - sleeper0) * 1000.0 / wall;
    kill(sleeper, SIGKILL);
    waitpid(sleeper, nullptr, 0);
    PrintBusiestThreads("tool", threads0, ThreadCpu(run.tool), wall, toolMsPerS);
    fprintf(stderr, "idle CPU (ms per s): tool %.3f, a sleeping process %.3f\n", toolMsPerS, sleeperMsPerS);
    state.SetIterationTime(wall);
    state.counters["tool_rss_MiB"] = ResidentMiB(run.tool);
    state.counters["tool_cpu_ms_per_s"] = toolMsPerS;
    state.counters["sleeper_cpu_ms_per_s"] = sleeperMsPerS;
    state.counters["host_rss_MiB"] = Sum(host, ResidentMiB);
    state.counters["host_cpu_ms_per_s"] = (Sum(host, CpuSeconds) - host0) * 1000.0 / wall;
    state.counters["server_rss_MiB"] = ResidentMiB(run.server);
    state.counters["server_cpu_ms_per_s"] = (CpuSeconds(run.server) - server0) * 1000.0 / wall;
    state.counters["host_processes"] = (double)host.size();
    QuitToGone(&run);
    EndRun(&run);
  }
}
BENCHMARK(BM_ToolIdleWithWindow)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Floor: the browser host stand-in alone, started to its window (found on
// the X server as the tool finds it); then its memory and idle CPU.
struct HostAlone {
  std::string dir;
  h5test::HostProcess process;
  std::string why;
};

// Up to its window on the X server and its start page loaded (the page's
// script answers "state" on the control channel).
double StartHostAlone(HostAlone* h) {
  h->dir = MakeTemp();
  std::string host = std::string(kToolDir) + "/H5/webframehost";
  std::string control = h->dir + "/run/host.control";
  auto t0 = Clock::now();
  if (!h->process.Start(host,
                        {"DISPLAY=" + Display(), "XDG_RUNTIME_DIR=" + h->dir + "/run", "HOME=" + h->dir,
                         "WEBFRAMEHOST_CONTROL=" + control},
                        h->dir + "/host.log")) {
    h->why = "the browser host did not start";
    return -1;
  }
  auto late = [&] { return !h->process.Running() || Clock::now() - t0 > std::chrono::milliseconds(kWindowWaitMs); };
  uint32_t window = 0;
  while (PlatX11FindWindow(Display().c_str(), "WEBFRAMEHOST", "webframehost", &window) != PLAT_OK) {
    if (late()) {
      h->why = "the browser host's window never showed";
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  while (h5test::Control(control, "state", 2000).find("\"ok\":true") == std::string::npos) {
    if (late()) {
      h->why = "the browser host's page never loaded";
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

void EndHostAlone(HostAlone* h) {
  h->process.Terminate(10000);
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
  RemoveTree(h->dir);
}

void BM_FloorHostAloneToPage(benchmark::State& state) {
  if (!Ready(state)) return;
  for (auto _ : state) {
    HostAlone h;
    double t = StartHostAlone(&h);
    if (t >= 0) state.SetIterationTime(t);
    EndHostAlone(&h);
    if (t < 0) {
      state.SkipWithError(h.why.c_str());
      break;
    }
  }
}
BENCHMARK(BM_FloorHostAloneToPage)->Iterations(1)->Repetitions(kRuns)->ReportAggregatesOnly(true)->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The tool to its window and the host alone to its page, in turn, kRuns
// each: the pair meets the same load.
void BM_StartSideBySide(benchmark::State& state) {
  if (!Ready(state)) return;
  for (auto _ : state) {
    double total = 0;
    for (int i = 0; i < kRuns; ++i) {
      ToolRun run;
      double t = StartToWindow(&run);
      if (t >= 0 && QuitToGone(&run) < 0) t = -1;
      EndRun(&run);
      if (t < 0) {
        state.SkipWithError(run.why.c_str());
        return;
      }
      g_toolStartS.push_back(t);
      HostAlone h;
      double f = StartHostAlone(&h);
      EndHostAlone(&h);
      if (f < 0) {
        state.SkipWithError(h.why.c_str());
        return;
      }
      g_hostAloneS.push_back(f);
      total += t + f;
    }
    state.SetIterationTime(total);
  }
}
BENCHMARK(BM_StartSideBySide)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FloorHostAloneIdle(benchmark::State& state) {
  if (!Ready(state)) return;
  for (auto _ : state) {
    HostAlone h;
    if (StartHostAlone(&h) < 0) {
      EndHostAlone(&h);
      state.SkipWithError(h.why.c_str());
      break;
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::vector<pid_t> tree{h.process.Pid()};
    for (pid_t p : h5test::Descendants(h.process.Pid())) tree.push_back(p);
    double cpu0 = Sum(tree, CpuSeconds);
    auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(kIdleSeconds));
    double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    state.SetIterationTime(wall);
    state.counters["host_rss_MiB"] = Sum(tree, ResidentMiB);
    state.counters["host_cpu_ms_per_s"] = (Sum(tree, CpuSeconds) - cpu0) * 1000.0 / wall;
    state.counters["host_processes"] = (double)tree.size();
    EndHostAlone(&h);
  }
}
BENCHMARK(BM_FloorHostAloneIdle)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

// The X server goes with the run (it would outlive the program otherwise).
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  if (!g_toolStartS.empty()) {
    double tool = MedianOf(g_toolStartS), host = MedianOf(g_hostAloneS);
    printf("\nstart, in turn (%zu each): tool to its window %.0f ms, browser host alone to its page %.0f ms, "
           "ratio %.2f\n",
           g_toolStartS.size(), tool * 1000.0, host * 1000.0, host > 0 ? tool / host : 0.0);
  }
  benchmark::Shutdown();
  delete g_x;
  return 0;
}
