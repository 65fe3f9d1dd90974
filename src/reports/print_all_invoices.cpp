// PrintAllInvoices: for each customer in account-number order, the invoice of each of their
// orders, then one closing band for the whole report. Customers without orders and orders
// without lines print nothing; consecutive invoices follow each other on the page.
//
// ORD:ACCOUNTKEY keeps a customer's orders in the order they were added, so they are gathered
// first and printed by order number.
#include "reports/print_all_invoices.h"

#include <algorithm>
#include <vector>

#include "core/message_box.h"
#include "core/open_data_file.h"
#include "core/records.h"
#include "platform/data/datafile.h"
#include "platform/error.h"
#include "reports/invoice_report.h"

namespace gw {
namespace {

class AllInvoicesReport {
 public:
  void Run(void (*preview)()) {
    report_.Run(preview, [this](ReportRun& run) { Body(run); });
  }

 private:
  void Body(ReportRun& run) {
    const OpenedFile customers(CUSTOMER);
    const OpenedFile orders(ORDERS);
    const OpenedFile items(ITEM);
    const OpenedFile products(PRODUCT);
    if (!run.Open()) return;
    SetKeyOrder(CUSTOMER, CUS_ACCOUNTKEY);
    for (;;) {
      NextRecord(CUSTOMER);
      if (ErrorCode() == kErrNoRecord) break;
      if (ReportFileError("Reading the customers for the invoices")) return;
      if (!ReadCustomerOrders()) return;
      for (const OrdersRecord& order : orders_) {
        ORD = order;
        // The customer is the one just read.
        if (!report_.PrintOrder(run, [] { return true; }) || run.Abandoned()) return;
      }
      if (run.Abandoned()) return;
    }
    if (!report_.PrintClosing(run)) return;
    run.Finish();
  }

  // The orders of the customer in CUS into orders_, by order number. False after reporting a
  // read error.
  bool ReadCustomerOrders() {
    orders_.clear();
    ClearVariable(BytesOf(ORD), ORDERS.fields, ClearMode::Lowest);
    ORD.ACCOUNTNUMBER = CUS.ACCOUNTNUMBER;
    SetKeyValue(ORDERS, ORD_ACCOUNTKEY);
    if (ReportFileError("Finding the orders for the invoices")) return false;
    for (;;) {
      NextRecord(ORDERS);
      if (ErrorCode() == kErrNoRecord) break;
      if (ReportFileError("Reading the orders for the invoices")) return false;
      if (ORD.ACCOUNTNUMBER != CUS.ACCOUNTNUMBER) break;
      orders_.push_back(ORD);
    }
    std::stable_sort(orders_.begin(), orders_.end(),
                     [](const OrdersRecord& a, const OrdersRecord& b) {
                       return static_cast<std::int32_t>(a.ORDERNUMBER) <
                              static_cast<std::int32_t>(b.ORDERNUMBER);
                     });
    return true;
  }

  InvoiceReport report_{InvoiceKind::All};
  std::vector<OrdersRecord> orders_;
};

}  // namespace

void PrintAllInvoicesWith(void (*preview)()) {
  AllInvoicesReport().Run(preview);
}

}  // namespace gw
