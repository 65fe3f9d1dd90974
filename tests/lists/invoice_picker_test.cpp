// The invoice picker: its window with a missing customer's order, Select printing exactly the
// highlighted order (by key, button, double-click and right after the locator), Cancel and Esc
// printing nothing, an empty file, and the real single invoice behind Select.
#include "lists/invoice_picker.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lists/customer_product_fixture.h"
#include "lists/order_fixture.h"
#include "platform/screen/keys.h"
#include "platform/screen/screen.h"
#include "platform/text/date.h"
#include "reports/print_invoice.h"
#include "support/golden.h"

namespace gw {
namespace {

using testing::OrderRow;

// What each call of the print stand-in found in the ORDERS buffer.
std::vector<OrdersRecord> gPrinted;
void RecordPrint() {
  gPrinted.push_back(ORD);
}

const std::int32_t kMay2 = MakeDate(5, 2, 2025);
constexpr testing::CentredWindow kWindow{24, 58};

class InvoicePickerTest : public testing::CustomerProductTest {
 protected:
  InvoicePickerTest() {
    gPrinted.clear();
    AddCustomers(
        {{5, "Smith Garage", "12 Elm Street", "", "Boston", "MA", 2134, 617, 5550101, "Smith"},
         {9, "Jones Motors", "9 Oak Street", "", "Salem", "MA", 1970, 978, 5550199, "Jones"}});
  }
  void AddOrders(std::initializer_list<OrderRow> rows) {
    Write<OrdersRecord, OrderRow>(ORDERS, rows, testing::OrderOf);
  }
  // Orders 101, 103, 105 and 107 entered out of order; 105's customer is missing.
  void AddFourOrders() {
    AddOrders(
        {{105, 77, kMay2 + 2, "Walk-in", "3 Mill Lane"},
         {101, 5, kMay2, "Smith Garage", "12 Elm Street"},
         {107, 9, kMay2 + 3, "Jones Motors", "A shipping address of thirty-two"},  // to column 81
         {103, 9, kMay2 + 1, "Jones Motors", "9 Oak Street"}});
  }
  void Pick(const KeyScript& keys) {
    Feed(keys);
    InvoicePickerWith(RecordPrint);
    EXPECT_TRUE(screen().ScriptDone());
  }
  static std::string Printed(std::size_t n) {
    return n < gPrinted.size() ? std::to_string(gPrinted[n].ORDERNUMBER) : "(none)";
  }
};

TEST_F(InvoicePickerTest, WindowGolden) {
  AddFourOrders();
  std::string diff = "not shown";
  Pick(Checkpoint([&](HeadlessBackend& b) {
         diff = testing::CompareGolden(b.Shown(), std::string(GOLDEN_DIR "/invoice_picker.txt"));
       }) +
       key::Esc);
  EXPECT_EQ(diff, "");
}

// Whichever way Select is reached, the order printed is the highlighted one, read whole from
// the file (not the number typed into the locator over the buffer), and the picker closes.
TEST_F(InvoicePickerTest, SelectPrintsExactlyTheHighlightedOrder) {
  AddFourOrders();
  struct Case {
    const char* what;
    KeyScript keys;
    std::int32_t printed;
  } cases[] = {
      {"Enter on the first line", key::Enter, 101},
      {"Down twice and Alt+S", KeyScript(key::Down) + key::Down + key::Alt('S'), 105},
      {"a double-click on the second line",
       DoubleClickAt(kWindow.screenRow(6), kWindow.screenColumn(10)), 103},
      {"a number typed in the locator, then Enter", KeyScript(key::Tab) + Keys("104") + key::Enter,
       105},
      {"a number past the last order", KeyScript(key::Tab) + Keys("900") + key::Enter, 107},
      {"the locator, Tab, then Select", KeyScript(key::Tab) + Keys("103") + key::Tab + key::Enter,
       103},
  };
  const std::vector<OrderRow> rows = {
      {105, 77, kMay2 + 2, "Walk-in", "3 Mill Lane"},
      {101, 5, kMay2, "Smith Garage", "12 Elm Street"},
      {107, 9, kMay2 + 3, "Jones Motors", "A shipping address of thirty-two"},
      {103, 9, kMay2 + 1, "Jones Motors", "9 Oak Street"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gPrinted.clear();
    Pick(c.keys);
    ASSERT_EQ(gPrinted.size(), 1u);
    EXPECT_EQ(Printed(0), std::to_string(c.printed));
    for (const OrderRow& row : rows) {
      if (row.number != c.printed) continue;
      const OrdersRecord expected = testing::OrderOf(row);
      EXPECT_EQ(std::memcmp(&gPrinted[0], &expected, sizeof expected), 0)
          << "the whole record of the order";
    }
    EXPECT_EQ(LastKey(), key::Enter);
  }
}

TEST_F(InvoicePickerTest, CancelAndEscPrintNothing) {
  AddFourOrders();
  struct Case {
    const char* what;
    KeyScript keys;
  } cases[] = {
      {"Esc on the list", KeyScript(key::Down) + key::Esc},
      {"Alt+C", key::Alt('C')},
      {"Esc after typing in the locator", KeyScript(key::Tab) + Keys("103") + key::Esc},
      // Enter anywhere is Select's key; the space bar presses the button with the focus.
      {"the Cancel button reached by Tab", KeyScript(key::Tab) + key::Tab + key::Tab + ' '},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Pick(c.keys);
    EXPECT_TRUE(gPrinted.empty());
    EXPECT_EQ(static_cast<std::int32_t>(ORD.ORDERNUMBER), 0) << "the buffer is left blank";
    EXPECT_EQ(LastKey(), key::Esc);
  }
}

TEST_F(InvoicePickerTest, AnEmptyOrdersFileClosesAtOnce) {
  Pick({});
  EXPECT_TRUE(gPrinted.empty());
}

// Select runs the real single invoice on the highlighted order.
TEST_F(InvoicePickerTest, SelectPrintsTheInvoiceOfTheOrder) {
  AddFourOrders();
  AddProducts({{7, "Oil change", 1999, 1500, 40, 160}});
  Write<ItemRecord, testing::LineRow>(ITEM, {{103, 7, 1, 0, 1999}, {105, 7, 2, 0, 3998}},
                                      testing::LineOf);
  Feed(KeyScript(key::Down) + key::Enter +
       // The destination dialog: FILE, a name, Ok.
       KeyScript(key::Right) + key::Right + key::Right + key::Right + key::Right + key::Right +
       key::Right + key::Right + key::Right + key::Enter + Keys("ONE.TXT") + key::Enter);
  InvoicePickerWith([] { PrintInvoiceWith(nullptr); });
  EXPECT_TRUE(screen().ScriptDone());
  std::ifstream in(folder() / "ONE.TXT", std::ios::binary);
  const std::string out{std::istreambuf_iterator<char>(in), {}};
  EXPECT_NE(out.find("Order Number:   103"), std::string::npos);
  EXPECT_NE(out.find("Jones Motors"), std::string::npos);
  EXPECT_EQ(out.find("Order Number:   105"), std::string::npos);
}

}  // namespace
}  // namespace gw
