// All invoices for 10 000 orders of 3 lines each (1 000 customers, 200 products) printed to a
// file through the report frame and engine, beside one raw SQLite join over the four data
// files producing the same lines and totals, formatted with snprintf into the same rows and
// pages and written with stdio; the two files are checked equal. Cold (the data files' pages
// dropped from the cache first) and warm, five runs each. Goal: within 3 times.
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
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/records.h"
#include "platform/data/datafile.h"
#include "platform/data/sqlite_station.h"
#include "platform/screen/headless_backend.h"
#include "platform/screen/screen.h"
#include "platform/text/cp437.h"
#include "platform/text/date.h"
#include "platform/text/number.h"
#include "platform/text/picture.h"
#include "platform/text/strings.h"
#include "reports/print_all_invoices.h"
#include "support/bench_folder.h"
#include "support/cold_and_warm.h"
#include "support/invoice_shop.h"
#include "support/same_bytes.h"

namespace gw {
namespace {

using Clock = std::chrono::steady_clock;

// The report side scripts the destination dialog and times the report call, while the raw side
// runs one join and lays out the same pages itself. RawJoin walks the rows in invoice order and
// sends each invoice to RawWriter as a header band, one band per line and a totals band; RawWriter
// alone decides where pages break. Both sides share the seeded folder and add their seconds to
// gTimes. After the runs main compares the first report's bytes with the last RAW.TXT and returns
// 1 if they differ.
constexpr int kRepetitions = 5;
constexpr const char* kFiles[] = {"CUSTOMER", "ORDERS", "ITEM", "PRODUCT"};
using bench::kLinesPerOrder;
using bench::kOrders;

// path is initialised from own, so own must be declared first; the shop is seeded once both are
// ready.
struct Folder {
  bench::BenchFolder own{"invoices"};
  std::filesystem::path path = own.path();
  Folder() { bench::SeedInvoiceShop(path); }
};

Folder& folder() {
  static Folder f;
  return f;
}

// All four files have to go, since a single one left in the cache would make a cold run partly
// warm.
void dropDataFiles(const Folder& f) {
  for (const char* file : kFiles) bench::DropFromCache(f.path / (std::string(file) + ".gwd"));
}

std::map<std::string, std::vector<double>> gTimes;
std::string gReportBytes;

void Report(benchmark::State& state, bool cold) {
  Folder& f = folder();
  // ALL.TXT is typed without a folder, so it is written to the working directory.
  std::filesystem::current_path(f.path);
  SqliteStation station(f.path);
  ProgramStationOverride use(station);
  HeadlessBackend backend;
  ScreenSession session(backend);
  for (auto _ : state) {
    if (cold) dropDataFiles(f);
    KeyScript keys;
    for (int i = 0; i < 9; ++i) keys += KeyScript(key::Right);  // FILE
    backend.Feed(keys + key::Enter + Keys("ALL.TXT") + key::Enter);
    const auto start = Clock::now();
    PrintAllInvoicesWith(nullptr);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    gTimes[cold ? "report cold" : "report warm"].push_back(seconds);
    // Only the first run's output is kept, and it is read after the clock has stopped.
    if (gReportBytes.empty()) gReportBytes = bench::FileBytes(f.path / "ALL.TXT");
  }
}

// --- The raw side: the same rows from one join, formatted by hand --------------------------

std::int64_t packedUnits(const unsigned char* at, int bytes) {
  // Gathers the digits and ignores the decimal point, so 12.34 held as 01 23 4C comes back as
  // 1234. The low half of the last byte is the sign, not a digit, which is why the loop skips it
  // there.
  std::int64_t v = 0;
  for (int i = 0; i < bytes; ++i) {
    v = v * 10 + (at[i] >> 4);
    if (i + 1 < bytes) v = v * 10 + (at[i] & 0x0F);
  }
  return (at[bytes - 1] & 0x0F) == 0x0D ? -v : v;
}
// N gives the byte count. D is deduced but not applied: a field with two decimals comes back in
// cents, ready for exact integer sums.
template <std::size_t N, int D>
std::int64_t units(const Packed<N, D>& p) {
  return packedUnits(p.b, static_cast<int>(N));
}

// An amount of cents right-aligned in `width` columns, "$" before the digits when asked; the
// overflow mark when it does not fit.
void amount(char* at, int width, std::int64_t cents, bool dollar) {
  char text[40];
  // The sign is printed apart from the digits, because -5 cents divided by 100 is 0 and would lose
  // its minus. With a dollar sign, -1205 becomes "-$12.05".
  const std::int64_t whole = (cents < 0 ? -cents : cents) / 100;
  const int n = std::snprintf(text, sizeof text, "%s%s%lld.%02lld", cents < 0 ? "-" : "",
                              dollar ? "$" : "", static_cast<long long>(whole),
                              static_cast<long long>((cents < 0 ? -cents : cents) % 100));
  // A labor charge of 1234.56 needs seven characters, so in its six columns it shows as "######"
  // and does not run into its neighbour.
  if (n > width) {
    std::memset(at, '#', static_cast<std::size_t>(width));
    return;
  }
  // Only the n characters are copied, not the terminator, so the blanks around them stay. Seven
  // characters in a width of 12 start five columns in.
  std::memcpy(at + width - n, text, static_cast<std::size_t>(n));
}
// An integer in `width` columns, blank when zero.
void integer(char* at, int width, long value) {
  // Returning without writing leaves the blanks that the band put there.
  if (value == 0) return;
  char text[16];
  const int n = std::snprintf(text, sizeof text, "%*ld", width, value);
  std::memcpy(at, text, static_cast<std::size_t>(std::min(n, width)));
}
// Day 0 means no date and leaves the columns blank. Otherwise exactly eight characters are
// written, without the terminator.
void date(char* at, std::int32_t day) {
  if (day == 0) return;
  const CivilDate d = DateParts(day);
  char text[16];
  std::snprintf(text, sizeof text, "%02d/%02d/%02d", d.month, d.day, d.year % 100);
  std::memcpy(at, text, 8);
}

// Counts the rows used on the current page, 59 at most for bands that fit a page. An order of
// three lines takes 39 + 3 + 7 = 49 rows, so the next 39-row header always opens a new page.
class RawWriter {
 public:
  explicit RawWriter(FILE* out) : out_(out) {}
  // A band of `height` rows, each made by `row` into 83 blanks; moved whole to a new page when
  // it does not fit on this one.
  template <class Row>
  void band(int height, Row row) {
    // The test on used_ keeps a band from throwing an empty page when nothing has been printed on
    // this one yet.
    if (used_ + height > 59 && used_ > 0) {
      std::fputc('\f', out_);
      used_ = 0;
    }
    for (int r = 1; r <= height; ++r) {
      char line[84];
      // The row is not terminated: callbacks must stay within these 83 bytes, and its length comes
      // from trimming the blanks below.
      std::memset(line, ' ', 83);
      row(r, line);
      int n = 83;
      while (n > 0 && line[n - 1] == ' ') --n;
      // Layout is done in code page 437, where one byte is one column, and converted only here.
      // Converting earlier would put the columns out, as a rule character takes several bytes in
      // UTF-8.
      const std::string utf8 = Cp437ToUtf8(std::string_view(line, static_cast<std::size_t>(n)));
      std::fwrite(utf8.data(), 1, utf8.size(), out_);
      std::fputc('\n', out_);
    }
    used_ += height;
  }
  void end() { std::fputc('\f', out_); }

