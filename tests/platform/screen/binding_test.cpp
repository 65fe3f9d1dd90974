// Binding variables to fields: mismatches are caught, values are shown through their
// pictures and read back, check boxes and option groups store their bytes.
#include <gtest/gtest.h>

#include <functional>

#include "platform/screen/headless_backend.h"
#include "platform/screen/screen.h"
#include "platform/text/date.h"
#include "platform/text/number.h"
#include "screen_fixture.h"

namespace gw {
namespace {

using namespace layout;

// Adds nothing to the fixture: the tests here build their own screens, as the bindings differ from
// one to the next.
class BindingTest : public testing::ScreenTest {};

// The button takes a field number but no variable. The screen therefore has five fields and four
// bindings, and the second variable belongs to field 3.
constexpr Element kPair[] = {
    Entry{.row = 1, .column = 1, .bound = BoundText(10), .picture = "s10"},
    Button{.row = 2, .column = 1, .text = "&Ok"},
    Entry{.row = 3, .column = 1, .bound = BoundPacked(4, 2), .picture = "n9.2"},
    CheckBox{.row = 4, .column = 1, .text = "&Paid"},
    ListBox{.row = 5, .column = 1, .rows = 2, .width = 10},
};

// Gives the message of a ScreenUsageError, or an empty string if f threw nothing. Another kind of
// exception passes through and fails the test.
std::string thrownBy(const std::function<void()>& f) {
  try {
    f();
  } catch (const ScreenUsageError& e) {
    return e.what();
  }
  return "";
}

TEST_F(BindingTest, AMismatchedVariableOrCountIsCaught) {
  Text<10> name;
  Text<9> shortName;
  Packed<4, 2> amount{};
  // Takes as many bytes as amount and differs in its decimals alone, so a comparison of sizes
  // would not catch it.
  Packed<4, 1> wrongDecimals{};
  Long number;
  Byte paid = 0;
  Text<10> line;
  MemoryQueue queue{line};
  ScreenHandle s = CreateScreen({{.rows = 6, .columns = 20}, kPair});
  // Each case departs from the correct call in one respect. The order matters below, where index 2
  // picks the case with a Long for the text.
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"too few", [&] { BindScreen(s, name, amount, paid); }},
      {"too many", [&] { BindScreen(s, name, amount, paid, queue, number); }},
      {"a Long for text", [&] { BindScreen(s, number, amount, paid, queue); }},
      {"a text of another length", [&] { BindScreen(s, shortName, amount, paid, queue); }},
      {"other decimals", [&] { BindScreen(s, name, wrongDecimals, paid, queue); }},
      {"a check box on a Long", [&] { BindScreen(s, name, amount, number, queue); }},
      {"a list box on a text", [&] { BindScreen(s, name, amount, paid, line); }},
  };
  for (const auto& [what, bind] : cases) {
    SCOPED_TRACE(what);
    EXPECT_FALSE(thrownBy(bind).empty());
  }
  EXPECT_NE(thrownBy(cases[2].second).find("field 1 takes Text<10>"), std::string::npos)
      << thrownBy(cases[2].second);
  // None of the refused calls left the screen half bound: it still cannot be opened, and the
  // correct call after this succeeds on the same handle.
  EXPECT_THROW(OpenScreen(s), ScreenUsageError) << "not bound yet";
  BindScreen(s, name, amount, paid, queue);
  OpenScreen(s);
}

