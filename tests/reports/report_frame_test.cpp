#include "reports/report_frame.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/report/host_paths.h"
#include "platform/stop.h"
#include "reports/print_customer_list.h"
#include "reports/reports_fixture.h"
#include "support/cups_server.h"

namespace gw {
namespace {

using testing::Choice;
using testing::Choose;
using testing::gPreview;
using testing::ToFile;

class ReportFrameTest : public testing::ReportTest {
 protected:
  ReportFrameTest() {
    AddCustomers({{7, "Smith Garage", "1 Elm St", "", "Boston", "MA", 2134, 617, 5550101, "Smith"},
                  {3, "Jones Motors", "9 Oak St", "", "Salem", "MA", 1970, 978, 5550199, "Jones"}});
  }
  void List(const KeyScript& keys) { Run(PrintCustomerListWith, keys); }
  std::string Name() { return Clip(TEXT_FILE_NAME.view()); }
  bool Exists(const std::string& name) { return std::filesystem::exists(folder() / name); }
};

TEST_F(ReportFrameTest, CancelPrintsNothingAndOkInTheNextRunCancelsAgain) {
  std::filesystem::remove(folder() / "CUSTOMER.gwd");
  List(KeyScript(key::Alt('C')));
  EXPECT_EQ(Name(), "CANCEL");
  List(KeyScript(key::Enter));
  EXPECT_EQ(Name(), "CANCEL");
  EXPECT_FALSE(Exists("CUSTOMER.gwd"));  // no data file was even opened
  List(KeyScript(key::Right) + key::Esc);  // Esc on the radio buttons is Cancel too
  EXPECT_EQ(Name(), "CANCEL");
}

// A name typed under FILE is resolved as a radio choice of the same text would be.
TEST_F(ReportFrameTest, TypedNamesGoToFilesOrToTheScreen) {
  struct Case {
    const char* typed;
    const char* file;  // the file written, or nullptr when previewed
  } cases[] = {
      {"LIST.TXT", "LIST.TXT"},
      {"LPTX", "LPTX"},  // LPT and no digit: a file
      {"A-NAME-OF-FORTY-CHARACTERS-FOR-THE-LIST1", "A-NAME-OF-FORTY-CHARACTERS-FOR-THE-LIST1"},
      {"SCREEN", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    gPreview = {};
    List(ToFile(c.typed));
    if (c.file) {
      EXPECT_EQ(Name(), c.file);
      EXPECT_NE(testing::ReadFile(folder() / c.file).find("Jones Motors"), std::string::npos);
      EXPECT_EQ(gPreview.calls, 0);
    } else {
      EXPECT_EQ(gPreview.calls, 1);
      EXPECT_EQ(gPreview.name, "RPT00001.$$$");
      EXPECT_NE(gPreview.bytes.find("Jones Motors"), std::string::npos);
      EXPECT_EQ(Name(), "RPT00001.$$$");
      EXPECT_FALSE(Exists("RPT00001.$$$"));
    }
  }
}

TEST_F(ReportFrameTest, ScreenPreviewsTheSpoolFileAndDeletesItAfterwards) {
  List(Choose(Choice::Screen));
  EXPECT_EQ(gPreview.calls, 1);
  EXPECT_EQ(gPreview.name, "RPT00001.$$$");
  EXPECT_NE(gPreview.bytes.find("Customer List"), std::string::npos);
  EXPECT_FALSE(Exists("RPT00001.$$$"));
  EXPECT_EQ(Name(), "RPT00001.$$$");
}

TEST_F(ReportFrameTest, EscInTheFileNameChangesNothingAndANameLeftFromBeforeIsWrittenAgain) {
  List(ToFile("FIRST.TXT"));
  std::filesystem::remove(folder() / "FIRST.TXT");
  List(Choose(Choice::File) + Keys("OTHER.TXT") + key::Esc + Expect([&](HeadlessBackend&) {
         EXPECT_EQ(Name(), "FIRST.TXT");
       }) + key::Enter);
  EXPECT_TRUE(Exists("FIRST.TXT"));
  EXPECT_FALSE(Exists("OTHER.TXT"));
}

// Blank, or the spool file of the last screen report: Ok would print to nowhere or into a hidden
// file, so the dialog stays with a hint until a destination is chosen.
TEST_F(ReportFrameTest, OkWithNowhereToGoKeepsTheDialogOpenWithAHint) {
  struct Case {
    const char* what;
    KeyScript before;
  } cases[] = {
      {"blank after start-up", KeyScript()},
      {"the deleted spool file", Choose(Choice::Screen)},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearVariable(TEXT_FILE_NAME);
    if (!c.before.steps().empty()) List(c.before);
    bool hinted = false;
    List(KeyScript(key::Enter) + Expect([&](HeadlessBackend&) {
           hinted = Shows("Choose where the report is to go:");
         }) + key::Enter + ToFile("CHOSEN.TXT"));
    EXPECT_TRUE(hinted);
    EXPECT_TRUE(Exists("CHOSEN.TXT"));
    std::filesystem::remove(folder() / "CHOSEN.TXT");
  }
}

TEST_F(ReportFrameTest, EscDuringAScreenReportShowsNoPreviewNoMessageAndLeavesNoSpoolFile) {
  std::vector<CustomerRecord> many;
  for (int i = 1; i <= 300; ++i)
    many.push_back(testing::CustomerOf({100 + i, "Customer", "1 Elm St", "", "Boston", "MA", 2134,
                                        617, 5550101, "Smith"}));
  testing::SeedRecords<CustomerRecord>(folder(), CUSTOMER, many);
  // Any message would wait for a key and find the script used up.
  List(Choose(Choice::Screen) + key::Esc);
  EXPECT_EQ(gPreview.calls, 0);
  EXPECT_FALSE(Exists("RPT00001.$$$"));
}

// COM ports get no readiness test: an unmapped COM1 is found wanting only by the engine.
TEST_F(ReportFrameTest, Com1IsNotCheckedBeforeTheReportOpens) {
  ::unsetenv("GEARWICK_COM1");
  bool offLine = true, refused = false;
  List(Choose(Choice::COM1) + Expect([&](HeadlessBackend&) {
         offLine = Shows("The Printer is OffLine!");
         refused = Shows("The report could not be printed:");
       }) + key::Enter);
  EXPECT_FALSE(offLine);
  EXPECT_TRUE(refused);
  EXPECT_EQ(Name(), "");
}

// Ctrl+C while the preview waits for a key unwinds through the frame, which still deletes the
// spool file.
TEST_F(ReportFrameTest, AProgramStopDuringThePreviewLeavesNoSpoolFile) {
  Feed(Choose(Choice::Screen));
  EXPECT_THROW(PrintCustomerListWith([] {
                 EXPECT_TRUE(std::filesystem::exists("RPT00001.$$$"));
                 throw ProgramStop{SIGINT};
               }),
               ProgramStop);
  EXPECT_FALSE(Exists("RPT00001.$$$"));
}

TEST_F(ReportFrameTest, AFileThatCannotBeMadeIsReportedAndNotTakenForAFinishedReport) {
  bool told = false;
  List(ToFile("NOFOLDER\\OUT.TXT") + Expect([&](HeadlessBackend&) {
         told = Shows("The report could not be printed:");
       }) + key::Enter);
  EXPECT_TRUE(told);
  EXPECT_FALSE(Exists("NOFOLDER"));
}

// The spool folder: unset, a DOS path with and without its final backslash, a host folder with
// and without its final slash; the name taken goes on to the next number; the current
// directory never changes.
TEST_F(ReportFrameTest, SpoolFilesAreNumberedInKortmpWithOneSeparatorAndMadeExclusively) {
  std::filesystem::create_directory(folder() / "SPOOL");
  const std::string dos = CurrentDirectory() + "\\SPOOL";
  const std::string host = (folder() / "SPOOL").string();
  struct Case {
    const char* what;
    std::string kortmp;  // empty: unset
    std::string expected;
    std::filesystem::path made;
  } cases[] = {
      {"unset", "", "RPT00001.$$$", folder() / "RPT00001.$$$"},
      {"unset, the first taken", "", "RPT00002.$$$", folder() / "RPT00002.$$$"},
      {"DOS path", dos, dos + "\\RPT00001.$$$", folder() / "SPOOL" / "RPT00001.$$$"},
      {"DOS path and backslash", dos + "\\", dos + "\\RPT00002.$$$",
       folder() / "SPOOL" / "RPT00002.$$$"},
      // A host folder keeps its own separator: one style in the path the preview shows.
      {"host folder", host, host + "/RPT00003.$$$", folder() / "SPOOL" / "RPT00003.$$$"},
      {"host folder and slash", host + "/", host + "/RPT00004.$$$",
       folder() / "SPOOL" / "RPT00004.$$$"},
  };
  const auto here = std::filesystem::current_path();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.kortmp.empty())
      ::unsetenv("KORTMP");
    else
      ::setenv("KORTMP", c.kortmp.c_str(), 1);
    auto path = CreateSpoolFile();
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(*path, c.expected);
    EXPECT_TRUE(std::filesystem::exists(c.made));
    EXPECT_EQ(std::filesystem::current_path(), here);
  }
  ::setenv("KORTMP", (dos + "\\MISSING").c_str(), 1);
  Feed(Expect([&](HeadlessBackend&) {
         EXPECT_TRUE(Shows("The report's spool file cannot be made in"));
       }) + key::Enter);
  EXPECT_FALSE(CreateSpoolFile().has_value());
  ::unsetenv("KORTMP");
}

// With every name from RPT00001.$$$ to RPT99999.$$$ taken, the search says so and stops.
TEST_F(ReportFrameTest, TheSpoolSearchStopsWithAMessageWhenEveryNumberIsTaken) {
  const auto full = folder() / "FULL";
  std::filesystem::create_directory(full);
  for (int n = 1; n <= 99999; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "RPT%05d.$$$", n);
    std::ofstream{full / name};
  }
  ::setenv("KORTMP", (CurrentDirectory() + "\\FULL").c_str(), 1);
  bool told = false;
  Feed(Expect([&](HeadlessBackend&) {
         told = Shows("Every spool file name is taken:") && Shows("RPT00001.$$$ to RPT99999.$$$");
       }) + key::Enter);
  EXPECT_FALSE(CreateSpoolFile().has_value());
  EXPECT_TRUE(told);
  EXPECT_FALSE(std::filesystem::exists(full / "RPT100000.$$$"));
  ::unsetenv("KORTMP");
}

