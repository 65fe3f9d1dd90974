// The shop of the invoice benchmarks: 10 000 orders of 3 lines each (1 000 customers, 200
// products), as a shop's would be: each customer's orders ten numbers apart, 30 orders a day
// from January 1st, 2024, some lines with a discount.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "core/records.h"
#include "platform/data/datafile.h"
#include "platform/data/sqlite_station.h"
#include "platform/text/date.h"
#include "platform/text/number.h"
#include "platform/text/strings.h"

namespace gw::bench {

inline constexpr std::int32_t kOrders = 10000;
inline constexpr std::int32_t kCustomers = 1000;
inline constexpr std::int16_t kProducts = 200;
inline constexpr int kLinesPerOrder = 3;
inline constexpr int kOrdersADay = 30;
inline const std::int32_t kFirstOrderDate = MakeDate(1, 1, 2024);

// Fills one file in one transaction.
template <class Record, class Fill>
inline void Seed(const std::filesystem::path& folder, const FileDecl& file, int count, Fill fill) {
  SqliteStation station(folder);
  Record record{};
  const FileDecl decl = WithBuffer(file, BytesOf(record));
  station.CreateFile(decl);
  station.OpenFile(decl, kOpenShared);
  station.BeginTransaction(5, {&decl});
  for (int i = 0; i < count; ++i) {
    ClearVariable(decl.buffer, decl.fields, ClearMode::Blank);
    fill(record, i);
    station.AddRecord(decl);
  }
  station.CommitTransaction();
  station.CloseFile(decl);
}

// The four files of the shop in `path`, the first `orders` of its orders.
inline void SeedInvoiceShop(const std::filesystem::path& path, std::int32_t orders = kOrders) {
  char text[40];
  Seed<CustomerRecord>(path, CUSTOMER, kCustomers, [&](CustomerRecord& c, int i) {
    c.ACCOUNTNUMBER = i + 1;
    std::snprintf(text, sizeof text, "Motors of %d", i + 1);
    AssignString(c.NAME, text);
    AssignString(c.ADDRESS1, "12 Elm St");
    if (i % 3 == 0) AssignString(c.ADDRESS2, "Unit 4");
    AssignString(c.CITY, "Springfield");
    AssignString(c.STATE, "IL");
    StoreDecimal(c.ZIP, Number(2704 + i % 1000));
  });
  Seed<ProductRecord>(path, PRODUCT, kProducts, [&](ProductRecord& p, int i) {
    p.ITEMNUMBER = static_cast<std::int16_t>(i + 1);
    std::snprintf(text, sizeof text, "Part number %d", i + 1);
    AssignString(p.DESCRIPTION, text);
    StoreDecimal(p.UNITPRICE, Number::FromUnits(199 + 37 * i, 2));
    StoreDecimal(p.LABOR, Number::FromUnits(1500 + 250 * (i % 40), 2));
    StoreDecimal(p.TAX, Number::FromUnits(12 + 3 * (i % 50), 2));
    StoreDecimal(p.ONHAND, Number(50));
  });
  // Each customer's orders come ten numbers apart, as a shop's would.
  Seed<OrdersRecord>(path, ORDERS, orders, [&](OrdersRecord& o, int i) {
    o.ORDERNUMBER = i + 1;
    o.ACCOUNTNUMBER = i % kCustomers + 1;
    o.ORDERDATE = kFirstOrderDate + i / kOrdersADay;
    std::snprintf(text, sizeof text, "Motors of %d", i % kCustomers + 1);
    AssignString(o.SHIPTO, text);
    AssignString(o.SHIPADDR1, "12 Elm St");
    AssignString(o.SHIPCITY, "Springfield");
    AssignString(o.SHIPSTATE, "IL");
    StoreDecimal(o.SHIPZIP, Number(2704));
    AssignString(o.YEAR, "2014");
    AssignString(o.MAKE, "Toyota");
    AssignString(o.MODEL, "Camry");
    AssignString(o.SPEED, "84,000");
    AssignString(o.SIZE, "2.5L");
  });
  Seed<ItemRecord>(path, ITEM, orders * kLinesPerOrder, [&](ItemRecord& l, int i) {
    const int order = i / kLinesPerOrder;
    l.ORDERNUMBER = order + 1;
    l.ITEMNUMBER = static_cast<std::int16_t>((order * 7 + i % kLinesPerOrder * 31) % kProducts + 1);
    l.QUANTITY = static_cast<std::int16_t>(1 + i % 4);
    StoreDecimal(l.DISCOUNTAMOUNT, Number::FromUnits(i % 5 == 0 ? 250 : 0, 2));
    StoreDecimal(l.EXTENDED, Number::FromUnits(1999 + 13 * (i % 700), 2));
  });
}

}  // namespace gw::bench
