// The update form of the ITEM file: one line of an order.
#pragma once

namespace gw {
void ItemForm();
}  // namespace gw
