#include "admin/invoice_command.h"

#include <charconv>
#include <ostream>

#include "admin/interrupts.h"
#include "core/records.h"
#include "platform/data/datafile.h"
#include "platform/error.h"

namespace gw::admin {

const char* const kInvoiceHelp =
    "Usage: gearwick invoice [--force] N FILE.pdf\n"
    "Writes the invoice of order N as a PDF: the pages the invoice prints, each on one sheet of\n"
    "the shop's paper (GEARWICK_PAPER, else the system's paper size, else Letter), with the\n"
    "shop's name, address and phone from Setup above the first page. The PDF is written under\n"
    "a temporary name and takes FILE's name only when it is complete (temporary files that\n"
    "killed runs left are removed); stations may keep working meanwhile.\n"
    "\n"
    "  --force    replace FILE when it exists\n"
    "  --help     display this help and exit\n"
    "\n"
    "Exit status: 0 written, 1 not written (why is on standard error), 2 could not run (no such\n"
    "order, a bad argument, a target that cannot be written, data files that cannot be read).\n"
    "Reads the files of the current directory, or of the server GEARWICK_DATABASE names.\n";

namespace {

constexpr const char* kUsage =
    "Usage: gearwick invoice [--force] N FILE.pdf\n"
    "Try 'gearwick invoice --help' for more information.\n";

bool orderNumber(const std::string& text, std::int32_t& number) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
  return ec == std::errc() && end == text.data() + text.size() && number > 0;
}

}  // namespace

int InvoiceCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err,
                   const InvoiceWriter& writer) {
  bool force = false;
  std::vector<std::string> operands;
  for (const std::string& a : args) {
    if (a == "--help") {
      out << kInvoiceHelp;
      return 0;
    }
    if (a == "--force") {
      force = true;
    } else if (a.starts_with("-") && a != "-") {
      err << "gearwick invoice: unrecognized argument '" << a << "'\n" << kUsage;
      return 2;
    } else {
      operands.push_back(a);
    }
  }
  if (operands.size() != 2) {
    err << kUsage;
    return 2;
  }
  std::int32_t number = 0;
  if (!orderNumber(operands[0], number)) {
    err << "gearwick invoice: not an order number: '" << operands[0] << "'\n";
    return 2;
  }
  const std::filesystem::path file = operands[1];
  if (!IsPdfFile(file)) {
    err << "gearwick invoice: " << file.string() << ": the file's name must end in .pdf\n";
    return 2;
  }
  if (const std::string problem = TargetProblem(file, force); !problem.empty()) {
    err << "gearwick invoice: " << problem << "; nothing written\n";
    return 2;
  }
  InvoiceFiles files;
  std::string why;
  if (!files.Open(writer, why)) {
    err << "gearwick invoice: " << why << "; nothing written\n";
    return 2;
  }
  ORD.ORDERNUMBER = number;
  GetByKey(ORDERS, ORD_ORDERKEY);
  if (ErrorCode() == kErrNoRecord) {
    err << "gearwick invoice: there is no order " << number << "; nothing written\n";
    return 2;
  }
  if (ErrorCode() != 0) {
    err << "gearwick invoice: ORDERS: " << ErrorLine() << "; nothing written\n";
    return 2;
  }
  // A number a station has reserved for an order it is still entering, as gearwick invoices
  // leaves it out.
  if (static_cast<std::int32_t>(ORD.ACCOUNTNUMBER) == 0) {
    err << "gearwick invoice: order " << number << " is still being entered; nothing written\n";
    return 2;
  }
  RemoveAbandoned(file.has_parent_path() ? file.parent_path() : std::filesystem::path("."), out);
  InterruptGuard interrupts;
  if (!writer.write(file, files.letterhead(), why, InterruptGuard::Interrupted)) {
    err << "gearwick invoice: " << file.string() << " not written: " << why << '\n';
    return 1;
  }
  out << file.string() << ": the invoice of order " << number << '\n';
  return 0;
}

}  // namespace gw::admin
