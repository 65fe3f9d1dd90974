// Golden screens of the demo window: every element kind in its states, the list box scrolled
// down and sideways, and the menu bar open on a submenu.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "demo/demo_layout.h"
#include "platform/screen/headless_backend.h"
#include "platform/screen/screen.h"
#include "screen_fixture.h"
#include "support/golden.h"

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
  // Runs keys in AcceptEvent and compares the screen shown when the script reaches the end;
  // an event that ends before the keys are used up never shows it, and fails.
  std::string differenceAfter(const KeyScript& keys, const std::string& golden) {
    std::string diff = "not shown";
    feed(keys + Checkpoint([&](HeadlessBackend& b) {
           diff = testing::CompareGolden(b.Shown(), std::string(GOLDEN_DIR "/") + golden);
         }) +
         key::Esc + key::Esc + key::Esc);
    AcceptEvent();
    return diff;
  }
  void expectScreen(const KeyScript& keys, const std::string& golden) {
    EXPECT_EQ(differenceAfter(keys, golden), "");
  }
};

TEST_F(GoldenTest, TheFormWithTheFocusInAnEntryField) {
  SelectField(demo::kAmount);
  expectScreen(Keys("99.5"), "demo_form.txt");
}

// The harness itself: a screen that differs in one field fails and names the row.
TEST_F(GoldenTest, AScreenUnlikeItsGoldenFailsAndShowsTheRow) {
  if (const char* update = std::getenv("GEARWICK_UPDATE_GOLDENS"); update && *update == '1')
    GTEST_SKIP() << "the goldens are being rewritten";
  SelectField(demo::kAmount);
  const std::string diff = differenceAfter(Keys("99.4"), "demo_form.txt");
  EXPECT_NE(std::string::npos, diff.find("screen differs")) << diff;
  EXPECT_NE(std::string::npos, diff.find("\n  got:  ")) << diff;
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
