// ItemForm as the Items list calls it: its window, the line's figures, the Product lookup (and
// not during the completion pass), and the stock booked with the line's write: once, only when
// the line is written, against the stock as another station left it.
#include "forms/item_form.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "core/open_data_file.h"
#include "core/records.h"
#include "forms/form_fixture.h"
#include "forms/form_protocol.h"
#include "forms/form_window_check.h"
#include "forms/line_amounts.h"
#include "platform/text/number.h"
#include "platform/text/picture.h"
#include "platform/text/strings.h"
#include "support/fault_vfs.h"

namespace gw {
namespace {

struct ProductLookupCall {
  KeyCode pending;
  std::string typed;
};
std::vector<ProductLookupCall>& productLookupCalls() {
  static std::vector<ProductLookupCall> calls;
  return calls;
}

}  // namespace

// Amounts in failure messages as the program writes them.
void PrintTo(const Number& n, std::ostream* os) {
  *os << n.ToText();
}

// A stand-in for the Product lookup: it records the call and answers as the real one does for
// a typed number, at once with the product, or (no such product) as a user leaving the list
// with Esc.
void ProductLookup() {
  const std::string typed = FieldContents(CurrentField());
  productLookupCalls().push_back({LastKey(), typed});
  const auto number = DeformatNumber(typed, "n_3").value.ToLong().value_or(0);
  PRO.ITEMNUMBER = static_cast<std::int16_t>(number);
  GetByKey(PRODUCT, PRO_ITEMKEY);
  if (ErrorCode() == 0) return;
  ClearVariable(BytesOf(PRO), PRODUCT.fields, ClearMode::Blank);
  SetPendingKey(key::Esc);
}

}  // namespace gw

namespace gw::testing {
namespace {

using Lines = std::vector<std::string>;

constexpr std::int32_t kOrder = 7;

Number Money(std::int64_t cents) {
  return Number::FromUnits(cents, 2);
}

class ItemFormTest : public FormTest {
 protected:
  ItemFormTest() : products_(PRODUCT), items_(ITEM), orders_(ORDERS) {
    OpenOther(products_);
    OpenOther(items_);
    OpenOther(orders_);
    orders_.rec.ORDERNUMBER = kOrder;
    other().AddRecord(orders_.decl);
    EXPECT_EQ(other().ErrorCode(), 0) << other().Error().text;
    productLookupCalls().clear();
    ORD.ORDERNUMBER = kOrder;  // the order whose lines the Items list shows
  }
  // Another station deletes the order (and only the order).
  void DeleteOrder() {
    orders_.rec.ORDERNUMBER = kOrder;
    other().GetByKey(orders_.decl, ORD_ORDERKEY);
    ASSERT_EQ(other().ErrorCode(), 0);
    other().DeleteRecord(orders_.decl);
    ASSERT_EQ(other().ErrorCode(), 0) << other().Error().text;
  }

  // Products 5 and 6, and 8 whose price makes any large quantity too much for a line.
  void AddProducts() {
    AddProduct(5, "Brake pad", 1250, 10);
    AddProduct(6, "Oil filter", 800, 20);
    AddProduct(8, "Engine", 9999999, 1);
  }
  void AddProduct(std::int16_t number, std::string_view description, std::int64_t priceCents,
                  std::int32_t onHand) {
    ClearVariable(products_.decl.buffer, products_.decl.fields, ClearMode::Blank);
    ProductRecord& p = products_.rec;
    p.ITEMNUMBER = number;
    p.DESCRIPTION = description;
    StoreDecimal(p.UNITPRICE, Money(priceCents));
    StoreDecimal(p.ONHAND, Number(onHand));
    StoreDecimal(p.TAX, Money(125));
    StoreDecimal(p.LABOR, Money(2000));
    StoreDecimal(p.TAXAMOUNT, Money(9999));  // left by some other line
    p.COMPANY = "Bosch";
    other().AddRecord(products_.decl);
    ASSERT_EQ(other().ErrorCode(), 0) << other().Error().text;
  }
  ProductRecord Product(std::int16_t number) {
    products_.rec.ITEMNUMBER = number;
    other().GetByKey(products_.decl, PRO_ITEMKEY);
    EXPECT_EQ(other().ErrorCode(), 0) << "product " << number;
    other().EndReadBurst();
    return products_.rec;
  }
  Number OnHand(std::int16_t number) { return LoadDecimal(Product(number).ONHAND); }
  // Another station's write of a product: sets its stock, and its labour when given.
  void WriteProduct(std::int16_t number, std::int32_t onHand, std::int64_t laborCents = -1) {
    Product(number);
    StoreDecimal(products_.rec.ONHAND, Number(onHand));
    if (laborCents >= 0) StoreDecimal(products_.rec.LABOR, Money(laborCents));
    other().PutRecord(products_.decl);
    ASSERT_EQ(other().ErrorCode(), 0) << other().Error().text;
  }

