// The Invoices list on the headless screen: the time from the call until its first screenful
// has been presented, over 1 000 and 1 000 000 orders, warm and with the files' pages dropped
// from the cache (cold); the time until the whole list has loaded over 1 000 and 100 000
// orders, beside one SQLite query over the same files that reads the orders newest first
// joined with their customers' names; the heap the list holds once loaded, per order; the
// refresh after a form call over 1 000 000 orders (an add, a change and a delete here, each
// with another station's add meanwhile), from the form's return until the list waits for the
// next key with its highlight placed, checked against a fresh reading's first screenful; and
// the process's resident memory per order with the list loaded, after the first load and
// after the tenth.
// Data shaped like a shop's: a customer for every four orders, each order's customer drawn at
// random, so the list's name cache hits as often as it would in a shop. Every run builds its
// files in a temporary folder of its own; each figure is taken five times (min, median, max
// after the table, ratios of medians).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "core/records.h"
#include "lists/invoices_list.h"
#include "platform/data/datafile.h"
#include "platform/data/sqlite_station.h"
#include "platform/screen/headless_backend.h"
#include "platform/screen/screen.h"
#include "platform/text/date.h"
#include "platform/text/strings.h"
#include "procedures.h"
#include "support/bench_folder.h"
#include "support/cold_and_warm.h"
#include "support/ratio_reporter.h"

// Heap bytes in use through operator new, so the list's own memory can be told apart. SQLite
// allocates with malloc and is not counted.
namespace {
std::size_t gHeapInUse = 0;
}  // namespace

// gcc 12 inlines these into the standard containers and then takes the free below for a
// mismatch with the operator new the container called (it is this one, over malloc).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (!p) throw std::bad_alloc();
  gHeapInUse += malloc_usable_size(p);
  return p;
}
void operator delete(void* p) noexcept {
  if (!p) return;
  gHeapInUse -= malloc_usable_size(p);
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  operator delete(p);
}
#pragma GCC diagnostic pop

