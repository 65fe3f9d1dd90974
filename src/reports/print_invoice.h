// PrintInvoice: the invoice of the order in the ORDERS record buffer, to a printer port, a file
// or the screen. The invoice picker calls it with the chosen order read; it opens the files it
// reads (ITEM, PRODUCT, and CUSTOMER when no caller has) and closes those it opened.
#pragma once

namespace gw {

// preview: shows the spool file of a report sent to the screen (PreviewReport).
void PrintInvoiceWith(void (*preview)());

}  // namespace gw
