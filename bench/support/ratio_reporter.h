// The console table of every benchmark program, keeping each run's figures so that main can
// print the ratios after the table.
//
// What stays true: a run is named as the table shows it; Seconds and SecondsPerItem take that
// name or its start up to a '/', so "InvoicesList/1000" finds "InvoicesList/1000/manual_time".
// A run that failed, or was not kept, gives 0, and Ratio gives 0 when either side is 0.
#pragma once

#include <benchmark/benchmark.h>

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
      Figures& f = runs_[r.benchmark_name()];
      // Real or manual time, whatever the run's display unit.
      f.seconds = r.real_accumulated_time / static_cast<double>(r.iterations);
      const auto items = r.counters.find("items_per_second");
      if (items != r.counters.end() && items->second.value > 0)
        f.secondsPerItem = 1.0 / items->second.value;
    }
  }

  // Seconds per iteration of the run `name`.
  double Seconds(std::string_view name) const { return find(name).seconds; }
  // Seconds per item of a run that counts items (SetItemsProcessed).
  double SecondsPerItem(std::string_view name) const { return find(name).secondsPerItem; }

  static double Ratio(double a, double b) { return a > 0 && b > 0 ? a / b : 0; }

 private:
  struct Figures {
    double seconds = 0;
    double secondsPerItem = 0;
  };
  Figures find(std::string_view name) const {
    for (const auto& [shown, figures] : runs_) {
      const std::string_view s = shown;
      if (s == name || (s.size() > name.size() && s.starts_with(name) && s[name.size()] == '/'))
        return figures;
    }
    return {};
  }

  std::map<std::string, Figures> runs_;
};

}  // namespace gw::bench
