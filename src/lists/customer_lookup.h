// Validates an account number typed in a form, or lets the user pick a customer.
#pragma once

namespace gw {
void CustomerLookup();
}  // namespace gw
