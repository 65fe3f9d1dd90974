// The list engine over a real data file in the headless screen: paging against the file's
// own order, ranges, select-mode starts, the record buffer at each event, what a form call
// leaves behind, a second station's changes, the empty list, and the options.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "browse_fixture.h"

namespace gw {
namespace {

using browsetest::kButton;
using browsetest::kListBox;
using browsetest::kLocator;
using browsetest::kRows;
using browsetest::LineOf;
using browsetest::ListProgram;
using browsetest::NAMEKEY;
using browsetest::NameRecord;
using browsetest::NUMBERKEY;
using browsetest::OtherStation;

// The update lists' values.
constexpr ListOptions kUpdate{
    .passInsDel = true, .newHighlight = true, .passEnter = true, .followCurrent = true};

// Names that sort differently from the numbers, with repeats.
std::string NameOf(int i) {
  // Seven and 26 share no factor, so the letter runs through the whole alphabet before it repeats,
  // and together with the digit a name repeats after 78 records. Record 1 is H1, record 2 is O2,
  // and record 79 is H1 again; tests with fewer than 79 records have no repeated names.
  return {static_cast<char>('A' + (i * 7) % 26), static_cast<char>('0' + i % 3)};
}

struct Seen {
  std::vector<std::string> rows;
  std::string highlighted;
  std::string lastHighlight;  // the record buffer at the last NewHighlight
};

class ListEngineTest : public testing::HeadlessTest {
 protected:
  OtherStation other{folder()};
  ListProgram program;
  std::vector<Seen> seen;

  // Nothing is recorded when Look is called: it returns a piece of key script, and the snapshot is
  // taken when the running list reaches that piece. The order in the script is therefore the order
  // in seen.
  KeyScript Look() {
    return Checkpoint([this](HeadlessBackend& b) {
      seen.push_back({program.Visible(b), program.Highlighted(),
                      program.highlights.empty() ? "" : program.highlights.back()});
    });
  }

