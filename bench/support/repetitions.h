// Figures taken five times: GW_FIVE_TIMES on a benchmark shows min, median and max of the five
// runs, and MedianReporter keeps the medians under each benchmark's own name, less the
// repetition count ("Scan/1", "List/1000/manual_time"), for the ratios a program prints after
// its table.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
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

}  // namespace gw::bench
