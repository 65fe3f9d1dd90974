// Memory queues: adding an invoices-list entry (a 60-byte line, a record pointer and a date
// sorted newest first) with QueueAddSorted when the entries arrive in order, as the list reads
// them, against plain QueueAppend, at 1,000 and at 100,000 entries. An in-order add is one
// comparison with the last entry, so its cost over an append must stay the same at both sizes
// (both cost more per entry at 100,000 only because the growing 7 MB are faulted in and
// copied). Entries in random order and QueueSort are shown for scale. Prints the ratios after
// the table.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/screen/queue.h"
#include "platform/text/fields.h"

namespace {

struct ListEntry {
  gw::Text<60> line;
  gw::Long pointer;
  gw::Long date;
};

constexpr gw::FieldDesc kEntryFields[] = {
    {"LINE", offsetof(ListEntry, line), gw::FieldType::Text, 60, 0},
    {"POINTER", offsetof(ListEntry, pointer), gw::FieldType::Long, 4, 0},
    {"DATE", offsetof(ListEntry, date), gw::FieldType::Long, 4, 0},
};

enum class Arrival { NewestFirst, Random };

std::vector<std::int32_t> dates(std::size_t n, Arrival arrival) {
  std::vector<std::int32_t> out(n);
  std::mt19937 rng(11);
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = arrival == Arrival::NewestFirst ? static_cast<std::int32_t>(800000 - i / 3)
                                             : static_cast<std::int32_t>(700000 + rng() % 100000);
  }
  return out;
}

void fill(benchmark::State& state, Arrival arrival, bool sorted) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::vector<std::int32_t> v = dates(n, arrival);
  ListEntry entry{};
  entry.line = "Order 1234  01/02/24  Customer name of some length";
  for (auto _ : state) {
    gw::MemoryQueue queue(entry, kEntryFields);
    for (std::size_t i = 0; i < n; ++i) {
      entry.pointer = static_cast<std::int32_t>(i);
      entry.date = v[i];
      if (sorted) {
        queue.QueueAddSorted({-3});
      } else {
        queue.QueueAppend();
      }
    }
    benchmark::DoNotOptimize(queue.QueueCount());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

void QueueAppend(benchmark::State& state) {
  fill(state, Arrival::NewestFirst, false);
}
void AddSortedInOrder(benchmark::State& state) {
  fill(state, Arrival::NewestFirst, true);
}
void AddSortedRandom(benchmark::State& state) {
  fill(state, Arrival::Random, true);
}

void SortByText(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  std::mt19937 rng(5);
  ListEntry entry{};
  for (auto _ : state) {
    state.PauseTiming();
    gw::MemoryQueue queue(entry, kEntryFields);
    for (std::size_t i = 0; i < n; ++i) {
      entry.line = std::to_string(rng());
      queue.QueueAppend();
    }
    state.ResumeTiming();
    queue.QueueSort();
    benchmark::DoNotOptimize(queue.Entry(0));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

BENCHMARK(QueueAppend)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(AddSortedInOrder)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(AddSortedRandom)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(SortByText)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Keeps each run's time per entry so the pairs can be compared after the table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration) continue;
      const auto it = r.counters.find("items_per_second");
      if (it != r.counters.end() && it->second.value > 0) {
        perEntry_[r.benchmark_name()] = 1.0 / it->second.value;
      }
    }
  }
  void printRatio(const std::string& a, const std::string& b, const char* meaning) const {
    auto x = perEntry_.find(a), y = perEntry_.find(b);
    if (x == perEntry_.end() || y == perEntry_.end()) return;
    std::printf("%-24s / %-22s = %.2f per entry (%s)\n", a.c_str(), b.c_str(),
                x->second / y->second, meaning);
  }

 private:
  std::map<std::string, double> perEntry_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatio("AddSortedInOrder/1000", "QueueAppend/1000", "sorted add over append");
  reporter.printRatio("AddSortedInOrder/100000", "QueueAppend/100000", "the same at 100,000");
  reporter.printRatio("AddSortedRandom/10000", "AddSortedRandom/1000", "random order grows");
  benchmark::Shutdown();
  return 0;
}
