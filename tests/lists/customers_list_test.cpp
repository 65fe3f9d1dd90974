// The Customers list: customers by name, the highlighted customer's address and city line
// under the list, Ins, Del, Enter and a double-click acting as the buttons, the empty-file
// rule, and the list with the real CustomerForm.
#include "lists/customers_list.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <string>
#include <vector>

#include "core/open_data_file.h"
#include "forms/form_layout.h"
#include "forms/form_protocol.h"
#include "forms/form_window_check.h"
#include "lists/customer_product_fixture.h"
#include "lists/list_window_look.h"
#include "lists/update_lists.h"
#include "platform/screen/keys.h"
#include "procedures.h"

namespace gw::testing {
namespace {

// How the list called the form: the request, the name in the buffer, and the name of the
// file's current record.
struct FormCall {
  KeyCode request = 0;
  std::string buffer;
  // "" when the file has no current record, "?" when there is one but reading it fails.
  std::string current;
};
// StandInForm takes no arguments, so its calls are noted here. This outlives a test, and a test
// running several cases clears it before each.
std::vector<FormCall> gCalls;
std::function<void()> gFormDoes;  // what the stand-in does after noting the call

std::string CurrentCustomerName() {
  const std::int32_t pointer = RecordPointer(CUSTOMER);
  if (pointer == 0) return "";
  // Reading by pointer overwrites CUS, which the list and the form share, so the buffer is saved
  // first and put back after the name is taken.
  const CustomerRecord kept = CUS;
  GetByPointer(CUSTOMER, pointer);
  std::string name = ErrorCode() == 0 ? Clip(CUS.NAME.view()) : "?";
  CUS = kept;
  return name;
}

void StandInForm() {
  // The braces evaluate from left to right, and the call is noted before gFormDoes runs, so an add
  // or delete made there cannot change what was recorded.
  gCalls.push_back({LastKey(), Clip(CUS.NAME.view()), CurrentCustomerName()});
  if (gFormDoes) gFormDoes();
}

// At 25 rows the window fills the screen's height, so window and screen rows are equal. Columns
// shift by (80 - 55) / 2 = 12, so the list's column 5 is screen column 17.
const CentredWindow kWindow{25, 55};
constexpr int kFirstListRow = 3;
constexpr int kListColumn = 5;
// 32 cells for a blank and the name, 1 for the bar and 14 for the phone and its closing blank. The
// bar thus stands in window column 5 + 32 = 37.
constexpr int kLineWidth = 47;

class CustomersListTest : public CustomerProductTest {
 protected:
  CustomersListTest() {
    gCalls.clear();
    gFormDoes = nullptr;
  }
  // The function is global too, so it is dropped here rather than left set for whatever runs next.
  ~CustomersListTest() override { gFormDoes = nullptr; }

  void AddThree() {
    // Entered in neither name nor reverse name order: Baker has account 1 and Adams 2, so a list
    // in account order would fail the tests.
    AddCustomers({
        {1, "Baker Auto", "12 Elm St", "Suite 4", "Springfield", "IL", 62704, 217, 5551234,
         "Baker"},
        {2, "Adams Garage", "3 Oak Ave", "", "Peoria", "IL", 61602, 309, 5550199, "Adams"},
        {3, "Carter Body Shop", "900 Route 66", "Unit B", "St. Louis", "MO", 63101, 0, 0, "Carter"},
    });
  }

