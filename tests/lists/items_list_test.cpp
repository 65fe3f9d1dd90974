// The Items list of an order: only the order's lines, from its lowest to its highest item
// number, each joined with its product as the product now stands; the empty-list rule with and
// without lines of other orders; the keys and buttons that call the item form; and the files it
// leaves open.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/open_data_file.h"
#include "core/records.h"
#include "forms/form_layout.h"
#include "forms/form_protocol.h"
#include "lists/customer_product_fixture.h"
#include "lists/items_list.h"
#include "lists/order_fixture.h"
#include "lists/order_item_lists.h"
#include "platform/data/sqlite_station.h"
#include "platform/screen/keys.h"

namespace gw::testing {
namespace {

OrdersRecord OrderOf(const std::int32_t& number) {
  OrdersRecord r;
  ClearVariable(BytesOf(r), ORDERS.fields, ClearMode::Blank);
  r.ORDERNUMBER = number;
  r.ACCOUNTNUMBER = 1;
  return r;
}

// How the list called the form: the request, the line in the buffer, and the quantity of the
// file's current record (-1: none).
struct FormCall {
  KeyCode request = 0;
  std::int32_t order = 0;
  std::int16_t item = 0;
  std::int16_t quantity = 0;
  std::int16_t currentQuantity = -1;
};
std::vector<FormCall> gCalls;
std::function<void()> gFormDoes;  // what the stand-in does after noting the call

void StandInForm() {
  std::int16_t current = -1;
  if (const std::int32_t pointer = RecordPointer(ITEM); pointer != 0) {
    const ItemRecord kept = ITM;
    GetByPointer(ITEM, pointer);
    if (ErrorCode() == 0) current = ITM.QUANTITY;
    ITM = kept;
  }
  gCalls.push_back({LastKey(), ITM.ORDERNUMBER, ITM.ITEMNUMBER, ITM.QUANTITY, current});
  if (gFormDoes) gFormDoes();
}

// The window lies across screen rows 17 to 25; its list box at screen row 18, column 3, five
// rows of 76 columns; the buttons on screen row 24.
constexpr int kFirstRow = 18;
constexpr int kRows = 5;
constexpr int kListColumn = 3;
constexpr int kWidth = 76;
constexpr int kButtonRow = 24;
constexpr int kInsertColumn = 23;
constexpr int kChangeColumn = 9;
constexpr int kDeleteColumn = 38;

class ItemsListTest : public CustomerProductTest {
 protected:
  ItemsListTest() {
    gCalls.clear();
    gFormDoes = nullptr;
  }
  ~ItemsListTest() override { gFormDoes = nullptr; }

  void AddOrders(std::initializer_list<std::int32_t> numbers) {
    Write<OrdersRecord, std::int32_t>(ORDERS, numbers, OrderOf);
  }
  void AddLines(std::initializer_list<LineRow> rows) {
    Write<ItemRecord, LineRow>(ITEM, rows, LineOf);
  }
  // The list of this order, as the order form calls it.
  void ListOrder(std::int32_t number) {
    ORD = OrderOf(number);
    ItemsListWith(StandInForm);
  }

