// The invoices of 10 000 orders (3 lines each) as PDF files, one per invoice: `gearwick
// invoices` (in-process, as the shell runs it: data files read, laid out, drawn by cairo with
// the shop's letterhead, each PDF synced and renamed) beside CUPS's own text-to-PDF filter,
// texttopdf, converting the same invoices' text output, one process per invoice as a print
// queue would run it. The text files are made first, untimed, by the same report. Both sides
// are timed on the same data in the same run, three times cold (their input files dropped from
// the cache first) and three times warm; min, median and max are of the whole batch, with the
// PDF sizes. Before the ratio is printed, a sample of the PDFs of
// both sides is checked: one page each, and the same words read back by pdftotext (texttopdf
// prints no box-drawing characters, so only the words are compared). Goal: no slower than the
// filter. GW_BENCH_ORDERS sets fewer orders for a quick look.
//
// Everything happens in a temporary folder of its own, removed afterwards.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "admin/invoice_files.h"
#include "admin/invoices_command.h"
#include "core/records.h"
#include "platform/data/datafile.h"
#include "platform/data/sqlite_station.h"
#include "platform/text/date.h"
#include "platform/text/strings.h"
#include "reports/letterhead.h"
#include "reports/print_invoice.h"
#include "support/bench_folder.h"
#include "support/cold_and_warm.h"
#include "support/invoice_shop.h"

extern char** environ;

namespace gw {
namespace {
namespace fs = std::filesystem;

using Clock = std::chrono::steady_clock;

constexpr int kRepetitions = 3;
constexpr const char* kFilter = "/usr/lib/cups/filter/texttopdf";
// As a queue's job would ask for it: 12 characters and 6 lines an inch, half-inch margins, on
// the Letter paper the PDFs are made on too.
constexpr const char* kFilterOptions =
    "media=Letter cpi=12 lpi=6 page-top=36 page-bottom=36 page-left=36 page-right=36";
constexpr int kSample = 25;

const admin::InvoiceWriter kWriter{ReadLetterhead, WriteInvoice};

std::string name(const char* stem, std::int32_t order, const char* extension) {
  char text[40];
  std::snprintf(text, sizeof text, "%s-%06d.%s", stem, order, extension);
  return text;
}

std::string run(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    ::pclose(p);
  }
  return out;
}

// The words of a PDF's text, printable ASCII only.
std::vector<std::string> wordsOf(const fs::path& pdf) {
  std::istringstream in(run("pdftotext -layout '" + pdf.string() + "' -"));
  std::vector<std::string> words;
  for (std::string w; in >> w;) {
    if (std::all_of(w.begin(), w.end(), [](char c) { return c > ' ' && c < 127 && c != '%'; }))
      words.push_back(w);
  }
  return words;
}

std::string isoDate(std::int32_t day) {
  const CivilDate d = DateParts(day);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year, d.month, d.day);
  return text;
}

