// The customer list of 100 000 customers printed to a file through the report frame and
// engine, beside one raw SQLite query producing the same rows (the same five lines a customer
// and a page header every ten customers, formatted with snprintf and written with stdio), cold
// (the data file's pages dropped from the cache first) and warm. Goal: within 3 times.
//
// The report runs on the headless back end, from the destination dialog (FILE, a name, Ok) to
// its return. Everything happens in a temporary folder of its own, removed afterwards.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/records.h"
#include "platform/data/datafile.h"
#include "platform/data/sqlite_station.h"
#include "platform/screen/headless_backend.h"
#include "platform/screen/screen.h"
#include "platform/text/date.h"
#include "platform/text/number.h"
#include "platform/text/picture.h"
#include "platform/text/strings.h"
#include "reports/print_customer_list.h"
#include "support/bench_folder.h"
#include "support/cold_and_warm.h"
#include "support/same_bytes.h"

namespace gw {
namespace {

using Clock = std::chrono::steady_clock;

// Both sides do the same job from one seeded data file: one scripts the destination dialog and
// calls the report, the other steps through the records in SQL and formats each customer by hand.
// Each starts its clock only after any cache drop and adds its seconds to gTimes under a cold or
// warm name. The first report run also leaves its output in gReportBytes. When the benchmarks are
// over, main compares those bytes with the last RAW.TXT, and the exit status tells whether they
// match.
constexpr std::int32_t kCustomers = 100000;
constexpr int kRepetitions = 5;

// The constructor fills the CUSTOMER file. own stands before path because members are initialised
// in that order and path is read from it.
struct Folder {
  bench::BenchFolder own{"reports"};
  std::filesystem::path path = own.path();
  Folder() {
    SqliteStation station(path);
    CustomerRecord record{};
    // decl is bound to the bytes of record, so AddRecord(decl) stores whatever the assignments
    // below have put there.
    const FileDecl decl = WithBuffer(CUSTOMER, BytesOf(record));
    station.CreateFile(decl);
    station.OpenFile(decl, kOpenShared);
    // One transaction spans all the adds, because a commit for each row would make the seeding far
    // slower.
    station.BeginTransaction(5, {&decl});
    for (std::int32_t i = 1; i <= kCustomers; ++i) {
      // ADDRESS2 is set only for every third customer, so without this clearing customer 4 would
      // keep the "Unit 4" of customer 3.
      ClearVariable(decl.buffer, decl.fields, ClearMode::Blank);
      record.ACCOUNTNUMBER = i;
      char text[32];
      std::snprintf(text, sizeof text, "Motors of %d", i);
      AssignString(record.NAME, text);
      AssignString(record.ADDRESS1, "12 Elm St");
      if (i % 3 == 0) AssignString(record.ADDRESS2, "Unit 4");
      AssignString(record.CITY, "Springfield");
      AssignString(record.STATE, "IL");
      // Customer 1 gets 2705, which has to print as 02705; the raw side pads it with %05ld.
      StoreDecimal(record.ZIP, Number(2704 + i % 1000));
      StoreDecimal(record.PHONEAREA, Number(217));
      StoreDecimal(record.PHONENUMBER, Number(5550000 + i % 10000));
      AssignString(record.FIRSTNAME, "Pat");
      AssignString(record.LASTNAME, "Smith");
      station.AddRecord(decl);
    }
    station.CommitTransaction();
    station.CloseFile(decl);
  }
};

// Seeded on the first call, which both sides make before their clocks start, and shared by all
// later runs.
Folder& folder() {
  static Folder f;
  return f;
}

std::map<std::string, std::vector<double>> gTimes;
std::string gReportBytes;  // the report's file, as its first run wrote it

void Report(benchmark::State& state, bool cold) {
  Folder& f = folder();
  // The dialog is given the bare name LIST.TXT, so the working directory decides where the report
  // lands.
  std::filesystem::current_path(f.path);
  SqliteStation station(f.path);
  ProgramStationOverride use(station);
  HeadlessBackend backend;
  ScreenSession session(backend);
  for (auto _ : state) {
    if (cold) bench::DropFromCache(f.path / "CUSTOMER.gwd");
    // The whole dialog is queued before the clock starts, so the call below finds its answers
    // waiting.
    KeyScript keys;
    for (int i = 0; i < 9; ++i) keys += KeyScript(key::Right);  // FILE
    backend.Feed(keys + key::Enter + Keys("LIST.TXT") + key::Enter);
    const auto start = Clock::now();
    PrintCustomerListWith(nullptr);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    gTimes[cold ? "report cold" : "report warm"].push_back(seconds);
    if (gReportBytes.empty()) gReportBytes = bench::FileBytes(f.path / "LIST.TXT");
  }
}

// A packed decimal of whole digits, read as the record holds it.
long packedValue(const unsigned char* at, int bytes) {
  // Each byte holds two digits, except the last, whose low half is the sign, with D for minus. The
  // bytes 02 70 5C give 0, 2, 7, 0, 5, that is 2705; n bytes hold 2n - 1 digits.
  long v = 0;
  for (int i = 0; i < bytes; ++i) {
    v = v * 10 + (at[i] >> 4);
    if (i + 1 < bytes) v = v * 10 + (at[i] & 0x0F);
  }
  return (at[bytes - 1] & 0x0F) == 0x0D ? -v : v;
}
// Fixed-width fields are padded with blanks and carry their length in n. An all-blank field gives
// an empty string, which is how RawQuery sees that a customer has no second address line.
std::string clipped(const char* at, std::size_t n) {
  while (n > 0 && at[n - 1] == ' ') --n;
  return std::string(at, n);
}

void RawQuery(benchmark::State& state, bool cold) {
  Folder& f = folder();
  const std::string rule6 = "──────", rule30 = [] {
    std::string s;
    for (int i = 0; i < 30; ++i) s += "─";
    return s;
  }();
  // The rule character takes three bytes in UTF-8, so 25 of them are 75 bytes; any other cut could
  // split a character.
  const std::string rule25 = rule30.substr(0, 25 * 3);
  const std::string date = FormatLong(Today(), "d1");
  for (auto _ : state) {
    if (cold) bench::DropFromCache(f.path / "CUSTOMER.gwd");
    const auto start = Clock::now();
    sqlite3* db = nullptr;
    sqlite3_open_v2((f.path / "CUSTOMER.gwd").c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(db, "SELECT data FROM records ORDER BY k1", -1, &query, nullptr);
    FILE* out = std::fopen((f.path / "RAW.TXT").c_str(), "w");
    int rows = 0, page = 0;
    char line[256];
    while (sqlite3_step(query) == SQLITE_ROW) {
      CustomerRecord c;
      // The blob belongs to SQLite and lasts only until the next step, so the record is copied
      // out.
      std::memcpy(&c, sqlite3_column_blob(query, 0), sizeof c);
      // Rows 0, 10, 20 and so on open a page, which makes 10 000 pages here. The form feed goes
      // between pages, and the last one is written after the loop.
      if (rows % 10 == 0) {
        if (page > 0) std::fputs("\f", out);
        ++page;
        // The page number's picture has three digits; past 999 it shows "###", as the report.
        char number[16];
        std::snprintf(number, sizeof number, "%3d", page);
        std::fprintf(out, "\n%-8s%25s%-13s%23s%-6s%s\n\n\n", date.c_str(), "", "Customer List", "",
                     "Page:", page > 999 ? "###" : number);
        std::fputs("Acct #     Name & Address                        Contact & Phone Number\n", out);
        std::fprintf(out, "%s     %s        %s\n", rule6.c_str(), rule30.c_str(), rule25.c_str());
      }
      const std::string contact = clipped(c.FIRSTNAME.bytes, 15) + " " +
                                  clipped(c.LASTNAME.bytes, 20);
      // The precision in %-31.31s stops the read at the field's end, since the name is not relied
      // on to have a terminator.
      std::snprintf(line, sizeof line, "%6d     %-31.31s       %-.25s", int(c.ACCOUNTNUMBER),
                    c.NAME.bytes, contact.c_str());
      std::fprintf(out, "%s\n", clipped(line, std::strlen(line)).c_str());
      // Four bytes hold seven digits: 5550001 splits into 555 and 0001.
      const long phone = packedValue(c.PHONENUMBER.b, 4);
      std::snprintf(line, sizeof line, "           %-31.31s       (%03ld)%03ld-%04ld",
                    c.ADDRESS1.bytes, packedValue(c.PHONEAREA.b, 2), phone / 10000, phone % 10000);
      std::fprintf(out, "%s\n", line);
      char city[64];
      std::snprintf(city, sizeof city, "%s, %.2s  %05ld", clipped(c.CITY.bytes, 22).c_str(),
                    c.STATE.bytes, packedValue(c.ZIP.b, 3));
      const std::string second = clipped(c.ADDRESS2.bytes, 31);
      std::fprintf(out, "           %s\n", second.empty() ? city : second.c_str());
      // The report leaves no blanks at a line's end: an empty line is empty.
      if (second.empty()) {
        // The city has already moved up into the second address line's place, so two empty lines
        // keep the customer at five lines, as in the other branch.
        std::fputs("\n\n", out);
      } else {
        std::fprintf(out, "           %s\n\n", city);
      }
      ++rows;
    }
    std::fputs("\f", out);
    // Closing flushes what stdio still buffers, so it must happen before the clock is read.
    std::fclose(out);
    sqlite3_finalize(query);
    sqlite3_close(db);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    gTimes[cold ? "raw cold" : "raw warm"].push_back(seconds);
    if (rows != kCustomers) state.SkipWithError("the query lost customers");
  }
}

void BM_CustomerListCold(benchmark::State& s) { Report(s, true); }
void BM_CustomerListWarm(benchmark::State& s) { Report(s, false); }
void BM_RawQueryCold(benchmark::State& s) { RawQuery(s, true); }
void BM_RawQueryWarm(benchmark::State& s) { RawQuery(s, false); }
// Manual time keeps the cache drop and key script out of the figures. One iteration with five
// repetitions calls the function five times, giving five entries per name in gTimes.
BENCHMARK(BM_RawQueryCold)->UseManualTime()->Iterations(1)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomerListCold)->UseManualTime()->Iterations(1)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawQueryWarm)->UseManualTime()->Iterations(1)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CustomerListWarm)->UseManualTime()->Iterations(1)->Repetitions(kRepetitions)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace gw

int main(int argc, char** argv) {
  using namespace gw;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\nThe customer list of %d customers to a file, beside one raw SQLite query:\n",
              kCustomers);
  const bool same = bench::PrintSameBytes(gReportBytes, bench::FileBytes(folder().path / "RAW.TXT"));
  bench::PrintColdAndWarm(gTimes, "report through the frame", "raw query and stdio");
  return same ? 0 : 1;
}
