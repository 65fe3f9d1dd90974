// ProductForm as the Products list calls it: its window, item numbers assigned on an add (and
// their end at 32767), a cancelled add, duplicate item numbers, and renumbering a product.
#include "forms/product_form.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/open_data_file.h"
#include "core/records.h"
#include "forms/form_fixture.h"
#include "forms/form_protocol.h"
#include "forms/form_window_check.h"
#include "platform/text/number.h"
#include "platform/text/strings.h"

namespace gw::testing {
namespace {

using Lines = std::vector<std::string>;

class ProductFormTest : public FormTest {
 protected:
  ProductFormTest() : products_(PRODUCT) { OpenOther(products_); }

  // The other station adds a product; the fields not on the form get values of their own.
  void AddOther(std::int16_t number, std::string_view description) {
    ClearVariable(products_.decl.buffer, products_.decl.fields, ClearMode::Blank);
    ProductRecord& p = products_.rec;
    p.ITEMNUMBER = number;
    p.DESCRIPTION = description;
    StoreDecimal(p.UNITPRICE, Number::FromUnits(1250, 2));
    StoreDecimal(p.TAX, Number::FromUnits(75, 2));
    StoreDecimal(p.LABOR, Number(20));
    StoreDecimal(p.ONHAND, Number(14));
    StoreDecimal(p.AVAIL, Number(9));
    p.COMPANY = "Bosch";
    StoreDecimal(p.TAXAMOUNT, Number::FromUnits(94, 2));
    other().AddRecord(products_.decl);
    ASSERT_EQ(other().ErrorCode(), 0) << other().Error().text;
  }
  // The product with this number as the other station reads it; false when there is none.
  bool ReadOther(std::int16_t number) {
    products_.rec.ITEMNUMBER = number;
    other().GetByKey(products_.decl, PRO_ITEMKEY);
    return other().ErrorCode() == 0;
  }
  std::string OtherDescription(std::int16_t number) {
    return ReadOther(number) ? Clip(products_.rec.DESCRIPTION.view()) : "<none>";
  }
  int OtherCount() { return other().RecordCount(products_.decl); }

  // As the Products list calls the form: the product current in PRODUCT, the request pending.
  Outcome RunForm(KeyCode request, std::int16_t current = 0) {
    if (current != 0) {
      PRO.ITEMNUMBER = current;
      GetByKey(PRODUCT, PRO_ITEMKEY);
      EXPECT_EQ(ErrorCode(), 0);
    }
    SetPendingKey(request);
    ProductForm();
    return FormResult(request, PRODUCT, PRO_ITEMKEY);
  }