int pagesOf(const fs::path& pdf) {
  const std::string info = run("pdfinfo '" + pdf.string() + "'");
  const auto at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

struct Figures {
  std::vector<double> seconds;
  std::uintmax_t bytes = 0;
};

std::uintmax_t bytesIn(const fs::path& dir) {
  std::uintmax_t total = 0;
  for (const auto& e : fs::directory_iterator(dir)) total += e.file_size();
  return total;
}

void print(const char* what, Figures f, std::int32_t orders) {
  std::sort(f.seconds.begin(), f.seconds.end());
  std::printf("%-22s %8.2f %8.2f %8.2f s   %6.2f ms an invoice   %7.1f MB, %5.1f kB a PDF\n", what,
              f.seconds.front(), f.seconds[f.seconds.size() / 2], f.seconds.back(),
              1000 * f.seconds[f.seconds.size() / 2] / orders, f.bytes / 1e6,
              f.bytes / 1e3 / orders);
}

int Main() {
  const char* scale = std::getenv("GW_BENCH_ORDERS");
  const std::int32_t orders =
      scale ? std::clamp(std::atoi(scale), 1, bench::kOrders) : bench::kOrders;
  bench::BenchFolder own("pdf-invoices");
  const fs::path shop = own.path();
  bench::SeedInvoiceShop(shop, orders);
  {
    SqliteStation station(shop);
    ClearVariable(BytesOf(COM), COMPANY.fields, ClearMode::Blank);
    COM.NAME = "Gearwick Brake & Clutch";
    COM.ADDRESS1 = "400 Industrial Way";
    COM.CITY = "Worcester";
    COM.STATE = "MA";
    station.CreateFile(COMPANY);
    station.OpenFile(COMPANY, kOpenShared);
    station.AddRecord(COMPANY);
    station.CloseFile(COMPANY);
  }
  fs::current_path(shop);
  ::setenv("GEARWICK_PAPER", "letter", 1);
  const fs::path text = shop / "text", ours = shop / "ours", filtered = shop / "filtered";
  fs::create_directories(text);

  // The text output of every invoice, untimed.
  {
    admin::InvoiceFiles files;
    std::string why;
    if (!files.Open(kWriter, why)) {
      std::fprintf(stderr, "cannot read the shop: %s\n", why.c_str());
      return 1;
    }
    for (std::int32_t n = 1; n <= orders; ++n) {
      ORD.ORDERNUMBER = n;
      GetByKey(ORDERS, ORD_ORDERKEY);
      if (!WriteInvoice(text / name("invoice", n, "txt"), {}, why)) {
        std::fprintf(stderr, "order %d: %s\n", n, why.c_str());
        return 1;
      }
    }
  }

  const std::string first = isoDate(bench::kFirstOrderDate);
  const std::string last = isoDate(bench::kFirstOrderDate + (orders - 1) / bench::kOrdersADay);
  // Cold: the data files (ours) and the text files (the filter's) dropped from the cache first.
  const auto dropText = [&] {
    for (const auto& e : fs::directory_iterator(text)) bench::DropFromCache(e.path());
  };
  const auto dropData = [&] {
    for (const auto& e : fs::directory_iterator(shop))
      if (e.path().extension() == ".gwd") bench::DropFromCache(e.path());
  };
  Figures program[2], filter[2];  // [0] warm, [1] cold
  for (int r = 0; r < 2 * kRepetitions; ++r) {
    const bool cold = r % 2 == 0;
    fs::remove_all(ours);
    fs::create_directories(ours);
    std::ostringstream out, err;
    const std::vector<std::string> args = {"--from", first, "--to", last, ours.string()};
    if (cold) dropData();
    auto start = Clock::now();
    const int status = admin::InvoicesCommand(args, out, err, kWriter);
    program[cold].seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    if (status != 0) {
      std::fprintf(stderr, "gearwick invoices: %d\n%s", status, err.str().c_str());
      return 1;
    }
    program[cold].bytes = bytesIn(ours);

    fs::remove_all(filtered);
    fs::create_directories(filtered);
    if (cold) dropText();
    start = Clock::now();
    for (std::int32_t n = 1; n <= orders; ++n) {
      const std::string in = (text / name("invoice", n, "txt")).string();
      const std::string pdf = (filtered / name("invoice", n, "pdf")).string();
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_addopen(&actions, 1, pdf.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                       0644);
      posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
      const char* argv[] = {kFilter,        "1",        "bench", "invoice", "1",
                            kFilterOptions, in.c_str(), nullptr};
      pid_t pid = 0;
      int waited = -1;
      if (posix_spawn(&pid, kFilter, &actions, nullptr, const_cast<char**>(argv), environ) == 0)
        ::waitpid(pid, &waited, 0);
      posix_spawn_file_actions_destroy(&actions);
      if (!WIFEXITED(waited) || WEXITSTATUS(waited) != 0) {
        std::fprintf(stderr, "%s failed on %s\n", kFilter, in.c_str());
        return 1;
      }
    }
    filter[cold].seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    filter[cold].bytes = bytesIn(filtered);
  }

  // Both sides made the same invoices.
  for (std::int32_t n = 1; n <= orders; n += std::max(1, orders / kSample)) {
    const fs::path a = ours / name("invoice", n, "pdf"), b = filtered / name("invoice", n, "pdf");
    const int pa = pagesOf(a), pb = pagesOf(b);
    auto wa = wordsOf(a), wb = wordsOf(b);
    // Ours carries the letterhead above the invoice.
    const auto letterhead = std::search(wa.begin(), wa.end(), wb.begin(),
                                        wb.begin() + std::min<std::size_t>(3, wb.size()));
    wa.erase(wa.begin(), letterhead);
    if (pa != 1 || pb != 1 || wa != wb) {
      std::fprintf(stderr, "order %d: the two PDFs differ (%d and %d pages, %zu and %zu words)\n",
                   n, pa, pb, wa.size(), wb.size());
      return 1;
    }
  }

  std::printf("%d invoices to PDF, one file each (%d runs each)       min   median      max\n",
              orders, kRepetitions);
  print("gearwick invoices cold", program[1], orders);
  print("texttopdf cold", filter[1], orders);
  print("gearwick invoices warm", program[0], orders);
  print("texttopdf warm", filter[0], orders);
  for (int cold = 1; cold >= 0; --cold)
    std::printf("gearwick / texttopdf %s (medians): %.2f (goal: at most 1)\n",
                cold ? "cold" : "warm",
                bench::MedianOf(program[cold].seconds) / bench::MedianOf(filter[cold].seconds));
  return 0;
}

}  // namespace
}  // namespace gw

int main() {
  return gw::Main();
}
