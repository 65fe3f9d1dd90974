// Golden screens of the demo window: every element kind in its states, the list box scrolled
// down and sideways, and the menu bar open on a submenu.
#include <gtest/gtest.h>

#include "demo/demo_layout.h"
#include "support/golden.h"
#include "platform/screen/headless_backend.h"
#include "platform/screen/screen.h"
#include "screen_fixture.h"

namespace gw {
namespace {

using demo::DemoField;

class GoldenTest : public testing::ScreenTest {
 protected:
  demo::DemoVars vars;
  MenuHandle menu = CreateMenu(demo::kDemoMenu);
  ScreenHandle screen = CreateScreen(demo::kDemoScreen);

  void SetUp() override {
    SetTextAttribute(0x17);
    BlankArea(0, 0, 0, 0);
    SetTextAttribute(0xFFFF);
    EnableMenu(menu);
    demo::BindDemo(screen, vars);
    OpenScreen(screen);
    DisplayFields();
    DisableFields(demo::kDelete);
  }
  // Runs keys in AcceptEvent and compares the screen shown when the script reaches the end.
  void expectScreen(const KeyScript& keys, const std::string& golden) {
    std::string diff;
    feed(keys + Checkpoint([&](HeadlessBackend& b) {
           diff = testing::CompareGolden(b.Shown(), std::string(GOLDEN_DIR "/") + golden);
         }) +
         key::Esc + key::Esc + key::Esc);
    AcceptEvent();
    EXPECT_EQ(diff, "");
  }
};

TEST_F(GoldenTest, TheFormWithTheFocusInAnEntryField) {
  SelectField(demo::kAmount);
  expectScreen(Keys("99.5"), "demo_form.txt");
}

TEST_F(GoldenTest, TheListScrolledDownAndSideways) {
  vars.paid = 1;
  DisplayFields();
  SelectField(demo::kLines);
  expectScreen(KeyScript(key::End) + key::Up + key::Right + key::Right, "demo_list.txt");
}

TEST_F(GoldenTest, TheMenuOpenOnASubmenuOverTheWindow) {
  SelectField(demo::kOk);
  expectScreen(KeyScript(key::Alt('f')) + key::Down + key::Right + key::Down, "demo_menu.txt");
}

}  // namespace
}  // namespace gw