  std::string Row(int row) {
    std::string text;
    for (int c = 0; c < kWidth; ++c)
      text += static_cast<char>(screen().CharAt(kFirstRow + row, kListColumn + c));
    return text;
  }
  // The quantities on the shown rows (each test line has its own), up to the first blank row.
  std::vector<int> Quantities() {
    std::vector<int> quantities;
    for (int row = 0; row < kRows; ++row) {
      const std::string q = Row(row).substr(0, 4);
      if (Clip(q).empty()) break;
      quantities.push_back(std::stoi(q));
    }
    return quantities;
  }
  KeyScript Look(std::vector<int>& into) {
    return Checkpoint([this, &into](HeadlessBackend&) { into = Quantities(); });
  }
  std::uint8_t ButtonAttribute(int column) { return screen().AttributeAt(kButtonRow, column); }
  bool Shown() { return screen().Find("Charges   Amount").has_value(); }
  static bool IsOpen(const FileDecl& file) {
    RecordCount(file);
    return ErrorCode() == 0;
  }
};

// Three orders with their lines, each line known by its quantity. Order 2 has more lines than
// the box has rows, one of them with the highest item number there is.
class ThreeOrdersTest : public ItemsListTest {
 protected:
  ThreeOrdersTest() {
    AddOrders({1, 2, 3});
    AddLines({{1, 900, 13},
              {1, 1, 11},
              {1, 50, 12},
              {2, 3, 21},
              {2, 32767, 28},
              {2, 5, 22},
              {2, 7, 23},
              {2, 9, 24},
              {2, 11, 25},
              {2, 13, 26},
              {2, 15, 27},
              {3, 2, 31},
              {3, 4, 32}});
  }
};

TEST_F(ThreeOrdersTest, TheFirstAndLastLinesAreTheOrdersLowestAndHighestItems) {
  struct Case {
    std::int32_t order;
    std::vector<int> first;  // the box as it opens, and after Home
    std::vector<int> last;   // after End
  };
  const std::vector<Case> cases = {
      {1, {11, 12, 13}, {11, 12, 13}},
      {2, {21, 22, 23, 24, 25}, {24, 25, 26, 27, 28}},
      {3, {31, 32}, {31, 32}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order);
    std::vector<int> opened, atEnd, atHome;
    Feed(Look(opened) + key::End + Look(atEnd) + key::Home + Look(atHome) + key::Esc);
    ListOrder(c.order);
    EXPECT_EQ(opened, c.first);
    EXPECT_EQ(atEnd, c.last);
    EXPECT_EQ(atHome, c.first);
    EXPECT_TRUE(gCalls.empty());
  }
}

TEST_F(ThreeOrdersTest, KeysAndButtonsCallTheItemFormWithTheHighlightedLine) {
  struct Case {
    const char* what;
    KeyScript keys;
    KeyCode request;        // the pending key the form finds
    std::int16_t quantity;  // of the line in the buffer and current; 0 for an add
  };
  const std::vector<Case> cases = {
      {"Ins", key::Ins, AddRequest, 0},
      {"Insert button", key::Alt('I'), AddRequest, 0},
      {"Enter", KeyScript(key::Down) + key::Enter, ChangeRequest, 22},
      {"double-click", DoubleClickAt(kFirstRow + 2, kListColumn + 5), ChangeRequest, 23},
      {"Change button", key::Alt('C'), ChangeRequest, 21},
      {"Del", KeyScript(key::Down) + key::Del, DeleteRequest, 22},
      {"Delete button", key::Alt('D'), DeleteRequest, 21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gCalls.clear();
    Feed(c.keys + key::Esc);
    ListOrder(2);
    ASSERT_EQ(gCalls.size(), 1u);
    EXPECT_EQ(gCalls[0].request, c.request);
    EXPECT_EQ(gCalls[0].order, 2);
    EXPECT_EQ(gCalls[0].quantity, c.quantity);
    if (c.request == AddRequest) {
      EXPECT_EQ(gCalls[0].item, 0) << "an add starts from a blank line of the order";
    } else {
      EXPECT_EQ(gCalls[0].currentQuantity, c.quantity);
    }
  }
}

TEST_F(ThreeOrdersTest, AnOrderWithoutLinesOffersOnlyInsertUntilALineIsAdded) {
  AddOrders({4});
  gFormDoes = [] {
    ITM.ITEMNUMBER = 1;
    ITM.QUANTITY = 41;
    AddRecord(ITEM);
  };
  std::vector<int> before, after;
  std::uint8_t change = 0, del = 0, insert = 0, changeAfter = 0, deleteAfter = 0;
  Feed(Look(before) + Checkpoint([&](HeadlessBackend&) {
         change = ButtonAttribute(kChangeColumn);
         del = ButtonAttribute(kDeleteColumn);
         insert = ButtonAttribute(kInsertColumn);
       }) +
       key::Alt('C') + key::Alt('D') +  // disabled: nothing happens
       key::Enter + Look(after) + Checkpoint([&](HeadlessBackend&) {
         changeAfter = ButtonAttribute(kChangeColumn);
         deleteAfter = ButtonAttribute(kDeleteColumn);
       }) +
       key::Esc);
  ListOrder(4);

  EXPECT_TRUE(before.empty());
  EXPECT_EQ(change, form_layout::kButtonDimmed);
  EXPECT_EQ(del, form_layout::kButtonDimmed);
  EXPECT_EQ(insert, form_layout::kButtonSelected) << "the focus is on Insert";
  ASSERT_EQ(gCalls.size(), 1u) << "the form did not open by itself";
  EXPECT_EQ(gCalls[0].request, AddRequest);
  EXPECT_EQ(gCalls[0].order, 4);
  EXPECT_EQ(after, std::vector<int>{41});
  EXPECT_EQ(changeAfter, form_layout::kButtonNormal);
  EXPECT_EQ(deleteAfter, form_layout::kButtonNormal);
}

TEST_F(ItemsListTest, AnEmptyItemFileStartsAnAddAtOnce) {
  AddOrders({7});
  struct Case {
    const char* what;
    std::function<void()> form;
    bool staysOpen;
  };
  const std::vector<Case> cases = {
      {"add cancelled: the list closes", [] { GetByPointer(ITEM, 0); }, false},
      {"add saved: the list shows it",
       [] {
         ITM.ITEMNUMBER = 3;
         ITM.QUANTITY = 71;
         AddRecord(ITEM);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gCalls.clear();
    gFormDoes = c.form;
    // The order form keeps ORDERS open around the list.
    OpenedFile orders(ORDERS);
    std::vector<int> lines;
    std::uint8_t change = 0;
    // A list that closes reads no keys.
    if (c.staysOpen)
      Feed(Look(lines) +
           Checkpoint([&](HeadlessBackend&) { change = ButtonAttribute(kChangeColumn); }) +
           key::Esc);
    ListOrder(7);
    ASSERT_EQ(gCalls.size(), 1u);
    EXPECT_EQ(gCalls[0].request, AddRequest);
    EXPECT_EQ(gCalls[0].order, 7);
    if (c.staysOpen) {
      EXPECT_EQ(lines, std::vector<int>{71});
      EXPECT_EQ(change, form_layout::kButtonNormal);
    }
    PresentScreen();
    EXPECT_FALSE(Shown());
    EXPECT_FALSE(IsOpen(ITEM));
    EXPECT_FALSE(IsOpen(PRODUCT));
    EXPECT_TRUE(IsOpen(ORDERS)) << "the caller's file stays open";
  }
}

TEST_F(ItemsListTest, FourAndFiveDigitItemNumbersShowWhole) {
  AddOrders({5});
  AddProducts({{1000, "Wide number", 100}, {32767, "Highest number", 200}});
  // 32767 is the highest item number a product can have.
  AddLines({{5, 1000, 1, 0, 100}, {5, 32767, 2, 0, 400}});
  std::vector<std::string> rows;
  Feed(Checkpoint([&](HeadlessBackend&) { rows = {Row(0), Row(1)}; }) + key::Esc);
  ListOrder(5);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].substr(0, 26), "   1  1000 Wide number    ");
  EXPECT_EQ(rows[1].substr(0, 26), "   2 32767 Highest number ");
}

// The largest and most negative figures the item and product forms take, in the box's 76
// columns (the tax column beyond is the form's own check: it refuses a line whose tax the list
// cannot show).
TEST_F(ItemsListTest, TheLargestFiguresTheFormsTakeShowWhole) {
  AddOrders({5});
  AddProducts({kLargestProduct, kSmallestProduct});
  AddLines({{5, 32767, 9999, 99999999, 99999999}, {5, 32766, -999, -9999999, -9999999}});
  std::vector<std::string> rows;
  Feed(Checkpoint([&](HeadlessBackend&) { rows = {Row(0), Row(1)}; }) + key::Esc);
  ListOrder(5);
  const std::vector<std::string> expected = {
      "-999 32766 Smallest figures     -$99999.99  -99999.99 -$99999.99  -$99999.99",
      "9999 32767 Largest figures      $999999.99  999999.99 $999999.99  $999999.99",
  };
  EXPECT_EQ(rows, expected);
}

TEST_F(ItemsListTest, EachLineShowsItsProductAsItNowStands) {
  AddOrders({5});
  ProductRecord brakes = ProductOf({7, "Brake pads", 1250, 2000, 10, 75});
  StoreDecimal(brakes.TAXAMOUNT, Number::FromUnits(999, 2));  // another line's tax
  Write<ProductRecord, ProductRecord>(PRODUCT, {brakes}, [](const ProductRecord& r) { return r; });
  // The line as the item form stored it, at 12.50: 3 x 12.50 - 5.00. Item 8 has no product.
  AddLines({{5, 7, 3, 500, 3250}, {5, 8, 2, 100, -100}});
  // The price goes up after the line was entered.
  {
    SqliteStation other(folder());
    ProductRecord r{};
    const FileDecl decl = WithBuffer(PRODUCT, BytesOf(r));
    other.OpenFile(decl, kOpenShared);
    r.ITEMNUMBER = 7;
    other.GetByKey(decl, PRO_ITEMKEY);
    StoreDecimal(r.UNITPRICE, Number::FromUnits(1500, 2));
    other.PutRecord(decl);
    ASSERT_EQ(other.ErrorCode(), 0);
    other.CloseFile(decl);
  }
  std::string first, second, firstEnd, secondEnd;
  Feed(Checkpoint([&](HeadlessBackend&) {
         first = Row(0);
         second = Row(1);
       }) +
       // The tax column lies beyond the box: scroll the lines sideways to its end.
       key::Right + key::Right + key::Right + key::Right + key::Right + key::Right + key::Right +
       key::Right + key::Right + key::Right + Checkpoint([&](HeadlessBackend&) {
         firstEnd = Row(0).substr(kWidth - 9);
         secondEnd = Row(1).substr(kWidth - 9);
       }) +
       key::Esc);
  ListOrder(5);

  //          qty    item description           unit price  labour     discount      extended
  EXPECT_EQ(first, "   3     7 Brake pads               $15.00      20.00      $5.00      $32.50");
  EXPECT_EQ(second, "   2     8                           $0.00       0.00      $1.00      -$1.00");
  // The tax is the quantity times the product's rate, not the product's last tax amount.
  EXPECT_EQ(firstEnd, "     2.25");
  EXPECT_EQ(secondEnd, "     0.00");
}

}  // namespace
}  // namespace gw::testing
