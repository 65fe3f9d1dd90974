// PrintInvoice: the invoice of the order in the ORDERS record buffer, to a printer port, a file
// or the screen. The invoice picker calls it with the chosen order read; it opens the files it
// reads (ITEM, PRODUCT, and CUSTOMER when no caller has) and closes those it opened.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace gw {

// preview: shows the spool file of a report sent to the screen (PreviewReport).
void PrintInvoiceWith(void (*preview)());

// The same invoice without the screen, for the shell: into the file at the host path `file` (a
// PDF when it ends in .pdf, with the letterhead given above its first page). False with `why`
// set when it was not written whole, and then nothing is left at `file`. `stop` is asked between
// lines.
bool WriteInvoice(const std::filesystem::path& file, const std::vector<std::string>& letterhead,
                  std::string& why, const std::function<bool()>& stop = {});

}  // namespace gw
