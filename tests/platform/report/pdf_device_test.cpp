/*
 * Writes real PDF files into a temporary folder and checks them from outside, with tools that
 * report page sizes, fonts, text and ink. A PdfOutput is opened on a path, takes rows and form
 * feeds, and puts the file under its final name at Finish; until then the pages are in a hidden
 * partial file beside it. Most tests go through writePdf, while those that overprint, mark single
 * pages or stop halfway drive the output themselves. The rest cover clearing up after killed
 * writers, the choice of paper and which names count as PDF names.
 */
#include "platform/report/pdf_device.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/data/datafile.h"
#include "platform/error.h"
#include "platform/text/cp437.h"
#include "support/cups_server.h"
#include "support/pdf_tools.h"
#include "support/temp_folder.h"

namespace gw {
namespace {
namespace fs = std::filesystem;

using testing::EnvVar;

// Fails the test on an unknown name but still returns, so the caller goes on. The tests rely on
// upper and lower case being alike here.
PaperSize paper(std::string_view name) {
  PaperSize p;
  EXPECT_TRUE(PaperByName(name, p)) << name;
  return p;
}

// The column width and margin the writer itself uses for this paper, with which the reader turns
// positions on the sheet back into character columns.
testing::PdfGrid grid(std::string_view name) {
  const PaperSize p = paper(name);
  return {PdfOutput::ColumnWidth(p), PdfOutput::MarginColumns(p)};
}

// Writes the rows, each page ended by a form feed; the result of Finish.
PrintResult writePdf(const fs::path& path, const PaperSize& sheet,
                     const std::vector<std::vector<std::string>>& pages,
                     const std::vector<std::string>& letterhead = {}) {
  PrintResult r;
  auto pdf = PdfOutput::Open(path, sheet, "test", r);
  // No output means the open failed, and r already says why.
  if (!pdf) return r;
  pdf->SetLetterhead(letterhead);
  for (const auto& page : pages) {
    // The mark holds for one page only, so it is set again before each page's rows.
    if (!letterhead.empty()) pdf->LetterheadOnThisPage();
    for (const std::string& row : page)
      if (r = pdf->WriteRow(std::span<const std::string>(&row, 1)); !r.ok()) return r;
    if (r = pdf->WriteFormFeed(); !r.ok()) return r;
  }
  // The early returns above skip this, and an output dropped without Finish leaves no file.
  return pdf->Finish();
}

std::vector<std::string> numbered(int from, int count) {
  std::vector<std::string> rows;
  for (int i = from; i < from + count; ++i) rows.push_back("Line " + std::to_string(i));
  return rows;
}

class PdfDeviceTest : public ::testing::Test {
 protected:
  // Must stay ahead of dir_, which is initialised from it.
  testing::TempFolder folder_;
  fs::path dir_ = folder_.path();
};

TEST_F(PdfDeviceTest, EachPageIsOneSheetOfTheChosenPaper) {
  struct Case {
    const char* paper;
    const char* size;
  };
  // Sizes are in points, 72 to the inch: A4's 210 mm is 210 / 25.4 * 72 = 595.276, and Letter's
  // 8.5 by 11 inches is 612 by 792.
  for (const Case c : {Case{"a4", "595.276 x 841.89 pts (A4)"},
                       Case{"Letter", "612 x 792 pts (letter)"}, Case{"LEGAL", "612 x 1008 pts"}}) {
    SCOPED_TRACE(c.paper);
    const fs::path pdf = dir_ / (std::string(c.paper) + ".pdf");
    // Two full pages and a short one. The form feed after the last page must not add a fourth,
    // empty sheet.
    ASSERT_TRUE(writePdf(pdf, paper(c.paper), {numbered(1, 59), numbered(60, 59), numbered(119, 3)},
                         {"Brake & Clutch", "1 Main St"})
                    .ok())
        << ErrorText();
    const std::string info = testing::Run("pdfinfo '" + pdf.string() + "'");
    EXPECT_THAT(info, ::testing::ContainsRegex("Pages: +3\n")) << info;
    EXPECT_THAT(info, ::testing::HasSubstr(c.size)) << info;
  }
}

TEST_F(PdfDeviceTest, TextIsEmbeddedAndReadsBackAsWritten) {
  const std::vector<std::string> rows = {
      "\xDA\xC4\xC4\xBF  Terms Strictly Cash",
      "",
      "\xDF\xDF\xDF\xDF\xDC\xDC\xDC\xDC INVOICE",
      "    3       1  Brake pad set           $45.00  12.50       $0.00        $45.00",
      "",
      "",
      std::string(79, '\xC4'),
      "                                                                   Grand Total :",
  };
  const fs::path pdf = dir_ / "text.pdf";
  ASSERT_TRUE(writePdf(pdf, paper("a4"), {rows}).ok()) << ErrorText();
  const std::string fonts = testing::Run("pdffonts '" + pdf.string() + "'");
  EXPECT_NE(fonts.find("DejaVuSansMono"), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("yes yes"), std::string::npos) << fonts;  // embedded, subset
  std::vector<std::string> want;
  // Rows go in as code page 437 and come back as UTF-8; the empty ones must come back too, in
  // their places.
  for (const auto& r : rows) want.push_back(Cp437ToUtf8(r));
  EXPECT_EQ(testing::PdfTextLines(pdf, grid("a4")), want);
}

TEST_F(PdfDeviceTest, AnOverprintedRuleUnderlinesTheAmountAndKeepsIt) {
  // The invoice's tax row: the amount, then from column 1 blanks and a rule over its column.
  const std::vector<std::string> layers = {
      std::string(57, ' ') + "Tax%" + std::string(12, ' ') + "1.50",
      std::string(64, ' ') + std::string(16, '\xC4')};
  const fs::path pdf = dir_ / "tax.pdf";
  PrintResult r;
  auto out = PdfOutput::Open(pdf, paper("letter"), "test", r);
  ASSERT_TRUE(out) << r.text;
  ASSERT_TRUE(out->WriteRow(layers).ok());
  ASSERT_TRUE(out->Finish().ok());
  // Only the first layer reads back as text: the rule must neither replace the amount nor show up
  // as characters.
  EXPECT_EQ(testing::PdfTextLines(pdf, grid("letter")), std::vector<std::string>{layers[0]});
  // The rule is drawn: the row's cells under the amount hold more ink than the text alone.
  const fs::path plain = dir_ / "plain.pdf";
  ASSERT_TRUE(writePdf(plain, paper("letter"), {{layers[0]}}).ok());
  // The same row without its rule is the measure; the margin of 100 keeps a trifling difference in
  // drawing from passing as a rule.
  EXPECT_GT(testing::InkOfFirstPage(pdf), testing::InkOfFirstPage(plain) + 100);
}

TEST_F(PdfDeviceTest, LetterheadStandsAboveTheRowsOfMarkedPagesOnly) {
  const fs::path pdf = dir_ / "head.pdf";
  PrintResult r;
  auto out = PdfOutput::Open(pdf, paper("a4"), "test", r);
  ASSERT_TRUE(out) << r.text;
  out->SetLetterhead({"Brake & Clutch", "1 Main St", "Springfield, IL 62704"});
  out->LetterheadOnThisPage();
  const std::vector<std::string> rows = numbered(1, 59);
  for (const auto& row : rows) ASSERT_TRUE(out->WriteRow(std::span(&row, 1)).ok());
  ASSERT_TRUE(out->WriteFormFeed().ok());
  ASSERT_TRUE(out->WriteRow(std::span(&rows[0], 1)).ok());
  ASSERT_TRUE(out->WriteFormFeed().ok());
  ASSERT_TRUE(out->Finish().ok());
  auto first = testing::PdfTextLines(pdf, grid("a4"), 1);
  // Three letterhead lines and 59 rows make at least 62; blank lines between them may add more.
  ASSERT_GE(first.size(), 62u);
  EXPECT_EQ(testing::Trimmed(first[0]), "Brake & Clutch");
  EXPECT_EQ(testing::Trimmed(first[1]), "1 Main St");
  EXPECT_EQ(testing::Trimmed(first[2]), "Springfield, IL 62704");
  // Counted from the end, so the gap under the letterhead does not matter.
  EXPECT_EQ(std::vector<std::string>(first.end() - 59, first.end()), rows);
  // The letterhead is still set, but this page was not marked, so its row stands alone.
  EXPECT_EQ(testing::PdfTextLines(pdf, grid("a4"), 2), std::vector<std::string>{"Line 1"});
}

TEST_F(PdfDeviceTest, AFailedOrAbandonedPdfLeavesNoFile) {
  // No such folder, a folder without write permission.
  PrintResult r = writePdf(dir_ / "missing" / "x.pdf", paper("a4"), {{"a"}});
  EXPECT_EQ(r.code, kErrPathNotFound) << r.text;
  const fs::path locked = dir_ / "locked";
  fs::create_directory(locked);
  ::chmod(locked.c_str(), 0500);
  // Root may write whatever the folder's mode says, so the refusal can be tested only as another
  // user.
  if (::geteuid() != 0) {
    r = writePdf(locked / "x.pdf", paper("a4"), {{"a"}});
    EXPECT_EQ(r.code, kErrAccessDenied) << r.text;
  }
  ::chmod(locked.c_str(), 0700);
  // A full disk, as the process's file-size limit stands in for it.
  {
    // By default this signal ends the process at the first write past the limit; ignored, it lets
    // the write fail with an error the writer can report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Only the soft limit is lowered, so the old value can be put back without privileges.
    small.rlim_cur = 2000;
    ::setrlimit(RLIMIT_FSIZE, &small);
    r = writePdf(dir_ / "full.pdf", paper("a4"), {numbered(1, 59), numbered(1, 59)});
    ::setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(r.code, kErrDiskFull) << r.text;
    EXPECT_EQ(ErrorCode(), kErrDiskFull);
  }
  // Given up before Finish.
  {
    // The block's end destroys the output with a row written and no Finish.
    PrintResult opened;
    auto out = PdfOutput::Open(dir_ / "given-up.pdf", paper("a4"), "test", opened);
    ASSERT_TRUE(out);
    const std::string row = "half";
    ASSERT_TRUE(out->WriteRow(std::span(&row, 1)).ok());
  }
  // Lists whatever is there, so a forgotten partial file is caught as well as a half-written PDF.
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir_))
    if (e.path().filename() != "locked") left.push_back(e.path().filename().string());
  // The message is evaluated only on failure, when the list has a first element.
  EXPECT_TRUE(left.empty()) << left.front();
}

