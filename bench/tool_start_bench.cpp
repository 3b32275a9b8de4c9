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
// its page has loaded, its resident memory and idle CPU; and, beside the
// idle tool, a process that only sleeps. The tool's window shows once the
// page in the host has loaded, and that page is the local web application
// in the start page's frame: so the floor's host is given what that load
// needs, ready and answering at once (a local server, and a page link that
// tells the page to load the application), and ends when its start page
// says the application is running. BM_StartSideBySide starts the tool and the host alone in
// turn, so that both meet the same load of a shared machine, and the last
// lines print their medians and the ratio. Idle CPU is read from the
// threads' scheduler times (nanoseconds), not from the 10 ms ticks, and
// the busiest threads are printed with their wakes a second.
//
// Run by hand from build-bench/bench/; needs Xvfb.
#include <benchmark/benchmark.h>
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/socket.h>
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

#include "bench/bench_engine.h"
#include "bench/child_resident.h"
#include "bench/device_add_records.h"
#include "bench/process_usage.h"
#include "engine/context/ipc_device_id.h"
#include "platform/plat_result.h"
#include "platform/plat_x11_window.h"
#include "tests/kit/free_port.h"
#include "tests/kit/peers/device_peer.h"
#include "tests/standins/page_link_listener.h"
#include "tests/standins/webframehost_standin.h"

namespace {

using Clock = std::chrono::steady_clock;

const char kToolDir[] = ORVEX_TOOL_DIR;
const int kRuns = 10;
const int kWindowWaitMs = 90000;
const int kGoneWaitMs = 30000;
const int kIdleSeconds = 5;
const char kFloorVmsId[] = "7f3a9c1e6b2d4f80a5c7e9b1d3f5a7c9";
const int64_t kListedFirstId = 0x50C7BF300000;
const int kListedSettleSeconds = 8;  // logins of a full list, then idle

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

// One thread's account: its CPU seconds from the scheduler (nanoseconds,
// so that an idle thread's few microseconds a wake show) and its wakes
// (the times it went to sleep of its own accord: each is one wake-up).
struct ThreadUse {
  std::string name;  // "<tid> [main ]<comm>"
  double cpuSeconds = 0;
  unsigned long long wakes = 0;
};

std::vector<ThreadUse> ThreadCpu(pid_t pid) {
  std::vector<ThreadUse> out;
  std::string folder = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = opendir(folder.c_str());
  if (d == nullptr) return out;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::string task = folder + "/" + e->d_name;
    std::ifstream name(task + "/comm");
    std::string comm;
    std::getline(name, comm);
    ThreadUse use;
    std::string tid = e->d_name;
    use.name = tid + (tid == std::to_string(pid) ? " main " : " ") + comm;
    std::ifstream sched(task + "/schedstat");
    unsigned long long ns = 0;
    if (sched >> ns) use.cpuSeconds = (double)ns / 1e9;
    std::ifstream status(task + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) use.wakes = std::stoull(line.substr(24));
    }
    out.push_back(use);
  }
  closedir(d);
  return out;
}

