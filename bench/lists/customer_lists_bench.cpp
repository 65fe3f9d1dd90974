// The Customers list and the Customer lookup over 100 000 customers, on the headless back end
// with the screen presented at every wait as a terminal would be: opening to the first page,
// one PgDn deep in the list, and the lookup's direct hit on an account number typed in a
// calling form. Each is timed from the key (or the call) to the screen waiting for the next
// key. Goal: under 5 ms each.
//
// The file is built once and kept in /tmp (gearwick-bench-lists); a file that does not hold
// exactly the expected records is built again.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "core/open_data_file.h"
#include "core/records.h"
#include "lists/customer_lookup.h"
#include "lists/customers_list.h"
#include "platform/data/datafile.h"
#include "platform/error.h"
#include "platform/screen/headless_backend.h"
#include "platform/screen/screen.h"
#include "platform/text/number.h"
#include "platform/text/strings.h"
#include "procedures.h"

namespace gw {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int32_t kCustomers = 100000;
constexpr std::int32_t kExisting = 54321;

void buildCustomers(const std::filesystem::path& folder) {
  Station station(folder);
  CustomerRecord record{};
  const FileDecl decl = WithBuffer(CUSTOMER, BytesOf(record));
  station.OpenFile(decl, kOpenShared);
  if (station.ErrorCode() == 0 && station.RecordCount(decl) == kCustomers) {
    station.CloseFile(decl);
    return;
  }
  station.CloseFile(decl);
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  station.CreateFile(decl);
  station.OpenFile(decl, kOpenShared);
  std::mt19937 random(11);
  station.BeginTransaction(5, {&decl});
  for (std::int32_t i = 1; i <= kCustomers; ++i) {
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

// The program's station and a headless screen on the cached folder.
struct Env {
  std::filesystem::path folder = std::filesystem::temp_directory_path() / "gearwick-bench-lists";
  std::unique_ptr<Station> station;
  std::unique_ptr<ProgramStationOverride> use;
  HeadlessBackend backend;
  std::unique_ptr<ScreenSession> session;

  Env() {
    buildCustomers(folder);
    station = std::make_unique<Station>(folder);
    use = std::make_unique<ProgramStationOverride>(*station);
    session = std::make_unique<ScreenSession>(backend);
    ClearGlobals();
  }
};

Env& env() {
  static Env e;
  return e;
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
      layout::Entry{.row = 2, .column = 2, .bound = layout::BoundLong(), .picture = "n_6"},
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

void BM_CustomersListOpen(benchmark::State& state) {
  Env& e = env();
  Stopwatch watch;
  for (auto _ : state) {
    e.backend.Feed(watch.Stop() + key::Esc);
    watch.from = Clock::now();
    CustomersList();
    state.SetIterationTime(watch.Seconds());
  }
}
BENCHMARK(BM_CustomersListOpen)->UseManualTime()->Unit(benchmark::kMillisecond);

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
BENCHMARK(BM_CustomersListPgDn)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_CustomerLookupOpen(benchmark::State& state) {
  Env& e = env();
  Stopwatch watch;
  for (auto _ : state) {
    // No such account: the list opens at the name in the buffer.
    AssignString(CUS.NAME, "Mm Motors");
    e.backend.Feed(Keys("999999") + watch.Start() + key::Enter + watch.Stop() + key::Esc +
                   key::Esc);
    CallingForm();
    state.SetIterationTime(watch.Seconds());
  }
}
BENCHMARK(BM_CustomerLookupOpen)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_CustomerLookupPgDn(benchmark::State& state) {
  Env& e = env();
  Stopwatch watch;
  for (auto _ : state) {
    AssignString(CUS.NAME, "Mm Motors");
    e.backend.Feed(Keys("999999") + key::Enter + key::PgDn + key::PgDn + key::PgDn + watch.Start() +
                   key::PgDn + watch.Stop() + key::Esc + key::Esc);
    CallingForm();
    state.SetIterationTime(watch.Seconds());
  }
}
BENCHMARK(BM_CustomerLookupPgDn)->UseManualTime()->Unit(benchmark::kMillisecond);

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
BENCHMARK(BM_CustomerLookupDirectHit)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace gw

BENCHMARK_MAIN();
