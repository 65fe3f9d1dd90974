// The list of customers by name, with their address under it.
#pragma once

namespace gw {
void CustomersList();
}  // namespace gw
