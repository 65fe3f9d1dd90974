// The Customers list and the Customer lookup on the headless back end, with the screen
// presented at every wait as a terminal would be: opening to the first page over 1 000 and
// 1 000 000 customers, warm and with the file's pages dropped from the cache (cold), and the
// Products list's over 1 000 and 32 000 products (the most item numbers there are); one PgDn
// deep in the list, and the lookup's opening, PgDn and direct hit on an account number typed
// in a calling form, over 1 000 000 customers. Each is timed from the key (or the call) to the
// screen waiting for the next key. Goal: under 5 ms each, warm and cold.
//
// Every run builds its files in a temporary folder of its own and removes it at the end; each
// figure is taken five times (min, median and max after the table).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "core/open_data_file.h"
#include "core/records.h"
#include "lists/customer_lookup.h"
#include "lists/customers_list.h"
#include "platform/data/datafile.h"
#include "platform/data/sqlite_station.h"
#include "platform/error.h"
#include "platform/screen/headless_backend.h"
#include "platform/screen/screen.h"
#include "platform/text/number.h"
#include "platform/text/strings.h"
#include "procedures.h"
#include "support/bench_folder.h"
#include "support/ratio_reporter.h"

namespace gw {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int32_t kCustomers = 1000000;
constexpr std::int32_t kExisting = 54321;
constexpr std::int32_t kMostProducts = 32000;
constexpr int kProductsLastRow = 19;  // of the screen: the list box's fourteenth line
constexpr int kRepetitions = 5;
// A key's stretch is short beside the list's opening and closing around it: a fixed number of
// iterations keeps the run to seconds.
constexpr int kKeyIterations = 500;

void buildCustomers(const std::filesystem::path& folder, std::int32_t customers) {
  std::fprintf(stderr, "building %d customers in %s ...\n", customers, folder.c_str());
  SqliteStation station(folder);
  CustomerRecord record{};
  const FileDecl decl = WithBuffer(CUSTOMER, BytesOf(record));
  station.CreateFile(decl);
  station.OpenFile(decl, kOpenShared);
  std::mt19937 random(11);
  station.BeginTransaction(5, {&decl});
  for (std::int32_t i = 1; i <= customers; ++i) {
    ClearVariable(decl.buffer, decl.fields, ClearMode::Blank);
    record.ACCOUNTNUMBER = i;
    // Names in an order of their own, many of them shared.
    char name[32];
    std::snprintf(name, sizeof name, "%c%c Motors %u", 'A' + static_cast<int>(random() % 26),
                  'a' + static_cast<int>(random() % 26), static_cast<unsigned>(random() % 4000));
    AssignString(record.NAME, name);
    AssignString(record.ADDRESS1, "12 Elm St");
    AssignString(record.CITY, "Springfield");
    AssignString(record.STATE, "IL");
    StoreDecimal(record.ZIP, Number(62704));
    StoreDecimal(record.PHONEAREA, Number(217));
    StoreDecimal(record.PHONENUMBER, Number(5550000 + i % 10000));
    AssignString(record.LASTNAME, "Smith");
    station.AddRecord(decl);
  }
  station.CommitTransaction();
  if (station.ErrorCode() != 0) std::fprintf(stderr, "building the customers failed\n");
  station.CloseFile(decl);
}

// The folder of this run with `customers` customers, built at first use.
const bench::BenchFolder& folderWith(std::int32_t customers) {
  static std::map<std::int32_t, std::unique_ptr<bench::BenchFolder>> folders;
  auto& f = folders[customers];
  if (!f) {
    f = std::make_unique<bench::BenchFolder>("lists-" + std::to_string(customers));
    buildCustomers(f->path(), customers);
  }
  return *f;
}

// Parts and labour items: the item number is a Short, so a shop has at most 32 767 of them.
void buildProducts(const std::filesystem::path& folder, std::int32_t products) {
  std::fprintf(stderr, "building %d products in %s ...\n", products, folder.c_str());
  SqliteStation station(folder);
  ProductRecord record{};
  const FileDecl decl = WithBuffer(PRODUCT, BytesOf(record));
  station.CreateFile(decl);
  station.OpenFile(decl, kOpenShared);
  std::mt19937 random(13);
  static const char* const kKinds[] = {"Brake pad", "Oil filter", "Spark plug", "Wiper blade",
                                       "Labour hour", "Gasket", "Belt", "Bulb"};
  station.BeginTransaction(5, {&decl});
  for (std::int32_t i = 1; i <= products; ++i) {
    ClearVariable(decl.buffer, decl.fields, ClearMode::Blank);
    record.ITEMNUMBER = static_cast<std::int16_t>(i);
    char description[32];
    std::snprintf(description, sizeof description, "%s %u", kKinds[random() % 8],
                  static_cast<unsigned>(random() % 10000));
    AssignString(record.DESCRIPTION, description);
    StoreDecimal(record.UNITPRICE, Number::FromUnits(static_cast<std::int64_t>(random() % 99999), 2));
    StoreDecimal(record.ONHAND, Number(static_cast<std::int64_t>(random() % 500)));
    StoreDecimal(record.TAX, Number::FromUnits(725, 2));
    AssignString(record.COMPANY, "Midwest Parts Supply");
    AssignString(record.CITY, "Springfield");
    AssignString(record.STATE, "IL");
    station.AddRecord(decl);
  }
  station.CommitTransaction();
  if (station.ErrorCode() != 0) std::fprintf(stderr, "building the products failed\n");
  station.CloseFile(decl);
}

const bench::BenchFolder& productsFolderWith(std::int32_t products) {
  static std::map<std::int32_t, std::unique_ptr<bench::BenchFolder>> folders;
  auto& f = folders[products];
  if (!f) {
    f = std::make_unique<bench::BenchFolder>("products-" + std::to_string(products));
    buildProducts(f->path(), products);
  }
  return *f;
}

// The program's station and a headless screen on one of the run's folders.
struct Env {
  const bench::BenchFolder& folder;
  std::unique_ptr<Station> station;
  std::unique_ptr<ProgramStationOverride> use;
  HeadlessBackend backend;
  std::unique_ptr<ScreenSession> session;

