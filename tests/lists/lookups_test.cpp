// The Customer lookup and the Product lookup, called from a calling form of the tests' own (a
// number field whose completion calls the lookup, as the order and item forms do): the direct
// hit, the list opened at the buffer's name or description, Esc, choosing a line, the empty
// file, the heading row and sideways scrolling; and for all four procedures of this folder,
// that they close only the files they opened.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/open_data_file.h"
#include "forms/form_window_check.h"
#include "lists/customer_lookup.h"
#include "lists/customer_product_fixture.h"
#include "lists/customers_list.h"
#include "lists/list_window_look.h"
#include "lists/lookup_list_procedure.h"
#include "lists/product_lookup.h"
#include "lists/products_list.h"
#include "platform/screen/keys.h"
#include "procedures.h"

namespace gw::testing {
namespace {

// The form that calls a lookup: field 1 the number, field 2 where the focus goes next. It
// opens the lookup's file first, as the order and item forms do.
class CallingForm {
 public:
  Long NUMBER{};
  Text<10> NEXT{};

  // A snapshot taken as soon as the lookup returns, before the form accepts another event.
  struct Return {
    KeyCode key = 0;
    std::string field;  // the calling field's text
    int next = 0;
    std::string buffer;  // the name or description in the buffer
    std::int32_t key_value = 0;
    std::int32_t pointer = 0;  // the file's current record
  };
  std::vector<Return> returns;

  // The form loops until it is left with Esc itself. An Esc still pending from a cancelled lookup
  // is recorded but not acted on, so a script that cancels the lookup needs a second Esc to end
  // the form. Earlier entries in returns are kept, so a test that counts them over several runs
  // must clear the vector before each one.
  void Run(void (*lookup)(), const FileDecl& file, std::function<std::string()> bufferText,
           std::function<std::int32_t()> keyValue) {
    using namespace layout;
    // The six-column picture right-aligns the number: 2 reads as five blanks and a 2, which is the
    // form the tests expect in Return::field.
    static constexpr Element kElements[] = {
        Entry{.row = 2, .column = 2, .bound = BoundLong(), .picture = "n_6"},
        Entry{.row = 3, .column = 2, .bound = BoundText(10), .picture = "s10"},
    };
    ScreenHandle form = CreateScreen({{.rows = 4, .columns = 12}, kElements});
    NUMBER = 0;
    ClearVariable(NEXT);
    BindScreen(form, NUMBER, NEXT);
    // Held until Run returns, so the lookup starts with its file already open and the file can
    // still be asked for its current record afterwards.
    OpenedFile opened(file);
    OpenScreen(form);
    DisplayFields();
    for (;;) {
      AcceptEvent();
      if (LastKey() == key::Esc) return;
      // Only the completion of the number field calls the lookup; events on the second field just
      // go round the loop.
      if (CurrentField() != 1) continue;
      lookup();
      // Braces evaluate their items from left to right, so the pending key is read before any of
      // the other calls.
      returns.push_back({LastKey(), FieldContents(1), NextField(), bufferText(), keyValue(),
                         RecordPointer(file)});
    }
  }
};

// What differs between the two lookups, so that one test body can run on both.
struct Lookup {
  const char* name;
  void (*run)();
  const FileDecl* file;
  // Reads the global record buffer at the moment of the call, so it gives what the lookup left
  // there.
  std::string (*buffer)();
  std::int32_t (*keyValue)();
  std::string_view mark;  // a text that only the lookup's window shows
  CentredWindow window;
  int firstLine;  // window row of the first line under any heading
  int listColumn;
  int width;
};

std::string CustomerName() {
  // Clipped, so that the tests can compare with plain text without the field's trailing blanks.
  return Clip(CUS.NAME.view());
}
std::int32_t AccountNumber() {
  return CUS.ACCOUNTNUMBER;
}
std::string ProductDescription() {
  return Clip(PRO.DESCRIPTION.view());
}
std::int32_t ItemNumber() {
  return PRO.ITEMNUMBER;
}

// The heading is on window row 3 and the first line on row 4; the 47 list columns run from column
// 4 to column 50 of the 53.
const Lookup kCustomerLookup{"Customer lookup",
                             CustomerLookup,
                             &CUSTOMER,
                             CustomerName,
                             AccountNumber,
                             "Acc#",
                             {21, 53},
                             4,
                             4,
                             47};
const Lookup kProductLookup{"Product lookup",
                            ProductLookup,
                            &PRODUCT,
                            ProductDescription,
                            ItemNumber,
                            "PRODUCT LIST",
                            {22, 48},
                            4,
                            4,
                            40};

class LookupTest : public CustomerProductTest {
 protected:
  // One form serves all the cases of a test, so its returns carry over from case to case until
  // cleared.
  CallingForm form;

