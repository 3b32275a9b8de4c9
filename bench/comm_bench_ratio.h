// Reporter of the benchmarks that print ours beside a floor (the comm core,
// the NVRAM store, the record queue): prints Google Benchmark's own lines and
// keeps one time per benchmark function (per iteration, in the benchmark's
// unit) for the "ours beside its floor" lines. With --benchmark_repetitions
// the median of the repetitions is kept; without, the time of the single run.
#pragma once
#include <benchmark/benchmark.h>

#include <stdio.h>

#include <map>
#include <string>
#include <vector>

namespace commbench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      const std::string& name = r.run_name.function_name;
      if (r.run_type == Run::RT_Aggregate) {
        if (r.aggregate_name == "median") median_[name] = r.GetAdjustedRealTime();
      } else {
        single_[name] = r.GetAdjustedRealTime();
      }
    }
  }
  // Time per iteration of the benchmark function in its unit, 0 when it did
  // not run.
  double Ns(const std::string& function) const {
    auto m = median_.find(function);
    if (m != median_.end()) return m->second;
    auto s = single_.find(function);
    return s != single_.end() ? s->second : 0.0;
  }
  static double Ratio(double ours, double floor) { return floor > 0 ? ours / floor : 0.0; }

 private:
  std::map<std::string, double> median_;
  std::map<std::string, double> single_;
};

// One "ours beside its floor" line: a title and the two benchmark functions.
struct RatioLine {
  const char* title;
  const char* ours;
  const char* floor;
};

// Prints a table of the lines whose both sides ran: the title, the two
// times in unit and the ratio.
inline void PrintRatioLines(const RatioReporter& reporter, const std::vector<RatioLine>& lines, const char* unit) {
  std::string ours = std::string("ours ") + unit, floor = std::string("floor ") + unit;
  printf("\n%-36s %12s %12s %7s\n", "case", ours.c_str(), floor.c_str(), "ratio");
  for (const RatioLine& l : lines) {
    double a = reporter.Ns(l.ours), b = reporter.Ns(l.floor);
    if (a <= 0 || b <= 0) continue;
    printf("%-36s %12.2f %12.2f %7.2f\n", l.title, a, b, RatioReporter::Ratio(a, b));
  }
}

}  // namespace commbench
