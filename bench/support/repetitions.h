// Figures taken five times: GW_FIVE_TIMES on a benchmark shows min, median and max of the five
// runs, and MedianReporter keeps the medians under each benchmark's own name, less the
// repetition count ("Scan/1", "List/1000/manual_time"), for the ratios a program prints after
// its table.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace gw::bench {

inline double MinOf(const std::vector<double>& v) {
  return *std::min_element(v.begin(), v.end());
}
inline double MaxOf(const std::vector<double>& v) {
  return *std::max_element(v.begin(), v.end());
}

#define GW_FIVE_TIMES                              \
  Repetitions(5)                                   \
      ->DisplayAggregatesOnly(true)                \
      ->ComputeStatistics("min", gw::bench::MinOf) \
      ->ComputeStatistics("max", gw::bench::MaxOf)

class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median" && !r.error_occurred)
        medians_[withoutRepeats(r.run_name.str())] =
            r.real_accumulated_time / static_cast<double>(r.iterations);
  }
  // Seconds per iteration; 0 when the benchmark did not run or failed.
  double Median(const std::string& name) const {
    auto it = medians_.find(name);
    return it == medians_.end() ? 0 : it->second;
  }

 private:
  static std::string withoutRepeats(std::string name) {
    if (auto at = name.find("/repeats:"); at != std::string::npos) {
      const auto end = name.find('/', at + 1);
      name.erase(at, end == std::string::npos ? std::string::npos : end - at);
    }
    return name;
  }
  std::map<std::string, double> medians_;
};

// One line of the ratio table: the median of benchmark `a` over that of `b`.
struct MedianRatio {
  const char* what;
  const char* a;
  const char* b;
  double goal;  // 0: none
};

// The table of ratios after the benchmarks' own; a ratio over its goal is marked OVER, and one
// whose benchmarks did not both run is left out.
inline void PrintRatios(const MedianReporter& reporter, std::span<const MedianRatio> ratios) {
  std::printf("\n%-44s %8s %6s\n", "medians", "ratio", "goal");
  for (const MedianRatio& r : ratios) {
    const double a = reporter.Median(r.a), b = reporter.Median(r.b);
    if (a <= 0 || b <= 0) continue;
    std::printf("%-44s %8.2f %6.1f %s\n", r.what, a / b, r.goal,
                r.goal == 0 || a / b <= r.goal ? "" : "OVER");
  }
}

}  // namespace gw::bench
