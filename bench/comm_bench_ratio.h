// Reporter of the comm benchmarks: prints Google Benchmark's own lines and
// keeps one time per benchmark function (nanoseconds per iteration) for the
// "ours beside its floor" lines. With --benchmark_repetitions the median of
// the repetitions is kept; without, the time of the single run.
#pragma once
#include <benchmark/benchmark.h>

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
  // Nanoseconds per iteration of the benchmark function, 0 when it did not run.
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

}  // namespace commbench