  OtherFile<ProductRecord> products_;
};

TEST_F(ProductFormTest, ChangeFormShowsEveryFieldInItsPlace) {
  AddOther(3, "Oil filter");
  OpenedFile list(PRODUCT);
  bool checked = false;
  Feed(Checkpoint([&](HeadlessBackend& shown) {
         const WindowText texts[] = {
             {4, 6, "Item Number:"},
             {2, 7, "    Record will be changed    "},
             {4, 19, "    3"},
             {5, 6, "Description:"},
             {5, 19, "Oil filter          "},
             {6, 7, "Unit Price:"},
             {6, 19, "    $12.50"},
             {7, 14, "Tax:"},
             {7, 22, "   0.75"},
             {8, 12, "Labor:"},
             {8, 19, "    $20.00"},
             {9, 10, "On Hand:"},
             {9, 19, "  14"},
             {11, 9, "  Ok  "},
             {11, 23, "  Cancel  "},
         };
         ExpectWindow(shown, 13, 41, texts);
         checked = true;
       }) +
       key::Esc);
  EXPECT_EQ(RunForm(ChangeRequest, 3), Outcome::NotDone);
  EXPECT_TRUE(checked);
}

TEST_F(ProductFormTest, FirstItemNumberIsOneAndLaterOnesFollowTheHighest) {
  OpenedFile list(PRODUCT);
  std::string shown;
  // Every field after the number, typed in field order.
  Feed(Capture(shown) + key::Tab + Keys("Brake pads") + key::Tab + Keys("45.5") + key::Tab +
       Keys("3.15") + key::Tab + Keys("60") + key::Tab + Keys("12") + key::Alt('O'));
  EXPECT_EQ(RunForm(AddRequest), Outcome::Done);
  EXPECT_EQ(PRO.ITEMNUMBER, 1);
  EXPECT_NE(shown.find("     Record will be added     "), std::string::npos);
  ASSERT_TRUE(ReadOther(1));
  EXPECT_EQ(Clip(products_.rec.DESCRIPTION.view()), "Brake pads");
  EXPECT_EQ(LoadDecimal(products_.rec.UNITPRICE), Number::FromUnits(4550, 2));
  EXPECT_EQ(LoadDecimal(products_.rec.TAX), Number::FromUnits(315, 2));
  EXPECT_EQ(LoadDecimal(products_.rec.LABOR), Number(60));
  EXPECT_EQ(LoadDecimal(products_.rec.ONHAND), Number(12));
  EXPECT_TRUE(LoadDecimal(products_.rec.AVAIL).IsZero());  // from the cleared placeholder

  AddOther(7, "Spark plug");  // 2 to 6 stay free
  Feed(key::Tab + Keys("Wipers") + key::Alt('O'));
  EXPECT_EQ(RunForm(AddRequest), Outcome::Done);
  EXPECT_EQ(PRO.ITEMNUMBER, 8);
  EXPECT_EQ(OtherDescription(8), "Wipers");
  EXPECT_EQ(OtherCount(), 3);
}

TEST_F(ProductFormTest, CancelledAddLeavesNoPlaceholder) {
  AddOther(5, "Oil filter");
  OpenedFile list(PRODUCT);
  int whileOpen = 0;
  Feed(Checkpoint([&](HeadlessBackend&) { whileOpen = OtherCount(); }) + key::Tab +
       Keys("Dropped") + key::Esc);
  EXPECT_EQ(RunForm(AddRequest), Outcome::NotDone);
  EXPECT_EQ(whileOpen, 2);
  EXPECT_EQ(OtherCount(), 1);
  EXPECT_EQ(OtherDescription(6), "<none>");
}

TEST_F(ProductFormTest, ProductNumbered32767LeavesTheLowestFreeNumberToTheNext) {
  AddOther(32767, "Last one");
  AddOther(1, "First one");
  OpenedFile list(PRODUCT);
  Feed(key::Tab + Keys("Second") + key::Alt('O'));
  EXPECT_EQ(RunForm(AddRequest), Outcome::Done);
  EXPECT_EQ(PRO.ITEMNUMBER, 2);
  EXPECT_EQ(OtherDescription(2), "Second");
  EXPECT_EQ(OtherCount(), 3);
}

TEST_F(ProductFormTest, DuplicateItemNumberNamesTheKeyAndKeepsTheData) {
  struct Case {
    const char* name;
    KeyCode request;
    std::int16_t taken;    // the number typed, another product's
    std::int16_t current;  // the product the list has current; 0 for an add
  };
  OpenedFile list(PRODUCT);
  for (const Case& c : {Case{"change of another product", ChangeRequest, 1, 2},
                        Case{"new product", AddRequest, 11, 0}}) {
    SCOPED_TRACE(c.name);
    AddOther(c.taken, "Oil filter");
    if (c.current != 0) AddOther(c.current, "Spark plug");
    const int before = OtherCount();
    std::string message, form;
    Feed(Keys(std::to_string(c.taken)) + key::Tab + Keys("Typed here") + key::Alt('O') +
         Capture(message) + key::Enter + Capture(form) + key::Esc);
    EXPECT_EQ(RunForm(c.request, c.current), Outcome::NotDone);
    EXPECT_TRUE(screen().ScriptDone());
    EXPECT_EQ(MessageLines(message),
              (Lines{"This record creates a duplicate key entry",
                     "The unique key field(s) are listed below:", "[ Pro:ItemNumber ]"}));
    EXPECT_NE(form.find("Typed here"), std::string::npos);
    EXPECT_EQ(OtherCount(), before);  // a new product's placeholder is gone again
    EXPECT_EQ(OtherDescription(c.taken), "Oil filter");
    if (c.current != 0) {
      EXPECT_EQ(OtherDescription(c.current), "Spark plug");
    }
  }
}

TEST_F(ProductFormTest, ChangingTheItemNumberMovesTheProductAndLeavesOrderLines) {
  AddOther(2, "Spark plug");
  OtherFile<ItemRecord> lines(ITEM);
  OpenOther(lines);
  lines.rec.ORDERNUMBER = 1;
  lines.rec.ITEMNUMBER = 2;
  lines.rec.QUANTITY = 4;
  other().AddRecord(lines.decl);
  ASSERT_EQ(other().ErrorCode(), 0);
  OpenedFile list(PRODUCT);
  Feed(Keys("5") + key::Alt('O'));
  EXPECT_EQ(RunForm(ChangeRequest, 2), Outcome::Done);
  EXPECT_EQ(PRO.ITEMNUMBER, 5);
  EXPECT_EQ(OtherDescription(2), "<none>");
  ASSERT_TRUE(ReadOther(5));
  EXPECT_EQ(Clip(products_.rec.DESCRIPTION.view()), "Spark plug");
  // The fields that are not on the form are written back as they stood.
  EXPECT_EQ(LoadDecimal(products_.rec.AVAIL), Number(9));
  EXPECT_EQ(Clip(products_.rec.COMPANY.view()), "Bosch");
  EXPECT_EQ(LoadDecimal(products_.rec.TAXAMOUNT), Number::FromUnits(94, 2));
  EXPECT_EQ(OtherCount(), 1);
  // An order line that named the old number keeps it.
  lines.rec.ORDERNUMBER = 1;
  lines.rec.ITEMNUMBER = 2;
  other().GetByKey(lines.decl, ITM_ITEMKEY);
  EXPECT_EQ(other().ErrorCode(), 0);
  EXPECT_EQ(other().RecordCount(lines.decl), 1);
}

TEST_F(ProductFormTest, DeleteIsAllowedWhileOrderLinesNameTheProduct) {
  AddOther(2, "Spark plug");
  OtherFile<ItemRecord> lines(ITEM);
  OpenOther(lines);
  lines.rec.ORDERNUMBER = 1;
  lines.rec.ITEMNUMBER = 2;
  other().AddRecord(lines.decl);
  ASSERT_EQ(other().ErrorCode(), 0);
  OpenedFile list(PRODUCT);
  Feed(key::Alt('O'));
  EXPECT_EQ(RunForm(DeleteRequest, 2), Outcome::Done);
  EXPECT_EQ(OtherCount(), 0);
  EXPECT_EQ(other().RecordCount(lines.decl), 1);
}

// Numbers run to 32767 but the field shows three digits: a product numbered beyond them shows
// '#' there, and a change of its other fields must keep its number.
// Numbers are automatic and run to 32767, so four and five digits must show and be typed.
TEST_F(ProductFormTest, FourAndFiveDigitNumbersShowAndCanBeTyped) {
  AddOther(1000, "Wide number");
  OpenedFile list(PRODUCT);
  std::string shown;
  Feed(Capture(shown) + Keys("20000") + key::Tab + Keys("Renamed") + key::Alt('O'));
  EXPECT_EQ(RunForm(ChangeRequest, 1000), Outcome::Done);
  EXPECT_NE(shown.find("Item Number:  1000"), std::string::npos) << shown;
  EXPECT_EQ(OtherDescription(20000), "Renamed");
  EXPECT_EQ(OtherCount(), 1);
}

}  // namespace
}  // namespace gw::testing
