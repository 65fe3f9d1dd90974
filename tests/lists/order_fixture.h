// Orders and their lines as the tests of the invoices and the invoice picker seed them:
// records of a few fields each, the rest blank, written through a station of their own
// (CustomerProductTest::Write).
#pragma once

#include <cstdint>
#include <string_view>

#include "core/records.h"
#include "platform/text/number.h"
#include "platform/text/strings.h"

namespace gw::testing {

struct OrderRow {
  std::int32_t number = 0;
  std::int32_t account = 0;
  std::int32_t date = 0;
  std::string_view shipTo = {};
  std::string_view shipAddress1 = {};
  std::string_view shipCity = {};
  std::string_view shipState = {};
  int shipZip = 0;
  // The vehicle.
  std::string_view year = {};
  std::string_view make = {};
  std::string_view model = {};
  std::string_view miles = {};
  std::string_view size = {};
};

struct LineRow {
  std::int32_t order = 0;
  std::int16_t item = 0;
  std::int16_t quantity = 0;
  std::int64_t discountCents = 0;
  std::int64_t extendedCents = 0;
};

inline OrdersRecord OrderOf(const OrderRow& row) {
  OrdersRecord r;
  ClearVariable(BytesOf(r), ORDERS.fields, ClearMode::Blank);
  r.ORDERNUMBER = row.number;
  r.ACCOUNTNUMBER = row.account;
  r.ORDERDATE = row.date;
  AssignString(r.SHIPTO, row.shipTo);
  AssignString(r.SHIPADDR1, row.shipAddress1);
  AssignString(r.SHIPCITY, row.shipCity);
  AssignString(r.SHIPSTATE, row.shipState);
  StoreDecimal(r.SHIPZIP, Number(row.shipZip));
  AssignString(r.YEAR, row.year);
  AssignString(r.MAKE, row.make);
  AssignString(r.MODEL, row.model);
  AssignString(r.SPEED, row.miles);
  AssignString(r.SIZE, row.size);
  return r;
}

inline ItemRecord LineOf(const LineRow& row) {
  ItemRecord r;
  ClearVariable(BytesOf(r), ITEM.fields, ClearMode::Blank);
  r.ORDERNUMBER = row.order;
  r.ITEMNUMBER = row.item;
  r.QUANTITY = row.quantity;
  StoreDecimal(r.DISCOUNTAMOUNT, Number::FromUnits(row.discountCents, 2));
  StoreDecimal(r.EXTENDED, Number::FromUnits(row.extendedCents, 2));
  return r;
}

}  // namespace gw::testing