// LPT1 is a raw queue of a private CUPS server: stopped, the report says the printer is off line
// and prints nothing; started again, the list arrives as the printer's bytes.
using ReportPrinterTest = testing::WithPrivateCups<ReportFrameTest>;

TEST_F(ReportPrinterTest, Lpt1OffLineThenOnAndBlankAfterwards) {
  ::setenv("GEARWICK_LPT1", "RAWQ", 1);
  ASSERT_TRUE(cups().Command("cupsdisable RAWQ"));
  bool offLine = false;
  List(Choose(Choice::LPT1) + Expect([&](HeadlessBackend&) {
         offLine = Shows("The Printer is OffLine!") && Shows("Please Correct the Situation!");
       }) + key::Enter);
  EXPECT_TRUE(offLine);
  EXPECT_EQ(Name(), "LPT1");
  ASSERT_TRUE(cups().Command("cupsenable RAWQ"));
  List(Choose(Choice::LPT1));
  EXPECT_EQ(Name(), "");
  auto job = cups().RawJob(1);
  ::unsetenv("GEARWICK_LPT1");
  ASSERT_TRUE(job.has_value());
  EXPECT_EQ(testing::CompareReportGolden(*job, "customer_list_raw.bin"), "");
  EXPECT_FALSE(cups().RawJob(2, std::chrono::seconds(1)).has_value());
}

