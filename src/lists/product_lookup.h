// Validates an item number typed in a form, or lets the user pick a product.
#pragma once

namespace gw {
void ProductLookup();
}  // namespace gw
