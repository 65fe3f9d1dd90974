// The Customers and Products lists over a form of the caller's choosing. The menu's entries
// (CustomersList, ProductsList) pass the file's own form; a test passes a stand-in that plays
// the form's part of the protocol.
#pragma once

#include "lists/update_list_procedure.h"

namespace gw {

void CustomersListWith(FormProcedure form);
void ProductsListWith(FormProcedure form);

}  // namespace gw