// The off-line box keeps its first and last lines and names the cause on the middle one.
TEST_F(ReportPrinterTest, TheOffLineBoxSaysWhyOnItsMiddleLine) {
  ASSERT_TRUE(cups().Command("lpadmin -p STOPQ -E -v socket://127.0.0.1:9 -m raw"));
  ASSERT_TRUE(cups().Command("cupsdisable STOPQ"));
  struct Case {
    Choice port;
    const char* variable;
    const char* value;  // null: unset
    std::string_view cause;
  };
  const Case cases[] = {
      {Choice::LPT3, "GEARWICK_LPT3", nullptr, "LPT3: no printer LPT3; set GEARWICK_LPT3"},
      {Choice::LPT2, "GEARWICK_LPT2", "STOPQ", "LPT2: printer STOPQ is stopped"},
      {Choice::LPT2, "GEARWICK_LPT2", "NOSUCHQ", "LPT2: no printer NOSUCHQ (GEARWICK_LPT2)"},
      {Choice::LPT4, "GEARWICK_LPT4", "/no/such/folder/lpt4",
       "LPT4: /no/such/folder/lpt4 cannot be made"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cause);
    if (c.value)
      ::setenv(c.variable, c.value, 1);
    else
      ::unsetenv(c.variable);
    std::optional<std::pair<int, int>> first, middle, last;
    List(Choose(c.port) + Expect([&](HeadlessBackend& b) {
           first = b.Find("The Printer is OffLine!");
           middle = b.Find(c.cause);
           last = b.Find("Please Correct the Situation!");
         }) +
         key::Enter);
    ::unsetenv(c.variable);
    ASSERT_TRUE(first && middle && last);
    EXPECT_EQ(middle->first, first->first + 1);
    EXPECT_EQ(last->first, first->first + 2);
  }
}

}  // namespace
}  // namespace gw