  // The rows are `all` from some line on, in order, with the highlighted one among them.
  static void ExpectWindowAt(const Seen& s, const std::vector<std::string>& all, int index) {
    std::string shown;
    for (const std::string& r : s.rows) shown += "[" + r + "]";
    SCOPED_TRACE("shown " + shown + " highlighted [" + s.highlighted + "] expected index " +
                 std::to_string(index));
    ASSERT_LT(index, static_cast<int>(all.size()));
    EXPECT_EQ(s.highlighted, all[static_cast<std::size_t>(index)]);
    int top = -1;
    // Where the window starts is found from its first row and not prescribed, so a test fixes the
    // highlighted record but leaves the engine free to choose the scroll position.
    for (std::size_t i = 0; i < all.size(); ++i)
      if (all[i] == s.rows[0]) top = static_cast<int>(i);
    ASSERT_GE(top, 0) << "first row " << s.rows[0];
    // Rows past the end of the file must be blank. With three records and the window at the first,
    // row 3 and those after it are compared with an empty string.
    for (int r = 0; r < kRows; ++r) {
      const auto at = static_cast<std::size_t>(top + r);
      EXPECT_EQ(s.rows[static_cast<std::size_t>(r)], at < all.size() ? all[at] : "") << "row " << r;
    }
    EXPECT_LE(top, index);
    EXPECT_LT(index, top + kRows);
  }
};

// One run goes through all the steps, so each index builds on the one before: a page moves the
// highlight five lines (1, 6, 11), eight downs give 19, and a page up from 99 gives 94. At either
// end the highlight stays where it is.
TEST_F(ListEngineTest, PagingAndEndsFollowTheFilesOrder) {
  other.AddMany(1, 100, NameOf);
  const std::vector<std::string> all = other.InOrder(NAMEKEY);
  struct Step {
    const char* what;
    KeyScript keys;
    int index;  // of the highlighted line in `all`
  };
  KeyScript eightDowns;
  for (int i = 0; i < 8; ++i) eightDowns += key::Down;
  const std::vector<Step> steps = {
      {"opened", {}, 0},
      {"down", key::Down, 1},
      {"a page down", key::PgDn, 6},
      {"another page", key::PgDn, 11},
      {"down past the loaded lines", eightDowns, 19},
      {"to the end", key::End, 99},
      {"down at the end", key::Down, 99},
      {"a page up", key::PgUp, 94},
      {"up past the loaded lines", KeyScript(key::Up) + key::Up, 92},
      {"to the start", key::Home, 0},
      {"up at the start", key::Up, 0},
      {"a page down from the top", key::PgDn, 5},
  };
  KeyScript script;
  for (const Step& s : steps) script += s.keys + Look();
  Feed(script + key::Esc);
  program.Run(kUpdate);

  ASSERT_EQ(seen.size(), steps.size());
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(steps[i].what);
    ExpectWindowAt(seen[i], all, steps[i].index);
    EXPECT_EQ(seen[i].lastHighlight, all[static_cast<std::size_t>(steps[i].index)])
        << "NewHighlight leaves the highlighted record in the buffer";
  }
}

// The limits depend on the height of the box and not on the 1000 records, so an engine that read
// the whole file to open, or to reach the end, would go far over them.
TEST_F(ListEngineTest, ReadsOnlyWhatItShows) {
  other.AddMany(1, 1000, NameOf);
  int atOpen = 0, afterEnd = 0, afterPage = 0;
  Feed(Checkpoint([&](HeadlessBackend&) { atOpen = program.fills; }) + key::End +
       Checkpoint([&](HeadlessBackend&) { afterEnd = program.fills; }) + key::PgUp + key::PgUp +
       Checkpoint([&](HeadlessBackend&) { afterPage = program.fills; }) + key::Esc);
  program.Run(kUpdate);
  EXPECT_LE(atOpen, 2 * kRows + 2);
  EXPECT_LE(afterEnd - atOpen, 2 * kRows + 2);
  EXPECT_LE(afterPage - afterEnd, 2 * (kRows + 2));
}

TEST_F(ListEngineTest, TheHeadingRowStaysWhileTheListPages) {
  other.AddMany(1, 40, NameOf);
  const std::vector<std::string> all = other.InOrder(NAMEKEY);
  program.heading = " NO NAME";
  std::vector<std::string> headingRows;
  const auto look = [&] {
    return Look() + Checkpoint([&](HeadlessBackend& b) { headingRows.push_back(b.Row(2)); });
  };
  Feed(look() + key::PgDn + key::PgDn + look() + key::End + look() + key::Home + look() + key::Esc);
  program.Run(kUpdate);
  ASSERT_EQ(seen.size(), 4u);
  for (const std::string& row : headingRows) EXPECT_EQ(row, "  NO NAME");
  ExpectWindowAt(seen[0], all, 0);
  ExpectWindowAt(seen[1], all, 10);
  ExpectWindowAt(seen[2], all, 39);
  ExpectWindowAt(seen[3], all, 0);
}

// The expected order is simply reversed: index 0 is the last record of the ascending key, and End
// reaches the ascending key's first record at index 29.
TEST_F(ListEngineTest, DescendingOrderStartsAtTheKeysEnd) {
  other.AddMany(1, 30, NameOf);
  const std::vector<std::string> all = other.InOrder(NAMEKEY, /*descending=*/true);
  ListOptions descending = kUpdate;
  descending.descending = true;
  Feed(Look() + key::PgDn + key::PgDn + Look() + key::End + Look() + key::Home + Look() + key::Esc);
  program.Run(descending);
  ASSERT_EQ(seen.size(), 4u);
  ExpectWindowAt(seen[0], all, 0);
  ExpectWindowAt(seen[1], all, 10);
  ExpectWindowAt(seen[2], all, 29);
  ExpectWindowAt(seen[3], all, 0);
}

TEST_F(ListEngineTest, ARangeBoundsPagingAndBothEnds) {
  other.AddMany(1, 100, NameOf);
  // The range: names from "C" up to but not including "G".
  std::vector<std::string> inRange;
  // The expected lines are picked from the file's own order by the name's first letter, which
  // stands at position 5 of a line. Of the 100 names 15 begin with C, D, E or F, enough for more
  // than two pages.
  for (const std::string& l : other.InOrder(NAMEKEY)) {
    const char first = l[5];
    if (first >= 'C' && first < 'G') inRange.push_back(l);
  }
  ASSERT_GT(inRange.size(), static_cast<std::size_t>(2 * kRows));
  program.onSeekFirst = [&] {
    AssignString(program.NAM.NAME, "C");
    SetKeyValue(program.NAMES, NAMEKEY);
  };
  // A bare G sorts ahead of G0, G1 and G2, which makes the seek for the end stop just behind the
  // last F.
  program.onSeekLast = [&] {
    AssignString(program.NAM.NAME, "G");
    SetKeyValue(program.NAMES, NAMEKEY);
  };
  // Judged from the record buffer, so it tells about the record read last. The seeks only choose
  // where reading starts; this is what tells a G record from one in the range.
  program.inRange = [&] {
    const char first = program.NAM.NAME.bytes[0];
    return first >= 'C' && first < 'G';
  };
  const int last = static_cast<int>(inRange.size()) - 1;
  Feed(Look() + key::Up + Look() + key::End + Look() + key::Down + key::PgDn + Look() + key::Home +
       key::PgDn + key::PgDn + key::PgDn + key::PgDn + key::PgDn + Look() + key::Esc);
  program.Run(kUpdate);
  ASSERT_EQ(seen.size(), 5u);
  ExpectWindowAt(seen[0], inRange, 0);
  ExpectWindowAt(seen[1], inRange, 0);
  ExpectWindowAt(seen[2], inRange, last);
  ExpectWindowAt(seen[3], inRange, last);
  // Five pages from the top would reach index 25, but the range ends at 14, so the highlight stops
  // there.
  ExpectWindowAt(seen[4], inRange, std::min(last, 25));
}

TEST_F(ListEngineTest, ASelectListOpensAtTheFirstKeyNotLessThanTheBuffers) {
  other.AddMany(1, 60, NameOf);
  const std::vector<std::string> all = other.InOrder(NAMEKEY);
  struct Case {
    const char* typed;
    int index;
  };
  auto firstFrom = [&](const std::string& name) {
    for (std::size_t i = 0; i < all.size(); ++i)
      if (all[i].substr(5) >= name) return static_cast<int>(i);
    return static_cast<int>(all.size()) - 1;  // past the last: the last record
  };
  // The 60 names hold M0 and M2 but no M1, so M opens at M0 and m1 at M2. ZZ sorts after the last
  // name, Z2, and falls back to index 59.
  const Case cases[] = {
      {"M", firstFrom("M")},
      {"m1", firstFrom("M1")},  // the key ignores case
      {"ZZ", static_cast<int>(all.size()) - 1},
      {"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    seen.clear();
    program.highlights.clear();
    // The typed key counts for the opening seek only. Home seeks the first record again, and with
    // the typed key still in force it would return to the opening line instead of index 0.
    bool firstSeek = true;
    program.onSeekFirst = [&] {
      if (firstSeek) {
        firstSeek = false;
        AssignString(program.NAM.NAME, c.typed);
        SetKeyValue(program.NAMES, NAMEKEY);
      } else {
        SetKeyOrder(program.NAMES, NAMEKEY);
      }
    };
    Feed(Look() + key::Home + Look() + key::Esc);
    program.Run(kUpdate);
    ASSERT_EQ(seen.size(), 2u);
    ExpectWindowAt(seen[0], all, c.index);
    EXPECT_EQ(seen[0].lastHighlight, all[static_cast<std::size_t>(c.index)]);
    ExpectWindowAt(seen[1], all, 0);
  }
}

TEST_F(ListEngineTest, ACompletionLeavesTheHighlightedRecordCurrent) {
  other.AddMany(1, 20, NameOf);
  const std::vector<std::string> all = other.InOrder(NAMEKEY);
  // The double-click is on box row 1 (screen row 3), the line above the highlighted one.
  Feed(KeyScript(key::Down) + key::Down + key::Enter + key::PgDn + key::Ins + DoubleClickAt(3, 5) +
       Keys("g") + key::Esc);
  program.Run(kUpdate);
  struct Expected {
    int field;
    KeyCode key;
    int index;
  };
  // Two downs highlight index 2; the page down goes to 7, where Ins completes; the double-click
  // moves one line up to 6. The button's completions that follow, g and Esc, still find the line
  // at index 6 in the buffer.
  const Expected expected[] = {
      {kListBox, key::Enter, 2}, {kListBox, key::Ins, 7}, {kListBox, key::DoubleClick, 6},
      {kButton, 'g', 6},         {kButton, key::Esc, 6},
  };
  ASSERT_EQ(program.completions.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    const auto& c = program.completions[i];
    EXPECT_EQ(c.field, expected[i].field);
    EXPECT_EQ(c.key, expected[i].key);
    EXPECT_EQ(c.buffer, all[static_cast<std::size_t>(expected[i].index)]);
    EXPECT_EQ(c.current, c.buffer);
  }
}

// What a form leaves behind: the next step shows the file as it now is.
TEST_F(ListEngineTest, AfterAFormTheListShowsTheFileAndFollowsTheWrittenRecord) {
  other.AddMany(1, 30, NameOf);
  // Stands in for the form: it changes the file from inside the completion, and the list has to
  // recover when the hook returns. Of the completions in this script only Esc makes it return
  // false.
  program.onCompleted = [&] {
    NameRecord& r = program.NAM;
    switch (LastKey()) {
      case key::Ins:  // an add
        r.NUMBER = 500;
        AssignString(r.NAME, "K5");
        AddRecord(program.NAMES);
        break;
      case key::Enter:  // a change that moves the record in the key
        AssignString(r.NAME, "B9");
        PutRecord(program.NAMES);
        break;
      case key::Del:  // a delete leaves no current record
        DeleteRecord(program.NAMES);
        break;
      case key::DoubleClick:  // a cancelled form drops the current record
        GetByPointer(program.NAMES, 0);
        break;
      default:
        return LastKey() != key::Esc;
    }
    EXPECT_EQ(ErrorCode(), 0);
    return true;
  };
  std::vector<std::vector<std::string>> files;
  // Reads the file through the other station at the moment of the snapshot, so files[i] is the
  // true order behind seen[i].
  const auto lookAtFile = [&] {
    return Look() + Checkpoint([&](HeadlessBackend&) { files.push_back(other.InOrder(NAMEKEY)); });
  };
  // The completions come in the order Ins, Enter, Del, Del, double-click, Esc; the checks below
  // rely on this when they take number 2 as the first delete and number 4 as the cancelled form.
  Feed(KeyScript(key::Ins) + lookAtFile() + key::PgDn + key::Enter + lookAtFile() + key::Del +
       lookAtFile() + key::End + key::Del + lookAtFile() + key::Up + DoubleClickAt(5, 5) +
       lookAtFile() + key::Esc);
  program.Run(kUpdate);
  ASSERT_EQ(seen.size(), 5u);
  const std::string deletedLast = files[2].back();
  const auto indexOf = [](const std::vector<std::string>& lines, const std::string& l) {
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i] == l) return static_cast<int>(i);
    return -1;
  };
  // The added record, highlighted.
  ExpectWindowAt(seen[0], files[0], indexOf(files[0], LineOf(500, "K5")));
  // The changed record at its new place.
  EXPECT_EQ(seen[1].highlighted.substr(5), "B9");
  ExpectWindowAt(seen[1], files[1], indexOf(files[1], seen[1].highlighted));
  // After a delete the neighbour that took its place.
  const std::string deleted = program.completions[2].buffer;
  EXPECT_EQ(indexOf(files[2], deleted), -1);
  // The index comes from the list before the delete: B9 stood at 2, behind A2 and B0, and once it
  // is gone C0 holds index 2.
  ExpectWindowAt(seen[2], files[2], indexOf(files[1], deleted));
  // Deleting the last record highlights the one before it.
  EXPECT_EQ(indexOf(files[3], deletedLast), -1);
  ExpectWindowAt(seen[3], files[3], static_cast<int>(files[3].size()) - 1);
  // A cancelled form stays on the record that was highlighted.
  ExpectWindowAt(seen[4], files[4], indexOf(files[4], program.completions[4].buffer));
}