  void AddLine(std::int16_t item, std::int16_t quantity, std::int64_t discountCents = 500) {
    ClearVariable(items_.decl.buffer, items_.decl.fields, ClearMode::Blank);
    items_.rec.ORDERNUMBER = kOrder;
    items_.rec.ITEMNUMBER = item;
    items_.rec.QUANTITY = quantity;
    StoreDecimal(items_.rec.DISCOUNTAMOUNT, Money(discountCents));
    other().AddRecord(items_.decl);
    ASSERT_EQ(other().ErrorCode(), 0) << other().Error().text;
  }
  // Another station's change of the order's only line.
  void ChangeLine(std::int16_t quantity) {
    other().SetKeyOrder(items_.decl, ITM_ITEMKEY);
    other().NextRecord(items_.decl);
    ASSERT_EQ(other().ErrorCode(), 0);
    items_.rec.QUANTITY = quantity;
    other().PutRecord(items_.decl);
    ASSERT_EQ(other().ErrorCode(), 0) << other().Error().text;
  }
  std::vector<ItemRecord> AllLines() {
    std::vector<ItemRecord> lines;
    other().SetKeyOrder(items_.decl, ITM_ITEMKEY);
    for (other().NextRecord(items_.decl); other().ErrorCode() == 0; other().NextRecord(items_.decl))
      lines.push_back(items_.rec);
    other().EndReadBurst();
    return lines;
  }
  void RemoveAllLines() {
    for (const ItemRecord& line : AllLines()) {
      items_.rec = line;
      other().GetByKey(items_.decl, ITM_ITEMKEY);
      other().DeleteRecord(items_.decl);
    }
  }

  // As the Items list calls the form: the order's line current, the request pending.
  Outcome RunForm(KeyCode request, std::int16_t current = 0) {
    if (current != 0) {
      ITM.ORDERNUMBER = kOrder;
      ITM.ITEMNUMBER = current;
      GetByKey(ITEM, ITM_ITEMKEY);
      EXPECT_EQ(ErrorCode(), 0);
    }
    SetPendingKey(request);
    ItemFormWith(ProductLookup);
    return FormResult(request, ITEM, ITM_ITEMKEY);
  }

  // The form's window lies at screen row 3, column 1: a field at window row r, column c
  // starts at screen row r + 2, column c.
  std::string Shown(int row, int column, int width) {
    std::string at;
    for (int i = 0; i < width; ++i) at += static_cast<char>(screen().CharAt(row + 2, column + i));
    return at;
  }

