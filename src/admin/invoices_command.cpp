#include "admin/invoices_command.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ostream>

#include "admin/interrupts.h"
#include "admin/shop_files.h"
#include "core/records.h"
#include "platform/data/datafile.h"
#include "platform/error.h"

namespace gw::admin {

const char* const kInvoicesHelp =
    "Usage: gearwick invoices [--force] --from DATE --to DATE DIR\n"
    "Writes the invoice of every order whose order date is from DATE to DATE (both included)\n"
    "into the folder DIR, one PDF each named invoice-NNNNNN.pdf after the order's number, as\n"
    "gearwick invoice writes them. Dates are MM/DD/YYYY or YYYY-MM-DD. Each PDF is written\n"
    "under a temporary name and takes its own only when complete (temporary files that killed\n"
    "runs left in DIR are removed); when it takes longer than a second, a progress line goes\n"
    "to standard error. Stations may keep working; an order added meanwhile is written when\n"
    "it was there as the orders were read.\n"
    "\n"
    "  --from DATE  the first order date\n"
    "  --to DATE    the last order date\n"
    "  --force      replace invoices of the same names in DIR (else none is written)\n"
    "  --help       display this help and exit\n"
    "\n"
    "Exit status: 0 every invoice written, 1 some not written (each is named on standard\n"
    "error), 2 could not run (a bad date or argument, no orders in the range, DIR missing or\n"
    "not writable, invoices there already, data files that cannot be read).\n"
    "Reads the files of the current directory, or of the server GEARWICK_DATABASE names.\n";

namespace {

constexpr const char* kUsage =
    "Usage: gearwick invoices [--force] --from DATE --to DATE DIR\n"
    "Try 'gearwick invoices --help' for more information.\n";

using Clock = std::chrono::steady_clock;

std::string invoiceName(std::int32_t order) {
  char name[32];
  std::snprintf(name, sizeof name, "invoice-%06d.pdf", order);
  return name;
}

// The orders dated in the range, by order number. False after a read error.
bool ordersInRange(std::int32_t from, std::int32_t to, std::vector<OrdersRecord>& orders) {
  ClearVariable(BytesOf(ORD), ORDERS.fields, ClearMode::Lowest);
  ORD.ORDERDATE = from;
  SetKeyValue(ORDERS, ORD_DATEKEY);
  if (ErrorCode() != 0) return false;
  for (;;) {
    NextRecord(ORDERS);
    if (ErrorCode() == kErrNoRecord) break;
    if (ErrorCode() != 0) return false;
    if (static_cast<std::int32_t>(ORD.ORDERDATE) > to) break;
    // A number reserved by a station still entering the order is not an invoice yet.
    if (static_cast<std::int32_t>(ORD.ACCOUNTNUMBER) == 0) continue;
    orders.push_back(ORD);
  }
  std::sort(orders.begin(), orders.end(), [](const OrdersRecord& a, const OrdersRecord& b) {
    return static_cast<std::int32_t>(a.ORDERNUMBER) < static_cast<std::int32_t>(b.ORDERNUMBER);
  });
  return true;
}

// After the first second, a line of how far it got, at most once a second.
class Progress {
 public:
  Progress(std::ostream& err, std::size_t total) : err_(err), total_(total) {}
  void Done(std::size_t done) {
    const auto now = Clock::now();
    if (now - start_ < std::chrono::seconds(1) || now - shown_ < std::chrono::seconds(1)) return;
    shown_ = now;
    err_ << "gearwick invoices: " << Grouped(static_cast<long long>(done)) << " of "
         << Grouped(static_cast<long long>(total_)) << " written\n";
  }

