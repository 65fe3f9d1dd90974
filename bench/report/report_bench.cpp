// The report engine and the text-file driver against the C and C++ libraries, in one binary:
//   - 100 000 detail bands of 80 columns with three formatted fields (account "n_6", date
//     "d1", amount "n$12.2") and a FORMFEED footer every 59 lines, written to a file by the
//     engine, beside the same bytes made with snprintf and written with fwrite (checked equal);
//   - a 1 000 000-line file shaped like a report spool (80-column lines, a rule of box
//     characters in UTF-8 every page) read by the text-file driver, beside a bare std::getline
//     loop; warm (the file in the page cache) and cold (dropped from it before each run).
// Each figure is taken five times: min, median and max are shown, the ratios use medians.
// Everything is written in a temporary folder of its own, removed at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/data/datafile.h"
#include "platform/data/text_file.h"
#include "platform/error.h"
#include "platform/report/report.h"
#include "platform/text/date.h"
#include "platform/text/fields.h"
#include "platform/text/number.h"
#include "support/repetitions.h"

namespace {

using namespace gw;
namespace fs = std::filesystem;

constexpr int kBands = 100'000;
constexpr int kLines = 1'000'000;

const fs::path& folder() {
  static const fs::path dir = [] {
    std::string pattern = (fs::temp_directory_path() / "gwbench-report-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return fs::path(pattern);
  }();
  return dir;
}

// ---- The engine beside snprintf and fwrite.

using namespace layout;
constexpr LayoutItem kDetail[] = {
    NumberField(1, 1, 6, "n_6", VarType::Long),
    TextField(1, 9, 31, 31),
    NumberField(1, 41, 8, "d1", VarType::Long),
    Literal(1, 50, "Total:"),
    NumberField(1, 56, 12, "n$12.2", VarType::Decimal, 6, 2),
    Literal(1, 68, "  ok  *******"),
};
constexpr LayoutItem kFooter[] = {Control(1, 1, kFormFeed)};
constexpr LayoutBand kBands_[] = {{BandKind::Detail, kDetail}, {BandKind::PageFooter, kFooter}};
constexpr LayoutDesc kDesc{59,     80, CounterType::Short, CounterType::Byte, 64, kGenericPrinter,
                           kBands_};
constexpr auto kLayout = BuildReportLayout<kDesc>();

struct Row {
  std::int32_t account;
  std::string name;
  std::int32_t day;
  std::int64_t cents;
};

const std::vector<Row>& rows() {
  static const std::vector<Row> v = [] {
    std::mt19937 rng(11);
    const char* names[] = {"Miller Auto Body", "Jones, Patricia", "O'Brien Towing & Recovery",
                           "Smith", "Northside Fleet Services Inc."};
    std::vector<Row> out(kBands);
    const std::int32_t first = MakeDate(1, 1, 1995);
    for (int i = 0; i < kBands; ++i) {
      out[i] = {static_cast<std::int32_t>(rng() % 999999 + 1), names[rng() % 5],
                first + static_cast<std::int32_t>(rng() % 12000),
                static_cast<std::int64_t>(rng() % 5'000'000) - 100'000};
    }
    return out;
  }();
  return v;
}

// Day number to month, day and year, as the C side has it: days since 1 March of year 0.
void civil(std::int32_t day, int& y, int& m, int& d) {
  // Day 0 is 28 December 1800; 719468 days separate 0000-03-01 from 1970-01-01, and 1800-12-28
  // is 61730 days before 1970-01-01.
  long z = static_cast<long>(day) - 61730 + 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long doe = z - era * 146097;
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

void writeWithStdio(const fs::path& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  int line = 0;
  char buf[128];
  for (const Row& r : rows()) {
    int y, m, d;
    civil(r.day, y, m, d);
    const std::uint64_t mag = r.cents < 0 ? std::uint64_t(-r.cents) : std::uint64_t(r.cents);
    char amount[24];
    std::snprintf(amount, sizeof amount, "%s$%" PRIu64 ".%02" PRIu64, r.cents < 0 ? "-" : "",
                  mag / 100, mag % 100);
    int n = std::snprintf(buf, sizeof buf,
                          "%6" PRId32 "  %-31.31s %02d/%02d/%02d Total:%12s  ok  *******\n",
                          r.account, r.name.c_str(), m, d, y % 100, amount);
    std::fwrite(buf, 1, static_cast<std::size_t>(n), f);
    if (++line == 59) {
      std::fputc('\f', f);
      line = 0;
    }
  }
  if (line > 0) std::fputc('\f', f);
  std::fclose(f);
}

struct EngineRun {
  Short page{};
  Byte line{};
  Text<64> device{};
  Long account{};
  Text<31> name{};
  Long day{};
  Packed<6, 2> amount{};
  Report report;
};

bool writeWithEngine(const fs::path& path) {
  EngineRun e;
  e.device = path.string();
  if (!PrepareReport(e.report, kLayout).ok()) return false;
  if (!BindReport(e.report, &e.page, &e.line, e.device.bytes, {e.account, e.name, e.day, e.amount})
           .ok())
    return false;
  if (!OpenReport(e.report).ok()) return false;
  for (const Row& r : rows()) {
    e.account = r.account;
    e.name = r.name;
    e.day = r.day;
    StoreDecimal(e.amount, Number::FromUnits(r.cents, 2));
    if (!PrintBand(e.report, 1).ok()) return false;
  }
  return EndReport(e.report).ok();
}

void EngineBands(benchmark::State& state) {
  const fs::path out = folder() / "engine.txt";
  rows();
  for (auto _ : state)
    if (!writeWithEngine(out)) state.SkipWithError("the engine failed");
  state.SetItemsProcessed(state.iterations() * kBands);
}

void StdioBands(benchmark::State& state) {
  const fs::path out = folder() / "stdio.txt";
  rows();
  for (auto _ : state) writeWithStdio(out);
  state.SetItemsProcessed(state.iterations() * kBands);
}

// ---- The text-file driver beside std::getline.

const fs::path& spool() {
  static const fs::path path = [] {
    fs::path p = folder() / "spool.txt";
    std::ofstream out(p, std::ios::binary);
    const std::string rule = [] {
      std::string r;
      for (int i = 0; i < 79; ++i) r += "\xE2\x94\x80";
      return r;
    }();
    for (int i = 0; i < kLines; ++i) {
      if (i % 59 == 0) {
        out << "\f" << rule << "\n";
        continue;
      }
      char line[96];
      std::snprintf(line, sizeof line, "%6d  %-31s %02d/%02d/%02d Total:%12s  ok  *******\n", i,
                    "Miller Auto Body", i % 12 + 1, i % 28 + 1, i % 100, "$1234.56");
      out << line;
    }
    return p;
  }();
  return path;
}

// Outside the timing: the next read of the file comes from the disk.
void dropFromCache(benchmark::State& state, const fs::path& p) {
  state.PauseTiming();
  if (int fd = ::open(p.c_str(), O_RDONLY); fd >= 0) {
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
  }
  state.ResumeTiming();
}

void DriverRead(benchmark::State& state) {
  const bool cold = state.range(0) != 0;
  const fs::path& p = spool();
  std::string name = p.string();
  name.resize(std::max<std::size_t>(name.size(), 64), ' ');
  std::array<char, kTextRecordLength> record{};
  std::int64_t bytes = 0;
  for (auto _ : state) {
    if (cold) dropFromCache(state, p);
    TextFile file(TextFileDecl{name, record, {}});
    file.OpenFile(kOpenShared);
    file.SendDriverOption("QUICKSCAN=ON");
    file.SetFileStart();
    int lines = 0;
    for (;;) {
      file.NextRecord();
      if (ErrorCode() != 0) break;
      bytes += file.FileBytes();
      ++lines;
    }
    file.CloseFile();
    if (lines != kLines) state.SkipWithError("wrong line count");
  }
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations() * kLines);
}

void GetlineRead(benchmark::State& state) {
  const bool cold = state.range(0) != 0;
  const fs::path& p = spool();
  std::int64_t bytes = 0;
  for (auto _ : state) {
    if (cold) dropFromCache(state, p);
    std::ifstream in(p, std::ios::binary);
    int lines = 0;
    for (std::string line; std::getline(in, line);) {
      bytes += static_cast<std::int64_t>(line.size());
      ++lines;
    }
    if (lines != kLines) state.SkipWithError("wrong line count");
  }
  benchmark::DoNotOptimize(bytes);
  state.SetItemsProcessed(state.iterations() * kLines);
}

BENCHMARK(EngineBands)->Unit(benchmark::kMillisecond)->GW_FIVE_TIMES;
BENCHMARK(StdioBands)->Unit(benchmark::kMillisecond)->GW_FIVE_TIMES;
BENCHMARK(DriverRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->GW_FIVE_TIMES;
BENCHMARK(GetlineRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->GW_FIVE_TIMES;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Both sides must write the same bytes, or the comparison means nothing.
  if (!writeWithEngine(folder() / "engine.txt")) {
    std::fprintf(stderr, "the engine could not write its file\n");
    return 1;
  }
  writeWithStdio(folder() / "stdio.txt");
  if (slurp(folder() / "engine.txt") != slurp(folder() / "stdio.txt")) {
    std::fprintf(stderr, "the engine and snprintf wrote different text (see %s)\n",
                 folder().c_str());
    return 1;
  }
  gw::bench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const gw::bench::MedianRatio ratios[] = {
      {"100 000 bands: engine / snprintf+fwrite", "EngineBands", "StdioBands", 2.0},
      {"1 000 000 lines warm: driver / getline", "DriverRead/0", "GetlineRead/0", 2.0},
      {"1 000 000 lines cold: driver / getline", "DriverRead/1", "GetlineRead/1", 2.0},
  };
  gw::bench::PrintRatios(reporter, ratios);
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(folder(), ec);
  return 0;
}