  std::string ListRow(int row) {
    return Cells(kWindow, kFirstListRow + row, kListColumn, kLineWidth);
  }
  // The highlighted line, cut of blanks; "" when none is highlighted.
  std::string Highlighted() {
    // The 12 list lines are window rows 3 to 14, with the box's bottom edge on row 15. The first
    // cell's attribute stands for the whole line, and only kListSelected counts.
    for (int row = 0; row < 12; ++row)
      if (AttributeAt(kWindow, kFirstListRow + row, kListColumn) == list_look::kListSelected)
        return Clip(ListRow(row));
    return "";
  }
  // Clipped, so an empty address line compares equal to "".
  std::string Shown(int row) { return Clip(Cells(kWindow, row, 7, 31)); }
};

TEST_F(CustomersListTest, CustomersAreListedByNameWithTheirPhone) {
  AddThree();
  std::vector<std::string> rows;
  Feed(Checkpoint([&](HeadlessBackend&) {
         // Read while the list is still open, before Esc closes it. The fourth line is included to
         // show that nothing follows the three customers.
         for (int row = 0; row < 4; ++row) rows.push_back(ListRow(row));
       }) +
       key::Esc);
  CustomersListWith(StandInForm);
  const std::string bar = "\xB3";
  const std::vector<std::string> expected = {
      " Adams Garage                   " + bar + "(309)555-0199 ",
      " Baker Auto                     " + bar + "(217)555-1234 ",
      // No area code: the area column stays blank.
      " Carter Body Shop               " + bar + "     000-0000 ",
      std::string(kLineWidth, ' '),
  };
  EXPECT_EQ(rows, expected);
}

TEST_F(CustomersListTest, TheHighlightCarriesTheAddressAndCityLines) {
  AddThree();
  struct Step {
    const char* what;
    KeyScript keys;
    std::string line;  // the highlighted line begins with this
    std::string address1, address2, city;
  };
  // The steps share one run, so each starts where the one before ended: "up" goes from Carter back
  // to Baker. Suite 4 must also replace Unit B there.
  const std::vector<Step> steps = {
      {"opened", {}, "Adams Garage", "3 Oak Ave", "", "Peoria, IL  61602"},
      {"down", key::Down, "Baker Auto", "12 Elm St", "Suite 4", "Springfield, IL  62704"},
      {"down again", key::Down, "Carter Body Shop", "900 Route 66", "Unit B",
       "St. Louis, MO  63101"},
      {"up", key::Up, "Baker Auto", "12 Elm St", "Suite 4", "Springfield, IL  62704"},
  };
  struct Seen {
    std::string line, address1, address2, city;
  };
  std::vector<Seen> seen;
  KeyScript script;
  for (const Step& s : steps)
    script += s.keys + Checkpoint([&](HeadlessBackend&) {
                // One entry is added per step, so seen[i] belongs to steps[i]. The lambda holds
                // references, so seen must live until the list returns.
                seen.push_back({Highlighted(), Shown(17), Shown(18), Shown(19)});
              });
  Feed(script + key::Esc);
  CustomersListWith(StandInForm);

  ASSERT_EQ(seen.size(), steps.size());
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(steps[i].what);
    // rfind from position 0 gives 0 just when the line begins with the text. The added blank is
    // the line's first cell, and the phone after the name is not compared.
    EXPECT_EQ(seen[i].line.rfind(" " + steps[i].line, 0), 0u) << seen[i].line;
    EXPECT_EQ(seen[i].address1, steps[i].address1);
    EXPECT_EQ(seen[i].address2, steps[i].address2);
    EXPECT_EQ(seen[i].city, steps[i].city);
  }
  // Moving the highlight must not call the form.
  EXPECT_TRUE(gCalls.empty());
}

TEST_F(CustomersListTest, KeysOnTheListActAsTheButtons) {
  AddThree();
  // The third line, Carter's, on the screen.
  const int carterRow = kWindow.screenRow(kFirstListRow + 2);
  // Three cells into the line: window column 8, screen column 20.
  const int listColumn = kWindow.screenColumn(kListColumn + 3);
  struct Case {
    const char* what;
    KeyScript keys;
    KeyCode request;     // the pending key the form finds
    std::string buffer;  // the name in the buffer; Insert clears it
  };
  const std::vector<Case> cases = {
      {"Ins", key::Ins, AddRequest, ""},
      {"Insert button", key::Alt('I'), AddRequest, ""},
      {"Enter", KeyScript(key::Down) + key::Enter, ChangeRequest, "Baker Auto"},
      {"double-click", DoubleClickAt(carterRow, listColumn), ChangeRequest, "Carter Body Shop"},
      {"Change button", key::Alt('C'), ChangeRequest, "Adams Garage"},
      {"Del", KeyScript(key::Down) + key::Del, DeleteRequest, "Baker Auto"},
      {"Delete button", key::Alt('D'), DeleteRequest, "Adams Garage"},
      {"click on Delete", Click(kWindow.screenRow(21), kWindow.screenColumn(40)), DeleteRequest,
       "Adams Garage"},
      {"Ins with a button focused", KeyScript(key::Tab) + key::Tab + key::Ins, AddRequest, ""},
      {"Del with a button focused", KeyScript(key::Down) + key::Tab + key::Del, DeleteRequest,
       "Baker Auto"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gCalls.clear();
    Feed(c.keys + key::Esc);
    CustomersListWith(StandInForm);
    // Stops the test if no call was noted, since gCalls[0] would not exist.
    ASSERT_EQ(gCalls.size(), 1u);
    EXPECT_EQ(gCalls[0].request, c.request);
    EXPECT_EQ(gCalls[0].buffer, c.buffer);
    // Change and Delete act on the highlighted customer as the file's current record.
    if (c.request != AddRequest) {
      EXPECT_EQ(gCalls[0].current, c.buffer);
    }
  }
}

TEST_F(CustomersListTest, AnEmptyFileStartsAnAddAtOnce) {
  struct Case {
    const char* what;
    std::function<void()> form;
    bool staysOpen;
  };
  // The order matters: the cancelled add leaves the file empty for the second case, while the
  // saved one would not.
  const std::vector<Case> cases = {
      {"add cancelled: the list closes", [] { GetByPointer(CUSTOMER, 0); }, false},
      {"add saved: the list shows it",
       [] {
         // Fills the whole record buffer, which AddRecord then writes to the file.
         CUS = CustomerOf(
             {9, "Zeta Motors", "1 Main St", "", "Salem", "OR", 97301, 503, 5550100, "Zeta"});
         AddRecord(CUSTOMER);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gCalls.clear();
    gFormDoes = c.form;
    std::string line;
    std::uint8_t change = 0, del = 0;
    // A list that closes never reads these keys.
    if (c.staysOpen)
      Feed(Checkpoint([&](HeadlessBackend&) {
             line = Highlighted();
             // Window columns 23 and 37 are the first cells of the Change and Delete buttons.
             change = AttributeAt(kWindow, 21, 23);
             del = AttributeAt(kWindow, 21, 37);
           }) +
           key::Esc);
    CustomersListWith(StandInForm);
    ASSERT_EQ(gCalls.size(), 1u);
    EXPECT_EQ(gCalls[0].request, AddRequest);
    EXPECT_TRUE(screen().ScriptDone());
    if (c.staysOpen) {
      EXPECT_EQ(line.rfind(" Zeta Motors", 0), 0u) << line;
      EXPECT_NE(change, form_layout::kButtonDimmed) << "Change enabled again";
      EXPECT_NE(del, form_layout::kButtonDimmed) << "Delete enabled again";
    }
  }
}

TEST_F(CustomersListTest, TheWindowIsAsLaidOut) {
  AddThree();
  // The expectations sit inside the checkpoint, so without this flag a list that closed before
  // reaching it would pass unchecked.
  bool checked = false;
  Feed(Checkpoint([&](HeadlessBackend& shown) {
         // 53 half blocks from column 2 reach column 54, leaving one column free on either side of
         // the 55.
         const std::string upper(53, '\xDF');
         const WindowText texts[] = {
             {2, 22, "CUSTOMER LIST"},
             {1, 2, upper},
             // The box around the list, with the separator column marked on its lines.
             {2, 4, "\xDA\xC4"},
             {2, 36, "\xC4\xC2\xC4"},
             {2, 51, "\xC4\xBF"},
             {3, 4, "\xB3"},
             {3, 37, "\xB3"},
             {14, 52, "\xB3"},
             {15, 4, "\xC0\xC4"},
             {15, 36, "\xC4\xC1\xC4"},
             {15, 51, "\xC4\xD9"},
             {16, 7, "Address Information:"},
             {21, 9, "  Insert  "},
             {21, 23, "  Change  "},
             {21, 37, "  Delete  "},
             {23, 24, "  Exit  "},
         };
         ExpectWindow(shown, 25, 55, texts);
         checked = true;
       }) +
       key::Esc);
  CustomersListWith(StandInForm);
  EXPECT_TRUE(checked);
}

TEST_F(CustomersListTest, DeletingTheLastCustomerStartsAnAdd) {
  AddCustomers({{5, "Only One", "", "", "Salem", "OR", 97301, 0, 0, "One"}});
  gFormDoes = [] {
    if (LastKey() == DeleteRequest) {
      DeleteRecord(CUSTOMER);
    } else {
      GetByPointer(CUSTOMER, 0);  // the add is cancelled
    }
  };
  // No Esc is fed, because the list has to close by itself after the second call.
  Feed(key::Del);
  CustomersListWith(StandInForm);
  ASSERT_EQ(gCalls.size(), 2u);
  EXPECT_EQ(gCalls[0].request, DeleteRequest);
  EXPECT_EQ(gCalls[1].request, AddRequest) << "an empty file starts an add";
  EXPECT_TRUE(screen().ScriptDone()) << "the cancelled add closed the list";
}

TEST_F(CustomersListTest, WithTheCustomerFormAnAddAndADeleteShowAtOnce) {
  AddThree();
  std::string added, afterDelete;
  std::vector<std::string> rows;
  // Zeta sorts last, so finding it highlighted shows that the highlight moved from Adams to the
  // new record. Del then acts on Zeta, and the second Ctrl+Enter completes the delete in the form.
  Feed(KeyScript(key::Ins) + Keys("Zeta Motors") + key::CtrlEnter +
       Checkpoint([&](HeadlessBackend&) { added = Highlighted(); }) + key::Del + key::CtrlEnter +
       Checkpoint([&](HeadlessBackend&) {
         for (int row = 0; row < 4; ++row) rows.push_back(Clip(ListRow(row)));
       }) +
       key::Esc);
  CustomersList();
  EXPECT_EQ(added.rfind(" Zeta Motors", 0), 0u) << added;
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].rfind(" Adams Garage", 0), 0u);
  EXPECT_EQ(rows[1].rfind(" Baker Auto", 0), 0u);
  EXPECT_EQ(rows[2].rfind(" Carter Body Shop", 0), 0u);
  // The line where Zeta stood is blank again.
  EXPECT_EQ(rows[3], "");
}

// A name key entry that disagrees with its record so that it sorts before every real value (a
// 0x00 put in front of it), where no read from the blank name meets it: the list, which takes
// a read error for its end, showed the other customers and not that one, without a word. Now
// the open finds it, so the keys are rebuilt before the list shows, and every customer is there.
TEST_F(CustomersListTest, AKeyEntrySortedAwayIsFoundAndRebuilt) {
  AddThree();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((folder() / "CUSTOMER.gwd").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "UPDATE records SET k2 = CAST(x'00' || k2 AS BLOB) WHERE ptr = 1",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  std::string box = "not shown";
  std::vector<std::string> rows;
  Feed(Checkpoint([&](HeadlessBackend& shown) { box = shown.ScreenText(); }) + key::Enter +
       Checkpoint([&](HeadlessBackend&) {
         for (int row = 0; row < 4; ++row) rows.push_back(Clip(ListRow(row).substr(0, 20)));
       }) +
       key::Esc);
  CustomersListWith(StandInForm);
  EXPECT_NE(box.find("CUSTOMER.gwd Key file is invalid"), std::string::npos) << box;
  EXPECT_EQ(rows,
            (std::vector<std::string>{" Adams Garage", " Baker Auto", " Carter Body Shop", ""}));
}

}  // namespace
}  // namespace gw::testing
