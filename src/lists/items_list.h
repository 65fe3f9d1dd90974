// The lines of the order in the ORDERS buffer, under the order form.
#pragma once

namespace gw {
void ItemsList();
}  // namespace gw
