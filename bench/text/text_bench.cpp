// Pictures against the C library: formatting 1,000,000 amounts with "n$10.2" and dates with
// "d1", and reading the amounts back, beside snprintf (and strtod for reading) producing the
// same texts in the same binary. Prints the ratio of each pair after the table.
#include <benchmark/benchmark.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/text/date.h"
#include "platform/text/picture.h"
#include "support/ratio_reporter.h"

namespace {

// Each iteration of a benchmark handles this many values. The input lists have this length and
// SetItemsProcessed multiplies by it, so the two must stay in step.
constexpr int kCount = 1'000'000;

// Amounts in whole cents, built on the first call and then kept. The fixed seed gives the same
// values on every run.
const std::vector<std::int64_t>& amounts() {
  static const std::vector<std::int64_t> v = [] {
    std::mt19937_64 rng(42);
    // What n$10.2 can show: -$99999.99 to $999999.99, with more small amounts than large.
    std::vector<std::int64_t> out(kCount);
    for (auto& c : out) {
      // The exponent runs from 0 to 26, so the scale is a power of two from 1 to 67,108,864, each
      // about equally likely.
      const std::int64_t scale = std::int64_t{1} << (rng() % 27);
      // Taking off a tenth of the scale makes some amounts negative. At the largest scale the
      // range is -6,710,886 to 60,397,977 cents; below a scale of 10 the tenth is 0 and nothing
      // goes negative.
      c = static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(scale)) - scale / 10;
      if (c > 99999999) c = 99999999;
    }
    return out;
  }();
  return v;
}

const std::vector<std::int32_t>& days() {
  static const std::vector<std::int32_t> v = [] {
    std::mt19937 rng(7);
    std::vector<std::int32_t> out(kCount);
    const std::int32_t first = gw::MakeDate(1, 1, 1950), last = gw::MakeDate(12, 31, 2049);
    // The remainder stays below the span, so the last day itself is not drawn.
    for (auto& d : out) d = first + static_cast<std::int32_t>(rng() % std::uint32_t(last - first));
    return out;
  }();
  return v;
}

// Right-aligns the amount in 10 characters. The text must not be longer, or the offset 10 - n
// turns negative; "$603979.77" and "-$67108.86", the extremes of amounts(), just fill it.
std::string snprintfAmount(std::int64_t cents) {
  char tmp[32];
  const std::uint64_t mag = cents < 0 ? std::uint64_t(-cents) : std::uint64_t(cents);
  // The sign is printed separately because a quotient of 0 would lose it: -5 cents has magnitude 5
  // and gives "-$0.05", 6 characters that start at offset 4.
  const int n = std::snprintf(tmp, sizeof tmp, "%s$%" PRIu64 ".%02" PRIu64, cents < 0 ? "-" : "",
                              mag / 100, mag % 100);
  std::string out(10, ' ');
  std::memcpy(out.data() + 10 - n, tmp, static_cast<std::size_t>(n));
  return out;
}

// Both readers parse these same strings, so neither depends on the picture formatter's output.
const std::vector<std::string>& amountTexts() {
  static const std::vector<std::string> v = [] {
    std::vector<std::string> out;
    out.reserve(kCount);
    for (std::int64_t c : amounts()) out.push_back(snprintfAmount(c));
    return out;
  }();
  return v;
}

void FormatAmountGearwick(benchmark::State& state) {
  const auto& v = amounts();
  for (auto _ : state) {
    for (std::int64_t c : v) {
      std::string s = gw::FormatPicture(gw::Number::FromUnits(c, 2), "n$10.2");
      // Keeps the compiler from discarding a result that nothing else reads.
      benchmark::DoNotOptimize(s);
    }
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}

void FormatAmountSnprintf(benchmark::State& state) {
  const auto& v = amounts();
  for (auto _ : state) {
    for (std::int64_t c : v) {
      std::string s = snprintfAmount(c);
      benchmark::DoNotOptimize(s);
    }
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}

void FormatDateGearwick(benchmark::State& state) {
  const auto& v = days();
  for (auto _ : state) {
    for (std::int32_t d : v) {
      std::string s = gw::FormatLong(d, "d1");
      benchmark::DoNotOptimize(s);
    }
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}

void FormatDateSnprintf(benchmark::State& state) {
  const auto& v = days();
  for (auto _ : state) {
    for (std::int32_t d : v) {
      const gw::CivilDate c = gw::DateParts(d);  // the same conversion, then the C library
      char tmp[16];
      std::snprintf(tmp, sizeof tmp, "%02d/%02d/%02d", c.month, c.day, c.year % 100);
      // Two digits a part and two slashes make exactly 8 characters.
      std::string s(tmp, 8);
      benchmark::DoNotOptimize(s);
    }
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}

void ReadAmountGearwick(benchmark::State& state) {
  const auto& v = amountTexts();
  for (auto _ : state) {
    for (const std::string& s : v) {
      gw::Deformatted r = gw::DeformatNumber(s, "n$10.2");
      benchmark::DoNotOptimize(r);
    }
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}

// The C library's reader does less: no checks of commas, decimals or width, and a double.
void ReadAmountStrtod(benchmark::State& state) {
  const auto& v = amountTexts();
  for (auto _ : state) {
    for (const std::string& s : v) {
      const char* p = s.c_str();
      while (*p == ' ') ++p;
      bool negative = *p == '-';
      if (negative) ++p;
      // strtod does not accept a dollar sign, so the sign and the '$' are stepped over by hand, in
      // the order snprintfAmount writes them. "    -$0.05" leaves "0.05", negated afterwards.
      if (*p == '$') ++p;
      double d = std::strtod(p, nullptr);
      benchmark::DoNotOptimize(negative ? -d : d);
    }
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}

// main looks the results up by these function names as strings, so a renamed benchmark must be
// renamed there too.
BENCHMARK(FormatAmountGearwick)->Unit(benchmark::kMillisecond);
BENCHMARK(FormatAmountSnprintf)->Unit(benchmark::kMillisecond);
BENCHMARK(FormatDateGearwick)->Unit(benchmark::kMillisecond);
BENCHMARK(FormatDateSnprintf)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadAmountGearwick)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadAmountStrtod)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize has already removed the flags it knows, so whatever is left is an error.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // amountTexts() calls amounts(), so this line prepares all three lists.
  amountTexts(), days();  // build the inputs outside the timed runs
  gw::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const auto& [ours, theirs] : {std::pair{"FormatAmountGearwick", "FormatAmountSnprintf"},
                                     std::pair{"FormatDateGearwick", "FormatDateSnprintf"},
                                     std::pair{"ReadAmountGearwick", "ReadAmountStrtod"}}) {
    // Both sides do the same number of items per iteration, so times per iteration compare
    // directly: 60 ms against 120 ms gives 0.50. A pair with a side filtered out or failed gives 0
    // and is not printed.
    const double ratio = reporter.Ratio(reporter.Seconds(ours), reporter.Seconds(theirs));
    if (ratio > 0) std::printf("%-22s / %-22s = %.2f (below 1 is faster)\n", ours, theirs, ratio);
  }
  benchmark::Shutdown();
  return 0;
}
