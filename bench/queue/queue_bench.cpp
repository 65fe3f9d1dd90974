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
#include "support/ratio_reporter.h"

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

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  gw::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto printRatio = [&reporter](const char* a, const char* b, const char* meaning) {
    const double ratio = reporter.Ratio(reporter.SecondsPerItem(a), reporter.SecondsPerItem(b));
    if (ratio > 0) std::printf("%-24s / %-22s = %.2f per entry (%s)\n", a, b, ratio, meaning);
  };
  printRatio("AddSortedInOrder/1000", "QueueAppend/1000", "sorted add over append");
  printRatio("AddSortedInOrder/100000", "QueueAppend/100000", "the same at 100,000");
  printRatio("AddSortedRandom/10000", "AddSortedRandom/1000", "random order grows");
  benchmark::Shutdown();
  return 0;
}
