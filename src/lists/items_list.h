// The lines of the order in the ORDERS buffer, under the order form.
#pragma once

#include "core/requests.h"

namespace gw {

void ItemsListWith(FormProcedure itemForm);

}  // namespace gw
