// The data-file driver on a PostgreSQL server beside the SQLite files and beside raw libpq
// statements doing the same work, on the same machine over a Unix socket, with the server's
// durable settings (fsync and synchronous commit on, as the SQLite files' FULL sync):
//   - GetByKey, a hold read with its release, a NextRecord scan in name order and AddRecord
//     on 100 000 customers; the raw side reads the scan with one statement per page of 1 024
//     rows;
//   - the list engine's first page and PgDn over 100 000 and 1 000 000 records on the server;
//   - 8 stations (processes) adding orders at once by the forms' numbering, checked for
//     duplicate numbers.
// Each figure is taken five times: min, median and max are shown, the ratios use medians.
// The server and its files live in a temporary folder of their own, made and removed here.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/records.h"
#include "platform/browse/list_engine.h"
#include "platform/data/datafile.h"
#include "platform/data/sqlite_station.h"
#include "platform/screen/headless_backend.h"
#include "platform/screen/screen.h"
#include "platform/text/fields.h"
#include "platform/text/strings.h"
#include "support/bench_folder.h"
#include "support/customer_file.h"
#include "support/people_file.h"
#include "support/repetitions.h"
#include "support/test_server.h"

namespace {

using namespace gw;
using bench::AccountKey;
using bench::Customers;
using bench::FillCustomer;
using bench::gRecord;
using Clock = std::chrono::steady_clock;

constexpr int kCustomers = 100000;

const std::string& server() {
  return testsupport::TestServer::Get().connection();
}

std::unique_ptr<Station> filledCustomers(std::unique_ptr<Station> s) {
  bench::AddCustomers(*s, kCustomers);
  return s;
}

struct Env {
  bench::BenchFolder folder{"server"};
  std::filesystem::path dir = folder.path();
  std::unique_ptr<Station> sqlite, pg;
  PGconn* raw = nullptr;
  std::int32_t nextAccount[3] = {kCustomers + 1, kCustomers + 1, kCustomers + 1};

