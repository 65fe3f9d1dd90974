// What the tests of the customer and product lists and lookups share: a fresh folder with the
// program's station on it and a headless screen (HeadlessTest), customers and products
// written through a second station as another workstation would, and reading the shown
// screen by window position.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/records.h"
#include "platform/data/datafile.h"
#include "platform/error.h"
#include "platform/text/number.h"
#include "platform/text/strings.h"
#include "support/headless_fixture.h"

namespace gw::testing {

struct CustomerRow {
  std::int32_t account = 0;
  std::string_view name;
  std::string_view address1;
  std::string_view address2;
  std::string_view city;
  std::string_view state;
  int zip = 0;
  int area = 0;
  int phone = 0;
  std::string_view lastName;
};

struct ProductRow {
  std::int16_t item = 0;
  std::string_view description;
  std::int64_t priceCents = 0;
  std::int64_t laborCents = 0;
  int onHand = 0;
  std::int64_t taxCents = 0;
};

// The largest and the most negative figures the product form takes through its pictures: item
// number "n_5" (a short: 32767), price and labour "n$10.2", tax "n7.2", on hand "n_4". Every list
// column and report field that shows one of them must show it whole.
inline constexpr ProductRow kLargestProduct{32767, "Largest figures", 99999999, 99999999, 9999,
                                            999999};
inline constexpr ProductRow kSmallestProduct{32766, "Smallest figures", -9999999, -9999999, -999,
                                             -99999};

inline CustomerRecord CustomerOf(const CustomerRow& row) {
  CustomerRecord r;
  ClearVariable(BytesOf(r), CUSTOMER.fields, ClearMode::Blank);
  r.ACCOUNTNUMBER = row.account;
  AssignString(r.NAME, row.name);
  AssignString(r.ADDRESS1, row.address1);
  AssignString(r.ADDRESS2, row.address2);
  AssignString(r.CITY, row.city);
  AssignString(r.STATE, row.state);
  StoreDecimal(r.ZIP, Number(row.zip));
  StoreDecimal(r.PHONEAREA, Number(row.area));
  StoreDecimal(r.PHONENUMBER, Number(row.phone));
  AssignString(r.LASTNAME, row.lastName);
  return r;
}

inline ProductRecord ProductOf(const ProductRow& row) {
  ProductRecord r;
  ClearVariable(BytesOf(r), PRODUCT.fields, ClearMode::Blank);
  r.ITEMNUMBER = row.item;
  AssignString(r.DESCRIPTION, row.description);
  StoreDecimal(r.UNITPRICE, Number::FromUnits(row.priceCents, 2));
  StoreDecimal(r.LABOR, Number::FromUnits(row.laborCents, 2));
  StoreDecimal(r.ONHAND, Number(row.onHand));
  StoreDecimal(r.AVAIL, Number(row.onHand));
  StoreDecimal(r.TAX, Number::FromUnits(row.taxCents, 2));
  return r;
}

// A window centred on the 80 x 25 screen, as the lists' windows are placed.
struct CentredWindow {
  int rows;
  int columns;
  int screenRow(int row) const { return (25 - rows) / 2 + row; }
  int screenColumn(int column) const { return (80 - columns) / 2 + column; }
};

class CustomerProductTest : public HeadlessTest {
 protected:
  CustomerProductTest() {
    ClearGlobals();
    ClearError();
  }

  // Writes records through a station of its own, as another workstation would.
  template <class Record, class Row>
  void Write(const FileDecl& file, std::initializer_list<Row> rows,
             Record (*recordOf)(const Row&)) {
    std::vector<Record> records;
    for (const Row& row : rows) records.push_back(recordOf(row));
    SeedRecords<Record>(folder(), file, records);
  }
  void AddCustomers(std::initializer_list<CustomerRow> rows) {
    Write<CustomerRecord, CustomerRow>(CUSTOMER, rows, CustomerOf);
  }
  void AddProducts(std::initializer_list<ProductRow> rows) {
    Write<ProductRecord, ProductRow>(PRODUCT, rows, ProductOf);
  }

  // width cells of the shown screen from a window position (rows and columns from 1), as code
  // page 437 bytes.
  std::string Cells(const CentredWindow& w, int row, int column, int width) {
    std::string text;
    for (int i = 0; i < width; ++i)
      text += static_cast<char>(screen().CharAt(w.screenRow(row), w.screenColumn(column + i)));
    return text;
  }
  std::uint8_t AttributeAt(const CentredWindow& w, int row, int column) {
    return screen().AttributeAt(w.screenRow(row), w.screenColumn(column));
  }
};

}  // namespace gw::testing