TEST_F(BindingTest, ValuesAreShownThroughTheirPictures) {
  constexpr Element elements[] = {
      Entry{.row = 1, .column = 1, .bound = BoundLong(), .picture = "d1"},
      Entry{.row = 2, .column = 1, .bound = BoundShort(), .picture = "n_4"},
      Entry{.row = 3, .column = 1, .bound = BoundByte(), .picture = "n03"},
      Entry{.row = 4, .column = 1, .bound = BoundPacked(5, 2), .picture = "n$10.2"},
      Entry{.row = 5, .column = 1, .bound = BoundText(74), .picture = "s49"},
      Entry{.row = 6, .column = 1, .bound = BoundLong(), .picture = "P(###)PB"},
  };
  Long date, phone;
  Short qty;
  Byte code = 7;
  Packed<5, 2> price{};
  Text<74> status;
  date = MakeDate(12, 22, 2026);
  qty = -12;
  // Units are counted at the given decimals, so -1250 with 2 stands for -12.50.
  StoreDecimal(price, Number::FromUnits(-1250, 2));
  // gcc 12 at -O2 follows the copy into the temporary's short-string buffer and warns of a
  // read past it, though the string is on the heap (55 characters).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overread"
  status = std::string(49, 'x') + "hidden";
#pragma GCC diagnostic pop
  phone = 0;
  ScreenHandle s = CreateScreen({{.rows = 7, .columns = 60}, elements});
  BindScreen(s, date, qty, code, price, status, phone);
  OpenScreen(s);
  EXPECT_EQ(FieldContents(1), "12/22/26");
  EXPECT_EQ(FieldContents(2), " -12");
  EXPECT_EQ(FieldContents(3), "007");
  // The sign goes before the dollar, and the seven characters of -$12.50 are set to the right of
  // ten columns.
  EXPECT_EQ(FieldContents(4), "   -$12.50");
  // The variable holds 55 characters, but the picture shows 49, so "hidden" stays out of sight.
  EXPECT_EQ(FieldContents(5), std::string(49, 'x'));
  // A phone of 0 is shown through this picture as blanks, five of them for the width of (###).
  EXPECT_EQ(FieldContents(6), "     ");
  // What is typed into the 49 columns is the whole value: the hidden bytes beyond go too.
  SelectField(5);
  feed(Keys("new") + key::Enter);
  AcceptEvent();
  // All 74 characters are compared: "new" and 71 blanks, with nothing left of the old text.
  EXPECT_EQ(status.view(), "new" + std::string(status.kSize - 3, ' '));
  // A date is read back into its day number.
  SelectField(1);
  feed(Keys("1/2/2027") + key::Enter);
  AcceptEvent();
  EXPECT_EQ(static_cast<std::int32_t>(date), MakeDate(1, 2, 2027));
  // A value that its variable's type cannot hold is refused.
  EXPECT_FALSE(ChangeFieldValue(3, "300"));
  EXPECT_EQ(code, 7);
  // 40000 is above the 32767 that a Short can hold. The -300 below fits both the type and the four
  // columns, sign included.
  EXPECT_FALSE(ChangeFieldValue(2, "40000"));
  EXPECT_TRUE(ChangeFieldValue(2, "-300"));
  EXPECT_EQ(static_cast<std::int16_t>(qty), -300);
}

TEST_F(BindingTest, CheckBoxesAndOptionGroupsStoreTheirBytes) {
  // Static, because the constexpr elements refer to this array and need an address that is a
  // constant.
  static constexpr Radio ways[] = {
      {.row = 2, .column = 3, .text = "&Mail", .value = 'M'},
      {.row = 2, .column = 13, .text = "&UPS", .value = 'U'},
      {.row = 2, .column = 23, .text = "&Pickup", .value = 'P'},
  };
  constexpr Element elements[] = {
      CheckBox{.row = 1, .column = 1, .text = "&Shipped:", .boxAfter = true},
      OptionGroup{.row = 2, .column = 1, .radios = ways, .bound = BoundText(1)},
      Button{.row = 4, .column = 1, .text = "&Ok"},
      Button{.row = 4, .column = 8, .text = "E&xit", .key = key::Esc},
  };
  Byte shipped = 0;
  Text<1> way;
  way = "U";
  ScreenHandle s = CreateScreen({{.rows = 5, .columns = 40}, elements});
  BindScreen(s, shipped, way);
  OpenScreen(s);
  // The box stands after its label here, and the & that marks the hot letter is not shown.
  EXPECT_EQ(row(1), "Shipped: [ ]");
  EXPECT_EQ(row(2), "  ( ) Mail  (\u2022) UPS   ( ) Pickup");

  // Space sets the mark and Tab completes the field, which stores 1 in the byte.
  feed(Keys(" ") + key::Tab);
  AcceptEvent();
  EXPECT_EQ(CurrentField(), 1);
  EXPECT_TRUE(FieldChanged());
  EXPECT_EQ(shipped, 1);
  EXPECT_EQ(row(1), "Shipped: [X]");

  // The Tab before moved the focus to the group. Within it Down moves the choice from UPS to
  // Pickup instead of leaving the field, and Enter completes it.
  feed(KeyScript(key::Down) + key::Enter);
  AcceptEvent();
  EXPECT_EQ(CurrentField(), 2);
  EXPECT_TRUE(FieldChanged());
  EXPECT_EQ(way.view(), "P");

  // Hot letters choose from anywhere; the group then completes as usual.
  SelectField(3);
  // Alt+M both moves the focus from the button to the group and chooses Mail there.
  feed(KeyScript(key::Alt('m')) + key::Tab);
  AcceptEvent();
  EXPECT_EQ(way.view(), "M");
  EXPECT_EQ(CurrentField(), 2);
  // Column 24 lies in the Pickup radio button, which starts at 23. The byte is P after the click
  // and the Esc together.
  feed(Click(2, 24) + key::Esc);
  AcceptEvent();
  EXPECT_EQ(way.view(), "P");
  EXPECT_EQ(LastKey(), key::Esc);
  EXPECT_EQ(CurrentField(), 2) << "Esc backs out of the choice, it does not press Exit";
  EXPECT_EQ(FieldContents(2), "P");
  SelectField(3);
  // With the focus on a button there is no choice to back out of, so Esc now presses the button
  // that owns it.
  feed(key::Esc);
  AcceptEvent();
  EXPECT_EQ(CurrentField(), 4);
}

