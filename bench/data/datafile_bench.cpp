// The data-file driver beside raw SQLite on a 100 000-record customer file: each driver
// operation against the same work done with one prepared statement per operation, and the
// full scan also against a single SELECT stepping through every row (the floor). Prints the
// ratios at the end.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>

#include "core/records.h"
#include "platform/data/datafile.h"
#include "platform/text/fields.h"
#include "support/ratio_reporter.h"

namespace {

using namespace gw;

constexpr int kRecords = 100000;

// The program's own customer file, over a buffer of the benchmark's (made on first use, after
// the program's declarations).
CustomerRecord gRecord;
const FileDecl& customers() {
  static const FileDecl file = WithBuffer(CUSTOMER, BytesOf(gRecord));
  return file;
}

void fill(CustomerRecord& r, std::int32_t account, std::mt19937& random) {
  ClearVariable(BytesOf(r), CUSTOMER.fields, ClearMode::Blank);
  r.ACCOUNTNUMBER = account;
  // About 5000 names, in mixed case: many duplicates under the no-case key.
  char name[32];
  std::snprintf(name, sizeof name, "%came %u", random() % 2 ? 'n' : 'N',
                static_cast<unsigned>(random() % 5000));
  r.NAME = name;
  r.CITY = "Springfield";
}

// The raw side's own key bytes, as the driver would make them.
void accountKey(std::int32_t account, unsigned char out[4]) {
  const auto u = static_cast<std::uint32_t>(account) ^ 0x80000000u;
  for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(u >> (24 - 8 * i));
}

struct Env {
  std::filesystem::path dir;
  std::unique_ptr<Station> station;
  sqlite3* raw = nullptr;
  sqlite3_stmt *rawInsert = nullptr, *rawByAccount = nullptr, *rawNext = nullptr,
               *rawPrevious = nullptr, *rawAll = nullptr, *rawUpdate = nullptr;
  std::int32_t nextAccount = kRecords + 1;
  std::int32_t nextRawAccount = kRecords + 1;

