// Removal of an installation tree: 20,000 files in 200 folders deleted by
// the uninstaller's tree walk (status text per file, no link followed)
// beside `rm -rf` of an identical tree, made afresh for every run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/plat_process.h"
#include "uninstall/uninstall_safe_delete.h"

namespace {

// The summary line in main spells out 200 folders and 20000 files as text, so changing either
// constant means editing that text as well.
const int kFolders = 200;
const int kFilesPerFolder = 100;

// The static initialiser runs mkdtemp once, on the first call, and later calls return the same
// folder. Both trees lie under it, so removing it in main also clears up what a failed run left.
std::string Base() {
  static std::string dir = [] {
    char tmpl[] = "/tmp/uninstall-bench-XXXXXX";
    if (!mkdtemp(tmpl)) abort();
    return std::string(tmpl);
  }();
  return dir;
}

std::string MakeTree(const char* name) {
  std::string root = Base() + "/" + name;
  mkdir(root.c_str(), 0700);
  for (int d = 0; d < kFolders; ++d) {
    std::string folder = root + "/folder" + std::to_string(d);
    mkdir(folder.c_str(), 0700);
    for (int f = 0; f < kFilesPerFolder; ++f) {
      std::string file = folder + "/file" + std::to_string(f) + ".dll";
      int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      // A missing folder or a full disk ends the program here, so a timing never covers an
      // incomplete tree.
      if (fd < 0 || write(fd, "x", 1) != 1) abort();
      close(fd);
    }
  }
  return root;
}

void BM_UninstallTreeWalk(benchmark::State& state) {
  size_t statuses = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::string root = MakeTree("walk");
    state.ResumeTiming();
    int rc = UninstallDeleteFolderTree(root, [&](const std::string& s) { statuses += s.size(); });
    if (rc != UNINSTALL_DELETE_OK) state.SkipWithError("tree not removed");
  }
  benchmark::DoNotOptimize(statuses);
  state.SetItemsProcessed(state.iterations() * kFolders * kFilesPerFolder);
}
BENCHMARK(BM_UninstallTreeWalk)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_FloorRmRf(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    std::string root = MakeTree("rm");
    state.ResumeTiming();
    const char* args[] = {"-rf", root.c_str()};
    int pid = 0, code = -1, crashed = 0;
    // Starting the process and waiting for it are both on the clock, so this time covers more than
    // the deletion alone.
    if (PlatProcessSpawn("rm", args, 2, &pid) != 0 || PlatProcessWait(pid, -1, &code, &crashed) != 1 ||
        code != 0)
      state.SkipWithError("rm -rf failed");
  }
  state.SetItemsProcessed(state.iterations() * kFolders * kFilesPerFolder);
}
BENCHMARK(BM_FloorRmRf)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  struct Collect : benchmark::ConsoleReporter {
    double walkMs = 0, rmMs = 0;
    void ReportRuns(const std::vector<Run>& runs) override {
      ConsoleReporter::ReportRuns(runs);
      for (const Run& r : runs) {
        // Aggregate rows such as mean or median, which repetitions add, are left out; with several
        // repetitions the last one's time stays.
        if (r.run_type != Run::RT_Iteration) continue;
        const std::string name = r.benchmark_name();
        // The reported name carries suffixes, as in BM_UninstallTreeWalk/iterations:5/real_time,
        // so it is matched by its start. The time is per iteration, in the benchmark's unit, here
        // milliseconds.
        if (name.find("BM_UninstallTreeWalk") == 0) walkMs = r.GetAdjustedRealTime();
        if (name.find("BM_FloorRmRf") == 0) rmMs = r.GetAdjustedRealTime();
      }
    }
  } reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // A filter that leaves out one benchmark leaves its time at 0, and then no ratio is printed.
  if (reporter.walkMs > 0 && reporter.rmMs > 0)
    printf("20000 files in 200 folders: uninstaller %.2f ms, rm -rf %.2f ms, ratio %.2f\n",
           reporter.walkMs, reporter.rmMs, reporter.walkMs / reporter.rmMs);
  std::filesystem::remove_all(Base());
  benchmark::Shutdown();
  return 0;
}