TEST_F(ListEngineTest, AnotherStationsChangesNeverBreakTheList) {
  other.AddMany(1, 40, NameOf);
  const std::vector<std::string> before = other.InOrder(NAMEKEY);
  const auto numberOf = [](const std::string& line) { return std::stoi(line); };
  std::vector<std::vector<std::string>> files;
  const auto lookAtFile = [&] {
    return Look() + Checkpoint([&](HeadlessBackend&) { files.push_back(other.InOrder(NAMEKEY)); });
  };
  // The change is captured by copy because the checkpoint runs later, inside Run, when this
  // helper's parameter no longer exists.
  const auto meanwhile = [](std::function<void()> change) {
    return Checkpoint([change](HeadlessBackend&) { change(); });
  };
  std::string added;
  Feed(KeyScript(key::Down) +
       // The highlighted record and everything loaded below the box go.
       meanwhile([&] {
         for (int i = 1; i <= 7; ++i) other.Delete(numberOf(before[static_cast<std::size_t>(i)]));
       }) +
       key::Enter + lookAtFile() +  // not passed on: the page is read again instead
       // A record right after the highlighted one arrives, and shows after the completion.
       meanwhile([&] {
         const std::string name = files[0][1].substr(5);
         other.Add(900, name);
         added = LineOf(900, name);
       }) +
       key::Enter + lookAtFile() + key::PgDn + key::PgDn + lookAtFile() +
       // Records loaded below the box go; paging onto them shows what is there now.
       meanwhile([&] {
         for (int i = 12; i <= 20; ++i)
           other.Delete(numberOf(files[2][static_cast<std::size_t>(i)]));
       }) +
       key::PgDn + lookAtFile() + key::Esc);
  program.Run(kUpdate);
  ASSERT_EQ(seen.size(), 4u);
  ExpectWindowAt(seen[0], files[0], 1);
  ASSERT_GE(program.completions.size(), 1u);
  // The first Enter met a deleted record and raised no completion, so number 0 belongs to the
  // second Enter and holds the record highlighted by the reread.
  EXPECT_EQ(program.completions[0].key, key::Enter);
  EXPECT_EQ(program.completions[0].buffer, files[0][1]);
  ExpectWindowAt(seen[1], files[1], 1);
  EXPECT_NE(std::find(seen[1].rows.begin(), seen[1].rows.end(), added), seen[1].rows.end());
  ExpectWindowAt(seen[2], files[2], 11);
  ExpectWindowAt(seen[3], files[3], 13);
}

