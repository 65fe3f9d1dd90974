// The Products list: products by description under their column headings, the keys acting
// as the buttons, and the empty-file rule.
#include "lists/products_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/form_protocol.h"
#include "lists/customer_product_fixture.h"
#include "lists/list_window_look.h"
#include "lists/update_lists.h"
#include "platform/screen/keys.h"

namespace gw::testing {
namespace {

struct FormCall {
  KeyCode request = 0;
  std::string buffer;  // the description in the buffer
};
std::vector<FormCall> gCalls;

void StandInForm() {
  gCalls.push_back({LastKey(), Clip(PRO.DESCRIPTION.view())});
  // As a cancelled form leaves an add: no current record.
  if (LastKey() == AddRequest) GetByPointer(PRODUCT, 0);
}

const CentredWindow kWindow{24, 67};
// Rows and columns here are the window's own; screenRow and screenColumn turn them into screen
// positions for the mouse.
constexpr int kFirstListRow = 6;
constexpr int kListColumn = 4;
constexpr int kBoxWidth = 60;

class ProductsListTest : public CustomerProductTest {
 protected:
  ProductsListTest() { gCalls.clear(); }

  void AddThree() {
    // Amounts are in cents: 2495 is listed as $24.95 and 125 as 1.25. Neither the order added (12,
    // 3, 7) nor the number order (3, 7, 12) matches the description order (3, 12, 7), so a wrong
    // sort shows.
    AddProducts({
        {12, "Brake pads", 2495, 0, 10, 125},
        {3, "Alignment", 0, 4500, 0, 0},
        {7, "Oil change", 1999, 1500, 25, 100},
    });
  }
  std::string ListRow(int row) {
    return Cells(kWindow, kFirstListRow + row, kListColumn, kBoxWidth);
  }
};

TEST_F(ProductsListTest, ProductsAreListedByDescriptionUnderTheirHeadings) {
  AddThree();
  std::vector<std::string> rows;
  std::vector<std::string> texts;
  Feed(Checkpoint([&](HeadlessBackend&) {
         // One row more than there are products, so that the row after the last one is checked to
         // be blank.
         for (int row = 0; row < 4; ++row) rows.push_back(ListRow(row));
         texts = {Cells(kWindow, 1, 18, 12), Cells(kWindow, 4, 37, 2), Cells(kWindow, 5, 4, 5),
                  Cells(kWindow, 5, 11, 47)};
       }) +
       key::Esc);
  ProductsListWith(StandInForm);

  const std::string bar = "\xB3";
  // The columns take 6 + 20 + 7 + 4 + 10 + 7 characters and the bars between them 5, which makes
  // 59 and leaves one blank at the end of the box.
  const std::string tail(kBoxWidth - 59, ' ');
  const std::vector<std::string> expected = {
      // Item numbers out of order: the description decides. A zero on hand shows blank.
      "     3" + bar + "Alignment           " + bar + "  $0.00" + bar + "    " + bar +
          "     45.00" + bar + "   0.00" + tail,
      "    12" + bar + "Brake pads          " + bar + " $24.95" + bar + "  10" + bar +
          "      0.00" + bar + "   1.25" + tail,
      "     7" + bar + "Oil change          " + bar + " $19.99" + bar + "  25" + bar +
          "     15.00" + bar + "   1.00" + tail,
      std::string(kBoxWidth, ' '),
  };
  EXPECT_EQ(rows, expected);
  const std::vector<std::string> headings = {"PRODUCT LIST", "On", "ITEM#",
                                             "DESCRIPTION        PRICE  Hand  Labor Chgs  Tax"};
  EXPECT_EQ(texts, headings);
}

TEST_F(ProductsListTest, FourAndFiveDigitItemNumbersShowWhole) {
  // 32767 is the highest item number a product can have.
  AddProducts({{1000, "Wide number", 100}, {32767, "Widest number", 200}});
  std::vector<std::string> rows;
  Feed(Checkpoint([&](HeadlessBackend&) { rows = {ListRow(0), ListRow(1)}; }) + key::Esc);
  ProductsListWith(StandInForm);
  const std::string bar = "\xB3";
  ASSERT_EQ(rows.size(), 2u);
  // 19 characters are the number's 6, the bar and 12 of the description.
  EXPECT_EQ(rows[0].substr(0, 19), "  1000" + bar + "Wide number ");
  EXPECT_EQ(rows[1].substr(0, 20), " 32767" + bar + "Widest number");
}

TEST_F(ProductsListTest, KeysOnTheListActAsTheButtons) {
  AddThree();
  const int thirdRow = kWindow.screenRow(kFirstListRow + 2);
  struct Case {
    const char* what;
    KeyScript keys;
    KeyCode request;
    std::string buffer;
  };
  const std::vector<Case> cases = {
      {"Ins", key::Ins, AddRequest, ""},
      {"Enter", KeyScript(key::Down) + key::Enter, ChangeRequest, "Brake pads"},
      {"double-click", DoubleClickAt(thirdRow, kWindow.screenColumn(kListColumn + 8)),
       ChangeRequest, "Oil change"},
      {"Del", key::Del, DeleteRequest, "Alignment"},
      {"Exit button's Esc", {}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gCalls.clear();
    // This Esc closes the list; in the last case it is the only key.
    Feed(c.keys + key::Esc);
    ProductsListWith(StandInForm);
    EXPECT_TRUE(screen().ScriptDone());
    // A request of 0 marks the case in which the form must not be called.
    if (c.request == 0) {
      EXPECT_TRUE(gCalls.empty());
      continue;
    }
    ASSERT_EQ(gCalls.size(), 1u);
    EXPECT_EQ(gCalls[0].request, c.request);
    EXPECT_EQ(gCalls[0].buffer, c.buffer);
  }
}

TEST_F(ProductsListTest, AnEmptyFileStartsAnAddAndClosesWhenItIsCancelled) {
  // No key is fed: a list that stayed open would wait for one and fail.
  ProductsListWith(StandInForm);
  // Exactly one call: the cancelled add is not followed by another.
  ASSERT_EQ(gCalls.size(), 1u);
  EXPECT_EQ(gCalls[0].request, AddRequest);
}

}  // namespace
}  // namespace gw::testing