  Env() {
    std::fprintf(stderr, "building %d customers in SQLite and on the server ...\n", kCustomers);
    sqlite = filledCustomers(std::make_unique<SqliteStation>(dir));
    pg = filledCustomers(ServerStation(server(), "bench"));
    // The raw side: its own copy of the same rows, in a table of the same shape.
    raw = PQconnectdb(server().c_str());
    PQclear(PQexec(raw,
                   "CREATE TABLE bench.raw AS SELECT * FROM bench.customer; "
                   "ALTER TABLE bench.raw ADD PRIMARY KEY (ptr); "
                   "CREATE UNIQUE INDEX raw_k1 ON bench.raw(k1); "
                   "CREATE INDEX raw_k2 ON bench.raw(k2); "
                   "CREATE SEQUENCE bench.raw_ptr AS integer START 200000; ANALYZE bench.raw"));
    PQclear(
        PQprepare(raw, "get", "SELECT ptr, data FROM bench.raw WHERE k1 = $1::bytea", 0, nullptr));
    PQclear(PQprepare(raw, "page",
                      "SELECT ptr, data, k2 FROM bench.raw WHERE k2 > $1::bytea ORDER BY k2 "
                      "LIMIT 1024",
                      0, nullptr));
    PQclear(PQprepare(raw, "add",
                      "INSERT INTO bench.raw(ptr, data, k1, k2) SELECT p, $1::bytea, $2::bytea, "
                      "$3::bytea || int4send(p) FROM (SELECT nextval('bench.raw_ptr')::integer "
                      "AS p) n RETURNING ptr",
                      0, nullptr));
  }
  ~Env() {
    PQfinish(raw);
    sqlite.reset();
    pg.reset();
  }
  Station& station(int which) { return which == 0 ? *sqlite : *pg; }
};

Env& env() {
  static Env e;
  return e;
}

// Arg 0: the SQLite files, 1: the server.
void DriverGet(benchmark::State& state) {
  Station& s = env().station(static_cast<int>(state.range(0)));
  std::mt19937 random(2);
  for (auto _ : state) {
    gRecord.ACCOUNTNUMBER = static_cast<std::int32_t>(1 + random() % kCustomers);
    s.GetByKey(Customers(), CUS_ACCOUNTKEY);
    benchmark::DoNotOptimize(gRecord.NAME.bytes[0]);
    s.EndReadBurst();  // each a lookup of its own, as a form makes it
  }
  if (s.ErrorCode() != 0) state.SkipWithError("GetByKey failed");
}
// A hold read and its release, as a form takes a record to change it and lets it go.
void DriverHold(benchmark::State& state) {
  Station& s = env().station(static_cast<int>(state.range(0)));
  std::mt19937 random(3);
  for (auto _ : state) {
    gRecord.ACCOUNTNUMBER = static_cast<std::int32_t>(1 + random() % kCustomers);
    s.HoldNext(Customers(), 0);
    s.GetByKey(Customers(), CUS_ACCOUNTKEY);
    benchmark::DoNotOptimize(gRecord.NAME.bytes[0]);
    s.ReleaseRecord(Customers());
    s.EndReadBurst();
  }
  if (s.ErrorCode() != 0) state.SkipWithError("hold read failed");
}
void RawGet(benchmark::State& state) {
  Env& e = env();
  std::mt19937 random(2);
  CustomerRecord r{};
  unsigned char k1[4];
  const char* values[] = {reinterpret_cast<const char*>(k1)};
  const int lengths[] = {4}, formats[] = {1};
  for (auto _ : state) {
    AccountKey(static_cast<std::int32_t>(1 + random() % kCustomers), k1);
    PGresult* res = PQexecPrepared(e.raw, "get", 1, values, lengths, formats, 1);
    if (PQntuples(res) == 1) std::memcpy(&r, PQgetvalue(res, 0, 1), sizeof r);
    PQclear(res);
    benchmark::DoNotOptimize(r.NAME.bytes[0]);
  }
}

void DriverScan(benchmark::State& state) {
  Station& s = env().station(static_cast<int>(state.range(0)));
  std::int64_t rows = 0;
  for (auto _ : state) {
    s.SetKeyOrder(Customers(), CUS_NAMEKEY);
    for (s.NextRecord(Customers()); s.ErrorCode() == 0; s.NextRecord(Customers())) ++rows;
    s.EndReadBurst();
  }
  state.SetItemsProcessed(rows);
}
void RawScanPaged(benchmark::State& state) {
  Env& e = env();
  std::int64_t rows = 0;
  CustomerRecord r{};
  std::string last;
  for (auto _ : state) {
    last.clear();
    for (;;) {
      const char* values[] = {last.data()};
      const int lengths[] = {static_cast<int>(last.size())}, formats[] = {1};
      PGresult* res = PQexecPrepared(e.raw, "page", 1, values, lengths, formats, 1);
      const int n = PQntuples(res);
      for (int i = 0; i < n; ++i) {
        std::memcpy(&r, PQgetvalue(res, i, 1), sizeof r);
        benchmark::DoNotOptimize(r.NAME.bytes[0]);
      }
      if (n > 0)
        last.assign(PQgetvalue(res, n - 1, 2),
                    static_cast<std::size_t>(PQgetlength(res, n - 1, 2)));
      PQclear(res);
      rows += n;
      if (n < 1024) break;
    }
  }
  state.SetItemsProcessed(rows);
}

void DriverAdd(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  Env& e = env();
  Station& s = e.station(which);
  std::mt19937 random(1);
  for (auto _ : state) {
    FillCustomer(gRecord, e.nextAccount[which]++, random);
    s.AddRecord(Customers());
  }
  if (s.ErrorCode() != 0) state.SkipWithError("AddRecord failed");
}
void RawAdd(benchmark::State& state) {
  Env& e = env();
  std::mt19937 random(1);
  CustomerRecord r{};
  unsigned char k1[4], k2[31];
  const char* values[] = {reinterpret_cast<const char*>(&r), reinterpret_cast<const char*>(k1),
                          reinterpret_cast<const char*>(k2)};
  const int lengths[] = {sizeof r, 4, 31}, formats[] = {1, 1, 1};
  for (auto _ : state) {
    FillCustomer(r, e.nextAccount[2]++, random);
    AccountKey(r.ACCOUNTNUMBER, k1);
    for (int i = 0; i < 31; ++i) k2[i] = static_cast<unsigned char>(std::toupper(r.NAME.bytes[i]));
    PGresult* res = PQexecPrepared(e.raw, "add", 3, values, lengths, formats, 1);
    if (PQresultStatus(res) != PGRES_TUPLES_OK) state.SkipWithError("insert failed");
    PQclear(res);
  }
}

// --- the list engine over PEOPLE on the server
using bench::kPersonKeys;
using bench::PEOPLE;
using bench::PER;

// A schema holding PEOPLE with `records` records, built the first time it is asked for.
std::string schemaWith(int records) {
  const std::string schema = "people" + std::to_string(records);
  static std::set<int> built;
  if (built.insert(records).second) {
    auto s = ServerStation(server(), schema);
    s->CreateFile(PEOPLE);
    s->OpenFile(PEOPLE, kOpenShared);
    std::fprintf(stderr, "building %d records on the server ...\n", records);
    static const char* const kNames[] = {"Baker", "Carter", "Dunn",  "Ellis", "Foster", "Grant",
                                         "Hayes", "Irwin",  "Jones", "Kemp",  "Lloyd",  "Moss"};
    s->BeginTransaction(2, {&PEOPLE});
    for (int i = 1; i <= records; ++i) {
      PER.NUMBER = i;
      AssignString(PER.NAME,
                   std::string(kNames[(static_cast<unsigned>(i) * 7919u) % 12u]) + " " +
                       std::to_string((static_cast<unsigned>(i) * 2654435761u) % 100000u));
      s->AddRecord(PEOPLE);
    }
    s->CommitTransaction();
    if (s->ErrorCode() != 0) std::fprintf(stderr, "build failed: %s\n", s->Error().text.c_str());
  }
  return schema;
}

void runList(Station& station, const KeyScript& keys) {
  using namespace gw::layout;
  static constexpr Element kElements[] = {ListBox{.row = 2, .column = 2, .rows = 15, .width = 40}};
  HeadlessBackend backend;
  ScreenSession session(backend);
  backend.Feed(keys + key::Esc);
  Text<40> line{};
  MemoryQueue queue(line);
  ScreenHandle screen = CreateScreen({{.rows = 20, .columns = 50}, kElements});
  BindScreen(screen, queue);
  OpenScreen(screen);
  DisplayFields();
  ListEngine engine = ListEngineInit(1, 0, {1, 1, 1, 0, 1, 0, 0});
  for (;;) {
    switch (ListEngineStep(engine, queue, PEOPLE, kPersonKeys[1], station)) {
      case ListEvent::SeekFirst:
      case ListEvent::SeekLast:
        station.SetKeyOrder(PEOPLE, kPersonKeys[1]);
        break;
      case ListEvent::FillLine:
        AssignString(line, std::to_string(PER.NUMBER) + " " + Clip(PER.NAME.view()));
        break;
      case ListEvent::FieldCompleted:
        if (LastKey() == key::Esc) return;
        break;
      default:
        break;
    }
  }
}

// Arg: records; the time from the list's start (its RecordCount included) to its first page,
// or of one PgDn.
void listAction(benchmark::State& state, bool pageDown) {
  auto station = ServerStation(server(), schemaWith(static_cast<int>(state.range(0))));
  station->OpenFile(PEOPLE, kOpenShared);
  for (auto _ : state) {
    Clock::time_point from = Clock::now(), to;
    // A list procedure asks whether the file is empty before its first page.
    if (!pageDown && station->RecordCount(PEOPLE) <= 0) state.SkipWithError("no records");
    const auto mark = [](Clock::time_point& at) {
      return Checkpoint([&at](HeadlessBackend&) { at = Clock::now(); });
    };
    runList(*station, pageDown ? mark(from) + key::PgDn + mark(to) : mark(to));
    state.SetIterationTime(std::chrono::duration<double>(to - from).count());
    station->EndReadBurst();  // the user reads the screen before the next key
  }
}
// Cold: a station that has just started (a new connection, nothing prepared yet) opens the
// file and shows the list's first page, as at the first list after the program starts.
void ColdListFirstPage(benchmark::State& state) {
  const std::string schema = schemaWith(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const auto from = Clock::now();
    auto station = ServerStation(server(), schema);
    station->OpenFile(PEOPLE, kOpenShared);
    if (station->RecordCount(PEOPLE) <= 0) state.SkipWithError("no records");
    Clock::time_point to;
    runList(*station, Checkpoint([&to](HeadlessBackend&) { to = Clock::now(); }));
    state.SetIterationTime(std::chrono::duration<double>(to - from).count());
  }
}
void ListFirstPage(benchmark::State& state) {
  listAction(state, false);
}
void ListPageDown(benchmark::State& state) {
  listAction(state, true);
}

// --- 8 stations adding orders at once, numbered as the forms number them
std::int32_t reserveOrder(Station& s, const FileDecl& orders, OrdersRecord& rec) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    ClearVariable(orders.buffer, orders.fields, ClearMode::Highest);
    s.SetKeyValue(orders, ORD_ORDERKEY);
    s.PreviousRecord(orders);
    const int code = s.ErrorCode();
    if (code != 0 && code != kErrNoRecord) return -code;
    const std::int32_t next = code == kErrNoRecord ? 1 : rec.ORDERNUMBER + 1;
    ClearVariable(orders.buffer, orders.fields, ClearMode::Blank);
    rec.ORDERNUMBER = next;
    s.AddRecord(orders);
    if (s.ErrorCode() == 0) return next;
    if (s.ErrorCode() != kErrDuplicate) return -s.ErrorCode();
    s.EndReadBurst();
  }
  return 0;
}

