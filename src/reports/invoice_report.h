// What the single invoice and all invoices share: the invoice layout (the header band one row
// shorter and the tax column narrower in all invoices), the running totals, and the group
// logic that prints one order's invoice from its lines.
//
// What stays true:
//   - An order without lines prints nothing of its own: the header is printed at its first
//     line, the totals only after a header.
//   - A line's tax is its quantity times its product's tax (PRO.TAX), as the Items list shows
//     it; PRO.TAXAMOUNT holds whatever line was last entered for that product in any order.
//     Labour is the product's, once per line. A missing product prints blank with zero
//     amounts; its line's extended amount still counts.
//   - The totals are exact numbers, formatted only when printed: an amount too wide for its
//     picture prints the overflow mark and every later total stays right.
//   - A read error (anything but the end of the file or of the order) is reported and ends the
//     run: no invoice is ever printed short with totals as if it were whole.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/records.h"
#include "platform/text/fields.h"
#include "platform/text/number.h"
#include "reports/report_frame.h"

namespace gw {

enum class InvoiceKind { Single, All };

// The exact sums of one invoice.
struct InvoiceTotals {
  Number subtotal;
  Number tax;
  Number labor;
  Number Grand() const { return subtotal + labor + tax; }
};

class InvoiceReport {
 public:
  explicit InvoiceReport(InvoiceKind kind) : kind_(kind) {}

  // Runs the report in the frame: `body` opens the files, opens the run and reads the orders.
  // A PDF carries the shop's letterhead above the page each invoice starts on.
  void Run(void (*preview)(), std::function<void(ReportRun&)> body);
  // The same without the screen, into the file at `file` (WriteReport), with the
  // letterhead given (none when empty).
  bool Write(const std::filesystem::path& file, std::vector<std::string> letterhead,
             std::function<void(ReportRun&)> body, std::string& why,
             const std::function<bool()>& stop);

  // The invoice of the order in ORD from its lines: positions ITEM at the order's lowest item
  // number and prints header, lines and totals. readCustomer puts the bill-to customer into
  // CUS before the header; false when that failed (the user was told). False when the run is
  // over: a band failed, a read failed or the user pressed Esc.
  bool PrintOrder(ReportRun& run, const std::function<bool()>& readCustomer);
  // The closing band, once per report.
  bool PrintClosing(ReportRun& run);

 private:
  ReportDefinition definition(void (*preview)(), std::function<void(ReportRun&)> body);
  void storePrinted();

  const InvoiceKind kind_;
  Short page_{};
  Byte line_ = 0;
  Long invoiceDate_{};
  InvoiceTotals totals_;
  // What band 3 prints; wide enough for any sum a picture can show.
  Packed<7, 2> subtotal_{};
  Packed<7, 2> tax_{};
  Packed<7, 2> labor_{};
  Packed<7, 2> grandTotal_{};
};

// The customer of the order in ORD into CUS; a missing one leaves CUS blank. False after
// reporting a read error.
bool ReadOrderCustomer();

}  // namespace gw
