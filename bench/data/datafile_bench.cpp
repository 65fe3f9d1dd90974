// The data-file driver beside raw SQLite on a 100 000-record customer file: each driver
// operation against the same work done with one prepared statement per operation, and the
// full scan also against a single SELECT stepping through every row (the floor).
//
// Both sides work in the same transaction mode. Reads: the driver keeps one read transaction
// across a burst of reads for up to 20 ms, so the raw side reads inside BEGIN ... COMMIT bursts
// of the same length; and each side once more with a read transaction per read (the driver
// ending its burst after each, the raw side in autocommit). Writes: one commit (and its syncs)
// per write on both sides, and again 100 writes to a transaction, where the driver's own cost
// is not hidden under the syncs. Every run builds its file in a temporary folder of its own;
// each figure is taken five times: min, median and max after the table, ratios of medians.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>

#include "core/records.h"
#include "platform/data/datafile.h"
#include "platform/data/sqlite_station.h"
#include "platform/text/fields.h"
#include "support/bench_folder.h"
#include "support/customer_file.h"
#include "support/ratio_reporter.h"

namespace {

using namespace gw;
using bench::AccountKey;
using bench::Customers;
using bench::FillCustomer;
using bench::gRecord;

constexpr int kRecords = 100000;
constexpr int kWritesPerTransaction = 100;
constexpr int kRepetitions = 5;
constexpr auto kBurst = std::chrono::milliseconds(20);  // as the driver's read bursts

struct Env {
  gw::bench::BenchFolder folder{"datafile"};
  std::filesystem::path dir = folder.path();
  std::unique_ptr<Station> station;
  sqlite3* raw = nullptr;
  sqlite3_stmt *rawInsert = nullptr, *rawByAccount = nullptr, *rawNext = nullptr,
               *rawPrevious = nullptr, *rawAll = nullptr, *rawUpdate = nullptr;
  std::int32_t nextAccount = kRecords + 1;
  std::int32_t nextRawAccount = kRecords + 1;

  Env() {
    station = std::make_unique<SqliteStation>(dir);
    bench::AddCustomers(*station, kRecords);

    // The raw side: the same rows in a database of the same shape and settings, its indexes
    // grown record by record as the driver's were (an index built after the rows would be
    // denser, and its reads would meet fewer pages).
    const auto rawPath = dir / "raw.db";
    sqlite3_open(rawPath.c_str(), &raw);
    const std::string copy = "ATTACH '" + (dir / "CUSTOMER.gwd").string() +
                             "' AS d; "
                             "CREATE TABLE records(ptr INTEGER PRIMARY KEY AUTOINCREMENT, data "
                             "BLOB NOT NULL, k1 BLOB NOT NULL, k2 BLOB NOT NULL); "
                             "CREATE UNIQUE INDEX key1 ON records(k1); "
                             "CREATE INDEX key2 ON records(k2); "
                             "INSERT INTO records SELECT ptr, data, k1, k2 FROM d.records "
                             "ORDER BY ptr; DETACH d; "
                             "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL;";
    sqlite3_exec(raw, copy.c_str(), nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(raw, "INSERT INTO records(data, k1, k2) VALUES(?1, ?2, ?3)", -1, &rawInsert,
                       nullptr);
    sqlite3_prepare_v2(raw, "SELECT ptr, data FROM records WHERE k1 = ?1", -1, &rawByAccount,
                       nullptr);
    sqlite3_prepare_v2(raw, "SELECT ptr, data, k2 FROM records WHERE k2 > ?1 ORDER BY k2 LIMIT 1",
                       -1, &rawNext, nullptr);
    sqlite3_prepare_v2(raw,
                       "SELECT ptr, data, k2 FROM records WHERE k2 < ?1 ORDER BY k2 DESC LIMIT 1",
                       -1, &rawPrevious, nullptr);
    sqlite3_prepare_v2(raw, "SELECT ptr, data, k2 FROM records ORDER BY k2", -1, &rawAll, nullptr);
    sqlite3_prepare_v2(raw, "UPDATE records SET data = ?1, k1 = ?2, k2 = ?3 WHERE ptr = ?4", -1,
                       &rawUpdate, nullptr);
  }
  ~Env() {
    for (sqlite3_stmt* s : {rawInsert, rawByAccount, rawNext, rawPrevious, rawAll, rawUpdate}) {
      sqlite3_finalize(s);
    }
    sqlite3_close(raw);
    station.reset();
  }
};

Env& env() {
  static Env e;
  return e;
}

// The raw side's read transactions in bursts as long as the driver's: BEGIN, reads, and a
// COMMIT once the burst has lasted its time.
class RawBurst {
 public:
  explicit RawBurst(sqlite3* db) : db_(db) {}
  ~RawBurst() { End(); }
  void Read() {
    const auto now = std::chrono::steady_clock::now();
    if (open_ && now - started_ <= kBurst) return;
    End();
    sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
    open_ = true;
    started_ = now;
  }
  void End() {
    if (open_) sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    open_ = false;
  }

