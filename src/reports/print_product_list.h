// PrintProductList: the report of every product in item-number order, to a printer port, a file or
// the screen. It opens its data file itself and closes it if it opened it.
#pragma once

namespace gw {

// preview: shows the spool file of a report sent to the screen (PreviewReport).
void PrintProductListWith(void (*preview)());

}  // namespace gw
