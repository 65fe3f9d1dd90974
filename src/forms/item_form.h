// The update form of the ITEM file: one line of an order.
#pragma once

#include "core/requests.h"

namespace gw {

// productLookup: the Product lookup the item number is looked up in.
void ItemFormWith(Procedure productLookup);

}  // namespace gw
