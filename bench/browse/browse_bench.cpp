// The list engine in the headless screen over a file of 1,000 and one of 1,000,000 records,
// listed by a name key with repeats: from ListEngineInit to the first page drawn, PgDn, End
// (from the first page) and Home (from the last). The engine reads only the page it shows, so
// each must cost the same at both sizes (and stay well under 5 ms). Every run builds its files
// (in one transaction) in a temporary folder of its own; each figure is taken five times. Prints
// min, median and max and the ratios of the medians after the table.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/browse/list_engine.h"
#include "platform/data/datafile.h"
#include "platform/data/sqlite_station.h"
#include "platform/screen/headless_backend.h"
#include "platform/screen/screen.h"
#include "platform/text/strings.h"
#include "support/bench_folder.h"
#include "support/ratio_reporter.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Person {
  gw::Long NUMBER;
  gw::Text<20> NAME;
};

constexpr gw::FieldDesc kFields[] = {
    {"PER:NUMBER", 0, gw::FieldType::Long, 4, 0},
    {"PER:NAME", 4, gw::FieldType::Text, 20, 0},
};
constexpr std::uint16_t kByNumber[] = {0};
constexpr std::uint16_t kByName[] = {1};
constexpr gw::KeyDesc kKeys[] = {
    {"PER:NUMBERKEY", gw::kKeyStandard, kByNumber},
    {"PER:NAMEKEY", gw::kKeyStandard | gw::kKeyDuplicates | gw::kKeyNoCase, kByName},
};

Person PER{};
const gw::FileDecl PEOPLE{"PEOPLE",
                          sizeof(Person),
                          kFields,
                          kKeys,
                          {reinterpret_cast<unsigned char*>(&PER), sizeof(Person)}};

std::string nameOf(int i) {
  // Spread over the alphabet, with repeats.
  static const char* const kNames[] = {"Baker", "Carter", "Dunn",  "Ellis", "Foster", "Grant",
                                       "Hayes", "Irwin",  "Jones", "Kemp",  "Lloyd",  "Moss"};
  return std::string(kNames[(static_cast<unsigned>(i) * 7919u) % 12u]) + " " +
         std::to_string((static_cast<unsigned>(i) * 2654435761u) % 100000u);
}

// The folder of this run holding a file of `records` records, built the first time.
std::filesystem::path folderWith(int records) {
  static std::map<int, std::unique_ptr<gw::bench::BenchFolder>> folders;
  auto& made = folders[records];
  if (made) return made->path();
  made = std::make_unique<gw::bench::BenchFolder>("browse-" + std::to_string(records));
  const auto& folder = made->path();
  gw::SqliteStation builder(folder);
  builder.CreateFile(PEOPLE);
  builder.OpenFile(PEOPLE, gw::kOpenShared);
  std::fprintf(stderr, "building %d records in %s ...\n", records, folder.c_str());
  builder.BeginTransaction(2, {&PEOPLE});
  for (int i = 1; i <= records; ++i) {
    PER.NUMBER = i;
    gw::AssignString(PER.NAME, nameOf(i));
    builder.AddRecord(PEOPLE);
  }
  builder.CommitTransaction();
  builder.CloseFile(PEOPLE);
  return folder;
}

// One list over PEOPLE in a 15-row list box; the keys end with Esc.
void runList(gw::Station& station, const gw::KeyScript& keys, Clock::time_point& started) {
  using namespace gw::layout;
  static constexpr Element kElements[] = {
      ListBox{.row = 2, .column = 2, .rows = 15, .width = 40},
  };
  gw::HeadlessBackend backend;
  gw::ScreenSession session(backend);
  backend.Feed(keys + gw::key::Esc);
  gw::Text<40> line{};
  gw::MemoryQueue queue(line);
  gw::ScreenHandle screen = gw::CreateScreen({{.rows = 20, .columns = 50}, kElements});
  gw::BindScreen(screen, queue);
  gw::OpenScreen(screen);
  gw::DisplayFields();
  started = Clock::now();
  gw::ListEngine engine = gw::ListEngineInit(1, 0, {1, 1, 1, 0, 1, 0, 0});
  for (;;) {
    switch (gw::ListEngineStep(engine, queue, PEOPLE, kKeys[1], station)) {
      case gw::ListEvent::SeekFirst:
      case gw::ListEvent::SeekLast:
        station.SetKeyOrder(PEOPLE, kKeys[1]);
        break;
      case gw::ListEvent::FillLine:
        gw::AssignString(line, std::to_string(PER.NUMBER) + " " + gw::Clip(PER.NAME.view()));
        break;
      case gw::ListEvent::FieldCompleted:
        if (gw::LastKey() == gw::key::Esc) return;
        break;
      default:
        break;
    }
  }
}

enum class Action { Open, PageDown, End, Home };

void listAction(benchmark::State& state, Action action) {
  const int records = static_cast<int>(state.range(0));
  gw::SqliteStation station(folderWith(records));
  station.OpenFile(PEOPLE, gw::kOpenShared);
  for (auto _ : state) {
    Clock::time_point started, from, to;
    const auto mark = [](Clock::time_point& at) {
      return gw::Checkpoint([&at](gw::HeadlessBackend&) { at = Clock::now(); });
    };
    gw::KeyScript keys;
    switch (action) {
      case Action::Open:
        keys = mark(to);
        break;
      case Action::PageDown:
        keys = mark(from) + gw::key::PgDn + mark(to);
        break;
      case Action::End:
        keys = mark(from) + gw::key::End + mark(to);
        break;
      case Action::Home:
        keys = gw::KeyScript(gw::key::End) + mark(from) + gw::key::Home + mark(to);
        break;
    }
    runList(station, keys, started);
    if (action == Action::Open) from = started;
    state.SetIterationTime(std::chrono::duration<double>(to - from).count());
  }
  station.CloseFile(PEOPLE);
}

void Open(benchmark::State& state) {
  listAction(state, Action::Open);
}
void PageDown(benchmark::State& state) {
  listAction(state, Action::PageDown);
}
void End(benchmark::State& state) {
  listAction(state, Action::End);
}
void Home(benchmark::State& state) {
  listAction(state, Action::Home);
}

BENCHMARK(Open)
    ->Arg(1000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Repetitions(5)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(PageDown)
    ->Arg(1000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Repetitions(5)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(End)
    ->Arg(1000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Repetitions(5)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(Home)
    ->Arg(1000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Repetitions(5)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  gw::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  for (const std::string action : {"Open", "PageDown", "End", "Home"}) {
    for (const std::string size : {"/1000", "/1000000"})
      reporter.PrintFigures(action + size, action + size, 1e6);
  }
  for (const std::string action : {"Open", "PageDown", "End", "Home"}) {
    const double big = reporter.Seconds(action + "/1000000") * 1e6;
    const double small = reporter.Seconds(action + "/1000") * 1e6;
    if (big > 0 && small > 0)
      std::printf("%-8s 1,000,000 / 1,000 records = %.2f (%.0f us against %.0f us)\n",
                  action.c_str(), big / small, big, small);
  }
  benchmark::Shutdown();
  return 0;
}
