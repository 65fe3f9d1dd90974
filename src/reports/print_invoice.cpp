// PrintInvoice: one order's invoice, its header read with the order's customer (a missing one
// prints a blank bill-to block), then the closing band.
#include "reports/print_invoice.h"

#include "core/open_data_file.h"
#include "core/records.h"
#include "reports/invoice_report.h"

namespace gw {
namespace {

void PrintBody(InvoiceReport& report, ReportRun& run) {
  const OpenedFile customers(CUSTOMER);
  const OpenedFile items(ITEM);
  const OpenedFile products(PRODUCT);
  if (!run.Open()) return;
  if (!report.PrintOrder(run, ReadOrderCustomer) || !report.PrintClosing(run)) return;
  run.Finish();
}

}  // namespace

void PrintInvoiceWith(void (*preview)()) {
  InvoiceReport report(InvoiceKind::Single);
  report.Run(preview, [&report](ReportRun& run) { PrintBody(report, run); });
}

bool WriteInvoice(const std::filesystem::path& file, const std::vector<std::string>& letterhead,
                  std::string& why, const std::function<bool()>& stop) {
  InvoiceReport report(InvoiceKind::Single);
  return report.Write(
      file, letterhead, [&report](ReportRun& run) { PrintBody(report, run); }, why, stop);
}

}  // namespace gw