  OtherFile<ProductRecord> products_;
  OtherFile<ItemRecord> items_;
  OtherFile<OrdersRecord> orders_;
};

const KeyScript kOk = key::Alt('O');

// From the item number: the number, the quantity, past tax and labour, the discount.
KeyScript TypeLine(std::string_view item, std::string_view quantity, std::string_view discount) {
  return Keys(item) + key::Tab + Keys(quantity) + key::Tab + key::Tab + key::Tab + Keys(discount) +
         key::Tab;
}

TEST_F(ItemFormTest, ChangeFormShowsTheLineAndItsProductInPlace) {
  AddProducts();
  AddLine(5, 3);
  OpenedFile list(ITEM);
  bool checked = false;
  Feed(Checkpoint([&](HeadlessBackend& shown) {
         const WindowText texts[] = {
             {5, 8, "Item Number:"},
             {3, 9, "    Record will be changed    "},
             {5, 21, "    5"},
             {6, 11, "Quantity:"},
             {6, 21, "   3"},
             {7, 12, "On hand:"},
             {7, 21, "  10"},
             {7, 27, "Avail:"},
             {7, 34, "  10"},  // the line's own 3 are off the 10 on hand already
             {8, 8, "Description:"},
             {8, 21, "Brake pad           "},
             {9, 9, "Unit Price:"},
             {9, 21, "    $12.50"},
             {10, 16, "Tax:"},
             {10, 24, "   1.25"},
             {11, 14, "Labor:"},
             {11, 21, "    $20.00"},
             {12, 11, "Discount:      $5.00"},
             {13, 5, "Extended Total:     $32.50"},
             {15, 9, "  Ok  "},
             {15, 21, "  Cancel  "},
         };
         ExpectWindow(shown, 17, 44, texts);
         EXPECT_EQ(shown.Find("Item Number:"), (std::pair<int, int>{7, 8}));
         checked = true;
       }) +
       key::Esc);
  EXPECT_EQ(RunForm(ChangeRequest, 5), Outcome::NotDone);
  EXPECT_TRUE(checked);
}

TEST_F(ItemFormTest, NewLineShowsAndStoresItsFiguresAndBooksItsStock) {
  AddProducts();
  OpenedFile list(ITEM);
  std::string extended, available;
  Feed(TypeLine("5", "3", "5") + Checkpoint([&](HeadlessBackend&) {
         extended = Shown(13, 21, 10);
         available = Shown(7, 34, 4);
       }) +
       kOk);
  EXPECT_EQ(RunForm(AddRequest), Outcome::Done);
  EXPECT_EQ(extended, "    $32.50");
  EXPECT_EQ(available, "   7");
  const std::vector<ItemRecord> lines = AllLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].ORDERNUMBER, kOrder);
  EXPECT_EQ(lines[0].ITEMNUMBER, 5);
  EXPECT_EQ(lines[0].QUANTITY, 3);
  EXPECT_EQ(LoadDecimal(lines[0].EXTENDED), Money(3250));
  const ProductRecord p = Product(5);
  EXPECT_EQ(LoadDecimal(p.ONHAND), Number(7));
  EXPECT_EQ(LoadDecimal(p.AVAIL), Number(7));
  EXPECT_EQ(LoadDecimal(p.TAXAMOUNT), Money(375));  // this line's: 3 x 1.25
  EXPECT_EQ(Clip(p.COMPANY.view()), "Bosch");
}

TEST_F(ItemFormTest, EachWriteBooksItsDifferenceOnce) {
  AddProducts();
  struct Case {
    const char* name;
    KeyCode request;
    std::int16_t storedQuantity;  // of a line of product 5; 0: none
    KeyScript keys;
    std::int32_t product5, product6;
  };
  const Case cases[] = {
      {"add 3", AddRequest, 0, TypeLine("5", "3", "0") + kOk, 7, 20},
      {"delete 3", DeleteRequest, 3, kOk, 13, 20},
      {"change 3 to 5", ChangeRequest, 3, key::Tab + Keys("5") + key::Tab + kOk, 8, 20},
      {"change that keeps the quantity", ChangeRequest, 3, key::Tab + kOk, 10, 20},
      {"move 3 to product 6", ChangeRequest, 3, Keys("6") + key::Tab + kOk, 13, 17},
  };
  OpenedFile list(ITEM);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RemoveAllLines();
    WriteProduct(5, 10);
    WriteProduct(6, 20);
    if (c.storedQuantity != 0) AddLine(5, c.storedQuantity);
    Feed(c.keys);
    EXPECT_EQ(RunForm(c.request, c.storedQuantity != 0 ? 5 : 0), Outcome::Done);
    EXPECT_TRUE(screen().ScriptDone());
    EXPECT_EQ(OnHand(5), Number(c.product5));
    EXPECT_EQ(OnHand(6), Number(c.product6));
  }
}

// Stock is booked with the line's write, so the on hand shown has a stored line's quantity
// off already: available is on hand, plus what this line booked of the product shown, less
// the quantity typed. The product keeps the same figure as its PRO.AVAIL after the write.
TEST_F(ItemFormTest, AvailableCountsTheLinesOwnBookingOnce) {
  AddProducts();
  struct Case {
    const char* name;
    KeyCode request;
    KeyScript keys;  // up to the moment "Avail:" is read; OK follows
    const char* shown;
    std::int16_t product;  // the product the line names after the write
    std::int32_t available;
  };
  const KeyScript quantity = key::Tab;  // from the item number to the quantity
  const Case cases[] = {
      {"change, quantity kept", ChangeRequest, quantity + key::Tab, "   7", 5, 7},
      {"change 3 to 5", ChangeRequest, quantity + Keys("5") + key::Tab, "   5", 5, 5},
      {"change 3 to 1", ChangeRequest, quantity + Keys("1") + key::Tab, "   9", 5, 9},
      {"move to product 6", ChangeRequest, Keys("6") + key::Tab, "  17", 6, 17},
      {"another line of 2", AddRequest, TypeLine("5", "2", "0"), "   5", 5, 5},
  };
  OpenedFile list(ITEM);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RemoveAllLines();
    AddLine(5, 3);
    WriteProduct(5, 7);  // 10, less the stored line's 3
    WriteProduct(6, 20);
    std::string shown;
    Feed(c.keys + Checkpoint([&](HeadlessBackend&) { shown = Shown(7, 34, 4); }) + kOk);
    EXPECT_EQ(RunForm(c.request, c.request == ChangeRequest ? 5 : 0), Outcome::Done);
    EXPECT_TRUE(screen().ScriptDone());
    EXPECT_EQ(shown, c.shown);
    const ProductRecord p = Product(c.product);
    EXPECT_EQ(LoadDecimal(p.ONHAND), Number(c.available));
    EXPECT_EQ(LoadDecimal(p.AVAIL), Number(c.available));
  }
}

