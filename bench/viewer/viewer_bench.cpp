// The text viewer loading a file of 1 000 000 lines of 80 characters, beside a bare
// std::getline loop over the same file in the same binary that keeps the lines as the viewer
// does (without trailing blanks, in one store), cold (the file's pages dropped from
// the cache first) and warm. Goals: the load within 3 times the loop, the first screen within
// 50 ms of the call, the peak memory of a load within 1.5 times the file's size plus a small
// constant.
//
// The viewer runs on the headless back end as a terminal would present it. The first screen is
// the moment the first page is presented (the viewer looks for keys then); the load ends when
// the viewer waits for the first key. Peak memory is the resident high-water mark of the
// process during the load, less what it held before (Linux: /proc/self/clear_refs).
//
// Everything happens in a temporary folder of its own, removed afterwards.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/records.h"
#include "platform/screen/headless_backend.h"
#include "platform/screen/screen.h"
#include "support/bench_folder.h"
#include "support/cold_and_warm.h"
#include "utilities/text_viewer.h"

namespace gw {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLines = 1000000;
constexpr int kWidth = 80;
constexpr int kRepetitions = 5;

struct Folder {
  bench::BenchFolder own{"viewer"};
  std::filesystem::path path = own.path();
  std::filesystem::path file;
  std::uintmax_t bytes = 0;
  Folder() {
    file = path / "LINES.TXT";
    std::ofstream out(file, std::ios::binary);
    std::string line(kWidth, ' ');
    for (int i = 1; i <= kLines; ++i) {
      std::snprintf(line.data(), line.size() + 1, "%08d the quick brown fox jumps over the lazy dog, line of a shop's report %8d", i, i);
      line.resize(kWidth, '.');
      out << line << '\n';
    }
    out.close();
    bytes = std::filesystem::file_size(file);
  }
};

Folder& folder() {
  static Folder f;
  return f;
}

long residentKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
  return 0;
}
void resetPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

std::map<std::string, std::vector<double>> gTimes;  // seconds of each iteration, by name
std::vector<double> gFirstScreen;
std::vector<double> gPeakBytes;

// The viewer as the preview runs it, without its large-file warning, which would wait for a key.
constexpr ViewerKind kNoWarning{0x7FFFFFFF, 0x07};

void Viewer(benchmark::State& state, bool cold) {
  Folder& f = folder();
  std::filesystem::current_path(f.path);
  HeadlessBackend backend;
  ScreenSession session(backend);
  TEXT_FILE_NAME = "LINES.TXT";
  for (auto _ : state) {
    if (cold) bench::DropFromCache(f.file);
    Clock::time_point start, first, loaded;
    backend.Feed(Checkpoint([&](HeadlessBackend&) { first = Clock::now(); }) + Pause() +
                 Checkpoint([&](HeadlessBackend&) { loaded = Clock::now(); }) + key::Alt('X'));
    const long before = residentKiB("VmRSS:");
    resetPeak();
    start = Clock::now();
    RunTextViewer(kNoWarning);
    const long peak = residentKiB("VmHWM:");
    const double seconds = std::chrono::duration<double>(loaded - start).count();
    state.SetIterationTime(seconds);
    gTimes[cold ? "viewer cold" : "viewer warm"].push_back(seconds);
    gFirstScreen.push_back(std::chrono::duration<double>(first - start).count());
    gPeakBytes.push_back(static_cast<double>(peak - before) * 1024);
  }
}

void Getline(benchmark::State& state, bool cold) {
  Folder& f = folder();
  for (auto _ : state) {
    if (cold) bench::DropFromCache(f.file);
    const auto start = Clock::now();
    std::ifstream in(f.file);
    std::string line;
    // Kept as the viewer keeps them: each line without its trailing blanks, one after another
    // in one store, with where each ends.
    std::string text;
    std::vector<std::uint32_t> ends;
    while (std::getline(in, line)) {
      const std::size_t used = line.find_last_not_of(' ') + 1;
      text.append(line, 0, used);
      ends.push_back(static_cast<std::uint32_t>(text.size()));
    }
    benchmark::DoNotOptimize(text.data());
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    gTimes[cold ? "getline cold" : "getline warm"].push_back(seconds);
    if (ends.size() != static_cast<std::size_t>(kLines) ||
        text.size() != static_cast<std::size_t>(kLines) * kWidth)
      state.SkipWithError("the loop lost lines");
  }
}

void BM_ViewerLoadWarm(benchmark::State& s) { Viewer(s, false); }
void BM_ViewerLoadCold(benchmark::State& s) { Viewer(s, true); }
void BM_GetlineWarm(benchmark::State& s) { Getline(s, false); }
void BM_GetlineCold(benchmark::State& s) { Getline(s, true); }
BENCHMARK(BM_GetlineCold)->UseManualTime()->Iterations(1)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewerLoadCold)->UseManualTime()->Iterations(1)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetlineWarm)->UseManualTime()->Iterations(1)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewerLoadWarm)->UseManualTime()->Iterations(1)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond);

struct Spread {
  double min, median, max;
};
Spread spread(std::vector<double> v) {
  if (v.empty()) return {0, 0, 0};
  std::sort(v.begin(), v.end());
  return {v.front(), v[v.size() / 2], v.back()};
}
void print(const char* what, const std::vector<double>& v, double scale, const char* unit) {
  const Spread s = spread(v);
  std::printf("  %-34s min %9.2f  median %9.2f  max %9.2f %s\n", what, s.min * scale,
              s.median * scale, s.max * scale, unit);
}

}  // namespace
}  // namespace gw

int main(int argc, char** argv) {
  using namespace gw;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const double mib = 1.0 / (1 << 20);
  std::printf("\nThe viewer and a bare std::getline loop over %d lines of %d characters (%.1f MiB):\n",
              kLines, kWidth, static_cast<double>(folder().bytes) * mib);
  for (const char* kind : {"cold", "warm"}) {
    const auto& viewer = gTimes[std::string("viewer ") + kind];
    const auto& loop = gTimes[std::string("getline ") + kind];
    std::printf(" %s:\n", kind);
    print("viewer load", viewer, 1000, "ms");
    print("std::getline loop", loop, 1000, "ms");
    const Spread a = spread(viewer), b = spread(loop);
    std::printf("  %-34s %.2f (goal: at most 3)\n", "ratio of the medians", b.median > 0 ? a.median / b.median : 0);
  }
  print("first screen after the call", gFirstScreen, 1000, "ms (goal: at most 50)");
  print("peak memory of a load", gPeakBytes, mib, "MiB");
  const Spread p = spread(gPeakBytes);
  std::printf("  %-34s %.2f (goal: at most 1.5 plus a small constant)\n", "peak / file size",
              p.median / static_cast<double>(folder().bytes));
  return 0;
}
