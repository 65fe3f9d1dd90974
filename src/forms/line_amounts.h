// The figures of one order line that follow from the line and the product it names: its
// extended amount, the stock left after it, and its tax. The item form shows and stores them,
// and every list or report that shows or sums a line's tax takes it from LineTax, never from
// PRO.TAXAMOUNT: that field holds whatever line was last entered for the product, which is a
// different line as soon as two lines name the same product.
//
// What stays true: the figures are exact (no floating point) and are not rounded here; a
// figure that does not fit its record field is for the caller to refuse (StoreDecimal says
// so).
#pragma once

#include <cstdint>

#include "core/records.h"
#include "platform/text/number.h"

namespace gw {

struct LineAmounts {
  Number extended;   // quantity x unit price - discount; labour and tax are not in it
  Number available;  // on hand + what the line already booked of it - quantity
  Number tax;        // quantity x the product's tax per unit
};

// booked: the quantity of this product that the line as stored has already taken off the
// stock (a stored line of the same product; 0 for a new line). The on-hand figure has it
// off already, so without it a change would count the line twice.
LineAmounts AmountsOfLine(const ItemRecord& line, const ProductRecord& product,
                          std::int32_t booked = 0);

// The tax of one line: its quantity times the product's PRO.TAX.
Number LineTax(const ItemRecord& line, const ProductRecord& product);

}  // namespace gw