TEST_F(ItemFormTest, TaxAndLabourTypedOnTheLineGoToTheProductBesideAnotherStationsBooking) {
  AddProducts();
  struct Case {
    const char* name;
    const char* labour;  // typed; empty: left as shown
    Number expectedLabour;
  };
  const Case cases[] = {
      {"labour left alone keeps the other station's", "", Money(2500)},
      {"labour typed wins", "30", Money(3000)},
  };
  OpenedFile list(ITEM);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RemoveAllLines();
    WriteProduct(5, 10, 2000);
    const KeyScript labour = *c.labour ? Keys(c.labour) + key::Tab : KeyScript(key::Tab);
    // Between this form's reading of the product and its OK, another station books 2 of it
    // and changes its labour charge.
    Feed(Keys("5") + key::Tab + Keys("3") + key::Tab + Keys("2") + key::Tab + labour +
         Checkpoint([&](HeadlessBackend&) { WriteProduct(5, 8, 2500); }) + kOk);
    EXPECT_EQ(RunForm(AddRequest), Outcome::Done);
    const ProductRecord p = Product(5);
    EXPECT_EQ(LoadDecimal(p.ONHAND), Number(5));  // both bookings count
    EXPECT_EQ(LoadDecimal(p.TAX), Money(200));
    EXPECT_EQ(LoadDecimal(p.TAXAMOUNT), Money(600));
    EXPECT_EQ(LoadDecimal(p.LABOR), c.expectedLabour);
  }
}

TEST_F(ItemFormTest, NothingIsBookedUnlessTheLineIsWritten) {
  AddProducts();
  struct Case {
    const char* name;
    KeyCode request;
    KeyScript keys;
    Lines message;
  };
  const Case cases[] = {
      {"cancelled add", AddRequest, TypeLine("5", "3", "0") + key::Esc, {}},
      {"change refused: changed by another station",
       ChangeRequest,
       key::Tab + Keys("5") + key::Tab + Checkpoint([this](HeadlessBackend&) { ChangeLine(4); }) +
           kOk,
       {"The Record was changed by another station", "your screen now reflects the changed data",
        "OK button to continue, or CANCEL to abort"}},
      {"add failed on a full disk",
       AddRequest,
       TypeLine("5", "3", "0") +
           Checkpoint([](HeadlessBackend&) { ArmWriteFault(1, WriteFault::DiskFull); }) + kOk,
       {"Error attempting to ADD Record", "The file: ITEM could not be updated"}},
  };
  OpenedFile list(ITEM);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RemoveAllLines();
    WriteProduct(5, 10);
    AddLine(5, 2);
    const std::vector<ItemRecord> before = AllLines();
    std::string message;
    // After a message the Cancel button has the focus.
    Feed(c.keys + (c.message.empty()
                       ? KeyScript()
                       : Capture(message) + key::Enter + Checkpoint([](HeadlessBackend&) {
                           DisarmWriteFault();
                         }) + key::Enter));
    EXPECT_EQ(RunForm(c.request, c.request == ChangeRequest ? 5 : 0), Outcome::NotDone);
    EXPECT_TRUE(screen().ScriptDone());
    if (!c.message.empty()) {
      Lines shown = MessageLines(message);
      if (c.message.size() == 2) shown.resize(2);  // the third line tells the driver's error
      EXPECT_EQ(shown, c.message);
    }
    EXPECT_EQ(OnHand(5), Number(10));
    const std::vector<ItemRecord> after = AllLines();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].QUANTITY, c.request == ChangeRequest ? 4 : 2);
  }
}

