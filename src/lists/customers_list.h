// The list of customers by name, with their address under it.
#pragma once

#include "core/requests.h"

namespace gw {

void CustomersListWith(FormProcedure customerForm);

}  // namespace gw