namespace {

using Clock = std::chrono::steady_clock;
using gw::bench::MedianOf;

constexpr int kOrdersPerCustomer = 4;
constexpr int kOrdersPerDay = 40;
constexpr int kRepetitions = 5;
constexpr int kListRows = 16;
constexpr int kLastOrderRow = 20;  // of the screen; the heading is on row 4

std::string customerName(int account) {
  static const char* const kNames[] = {"Baker Auto",  "Adams Garage", "Carter Body Shop",
                                       "Dunn Motors", "Ellis Repair", "Foster Tires"};
  return std::string(kNames[account % 6]) + " " + std::to_string(account);
}

// The folders of this run, one per number of orders, built at first use and removed at exit.
std::filesystem::path folderWith(int orders) {
  static std::map<int, std::unique_ptr<gw::bench::BenchFolder>> folders;
  auto& made = folders[orders];
  if (made) return made->path();
  made = std::make_unique<gw::bench::BenchFolder>("orders-" + std::to_string(orders));
  const auto& folder = made->path();
  const int customers = std::max(1, orders / kOrdersPerCustomer);
  std::fprintf(stderr, "building %d orders of %d customers in %s ...\n", orders, customers,
               folder.c_str());
  gw::SqliteStation builder(folder);
  builder.CreateFile(gw::CUSTOMER);
  builder.OpenFile(gw::CUSTOMER, gw::kOpenShared);
  builder.BeginTransaction(2, {&gw::CUSTOMER});
  for (int a = 1; a <= customers; ++a) {
    gw::ClearVariable(gw::BytesOf(gw::CUS), gw::CUSTOMER.fields, gw::ClearMode::Blank);
    gw::CUS.ACCOUNTNUMBER = a;
    gw::AssignString(gw::CUS.NAME, customerName(a));
    builder.AddRecord(gw::CUSTOMER);
  }
  builder.CommitTransaction();
  builder.CloseFile(gw::CUSTOMER);
  builder.CreateFile(gw::ORDERS);
  builder.OpenFile(gw::ORDERS, gw::kOpenShared);
  builder.BeginTransaction(2, {&gw::ORDERS});
  std::mt19937 random(5);
  const std::int32_t firstDay = gw::MakeDate(1, 2, 2020);
  for (int n = 1; n <= orders; ++n) {
    gw::ClearVariable(gw::BytesOf(gw::ORD), gw::ORDERS.fields, gw::ClearMode::Blank);
    gw::ORD.ORDERNUMBER = n;
    gw::ORD.ACCOUNTNUMBER =
        1 + static_cast<std::int32_t>(random() % static_cast<unsigned>(customers));
    gw::ORD.ORDERDATE = firstDay + n / kOrdersPerDay;
    builder.AddRecord(gw::ORDERS);
  }
  builder.CommitTransaction();
  if (builder.ErrorCode() != 0) std::fprintf(stderr, "building failed: %d\n", builder.ErrorCode());
  builder.CloseFile(gw::ORDERS);
  return folder;
}

std::map<int, double> gBytesPerOrder;
std::map<int, double> gResidentPerOrder;

// From the call until the first screenful (the heading and 16 orders, presented at the first
// look for a key) has been presented, checked by the number on its last line; cold: with the
// files' pages dropped before each call.
void firstScreen(benchmark::State& state, bool cold) {
  const int orders = static_cast<int>(state.range(0));
  const auto folder = folderWith(orders);
  gw::SqliteStation station(folder);
  gw::ProgramStationOverride program(station);
  for (auto _ : state) {
    if (cold && !gw::bench::DropCache(folder)) {
      state.SkipWithError("this file system keeps the files cached");
      break;
    }
    gw::HeadlessBackend backend;
    gw::ScreenSession session(backend);
    Clock::time_point started, first;
    std::string lastLine;
    backend.Feed(gw::Checkpoint([&](gw::HeadlessBackend& b) {
                   first = Clock::now();
                   lastLine = b.Row(kLastOrderRow);
                 }) +
                 gw::key::Esc);
    started = Clock::now();
    gw::InvoicesList();
    state.SetIterationTime(std::chrono::duration<double>(first - started).count());
    if (lastLine.find(std::to_string(orders - kListRows + 1)) == std::string::npos) {
      state.SkipWithError("the first screen shown was not the whole first screenful");
      break;
    }
  }
}
void FirstScreen(benchmark::State& state) {
  firstScreen(state, false);
}
void FirstScreenCold(benchmark::State& state) {
  firstScreen(state, true);
}

std::size_t residentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::size_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// From the call until the loading ends (the list waits for a key).
void InvoicesList(benchmark::State& state) {
  const int orders = static_cast<int>(state.range(0));
  const auto folder = folderWith(orders);
  gw::SqliteStation station(folder);
  gw::ProgramStationOverride program(station);
  double bytesPerOrder = 0;
  double residentPerOrder = 0;
  for (auto _ : state) {
    gw::HeadlessBackend backend;
    gw::ScreenSession session(backend);
    Clock::time_point started, loaded;
    std::size_t heapAtStart = 0;
    std::size_t heapLoaded = 0;
    std::size_t residentAtStart = 0;
    std::size_t residentLoaded = 0;
    backend.Feed(gw::Pause() + gw::Checkpoint([&](gw::HeadlessBackend&) {
                   loaded = Clock::now();
                   heapLoaded = gHeapInUse;
                   residentLoaded = residentBytes();
                 }) +
                 gw::key::Esc);
    heapAtStart = gHeapInUse;
    residentAtStart = residentBytes();
    started = Clock::now();
    gw::InvoicesList();
    state.SetIterationTime(std::chrono::duration<double>(loaded - started).count());
    bytesPerOrder = static_cast<double>(heapLoaded - heapAtStart) / orders;
    residentPerOrder = static_cast<double>(residentLoaded - residentAtStart) / orders;
  }
  state.counters["bytes_per_order"] = bytesPerOrder;
  gBytesPerOrder[orders] = bytesPerOrder;
  gResidentPerOrder[orders] = residentPerOrder;
}

// The same orders, newest first, each with its customer's name, in one query over the same two
// files. k2 of ORDERS is ORD:DATEKEY; the first four bytes of k3 (ORD:ACCOUNTKEY) are the
// account number encoded as CUSTOMER's k1 (CUS:ACCOUNTKEY).
void RawQuery(benchmark::State& state) {
  const int orders = static_cast<int>(state.range(0));
  const auto folder = folderWith(orders);
  sqlite3* db = nullptr;
  sqlite3_open_v2((folder / "ORDERS.gwd").c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                  nullptr);
  const std::string attach =
      "ATTACH 'file:" + (folder / "CUSTOMER.gwd").string() + "?mode=ro' AS c";
  sqlite3_exec(db, attach.c_str(), nullptr, nullptr, nullptr);
  sqlite3_stmt* query = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT o.ptr, o.data, cu.data FROM main.records AS o "
                     "LEFT JOIN c.records AS cu ON cu.k1 = substr(o.k3, 1, 4) "
                     "ORDER BY o.k2 DESC",
                     -1, &query, nullptr);
  if (!query) {
    state.SkipWithError(sqlite3_errmsg(db));
    sqlite3_close(db);
    return;
  }
  struct Entry {
    std::int32_t pointer;
    std::int32_t date;
    char name[49];
  };
  std::vector<Entry> rows;
  for (auto _ : state) {
    rows.clear();
    while (sqlite3_step(query) == SQLITE_ROW) {
      Entry e{};
      e.pointer = static_cast<std::int32_t>(sqlite3_column_int64(query, 0));
      const auto* order = static_cast<const unsigned char*>(sqlite3_column_blob(query, 1));
      std::memcpy(&e.date, order + offsetof(gw::OrdersRecord, ORDERDATE), 4);
      if (const void* customer = sqlite3_column_blob(query, 2))
        std::memcpy(e.name, static_cast<const char*>(customer) + 4, 31);
      rows.push_back(e);
    }
    sqlite3_reset(query);
    if (static_cast<int>(rows.size()) != orders) state.SkipWithError("the query lost orders");
  }
  sqlite3_finalize(query);
  sqlite3_close(db);
}

