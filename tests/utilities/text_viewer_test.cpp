#include "utilities/text_viewer.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/records.h"
#include "platform/screen/keys.h"
#include "platform/screen/screen.h"
#include "support/golden.h"
#include "support/headless_fixture.h"

namespace gw {
namespace {

using testing::HeadlessTest;

constexpr int kStatusRow = 23;

class TextViewerTest : public HeadlessTest {
 protected:
  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(folder() / name, std::ios::binary) << bytes;
  }
  // n lines "LINE 1", "LINE 2", ...
  static std::string Lines(int n, int width = 0) {
    std::string s;
    for (int i = 1; i <= n; ++i) {
      std::string line = "LINE " + std::to_string(i);
      if (width > 0) line.resize(static_cast<std::size_t>(width), 'x');
      s += line + "\n";
    }
    return s;
  }
  // Views `name` with the keys, which must leave the viewer. The keys are hidden from the looks
  // for keys while the file loads, up to the first wait (add a Pause after a key that is to be
  // typed while loading).
  void View(const std::string& name, const KeyScript& keys, const ViewerKind& kind = kFileViewer) {
    TEXT_FILE_NAME = name;
    Feed(Pause() + keys);
    RunTextViewer(kind);
    EXPECT_TRUE(screen().ScriptDone());
  }
  KeyScript Expect(std::function<void(HeadlessBackend&)> check) { return Checkpoint(check); }
  // Hidden from the looks for keys while loading or printing, so it reaches the viewing loop.
  static KeyScript Exit() { return Pause() + key::Alt('X'); }
  // A row's code page 437 bytes, all 80 of them.
  static std::string RawRow(HeadlessBackend& b, int row) {
    return b.ScreenBytes().substr(static_cast<std::size_t>(row - 1) * 81, 80);
  }
};

TEST_F(TextViewerTest, ShowsTheLinesAndTheFileNameAndLeavesTheNameAsItWas) {
  Write("NOTES.TXT", "first line\n\tsecond\r\nthird");
  View("NOTES.TXT", Expect([](HeadlessBackend& b) {
                      EXPECT_EQ(b.Row(1), "first line");
                      EXPECT_EQ(b.Row(3), "third");
                      EXPECT_EQ(b.Row(4), "");
                      EXPECT_EQ(b.Row(kStatusRow), "Viewing: NOTES.TXT");
                    }) + Exit());
  EXPECT_EQ(std::string(TEXT_FILE_NAME.view().substr(0, 10)), "NOTES.TXT ");
}

TEST_F(TextViewerTest, AnEmptyFileShowsAnEmptyListAndTheViewingStatus) {
  Write("EMPTY.TXT", "");
  View("EMPTY.TXT", Expect([](HeadlessBackend& b) {
                      EXPECT_EQ(b.Row(1), "");
                      EXPECT_EQ(b.Row(kStatusRow), "Viewing: EMPTY.TXT");
                    }) + Exit());
}

TEST_F(TextViewerTest, ABlankNameLeavesAtOnceAndAMissingFileIsReported) {
  TEXT_FILE_NAME = "";
  const std::string before = screen().ScreenText();
  RunTextViewer(kFileViewer);
  EXPECT_EQ(screen().ScreenText(), before);

  std::optional<std::pair<int, int>> reported;
  View("NOSUCH.TXT", Expect([&](HeadlessBackend& b) {
                       reported = b.Find("Cannot Locate Selected File");
                     }) + key::Enter);
  EXPECT_TRUE(reported.has_value());
}

// Lines are counted in characters as shown: a UTF-8 line of box-drawing characters takes three
// bytes each and is still within the limit.
TEST_F(TextViewerTest, LinesOfUpTo250CharactersAreShownAndLongerOnesRefuseTheFile) {
  std::string box250;
  for (int i = 0; i < 250; ++i) box250 += "\u2500";
  struct Case {
    const char* what;
    std::string line;
    bool refused;
  } cases[] = {
      {"250 characters", std::string(250, 'a'), false},
      {"251 characters", std::string(251, 'a'), true},
      {"250 box-drawing characters in UTF-8", box250, false},
      {"251 box-drawing characters in UTF-8", box250 + "\u2500", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write("WIDE.TXT", "short\n" + c.line + "\nafter\n");
    bool refusal = false;
    bool listed = false;
    View("WIDE.TXT", Expect([&](HeadlessBackend& b) {
                       refusal = b.Find("The line length is greater than 250.").has_value() &&
                                 b.Find("The selected file is not an ASCII file.").has_value() &&
                                 b.Find("No view on this file is available.").has_value();
                       listed = b.Row(3) == "after";
                     }) + (c.refused ? KeyScript(key::Enter) : Exit()));
    EXPECT_EQ(refusal, c.refused);
    EXPECT_EQ(listed, !c.refused);
  }
}

TEST_F(TextViewerTest, TheLargeFileWarningDependsOnWhichViewerShowsTheFile) {
  // 300 000 bytes: above the file viewer's 256 000, below the preview's 358 400.
  Write("BIG.TXT", Lines(3000, 99));
  struct Case {
    const char* what;
    const ViewerKind& kind;
    bool warned;
  } cases[] = {{"file viewer", kFileViewer, true}, {"report preview", kPreviewViewer, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bool warned = false;
    KeyScript keys = Expect([&](HeadlessBackend& b) {
      warned = b.Find("This is a large file and may take a while").has_value();
    });
    if (c.warned) keys += KeyScript(key::Enter) + Pause();
    View("BIG.TXT", keys + Exit(), c.kind);
    EXPECT_EQ(warned, c.warned);
  }
}

// The progress line is looked at where loading stops on a line too long to show: the refusal
// waits with the status line as the lines before it left it. The file is padded out by that
// line to the size under test, which puts it on either side of the large-file warning.
TEST_F(TextViewerTest, TheProgressLineGrowsEveryHundredLinesAndStartsAgainAtFifty) {
  struct Case {
    const char* what;
    const ViewerKind& kind;
    int lines;           // read before the refused line
    std::int32_t bytes;  // the file's size, refused line included
    bool warned;
    int progress;  // progress characters shown, or -1 for "Reading File:" alone
  } cases[] = {
      {"99 lines show no progress yet", kFileViewer, 99, 2000, false, 0},
      {"the 100th line shows the first", kFileViewer, 100, 2000, false, 1},
      {"199 lines still one", kFileViewer, 199, 4000, false, 1},
      {"4900 lines, 49", kFileViewer, 4900, 60000, false, 49},
      {"the 5000th line wraps to none", kFileViewer, 5000, 60000, false, -1},
      {"5001 lines, still wrapped", kFileViewer, 5001, 60000, false, -1},
      {"5100 lines, two after the wrap", kFileViewer, 5100, 60000, false, 2},
      {"9900 lines wrap again, 49 steps on", kFileViewer, 9900, 120000, false, -1},
      {"a file of exactly the viewer's size is not warned of", kFileViewer, 150, 256000, false, 1},
      {"a byte more is", kFileViewer, 150, 256001, true, 1},
      {"the preview's own character", kPreviewViewer, 300, 5000, false, 3},
      {"the preview at exactly its size", kPreviewViewer, 5000, 358400, false, -1},
      {"the preview a byte over", kPreviewViewer, 5000, 358401, true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string file = Lines(c.lines);
    ASSERT_GT(c.bytes - static_cast<std::int32_t>(file.size()), 252);
    file += std::string(static_cast<std::size_t>(c.bytes) - file.size() - 1, 'w') + "\n";
    Write("PROGRESS.TXT", file);
    std::string expected;
    if (c.progress < 0) expected = "Reading File:";
    if (c.progress > 0)
      expected = "Reading File:  " + std::string(static_cast<std::size_t>(c.progress),
                                                 static_cast<char>(c.kind.progressCharacter));
    expected.resize(80, ' ');
    bool warned = false;
    bool refused = false;
    std::string status;
    KeyScript keys = Expect([&](HeadlessBackend& b) {
      warned = b.Find("This is a large file and may take a while").has_value();
    });
    if (c.warned) keys += KeyScript(key::Enter) + Pause();
    keys += Expect([&](HeadlessBackend& b) {
      refused = b.Find("The line length is greater than 250.").has_value();
      status = RawRow(b, kStatusRow);
    });
    View("PROGRESS.TXT", keys + key::Enter, c.kind);
    EXPECT_EQ(warned, c.warned);
    EXPECT_TRUE(refused);
    EXPECT_EQ(status, expected);
  }
}

TEST_F(TextViewerTest, EscWhileLoadingShowsTheLinesReadSoFar) {
  Write("LONG.TXT", Lines(200000));
  std::string last;
  // The first page is shown as soon as it is read, and the Esc typed meanwhile is seen then.
  View("LONG.TXT", KeyScript(key::Enter) /* the large-file warning */ + key::Esc + Pause() + key::End + Expect([&](HeadlessBackend& b) {
                     last = b.Row(22);
                     EXPECT_EQ(b.Row(kStatusRow), "Viewing: LONG.TXT");
                   }) + Exit());
  EXPECT_EQ(last, "LINE 25");
}

TEST_F(TextViewerTest, AtTheMemoryCeilingTheLinesReadSoFarAreShownWithAMessage) {
  // 3 MB of lines against a ceiling of 2 MiB.
  Write("HUGE.TXT", Lines(30000, 99));
  ::setenv("GEARWICK_VIEW_MEMORY_MB", "2", 1);
  bool told = false;
  std::string last;
  View("HUGE.TXT", KeyScript(key::Enter) /* the large-file warning */ + Pause() +
                       Expect([&](HeadlessBackend& b) {
                     told = b.Find("too large to be read into memory.").has_value() &&
                            b.Find("The entire file will not be displayed.").has_value();
                   }) + key::Enter + key::End + Expect([&](HeadlessBackend& b) {
                     last = b.Row(22);
                   }) + Exit());
  ::unsetenv("GEARWICK_VIEW_MEMORY_MB");
  EXPECT_TRUE(told);
  // Some ten thousand lines of 99 fit one block of a mebibyte; the last of them is shown.
  ASSERT_GT(last.size(), 5u);
  const int lastLine = std::stoi(last.substr(5));
  EXPECT_GT(lastLine, 5000);
  EXPECT_LT(lastLine, 30000);
}

TEST_F(TextViewerTest, ScrollsDownAndSidewaysAndShowsAFormFeedAsAPageRule) {
  std::string file = Lines(30);
  file += std::string(83, '-') + "END\n";
  file += "\f\n";
  file += "\fPAGE TWO\n";
  Write("REPORT.TXT", file);
  const std::string rule(80, '\xC4');
  // The last 22 of the 33 lines: the dashes on row 20, the form feeds on rows 21 and 22.
  View("REPORT.TXT", KeyScript(key::PgDn) + key::PgDn + Expect([&](HeadlessBackend& b) {
                       EXPECT_EQ(RawRow(b, 20), std::string(80, '-'));
                       EXPECT_EQ(RawRow(b, 21), rule);
                       EXPECT_EQ(RawRow(b, 22), "PAGE TWO " + rule.substr(9));
                     }) + key::Right + key::Right + key::Right + key::Right + key::Right +
                         key::Right + Expect([&](HeadlessBackend& b) {
                           EXPECT_EQ(RawRow(b, 20), std::string(77, '-') + "END");
                         }) +
                         Exit());
}

TEST_F(TextViewerTest, TheModeButtonSwitchesTo50RowsAndTheSizeComesBackOnLeaving) {
  screen().SetTerminalSize(50, 80);
  SetScreenSize(25, 80);
  Write("LINES.TXT", Lines(100));
  View("LINES.TXT", KeyScript(key::Alt('M')) + Expect([](HeadlessBackend&) {
                      EXPECT_EQ(ScreenRows(), 50);
                    }) + key::Tab + key::Tab + key::Tab + key::End + Expect([](HeadlessBackend& b) {
                      // The list uses the rows it has: 47 of them above the bottom rows.
                      EXPECT_EQ(b.Row(47), "LINE 100");
                      EXPECT_EQ(b.Row(48), "Viewing: LINES.TXT");
                    }) + key::Alt('M') + Expect([](HeadlessBackend&) {
                      EXPECT_EQ(ScreenRows(), 25);
                    }) + key::Alt('M') + Exit());
  EXPECT_EQ(ScreenRows(), 25);
}

TEST_F(TextViewerTest, WithoutFiftyRowsTheModeButtonDoesNothing) {
  Write("LINES.TXT", Lines(3));
  View("LINES.TXT", KeyScript(key::Alt('M')) + Expect([](HeadlessBackend&) {
                      EXPECT_EQ(ScreenRows(), 25);
                    }) + Exit());
}

TEST_F(TextViewerTest, PrintWithoutAPortAsksForOneAndEscThereMovesToExit) {
  Write("LINES.TXT", Lines(3));
  View("LINES.TXT", KeyScript(key::Alt('P')) + Expect([](HeadlessBackend& b) {
                      EXPECT_NE(b.Row(kStatusRow).find("Print to:"), std::string::npos);
                      EXPECT_NE(b.Row(kStatusRow).find("( ) COM2"), std::string::npos);
                    }) + key::Esc + Expect([](HeadlessBackend& b) {
                      EXPECT_EQ(b.Row(kStatusRow), "Viewing: LINES.TXT");
                    }) + key::Enter);  // the focus is on Exit
}

// LPT1 stands for a device path here (a file in the test's folder); while its folder is missing
// the port is not ready.
TEST_F(TextViewerTest, PrintsEveryLineCutTo80In59LinePagesOnceThePortIsReady) {
  Write("LINES.TXT", Lines(130, 90));
  const auto device = folder() / "port" / "lpt1";
  ::setenv("GEARWICK_LPT1", device.c_str(), 1);
  bool notReady = false;
  const KeyScript printOnLpt1 = KeyScript(key::Alt('P')) + key::Right + key::Enter;
  View("LINES.TXT", printOnLpt1 + Expect([&](HeadlessBackend& b) {
                      notReady = b.Find("LPT1 is not ready.").has_value() &&
                                 b.Find("Be sure the Printer is online and attached to").has_value();
                      std::filesystem::create_directory(device.parent_path());
                    }) + key::Enter + printOnLpt1 + Pause() + Exit());
  ::unsetenv("GEARWICK_LPT1");
  EXPECT_TRUE(notReady);
  std::ifstream in(device, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  std::vector<std::string> pages;
  std::string page;
  for (char c : bytes.str()) {
    if (c == '\f') {
      pages.push_back(page);
      page.clear();
    } else {
      page += c;
    }
  }
  EXPECT_EQ(page, "");
  ASSERT_EQ(pages.size(), 3u);
  std::string expected;
  for (int i = 1; i <= 130; ++i) {
    std::string line = "LINE " + std::to_string(i);
    line.resize(80, 'x');
    expected += line + "\r\n";
  }
  EXPECT_EQ(pages[0] + pages[1] + pages[2], expected);
  EXPECT_EQ(pages[0].size(), 59u * 82);
  EXPECT_EQ(pages[1].size(), 59u * 82);
}

// Esc typed while printing stops after the line being printed; the page is still ended.
TEST_F(TextViewerTest, EscWhilePrintingStopsAfterTheCurrentLine) {
  Write("LINES.TXT", Lines(130));
  const auto device = folder() / "lpt1";
  ::setenv("GEARWICK_LPT1", device.c_str(), 1);
  View("LINES.TXT", KeyScript(key::Alt('P')) + key::Right + key::Enter + key::Esc + Exit());
  ::unsetenv("GEARWICK_LPT1");
  std::ifstream in(device, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  EXPECT_EQ(bytes.str(), "LINE 1\r\n\f");
}

TEST_F(TextViewerTest, GoldenScreenOfAFileWithAPageRule) {
  std::string file;
  for (int i = 1; i <= 10; ++i) file += "Line " + std::to_string(i) + " of the first page\n";
  file += "\f\nSecond page\n";
  Write("GOLDEN.TXT", file);
  std::string diff = "not shown";
  View("GOLDEN.TXT", Expect([&](HeadlessBackend& b) {
                       diff = testing::CompareGolden(b.Shown(),
                                                     std::string(GOLDEN_DIR) + "/viewer.txt");
                     }) + Exit());
  EXPECT_EQ(diff, "");
}

}  // namespace
}  // namespace gw
