// All orders, newest first: where the order work starts.
#pragma once

namespace gw {
void InvoicesList();
}  // namespace gw