void EightStationsAddOrders(benchmark::State& state) {
  constexpr int kStations = 8, kEach = 100;
  static int round = 0;  // a schema of its own for every repetition
  for (auto _ : state) {
    const std::string schema = "orders" + std::to_string(++round);
    {
      auto s = ServerStation(server(), schema);
      s->CreateFile(ORDERS);
    }
    const auto started = Clock::now();
    std::vector<pid_t> children;
    for (int i = 0; i < kStations; ++i) {
      const pid_t pid = ::fork();
      if (pid == 0) {
        OrdersRecord rec{};
        const FileDecl orders = WithBuffer(ORDERS, BytesOf(rec));
        auto s = ServerStation(server(), schema);
        s->OpenFile(orders, kOpenShared);
        int failures = s->ErrorCode() != 0;
        for (int n = 0; n < kEach && !failures; ++n) failures += reserveOrder(*s, orders, rec) <= 0;
        std::_Exit(failures ? 1 : 0);
      }
      children.push_back(pid);
    }
    int failed = 0;
    for (pid_t pid : children) {
      int status = 0;
      ::waitpid(pid, &status, 0);
      failed += !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - started).count());
    // Every number once: as many distinct numbers as orders.
    PGconn* c = PQconnectdb(server().c_str());
    PGresult* r = PQexec(c, ("SELECT count(*), count(DISTINCT substring(data from 1 for 4)) FROM " +
                             schema + ".orders")
                                .c_str());
    const long orders = PQntuples(r) ? std::atol(PQgetvalue(r, 0, 0)) : -1;
    const long distinct = PQntuples(r) ? std::atol(PQgetvalue(r, 0, 1)) : -1;
    PQclear(r);
    PQfinish(c);
    state.counters["orders"] = static_cast<double>(orders);
    state.counters["duplicates"] = static_cast<double>(orders - distinct);
    if (failed || orders != kStations * kEach) state.SkipWithError("a station failed");
  }
  state.SetItemsProcessed(state.iterations() * kStations * kEach);
}

