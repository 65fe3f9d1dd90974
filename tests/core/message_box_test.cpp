/*
 * Runs the message box and the file error report against a scripted headless screen. A test queues
 * keys and checkpoints with Feed, then makes the blocking call; a checkpoint runs while the box is
 * still up and copies what it sees into locals, which are compared after the call returns. The
 * text travels in the globals MESSAGE_LINE1 to MESSAGE_LINE3, so it has to be set before
 * MessageBox is called. SetMessageLines only fills those globals and is checked without a screen.
 */
#include "core/message_box.h"

#include <string>

#include "core/records.h"
#include "platform/error.h"
#include "platform/text/strings.h"
#include "support/headless_fixture.h"

namespace gw {
namespace {

using testing::HeadlessTest;

class MessageBoxTest : public HeadlessTest {
 protected:
  // The message lines are globals that outlive a test; without this, text from an earlier test
  // could turn up in lines a later one leaves unset.
  void SetUp() override { ClearGlobals(); }
  // The three message rows as shown: the box is centred, so its lines start at column 18
  // (column 5 of a 53-column window at column 14) on rows 11 to 13.
  std::array<std::string, 3> shownLines() const {
    std::array<std::string, 3> lines;
    for (int i = 0; i < 3; ++i) {
      // A row takes 80 characters and a line end, hence 81: row 11 starts at byte 10 * 81 = 810,
      // and index 17 within it is column 18.
      std::string row = const_cast<MessageBoxTest*>(this)->screen().ScreenBytes().substr(
          static_cast<std::size_t>(10 + i) * 81, 80);
      lines[i] = row.substr(17, 45);
    }
    return lines;
  }
};

TEST_F(MessageBoxTest, LinesAreCentredWithinFortyFiveColumns) {
  const std::string full(45, 'x');
  PopString(MESSAGE_LINE1, full);
  PopString(MESSAGE_LINE2, "abc");
  std::array<std::string, 3> seen;
  // The lines must be read while the box waits, since MessageBox takes the box away and blanks the
  // globals before it returns.
  Feed(Checkpoint([&](HeadlessBackend&) { seen = shownLines(); }) + key::Enter);
  MessageBox();
  EXPECT_EQ(seen[0], full);
  // "abc" leaves 45 - 3 = 42 blanks, 21 on each side.
  EXPECT_EQ(seen[1], std::string(21, ' ') + "abc" + std::string(21, ' '));
  EXPECT_EQ(seen[2], std::string(45, ' '));
}

TEST_F(MessageBoxTest, BoxIsFramedAndLinesAreClearedAfterwards) {
  PopString(MESSAGE_LINE3, "third");
  bool sawOk = false;
  std::uint8_t topLeft = 0, side = 0, bottom = 0;
  Feed(Checkpoint([&](HeadlessBackend& s) {
         sawOk = s.Find("Ok").has_value();
         topLeft = s.CharAt(9, 14);
         side = s.AttributeAt(10, 14);
         bottom = s.CharAt(17, 20);
       }) +
       key::Enter);
  MessageBox();
  EXPECT_TRUE(sawOk);
  // In code page 437, 219 is the full block and 220 the lower half block; attribute 0x74 is colour
  // 4 on background 7.
  EXPECT_EQ(topLeft, 219);
  EXPECT_EQ(side, 0x74);
  EXPECT_EQ(bottom, 220);
  EXPECT_EQ(MESSAGE_LINE1.view(), std::string(45, ' '));
  EXPECT_EQ(MESSAGE_LINE3.view(), std::string(45, ' '));
  // Closing restored what lay under the box.
  PresentScreen();
  EXPECT_FALSE(screen().Find("Ok").has_value());
}

TEST_F(MessageBoxTest, ADetailHasTheRowUnderTheLinesToItselfCutAtFortyFive) {
  PopString(MESSAGE_LINE1, "The Record is locked by another workstation ");
  const std::string holder = HolderLine("anna on bench-2 since 14:05");
  EXPECT_EQ(holder, "Held by anna on bench-2 since 14:05");
  std::string row, okRow;
  Feed(Checkpoint([&](HeadlessBackend& s) {
         // The window's top row is screen row 9, so its row 6 is screen row 14, at index 13.
         row = s.ScreenBytes().substr(13 * 81 + 17, 45);  // window row 6
         okRow = s.ScreenBytes().substr(14 * 81 + 17, 45);
       }) +
       key::Enter);
  MessageBox(holder + " and a good deal more besides");
  // The holder line is 35 characters long, so ten more fit, " and a goo"; at 45 the text fills the
  // row and centring adds nothing.
  EXPECT_EQ(row, Center("Held by anna on bench-2 since 14:05 and a goo", 45));
  EXPECT_NE(okRow.find("Ok"), std::string::npos);
  EXPECT_EQ(HolderLine(""), "");  // nobody known: no line, the plain box
}

TEST_F(MessageBoxTest, AnEmptyBoxStillWaitsForOk) {
  bool shown = false;
  Feed(Checkpoint([&](HeadlessBackend& s) { shown = s.Find("Ok").has_value(); }) + key::Enter);
  MessageBox();
  EXPECT_TRUE(shown);
}

TEST(SetMessageLinesTest, OverlongLinesHandWordsToNeighbours) {
  struct Case {
    const char* in[3];
    const char* out[3];
  };
  // The first line of case one is 46 characters, so "Duplicate" moves down. In case two the third
  // line is 47, and "is" moves up because the second line has room: 39 + 3 = 42.
  const Case cases[] = {
      {{"When adding a record, an unexplained Duplicate", "error was encountered.", ""},
       {"When adding a record, an unexplained", "Duplicate error was encountered.", ""}},
      {{"The transaction cannot be completed at ", "at this time.  One or more of the files",
        "is already locked.  You may retry the operation"},
       {"The transaction cannot be completed at", "at this time.  One or more of the files is",
        "already locked.  You may retry the operation"}},
      {{"short", "", "lines"}, {"short", "", "lines"}},
  };
  for (const auto& c : cases) {
    SetMessageLines(c.in[0], c.in[1], c.in[2]);
    const Text<45>* lines[] = {&MESSAGE_LINE1, &MESSAGE_LINE2, &MESSAGE_LINE3};
    for (int i = 0; i < 3; ++i) {
      Text<45> want;
      // Going through a Text<45> pads the expected text with blanks to the full width, as the
      // globals are.
      want = c.out[i];
      EXPECT_EQ(lines[i]->view(), want.view()) << c.in[0] << " / line " << i + 1;
    }
  }
}

class ReportFileErrorTest : public HeadlessTest {};

TEST_F(ReportFileErrorTest, NothingToReportShowsNothing) {
  ClearError();
  EXPECT_FALSE(ReportFileError("File Access Error"));
  // No script is fed here: without an error the call must return before it draws or waits for a
  // key.
  EXPECT_EQ(screen().presentCount(), 0);
}

TEST_F(ReportFileErrorTest, ReportHasCauseFileAndErrorLines) {
  struct Case {
    const char* file;
    std::string expected;
  };
  // With an empty file name the whole "File :" line drops out, not just the name.
  const Case cases[] = {
      {"CUSTOMER", "Cause: Could not READ Record\n\rFile : CUSTOMER\n\rError: 43 - Held\n\r"},
      {"", "Cause: Could not READ Record\n\rError: 43 - Held\n\r"},
  };
  for (const auto& c : cases) {
    SetError(43, "Held", c.file);
    bool shown = false;
    Feed(Checkpoint(
             [&](HeadlessBackend& s) { shown = s.Find("Could not READ Record").has_value(); }) +
         key::Enter);
    EXPECT_TRUE(ReportFileError("Could not READ Record"));
    EXPECT_TRUE(shown);
    // The report text is clipped before the comparison, so trailing blanks do not count.
    EXPECT_EQ(Clip(ERROR_REPORT_TEXT.view()), c.expected);
  }
}

}  // namespace
}  // namespace gw