  Env() {
    char pattern[] = "/tmp/gwbench-XXXXXX";
    dir = ::mkdtemp(pattern);
    station = std::make_unique<Station>(dir);
    station->CreateFile(customers());
    station->OpenFile(customers(), kOpenShared);
    std::mt19937 random(7);
    station->BeginTransaction(2, {&customers()});
    for (int i = 1; i <= kRecords; ++i) {
      fill(gRecord, i, random);
      station->AddRecord(customers());
    }
    station->CommitTransaction();
    if (station->ErrorCode() != 0) std::fprintf(stderr, "setup failed\n");

    // The raw side: the same rows in a database of the same shape and settings.
    const auto rawPath = dir / "raw.db";
    sqlite3_open(rawPath.c_str(), &raw);
    const std::string copy = "ATTACH '" + (dir / "CUSTOMER.gwd").string() +
                             "' AS d; "
                             "CREATE TABLE records(ptr INTEGER PRIMARY KEY AUTOINCREMENT, data "
                             "BLOB NOT NULL, k1 BLOB NOT NULL, k2 BLOB NOT NULL); "
                             "INSERT INTO records SELECT ptr, data, k1, k2 FROM d.records; "
                             "CREATE UNIQUE INDEX key1 ON records(k1); "
                             "CREATE INDEX key2 ON records(k2); DETACH d; "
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
    std::filesystem::remove_all(dir);
  }
};

Env& env() {
  static Env e;
  return e;
}

// --- AddRecord
void DriverAdd(benchmark::State& state) {
  Env& e = env();
  std::mt19937 random(1);
  for (auto _ : state) {
    fill(gRecord, e.nextAccount++, random);
    e.station->AddRecord(customers());
  }
  if (e.station->ErrorCode() != 0) state.SkipWithError("AddRecord failed");
}
void RawAdd(benchmark::State& state) {
  Env& e = env();
  std::mt19937 random(1);
  CustomerRecord r{};
  unsigned char k1[4], k2[35];
  for (auto _ : state) {
    fill(r, e.nextRawAccount++, random);
    accountKey(r.ACCOUNTNUMBER, k1);
    for (int i = 0; i < 31; ++i) k2[i] = static_cast<unsigned char>(std::toupper(r.NAME.bytes[i]));
    std::memset(k2 + 31, 0, 4);
    sqlite3_bind_blob(e.rawInsert, 1, &r, sizeof r, SQLITE_STATIC);
    sqlite3_bind_blob(e.rawInsert, 2, k1, 4, SQLITE_STATIC);
    sqlite3_bind_blob(e.rawInsert, 3, k2, 35, SQLITE_STATIC);
    if (sqlite3_step(e.rawInsert) != SQLITE_DONE) state.SkipWithError("insert failed");
    sqlite3_reset(e.rawInsert);
  }
}

// --- GetByKey on the unique key
void DriverGet(benchmark::State& state) {
  Env& e = env();
  std::mt19937 random(2);
  for (auto _ : state) {
    gRecord.ACCOUNTNUMBER = static_cast<std::int32_t>(1 + random() % kRecords);
    e.station->GetByKey(customers(), CUS_ACCOUNTKEY);
    benchmark::DoNotOptimize(gRecord.NAME.bytes[0]);
  }
  e.station->EndReadBurst();
  if (e.station->ErrorCode() != 0) state.SkipWithError("GetByKey failed");
}
void RawGet(benchmark::State& state) {
  Env& e = env();
  std::mt19937 random(2);
  CustomerRecord r{};
  unsigned char k1[4];
  for (auto _ : state) {
    accountKey(static_cast<std::int32_t>(1 + random() % kRecords), k1);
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
    e.station->SetKeyOrder(customers(), CUS_NAMEKEY);
    for (e.station->NextRecord(customers()); e.station->ErrorCode() == 0;
         e.station->NextRecord(customers())) {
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
  for (auto _ : state) {
    sqlite3_bind_zeroblob(e.rawNext, 1, 0);
    for (;;) {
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
  e.station->SetKeyOrder(customers(), CUS_NAMEKEY);
  for (auto _ : state) {
    e.station->PreviousRecord(customers());
    if (e.station->ErrorCode() != 0) e.station->SetKeyOrder(customers(), CUS_NAMEKEY);
  }
  e.station->EndReadBurst();
}
void RawPrevious(benchmark::State& state) {
  Env& e = env();
  CustomerRecord r{};
  unsigned char last[64];
  int lastBytes = 35;
  std::memset(last, 0xFF, sizeof last);
  for (auto _ : state) {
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
    e.station->HoldNext(customers(), 2);
    e.station->GetByKey(customers(), CUS_ACCOUNTKEY);
    e.station->ReleaseRecord(customers());
  }
  if (e.station->ErrorCode() != 0) state.SkipWithError("hold read failed");
}

// --- Hold, read, write, release: the change of one record
void DriverHoldCycle(benchmark::State& state) {
  Env& e = env();
  std::mt19937 random(3);
  for (auto _ : state) {
    gRecord.ACCOUNTNUMBER = static_cast<std::int32_t>(1 + random() % kRecords);
    e.station->HoldNext(customers(), 2);
    e.station->GetByKey(customers(), CUS_ACCOUNTKEY);
    gRecord.ZIP.b[0] = static_cast<unsigned char>(random() % 10);
    e.station->PutRecord(customers());
    e.station->ReleaseRecord(customers());
  }
  if (e.station->ErrorCode() != 0) state.SkipWithError("hold cycle failed");
}
void RawHoldCycle(benchmark::State& state) {
  Env& e = env();
  std::mt19937 random(3);
  CustomerRecord r{};
  unsigned char k1[4], k2[35];
  for (auto _ : state) {
    accountKey(static_cast<std::int32_t>(1 + random() % kRecords), k1);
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
  }
}

BENCHMARK(DriverAdd)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(RawAdd)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(DriverGet)->Unit(benchmark::kMicrosecond);
BENCHMARK(RawGet)->Unit(benchmark::kMicrosecond);
BENCHMARK(DriverScan)->Unit(benchmark::kMillisecond);
BENCHMARK(RawScanStepwise)->Unit(benchmark::kMillisecond);
BENCHMARK(RawScanFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(DriverPrevious)->Unit(benchmark::kMicrosecond);
BENCHMARK(RawPrevious)->Unit(benchmark::kMicrosecond);
BENCHMARK(DriverHoldRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(DriverHoldCycle)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(RawHoldCycle)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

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
      {"AddRecord vs INSERT", "DriverAdd", "RawAdd", 2.0},
      {"GetByKey vs SELECT by key", "DriverGet", "RawGet", 1.5},
      {"NextRecord scan vs SELECT per step", "DriverScan", "RawScanStepwise", 1.5},
      {"NextRecord scan vs one SELECT (floor)", "DriverScan", "RawScanFloor", 3.0},
      {"PreviousRecord vs SELECT per step", "DriverPrevious", "RawPrevious", 1.5},
      {"hold-read-write-release vs SELECT+UPDATE", "DriverHoldCycle", "RawHoldCycle", 2.0},
      {"hold-read-release vs GetByKey", "DriverHoldRead", "DriverGet", 2.5},
  };
  std::printf("\n%-44s %8s %6s\n", "driver / raw SQLite", "ratio", "goal");
  for (const Ratio& r : ratios) {
    const double ratio = reporter.Ratio(reporter.Seconds(r.driver), reporter.Seconds(r.raw));
    if (ratio == 0) continue;
    std::printf("%-44s %8.2f %6.1f %s\n", r.what, ratio, r.goal, ratio <= r.goal ? "" : "OVER");
  }
  benchmark::Shutdown();
  return 0;
}
