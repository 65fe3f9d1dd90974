// The States list as a form calls it from a state field: the direct hit, where it opens, how
// it is left (and that Esc does not), adding and changing through the state form, the empty
// file, paging, another station's changes, and the files it leaves open.
#include "lists/states_list.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/open_data_file.h"
#include "core/records.h"
#include "platform/data/sqlite_station.h"
#include "platform/screen/screen.h"
#include "platform/text/strings.h"
#include "procedures.h"
#include "support/headless_fixture.h"

namespace gw {
namespace {

namespace L = layout;

// The list box's place on the screen: window at row 1, column 51; the box at its row 3,
// column 3, 15 rows of 21 columns.
constexpr int kFirstRow = 3;
// Both places count from 1, so the column is 51 + 3 - 1 = 53, as the row is 1 + 3 - 1 = 3.
constexpr int kFirstColumn = 53;
constexpr int kRows = 15;

// A calling form, as the customer form is: completing its state field (1) runs the list.
class CallingForm {
 public:
  Text<2> code{};
  Text<10> note{};
  // Whether Run opens STATE itself before it can call the list.
  bool opensStateItself = false;
  // Set after each return from the list; a run that does not call the list leaves the old value.
  bool stateOpenAfterList = false;

  // Fields are numbered in the order of kElements: the code is 1, the note 2 and Done 3. The loop
  // takes one event per pass until Esc or Done, and calls the list for an event on field 1.
  void Run() {
    static constexpr L::Element kElements[] = {
        L::Entry{.row = 2, .column = 2, .bound = L::BoundText(2), .picture = "s2"},
        L::Entry{.row = 4, .column = 2, .bound = L::BoundText(10), .picture = "s10"},
        L::Button{.row = 6, .column = 2, .text = "&Done|"},
    };
    ScreenHandle screen = CreateScreen({{.rows = 8, .columns = 30}, kElements});
    BindScreen(screen, code, note);
    // Either empty or holding STATE until Run returns, so the check after the list still finds the
    // caller's file open.
    std::optional<OpenedFile> state;
    if (opensStateItself) state.emplace(STATE);
    OpenScreen(screen);
    DisplayFields();
    for (;;) {
      AcceptEvent();
      // Tested before field 1, so an Esc on the state field leaves without calling the list.
      if (LastKey() == key::Esc || CurrentField() == 3) break;
      if (CurrentField() == 1) {
        StatesList();
        // The count itself is not used: the call fails when STATE is closed, so its error code
        // tells whether the list left the file open.
        RecordCount(STATE);
        stateOpenAfterList = ErrorCode() == 0;
      }
    }
  }
};

struct State {
  const char* code;
  const char* name;
};

// A second station with a buffer of its own writes the states and checks them afterwards, so what
// it reads comes from the file and not from the program's STA. Its helpers share rec_, and each
// overwrites what the one before left there.
class StatesListTest : public testing::HeadlessTest {
 protected:
  StatesListTest() {
    ClearGlobals();
    EXPECT_EQ(testing::OpenOrCreate(other_, otherState_), 0);
  }
  ~StatesListTest() override { other_.CloseFile(otherState_); }

  // Writes through a second station, as another workstation does.
  void Add(const State& s) {
    AssignString(rec_.STATECODE, s.code);
    AssignString(rec_.STATENAME, s.name);
    other_.AddRecord(otherState_);
    ASSERT_EQ(other_.ErrorCode(), 0) << s.code;
  }
  void Delete(const char* code) {
    AssignString(rec_.STATECODE, code);
    // The read by key makes the record current, which is the one DeleteRecord then removes.
    other_.GetByKey(otherState_, STA_STATEKEY);
    other_.DeleteRecord(otherState_);
    ASSERT_EQ(other_.ErrorCode(), 0) << code;
  }
  std::string NameOf(const char* code) {
    AssignString(rec_.STATECODE, code);
    other_.GetByKey(otherState_, STA_STATEKEY);
    return other_.ErrorCode() == 0 ? Clip(rec_.STATENAME.view()) : "(none)";
  }
  std::vector<std::string> CodesInOrder() {
    std::vector<std::string> codes;
    // The order is taken from the file itself, so the paging test does not assume how the key
    // sorts. Any error ends the loop, not just the end of the file, which is why that test checks
    // the number of codes first.
    other_.SetKeyOrder(otherState_, STA_STATEKEY);
    for (other_.NextRecord(otherState_); other_.ErrorCode() == 0; other_.NextRecord(otherState_))
      codes.emplace_back(rec_.STATECODE.view());
    return codes;
  }