  explicit Env(const bench::BenchFolder& f) : folder(f) {
    station = std::make_unique<SqliteStation>(folder.path());
    use = std::make_unique<ProgramStationOverride>(*station);
    session = std::make_unique<ScreenSession>(backend);
    ClearGlobals();
  }
};

// One folder at a time is the program's.
Env& envOn(const bench::BenchFolder& folder) {
  static std::unique_ptr<Env> e;
  if (!e || &e->folder != &folder) {
    e.reset();
    e = std::make_unique<Env>(folder);
  }
  return *e;
}
Env& env(std::int32_t customers = kCustomers) {
  return envOn(folderWith(customers));
}

// Times the stretch between two checkpoints of a key script.
struct Stopwatch {
  Clock::time_point from, to;
  KeyScript Start() {
    return Checkpoint([this](HeadlessBackend&) { from = Clock::now(); });
  }
  KeyScript Stop() {
    return Checkpoint([this](HeadlessBackend&) { to = Clock::now(); });
  }
  double Seconds() const { return std::chrono::duration<double>(to - from).count(); }
};

// The calling form of a lookup: an account number field whose completion calls it.
void CallingForm() {
  static constexpr layout::Element kElements[] = {
      layout::Entry{.row = 2, .column = 2, .bound = layout::BoundLong(), .picture = "n_7"},
      layout::Entry{.row = 3, .column = 2, .bound = layout::BoundText(10), .picture = "s10"},
  };
  Long number{};
  number = 0;
  Text<10> next{};
  ClearVariable(next);
  ScreenHandle form = CreateScreen({{.rows = 4, .columns = 12}, kElements});
  BindScreen(form, number, next);
  OpenedFile customers(CUSTOMER);
  OpenedFile orders(ORDERS);
  OpenScreen(form);
  DisplayFields();
  for (;;) {
    AcceptEvent();
    if (LastKey() == key::Esc) return;
    if (CurrentField() == 1) CustomerLookup();
  }
}

void customersListOpen(benchmark::State& state, bool cold) {
  Env& e = env(static_cast<std::int32_t>(state.range(0)));
  Stopwatch watch;
  for (auto _ : state) {
    if (cold && !bench::DropCache(e.folder.path())) {
      state.SkipWithError("this file system keeps the files cached");
      break;
    }
    e.backend.Feed(watch.Stop() + key::Esc);
    watch.from = Clock::now();
    CustomersList();
    state.SetIterationTime(watch.Seconds());
  }
}
void BM_CustomersListOpen(benchmark::State& state) {
  customersListOpen(state, false);
}
void BM_CustomersListOpenCold(benchmark::State& state) {
  customersListOpen(state, true);
}
BENCHMARK(BM_CustomersListOpen)
    ->Arg(1000)
    ->Arg(kCustomers)
    ->UseManualTime()
    ->Repetitions(kRepetitions)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomersListOpenCold)
    ->Arg(1000)
    ->Arg(kCustomers)
    ->UseManualTime()
    ->Iterations(10)
    ->Repetitions(kRepetitions)
    ->Unit(benchmark::kMillisecond);