TEST_F(ItemFormTest, OkAgainAfterARefusalBooksOnceFromTheLineAsStored) {
  AddProducts();
  OpenedFile list(ITEM);
  {
    SCOPED_TRACE("line changed elsewhere");
    AddLine(5, 3);
    // The other station changes the line to 4 and books the 1 more; this form then writes 6
    // over what it was shown: 2 more than the 4 stored.
    Feed(key::Tab + Keys("5") + key::Tab + Checkpoint([this](HeadlessBackend&) {
           ChangeLine(4);
           WriteProduct(5, 9);
         }) +
         kOk + key::Enter + key::ShiftTab + key::ShiftTab + key::ShiftTab + key::ShiftTab +
         key::ShiftTab + Keys("6") + key::Tab + kOk);
    EXPECT_EQ(RunForm(ChangeRequest, 5), Outcome::Done);
    EXPECT_TRUE(screen().ScriptDone());
    EXPECT_EQ(AllLines().at(0).QUANTITY, 6);
    EXPECT_EQ(OnHand(5), Number(7));
  }
  {
    SCOPED_TRACE("product held elsewhere at the first OK");
    RemoveAllLines();
    WriteProduct(5, 10);
    std::string message;
    Feed(TypeLine("5", "3", "0") + Checkpoint([this](HeadlessBackend&) {
           products_.rec.ITEMNUMBER = 5;
           other().SetKeyValue(products_.decl, PRO_ITEMKEY);
           other().HoldNext(products_.decl, 0);
           other().NextRecord(products_.decl);
           ASSERT_EQ(other().ErrorCode(), 0);
           other().EndReadBurst();
         }) +
         kOk + Capture(message) +
         Checkpoint([this](HeadlessBackend&) { other().ReleaseRecord(products_.decl); }) +
         key::Enter + kOk);
    EXPECT_EQ(RunForm(AddRequest), Outcome::Done);
    EXPECT_TRUE(screen().ScriptDone());
    EXPECT_EQ(MessageLines(message), (Lines{"The Record is locked by another workstation",
                                            "when you return to the entry FORM choose OK",
                                            "to try the update again, or CANCEL to abort"}));
    EXPECT_EQ(AllLines().size(), 1u);
    EXPECT_EQ(OnHand(5), Number(7));
  }
}

// Another station deletes the order while this one enters its line: the line is not
// written and nothing is booked, whether it is new or a change of one left behind.
TEST_F(ItemFormTest, LineOfAnOrderDeletedElsewhereIsRefused) {
  AddProducts();
  struct Case {
    const char* name;
    KeyCode request;
    KeyScript keys;  // up to OK
  };
  const Case cases[] = {
      {"new line", AddRequest, TypeLine("5", "3", "0")},
      {"changed line", ChangeRequest, key::Tab + Keys("5") + key::Tab},
  };
  OpenedFile list(ITEM);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RemoveAllLines();
    if (c.request == ChangeRequest) AddLine(5, 2);
    const std::vector<ItemRecord> before = AllLines();
    std::string message;
    Feed(c.keys + Checkpoint([this](HeadlessBackend&) { DeleteOrder(); }) + kOk +
         Capture(message) + key::Enter + key::Enter);
    EXPECT_EQ(RunForm(c.request, c.request == ChangeRequest ? 5 : 0), Outcome::NotDone);
    EXPECT_TRUE(screen().ScriptDone());
    EXPECT_EQ(MessageLines(message),
              (Lines{"The order of this line no longer exists:",
                     "order 7 was deleted by another station.", "The line was not written."}));
    const std::vector<ItemRecord> after = AllLines();
    ASSERT_EQ(after.size(), before.size());
    if (!after.empty()) {
      EXPECT_EQ(after[0].QUANTITY, 2);
    }
    EXPECT_EQ(OnHand(5), Number(10));
    EXPECT_EQ(ORD.ORDERNUMBER, kOrder);  // the order shown stays in the buffer
    orders_.rec.ORDERNUMBER = kOrder;
    other().AddRecord(orders_.decl);
    ASSERT_EQ(other().ErrorCode(), 0);
  }
}

