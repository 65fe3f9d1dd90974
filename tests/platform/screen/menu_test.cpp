// The menu bar: item numbers over titles, items, separators and submenus; choosing by keys,
// hot letters and the pointer; reopening on an item; enabling and disabling.
#include <gtest/gtest.h>

#include "platform/screen/headless_backend.h"
#include "platform/screen/screen.h"
#include "screen_fixture.h"

namespace gw {
namespace {

using namespace layout;

// Numbers run in table order from -1 and separators take one too, so a line put in here shifts the
// number of each line after it and the values expected below. An entry holds a menu when the next
// one is a level deeper.
constexpr MenuEntry kEntries[] = {
    {0, "&Open"},        // -1, chosen directly
    {0, "&Edit"},        // -2
    {1, "Copy"},         // -3
    {1, "-"},            // -4
    {1, "Paste"},        // -5
    {0, "&Tools"},       // -6
    {1, "&Sort"},        // -7
    {1, "-"},            // -8
    {1, "&Export"},      // -9, holds a submenu
    {2, "As &Text"},     // -10
    {2, "As &Print"},    // -11
    {0, "&Help"},        // -12
    {0, "E&xit", true},  // -13, at the right end
    {1, "&Sure?"},       // -14
    {1, "About"},        // -15
};
constexpr MenuBar kMenu{
    .row = 2,
    .bar = {Styled(0x2C), Styled(0x2D), Styled(0x31), Styled(0x2E), Styled(0x34)},
    .menus = {Styled(0x2F), Styled(0x30), Styled(0x31), Styled(0x32), Styled(0x33)},
    .entries = kEntries};

// The desktop under the bar: one button, disabled while the menu runs, as a main menu does.
constexpr Element kDesktop[] = {Button{.row = 5, .column = 5, .text = " &Go |"}};

class MenuTest : public testing::ScreenTest {
 protected:
  MenuHandle menu = CreateMenu(kMenu);
  // The window covers rows 3 to 25 and leaves the bar on row 2 free.
  ScreenHandle desktop =
      CreateScreen({{.rows = 23, .columns = 80, .row = 3, .background = 0x70}, kDesktop});
  void SetUp() override {
    OpenScreen(desktop);
    EnableMenu(menu);
  }
};

TEST_F(MenuTest, ChoosingAnItemEndsTheEventWithItsNumber) {
  DisableFields(1, LastField());
  struct Case {
    const char* what;
    KeyScript keys;
    int item;
  };
  // Moving onto a title drops its menu with the first item highlighted, so after two Rights one
  // Enter takes Sort. In the submenu case Down passes from Sort over the separator to Export,
  // Right opens it on As Text, and Down reaches As Print, -11. After Left closes the submenu the
  // highlight is back on Export, the last item, so Down wraps to Sort.
  const Case cases[] = {
      {"F10 then Enter on a title without items", KeyScript(key::F10) + key::Enter, -1},
      {"Alt+letter of a title without items", key::Alt('o'), -1},
      {"the first item of a menu", KeyScript(key::Alt('e')) + key::Enter, -3},
      {"Down skips the separator", KeyScript(key::Alt('e')) + key::Down + key::Enter, -5},
      {"Up wraps to the last item", KeyScript(key::Alt('e')) + key::Up + key::Enter, -5},
      {"Right moves along the bar", KeyScript(key::F10) + key::Right + key::Right + key::Enter, -7},
      {"Left wraps to the right-end title",
       KeyScript(key::F10) + key::Left + key::Down + key::Enter, -15},
      {"an item in a submenu",
       KeyScript(key::Alt('t')) + key::Down + key::Right + key::Down + key::Enter, -11},
      {"hot letters down into a submenu", KeyScript(key::Alt('t')) + Keys("ep"), -11},
      {"Left closes the submenu",
       KeyScript(key::Alt('t')) + Keys("e") + key::Left + key::Down + key::Enter, -7},
      {"Esc closes the submenu only",
       KeyScript(key::Alt('t')) + Keys("e") + key::Esc + key::Up + key::Enter, -7},
      {"a click on a title without items", Click(2, 24), -12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    feed(c.keys);
    AcceptEvent();
    EXPECT_EQ(CurrentField(), c.item);
    // No key may be left over: the choice has to fall on the last key of the case, not earlier.
    EXPECT_TRUE(backend.ScriptDone());
  }
}

TEST_F(MenuTest, EscLeavesTheBarAndTheWindowGoesOn) {
  // One Esc closes the menu and leaves the bar without ending the event. The button is still
  // enabled here, so Alt+G presses it.
  feed(KeyScript(key::Alt('e')) + key::Esc + key::Alt('g'));
  AcceptEvent();
  EXPECT_EQ(CurrentField(), 1);
  EXPECT_EQ(LastKey(), key::Alt('g'));
}

TEST_F(MenuTest, SelectingANegativeFieldReopensTheMenuOnThatItem) {
  DisableFields(1, LastField());
  // Both levels open by themselves, Tools and then Export, so Enter alone is enough to choose the
  // item.
  SelectField(-11);
  feed(Checkpoint([](HeadlessBackend& b) {
         // Stops here when the text is missing, since the next line dereferences the result of the
         // same search.
         ASSERT_TRUE(b.Find("As Print"));
         auto [r, c] = *b.Find("As Print");
         EXPECT_EQ(b.AttributeAt(r, c), 0x20) << "highlighted";
       }) +
       key::Enter);
  AcceptEvent();
  EXPECT_EQ(CurrentField(), -11);
  SelectField(-3);
  feed(key::Enter);
  AcceptEvent();
  EXPECT_EQ(CurrentField(), -3);
}

TEST_F(MenuTest, TheScreenUnderThePullDownsComesBackWhole) {
  ShowText(1, 1, "title row");
  Canvas before;
  bool open = false;
  bool same = false;
  // The screen is taken before the menus open and compared cell by cell after they close. The
  // checkpoint between proves that both levels were drawn; without it, menus that never opened
  // would pass as well. Two Escs are needed, one for each level.
  feed(Checkpoint([&](HeadlessBackend& b) { before = b.Shown(); }) + key::Alt('t') + Keys("e") +
       Checkpoint([&](HeadlessBackend& b) {
         open = b.Find("As Text").has_value() && b.Find("Sort").has_value();
       }) +
       key::Esc + key::Esc +
       Checkpoint([&](HeadlessBackend& b) { same = b.Shown().cells() == before.cells(); }) +
       key::Alt('g'));
  AcceptEvent();
  EXPECT_TRUE(open);
  EXPECT_TRUE(same);
  EXPECT_EQ(CurrentField(), 1);
}

TEST_F(MenuTest, TheBarShowsItsTitlesAndTheRightEndTitle) {
  EXPECT_EQ(row(2).substr(0, 30), "  Open  Edit  Tools  Help     ");
  auto exit = backend.Find("Exit");
  ASSERT_TRUE(exit);
  // The last title takes columns 75 to 78 of 80, with two blanks after it, as the others have two
  // between them.
  EXPECT_EQ(exit->second, 75);
  EXPECT_EQ(attr(2, 3), 0x74) << "hot letter";
  EXPECT_EQ(attr(2, 4), 0x70);
}

TEST_F(MenuTest, ADisabledBarTakesNoPartAndIsDimmed) {
  DisableMenu(menu);
  // The colour changes at the call itself, with no AcceptEvent between. F10 and Alt+E then do
  // nothing, and Alt+G gets through to the button.
  EXPECT_EQ(attr(2, 4), 0x78);
  feed(KeyScript(key::F10) + key::Alt('e') + key::Alt('g'));
  AcceptEvent();
  EXPECT_EQ(CurrentField(), 1);
  EnableMenu(menu);
  EXPECT_EQ(attr(2, 4), 0x70);
}

TEST_F(MenuTest, TheBarAloneWorksWithNoWindowOpen) {
  CloseScreen(desktop);
  // Alt+X drops the menu on "Sure?", and Down goes to About.
  feed(KeyScript(key::Alt('x')) + key::Down + key::Enter);
  AcceptEvent();
  EXPECT_EQ(CurrentField(), -15);
}

TEST(MenuLayout, AnEntryDeeperThanItsParentCanHoldIsRefused) {
  // Depth may grow by one from an entry to the next; here it goes from 0 to 2, and no entry at 1
  // could hold "Deep".
  constexpr MenuEntry bad[] = {{0, "&File"}, {2, "Deep"}};
  EXPECT_THROW(CreateMenu(MenuBar{.entries = bad}), ScreenUsageError);
}

}  // namespace
}  // namespace gw
