// gearwick invoice N FILE.pdf: one order's invoice as a PDF, for a mailing script.
#pragma once

#include <iosfwd>
#include <span>
#include <string>

#include "admin/invoice_files.h"

namespace gw::admin {

int InvoiceCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err,
                   const InvoiceWriter& writer);

extern const char* const kInvoiceHelp;

}  // namespace gw::admin
