// Style files: the mapping of style colour values, the default text attribute, and a file
// that is missing or unreadable leaving the built-in style in force.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "platform/screen/screen.h"
#include "platform/screen/style.h"
#include "platform/text/fields.h"
#include "screen_fixture.h"
#include "support/temp_folder.h"

namespace gw {
namespace {

TEST(StyleFile, SettingsAreReadLineByLineAndBadLinesSkipped) {
  // The good lines differ in form on purpose: one ends in CR LF, one writes its values with 0x,
  // and one is padded with blanks. Each must still give its setting.
  const Style s = ParseStyle(
      "# a comment\n"
      "name Workshop blue\n"
      "2C 1F\r\n"
      "0x2D 0x4E\n"
      "default 1E\n"
      "shadow off\n"
      "2E\n"      // no attribute: skipped
      "zz 12\n"   // not a value: skipped
      "2F 123\n"  // not a byte: skipped
      "   30   5A   \n");
  EXPECT_EQ(s.resolve(Styled(0x2C)), 0x1F);
  EXPECT_EQ(s.resolve(Styled(0x2D)), 0x4E);
  EXPECT_EQ(s.resolve(Styled(0x30)), 0x5A);
  // A skipped line leaves the built-in mapping for its value, so the expected result is asked of
  // BuiltInStyle instead of being written as a number.
  EXPECT_EQ(s.resolve(Styled(0x2E)), BuiltInStyle().resolve(Styled(0x2E)));
  EXPECT_EQ(s.resolve(Styled(0x2F)), BuiltInStyle().resolve(Styled(0x2F)));
  EXPECT_EQ(s.resolve(Styled(0x7F)), 0x7F) << "unmapped values show as themselves";
  EXPECT_EQ(s.resolve(0x2C), 0x2C) << "a plain attribute is never mapped";
  EXPECT_EQ(s.defaultText, 0x1E);
  EXPECT_FALSE(s.shadows);
}

class StyleTest : public testing::ScreenTest {
 protected:
  // Must stay declared before dir, which is initialised from it; members are built in declaration
  // order.
  testing::TempFolder folder_;
  std::filesystem::path dir = folder_.path();
  std::string write(const std::string& name, const std::string& text) {
    const auto path = (dir / name).string();
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before a test loads it.
    std::ofstream(path) << text;
    return path;
  }
};

TEST_F(StyleTest, AStyleFileColoursWhatIsDrawnAfterItIsLoaded) {
  static constexpr layout::Element elements[] = {
      layout::Attribute{Styled(0x2C)}, layout::StaticText{.row = 1, .column = 1, .text = "x"}};
  const std::string path = write("shop.sty", "2C 4F\ndefault 1E\n");
  LoadStyle(path);
  EXPECT_EQ(StyleName(), path);
  ScreenHandle s = CreateScreen({{.rows = 1, .columns = 5}, elements});
  OpenScreen(s);
  EXPECT_EQ(attr(1, 1), 0x4F);
  ShowText(2, 1, "y");
  EXPECT_EQ(attr(2, 1), 0x1E) << "the default text attribute follows the style";
}

TEST_F(StyleTest, AMissingOrUnreadableFileKeepsTheBuiltInStyle) {
  // A file that was never written, a directory in place of a file, and an empty name.
  const std::string cases[] = {(dir / "none.sty").string(), dir.string(), ""};
  for (const std::string& name : cases) {
    SCOPED_TRACE(name);
    // A good style is loaded first so that the failed load has something to replace: it must fall
    // back to the built-in style, not stay with the previous one.
    LoadStyle(write("other.sty", "2C 4F\n"));
    LoadStyle(name);
    EXPECT_EQ(StyleName(), "");
    // 0xFFFF selects the default text attribute instead of a fixed colour, so the 0x07 read below
    // is the built-in default.
    SetTextAttribute(0xFFFF);
    ShowText(1, 1, "z");
    EXPECT_EQ(attr(1, 1), 0x07);
  }
}

TEST_F(StyleTest, TheStyleInForceCanBeSavedAndRestored) {
  const std::string path = write("saved.sty", "default 5E\n");
  LoadStyle(path);
  Text<256> saved;
  saved = StyleName();
  // Drops the loaded style, so that the name and the 0x5E checked below can come only from
  // RestoreStyle.
  LoadStyle("");
  EXPECT_EQ(StyleName(), "");
  RestoreStyle(saved.view());  // the name comes back padded with blanks
  EXPECT_EQ(StyleName(), path);
  ShowText(1, 1, "z");
  EXPECT_EQ(attr(1, 1), 0x5E);
}

}  // namespace
}  // namespace gw