 private:
  std::ostream& err_;
  std::size_t total_;
  Clock::time_point start_ = Clock::now();
  Clock::time_point shown_{};
};

}  // namespace

int InvoicesCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err,
                    const InvoiceWriter& writer) {
  bool force = false;
  std::optional<std::string> fromText, toText;
  std::vector<std::string> operands;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help") {
      out << kInvoicesHelp;
      return 0;
    }
    if (a == "--force") {
      force = true;
    } else if ((a == "--from" || a == "--to") && i + 1 < args.size()) {
      (a == "--from" ? fromText : toText) = args[++i];
    } else if (a.starts_with("-")) {
      err << "gearwick invoices: unrecognized argument '" << a << "'\n" << kUsage;
      return 2;
    } else {
      operands.push_back(a);
    }
  }
  if (!fromText || !toText || operands.size() != 1) {
    err << kUsage;
    return 2;
  }
  const auto from = ParseShellDate(*fromText);
  const auto to = ParseShellDate(*toText);
  for (const auto& [date, text] : {std::pair{from, *fromText}, std::pair{to, *toText}}) {
    if (!date) {
      err << "gearwick invoices: not a date: '" << text << "' (MM/DD/YYYY or YYYY-MM-DD)\n";
      return 2;
    }
  }
  if (*to < *from) {
    err << "gearwick invoices: the range ends (" << *toText << ") before it starts (" << *fromText
        << ")\n";
    return 2;
  }
  const std::filesystem::path dir = operands[0];
  // Said once for the folder, not once for each invoice it would have held.
  if (const std::string problem = FolderProblem(dir); !problem.empty()) {
    err << "gearwick invoices: " << problem << "; nothing written\n";
    return 2;
  }
  InvoiceFiles files;
  std::string why;
  if (!files.Open(writer, why)) {
    err << "gearwick invoices: " << why << "; nothing written\n";
    return 2;
  }
  std::vector<OrdersRecord> orders;
  if (!ordersInRange(*from, *to, orders)) {
    err << "gearwick invoices: ORDERS: " << ErrorLine() << "; nothing written\n";
    return 2;
  }
  if (orders.empty()) {
    err << "gearwick invoices: no orders dated " << *fromText << " to " << *toText
        << "; nothing written\n";
    return 2;
  }
  // Every target is checked first, so that a refusal writes none of them.
  int refused = 0;
  for (const OrdersRecord& order : orders) {
    const std::string problem = TargetProblem(dir / invoiceName(order.ORDERNUMBER), force);
    if (problem.empty()) continue;
    if (refused++ < 10) err << "gearwick invoices: " << problem << '\n';
  }
  if (refused > 0) {
    err << "gearwick invoices: " << refused << (refused == 1 ? " invoice" : " invoices")
        << " cannot be written; nothing written\n";
    return 2;
  }
  RemoveAbandoned(dir, out);
  InterruptGuard interrupts;
  Progress progress(err, orders.size());
  std::size_t written = 0, failed = 0;
  for (std::size_t i = 0; i < orders.size(); ++i) {
    const std::filesystem::path file = dir / invoiceName(orders[i].ORDERNUMBER);
    ORD = orders[i];
    if (InterruptGuard::Interrupted() ||
        !writer.write(file, files.letterhead(), why, InterruptGuard::Interrupted)) {
      if (InterruptGuard::Interrupted()) {
        err << "gearwick invoices: interrupted; " << Grouped(static_cast<long long>(written))
            << " written, the other " << Grouped(static_cast<long long>(orders.size() - written))
            << " not\n";
        return 1;
      }
      ++failed;
      err << "gearwick invoices: " << file.string() << " not written: " << why << '\n';
      // A full disk takes every later invoice with it.
      if (ErrorCode() == kErrDiskFull) {
        err << "gearwick invoices: the disk is full; the other "
            << Grouped(static_cast<long long>(orders.size() - i - 1)) << " not written\n";
        failed += orders.size() - i - 1;
        break;
      }
      continue;
    }
    ++written;
    progress.Done(written);
  }
  out << "Wrote " << Grouped(static_cast<long long>(written))
      << (written == 1 ? " invoice" : " invoices") << " to " << dir.string();
  if (failed > 0) out << "; " << Grouped(static_cast<long long>(failed)) << " not written";
  out << '\n';
  return failed > 0 ? 1 : 0;
}

}  // namespace gw::admin
