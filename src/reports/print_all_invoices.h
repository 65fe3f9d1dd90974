// PrintAllInvoices: the invoice of every order, customers in account-number order and each
// customer's orders in order-number order, in one report to a printer port, a file or the
// screen. It opens the files it reads and closes those it opened.
#pragma once

namespace gw {

// preview: shows the spool file of a report sent to the screen (PreviewReport).
void PrintAllInvoicesWith(void (*preview)());

}  // namespace gw
