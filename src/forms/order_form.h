// The update form of the ORDERS file: a repair order with its customer, ship-to and vehicle.
#pragma once

#include "core/requests.h"

namespace gw {

// customerLookup: the Customer lookup the account number is looked up in; itemsList: the
// Items list opened under the form after a save.
void OrderFormWith(Procedure customerLookup, Procedure itemsList);

}  // namespace gw