BENCHMARK(DriverGet)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->GW_FIVE_TIMES;
BENCHMARK(DriverHold)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->GW_FIVE_TIMES;
BENCHMARK(RawGet)->Unit(benchmark::kMicrosecond)->GW_FIVE_TIMES;
BENCHMARK(DriverScan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->GW_FIVE_TIMES;
BENCHMARK(RawScanPaged)->Unit(benchmark::kMillisecond)->GW_FIVE_TIMES;
BENCHMARK(DriverAdd)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->GW_FIVE_TIMES;
BENCHMARK(RawAdd)->Unit(benchmark::kMicrosecond)->GW_FIVE_TIMES;
BENCHMARK(ListFirstPage)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->GW_FIVE_TIMES;
BENCHMARK(ColdListFirstPage)
    ->Arg(1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->GW_FIVE_TIMES;
BENCHMARK(ListPageDown)
    ->Arg(100000)
    ->Arg(1000000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->GW_FIVE_TIMES;
BENCHMARK(EightStationsAddOrders)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->GW_FIVE_TIMES;

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // The server with its durable settings, not the tests' fast ones.
  ::setenv("GEARWICK_TEST_SERVER_OPTIONS", "-c shared_buffers=256MB", 1);
  if (server().empty()) {
    std::fprintf(stderr, "no server: %s\n", testsupport::TestServer::Get().why().c_str());
    return 1;
  }
  gw::bench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const gw::bench::MedianRatio ratios[] = {
      {"GetByKey: server / raw libpq", "DriverGet/1", "RawGet", 0},
      {"GetByKey: server / SQLite files", "DriverGet/1", "DriverGet/0", 0},
      {"key-order scan: server / raw libpq paged", "DriverScan/1", "RawScanPaged", 2.0},
      {"key-order scan: server / SQLite files", "DriverScan/1", "DriverScan/0", 0},
      {"AddRecord: server / raw libpq", "DriverAdd/1", "RawAdd", 0},
      {"AddRecord: server / SQLite files", "DriverAdd/1", "DriverAdd/0", 0},
      {"list first page: 1 000 000 / 100 000", "ListFirstPage/1000000/manual_time",
       "ListFirstPage/100000/manual_time", 0},
      {"list PgDn: 1 000 000 / 100 000", "ListPageDown/1000000/manual_time",
       "ListPageDown/100000/manual_time", 0},
  };
  gw::bench::PrintRatios(reporter, ratios);
  for (const char* list : {"ListFirstPage/1000000/manual_time", "ListPageDown/1000000/manual_time",
                           "ColdListFirstPage/1000000/manual_time"}) {
    const double ms = reporter.Median(list) * 1e3;
    if (ms > 0) std::printf("%-44s %8.2f ms (goal under 5) %s\n", list, ms, ms < 5 ? "" : "OVER");
  }
  benchmark::Shutdown();
  return 0;
}
