// The update form of the CUSTOMER file.
#pragma once

#include "core/requests.h"

namespace gw {

// statesList: the States list the state field picks from.
void CustomerFormWith(Procedure statesList);

}  // namespace gw