TEST_F(ItemFormTest, ProductLookupOpensOnTheUsersCompletionOnly) {
  AddProducts();
  AddLine(99, 2);  // names no product
  struct Case {
    const char* name;
    KeyCode request;
    KeyScript keys;
    std::vector<std::string> typed;  // one per lookup call
  };
  const Case cases[] = {
      {"Enter on a product's number", AddRequest, Keys("5") + key::Enter + key::Esc, {"5"}},
      {"OK on a line without a product", ChangeRequest, kOk, {}},
      {"a number without a product, then OK", AddRequest, Keys("98") + key::Tab + kOk, {"98"}},
      {"Esc", AddRequest, Keys("5") + key::Esc, {}},
  };
  OpenedFile list(ITEM);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    productLookupCalls().clear();
    Feed(c.keys);
    RunForm(c.request, c.request == ChangeRequest ? 99 : 0);
    EXPECT_TRUE(screen().ScriptDone());
    ASSERT_EQ(productLookupCalls().size(), c.typed.size());
    for (std::size_t i = 0; i < c.typed.size(); ++i) {
      EXPECT_EQ(productLookupCalls()[i].pending, key::SelectRequest);
      EXPECT_EQ(Trimmed(productLookupCalls()[i].typed), c.typed[i]);
    }
  }
  // Lines without a product are kept as typed: the extended amount is the negated discount.
  std::vector<std::int16_t> numbers;
  for (const ItemRecord& line : AllLines()) {
    numbers.push_back(line.ITEMNUMBER);
    EXPECT_EQ(LoadDecimal(line.EXTENDED), Money(-500) * Number(line.ITEMNUMBER == 99));
  }
  EXPECT_EQ(numbers, (std::vector<std::int16_t>{98, 99}));
}

// Nothing is stored that the form or the Items list would show as '#': the extended amount
// in "n$10.2" and the list's tax in "n8.2"; the list shows every quantity the form takes.
// Product 8 costs 99 999.99.
TEST_F(ItemFormTest, LineWhoseFiguresDoNotShowWholeIsRefused) {
  AddProducts();
  struct Case {
    const char* name;
    KeyScript keys;
    Lines message;  // empty: the line is written
  };
  const auto withTax = [](std::string_view item, std::string_view quantity, std::string_view tax) {
    return Keys(item) + key::Tab + Keys(quantity) + key::Tab + Keys(tax) + key::Tab + key::Tab +
           key::Tab;
  };
  const Case cases[] = {
      {"largest extended amount", TypeLine("8", "10", "0"), {}},
      {"smallest negative extended amount", TypeLine("8", "-1", "0"), {}},
      {"extended amount of a million",
       TypeLine("8", "11", "99999.89"),
       {"The extended amount is too large for a line:", "1000000.00",
        "Change the quantity or the discount."}},
      {"extended amount below -99 999.99",
       TypeLine("8", "-2", "0"),
       {"The extended amount is too large for a line:", "-199999.98",
        "Change the quantity or the discount."}},
      {"beyond the record's field", TypeLine("8", "101", "0"),
       {"The extended amount is too large for a line:", "10099998.99",
        "Change the quantity or the discount."}},
      {"largest quantity", TypeLine("5", "9999", "0"), {}},
      {"largest tax", withTax("6", "100", "999.99"), {}},
      {"tax of a hundred thousand",
       withTax("6", "100", "1000"),
       {"The tax is too large for a line:", "100000.00", "Change the quantity or the tax."}},
  };
  OpenedFile list(ITEM);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RemoveAllLines();
    const Number before = OnHand(5) + OnHand(6) + OnHand(8);
    std::string message;
    const bool refused = !c.message.empty();
    Feed(c.keys + kOk + (refused ? Capture(message) + key::Enter + key::Enter : KeyScript()));
    EXPECT_EQ(RunForm(AddRequest), refused ? Outcome::NotDone : Outcome::Done);
    EXPECT_TRUE(screen().ScriptDone());
    EXPECT_EQ(AllLines().size(), refused ? 0u : 1u);
    if (refused) {
      EXPECT_EQ(MessageLines(message), c.message);
      EXPECT_EQ(OnHand(5) + OnHand(6) + OnHand(8), before);
    }
  }
}

TEST(LineTaxTest, IsTheLinesQuantityTimesTheProductsTaxWhateverTheTaxAmountHolds) {
  struct Case {
    std::int16_t quantity;
    std::int64_t taxCents;
    std::int64_t expectedCents;
  };
  const Case cases[] = {{3, 125, 375}, {0, 125, 0}, {-2, 125, -250}, {4, 0, 0}};
  for (const Case& c : cases) {
    ItemRecord line{};
    ProductRecord product{};
    line.QUANTITY = c.quantity;
    StoreDecimal(product.TAX, Money(c.taxCents));
    StoreDecimal(product.TAXAMOUNT, Money(9999));  // another line's
    EXPECT_EQ(LineTax(line, product), Money(c.expectedCents)) << c.quantity;
  }
}

}  // namespace
}  // namespace gw::testing