// What a killed writer left goes; a writer at work, a file just made and other files stay.
TEST_F(PdfDeviceTest, OnlyTheTemporaryFilesOfKilledWritersAreRemoved) {
  PrintResult opened;
  auto atWork = PdfOutput::Open(dir_ / "at-work.pdf", paper("letter"), "test", opened);
  ASSERT_TRUE(atWork) << opened.text;
  struct Left {
    const char* name;
    const char* content;
    bool removed;
  };
  // To be removed, a file needs the leading dot, ".pdf.partial-" in either case, and some content.
  // An empty one may belong to a writer that has only just made it.
  const Left files[] = {
      {".killed.pdf.partial-4242", "%PDF-1.5 half", true},
      {".KILLED.PDF.partial-77", "%PDF-1.5 half", true},
      {".just-made.pdf.partial-99", "", false},
      {".notes.txt.partial-4242", "not ours", false},
      {"killed.pdf.partial-4242", "no leading dot", false},
  };
  for (const Left& f : files) std::ofstream(dir_ / f.name) << f.content;
  // Its lock, not its size, keeps the writer's file: it holds its first sheet already.
  const std::string first = "page one";
  ASSERT_TRUE(atWork->WriteRow(std::span(&first, 1)).ok());
  ASSERT_TRUE(atWork->WriteFormFeed().ok());
  const fs::path own = dir_ / (".at-work.pdf.partial-" + std::to_string(::getpid()));
  // Makes sure the file is no longer empty, or the rule for files just made could be what spares
  // it.
  ASSERT_GT(fs::file_size(own), 0u);
  std::vector<fs::path> removed = RemoveAbandonedPdfs(dir_);
  // The order in which a folder is listed is not fixed, so both lists are sorted before they are
  // compared.
  std::sort(removed.begin(), removed.end());
  std::vector<fs::path> expected;
  for (const Left& f : files)
    if (f.removed) expected.push_back(dir_ / f.name);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(removed, expected);
  for (const Left& f : files) EXPECT_EQ(fs::exists(dir_ / f.name), !f.removed) << f.name;
  // The writer at work keeps its file and finishes it.
  const std::string row = "still here";
  ASSERT_TRUE(atWork->WriteRow(std::span(&row, 1)).ok());
  EXPECT_TRUE(atWork->Finish().ok());
  EXPECT_FALSE(fs::exists(own));
  // Read without a page number, the text has a form feed between the pages.
  EXPECT_EQ(testing::PdfTextLines(dir_ / "at-work.pdf", grid("letter")),
            (std::vector<std::string>{"page one", "\f", "still here"}));
}