// The refresh after form calls. The stand-in form writes through this station as the order
// form would, and another station adds an order while it is open.
struct Refresh {
  gw::Station* other = nullptr;
  gw::OrdersRecord otherOrder{};
  gw::FileDecl otherDecl = gw::WithBuffer(gw::ORDERS, gw::BytesOf(otherOrder));
  std::int32_t nextNumber = 0;
  std::int32_t newestDay = 0;
  Clock::time_point returned;
  std::map<std::string, std::vector<double>> seconds;
};
Refresh* gRefresh = nullptr;

void RefreshForm() {
  Refresh& r = *gRefresh;
  switch (gw::LastKey()) {
    case gw::key::Ins:
      gw::ClearVariable(gw::BytesOf(gw::ORD), gw::ORDERS.fields, gw::ClearMode::Blank);
      gw::ORD.ORDERNUMBER = ++r.nextNumber;
      gw::ORD.ACCOUNTNUMBER = 1;
      gw::ORD.ORDERDATE = r.newestDay;
      gw::AddRecord(gw::ORDERS);
      break;
    case gw::key::Enter:
      gw::ORD.ACCOUNTNUMBER = 2;
      gw::PutRecord(gw::ORDERS);
      break;
    default:
      gw::DeleteRecord(gw::ORDERS);
      break;
  }
  if (gw::ErrorCode() != 0) std::fprintf(stderr, "the form's write failed: %d\n", gw::ErrorCode());
  gw::ProgramStation().EndReadBurst();
  gw::ClearVariable(r.otherDecl.buffer, gw::ORDERS.fields, gw::ClearMode::Blank);
  r.otherOrder.ORDERNUMBER = ++r.nextNumber;
  r.otherOrder.ACCOUNTNUMBER = 3;
  r.otherOrder.ORDERDATE = r.newestDay - 1;
  r.other->AddRecord(r.otherDecl);
  if (r.other->ErrorCode() != 0) std::fprintf(stderr, "the other station's add failed\n");
  r.returned = Clock::now();
}

// The heading and the order lines of the list as shown.
std::string listRows(const gw::HeadlessBackend& b) {
  std::string rows;
  for (int row = 4; row <= 20; ++row) rows += b.Row(row) + "\n";
  return rows;
}

