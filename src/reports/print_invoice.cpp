// PrintInvoice: one order's invoice, its header read with the order's customer (a missing one
// prints a blank bill-to block), then the closing band.
#include "reports/print_invoice.h"

#include "core/open_data_file.h"
#include "core/records.h"
#include "reports/invoice_report.h"

namespace gw {

void PrintInvoiceWith(void (*preview)()) {
  InvoiceReport report(InvoiceKind::Single);
  report.Run(preview, [&report](ReportRun& run) {
    const OpenedFile customers(CUSTOMER);
    const OpenedFile items(ITEM);
    const OpenedFile products(PRODUCT);
    if (!run.Open()) return;
    if (!report.PrintOrder(run, ReadOrderCustomer) || !report.PrintClosing(run)) return;
    run.Finish();
  });
}

}  // namespace gw
