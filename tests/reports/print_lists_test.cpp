#include <gtest/gtest.h>

#include <cctype>
#include <initializer_list>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "reports/print_customer_list.h"
#include "reports/print_product_list.h"
#include "reports/reports_fixture.h"

namespace gw {
namespace {

using testing::ReportTest;
using testing::ToFile;

class PrintListsTest : public ReportTest {
 protected:
  static CustomerRecord Customer(std::int32_t account, std::string_view first,
                                 std::string_view last, std::string_view address2,
                                 std::string_view city, int zip) {
    CustomerRecord r = testing::CustomerOf(
        {account, "", "12 Main Street", address2, city, "MA", zip, 617, 5551234, last});
    AssignString(r.NAME, std::string(last) + " Garage");
    AssignString(r.FIRSTNAME, first);
    return r;
  }
};

// A printed report's lines, and whether one record is printed on one of them at its columns:
// each value right-aligned under its heading (numbers) or starting where it starts (texts),
// counted over every page.
class PrintedColumns {
 public:
  explicit PrintedColumns(const std::string& report) {
    std::istringstream in(report);
    for (std::string line; std::getline(in, line);) lines_.push_back(line);
  }
  struct Value {
    std::string_view heading;
    std::string text;
    bool rightAligned;
  };
  // How many lines hold every value at its heading's column.
  int linesWith(const std::vector<Value>& values) const {
    int found = 0;
    for (const std::string& line : lines_) {
      bool all = true;
      for (const Value& v : values) {
        const std::size_t heading = columnOf(v.heading);
        if (heading == std::string::npos) return -1;
        const std::size_t at =
            v.rightAligned ? heading + v.heading.size() - v.text.size() : heading;
        if (at > line.size() || line.compare(at, v.text.size(), v.text) != 0 ||
            (at > 0 && line[at - 1] != ' ')) {
          all = false;
          break;
        }
      }
      found += all;
    }
    return found;
  }

 private:
  std::size_t columnOf(std::string_view heading) const {
    for (const std::string& line : lines_)
      if (const std::size_t at = line.find(heading); at != std::string::npos) return at;
    return std::string::npos;
  }
  std::vector<std::string> lines_;
};

// Customers entered out of order; a blank first name; a second address line or none; a ZIP
// code with a leading zero; a city of 22 characters, whose line is cut in the city and keeps the
// ZIP; twelve customers, so the second page starts after ten bands of five lines.
TEST_F(PrintListsTest, CustomerListGolden) {
  std::vector<CustomerRecord> customers = {
      Customer(30, "Zoe", "Zimmer", "", "Boston", 2134),
      Customer(5, "", "Adams", "Suite 4", "Cambridge", 2139),
      Customer(12, "Bob", "Baker", "", "Rancho Santa Margarita", 92688),
  };
  for (int i = 0; i < 9; ++i)
    customers.push_back(Customer(100 + i, "Pat", "Filler" + std::to_string(i), "", "Salem", 1970));
  testing::SeedRecords<CustomerRecord>(folder(), CUSTOMER, customers);
  Run(PrintCustomerListWith, ToFile("CUSTLIST.TXT"));
  const std::string report = testing::ReadFile(folder() / "CUSTLIST.TXT");
  EXPECT_EQ(testing::CompareReportGolden(report, "customer_list.txt"), "");
  const PrintedColumns printed(report);
  for (const CustomerRecord& c : customers) {
    const std::string account = std::to_string(static_cast<std::int32_t>(c.ACCOUNTNUMBER));
    SCOPED_TRACE(account);
    EXPECT_EQ(1, printed.linesWith({{"Acct #", account, true},
                                    {"Name & Address", std::string(Clip(c.NAME.view())), false}}));
  }
}

// Items entered out of order, numbers from 1000 printed whole, the quantity available as on
// hand.
TEST_F(PrintListsTest, ProductListGolden) {
  const std::initializer_list<testing::ProductRow> products = {
      {1000, "Timing belt", 4599, 12000, 3, 368},
      {7, "Oil change", 1999, 1500, 40, 160},
      {250, "Brake pads (front)", 5450, 8000, 0, 436},
      {32000, "Shop supplies", 5, 0, 9999, 0}};
  AddProducts(products);
  Run(PrintProductListWith, ToFile("PRODLIST.TXT"));
  const std::string report = testing::ReadFile(folder() / "PRODLIST.TXT");
  EXPECT_EQ(testing::CompareReportGolden(report, "product_list.txt"), "");
  const PrintedColumns printed(report);
  for (const testing::ProductRow& p : products) {
    SCOPED_TRACE(p.item);
    const std::string cents = std::to_string(p.priceCents % 100);
    std::string price = "$";  // in steps: GCC 12 at -O3 warns falsely of "$" + std::string
    price += std::to_string(p.priceCents / 100);
    price += cents.size() < 2 ? ".0" : ".";
    price += cents;
    EXPECT_EQ(1, printed.linesWith({{"Item#", std::to_string(p.item), true},
                                    {"Description", std::string(p.description), false},
                                    {"Unit Price", price, true}}));
  }
}

// The item number in columns 1 to 5 under "Item#", the description untouched at 13; the
// largest and most negative figures the product form takes, each whole in its columns.
TEST_F(PrintListsTest, ProductListColumnsHoldEveryFigureTheFormTakes) {
  AddProducts({{1, "Wiper blade", 100, 0, 0, 0},
               {999, "Air filter", 200, 0, 0, 0},
               {1000, "Timing belt", 4599, 12000, 3, 368},
               testing::kLargestProduct,
               testing::kSmallestProduct});
  Run(PrintProductListWith, ToFile("PRODLIST.TXT"));
  std::vector<std::string> rows;
  std::istringstream in(testing::ReadFile(folder() / "PRODLIST.TXT"));
  for (std::string row; std::getline(in, row);)
    if (row.size() > 4 && std::isdigit(static_cast<unsigned char>(row[4])) &&
        row.find("Page:") == std::string::npos)
      rows.push_back(row);
  //  item         description           unit price      labour     tax    on hand  avail
  const std::vector<std::string> expected = {
      "    1       Wiper blade                $1.00          0.00    0.00",
      "  999       Air filter                 $2.00          0.00    0.00",
      " 1000       Timing belt               $45.99        120.00    3.68     3     3",
      "32766       Smallest figures      -$99999.99     -99999.99 -999.99  -999  -999",
      "32767       Largest figures       $999999.99     999999.99 9999.99  9999  9999",
  };
  EXPECT_EQ(rows, expected);
}

TEST_F(PrintListsTest, AnEmptyFileGivesOnePageOfHeaderAndFooter) {
  Run(PrintProductListWith, ToFile("EMPTY.TXT"));
  const std::string out = testing::ReadFile(folder() / "EMPTY.TXT");
  EXPECT_NE(out.find("P R O D U C T  L I S T"), std::string::npos);
  EXPECT_EQ(out.find("P R O D U C T", out.find("P R O D U C T") + 1), std::string::npos);
  EXPECT_EQ(out.back(), '\f');
}

}  // namespace
}  // namespace gw