 private:
  sqlite3* db_;
  bool open_ = false;
  std::chrono::steady_clock::time_point started_;
};

// How each side reads: bursts of reads in one transaction, or one transaction per read.
enum class Mode { Burst, PerRead };

// --- AddRecord
// One add a transaction (0: each its own commit), or kWritesPerTransaction.
void DriverAdd(benchmark::State& state) {
  Env& e = env();
  const int perTransaction = static_cast<int>(state.range(0));
  std::mt19937 random(1);
  int inTransaction = 0;
  for (auto _ : state) {
    if (perTransaction > 0 && inTransaction == 0) e.station->BeginTransaction(2, {&Customers()});
    FillCustomer(gRecord, e.nextAccount++, random);
    e.station->AddRecord(Customers());
    if (perTransaction > 0 && ++inTransaction == perTransaction) {
      e.station->CommitTransaction();
      inTransaction = 0;
    }
  }
  if (inTransaction > 0) e.station->CommitTransaction();
  if (e.station->ErrorCode() != 0) state.SkipWithError("AddRecord failed");
}
void RawAdd(benchmark::State& state) {
  Env& e = env();
  const int perTransaction = static_cast<int>(state.range(0));
  std::mt19937 random(1);
  CustomerRecord r{};
  unsigned char k1[4], k2[35];
  int inTransaction = 0;
  for (auto _ : state) {
    if (perTransaction > 0 && inTransaction == 0)
      sqlite3_exec(e.raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    FillCustomer(r, e.nextRawAccount++, random);
    AccountKey(r.ACCOUNTNUMBER, k1);
    for (int i = 0; i < 31; ++i) k2[i] = static_cast<unsigned char>(std::toupper(r.NAME.bytes[i]));
    std::memset(k2 + 31, 0, 4);
    sqlite3_bind_blob(e.rawInsert, 1, &r, sizeof r, SQLITE_STATIC);
    sqlite3_bind_blob(e.rawInsert, 2, k1, 4, SQLITE_STATIC);
    sqlite3_bind_blob(e.rawInsert, 3, k2, 35, SQLITE_STATIC);
    if (sqlite3_step(e.rawInsert) != SQLITE_DONE) state.SkipWithError("insert failed");
    sqlite3_reset(e.rawInsert);
    if (perTransaction > 0 && ++inTransaction == perTransaction) {
      sqlite3_exec(e.raw, "COMMIT", nullptr, nullptr, nullptr);
      inTransaction = 0;
    }
  }
  if (inTransaction > 0) sqlite3_exec(e.raw, "COMMIT", nullptr, nullptr, nullptr);
}

// --- GetByKey on the unique key
void DriverGet(benchmark::State& state, Mode mode) {
  Env& e = env();
  std::mt19937 random(2);
  for (auto _ : state) {
    gRecord.ACCOUNTNUMBER = static_cast<std::int32_t>(1 + random() % kRecords);
    e.station->GetByKey(Customers(), CUS_ACCOUNTKEY);
    benchmark::DoNotOptimize(gRecord.NAME.bytes[0]);
    if (mode == Mode::PerRead) e.station->EndReadBurst();
  }
  e.station->EndReadBurst();
  if (e.station->ErrorCode() != 0) state.SkipWithError("GetByKey failed");
}
void RawGet(benchmark::State& state, Mode mode) {
  Env& e = env();
  std::mt19937 random(2);
  CustomerRecord r{};
  unsigned char k1[4];
  RawBurst burst(e.raw);
  for (auto _ : state) {
    if (mode == Mode::Burst) burst.Read();
    AccountKey(static_cast<std::int32_t>(1 + random() % kRecords), k1);
    sqlite3_bind_blob(e.rawByAccount, 1, k1, 4, SQLITE_STATIC);
    if (sqlite3_step(e.rawByAccount) == SQLITE_ROW) {
      std::memcpy(&r, sqlite3_column_blob(e.rawByAccount, 1), sizeof r);
    }
    sqlite3_reset(e.rawByAccount);
    benchmark::DoNotOptimize(r.NAME.bytes[0]);
  }
}

// --- A full scan in name order
void DriverScan(benchmark::State& state) {
  Env& e = env();
  std::int64_t rows = 0;
  for (auto _ : state) {
    e.station->SetKeyOrder(Customers(), CUS_NAMEKEY);
    for (e.station->NextRecord(Customers()); e.station->ErrorCode() == 0;
         e.station->NextRecord(Customers())) {
      ++rows;
    }
    e.station->EndReadBurst();
  }
  state.SetItemsProcessed(rows);
}
void RawScanStepwise(benchmark::State& state) {
  Env& e = env();
  std::int64_t rows = 0;
  CustomerRecord r{};
  unsigned char last[64];
  int lastBytes = 0;
  RawBurst burst(e.raw);
  for (auto _ : state) {
    sqlite3_bind_zeroblob(e.rawNext, 1, 0);
    for (;;) {
      burst.Read();
      if (sqlite3_step(e.rawNext) != SQLITE_ROW) {
        sqlite3_reset(e.rawNext);
        break;
      }
      std::memcpy(&r, sqlite3_column_blob(e.rawNext, 1), sizeof r);
      lastBytes = sqlite3_column_bytes(e.rawNext, 2);
      std::memcpy(last, sqlite3_column_blob(e.rawNext, 2), static_cast<std::size_t>(lastBytes));
      sqlite3_reset(e.rawNext);
      sqlite3_bind_blob(e.rawNext, 1, last, lastBytes, SQLITE_STATIC);
      ++rows;
    }
    burst.End();
  }
  state.SetItemsProcessed(rows);
}
void RawScanFloor(benchmark::State& state) {
  Env& e = env();
  std::int64_t rows = 0;
  CustomerRecord r{};
  for (auto _ : state) {
    while (sqlite3_step(e.rawAll) == SQLITE_ROW) {
      std::memcpy(&r, sqlite3_column_blob(e.rawAll, 1), sizeof r);
      benchmark::DoNotOptimize(r.NAME.bytes[0]);
      ++rows;
    }
    sqlite3_reset(e.rawAll);
  }
  state.SetItemsProcessed(rows);
}

// --- PreviousRecord steps, from the end towards the start
void DriverPrevious(benchmark::State& state) {
  Env& e = env();
  e.station->SetKeyOrder(Customers(), CUS_NAMEKEY);
  for (auto _ : state) {
    e.station->PreviousRecord(Customers());
    if (e.station->ErrorCode() != 0) e.station->SetKeyOrder(Customers(), CUS_NAMEKEY);
  }
  e.station->EndReadBurst();
}
void RawPrevious(benchmark::State& state) {
  Env& e = env();
  CustomerRecord r{};
  unsigned char last[64];
  int lastBytes = 35;
  std::memset(last, 0xFF, sizeof last);
  RawBurst burst(e.raw);
  for (auto _ : state) {
    burst.Read();
    sqlite3_bind_blob(e.rawPrevious, 1, last, lastBytes, SQLITE_STATIC);
    if (sqlite3_step(e.rawPrevious) == SQLITE_ROW) {
      std::memcpy(&r, sqlite3_column_blob(e.rawPrevious, 1), sizeof r);
      lastBytes = sqlite3_column_bytes(e.rawPrevious, 2);
      std::memcpy(last, sqlite3_column_blob(e.rawPrevious, 2), static_cast<std::size_t>(lastBytes));
    } else {
      lastBytes = 35;
      std::memset(last, 0xFF, sizeof last);
    }
    sqlite3_reset(e.rawPrevious);
  }
}

// --- Hold, read, release: what a hold costs beside the read it comes with (DriverGet), so
// that what a hold writes about its holder shows here rather than under a commit's sync
void DriverHoldRead(benchmark::State& state) {
  Env& e = env();
  std::mt19937 random(3);
  for (auto _ : state) {
    gRecord.ACCOUNTNUMBER = static_cast<std::int32_t>(1 + random() % kRecords);
    e.station->HoldNext(Customers(), 2);
    e.station->GetByKey(Customers(), CUS_ACCOUNTKEY);
    e.station->ReleaseRecord(Customers());
  }
  if (e.station->ErrorCode() != 0) state.SkipWithError("hold read failed");
}

// --- Hold, read, write, release: the change of one record
void DriverHoldCycle(benchmark::State& state) {
  Env& e = env();
  const int perTransaction = static_cast<int>(state.range(0));
  std::mt19937 random(3);
  int inTransaction = 0;
  for (auto _ : state) {
    if (perTransaction > 0 && inTransaction == 0) e.station->BeginTransaction(2, {&Customers()});
    gRecord.ACCOUNTNUMBER = static_cast<std::int32_t>(1 + random() % kRecords);
    e.station->HoldNext(Customers(), 2);
    e.station->GetByKey(Customers(), CUS_ACCOUNTKEY);
    gRecord.ZIP.b[0] = static_cast<unsigned char>(random() % 10);
    e.station->PutRecord(Customers());
    e.station->ReleaseRecord(Customers());
    if (perTransaction > 0 && ++inTransaction == perTransaction) {
      e.station->CommitTransaction();
      inTransaction = 0;
    }
  }
  if (inTransaction > 0) e.station->CommitTransaction();
  if (e.station->ErrorCode() != 0) state.SkipWithError("hold cycle failed");
}
void RawHoldCycle(benchmark::State& state) {
  Env& e = env();
  const int perTransaction = static_cast<int>(state.range(0));
  std::mt19937 random(3);
  CustomerRecord r{};
  unsigned char k1[4], k2[35];
  int inTransaction = 0;
  for (auto _ : state) {
    if (perTransaction > 0 && inTransaction == 0)
      sqlite3_exec(e.raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    AccountKey(static_cast<std::int32_t>(1 + random() % kRecords), k1);
    sqlite3_bind_blob(e.rawByAccount, 1, k1, 4, SQLITE_STATIC);
    if (sqlite3_step(e.rawByAccount) != SQLITE_ROW) state.SkipWithError("read failed");
    const auto ptr = sqlite3_column_int64(e.rawByAccount, 0);
    std::memcpy(&r, sqlite3_column_blob(e.rawByAccount, 1), sizeof r);
    sqlite3_reset(e.rawByAccount);
    r.ZIP.b[0] = static_cast<unsigned char>(random() % 10);
    for (int i = 0; i < 31; ++i) k2[i] = static_cast<unsigned char>(std::toupper(r.NAME.bytes[i]));
    std::memset(k2 + 31, 0, 4);
    sqlite3_bind_blob(e.rawUpdate, 1, &r, sizeof r, SQLITE_STATIC);
    sqlite3_bind_blob(e.rawUpdate, 2, k1, 4, SQLITE_STATIC);
    sqlite3_bind_blob(e.rawUpdate, 3, k2, 35, SQLITE_STATIC);
    sqlite3_bind_int64(e.rawUpdate, 4, ptr);
    if (sqlite3_step(e.rawUpdate) != SQLITE_DONE) state.SkipWithError("update failed");
    sqlite3_reset(e.rawUpdate);
    if (perTransaction > 0 && ++inTransaction == perTransaction) {
      sqlite3_exec(e.raw, "COMMIT", nullptr, nullptr, nullptr);
      inTransaction = 0;
    }
  }
  if (inTransaction > 0) sqlite3_exec(e.raw, "COMMIT", nullptr, nullptr, nullptr);
}

// Reads first, on files of the same 100 000 records; the adds, which make the files grow, last.
BENCHMARK_CAPTURE(DriverGet, Burst, Mode::Burst)->Unit(benchmark::kMicrosecond)
    ->Repetitions(kRepetitions);
BENCHMARK_CAPTURE(RawGet, Burst, Mode::Burst)->Unit(benchmark::kMicrosecond)
    ->Repetitions(kRepetitions);
BENCHMARK_CAPTURE(DriverGet, PerRead, Mode::PerRead)->Unit(benchmark::kMicrosecond)
    ->Repetitions(kRepetitions);
BENCHMARK_CAPTURE(RawGet, PerRead, Mode::PerRead)->Unit(benchmark::kMicrosecond)
    ->Repetitions(kRepetitions);
BENCHMARK(DriverScan)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
BENCHMARK(RawScanStepwise)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
BENCHMARK(RawScanFloor)->Unit(benchmark::kMillisecond)->Repetitions(kRepetitions);
BENCHMARK(DriverPrevious)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);
BENCHMARK(RawPrevious)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);
BENCHMARK(DriverHoldRead)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);
BENCHMARK(DriverHoldCycle)->Arg(0)->Arg(kWritesPerTransaction)->Unit(benchmark::kMicrosecond)
    ->Repetitions(kRepetitions);
BENCHMARK(RawHoldCycle)->Arg(0)->Arg(kWritesPerTransaction)->Unit(benchmark::kMicrosecond)
    ->Repetitions(kRepetitions);
BENCHMARK(DriverAdd)->Arg(0)->Arg(kWritesPerTransaction)->Unit(benchmark::kMicrosecond)
    ->Repetitions(kRepetitions);
BENCHMARK(RawAdd)->Arg(0)->Arg(kWritesPerTransaction)->Unit(benchmark::kMicrosecond)
    ->Repetitions(kRepetitions);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  gw::bench::RatioReporter reporter;
  env();  // the 100 000 records, before any timing
  benchmark::RunSpecifiedBenchmarks(&reporter);
  struct Ratio {
    const char* what;
    const char* driver;
    const char* raw;
    double goal;
  };
  const Ratio ratios[] = {
      {"AddRecord vs INSERT, a commit each", "DriverAdd/0", "RawAdd/0", 2.0},
      {"AddRecord vs INSERT, 100 a transaction", "DriverAdd/100", "RawAdd/100", 2.0},
      {"GetByKey vs SELECT by key, in bursts", "DriverGet/Burst", "RawGet/Burst", 1.5},
      {"GetByKey vs SELECT by key, one a read", "DriverGet/PerRead", "RawGet/PerRead", 1.5},
      {"NextRecord scan vs SELECT per step", "DriverScan", "RawScanStepwise", 1.5},
      {"NextRecord scan vs one SELECT (floor)", "DriverScan", "RawScanFloor", 3.0},
      {"PreviousRecord vs SELECT per step", "DriverPrevious", "RawPrevious", 1.5},
      {"hold-read-write-release vs SELECT+UPDATE", "DriverHoldCycle/0", "RawHoldCycle/0", 2.0},
      {"  the same, 100 a transaction", "DriverHoldCycle/100", "RawHoldCycle/100", 2.0},
      {"hold-read-release vs GetByKey", "DriverHoldRead", "DriverGet/Burst", 2.5},
  };
  std::printf("\n");
  for (const Ratio& r : ratios) {
    reporter.PrintFigures(r.driver, r.driver, 1e6);
    reporter.PrintFigures(r.raw, r.raw, 1e6);
  }
  std::printf("\n%-44s %8s %6s\n", "driver / raw SQLite, medians", "ratio", "goal");
  for (const Ratio& r : ratios) {
    const double ratio = reporter.Ratio(reporter.Seconds(r.driver), reporter.Seconds(r.raw));
    if (ratio == 0) continue;
    std::printf("%-44s %8.2f %6.1f %s\n", r.what, ratio, r.goal, ratio <= r.goal ? "" : "OVER");
  }
  benchmark::Shutdown();
  return 0;
}
