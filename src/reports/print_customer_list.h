// PrintCustomerList: the report of every customer in account-number order, to a printer port, a file or
// the screen. It opens its data file itself and closes it if it opened it.
#pragma once

namespace gw {

// preview: shows the spool file of a report sent to the screen (PreviewReport).
void PrintCustomerListWith(void (*preview)());

}  // namespace gw
