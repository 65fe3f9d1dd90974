// An independent check of the invoice totals: a few hundred orders (products repeated within an
// order, a missing product, a missing customer, amounts near the widths of their pictures)
// printed as all invoices, and single invoices for the orders all invoices leave out (their
// customer is missing). Every invoice's printed subtotal, labour, tax and grand total must equal
// a calculation in integer cents made with one SQL query straight from the data files, and
// each invoice's tax the sum of the tax its lines show in the Items list.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "lists/items_list.h"
#include "lists/order_fixture.h"
#include "reports/print_all_invoices.h"
#include "reports/print_invoice.h"
#include "reports/reports_fixture.h"

namespace gw {
namespace {

using testing::ToFile;

struct Totals {
  std::int64_t subtotal = 0;
  std::int64_t labor = 0;
  std::int64_t tax = 0;
  std::int64_t grand = 0;
  bool operator==(const Totals&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Totals& t) {
  return out << "subtotal " << t.subtotal << ", labor " << t.labor << ", tax " << t.tax
             << ", grand " << t.grand;
}

// Cents of a printed amount such as "$1234.56" or "-12.50"; -1 for anything else (the overflow
// mark among them), which then fails the comparison.
std::int64_t Cents(std::string text) {
  text.erase(0, text.find_first_not_of(' '));
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) text.erase(0, 1);
  if (!text.empty() && text[0] == '$') text.erase(0, 1);
  const std::size_t point = text.find('.');
  if (point == std::string::npos || text.size() != point + 3) return -1;
  std::int64_t cents = 0;
  for (char c : text) {
    if (c == '.') continue;
    if (c < '0' || c > '9') return -1;
    cents = cents * 10 + (c - '0');
  }
  return negative ? -cents : cents;
}

// The invoices of a report by order number, from the rows that carry their totals.
std::map<std::int32_t, Totals> PrintedTotals(const std::string& output) {
  std::map<std::int32_t, Totals> invoices;
  std::int32_t order = 0;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    const std::string row = output.substr(start, end - start);
    start = end + 1;
    const auto amount = [&](std::size_t from) { return Cents(row.substr(from)); };
    if (row.rfind("Order Number:", 0) == 0) {
      order = std::stoi(row.substr(13, 8));
      invoices[order] = {};
    } else if (row.find("Sub_Total: :") == 53) {
      invoices[order].subtotal = amount(67);
    } else if (row.find("Tax%") == 57) {
      invoices[order].tax = amount(61);
    } else if (row.find("Labor charges:") == 51) {
      invoices[order].labor = amount(67);
    } else if (row.find("Grand Total :") == 52) {
      invoices[order].grand = amount(67);
    }
  }
  return invoices;
}

class InvoiceCheckTest : public testing::ReportTest {
 protected:
  static constexpr std::int32_t kMissingCustomer = 999;
  static constexpr std::int16_t kMissingProduct = 555;

  InvoiceCheckTest() {
    std::mt19937 random(20240315);
    const auto between = [&](std::int64_t low, std::int64_t high) {
      return std::uniform_int_distribution<std::int64_t>(low, high)(random);
    };
    std::vector<CustomerRecord> customers;
    for (std::int32_t account = 1; account <= 40; ++account)
      customers.push_back(testing::CustomerOf(
          {account, "Customer", "1 Main Street", "", "Dayton", "OH", 45402, 937, 5550123, "Lee"}));
    std::vector<ProductRecord> products;
    for (std::int16_t item = 1; item <= 30; ++item) {
      // Labour up to 999.99 and tax up to 9.99 a piece; product 30 is dear.
      ProductRecord p = testing::ProductOf({item, "Part", item == 30 ? 999999 : between(1, 50000),
                                            between(0, 99999), 10, between(0, 999)});
      StoreDecimal(p.TAXAMOUNT, Number::FromUnits(between(0, 99999), 2));  // another line's
      products.push_back(p);
    }
    std::vector<OrdersRecord> orders;
    std::vector<ItemRecord> lines;
    for (std::int32_t number = 1; number <= 300; ++number) {
      const std::int32_t account =
          number % 37 == 0 ? kMissingCustomer : static_cast<std::int32_t>(between(1, 40));
      orders.push_back(testing::OrderOf({number, account, MakeDate(1, 1, 2024) + number}));
      const int count = static_cast<int>(between(0, 5));
      for (int n = 0; n < count; ++n) {
        // Few products, so orders repeat them; one line in a few names no product.
        const auto item = static_cast<std::int16_t>(number % 23 == 0 && n == 0 ? kMissingProduct
                                                                               : between(1, 30));
        const auto quantity = static_cast<std::int16_t>(between(1, item == 30 ? 90 : 500));
        const std::int64_t extended = between(-5000, 9999999);
        lines.push_back(testing::LineOf({number, item, quantity, 0, extended}));
      }
    }
    testing::SeedRecords<CustomerRecord>(folder(), CUSTOMER, customers);
    testing::SeedRecords<ProductRecord>(folder(), PRODUCT, products);
    testing::SeedRecords<OrdersRecord>(folder(), ORDERS, orders);
    testing::SeedRecords<ItemRecord>(folder(), ITEM, lines);
  }

