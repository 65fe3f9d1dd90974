// The console table of every benchmark program, keeping each run's figures so that main can
// print min, median and max and the ratios after the table.
//
// What stays true: a benchmark is named as the table shows its runs, less the repetition count
// ("DriverGet/repeats:5" is "DriverGet"); Seconds, Min, Max and SecondsPerItem take that name
// or its start up to a '/', so "InvoicesList/1000" finds "InvoicesList/1000/manual_time". Only
// the runs themselves are kept, one figure per repetition; the aggregates Google Benchmark adds
// under --benchmark_repetitions (mean, median, stddev, cv) are never read as a run. A
// benchmark that failed, or was not run, gives 0, and Ratio gives 0 when either side is 0.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace gw::bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred || r.iterations <= 0) continue;
      Figures& f = runs_[NameOf(r)];
      // Real or manual time, whatever the run's display unit.
      f.seconds.push_back(r.real_accumulated_time / static_cast<double>(r.iterations));
      const auto items = r.counters.find("items_per_second");
      if (items != r.counters.end() && items->second.value > 0)
        f.secondsPerItem.push_back(1.0 / items->second.value);
    }
  }

  // The name a run is kept under: as shown, without the repetition count.
  static std::string NameOf(const Run& r) {
    benchmark::BenchmarkName name = r.run_name;
    name.repetitions.clear();
    return name.str();
  }

  // Seconds per iteration of the benchmark `name`: the median of its repetitions.
  double Seconds(std::string_view name) const { return Median(find(name).seconds); }
  double Min(std::string_view name) const { return Lowest(find(name).seconds); }
  double Max(std::string_view name) const { return Highest(find(name).seconds); }
  // Seconds per item of a benchmark that counts items (SetItemsProcessed), median.
  double SecondsPerItem(std::string_view name) const { return Median(find(name).secondsPerItem); }

  static double Ratio(double a, double b) { return a > 0 && b > 0 ? a / b : 0; }

  // One line of min, median and max of `name`, in milliseconds or microseconds (`scale` 1e3
  // or 1e6), per item when `perItem`.
  void PrintFigures(std::string_view what, std::string_view name, double scale,
                    bool perItem = false) const {
    const std::vector<double>& s = perItem ? find(name).secondsPerItem : find(name).seconds;
    if (s.empty()) return;
    std::printf("%-48s min %9.3f  median %9.3f  max %9.3f %s (%zu runs)\n",
                std::string(what).c_str(), Lowest(s) * scale, Median(s) * scale,
                Highest(s) * scale, scale == 1e3 ? "ms" : "us", s.size());
  }

  static double Median(std::vector<double> s) {
    if (s.empty()) return 0;
    std::sort(s.begin(), s.end());
    const std::size_t n = s.size();
    return n % 2 ? s[n / 2] : (s[n / 2 - 1] + s[n / 2]) / 2;
  }
  static double Lowest(const std::vector<double>& s) {
    return s.empty() ? 0 : *std::min_element(s.begin(), s.end());
  }
  static double Highest(const std::vector<double>& s) {
    return s.empty() ? 0 : *std::max_element(s.begin(), s.end());
  }

 private:
  struct Figures {
    std::vector<double> seconds;
    std::vector<double> secondsPerItem;
  };
  const Figures& find(std::string_view name) const {
    static const Figures kNone;
    for (const auto& [shown, figures] : runs_) {
      const std::string_view s = shown;
      if (s == name || (s.size() > name.size() && s.starts_with(name) && s[name.size()] == '/'))
        return figures;
    }
    return kNone;
  }

  std::map<std::string, Figures> runs_;
};

}  // namespace gw::bench