TEST_F(PdfDeviceTest, PaperComesFromTheEnvironmentThenTheSystem) {
  PaperSize p;
  std::string why;
  {
    EnvVar own("GEARWICK_PAPER", "A4");
    ASSERT_TRUE(ShopPaper(p, why));
    EXPECT_EQ(p.name, "a4");
  }
  {
    // A wrong name is an error, with no fall back to the system's paper.
    EnvVar own("GEARWICK_PAPER", "napkin");
    EXPECT_FALSE(ShopPaper(p, why));
    EXPECT_EQ(why, "GEARWICK_PAPER names no paper size: napkin (try a4, letter or legal)");
  }
  {
    // Set but empty counts as not set, so PAPERSIZE decides.
    EnvVar own("GEARWICK_PAPER", "");
    EnvVar system("PAPERSIZE", "legal");
    ASSERT_TRUE(ShopPaper(p, why));
    EXPECT_EQ(p.name, "legal");
  }
  // Case, a DOS path and trailing blanks do not matter, but the name must end in .pdf and have
  // something before it.
  for (const char* name : {"x.pdf", "X.PDF", "C:\\OUT\\Inv.Pdf  "})
    EXPECT_TRUE(IsPdfName(name)) << name;
  for (const char* name : {"pdf", ".pdf", "x.pdf.txt", "LPT1"})
    EXPECT_FALSE(IsPdfName(name)) << name;
}

}  // namespace
}  // namespace gw
