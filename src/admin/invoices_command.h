// gearwick invoices --from DATE --to DATE DIR: the invoice of every order dated in a range, one
// PDF each, for the accountant.
#pragma once

#include <iosfwd>
#include <span>
#include <string>

#include "admin/invoice_files.h"

namespace gw::admin {

int InvoicesCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err,
                    const InvoiceWriter& writer);

extern const char* const kInvoicesHelp;

}  // namespace gw::admin
