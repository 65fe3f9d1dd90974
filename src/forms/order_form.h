// The update form of the ORDERS file: a repair order with its customer, ship-to and vehicle.
#pragma once

namespace gw {
void OrderForm();
}  // namespace gw