  // The order by name differs from the order by number: customers list as 2, 1, 3 and products as
  // 3, 12, 7. A list in number order would therefore fail the tests that look at the first, second
  // or third line.
  void AddData() {
    AddCustomers({
        {1, "Baker Auto", "12 Elm St", "Suite 4", "Springfield", "IL", 62704, 217, 5551234,
         "Baker"},
        {2, "Adams Garage", "3 Oak Ave", "", "Peoria", "IL", 61602, 309, 5550199, "Adams"},
        {3, "Carter Body Shop", "900 Route 66", "Unit B", "St. Louis", "MO", 63101, 0, 0, "Carter"},
    });
    AddProducts({
        {12, "Brake pads", 2495, 0, 10, 125},
        {3, "Alignment", 0, 4500, 0, 0},
        {7, "Oil change", 1999, 1500, 25, 100},
    });
  }

  void RunForm(const Lookup& l) { form.Run(l.run, *l.file, l.buffer, l.keyValue); }

  // A checkpoint noting whether the lookup's window is on the screen.
  KeyScript NoteShown(const Lookup& l, std::optional<bool>& shown) {
    // Both references are used only when the script runs, so they must outlive it. If the
    // checkpoint is never reached, shown stays empty and equals neither true nor false, so either
    // expectation fails.
    return Checkpoint([&l, &shown](HeadlessBackend& b) { shown = b.Find(l.mark).has_value(); });
  }
  std::string Line(const Lookup& l, int n) {
    return Cells(l.window, l.firstLine + n, l.listColumn, l.width);
  }
  // The highlighted line; "" when none is.
  std::string Highlighted(const Lookup& l) {
    // Searches window rows 4 to 17 and accepts only the focused highlight; a line in the unfocused
    // colour does not count.
    for (int n = 0; n < 14; ++n)
      if (AttributeAt(l.window, l.firstLine + n, l.listColumn) == list_look::kListSelected)
        return Line(l, n);
    return "";
  }
};

TEST_F(LookupTest, AnExistingNumberNeverShowsTheWindow) {
  AddData();
  struct Case {
    const Lookup& lookup;
    const char* typed;
    std::string record;
  };
  const std::vector<Case> cases = {
      {kCustomerLookup, "2", "Adams Garage"},
      {kProductLookup, "7", "Oil change"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lookup.name);
    form.returns.clear();
    std::optional<bool> shown;
    // The checkpoint is handled by whatever reads input after Enter. Had the lookup opened its
    // list, that would be the list, with its window still on the screen.
    Feed(Keys(c.typed) + key::Enter + NoteShown(c.lookup, shown) + key::Esc);
    RunForm(c.lookup);
    ASSERT_EQ(form.returns.size(), 1u);
    EXPECT_EQ(shown, false);
    EXPECT_EQ(form.returns[0].key, key::Enter);
    EXPECT_EQ(form.returns[0].buffer, c.record);
    // The five blanks fit one-digit numbers only; a longer number in the cases would need fewer.
    EXPECT_EQ(form.returns[0].field, std::string("     ") + c.typed) << "left as typed";
    EXPECT_EQ(form.returns[0].next, 2);
  }
}

TEST_F(LookupTest, TheWindowsAreAsLaidOut) {
  AddData();
  struct Case {
    const Lookup& lookup;
    std::vector<WindowText> texts;  // the first places the window
  };
  // The texts that are not literals, kept for the views below.
  const std::string adams =
      "     2\xB3"
      "Adams Garage";
  // The bar can end this literal, but the one above is split after it: the A of Adams is a hex
  // digit and would be taken into the \xB3 escape.
  const std::string alignment = " Alignment           \xB3";
  // Solid blocks from column 2 to column 52, the window's 53 columns less one at each side.
  const std::string blocks(51, '\xDB');
  const std::vector<Case> cases = {
      {kCustomerLookup,
       {{3, 4, "Acc#   CUSTOMER NAME"}, {4, 4, adams}, {19, 22, "  Select  "}, {1, 2, blocks}}},
      {kProductLookup, {{3, 18, "PRODUCT LIST"}, {4, 4, alignment}, {20, 20, "  Select  "}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lookup.name);
    // The expectations sit inside the checkpoint, so without this flag a script that never reached
    // it would pass.
    bool checked = false;
    Feed(Keys("999") + key::Enter + Checkpoint([&](HeadlessBackend& shown) {
           ExpectWindow(shown, c.lookup.window.rows, c.lookup.window.columns, c.texts);
           checked = true;
         }) +
         key::Esc + key::Esc);
    RunForm(c.lookup);
    EXPECT_TRUE(checked);
  }
}

// Cut to 16 bits, 70000 becomes 4464, which would be a direct hit on Shop towels. The list opening
// instead shows that the number was not cut.
TEST_F(LookupTest, AnItemNumberBeyondAShortIsNoItem) {
  AddProducts({{4464, "Shop towels", 300, 0, 5, 0}});  // 70000 less 65536
  std::optional<bool> shown;
  Feed(Keys("70000") + key::Enter + NoteShown(kProductLookup, shown) + key::Esc + key::Esc);
  RunForm(kProductLookup);
  EXPECT_EQ(shown, true);
  ASSERT_EQ(form.returns.size(), 1u);
  EXPECT_EQ(form.returns[0].key, key::Esc);
}

TEST_F(LookupTest, AnUnknownNumberOpensTheListAtTheBuffersKey) {
  AddData();
  // With the three records of AddData there are more lines than a page holds, so the list can open
  // in the middle. The two-digit numbers make name order follow number order: Fleet 05 is the
  // eighth customer, after Adams, Baker, Carter and Fleet 01 to 04.
  for (int i = 1; i <= 20; ++i) {
    const std::string n = std::string(i < 10 ? "0" : "").append(std::to_string(i));
    AddCustomers({{100 + i, "Fleet " + n, "", "", "Salem", "OR", 97301, 0, 0, "Fleet"}});
    AddProducts({{static_cast<std::int16_t>(100 + i), "Part " + n, 100, 0, 1, 0}});
  }
  const std::string bar = "\xB3";
  struct Case {
    const Lookup& lookup;
    std::function<void()> fillBuffer;  // what the buffer holds when the lookup starts
    std::string atOpen;                // the first line, highlighted, begins so
    std::string afterHome;             // Home goes to the file's first record
  };
  // The customer name is an exact key. Part 04x is not in the file: it sorts after Part 04 and
  // before Part 05, so the list opens at Part 05, the next one up.
  const std::vector<Case> cases = {
      {kCustomerLookup, [] { AssignString(CUS.NAME, "Fleet 05"); },
       "   105" + bar + "Fleet 05                       " + bar + "Salem",
       "     2" + bar + "Adams"},
      {kProductLookup, [] { AssignString(PRO.DESCRIPTION, "Part 04x"); },
       " Part 05             " + bar + "      0.00" + bar + "   1", " Alignment"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lookup.name);
    // Must come before fillBuffer, which it would otherwise undo; it also removes what the
    // previous case left in the buffers.
    ClearGlobals();
    c.fillBuffer();
    std::string first, atOpen, afterHome;
    Feed(Keys("999") + key::Enter + Checkpoint([&](HeadlessBackend&) {
           first = Line(c.lookup, 0);
           atOpen = Highlighted(c.lookup);
         }) +
         key::Home + Checkpoint([&](HeadlessBackend&) { afterHome = Highlighted(c.lookup); }) +
         key::Esc + key::Esc);
    RunForm(c.lookup);
    // rfind from position 0 finds the text only at the very start, so this compares the beginning
    // of the line.
    EXPECT_EQ(first.rfind(c.atOpen, 0), 0u) << first;
    // The highlight is on the top line; with no line highlighted, atOpen would be empty and this
    // would fail.
    EXPECT_EQ(atOpen, first);
    EXPECT_EQ(afterHome.rfind(c.afterHome, 0), 0u) << afterHome;
  }
}

TEST_F(LookupTest, EscLeavesTheBufferBlankAndEscPending) {
  AddData();
  for (const Lookup* l : {&kCustomerLookup, &kProductLookup}) {
    SCOPED_TRACE(l->name);
    form.returns.clear();
    // Down first moves the highlight to another record, so the blank buffer and missing current
    // record are checked after the list has moved through the file. The first Esc cancels the
    // lookup, the second leaves the form.
    Feed(Keys("999") + key::Enter + key::Down + key::Esc + key::Esc);
    RunForm(*l);
    ASSERT_EQ(form.returns.size(), 1u);
    const CallingForm::Return& r = form.returns[0];
    EXPECT_EQ(r.key, 256);
    EXPECT_EQ(r.buffer, "");
    EXPECT_EQ(r.key_value, 0);
    EXPECT_EQ(r.pointer, 0) << "the file has no current record";
    EXPECT_EQ(r.field, "   999");
  }
}

TEST_F(LookupTest, ChoosingALinePutsItsKeyIntoTheCallingField) {
  AddData();
  struct Case {
    const char* what;
    const Lookup& lookup;
    KeyScript keys;
    std::string field;
    std::string record;
  };
  // Mouse clicks take screen positions, so the window row of the third line is converted. In name
  // order that line is customer 3 or product 7.
  const int customerThird = kCustomerLookup.window.screenRow(kCustomerLookup.firstLine + 2);
  const int productThird = kProductLookup.window.screenRow(kProductLookup.firstLine + 2);
  const std::vector<Case> cases = {
      {"Enter", kCustomerLookup, KeyScript(key::Down) + key::Enter, "     1", "Baker Auto"},
      {"double-click", kCustomerLookup,
       DoubleClickAt(customerThird, kCustomerLookup.window.screenColumn(10)), "     3",
       "Carter Body Shop"},
      {"Select button", kCustomerLookup, KeyScript(key::Down) + key::Alt('S'), "     1",
       "Baker Auto"},
      {"Enter", kProductLookup, KeyScript(key::Down) + key::Enter, "    12", "Brake pads"},
      {"double-click", kProductLookup,
       DoubleClickAt(productThird, kProductLookup.window.screenColumn(10)), "     7", "Oil change"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lookup.name) + ", " + c.what);
    // The previous case left its chosen record in the buffer, and the next list would open at that
    // name instead of at the first line.
    ClearGlobals();
    form.returns.clear();
    // 999 is no key: the list opens at the start, since the buffer is blank.
    Feed(Keys("999") + key::Enter + c.keys + key::Esc);
    RunForm(c.lookup);
    ASSERT_EQ(form.returns.size(), 1u);
    const CallingForm::Return& r = form.returns[0];
    // The pending key is how the calling form can tell a choice from a cancelled lookup.
    EXPECT_NE(r.key, key::Esc);
    EXPECT_EQ(r.field, c.field);
    EXPECT_EQ(r.buffer, c.record);
    EXPECT_EQ(r.next, 2) << "the focus goes on as the completion sent it";
  }
}

TEST_F(LookupTest, AnEmptyFileClosesTheLookupAtOnce) {
  for (const Lookup* l : {&kCustomerLookup, &kProductLookup}) {
    SCOPED_TRACE(l->name);
    form.returns.clear();
    std::optional<bool> shown;
    // Old text in the buffers shows that the lookup blanks them even when it has no list to open.
    AssignString(CUS.NAME, "left over");
    AssignString(PRO.DESCRIPTION, "left over");
    // A single Esc is enough, for the form itself: the lookup returns without reading a key.
    Feed(Keys("5") + key::Enter + NoteShown(*l, shown) + key::Esc);
    RunForm(*l);
    ASSERT_EQ(form.returns.size(), 1u);
    EXPECT_EQ(shown, false);
    // Enter is still pending, unlike after a cancelled list, where it is Esc.
    EXPECT_EQ(form.returns[0].key, key::Enter);
    EXPECT_EQ(form.returns[0].buffer, "");
  }
}

TEST_F(LookupTest, TheCustomerHeadingStaysWhileTheLinesScrollAndSlide) {
  for (int i = 1; i <= 40; ++i) {
    const std::string name = "Customer " + std::string(i < 10 ? "0" : "") + std::to_string(i);
    AddCustomers({{i, name, "", "", "Springfield", "IL", 62704, 217, 5550000 + i, "Last"}});
  }
  const CentredWindow& w = kCustomerLookup.window;
  std::string heading, first, slidHeading, slidFirst;
  KeyScript toTheRight;
  // A 96-column line in a 47-column box has 49 columns hidden, so 60 presses reach the end even at
  // one column each, and the rest must not slide it further.
  for (int i = 0; i < 60; ++i) toTheRight += key::Right;
  Feed(Keys("999") + key::Enter + key::PgDn + Checkpoint([&](HeadlessBackend&) {
         heading = Cells(w, 3, 4, 47);
         first = Cells(w, 4, 4, 47);
       }) +
       toTheRight + Checkpoint([&](HeadlessBackend&) {
         slidHeading = Cells(w, 3, 4, 47);
         slidFirst = Cells(w, 4, 4, 47);
       }) +
       key::Esc + key::Esc);
  RunForm(kCustomerLookup);
  const std::string headingText =
      "Acc#   CUSTOMER NAME                   CITY                   PHONE         LAST NAME";
  EXPECT_EQ(heading, headingText.substr(0, 47));
  EXPECT_EQ(first.substr(0, 6), "    15") << "a page of 14 lines down";
  // As far right as the 96-character line goes: its last 47 columns.
  EXPECT_EQ(Clip(slidHeading), std::string(13, ' ') + "PHONE         LAST NAME");
  const std::string bar = "\xB3";
  // The view starts at offset 49. The city starts at offset 39, after 6 columns of number, a bar,
  // 31 of name and another bar, so only the d of Springfield is left of it.
  EXPECT_EQ(slidFirst, "d           " + bar + "(217)555-0015" + bar + "Last                ");
}

// Each procedure runs with its files already open and again with them closed, and must leave them
// as it found them.
TEST_F(LookupTest, EveryProcedureClosesOnlyTheFilesItOpened) {
  struct Case {
    const char* what;
    void (*run)();
    std::vector<const FileDecl*> files;
  };
  const std::vector<Case> cases = {
      {"Customers list", CustomersList, {&CUSTOMER}},
      {"Products list", ProductsList, {&PRODUCT}},
      {"Customer lookup", CustomerLookup, {&CUSTOMER, &ORDERS}},
      {"Product lookup", ProductLookup, {&PRODUCT}},
  };
  AddData();
  for (const Case& c : cases) {
    for (bool openBefore : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (openBefore ? ", files open before" : ""));
      // Declared inside the loop, so these files are still open when checked below and are closed
      // before the next round, which needs them closed.
      std::vector<std::unique_ptr<OpenedFile>> outer;
      if (openBefore)
        for (const FileDecl* f : c.files) outer.push_back(std::make_unique<OpenedFile>(*f));
      // Esc leaves each of them: the lists by their Exit button, the lookups by cancelling.
      Feed(key::Esc);
      // Called directly, not through the calling form, since that would open the lookup's file
      // itself.
      c.run();
      for (const FileDecl* f : c.files) {
        // The count is not used; the call is made for its error code, which tells whether the file
        // is open.
        RecordCount(*f);
        EXPECT_EQ(ErrorCode(), openBefore ? 0 : kErrNotOpen) << f->name;
      }
    }
  }
}

}  // namespace
}  // namespace gw::testing