void productsListOpen(benchmark::State& state, bool cold) {
  Env& e = envOn(productsFolderWith(static_cast<std::int32_t>(state.range(0))));
  Stopwatch watch;
  for (auto _ : state) {
    if (cold && !bench::DropCache(e.folder.path())) {
      state.SkipWithError("this file system keeps the files cached");
      break;
    }
    std::string lastLine;
    e.backend.Feed(watch.Stop() + Checkpoint([&](HeadlessBackend& b) {
                     lastLine = b.Row(kProductsLastRow);
                   }) +
                   key::Esc);
    watch.from = Clock::now();
    ProductsList();
    state.SetIterationTime(watch.Seconds());
    if (lastLine.find("\u2502") == std::string::npos) {  // the bar between its columns
      state.SkipWithError("the first screen shown was not the whole first screenful");
      break;
    }
  }
}
void BM_ProductsListOpen(benchmark::State& state) {
  productsListOpen(state, false);
}
void BM_ProductsListOpenCold(benchmark::State& state) {
  productsListOpen(state, true);
}
BENCHMARK(BM_ProductsListOpen)
    ->Arg(1000)
    ->Arg(kMostProducts)
    ->UseManualTime()
    ->Repetitions(kRepetitions)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProductsListOpenCold)
    ->Arg(1000)
    ->Arg(kMostProducts)
    ->UseManualTime()
    ->Iterations(10)
    ->Repetitions(kRepetitions)
    ->Unit(benchmark::kMillisecond);

void BM_CustomersListPgDn(benchmark::State& state) {
  Env& e = env();
  Stopwatch watch;
  for (auto _ : state) {
    // Past the lines loaded with the first page, so the PgDn reads a page of its own.
    e.backend.Feed(KeyScript(key::PgDn) + key::PgDn + key::PgDn + watch.Start() + key::PgDn +
                   watch.Stop() + key::Esc);
    CustomersList();
    state.SetIterationTime(watch.Seconds());
  }
}
BENCHMARK(BM_CustomersListPgDn)
    ->UseManualTime()
    ->Iterations(kKeyIterations)
    ->Repetitions(kRepetitions)
    ->Unit(benchmark::kMillisecond);

void BM_CustomerLookupOpen(benchmark::State& state) {
  Env& e = env();
  Stopwatch watch;
  for (auto _ : state) {
    // No such account (the file holds 1 to 1 000 000): the list opens at the name in the buffer.
    AssignString(CUS.NAME, "Mm Motors");
    e.backend.Feed(Keys("9999999") + watch.Start() + key::Enter + watch.Stop() + key::Esc +
                   key::Esc);
    CallingForm();
    state.SetIterationTime(watch.Seconds());
  }
}
BENCHMARK(BM_CustomerLookupOpen)
    ->UseManualTime()
    ->Iterations(kKeyIterations)
    ->Repetitions(kRepetitions)
    ->Unit(benchmark::kMillisecond);

void BM_CustomerLookupPgDn(benchmark::State& state) {
  Env& e = env();
  Stopwatch watch;
  for (auto _ : state) {
    AssignString(CUS.NAME, "Mm Motors");
    e.backend.Feed(Keys("9999999") + key::Enter + key::PgDn + key::PgDn + key::PgDn + watch.Start() +
                   key::PgDn + watch.Stop() + key::Esc + key::Esc);
    CallingForm();
    state.SetIterationTime(watch.Seconds());
  }
}
BENCHMARK(BM_CustomerLookupPgDn)
    ->UseManualTime()
    ->Iterations(kKeyIterations)
    ->Repetitions(kRepetitions)
    ->Unit(benchmark::kMillisecond);

void BM_CustomerLookupDirectHit(benchmark::State& state) {
  Env& e = env();
  Stopwatch watch;
  for (auto _ : state) {
    e.backend.Feed(Keys(std::to_string(kExisting)) + watch.Start() + key::Enter + watch.Stop() +
                   key::Esc);
    CallingForm();
    if (CUS.ACCOUNTNUMBER != kExisting) state.SkipWithError("the direct hit missed");
    state.SetIterationTime(watch.Seconds());
  }
}
BENCHMARK(BM_CustomerLookupDirectHit)
    ->UseManualTime()
    ->Iterations(kKeyIterations)
    ->Repetitions(kRepetitions)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace gw

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  gw::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\ngoal under 5 ms each\n");
  for (const char* name :
       {"BM_CustomersListOpen/1000", "BM_CustomersListOpen/1000000",
        "BM_CustomersListOpenCold/1000", "BM_CustomersListOpenCold/1000000",
        "BM_ProductsListOpen/1000", "BM_ProductsListOpen/32000", "BM_ProductsListOpenCold/1000",
        "BM_ProductsListOpenCold/32000",
        "BM_CustomersListPgDn", "BM_CustomerLookupOpen", "BM_CustomerLookupPgDn",
        "BM_CustomerLookupDirectHit"})
    reporter.PrintFigures(name, name, 1e3);
  benchmark::Shutdown();
  return 0;
}