void RefreshAfterFormCall(benchmark::State& state) {
  const int orders = static_cast<int>(state.range(0));
  const auto folder = folderWith(orders);
  gw::SqliteStation station(folder);
  gw::ProgramStationOverride program(station);
  gw::SqliteStation other(folder);
  Refresh r;
  r.other = &other;
  other.OpenFile(r.otherDecl, gw::kOpenShared);
  other.SetKeyOrder(r.otherDecl, gw::ORD_ORDERKEY);
  other.PreviousRecord(r.otherDecl);
  r.nextNumber = r.otherOrder.ORDERNUMBER;
  r.newestDay = r.otherOrder.ORDERDATE + 1;
  gRefresh = &r;
  for (auto _ : state) {
    gw::HeadlessBackend backend;
    gw::ScreenSession session(backend);
    std::string refreshed, fresh;
    gw::KeyScript script = gw::Pause();
    for (int round = 0; round < kRepetitions; ++round) {
      for (auto [key, kind] : {std::pair{gw::key::Ins, "add"}, std::pair{gw::key::Enter, "change"},
                               std::pair{gw::key::Del, "delete"}}) {
        script += gw::KeyScript(key) + gw::Checkpoint([&r, kind = kind](gw::HeadlessBackend&) {
                    r.seconds[kind].push_back(
                        std::chrono::duration<double>(Clock::now() - r.returned).count());
                  });
      }
    }
    script += gw::Checkpoint([&](gw::HeadlessBackend& b) { refreshed = listRows(b); });
    backend.Feed(script + gw::key::Esc);
    gw::InvoicesListWith(RefreshForm);
    backend.Feed(gw::Pause(15) +
                 gw::Checkpoint([&](gw::HeadlessBackend& b) { fresh = listRows(b); }) +
                 gw::key::Esc);
    gw::InvoicesList();
    if (refreshed != fresh) state.SkipWithError("the refreshed list differs from a fresh reading");
    state.SetIterationTime(MedianOf(r.seconds["add"]));
  }
  std::printf("\nRefresh after a form call over %d orders (goal under 50 ms):\n", orders);
  for (const char* kind : {"add", "change", "delete"}) {
    gw::bench::PrintTimes(kind, r.seconds[kind]);
  }
  gRefresh = nullptr;
}

// Resident memory with the list loaded, less what the process held before the first load, per
// order: after the first load and after the tenth (each left and opened again).
void ResidentAfterLoads(benchmark::State& state) {
  const int orders = static_cast<int>(state.range(0));
  const auto folder = folderWith(orders);
  gw::SqliteStation station(folder);
  gw::ProgramStationOverride program(station);
  for (auto _ : state) {
    const std::size_t before = residentBytes();
    std::vector<double> perOrder;
    for (int load = 1; load <= 10; ++load) {
      gw::HeadlessBackend backend;
      gw::ScreenSession session(backend);
      backend.Feed(gw::Pause() + gw::Checkpoint([&](gw::HeadlessBackend&) {
                     perOrder.push_back(static_cast<double>(residentBytes() - before) / orders);
                   }) +
                   gw::key::Esc);
      gw::InvoicesList();
    }
    state.counters["first_load"] = perOrder.front();
    state.counters["tenth_load"] = perOrder.back();
    std::printf("\nResident memory per order over %d orders (goal at most 80 bytes):\n", orders);
    std::printf("  after the first load %.1f, after the tenth %.1f bytes\n", perOrder.front(),
                perOrder.back());
  }
}

BENCHMARK(FirstScreen)
    ->Arg(1000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Repetitions(kRepetitions)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(FirstScreenCold)
    ->Arg(1000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Iterations(5)
    ->Repetitions(kRepetitions)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(InvoicesList)
    ->Arg(1000)
    ->Arg(100000)
    ->UseManualTime()
    ->Repetitions(kRepetitions)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(RawQuery)
    ->Arg(1000)
    ->Arg(100000)
    ->Repetitions(kRepetitions)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(RefreshAfterFormCall)
    ->Arg(1000000)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ResidentAfterLoads)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  gw::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  for (int orders : {1000, 1000000}) {
    for (const char* kind : {"FirstScreen", "FirstScreenCold"}) {
      const std::string name = std::string(kind) + "/" + std::to_string(orders);
      reporter.PrintFigures(name + " (goal under 50 ms)", name, 1e3);
    }
  }
  for (int orders : {1000, 100000}) {
    const std::string n = std::to_string(orders);
    reporter.PrintFigures("InvoicesList/" + n + " (whole load)", "InvoicesList/" + n, 1e3);
    reporter.PrintFigures("RawQuery/" + n, "RawQuery/" + n, 1e3);
    const double ratio =
        reporter.Ratio(reporter.Seconds("InvoicesList/" + n), reporter.Seconds("RawQuery/" + n));
    // The goal is for a large file; on a small one opening the files and the window dominate.
    if (ratio > 0)
      std::printf("%6d orders: whole load / raw query = %.2f%s\n", orders, ratio,
                  orders >= 100000 ? " (goal 3.0)" : "");
    // The queue's blocks past a megabyte are mapped, not taken from the heap: the resident
    // figure counts them.
    if (gBytesPerOrder.count(orders))
      std::printf(
          "%6d orders: heap held once loaded %.1f, resident memory added %.1f bytes per "
          "order (goal about 60)\n",
          orders, gBytesPerOrder[orders], gResidentPerOrder[orders]);
  }
  benchmark::Shutdown();
  return 0;
}
