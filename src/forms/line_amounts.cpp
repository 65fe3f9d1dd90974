/*
 * Computes a line's figures purely from the records passed in, touching no file or shared buffer;
 * the tax goes through LineTax, so both entry points agree.
 */
#include "forms/line_amounts.h"

#include <cstdint>

namespace gw {
namespace {

Number quantityOf(const ItemRecord& line) {
  return Number(static_cast<std::int16_t>(line.QUANTITY));
}

}  // namespace

LineAmounts AmountsOfLine(const ItemRecord& line, const ProductRecord& product,
                          std::int32_t booked) {
  const Number quantity = quantityOf(line);
  // With 7 on hand, 3 booked and quantity 5, available is 5; a negative result is returned as it
  // is.
  return LineAmounts{
      .extended = quantity * LoadDecimal(product.UNITPRICE) - LoadDecimal(line.DISCOUNTAMOUNT),
      .available = LoadDecimal(product.ONHAND) + Number(booked) - quantity,
      .tax = LineTax(line, product),
  };
}

Number LineTax(const ItemRecord& line, const ProductRecord& product) {
  return quantityOf(line) * LoadDecimal(product.TAX);
}

}  // namespace gw
