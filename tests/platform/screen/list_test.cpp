// List boxes as the lists use them: moving the highlight over a queue with a fixed heading,
// sideways scrolling, the keys that complete a list box, the hooks of the list engine, and
// the loading loop that lets the user scroll while a list fills.
#include <gtest/gtest.h>

#include <limits>

#include "platform/screen/headless_backend.h"
#include "platform/screen/screen.h"
#include "screen_fixture.h"

namespace gw {
namespace {

using namespace layout;

// A list box of 5 rows (1 heading) showing 8 of the entries' 12 bytes from offset 2, then an
// Exit button that Esc presses in the second layout.
constexpr Element kListElements[] = {
    ListBox{.row = 2,
            .column = 2,
            .rows = 5,
            .width = 8,
            .offset = 2,
            .length = 12,
            .headingRows = 1,
            .sideways = true},
    Button{.row = 8, .column = 2, .text = " &Insert |"},
};
// In both layouts the list is field 1 and the button field 2, by element order; the CurrentField
// checks rely on it.
constexpr Element kListWithExit[] = {
    ListBox{.row = 2, .column = 2, .rows = 5, .width = 8, .headingRows = 1},
    Button{.row = 8, .column = 2, .text = " E&xit |", .key = key::Esc},
};

class ListTest : public testing::ScreenTest {
 protected:
  Text<14> line;
  // The queue is built over line and copies from it at each append, so line has to be declared
  // first.
  MemoryQueue queue{line};
  ScreenHandle screen;

