// AcceptEvent as forms use it: typing and completing entry fields, focus movement, buttons
// and their keys, Esc, disabled fields, the completion pass, PressKey and the pending key.
#include <gtest/gtest.h>

#include "platform/screen/headless_backend.h"
#include "platform/screen/screen.h"
#include "platform/text/date.h"
#include "platform/text/number.h"
#include "screen_fixture.h"

namespace gw {
namespace {

using namespace layout;

// 1 name, 2 quantity, 3 price, 4 display-only note, 5 Ok, 6 Cancel (F9 presses it).
constexpr Element kFormElements[] = {
    Prompt{.row = 2, .column = 2, .text = "&Name:"},
    Entry{.row = 2, .column = 10, .bound = BoundText(10), .picture = "s10"},
    Prompt{.row = 3, .column = 2, .text = "&Qty:"},
    Entry{.row = 3, .column = 10, .bound = BoundLong(), .picture = "n_5"},
    Entry{.row = 4, .column = 10, .bound = BoundPacked(5, 2), .picture = "n$10.2"},
    Entry{.row = 5, .column = 10, .bound = BoundText(10), .picture = "s10", .displayOnly = true},
    Button{.row = 7, .column = 2, .text = "  &Ok  |"},
    Button{.row = 7, .column = 12, .text = "  &Cancel  |", .key = key::F9, .cancels = true},
};
// Field numbers count the entries and buttons in order and pass over the prompts, so the first
// entry is field 1 and the Ok button is field 5. A prompt's hot letter leads to the entry that
// follows it.
constexpr Screen kForm{{.rows = 9, .columns = 40}, kFormElements};

// Holds the variables in the order of the form's entries and with the types those entries declare.
// BindScreen compares both, so a change to an entry's bound type needs the same change here.
struct FormVars {
  Text<10> name;
  Long qty;
  Packed<5, 2> price;
  Text<10> note;
  FormVars() {
    name = "";
    qty = 0;
    ClearVariable(price);
    note = "note";
  }
};

// Opens the form for a test with its own variables. AcceptEvent writes into v, so v is declared
// before form: members are destroyed in reverse order, and the variables outlive the handle of the
// screen bound to them.
class AcceptTest : public testing::ScreenTest {
 protected:
  FormVars v;
  ScreenHandle form = CreateScreen(kForm);