TEST_F(ListEngineTest, AnEmptyListRaisesNothingToShowOnceAndKeepsWhatTheRuleAdds) {
  struct Case {
    const char* what;
    bool addOnEmpty;
  };
  for (const Case c : {Case{"the rule adds a record", true}, Case{"the rule adds none", false}}) {
    SCOPED_TRACE(c.what);
    program.nothing = 0;
    program.completions.clear();
    seen.clear();
    std::string currentAtNothing = "unset";
    program.onNothing = [&] {
      currentAtNothing = program.currentLine();
      if (c.addOnEmpty) {
        program.NAM.NUMBER = 7;
        AssignString(program.NAM.NAME, "Q1");
        AddRecord(program.NAMES);
      }
      return true;
    };
    Feed(Look() + key::Esc);
    program.Run(kUpdate);
    EXPECT_EQ(program.nothing, 1);
    EXPECT_EQ(currentAtNothing, "") << "no current record with an empty list";
    ASSERT_EQ(seen.size(), 1u);
    if (c.addOnEmpty) {
      ExpectWindowAt(seen[0], {LineOf(7, "Q1")}, 0);
      // Both cases use one folder; the added record has to go again for the second case to start
      // with an empty file.
      other.Delete(7);
    } else {
      EXPECT_EQ(seen[0].rows[0], "");
      ASSERT_EQ(program.completions.size(), 1u);
      EXPECT_EQ(program.completions[0].key, key::Esc);
    }
  }
}