  void make(std::span<const Element> elements, int entries) {
    line = "..HEADING";
    queue.QueueAppend();
    for (int i = 1; i <= entries; ++i) {
      line = "..line " + std::to_string(i) + " abcdef";
      queue.QueueAppend();
    }
    screen = CreateScreen({{.rows = 10, .columns = 20}, elements});
    BindScreen(screen, queue);
    OpenScreen(screen);
    DisplayFields();
  }
};

TEST_F(ListTest, KeysMoveTheHighlightBelowTheHeading) {
  make(kListElements, 10);  // entries 2..11; 4 scrolling rows
  struct Case {
    const char* what;
    KeyScript keys;
    int choice;
    int top;
  };
  const Case cases[] = {
      {"starts on the first line under the heading", {}, 2, 2},
      {"Up at the first line stays", key::Up, 2, 2},
      {"Down", KeyScript(key::Down) + key::Down, 4, 2},
      {"Down past the last row scrolls", KeyScript(key::Down) + key::Down + key::Down, 7, 4},
      {"PgDn moves a page", key::PgDn, 11, 8},
      {"PgDn stops at the last", key::PgDn, 11, 8},
      {"PgUp", key::PgUp, 7, 7},
      {"Home", key::Home, 2, 2},
      {"End", key::End, 11, 8},
      {"the wheel moves one line", KeyScript(key::WheelUp) + key::WheelUp, 9, 8},
      {"a click on a line", Click(4, 3), 9, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Enter completes the list without moving the highlight, which lets AcceptEvent return after
    // keys that do not end it themselves.
    feed(c.keys + key::Enter);
    AcceptEvent();
    EXPECT_EQ(CurrentField(), 1);
    EXPECT_EQ(ListChoice(1), c.choice);
    EXPECT_EQ(ListTop(1), c.top);
  }
  // The heading stays in place although the lines below have scrolled, and ListBoxRows counts it
  // among the 5.
  EXPECT_EQ(row(2), " HEADING");
  EXPECT_EQ(ListBoxRows(1), 5);
}

TEST_F(ListTest, TheHighlightedRowShowsFocusAndDrawsTheEntryPart) {
  make(kListElements, 3);
  SelectField(1);
  feed(Checkpoint([](HeadlessBackend& b) {
         EXPECT_EQ(b.Row(3), " line 1 a");
         EXPECT_EQ(b.AttributeAt(3, 2), 0x1F);  // focused highlight
         EXPECT_EQ(b.AttributeAt(4, 2), 0x70);
         EXPECT_EQ(b.AttributeAt(2, 2), 0x71);  // heading
       }) +
       key::Tab + Checkpoint([](HeadlessBackend& b) {
         EXPECT_EQ(b.AttributeAt(3, 2), 0x7F);  // highlight without the focus
       }) +
       key::Alt('i'));
  AcceptEvent();
  EXPECT_EQ(CurrentField(), 2);
}

TEST_F(ListTest, LongLinesScrollSideways) {
  make(kListElements, 2);
  feed(KeyScript(key::Right) + key::Right + key::Enter);
  AcceptEvent();
  EXPECT_EQ(row(3), " ne 1 abc") << "two columns on";
  EXPECT_EQ(row(2), " ADING") << "the heading scrolls with the lines";
  // The entry part is 12 bytes wide and 8 are shown: four steps at most.
  feed(KeyScript(key::Right) + key::Right + key::Right + key::Right + key::Enter);
  AcceptEvent();
  EXPECT_EQ(row(3), "  1 abcde");
  // Six Lefts against four steps to the right: the extra ones stop at the list's own offset and do
  // not uncover the dots.
  feed(KeyScript(key::Left) + key::Left + key::Left + key::Left + key::Left + key::Left +
       key::Enter);
  AcceptEvent();
  EXPECT_EQ(row(3), " line 1 a");
}

TEST_F(ListTest, CutMarksShowWhereALineGoesOnPastTheEdges) {
  // This is static so that the elements exist as long as screen, a fixture member that outlives
  // the test body.
  static constexpr Element kMarked[] = {
      ListBox{.row = 2, .column = 2, .rows = 4, .width = 8, .sideways = true, .cutMarks = true},
  };
  line = "short";
  queue.QueueAppend();
  line = "a longer name";
  queue.QueueAppend();
  screen = CreateScreen({{.rows = 10, .columns = 20}, kMarked});
  BindScreen(screen, queue);
  OpenScreen(screen);
  DisplayFields();
  feed(key::Enter);
  AcceptEvent();
  EXPECT_EQ(row(2), " short");
  EXPECT_EQ(row(3), " a longe\xC2\xBB") << "cut at the right edge";
  // A mark replaces the character at the edge and does not push the text along. From byte 2, "a
  // longer name" would show "longer n"; the l and the n give way to the marks.
  feed(KeyScript(key::Right) + key::Right + key::Enter);
  AcceptEvent();
  EXPECT_EQ(row(2), " \xC2\xABrt") << "scrolled past its start";
  EXPECT_EQ(row(3), " \xC2\xABonger \xC2\xBB");
  // Six steps in all are the most possible, 14 bytes less the 8 shown. The name now ends inside
  // the box, so its right mark is gone.
  feed(KeyScript(key::Right) + key::Right + key::Right + key::Right + key::Enter);
  AcceptEvent();
  EXPECT_EQ(row(2), " \xC2\xAB") << "a line scrolled out of sight still says it is there";
  EXPECT_EQ(row(3), " \xC2\xABr name");
}

TEST_F(ListTest, CompletingKeysEndTheEventWithTheirCode) {
  make(kListElements, 3);
  const KeyCode keys[] = {key::Enter, key::Ins, key::Del, key::Esc};
  for (KeyCode k : keys) {
    // Down alone does not end the event, so LastKey is the completing key. The highlight goes 3, 4
    // and then stays at 4, the last entry, before the double-click on row 3 brings it back to 2.
    feed(KeyScript(key::Down) + k);
    AcceptEvent();
    EXPECT_EQ(CurrentField(), 1);
    EXPECT_EQ(LastKey(), k);
  }
  // A double-click picks the line under it and tells 0xFA2.
  feed(DoubleClickAt(3, 3));
  AcceptEvent();
  EXPECT_EQ(CurrentField(), 1);
  EXPECT_EQ(LastKey(), key::DoubleClick);
  EXPECT_EQ(ListChoice(1), 2);
}

TEST_F(ListTest, AButtonWithTheEscKeyTakesEscFromTheList) {
  // The same key ends the event in both layouts, but here it counts as a press of field 2, where a
  // list without such a button reports Esc as field 1.
  make(kListWithExit, 3);
  feed(key::Esc);
  AcceptEvent();
  EXPECT_EQ(CurrentField(), 2);
  EXPECT_EQ(LastKey(), key::Esc);
}

TEST_F(ListTest, AnEmptyListHasNoChoiceAndKeepsItsKeys) {
  // Just the heading is in the queue. Down and PgDn find nothing to move to, yet Ins still
  // completes the list, so a caller can offer to add the first line.
  make(kListElements, 0);
  EXPECT_EQ(ListChoice(1), 0);
  feed(KeyScript(key::Down) + key::PgDn + key::Ins);
  AcceptEvent();
  EXPECT_EQ(CurrentField(), 1);
  EXPECT_EQ(LastKey(), key::Ins);
}

TEST_F(ListTest, TheListFollowsItsQueueWhenRedisplayed) {
  make(kListElements, 6);
  SetListChoice(1, 7);
  EXPECT_EQ(ListChoice(1), 7);
  queue.QueueFree();
  line = "..HEADING";
  queue.QueueAppend();
  line = "..only";
  queue.QueueAppend();
  // The choice of 7 no longer exists in a queue of two entries, so the redisplay brings it back to
  // the last one, and the rows below are blanked.
  DisplayFields(1);
  EXPECT_EQ(ListChoice(1), 2);
  EXPECT_EQ(row(3), " only");
  EXPECT_EQ(row(4), "");
}

TEST_F(ListTest, AWatchedListReportsMovesAndRequestsBeyondItsLines) {
  make(kListElements, 3);
  WatchListBox(1, {.moves = true, .moreAbove = true, .moreBelow = true});
  struct Case {
    const char* what;
    KeyCode key;
    KeyCode lastKey;
    int choice;
    int overrun;
  };
  // An overrun tells how far the wanted line lies outside the loaded ones, and the choice stays
  // put so that the caller can load more. From 4, PgDn wants 8, which is 4 past the end; PgUp
  // wants 0, which is 2 before the first line, 2.
  const Case cases[] = {
      {"a move inside the loaded lines", key::Down, key::ListMoved, 3, 0},
      {"a move to the last line", key::Down, key::ListMoved, 4, 0},
      {"beyond the last line", key::Down, key::ListEdge, 4, 1},
      {"a page beyond", key::PgDn, key::ListEdge, 4, 4},
      {"to the very end", key::End, key::ListEdge, 4, std::numeric_limits<int>::max()},
      {"to the very start", key::Home, key::ListEdge, 4, std::numeric_limits<int>::min()},
      {"up a page, partly beyond", key::PgUp, key::ListEdge, 4, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    feed(c.key);
    AcceptEvent();
    EXPECT_EQ(CurrentField(), 1);
    EXPECT_EQ(LastKey(), c.lastKey);
    EXPECT_EQ(ListChoice(1), c.choice);
    EXPECT_EQ(ListOverrun(1), c.overrun);
  }
  // Without more data above, the first line is simply the end.
  WatchListBox(1, {.moves = true, .moreAbove = false, .moreBelow = true});
  // The first Home moves from 4 to 2 and is reported. The second has nowhere to go and, with
  // moreAbove off, ends no event, so the second AcceptEvent runs on to Enter.
  feed(KeyScript(key::Home) + key::Home + key::Enter);
  AcceptEvent();
  EXPECT_EQ(LastKey(), key::ListMoved);
  AcceptEvent();
  EXPECT_EQ(LastKey(), key::Enter);
  EXPECT_EQ(ListChoice(1), 2);
}

TEST_F(ListTest, WhileLoadingTheWaitingKeysAreHandledOneTurnAtATime) {
  make(kListWithExit, 0);
  // The user presses Down twice while entries still arrive, then waits; later Esc.
  feed(Pause(2) + key::Down + Pause(1) + key::Down + Pause() + key::Esc);
  int turns = 0;
  for (int i = 1; i <= 6; ++i) {
    line = "..entry " + std::to_string(i);
    queue.QueueAppend();
    // The poll does not wait, so loading goes on when no key is there. AcceptEvent returns after a
    // single Down, with field 0, and the loop gets back to appending. The last Pause() hides Esc
    // from these polls until the waiting AcceptEvent after the loop.
    while (KeyWaiting()) {
      SelectField(1);
      AcceptEvent();
      ++turns;
      EXPECT_EQ(CurrentField(), 0) << "no field was completed";
      EXPECT_EQ(LastKey(), key::Down);
    }
  }
  EXPECT_EQ(turns, 2);
  // The highlight starts on entry 2, under the heading, and two Downs take it to 4.
  EXPECT_EQ(ListChoice(1), 4);
  AcceptEvent();  // loading done: now it waits, and Esc presses Exit
  EXPECT_EQ(CurrentField(), 2);
  EXPECT_EQ(LastKey(), key::Esc);
}

}  // namespace
}  // namespace gw