  void SetUp() override {
    // Binding has to come first, since OpenScreen throws ScreenUsageError on a screen that is not
    // bound. Buttons take no variable, so four arguments serve six fields.
    BindScreen(form, v.name, v.qty, v.price, v.note);
    OpenScreen(form);
    DisplayFields();
  }
  // One AcceptEvent over the given keys.
  void accept(const KeyScript& keys) {
    // The keys are queued and then read while AcceptEvent runs, which returns as soon as one event
    // ends. A script that causes two events needs a second AcceptEvent call.
    feed(keys);
    AcceptEvent();
  }
  // The text keeps the variable's two decimals, so a stored 1 reads "1.00".
  std::string price() { return LoadDecimal(v.price).ToText(); }
};

TEST_F(AcceptTest, CompletingAFieldStoresItAndMovesTheFocusByTheKey) {
  struct Case {
    const char* what;
    int start;
    KeyScript keys;
    KeyCode lastKey;
    int next;
  };
  // The cases run in this order on one form and their values stay. Name is overwritten from "Ann"
  // through to "Dee", quantity is left at 3 and price at 1, which is what the checks after the
  // loop expect.
  const Case cases[] = {
      {"Enter moves on", 1, Keys("Ann") + key::Enter, key::Enter, 2},
      {"Tab moves on", 1, Keys("Bea") + key::Tab, key::Tab, 2},
      {"Down moves on", 1, Keys("Cy") + key::Down, key::Down, 2},
      {"Shift-Tab moves back", 2, Keys("3") + key::ShiftTab, key::ShiftTab, 1},
      {"Up from the first field wraps to the last button", 1, Keys("Dee") + key::Up, key::Up, 6},
      {"the display-only field is skipped", 3, Keys("1") + key::Enter, key::Enter, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // SelectField decides where the next AcceptEvent starts, so a case does not depend on where
    // the one before it moved the focus.
    SelectField(c.start);
    accept(c.keys);
    // CurrentField stays on the field that was completed, while NextField tells where the focus
    // goes. From field 3 that is 5, because field 4 is display-only.
    EXPECT_EQ(CurrentField(), c.start);
    EXPECT_EQ(LastKey(), c.lastKey);
    EXPECT_TRUE(FieldChanged());
    EXPECT_EQ(NextField(), c.next);
  }
  // A Text<10> is filled with blanks to its full length, so "Dee" is compared with seven blanks
  // after it.
  EXPECT_EQ(v.name.view(), "Dee       ");
  EXPECT_EQ(static_cast<std::int32_t>(v.qty), 3);
  EXPECT_EQ(price(), "1.00");
}

TEST_F(AcceptTest, CompletingWithoutChangeReportsNoChange) {
  v.name = "Bob";
  // The variable was set directly, so the field has to be shown again before the test can say that
  // nothing was changed in it.
  DisplayFields();
  SelectField(1);
  accept(key::Tab);
  EXPECT_EQ(CurrentField(), 1);
  EXPECT_FALSE(FieldChanged());
  // Retyping the same value is no change either.
  SelectField(1);
  // The first typed key replaces the old text, so the field passes through "B" and "Bo" before it
  // is "Bob" again. The change is judged by the value at completion, not by whether keys were
  // typed.
  accept(Keys("Bob") + key::Enter);
  EXPECT_FALSE(FieldChanged());
}

TEST_F(AcceptTest, NumbersAreReadThroughThePictureAndShownFormatted) {
  SelectField(3);
  accept(Keys("1,234.5") + key::Enter);
  // The grouping comma is dropped and the missing decimal filled in: "1,234.5" is stored as
  // 1234.50.
  EXPECT_EQ(price(), "1234.50");
  EXPECT_EQ(FieldContents(3), "  $1234.50");
  // The string counts from 0 and the screen from 1, so position 9 is column 10, where the price
  // entry starts. Its ten columns hold two blanks and the eight characters of $1234.50.
  EXPECT_EQ(row(4).substr(9), "  $1234.50");
}

TEST_F(AcceptTest, UnreadableInputKeepsTheUserInTheFieldWithAHint) {
  SelectField(2);
  // Filled from inside AcceptEvent by the checkpoint, because the hint is already gone from row 25
  // when the call returns.
  std::string hint;
  // "12x" cannot be read: Enter stays in the field; the user mends it and Enter stores it.
  accept(Keys("12x") + key::Enter + Checkpoint([&](HeadlessBackend& b) {
           hint = b.Row(25);
           EXPECT_EQ(static_cast<std::int32_t>(v.qty), 0);
         }) +
         key::Backspace + key::Enter);
  EXPECT_FALSE(hint.empty());
  EXPECT_EQ(CurrentField(), 2);
  // Backspace takes the x from "12x", so the same event ends with 12 stored. The refused Enter
  // neither ended the event nor wrote to the variable.
  EXPECT_EQ(static_cast<std::int32_t>(v.qty), 12);
  EXPECT_EQ(row(25), "") << "the hint goes with the next key";
}

TEST_F(AcceptTest, AValueTheVariableCannotHoldIsRefusedNotCut) {
  // Five digits fit the picture but not three packed digits.
  constexpr Element elements[] = {
      Entry{.row = 1, .column = 1, .bound = BoundPacked(2, 0), .picture = "n_5"},
      Entry{.row = 2, .column = 1, .bound = BoundPacked(3, 0), .picture = "n7.2"},
  };
  // Two packed bytes hold three digits and a sign, so 12345 passes the five-column picture but not
  // the variable. The second variable has room for five digits but no decimals, though its picture
  // allows two.
  Packed<2, 0> small{};
  Packed<3, 0> whole{};
  ScreenHandle s = CreateScreen({{.rows = 3, .columns = 20}, elements});
  BindScreen(s, small, whole);
  OpenScreen(s);
  std::vector<std::string> hints;
  auto note = [&](HeadlessBackend& b) { hints.push_back(b.Row(25)); };
  // The first Enter is refused with 12345 still in the field. Two Backspaces leave 123, which
  // fits, and the second Enter stores it.
  feed(Keys("12345") + key::Enter + Checkpoint(note) + key::Backspace + key::Backspace +
       key::Enter);
  AcceptEvent();
  EXPECT_EQ(LoadDecimal(small).ToText(), "123");
  // The Enter that completed the first field moved the focus to the second, so no SelectField is
  // needed. "2.5" is refused rather than rounded, and two Backspaces leave "2".
  feed(Keys("2.5") + key::Enter + Checkpoint(note) + key::Backspace + key::Backspace + key::Enter);
  AcceptEvent();
  EXPECT_EQ(LoadDecimal(whole).ToText(), "2");
  // An assertion, not an expectation, because the lines below index the vector and must not run if
  // a hint is absent.
  ASSERT_EQ(hints.size(), 2u);
  EXPECT_NE(hints[0].find("Too large"), std::string::npos) << hints[0];
  EXPECT_NE(hints[1].find("decimals"), std::string::npos) << hints[1];
}

// A plain TEST without the fixture: each case opens a session of its own, which would be refused
// while the fixture's session exists. A fresh session also keeps insert mode from carrying over
// between cases.
TEST(EntryEditing, KeysInsideTheField) {
  struct Case {
    const char* what;
    const char* before;
    KeyScript keys;
    const char* after;
  };
  // Moving the cursor first ends the state in which typing replaces the whole text: Right puts it
  // on b, so Z gives "aZcdef". In the last case End stands after nine characters, A takes the
  // tenth place, and B and C are refused.
  const Case cases[] = {
      {"the first typed key replaces the text", "abcdef", Keys("xy"), "xy"},
      {"overwrite after moving", "abcdef", KeyScript(key::Right) + Keys("Z"), "aZcdef"},
      {"insert mode", "abcdef", KeyScript(key::Right) + key::Ins + Keys("Z"), "aZbcdef"},
      {"delete at the cursor", "abcdef", KeyScript(key::Right) + key::Del, "acdef"},
      {"backspace at the end", "abcdef", KeyScript(key::End) + key::Backspace, "abcde"},
      {"home then type", "abcdef", KeyScript(key::End) + key::Home + Keys("Q"), "Qbcdef"},
      {"left stops at the start", "ab", KeyScript(key::Left) + key::Left + Keys("Z"), "Zb"},
      {"a full field takes no insert", "0123456789", KeyScript(key::Home) + key::Ins + Keys("Z"),
       "0123456789"},
      {"overwrite stops at the width", "012345678", KeyScript(key::End) + Keys("ABC"),
       "012345678A"},
  };
  constexpr Element elements[] = {
      Entry{.row = 1, .column = 1, .bound = BoundText(10), .picture = "s10"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HeadlessBackend backend;
    // Declared after the backend it works on, so it is destroyed first.
    ScreenSession session(backend);
    Text<10> t;
    t = c.before;
    ScreenHandle s = CreateScreen({{.rows = 2, .columns = 20}, elements});
    BindScreen(s, t);
    OpenScreen(s);
    backend.Feed(c.keys + key::Enter);
    AcceptEvent();
    // The expected text goes through a Text<10> as well, so both sides carry the same trailing
    // blanks.
    EXPECT_EQ(t, [&] {
      Text<10> want;
      want = c.after;
      return want;
    }());
  }
}

TEST_F(AcceptTest, ButtonsArePressedByEnterHotLettersAndTheirKey) {
  struct Case {
    const char* what;
    int focus;
    KeyScript keys;
    int button;
    KeyCode lastKey;
  };
  // No case leaves an edit behind, so one AcceptEvent is enough to reach the button. LastKey gives
  // the key as pressed, except that a double-click reads as Enter. Columns 4 and 14 lie within the
  // buttons starting at columns 2 and 12.
  const Case cases[] = {
      {"Enter on the focused button", 5, key::Enter, 5, key::Enter},
      {"space on the focused button", 6, Keys(" "), 6, ' '},
      {"Alt+hot letter from an entry field", 1, key::Alt('c'), 6, key::Alt('c')},
      {"bare hot letter away from entry fields", 5, Keys("c"), 6, 'c'},
      {"the button's own key from anywhere", 2, key::F9, 6, key::F9},
      {"a click", 1, Click(7, 4), 5, key::MouseLeft},
      {"a double-click acts as Enter", 1, DoubleClickAt(7, 14), 6, key::Enter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SelectField(c.focus);
    accept(c.keys);
    EXPECT_EQ(CurrentField(), c.button);
    EXPECT_EQ(LastKey(), c.lastKey);
  }
}

// A dialog whose Ok answers to Enter from anywhere: Enter on a focused Cancel still cancels.
constexpr Element kDialogElements[] = {
    Entry{.row = 2, .column = 2, .bound = BoundText(10), .picture = "s10"},
    Button{.row = 4, .column = 2, .text = "  &Ok  |", .key = key::Enter},
    Button{.row = 4, .column = 12, .text = "  &Cancel  |", .key = key::Esc},
};
// The entry is field 1, Ok is 2 and Cancel is 3. Enter belongs to Ok and Esc to Cancel.
constexpr Screen kDialog{{.rows = 6, .columns = 30}, kDialogElements};

// Checks which rule wins: a focused button takes Enter for itself, and the button that owns Enter
// gets it only when the focus is elsewhere.
TEST_F(AcceptTest, EnterOnAFocusedButtonPressesItWhateverButtonOwnsEnter) {
  Text<10> text;
  text = "";
  ScreenHandle dialog = CreateScreen(kDialog);
  BindScreen(dialog, text);
  // The dialog is now the last opened screen, so the fixture's accept works on it, and field
  // numbers mean the dialog's fields until it is closed.
  OpenScreen(dialog);
  struct Case {
    const char* what;
    int focus;
    int pressed;
  };
  const Case cases[] = {
      {"from the entry field Enter is Ok's", 1, 2},
      {"on Ok", 2, 2},
      {"on Cancel", 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SelectField(c.focus);
    accept(key::Enter);
    EXPECT_EQ(CurrentField(), c.pressed);
    EXPECT_EQ(LastKey(), key::Enter);
  }
  CloseScreen(dialog);
}

TEST_F(AcceptTest, ACharacterTheCodePageCannotHoldIsRefusedWithAHint) {
  SelectField(1);
  std::string hint;
  // The refused key adds nothing and moves nothing: the x typed after it lands right behind the
  // \x82. The checkpoint has to stand before that x, which clears the hint.
  accept(Keys("Caf\x82") + key::Unstorable +
         Checkpoint([&](HeadlessBackend& b) { hint = b.Row(25); }) + Keys("x") + key::Enter);
  EXPECT_NE(hint.find("That character cannot be stored"), std::string::npos) << hint;
  // The hex escape ends before the x, which is not a hex digit, so this is five characters and
  // five blanks.
  EXPECT_EQ(v.name.view(), std::string_view("Caf\x82x     "));
  EXPECT_EQ(CurrentField(), 1);
  EXPECT_EQ(row(25), "") << "the hint goes with the next key";
}

TEST_F(AcceptTest, TypingPastAFullFieldIsRefusedWithAHint) {
  struct Case {
    const char* what;
    KeyScript keys;
    KeyScript after;  // after the hint is looked at
    const char* stored;
    bool hint;
  };
  // Of the 26 pasted letters the first ten are kept and k to z are refused; the text neither
  // scrolls nor shifts. An insert at the front is refused too, rather than pushing the j out.
  const Case cases[] = {
      {"a text that just fits", Keys("abcdefghij"), {}, "abcdefghij", false},
      {"a long paste", Keys("abcdefghijklmnopqrstuvwxyz"), {}, "abcdefghij", true},
      {"insert into a full field", Keys("abcdefghij") + key::Home + key::Ins + Keys("Z"),
       key::Ins, "abcdefghij", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SelectField(1);
    std::string hint;
    // Enter still completes a field that refused some keys, and what it holds by then is stored.
    accept(c.keys + Checkpoint([&](HeadlessBackend& b) { hint = b.Row(25); }) + c.after +
           key::Enter);
    EXPECT_EQ(v.name, [&] {
      Text<10> want;
      want = c.stored;
      return want;
    }());
    // Compared as two booleans, so a hint that appears where none is due fails as well.
    EXPECT_EQ(hint.find("The field is full") != std::string::npos, c.hint) << hint;
  }
}

TEST_F(AcceptTest, ABareLetterInAnEntryFieldIsTyped) {
  SelectField(1);
  // Both letters are hot letters, o of Ok and c of Cancel. In an entry field they need Alt to act
  // as such.
  accept(Keys("oc") + key::Enter);
  EXPECT_EQ(CurrentField(), 1);
  EXPECT_EQ(v.name.view(), "oc        ");
}

TEST_F(AcceptTest, APromptsHotLetterMovesTheFocusToItsField) {
  SelectField(5);
  // Leaving the button by a prompt's hot letter is no event in itself: the focus moves to the
  // quantity and the same AcceptEvent goes on reading there.
  accept(key::Alt('q') + Keys("7") + key::Enter);
  EXPECT_EQ(CurrentField(), 2);
  EXPECT_EQ(static_cast<std::int32_t>(v.qty), 7);
}

// After Esc the field shows its variable again, nothing counts as changed, and the focus stays
// where it was.
TEST_F(AcceptTest, EscEndsTheEventOnTheFocusedFieldAndDropsTheEdit) {
  SelectField(1);
  accept(Keys("Zed") + key::Esc);
  EXPECT_EQ(CurrentField(), 1);
  EXPECT_EQ(LastKey(), key::Esc);
  EXPECT_FALSE(FieldChanged());
  EXPECT_EQ(v.name.view(), "          ");
  EXPECT_EQ(FieldContents(1), "          ");
  EXPECT_EQ(NextField(), 1);
}

TEST_F(AcceptTest, LeavingAChangedFieldForAButtonCompletesTheFieldFirst) {
  SelectField(1);
  accept(Keys("Ann") + key::Alt('o'));
  // The first event belongs to the changed field, so its new value can be checked before the
  // button acts. LastKey is Alt+O in both events; CurrentField tells them apart.
  EXPECT_EQ(CurrentField(), 1);
  EXPECT_EQ(LastKey(), key::Alt('o'));
  EXPECT_TRUE(FieldChanged());
  EXPECT_EQ(v.name.view(), "Ann       ");
  // The press was kept: the next AcceptEvent ends on the button without a key.
  AcceptEvent();
  EXPECT_EQ(CurrentField(), 5);
  EXPECT_EQ(LastKey(), key::Alt('o'));
}

TEST_F(AcceptTest, ACancellingButtonDropsTheEditEvenOfAnUnreadableValue) {
  struct Case {
    const char* what;
    int field;
    KeyScript keys;
    KeyCode lastKey;
  };
  // Cancel is marked as cancelling, so the press is not held back by the edit as it is with Ok:
  // one AcceptEvent ends on field 6, and a value that cannot be read raises no refusal.
  const Case cases[] = {
      {"hot letter over a value the field cannot take", 2, Keys("abc") + key::Alt('c'),
       key::Alt('c')},
      {"its own key", 2, Keys("12x") + key::F9, key::F9},
      {"a click", 2, Keys("abc") + Click(7, 14), key::MouseLeft},
      {"a readable value is dropped too", 1, Keys("Zed") + key::Alt('c'), key::Alt('c')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Taken before typing, since the field has to show this same text once the edit is dropped.
    const std::string before = FieldContents(c.field);
    SelectField(c.field);
    accept(c.keys);
    EXPECT_EQ(CurrentField(), 6);
    EXPECT_EQ(LastKey(), c.lastKey);
    EXPECT_EQ(static_cast<std::int32_t>(v.qty), 0);
    EXPECT_EQ(v.name.view(), "          ");
    EXPECT_EQ(FieldContents(c.field), before);
  }
}

TEST_F(AcceptTest, ADateFieldTakesFourDigitYearsAndKeepsTheCenturyOfAnEditedDate) {
  constexpr Element elements[] = {
      Entry{.row = 2, .column = 2, .bound = BoundLong(), .picture = "d1"},
      Button{.row = 4, .column = 2, .text = "&Ok"},
  };
  ScreenHandle dates = CreateScreen({{.rows = 5, .columns = 20}, elements});
  Long day;
  BindScreen(dates, day);
  OpenScreen(dates);
  // The cursor moved first, "02" types over the day of the date shown.
  const KeyScript editDay = KeyScript(key::Right) + key::Right + key::Right + Keys("02");
  struct Case {
    const char* what;
    std::int32_t held;
    KeyScript keys;
    std::int32_t stored;  // 0: refused, the hint shown
    const char* hint;
  };
  // With nothing held, two-digit years up to 49 fall in the 2000s and 50 falls in 1950. An edited
  // date keeps its own century instead: 01/01/50 from 1850, with its day typed over, becomes
  // January 2, 1850. The three Rights of editDay pass "01/" to reach the day.
  const Case cases[] = {
      {"four digits", 0, Keys("01/01/1801"), MakeDate(1, 1, 1801), ""},
      {"four digits past the window", 0, Keys("06/15/2050"), MakeDate(6, 15, 2050), ""},
      {"the last day", 0, Keys("12/31/2099"), MakeDate(12, 31, 2099), ""},
      {"before the range", 0, Keys("12/31/1800"), 0, "Dates run from 1801 to 2099"},
      {"after the range", 0, Keys("1/1/9999"), 0, "Dates run from 1801 to 2099"},
      {"two digits, nothing held", 0, Keys("1/1/49"), MakeDate(1, 1, 2049), ""},
      {"two digits, nothing held, 50", 0, Keys("1/1/50"), MakeDate(1, 1, 1950), ""},
      {"02/29 in a leap year", 0, Keys("02/29/2024"), MakeDate(2, 29, 2024), ""},
      {"02/29 in a common year", 0, Keys("02/29/23"), 0, "Not a valid date"},
      {"the day of 1949 edited", MakeDate(1, 1, 1949), editDay, MakeDate(1, 2, 1949), ""},
      {"the day of 1950 edited", MakeDate(1, 1, 1950), editDay, MakeDate(1, 2, 1950), ""},
      {"the day of 2049 edited", MakeDate(1, 1, 2049), editDay, MakeDate(1, 2, 2049), ""},
      {"the day of 2050 edited", MakeDate(1, 1, 2050), editDay, MakeDate(1, 2, 2050), ""},
      {"the day of 2099 edited", MakeDate(1, 1, 2099), editDay, MakeDate(1, 2, 2099), ""},
      {"the day of 1850 edited", MakeDate(1, 1, 1850), editDay, MakeDate(1, 2, 1850), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    day = c.held;
    // Puts the held date into the field, so that editDay has a text to type over.
    DisplayFields();
    SelectField(1);
    // The checkpoint refers to this string, and runs within the AcceptEvent of the same pass
    // through the loop.
    std::string hint;
    KeyScript keys = c.keys + key::Enter;
    // A refused date keeps the user in the field: Esc leaves it after the hint was read.
    if (c.stored == 0) keys += Checkpoint([&](HeadlessBackend& b) { hint = b.Row(25); }) + key::Esc;
    feed(keys);
    AcceptEvent();
    if (c.stored == 0) {
      // A refused date leaves the variable as it was, also after Esc.
      EXPECT_EQ(static_cast<std::int32_t>(day), c.held);
      EXPECT_NE(hint.find(c.hint), std::string::npos) << hint;
    } else {
      EXPECT_EQ(static_cast<std::int32_t>(day), c.stored);
      EXPECT_EQ(LastKey(), key::Enter);
    }
  }
}

TEST_F(AcceptTest, AClickElsewhereCompletesAChangedField) {
  SelectField(1);
  // Row 3, column 11 lies in the quantity entry. The click first completes the changed name and
  // then makes the quantity the next field; unlike a button press, it brings no event of its own.
  accept(Keys("Ann") + Click(3, 11));
  EXPECT_EQ(CurrentField(), 1);
  EXPECT_EQ(LastKey(), key::MouseLeft);
  EXPECT_EQ(NextField(), 2);
  accept(Keys("4") + key::Enter);
  EXPECT_EQ(CurrentField(), 2);
  EXPECT_EQ(static_cast<std::int32_t>(v.qty), 4);
}

TEST_F(AcceptTest, OnlyTheOneEnabledButtonCanBeReached) {
  DisableFields(1, LastField());
  // No field is selected here, so AcceptEvent has to find the one enabled field by itself.
  EnableFields(6);
  // Tab, arrows and the hot letters of disabled fields go nowhere; Enter presses Cancel.
  accept(KeyScript(key::Tab) + key::Down + key::Alt('o') + key::Alt('n') + Keys("xyz") +
         key::Enter);
  EXPECT_EQ(CurrentField(), 6);
  EXPECT_EQ(LastKey(), key::Enter);
  EXPECT_EQ(v.name.view(), "          ");
  EXPECT_EQ(attr(2, 10), 0x78) << "disabled fields are dimmed";
}

TEST_F(AcceptTest, TheCompletionPassReturnsEachFieldWithoutWaiting) {
  v.name = "Ann";
  DisplayFields();
  DisableFields(3);
  SelectField(1);
  // Selecting field 0 starts the completion pass. The SelectField before it sets the field the
  // pass begins with.
  SelectField(0);
  std::vector<int> seen;
  // NextField becomes 0 when the pass is through, which ends the loop.
  while (NextField() != 0) {
    AcceptEvent();  // the script is empty: waiting for a key would throw
    seen.push_back(CurrentField());
    EXPECT_EQ(LastKey(), 0);
    EXPECT_FALSE(FieldChanged());
  }
  // Field 3 is left out because it is disabled. The display-only field 4 is returned, and the
  // buttons are not.
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 4}));
  EXPECT_EQ(v.name.view(), "Ann       ");
}

TEST_F(AcceptTest, SelectingAFieldDuringThePassEndsIt) {
  SelectField(1);
  SelectField(0);
  AcceptEvent();
  EXPECT_EQ(CurrentField(), 1);
  // This ends the pass, so the next AcceptEvent reads keys again instead of returning field 2 at
  // once.
  SelectField(3);  // a handler stops the pass
  EXPECT_EQ(NextField(), 3);
  accept(Keys("5") + key::Enter);
  EXPECT_EQ(CurrentField(), 3);
  EXPECT_EQ(LastKey(), key::Enter);
  EXPECT_EQ(price(), "5.00");
}

TEST_F(AcceptTest, PressKeyAfterSelectingAButtonPressesIt) {
  SelectField(6);
  PressKey(key::Enter);
  AcceptEvent();
  EXPECT_EQ(CurrentField(), 6);
  EXPECT_EQ(LastKey(), key::Enter);
  // Nothing was fed, so the Enter can have come from PressKey alone.
  EXPECT_TRUE(backend.ScriptDone());
}

TEST_F(AcceptTest, ThePendingKeyIsWhatEndedTheEventOrWasSet) {
  // This changes what LastKey reports and is not input: the event below still needs its own Enter,
  // which then takes the place of Ins.
  SetPendingKey(key::Ins);
  EXPECT_EQ(LastKey(), key::Ins);
  SelectField(5);
  accept(key::Enter);
  EXPECT_EQ(LastKey(), key::Enter);
  feed(Keys("x"));
  // ReadKey takes a key without an event, and LastKey follows it too.
  EXPECT_EQ(ReadKey(), 'x');
  EXPECT_EQ(LastKey(), 'x');
}

TEST_F(AcceptTest, EscOrAnEndKeyEndsTheEventOnTheFocusedField) {
  // Home otherwise moves the cursor within an entry. Esc is not in the list and ends the event all
  // the same.
  SetEndKeys({key::Home, key::F3});
  const KeyCode keys[] = {key::Esc, key::Home, key::F3};
  for (KeyCode k : keys) {
    SelectField(5);
    // No button has z as its hot letter, so the two letters do nothing and the last key ends the
    // event.
    accept(Keys("zz") + k);
    EXPECT_EQ(CurrentField(), 5) << "a button too: LastKey tells it from a press";
    EXPECT_EQ(LastKey(), k);
    EXPECT_EQ(NextField(), 5);
  }
  SelectField(2);
  accept(key::F3);
  EXPECT_EQ(CurrentField(), 2);
}

TEST_F(AcceptTest, OnlyTheLastOpenedScreenTakesPart) {
  constexpr Element inner[] = {Button{.row = 2, .column = 2, .text = " &Select |"}};
  SelectField(2);
  accept(Keys("9") + key::Enter);
  ASSERT_EQ(CurrentField(), 2);
  {
    ScreenHandle lookup =
        CreateScreen({{.rows = 4, .columns = 20, .row = 10, .column = 30}, inner});
    OpenScreen(lookup);
    accept(Keys("s"));  // a bare hot letter of the lookup, not typed into the form
    // Fields are numbered per screen, so this 1 is the lookup's button and not the form's name.
    EXPECT_EQ(CurrentField(), 1);
    CloseScreen(lookup);
    // Back on the form: its own current field, and a value put into it from outside.
    const int noted = NextField();
    // ChangeFieldValue is called with the current field selected, which moves NextField to 2. The
    // number noted before is selected again afterwards, so that the form goes on to field 3 as it
    // would have without the lookup.
    SelectField(CurrentField());
    EXPECT_TRUE(ChangeFieldValue(CurrentField(), "42"));
    SelectField(noted);
  }
  EXPECT_EQ(CurrentField(), 2);
  EXPECT_EQ(static_cast<std::int32_t>(v.qty), 42);
  EXPECT_EQ(FieldContents(2), "   42");
  EXPECT_EQ(NextField(), 3);
  // Text that cannot be read returns false and leaves the 42 in place.
  EXPECT_FALSE(ChangeFieldValue(2, "4x"));
  EXPECT_EQ(static_cast<std::int32_t>(v.qty), 42);
}

}  // namespace
}  // namespace gw

namespace gw {
namespace {

// A key from PressKey is taken without asking the backend, so the hook stays silent. A fed key
// counts as the user's and runs it once.
TEST_F(AcceptTest, TheIdleHookRunsOnlyWhenTheUserIsWaitedFor) {
  int idle = 0;
  SetIdleHook([&] { ++idle; });
  SelectField(5);
  PressKey(key::Enter);
  AcceptEvent();  // the key was already there: no wait
  EXPECT_EQ(idle, 0);
  accept(key::Enter);
  EXPECT_EQ(idle, 1);
  // An empty hook switches it off. The lambda refers to the local counter, so it must not stay set
  // after the test.
  SetIdleHook({});
  accept(key::Enter);
  EXPECT_EQ(idle, 1);
}

TEST_F(AcceptTest, ASecondSessionIsRefused) {
  HeadlessBackend other;
  // The fixture's session is still open, and the constructor throws while one exists.
  EXPECT_THROW(ScreenSession second(other), ScreenUsageError);
}

}  // namespace
}  // namespace gw