  // Each order's totals in integer cents, in one query over the data files themselves: only
  // orders with lines, and (customer) only those whose customer exists or only the others.
  std::map<std::int32_t, Totals> Expected(bool customerExists) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2((folder() / "ITEM.gwd").c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    for (const char* file : {"ORDERS", "PRODUCT", "CUSTOMER"}) {
      const std::string attach =
          "ATTACH '" + (folder() / (std::string(file) + ".gwd")).string() + "' AS " + file;
      EXPECT_EQ(sqlite3_exec(db, attach.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
          << sqlite3_errmsg(db);
    }
    const std::string sql =
        "SELECT i.ORDERNUMBER, SUM(CAST(replace(i.EXTENDED, '.', '') AS INTEGER)),"
        " SUM(coalesce(CAST(replace(p.LABOR, '.', '') AS INTEGER), 0)),"
        " SUM(i.QUANTITY * coalesce(CAST(replace(p.TAX, '.', '') AS INTEGER), 0))"
        " FROM main.fields i JOIN ORDERS.fields o ON o.ORDERNUMBER = i.ORDERNUMBER"
        " LEFT JOIN PRODUCT.fields p ON p.ITEMNUMBER = i.ITEMNUMBER"
        " WHERE (SELECT count(*) FROM CUSTOMER.fields c WHERE c.ACCOUNTNUMBER = o.ACCOUNTNUMBER)"
        " = " +
        std::string(customerExists ? "1" : "0") + " GROUP BY i.ORDERNUMBER";
    sqlite3_stmt* query = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &query, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    std::map<std::int32_t, Totals> expected;
    while (sqlite3_step(query) == SQLITE_ROW) {
      Totals& t = expected[sqlite3_column_int(query, 0)];
      t.subtotal = sqlite3_column_int64(query, 1);
      t.labor = sqlite3_column_int64(query, 2);
      t.tax = sqlite3_column_int64(query, 3);
      t.grand = t.subtotal + t.labor + t.tax;
    }
    sqlite3_finalize(query);
    sqlite3_close(db);
    return expected;
  }

  // The tax the Items list shows on each line of the order, summed.
  std::int64_t ItemsListTax(std::int32_t order) {
    ClearVariable(BytesOf(ORD), ORDERS.fields, ClearMode::Blank);
    ORD.ORDERNUMBER = order;
    std::int64_t sum = 0;
    KeyScript scroll;
    // The tax column lies beyond the box: scroll the lines sideways to its end.
    for (int i = 0; i < 10; ++i) scroll += key::Right;
    Feed(scroll + Checkpoint([&](HeadlessBackend& b) {
           for (int row = 18; row < 23; ++row) {
             std::string text;
             for (int column = 71; column <= 78; ++column)
               text += static_cast<char>(b.CharAt(row, column));
             if (text != std::string(8, ' ')) sum += Cents(text);
           }
         }) +
         key::Esc);
    ItemsListWith([] {});
    EXPECT_TRUE(screen().ScriptDone());
    return sum;
  }
};

TEST_F(InvoiceCheckTest, PrintedTotalsEqualTheDataFilesInCents) {
  Run(PrintAllInvoicesWith, ToFile("ALL.TXT"));
  const std::map<std::int32_t, Totals> all = PrintedTotals(testing::ReadFile(folder() / "ALL.TXT"));
  const std::map<std::int32_t, Totals> expected = Expected(true);
  ASSERT_GT(expected.size(), 150u);
  EXPECT_EQ(all.size(), expected.size());
  for (const auto& [order, totals] : expected) {
    SCOPED_TRACE("order " + std::to_string(order));
    ASSERT_TRUE(all.count(order));
    EXPECT_EQ(all.at(order), totals);
  }

  // The orders of the missing customer, one single invoice each.
  const std::map<std::int32_t, Totals> orphans = Expected(false);
  ASSERT_GT(orphans.size(), 3u);
  for (const auto& [order, totals] : orphans) {
    SCOPED_TRACE("single invoice of order " + std::to_string(order));
    EXPECT_EQ(all.count(order), 0u);
    ClearVariable(BytesOf(ORD), ORDERS.fields, ClearMode::Blank);
    ORD.ORDERNUMBER = order;
    ORD.ACCOUNTNUMBER = kMissingCustomer;
    Run(PrintInvoiceWith, ToFile("ONE.TXT"));
    const auto single = PrintedTotals(testing::ReadFile(folder() / "ONE.TXT"));
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single.at(order), totals);
  }
}

// The Items list shows five lines at once: every order has at most five.
TEST_F(InvoiceCheckTest, EachInvoicesTaxIsTheSumOfItsLinesInTheItemsList) {
  Run(PrintAllInvoicesWith, ToFile("ALL.TXT"));
  const std::map<std::int32_t, Totals> all = PrintedTotals(testing::ReadFile(folder() / "ALL.TXT"));
  int checked = 0;
  for (const auto& [order, totals] : all) {
    if (order % 4 != 0 && order % 23 != 0)
      continue;  // a quarter of them, and every missing product
    SCOPED_TRACE("order " + std::to_string(order));
    EXPECT_EQ(ItemsListTax(order), totals.tax);
    ++checked;
  }
  EXPECT_GT(checked, 40);
}

}  // namespace
}  // namespace gw