TEST_F(ListEngineTest, OptionsDecideWhatReachesTheProgram) {
  other.AddMany(1, 20, NameOf);
  struct Case {
    const char* what;
    ListOptions options;
    std::vector<KeyCode> passed;  // of Ins and Enter on the list box
    bool highlights;              // NewHighlight events
    bool readsAfterCompletion;
  };
  const Case cases[] = {
      {"update list", kUpdate, {key::Ins, key::Enter}, true, true},
      {"pure lookup",
       {.passInsDel = true, .passEnter = true, .followCurrent = true, .pureLookup = true},
       {key::Ins, key::Enter},
       false,
       false},
      {"picker",
       {.newHighlight = true, .passEnter = true, .locator = true},
       {key::Enter},
       true,
       true},
      {"no choosing",
       {.passInsDel = true, .newHighlight = true, .followCurrent = true},
       {key::Ins},
       true,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    program.completions.clear();
    program.highlights.clear();
    program.fills = 0;
    int fillsBefore = 0;
    Feed(KeyScript(key::Down) + key::Ins + key::Enter +
         Checkpoint([&](HeadlessBackend&) { fillsBefore = program.fills; }) + Keys("g") +
         Checkpoint([&](HeadlessBackend&) {
           EXPECT_EQ(program.fills > fillsBefore, c.readsAfterCompletion);
         }) +
         key::Esc);
    program.Run(c.options);
    std::vector<KeyCode> keys;
    for (const auto& done : program.completions)
      if (done.field == kListBox) keys.push_back(done.key);
    EXPECT_EQ(keys, c.passed);
    EXPECT_EQ(program.highlights.size() > 1, c.highlights);
  }
}

TEST_F(ListEngineTest, TheLocatorPositionsTheListAtTheTypedKey) {
  other.AddMany(1, 50, [](int i) { return NameOf(i); });
  // Removing 42 makes the typed key match no record, so the test covers the step to the next
  // higher one. Numbers 1 to 41 fill indexes 0 to 40, and 43 follows at 41.
  other.Delete(42);
  program.listKey = &NUMBERKEY;
  const std::vector<std::string> all = other.InOrder(NUMBERKEY);
  const ListOptions picker{.newHighlight = true, .passEnter = true, .locator = true};
  // Tab moves from the list to the locator, and ShiftTab returns to it for the second number,
  // since Enter there has moved the focus on.
  Feed(KeyScript(key::Tab) + Keys("42") + key::Enter + Look() + key::ShiftTab + Keys("999") +
       key::Enter + Look() + key::Esc);
  program.Run(picker);
  ASSERT_EQ(seen.size(), 2u);
  ExpectWindowAt(seen[0], all, 41);  // 43: the first number not less than 42
  EXPECT_EQ(seen[0].highlighted, LineOf(43, NameOf(43)));
  ExpectWindowAt(seen[1], all, 48);  // past the last: the last
  // Enter in the locator is used up by the positioning and must not reach the program as a
  // completion.
  for (const auto& done : program.completions) EXPECT_NE(done.field, kLocator);
}

TEST_F(ListEngineTest, AnExhaustedKeyScriptLeavesThroughTheStep) {
  other.AddMany(1, 3, NameOf);
  // No keys were fed, so the list runs out at once. The exception has to pass through Run to the
  // caller instead of being swallowed by the engine.
  EXPECT_THROW(program.Run(kUpdate), ScriptExhausted);
}

}  // namespace
}  // namespace gw