  // The codes in the list box's rows, from a checkpoint; "" for a blank row.
  static std::vector<std::string> ShownCodes(const HeadlessBackend& b) {
    // Gives kRows entries whatever the screen shows, so a fixed index such as rows[7] is valid
    // once the checkpoint has run. The two characters of a code start one column inside the box.
    std::vector<std::string> codes;
    for (int r = kFirstRow; r < kFirstRow + kRows; ++r) {
      std::string code{static_cast<char>(b.CharAt(r, kFirstColumn + 1)),
                       static_cast<char>(b.CharAt(r, kFirstColumn + 2))};
      codes.push_back(code == "  " ? "" : code);
    }
    return codes;
  }
  static bool ListShown(const HeadlessBackend& b) { return b.Find("STATE TABLE").has_value(); }
  KeyScript Look(std::vector<std::string>& into) {
    return Checkpoint([&into](HeadlessBackend& b) { into = ShownCodes(b); });
  }
  KeyScript Shown(bool& into) {
    return Checkpoint([&into](HeadlessBackend& b) { into = ListShown(b); });
  }

  CallingForm form;

 private:
  StateRecord rec_{};
  FileDecl otherState_ = WithBuffer(STATE, BytesOf(rec_));
  SqliteStation other_{folder()};
};

// In key order, and fewer than the rows of the box. The tests rely on the positions, counted from
// 0: CA is 2, NY is 5 and WA is 7.
const State kSome[] = {{"AK", "Alaska"},        {"AL", "Alabama"},   {"CA", "California"},
                       {"MA", "Massachusetts"}, {"MD", "Maryland"},  {"NY", "New York"},
                       {"TX", "Texas"},         {"WA", "Washington"}};

TEST_F(StatesListTest, AnExistingCodeNeverShowsTheList) {
  for (const State& s : kSome) Add(s);
  // Starts as true so that the test fails if the checkpoint is not reached.
  bool shown = true;
  Feed(Keys("tx") + key::Enter + Shown(shown) + key::Esc);
  form.Run();
  EXPECT_FALSE(shown);
  EXPECT_EQ(form.code.view(), "tx") << "the calling field is left as typed";
  EXPECT_EQ(Clip(STA.STATENAME.view()), "Texas") << "the record is in the buffer";
}

TEST_F(StatesListTest, ItOpensAtTheFirstCodeNotLessThanTheOneTypedAndEnterChooses) {
  for (const State& s : kSome) Add(s);
  struct Case {
    const char* typed;
    const char* chosen;  // the highlighted code at the start, which Enter chooses
  };
  // MB falls between MA and MD, so MD is next; B comes before CA. ZZ is past the last state and
  // falls back to it, WA, while a blank code opens at the first, AK.
  const Case cases[] = {{"MB", "MD"}, {"B", "CA"}, {"ZZ", "WA"}, {"", "AK"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    form.code = "";
    std::vector<std::string> rows;
    // The first Enter completes the field and opens the list, the second chooses the highlighted
    // state, and the Esc ends the calling form.
    Feed(Keys(c.typed) + key::Enter + Look(rows) + key::Enter + key::Esc);
    form.Run();
    EXPECT_EQ(Clip(form.code.view()), c.chosen);
    EXPECT_EQ(Clip(STA.STATECODE.view()), c.chosen) << "the chosen record stays in the buffer";
    // The box is full from the first state on: the list has fewer states than rows.
    EXPECT_EQ(rows[0], "AK");
    EXPECT_EQ(rows[7], "WA");
  }
}

TEST_F(StatesListTest, EscDoesNotLeaveItChoosingDoes) {
  for (const State& s : kSome) Add(s);
  bool afterEsc = false;
  bool afterTabEsc = false;
  // MB highlights MD, but the double-click is on the sixth row, which is NY, so the result shows
  // that the mouse chose and not the highlight. The last Esc reaches the calling form, as the list
  // has closed by then.
  Feed(Keys("MB") + key::Enter + key::Esc + Shown(afterEsc) + key::Tab + key::Esc +
       Shown(afterTabEsc) + DoubleClickAt(kFirstRow + 5, kFirstColumn + 2) + key::Esc);
  form.Run();
  EXPECT_TRUE(afterEsc) << "Esc on the list";
  EXPECT_TRUE(afterTabEsc) << "Esc on the Select button";
  EXPECT_EQ(form.code.view(), "NY") << "the double-click chose the line it was on";
}

TEST_F(StatesListTest, KeyCode280ChangesTheStateWhileEnterChoosesIt) {
  for (const State& s : kSome) Add(s);
  std::string banner;
  std::vector<std::string> rows;
  // NX is not in the file and the next code is NY, so the list opens on NY and F2 changes that
  // state. In the form, Tab passes over the code to the name.
  Feed(Keys("NY") + key::Enter +  // a direct hit: no list
       key::ShiftTab + Keys("NX") + key::Enter + key::F2 + Checkpoint([&](HeadlessBackend& b) {
         banner = b.Find("Record will be changed") ? "change" : "other";
       }) +
       key::Tab + Keys("Empire") + key::Alt('O') + Look(rows) + key::Enter + key::Esc);
  form.Run();
  EXPECT_EQ(banner, "change");
  EXPECT_EQ(NameOf("NY"), "Empire");
  EXPECT_EQ(rows[5], "NY") << "the list is back, on the state just changed";
  EXPECT_EQ(form.code.view(), "NY");
}

TEST_F(StatesListTest, InsAddsAStateThatCanThenBeChosen) {
  for (const State& s : kSome) Add(s);
  // Ins on the list, and on a button (the focus back on the list after the form).
  const struct {
    const char* what;
    KeyScript toIns;
  } cases[] = {{"on the list", key::Ins}, {"on the Select button", KeyScript(key::Tab) + key::Ins}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    form.code = "";
    std::vector<std::string> rows;
    // C alone is no state, so the list opens. CO sorts just after CA, which puts it in the fourth
    // row, rows[3].
    Feed(Keys("C") + key::Enter + c.toIns + Keys("CO") + key::Tab + Keys("Colorado") +
         key::Alt('O') + Look(rows) + key::Enter + key::Esc);
    form.Run();
    EXPECT_EQ(NameOf("CO"), "Colorado");
    // If the checkpoint was not reached, rows is empty and the index below would be out of range.
    ASSERT_GT(rows.size(), 3u);
    EXPECT_EQ(rows[3], "CO");
    EXPECT_EQ(form.code.view(), "CO") << "the added state is highlighted; Enter chose it";
    // Removed again so that the second case can add the same code to the same eight states.
    Delete("CO");
  }
}

TEST_F(StatesListTest, AnEmptyFileStartsAnAddAtOnce) {
  struct Case {
    const char* what;
    KeyScript inForm;
    const char* code;  // in the calling field afterwards
    bool listStays;
  };
  // The order matters: the saved case leaves OH in the file, and the add starts by itself only
  // while the file is empty.
  const Case cases[] = {
      {"cancelled: the list closes", Keys("OH") + key::Esc, "Q", false},
      {"saved: the list stays, and its Change works",
       Keys("OH") + key::Tab + Keys("Ohio") + key::Alt('O'), "OH", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    form.code = "";
    std::string banner;
    bool stays = false;
    std::string changeBanner;
    Feed(Keys("Q") + key::Enter + Checkpoint([&](HeadlessBackend& b) {
           banner = b.Find("Record will be added") ? "add" : "other";
         }) +
         c.inForm + Shown(stays));
    // The list is open on the new state: F2 opens its change form, Esc cancels that, and Enter
    // chooses OH for the calling field.
    if (c.listStays) {
      Feed(KeyScript(key::F2) + Checkpoint([&](HeadlessBackend& b) {
             changeBanner = b.Find("Record will be changed") ? "change" : "other";
           }) +
           key::Esc + key::Enter);
    }
    // Meant for the calling form in both cases. A list still open after the cancelled add would
    // not close on it, and would wait for a key the script does not have.
    Feed(key::Esc);
    form.Run();
    EXPECT_EQ(banner, "add");
    EXPECT_EQ(stays, c.listStays);
    EXPECT_EQ(Clip(form.code.view()), c.code);
    if (c.listStays) {
      EXPECT_EQ(changeBanner, "change");
    } else {
      EXPECT_EQ(Clip(STA.STATECODE.view()), "") << "the buffer is blank after a cancel";
    }
  }
}

TEST_F(StatesListTest, PagingShowsTheFilesOrder) {
  // Five first letters by ten second ones make 50 codes, AA to EJ, more than three boxes of 15.
  // The temporary string behind the code lives until Add returns, and Add has copied it by then.
  for (char a = 'A'; a <= 'E'; ++a)
    for (char b = 'A'; b <= 'J'; ++b) Add({std::string{a, b}.c_str(), "Somewhere"});
  const std::vector<std::string> all = CodesInOrder();
  ASSERT_EQ(all.size(), 50u);
  std::vector<std::string> first, second, last;
  // The first page is AA to BE, PgDn shows the next 15 without overlap, BF to CJ, and End the last
  // 15, DF to EJ. Enter then chooses the last line.
  Feed(Keys("A") + key::Enter + Look(first) + key::PgDn + Look(second) + key::End + Look(last) +
       key::Enter + key::Esc);
  form.Run();
  const std::vector<std::string> top(all.begin(), all.begin() + kRows);
  const std::vector<std::string> next(all.begin() + kRows, all.begin() + 2 * kRows);
  const std::vector<std::string> end(all.end() - kRows, all.end());
  EXPECT_EQ(first, top);
  EXPECT_EQ(second, next);
  EXPECT_EQ(last, end);
  EXPECT_EQ(form.code.view(), "EJ");
}

TEST_F(StatesListTest, AnotherStationsChangesShowAfterTheNextFormCall) {
  for (const State& s : kSome) Add(s);
  std::vector<std::string> before, after;
  // The file changes while the list is open on MD. The cancelled add makes the list read it again:
  // MC comes in above MD and NY goes, so MD moves from the fifth row to the sixth and the
  // highlight has to move with it.
  Feed(Keys("MB") + key::Enter + Look(before) + Checkpoint([&](HeadlessBackend&) {
         Add({"MC", "Somewhere"});
         Delete("NY");
       }) +
       key::Ins + key::Esc +  // an add, cancelled
       Look(after) + key::Enter + key::Esc);
  form.Run();
  EXPECT_EQ(before, (std::vector<std::string>{"AK", "AL", "CA", "MA", "MD", "NY", "TX", "WA", "",
                                              "", "", "", "", "", ""}));
  EXPECT_EQ(after, (std::vector<std::string>{"AK", "AL", "CA", "MA", "MC", "MD", "TX", "WA", "", "",
                                             "", "", "", "", ""}));
  EXPECT_EQ(form.code.view(), "MD") << "the highlight stayed on its state";
}

TEST_F(StatesListTest, ItClosesOnlyAFileItOpenedItself) {
  for (const State& s : kSome) Add(s);
  for (const bool callerOpens : {true, false}) {
    SCOPED_TRACE(callerOpens ? "the calling form opened STATE" : "the list opened STATE");
    form.opensStateItself = callerOpens;
    Feed(Keys("MB") + key::Enter + key::Enter + key::Esc);
    form.Run();
    EXPECT_EQ(form.code.view(), "MD");
    // The file must be as the list found it: open if the calling form had opened it, closed if the
    // list had to open it.
    EXPECT_EQ(form.stateOpenAfterList, callerOpens);
  }
}

}  // namespace
}  // namespace gw