// The threads that used the most CPU between two readings, with their
// wakes a second, on stderr, so an idle figure above the floor says where
// it goes and what wakes.
void PrintBusiestThreads(const char* who, const std::vector<ThreadUse>& before, const std::vector<ThreadUse>& after,
                         double wall, double processMsPerS) {
  struct Used {
    double msPerS;
    double wakesPerS;
    std::string name;
    bool operator<(const Used& o) const { return msPerS < o.msPerS; }
  };
  std::vector<Used> used;
  double live = 0;
  for (const ThreadUse& a : after) {
    ThreadUse start;
    for (const ThreadUse& b : before) {
      if (b.name == a.name) start = b;
    }
    used.push_back({(a.cpuSeconds - start.cpuSeconds) * 1000.0 / wall, (double)(a.wakes - start.wakes) / wall, a.name});
    live += used.back().msPerS;
  }
  std::sort(used.rbegin(), used.rend());
  fprintf(stderr, "%s busiest threads (ms CPU per s, wakes per s):", who);
  for (size_t i = 0; i < used.size() && i < 6; ++i)
    fprintf(stderr, " [%s] %.3f, %.1f", used[i].name.c_str(), used[i].msPerS, used[i].wakesPerS);
  // Threads that ended during the reading count in the process only.
  fprintf(stderr, " [threads ended meanwhile] %.3f\n", processMsPerS - live);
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

// The stand-in devices the listed devices point at, served all run long
// (the tool talks to its listed devices once started).
kit::DevicePeer* ListedPeer() {
  static kit::DevicePeer* peer = [] {
    kit::DevicePeer* p = new kit::DevicePeer();
    benchkit::AddServedDevices(p);
    if (!p->Start()) fprintf(stderr, "tool_start_bench: stand-in devices: %s\n", p->Error().c_str());
    return p;
  }();
  return peer;
}

// Lists count devices (cameras and 16-channel recorders in turn) in the
// tool's data folder under dir, added by an engine in a child process as
// the tool's own adds would.
bool SeedListedDevices(const std::string& dir, int count) {
  const std::string data = dir + "/data/Korvat/Orvex Config Tool";
  for (const std::string& d : {dir + "/data", dir + "/data/Korvat", data}) mkdir(d.c_str(), 0700);
  kit::DevicePeer* peer = ListedPeer();
  return benchproc::MeasureInChild([&] {
           benchkit::Engine engine(100);
           if (!engine.Start(data)) return -1L;
           const long added = benchkit::AddListed(engine.Context(), *peer, kListedFirstId, count);
           engine.Stop();
           return added;
         }) == 0;
}

// One run of the tool up to its window: the processes to watch.
struct ToolRun {
  std::string dir;
  pid_t tool = -1;
  pid_t server = -1;
  std::vector<pid_t> hostTree;  // the browser host and its children
  std::string why;              // empty when the window showed
  int listed = 0;               // devices listed in its data folder before the start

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
  if (run->listed > 0 && !SeedListedDevices(run->dir, run->listed)) {
    run->why = "the listed devices could not be added to the data folder";
    return -1;
  }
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

// The tool's resident memory with 0, 1, 38 and 304 listed devices: its
// window up, its devices talked to, then idle a few seconds. The figure is
// the tool process alone (the browser host and the local server beside it
// do not change with the list).
void BM_ToolResidentWithListedDevices(benchmark::State& state) {
  if (!Ready(state)) return;
  for (auto _ : state) {
    ToolRun run;
    run.listed = (int)state.range(0);
    if (StartToWindow(&run) < 0) {
      EndRun(&run);
      state.SkipWithError(run.why.c_str());
      break;
    }
    auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(kListedSettleSeconds));
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    state.counters["tool_rss_MiB"] = ResidentMiB(run.tool);
    QuitToGone(&run);
    EndRun(&run);
  }
}
BENCHMARK(BM_ToolResidentWithListedDevices)->Arg(0)->Arg(1)->Arg(38)->Arg(IPC_LIST_DEVICE_LIMIT)->Iterations(1)
    ->Repetitions(kRuns / 2)->ReportAggregatesOnly(true)->ComputeStatistics("min", [](const std::vector<double>& v) {
      return *std::min_element(v.begin(), v.end());
    })->ComputeStatistics("max", [](const std::vector<double>& v) {
      return *std::max_element(v.begin(), v.end());
    })->UseManualTime()->Unit(benchmark::kMillisecond);

// Floor: the browser host stand-in alone, started to its window (found on
// the X server as the tool finds it) and its page loaded; then its memory
// and idle CPU.
//
// Its page is what the tool's window shows: the local web application in
// the start page's frame. The host loads it when its page link says so, so
// the floor has the two peers that load needs, each ready before the host
// starts and answering at once: a local server of its own (the stand-in,
// in a folder of the benchmark's, under whose certificate the host is
// started) and a page link that tells each page that connects to load the
// application. The tool has to do all of this too; what it does besides is
// its own cost.
struct FloorServer {
  std::string dir;
  pid_t pid = -1;
  int port = -1;
};

FloorServer* g_floorServer = nullptr;

// The floor's local server, started once (its certificate is made at its
// first start) and listening; null when it would not start.
const FloorServer* FloorServerUp() {
  if (g_floorServer != nullptr) return g_floorServer->pid > 0 ? g_floorServer : nullptr;
  g_floorServer = new FloorServer();
  FloorServer* f = g_floorServer;
  f->dir = MakeTemp();
  f->port = kit::FreeLoopbackPort();
  if (f->dir.empty() || f->port <= 0) return nullptr;
  std::string program = std::string(kToolDir) + "/server/orvex-local-server";
  std::string port = std::to_string(f->port), webapp = std::string(kToolDir) + "/server/webapp";
  std::string log = f->dir + "/server.out";
  pid_t pid = fork();
  if (pid == 0) {
    if (freopen(log.c_str(), "w", stdout) == nullptr || dup2(1, 2) < 0) _exit(126);
    execl(program.c_str(), "orvex-local-server", "--home", f->dir.c_str(), "--port", port.c_str(), "--webapp",
          webapp.c_str(), "--vms-id", kFloorVmsId, (char*)nullptr);
    _exit(127);
  }
  f->pid = pid;
  auto t0 = Clock::now();
  while (access((f->dir + "/app.pid").c_str(), R_OK) != 0) {  // written once it listens
    if (Gone(pid) || Clock::now() - t0 > std::chrono::milliseconds(kWindowWaitMs)) {
      kill(pid, SIGKILL);
      f->pid = -1;
      return nullptr;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return f;
}

void StopFloorServer() {
  if (g_floorServer == nullptr) return;
  if (g_floorServer->pid > 0) {
    kill(g_floorServer->pid, SIGTERM);
    waitpid(g_floorServer->pid, nullptr, 0);
  }
  RemoveTree(g_floorServer->dir);
  delete g_floorServer;
  g_floorServer = nullptr;
}

struct HostAlone {
  std::string dir;
  h5test::PageLinkListener link;
  h5test::HostProcess process;
  std::string why;
};

// The start page's state says the application in its frame is running.
bool AppReady(const std::string& control) {
  return h5test::Control(control, "state", 2000).find("\"appReady\":true") != std::string::npos;
}

// Up to its window on the X server and the application shown in its page
// (the start page's state on the host's control channel says so).
double StartHostAlone(HostAlone* h) {
  const FloorServer* server = FloorServerUp();
  if (server == nullptr) {
    h->why = "the floor's local server did not start";
    return -1;
  }
  h->dir = MakeTemp();
  if (h->link.Start() <= 0) {
    h->why = "the floor's page link did not listen";
    return -1;
  }
  h->link.SendOnConnect("{\"message\":\"loadUrl\", \"data\":{\"url\":\"https://127.0.0.1:" +
                        std::to_string(server->port) + "/index.html?language=en_US&vmsId=" + kFloorVmsId +
                        "\"}}");
  std::string host = std::string(kToolDir) + "/H5/webframehost";
  std::string control = h->dir + "/run/host.control";
  auto t0 = Clock::now();
  if (!h->process.Start(host,
                        {"DISPLAY=" + Display(), "XDG_RUNTIME_DIR=" + h->dir + "/run", "HOME=" + h->dir,
                         "WEBFRAMEHOST_CONTROL=" + control, "WEBFRAMEHOST_LINK_PORT=" + std::to_string(h->link.Port()),
                         "WEBFRAMEHOST_SERVER_CERT=" + server->dir + "/cert/server.crt"},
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
  // The application is asked for only once the page has connected.
  while (h->link.Connections() == 0 || !AppReady(control)) {
    if (late()) {
      h->why = "the browser host's page never showed the application";
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

void EndHostAlone(HostAlone* h) {
  h->process.Terminate(10000);
  h->link.Stop();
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
  StopFloorServer();
  delete g_x;
  return 0;
}
