#include "core/main_menu.h"

#include <string>

#include "support/headless_fixture.h"

namespace gw {
namespace {

using testing::HeadlessTest;

const KeyScript kExit = KeyScript(key::Alt('x')) + key::Enter;  // "Are You Sure?"
const KeyScript kAbout = KeyScript(key::Alt('x')) + key::Down + key::Enter;

int calendarRuns = 0;
void fakeCalendar() {
  ++calendarRuns;
  // Draws over the title row, as a procedure that switches the screen might.
  SetTextAttribute(0x07);
  ShowText(1, 1, "scribbled over the title row");
  SetTextAttribute(0xFFFF);
}

class MainMenuTest : public HeadlessTest {
 protected:
  MenuProcedures procedures() {
    MenuProcedures p;
    p[menu::About] = AboutBox;
    p[menu::Calendar] = fakeCalendar;
    return p;
  }
  static std::string titleRow(HeadlessBackend& s) { return s.Row(1); }
};

TEST_F(MainMenuTest, OnlyAreYouSureEndsTheProgram) {
  // Esc, a menu title with items, a separator-free Enter on the desktop: none of them ends it.
  Feed(KeyScript(key::Esc) + key::Enter + key::Alt('f') + key::Esc + kExit);
  MainMenu(procedures());
  EXPECT_TRUE(screen().ScriptDone());
}

TEST_F(MainMenuTest, TitleRowShowsNameAndVersion) {
  std::string row;
  std::uint8_t attr = 0;
  Feed(Checkpoint([&](HeadlessBackend& s) {
         row = s.Row(1);
         attr = s.AttributeAt(1, 40);
       }) +
       kExit);
  MainMenu(procedures());
  EXPECT_EQ(row.find("Gearwick"), 36u);
  EXPECT_EQ(row.find("Ver. 2.02"), 67u);
  EXPECT_EQ(attr, 0x1F);
}

TEST_F(MainMenuTest, AboutReturnsToTheMenuAndOnlyOkClosesIt) {
  bool aboutShown = false, stillShown = false;
  Feed(kAbout + Checkpoint([&](HeadlessBackend& s) {
         aboutShown = s.Find("Order Processing System").has_value();
       }) +
       Keys("q") + key::Tab + key::Esc + Checkpoint([&](HeadlessBackend& s) {
         stillShown = s.Find("Order Processing System").has_value();
       }) +
       key::Enter + key::Esc + kExit);
  MainMenu(procedures());
  EXPECT_TRUE(aboutShown);
  EXPECT_TRUE(stillShown);
}

TEST_F(MainMenuTest, MenuReopensOnTheItemChosenLast) {
  bool reopenedOnAbout = false;
  Feed(kAbout + key::Enter +
       // The menu is open again on "About": Enter alone shows the About box once more.
       key::Enter + Checkpoint([&](HeadlessBackend& s) {
         reopenedOnAbout = s.Find("Order Processing System").has_value();
       }) +
       key::Enter + key::Esc + kExit);
  MainMenu(procedures());
  EXPECT_TRUE(reopenedOnAbout);
}

TEST_F(MainMenuTest, TitleRowIsRedrawnAfterAProcedure) {
  calendarRuns = 0;
  std::string row;
  Feed(KeyScript(key::F10) + key::Right + key::Right + key::Right + key::Right + key::Right +
       key::Enter +  // "Calendar", the sixth title
       Checkpoint([&](HeadlessBackend& s) { row = titleRow(s); }) + key::Esc + kExit);
  MainMenu(procedures());
  EXPECT_EQ(calendarRuns, 1);
  EXPECT_EQ(row.find("scribbled"), std::string::npos);
  EXPECT_NE(row.find("Gearwick"), std::string::npos);
}

}  // namespace
}  // namespace gw