TEST_F(BindingTest, TheCursorStandsOnTheCheckBoxOrTheChosenRadioButton) {
  // As on the order form: the check box and the group's label share one position.
  static constexpr Radio ways[] = {
      {.row = 2, .column = 16, .text = "MAIL", .value = 'M'},
      {.row = 2, .column = 26, .text = "UPS", .value = 'U'},
      {.row = 2, .column = 35, .text = "DELIVER", .value = 'D'},
  };
  constexpr Element elements[] = {
      CheckBox{.row = 2, .column = 2, .text = "Shipped:", .boxAfter = true},
      OptionGroup{.row = 2, .column = 2, .radios = ways, .bound = BoundText(1)},
      Button{.row = 4, .column = 1, .text = "&Ok"},
  };
  Byte shipped = 0;
  Text<1> way;
  way = "U";
  ScreenHandle s = CreateScreen({{.rows = 5, .columns = 50}, elements});
  BindScreen(s, shipped, way);
  OpenScreen(s);
  struct Seen {
    int row, column;
    bool visible;
  };
  // Makes a checkpoint that notes the cursor at its place in the script. It keeps a reference to
  // the vector, which has to live until the script has been read. The backend counts from 0, hence
  // the added 1.
  auto cursorNow = [](std::vector<Seen>& into) {
    return Checkpoint([&into](HeadlessBackend& b) {
      const Cursor& c = b.ShownCursor();
      into.push_back({c.row + 1, c.column + 1, c.visible});
    });
  };
  std::vector<Seen> seen;
  // On the check box's mark; then, entering the group, on UPS's; Right and Left follow the
  // choice; on the button it is hidden.
  feed(cursorNow(seen) + key::Tab + cursorNow(seen) + key::Right + cursorNow(seen) + key::Left +
       key::Left + cursorNow(seen) + key::Tab + cursorNow(seen) + key::Enter);
  SelectField(1);
  // The script spans several events, since each Tab ends one. The loop runs until the button has
  // been pressed and the whole script is used.
  do AcceptEvent();
  while (CurrentField() != 3);
  // The mark stands one column inside its bracket: UPS starts at 26, so the cursor is at 27.
  // "Shipped:" fills columns 2 to 9, a blank and the bracket follow, and the mark is at 12. The
  // two Lefts go from DELIVER past UPS to MAIL, at 17.
  const Seen want[] = {{2, 12, true}, {2, 27, true}, {2, 36, true}, {2, 17, true}, {4, 1, false}};
  // Stops the test on a difference in length, as the loop indexes both lists by the size of one.
  ASSERT_EQ(seen.size(), std::size(want));
  for (std::size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(seen[i].row, want[i].row);
    EXPECT_EQ(seen[i].column, want[i].column);
    EXPECT_EQ(seen[i].visible, want[i].visible);
  }
}

}  // namespace
}  // namespace gw
