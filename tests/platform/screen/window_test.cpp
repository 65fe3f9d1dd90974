// The window stack and direct drawing: what lies under a window comes back exactly, windows
// free themselves on every way out, placement, frames, and the desktop drawing operations.
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/screen/headless_backend.h"
#include "platform/screen/screen.h"
#include "screen_fixture.h"

namespace gw {
namespace {

using namespace layout;

constexpr Element kBox[] = {Attribute{0x1E}, StaticText{.row = 2, .column = 2, .text = "box"}};

// The row and column are those of the frame's corner, counted from 1, and the size includes the
// frame.
Screen boxAt(int row, int column, int rows = 4, int columns = 10) {
  return {{.rows = rows,
           .columns = columns,
           .row = row,
           .column = column,
           .frame = Frame::Single,
           .background = 0x1F},
          kBox};
}

class WindowTest : public testing::ScreenTest {
 protected:
  // A screen that is not blank, so a wrong restore shows.
  void paintDesktop() {
    // Row 1 is filled with 'b' and row 25 with 'z', each row with its own letter, so a restore
    // that lands on the wrong row shows too.
    SetTextAttribute(0x30);
    for (int r = 1; r <= 25; ++r) ShowText(r, 1, std::string(80, static_cast<char>('a' + r % 26)));
    // Goes back to the default attribute, so that later drawing in the test does not inherit 0x30.
    SetTextAttribute(0xFFFF);
  }
};

TEST_F(WindowTest, ClosingWindowsInAnyOrderRestoresWhatLayUnder) {
  paintDesktop();
  const Canvas desktop = ScreenCanvas();
  ScreenHandle a = CreateScreen(boxAt(3, 5));
  ScreenHandle b = CreateScreen(boxAt(4, 8));
  ScreenHandle c = CreateScreen(boxAt(5, 11));
  OpenScreen(a);
  // Taken before b and c open; it is the picture expected once both are gone.
  const Canvas withA = ScreenCanvas();
  OpenScreen(b);
  OpenScreen(c);
  const Canvas withAll = ScreenCanvas();
  // Canvas positions count from 0. Window a starts at row 3, column 5, so its left side runs
  // through column 4 here; b's corner at row 4, column 8 is at (3, 7).
  EXPECT_EQ(withAll.at(3, 4).ch, 0xB3) << "a's side";
  EXPECT_EQ(withAll.at(3, 7).ch, 0xDA) << "b's corner over a";

  // Closing the middle one leaves the top one drawn and the others intact underneath.
  CloseScreen(b);
  EXPECT_EQ(ScreenCanvas().at(5, 12).ch, withAll.at(5, 12).ch) << "c still shows";
  CloseScreen(c);
  // c was opened while b was showing, so simply putting back the cells c covered at that time
  // would bring b back. The result has to be a alone.
  EXPECT_EQ(ScreenCanvas().cells(), withA.cells());
  CloseScreen(a);
  EXPECT_EQ(ScreenCanvas().cells(), desktop.cells());
}

TEST_F(WindowTest, AHandleClosesAndFreesItsWindowOnEveryWayOut) {
  paintDesktop();
  const Canvas desktop = ScreenCanvas();
  // Leaves by an exception with the window open, so only the handle's destructor, run while the
  // stack unwinds, can close it.
  auto procedure = [] {
    ScreenHandle s = CreateScreen(boxAt(2, 2));
    OpenScreen(s);
    throw std::runtime_error("left early");
  };
  EXPECT_THROW(procedure(), std::runtime_error);
  EXPECT_EQ(ScreenCanvas().cells(), desktop.cells());
  {
    ScreenHandle s = CreateScreen(boxAt(2, 2));
    OpenScreen(s);
    FreeScreen(s);  // closes it first
    EXPECT_FALSE(s);
    EXPECT_EQ(ScreenCanvas().cells(), desktop.cells());
    CloseScreen(s);  // harmless on a freed handle
  }
  // A script that runs out while a procedure waits ends it the same way.
  {
    ScreenHandle s = CreateScreen(boxAt(2, 2));
    OpenScreen(s);
    // No keys were fed, so waiting throws at once. The macro catches the exception here, and the
    // window closes when the handle goes out of scope at the end of the block.
    EXPECT_THROW(AcceptEvent(), ScriptExhausted);
  }
  EXPECT_EQ(ScreenCanvas().cells(), desktop.cells());
}

TEST_F(WindowTest, WindowsArePlacedAbsolutelyOrCentred) {
  struct Case {
    Placement placement;
    int top, left;  // where the frame's corner lands, from 1
  };
  // For 5 rows by 10 columns on a 25 by 80 screen, the centred corner is at (25 - 5) / 2 + 1 = 11
  // and (80 - 10) / 2 + 1 = 36. An axis that is not centred keeps the layout's own 3 or 7.
  const Case cases[] = {
      {Placement::Absolute, 3, 7},
      {Placement::Horizontally, 3, 36},
      {Placement::Vertically, 11, 7},
      {Placement::Centred, 11, 36},
  };
  for (const Case& c : cases) {
    Screen layout = boxAt(3, 7, 5, 10);
    layout.window.placement = c.placement;
    ScreenHandle s = CreateScreen(layout);
    OpenScreen(s);
    EXPECT_EQ(ScreenCanvas().at(c.top - 1, c.left - 1).ch, 0xDA);
  }
}

TEST_F(WindowTest, FramesTitlesAndShadows) {
  // C++ has no arrays of length zero, so a one-element array is passed as a span of length 0 to
  // get a window without elements.
  constexpr Element none[] = {StaticText{}};
  ScreenHandle blocks = CreateScreen({{.rows = 4,
                                       .columns = 6,
                                       .row = 2,
                                       .column = 2,
                                       .frame = Frame::Blocks,
                                       .background = 0x70,
                                       .frameColour = 0x74,
                                       .title = "Hi",
                                       .shadow = true},
                                      std::span<const Element>(none, 0)});
  OpenScreen(blocks);
  // The title is centred in the top edge: 6 columns less 2 letters leave two blocks on each side.
  // The leading blank is column 1, outside the window.
  EXPECT_EQ(row(2), " \u2588\u2588Hi\u2588\u2588");
  EXPECT_EQ(row(5), " \u2588\u2584\u2584\u2584\u2584\u2588");
  EXPECT_EQ(attr(3, 2), 0x74);
  EXPECT_EQ(attr(2, 4), 0x70) << "the title in the window's colour";
  EXPECT_EQ(attr(3, 8), 0x08) << "shadow to the right";
  EXPECT_EQ(attr(6, 4), 0x08) << "shadow below";
  CloseScreen(blocks);
  // The shadow lies outside the window's own rectangle, in column 8 and row 6, so closing has to
  // restore those cells as well.
  EXPECT_EQ(attr(3, 8), 0x07);
}

TEST_F(WindowTest, ShowTextAndBlankAreaDrawInTheTextAttribute) {
  SetTextAttribute(0x1F);
  // Seven letters from column 75 would end at 81, so the last one is lost and nothing wraps to row
  // 2.
  ShowText(1, 75, "Gearbox");  // cut at the right edge
  EXPECT_EQ(row(1), std::string(74, ' ') + "Gearbo");
  EXPECT_EQ(attr(1, 75), 0x1F);
  SetTextAttribute(0x4E);
  // The arguments are row, column, rows and columns: this clears columns 76 and 77, the "ea" of
  // the word.
  BlankArea(1, 76, 1, 2);
  EXPECT_EQ(row(1), std::string(74, ' ') + "G  rbo");
  EXPECT_EQ(attr(1, 77), 0x4E);
  SetTextAttribute(0xFFFF);
  // Four zeros clear the whole screen, as the checks at both of its ends show.
  BlankArea(0, 0, 0, 0);
  EXPECT_EQ(row(1), "");
  EXPECT_EQ(attr(25, 80), 0x07);
}

TEST_F(WindowTest, TheScreenSizeCanSwitchTo50Rows) {
  EXPECT_EQ(DisplayCapability(1), ' ');
  backend.SetTerminalSize(50, 80);
  // The answer follows the terminal, not the session: it changes before SetScreenSize is called.
  EXPECT_EQ(DisplayCapability(1), 'Z');
  ShowText(1, 1, "kept");
  SetScreenSize(50, 80);
  EXPECT_EQ(ScreenRows(), 50);
  EXPECT_EQ(ScreenColumns(), 80);
  ShowText(50, 1, "bottom");
  EXPECT_EQ(row(50), "bottom");
  EXPECT_EQ(row(1), "kept");
  SetScreenSize(25, 80);
  EXPECT_EQ(ScreenRows(), 25);
  EXPECT_EQ(row(1), "kept");
}

TEST_F(WindowTest, OnlyChangedCellsAreSentOnEachTurn) {
  // Sends whatever is still pending, so that the count below starts from a settled screen.
  PresentScreen();
  const long before = backend.cellsSent();
  ShowText(3, 3, "abc");
  // Needed before ReadKey, which would otherwise find the script empty.
  feed(Keys("x"));
  ReadKey();  // presents before it waits
  EXPECT_EQ(backend.cellsSent() - before, 3);
}

TEST(WindowLayout, LayoutsThatCannotBeBuiltAreRefused) {
  // Eight letters from column 8 reach column 15 of a window 10 columns wide.
  constexpr Element outside[] = {StaticText{.row = 2, .column = 8, .text = "too long"}};
  constexpr Element unmatched[] = {Repeat{.count = 2}, StaticText{.text = "x"}};
  constexpr Element stray[] = {RepeatEnd{}};
  constexpr Element badPicture[] = {Entry{.bound = BoundText(3), .picture = "q3"}};
  const std::span<const Element> cases[] = {outside, unmatched, stray, badPicture};
  for (auto elements : cases)
    EXPECT_THROW(CreateScreen({{.rows = 3, .columns = 10}, elements}), ScreenUsageError);
}

TEST_F(WindowTest, ARepeatGroupLaysItsElementsOutRowByRow) {
  // A step of 2 puts the three copies on rows 1, 3 and 5. The button comes after the group's end,
  // so its row 7 is taken as written.
  constexpr Element grid[] = {
      Repeat{.count = 3, .step = 2},
      StaticText{.row = 1, .column = 1, .text = "#"},
      Entry{.row = 1, .column = 3, .bound = BoundText(2), .picture = "s2", .displayOnly = true},
      RepeatEnd{},
      Button{.row = 7, .column = 1, .text = "&Ok"},
  };
  Text<2> a, b, c;
  a = "A1";
  b = "B2";
  c = "C3";
  ScreenHandle s = CreateScreen({{.rows = 8, .columns = 10}, grid});
  // The variables go to the entry's copies in order: a to the first, b to the second and c to the
  // third.
  BindScreen(s, a, b, c);
  OpenScreen(s);
  // Three copies of the entry and the button make four fields; static text is not counted.
  EXPECT_EQ(LastField(), 4);
  EXPECT_EQ(row(1), "# A1");
  EXPECT_EQ(row(3), "# B2");
  EXPECT_EQ(row(5), "# C3");
  EXPECT_EQ(FieldContents(4), "Ok");
}

}  // namespace
}  // namespace gw