 private:
  FILE* out_;
  int used_ = 0;
};

// column counts from 1, so column 58 is line + 57. The integer, date and amount calls take a plain
// pointer instead: line + 25 is column 26.
void put(char* line, int column, std::string_view text) {
  std::memcpy(line + column - 1, text.data(), text.size());
}
template <std::size_t N>
void put(char* line, int column, const Text<N>& text) {
  // Copies all N bytes, trailing blanks included, so a field must not reach over text already
  // placed to its right.
  std::memcpy(line + column - 1, text.bytes, N);
}

// Rows 19 to 27 of the header. The wording, spelling and spacing are part of the byte comparison,
// so a change here alone would make the files differ.
const std::string kHeaderText[] = {
    "I hereby authorize the above work to be done along with necessary shop",
    "materials. The owner is resonsible for parts unless appropriate arrangements",
    "are made prior to start of work. You may operate above vehicle for purposes of",
    "testing,inspection or delivery at my own risk.",
    "You will not be held responsible for loss or damage to vehicle or articles left",
    "in the vehicle in case of fire theft,accident or any other cause beyond my",
    "control.All work will be completed as is with no implied warranty of any kind.",
    "If repairs can not be accomplished due to farther mechanical difficulties the",
    "owner is responsible for all costs.",
};

// Always 39 rows high. Rows without a case, such as 1, 6 and 10, stay blank but still count
// towards the page.
void header(RawWriter& w, const CustomerRecord& c, const OrdersRecord& o, std::int32_t today) {
  w.band(39, [&](int r, char* line) {
    switch (r) {
      case 2:
        put(line, 20, "Terms Strictly Cash Unless Arrangements Made");
        break;
      case 3:
        // The bytes DF, DC and C4 are the upper half block, the lower half block and the
        // horizontal line of code page 437.
        std::memset(line, '\xDF', 79);
        break;
      case 4:
        put(line, 38, "INVOICE");
        break;
      case 5:
        std::memset(line, '\xDC', 79);
        break;
      case 7:
        put(line, 1, "Customer Account Number:");
        integer(line + 25, 6, c.ACCOUNTNUMBER);
        put(line, 58, "Invoice Date:");
        date(line + 71, today);
        break;
      case 8:
      case 15:
      case 18:
      case 37:
        std::memset(line, '\xC4', 79);
        break;
      case 9:
        put(line, 8, "Bill To:"), put(line, 58, "Ship To:");
        break;
      case 11:
        put(line, 1, c.NAME), put(line, 47, o.SHIPTO);
        break;
      case 12:
        put(line, 1, c.ADDRESS1), put(line, 47, o.SHIPADDR1);
        break;
      case 13:
        put(line, 1, c.ADDRESS2), put(line, 47, o.SHIPADDR2);
        break;
      case 14: {
        char zip[8];
        put(line, 1, c.CITY), put(line, 24, c.STATE);
        // Five digits with leading zeros, so 2704 prints as 02704. The terminator that snprintf
        // writes is what ends the text handed to put.
        std::snprintf(zip, sizeof zip, "%05lld", static_cast<long long>(units(c.ZIP)));
        put(line, 27, zip);
        put(line, 47, o.SHIPCITY), put(line, 70, o.SHIPSTATE);
        std::snprintf(zip, sizeof zip, "%05lld", static_cast<long long>(units(o.SHIPZIP)));
        put(line, 73, zip);
        break;
      }
      case 16:
        put(line, 8, "Year["), put(line, 13, o.YEAR), put(line, 17, "] Make["),
            put(line, 24, o.MAKE), put(line, 36, "] Model["), put(line, 44, o.MODEL),
            put(line, 56, "] Miles["), put(line, 64, o.SPEED), put(line, 79, "]");
        break;
      case 17:
        put(line, 1, "Engine size:"), put(line, 13, o.SIZE);
        break;
      case 30:
        put(line, 1,
            "____________________________________        _________________________   _______");
        break;
      case 31:
        put(line, 1,
            "Customers Name and Telephone Number           Customers signature        Date");
        break;
      case 33:
        std::memset(line + 31, '_', 32);
        break;
      case 34:
        put(line, 32, "Shop Representatives signature");
        break;
      case 36:
        put(line, 1, "Order Number:");
        integer(line + 14, 5, o.ORDERNUMBER);
        put(line, 56, "Order Date:");
        date(line + 67, o.ORDERDATE);
        break;
      case 38:
        put(line, 1,
            "Quantity                               Unit      Labor   Discount      Extended");
        break;
      case 39:
        put(line, 1,
            "       Item  Description              Price    Charges     Amount         Total");
        break;
      default:
        // Row 19 takes entry 0 and row 27 entry 8, the last of the nine.
        if (r >= 19 && r <= 27) put(line, 1, kHeaderText[r - 19]);
        break;
    }
  });
}

// Sums for one invoice, in the units that the packed fields hold; RawJoin resets them at each new
// order.
struct RawTotals {
  std::int64_t subtotal = 0, tax = 0, labor = 0;
};

void totals(RawWriter& w, const RawTotals& t) {
  w.band(7, [&](int r, char* line) {
    switch (r) {
      case 1:
        std::memset(line, '\xC4', 80);
        break;
      case 2:
        put(line, 54, "Sub_Total: :"), amount(line + 67, 12, t.subtotal, true);
        break;
      case 3:
        put(line, 58, "Tax%"), amount(line + 71, 8, t.tax, false);
        // The tax is narrower but ends in the same column as the other amounts: 71 + 8 and 67 + 12
        // are both 79.
        break;
      case 4:
        put(line, 52, "Labor charges:"), amount(line + 67, 12, t.labor, false);
        break;
      case 5:
        std::memset(line + 64, '\xC4', 16);
        break;
      case 6:
        put(line, 53, "Grand Total :");
        amount(line + 67, 12, t.subtotal + t.labor + t.tax, true);
        break;
      default:
        break;
    }
  });
}

// Same shape as the report: customers by account, their orders by number, the lines by item.
constexpr const char* kJoin =
    "SELECT c.data, o.data, i.data, p.data FROM CUSTOMER.records c"
    " JOIN ORDERS.records o ON o.k3 BETWEEN c.k1 AND CAST(c.k1 || x'FFFFFFFF' AS BLOB)"
    " JOIN ITEM.records i ON i.k1 BETWEEN o.k1 AND CAST(o.k1 || x'FFFFFFFFFFFF' AS BLOB)"
    " LEFT JOIN PRODUCT.records p ON p.k1 = substr(i.k1, 5, 2)"
    " ORDER BY c.k1, o.k1, i.k1";

// The join finds children by key prefix: an order's k3 starts with the customer's k1, and an
// item's k1 with the order's k1, so each BETWEEN runs from the bare prefix to the prefix followed
// by FF bytes. The casts matter because || yields text, which SQLite sorts before every blob. The
// left join keeps an item whose product is absent, while a customer without orders yields no row.
void RawJoin(benchmark::State& state, bool cold) {
  Folder& f = folder();
  for (auto _ : state) {
    if (cold) dropDataFiles(f);
    const auto start = Clock::now();
    sqlite3* db = nullptr;
    // The main database is an empty one in memory; each data file is attached under its own name,
    // which is the schema name the join uses.
    sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr);
    for (const char* file : kFiles) {
      const std::string attach =
          "ATTACH '" + (f.path / (std::string(file) + ".gwd")).string() + "' AS " + file;
      sqlite3_exec(db, attach.c_str(), nullptr, nullptr, nullptr);
    }
    sqlite3_stmt* query = nullptr;
    if (sqlite3_prepare_v2(db, kJoin, -1, &query, nullptr) != SQLITE_OK) {
      state.SkipWithError(sqlite3_errmsg(db));
      break;
    }
    FILE* out = std::fopen((f.path / "RAW.TXT").c_str(), "w");
    RawWriter w(out);
    const std::int32_t today = Today();
    CustomerRecord c;
    OrdersRecord o;
    ItemRecord i;
    ProductRecord p;
    // Zero stands for no invoice begun, so that no totals are printed before the first header or
    // after an empty result.
    std::int32_t order = 0;
    RawTotals t;
    int lines = 0;
    while (sqlite3_step(query) == SQLITE_ROW) {
      std::memcpy(&i, sqlite3_column_blob(query, 2), sizeof i);
      // A change of order number starts a new invoice. This relies on the ORDER BY keeping an
      // order's lines together, and it spares copying the customer and order again for each line.
      if (static_cast<std::int32_t>(i.ORDERNUMBER) != order) {
        if (order != 0) totals(w, t);
        std::memcpy(&c, sqlite3_column_blob(query, 0), sizeof c);
        std::memcpy(&o, sqlite3_column_blob(query, 1), sizeof o);
        order = o.ORDERNUMBER;
        t = {};
        header(w, c, o, today);
      }
      // Without a product the record is blanked, or the previous line's description, price, tax
      // and labor would be printed and summed again.
      if (sqlite3_column_type(query, 3) == SQLITE_NULL) {
        ClearVariable(BytesOf(p), PRODUCT.fields, ClearMode::Blank);
      } else {
        std::memcpy(&p, sqlite3_column_blob(query, 3), sizeof p);
      }
      t.subtotal += units(i.EXTENDED);
      // Tax is held per unit and multiplied by the quantity, whereas labor counts once per line
      // and EXTENDED is added as stored.
      t.tax += static_cast<std::int16_t>(i.QUANTITY) * units(p.TAX);
      t.labor += units(p.LABOR);
      // Each line is a band of its own, so a long order could break between any two lines; the row
      // number is not needed.
      w.band(1, [&](int, char* line) {
        integer(line + 1, 4, static_cast<std::int16_t>(i.QUANTITY));
        integer(line + 8, 5, static_cast<std::int16_t>(i.ITEMNUMBER));
        put(line, 14, p.DESCRIPTION);
        amount(line + 34, 9, units(p.UNITPRICE), true);
        amount(line + 47, 6, units(p.LABOR), false);
        amount(line + 55, 10, units(i.DISCOUNTAMOUNT), true);
        amount(line + 67, 12, units(i.EXTENDED), true);
      });
      ++lines;
    }
    // The loop prints totals only when the next order arrives, so the last invoice is closed here.
    if (order != 0) totals(w, t);
    // Printed once, after the last invoice. With three lines that page has 49 rows, and these five
    // bring it to 54, so they stay on it.
    w.band(5, [&](int r, char* line) {
      // The label fills 22 columns and the underscores the next 57, ending at column 79 like the
      // full rules in rows 3 and 5.
      if (r == 1) put(line, 1, "ADDITIONAL INFORMATION"), std::memset(line + 22, '_', 57);
      if (r == 3 || r == 5) std::memset(line, '_', 79);
    });
    w.end();
    std::fclose(out);
    sqlite3_finalize(query);
    sqlite3_close(db);
    // Attaching, preparing and closing all count, as does the flush in fclose, because the
    // report's time also covers its whole call.
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    gTimes[cold ? "raw cold" : "raw warm"].push_back(seconds);
    // Expects one row per invoice line, so an item dropped or doubled by the join marks the run as
    // failed.
    if (lines != kOrders * kLinesPerOrder) state.SkipWithError("the join lost lines");
  }
}

void BM_AllInvoicesCold(benchmark::State& s) {
  Report(s, true);
}
void BM_AllInvoicesWarm(benchmark::State& s) {
  Report(s, false);
}
void BM_RawJoinCold(benchmark::State& s) {
  RawJoin(s, true);
}
void BM_RawJoinWarm(benchmark::State& s) {
  RawJoin(s, false);
}
// The figures come from SetIterationTime, which leaves the cache drop out. Each repetition is a
// single iteration and adds one time to gTimes.
BENCHMARK(BM_RawJoinCold)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(kRepetitions)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllInvoicesCold)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(kRepetitions)
    ->Unit(benchmark::kMillisecond);
// Benchmarks run in the order they are registered, so the cold runs have already read the data
// files back into the cache for the warm ones.
BENCHMARK(BM_RawJoinWarm)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(kRepetitions)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllInvoicesWarm)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(kRepetitions)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace gw

int main(int argc, char** argv) {
  using namespace gw;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Every raw run rewrites RAW.TXT, so this is the output of the last one.
  const std::string raw = bench::FileBytes(folder().path / "RAW.TXT");
  std::printf("\nAll invoices for %d orders of %d lines to a file, beside one raw SQLite join:\n",
              kOrders, kLinesPerOrder);
  const bool same = bench::PrintSameBytes(gReportBytes, raw);
  bench::PrintColdAndWarm(gTimes, "report through the frame", "raw join and stdio");
  return same ? 0 : 1;
}
