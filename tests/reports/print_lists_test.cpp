#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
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
  EXPECT_EQ(testing::CompareReportGolden(testing::ReadFile(folder() / "CUSTLIST.TXT"),
                                         "customer_list.txt"),
            "");
}

// Items entered out of order, numbers from 1000 printed whole, the quantity available as on
// hand.
TEST_F(PrintListsTest, ProductListGolden) {
  AddProducts({{1000, "Timing belt", 4599, 12000, 3, 368},
               {7, "Oil change", 1999, 1500, 40, 160},
               {250, "Brake pads (front)", 5450, 8000, 0, 436},
               {32000, "Shop supplies", 5, 0, 9999, 0}});
  Run(PrintProductListWith, ToFile("PRODLIST.TXT"));
  EXPECT_EQ(testing::CompareReportGolden(testing::ReadFile(folder() / "PRODLIST.TXT"),
                                         "product_list.txt"),
            "");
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
