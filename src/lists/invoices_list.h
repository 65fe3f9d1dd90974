// All orders, newest first: where the order work starts.
#pragma once

#include <chrono>

#include "core/requests.h"

namespace gw {

// How often the Invoices list looks for keys while it loads, once its first screenful is shown
// (each look presents the screen and shows the progress); the first look comes once that
// screenful is full. Zero: after every order, the first screenful's too.
inline constexpr std::chrono::microseconds kInvoicesKeyLookInterval{20000};

void InvoicesListWith(FormProcedure orderForm,
                      std::chrono::microseconds keyLookInterval = kInvoicesKeyLookInterval);

}  // namespace gw
