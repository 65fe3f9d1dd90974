#include "platform/report/report.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/error.h"
#include "platform/text/cp437.h"
#include "platform/text/number.h"
#include "support/cups_server.h"
#include "support/temp_folder.h"

namespace gw {
namespace {
namespace fs = std::filesystem;
using namespace layout;

// A list report like the shop's: a page header with the page number, one detail line with a
// number, a text and an amount, and the FORMFEED footer.
constexpr LayoutItem kHeader[] = {
    Literal(1, 30, "TEST LIST"),
    Literal(1, 70, "Page:"),
    NumberField(1, 76, 3, "n3", VarType::Short),
    Literal(2, 1, "Number  Name                   Amount"),
    Literal(3, 1, "\xC4\xC4\xC4\xC4\xC4\xC4  \xC4\xC4\xC4\xC4"),
};
constexpr LayoutItem kDetail[] = {
    NumberField(1, 1, 6, "n_6", VarType::Long),
    TextField(1, 9, 20, 20),
    NumberField(1, 30, 10, "n$10.2", VarType::Decimal, 5, 2),
};
constexpr LayoutItem kFooter[] = {Control(1, 1, kFormFeed)};
constexpr LayoutBand kBands[] = {
    {BandKind::PageHeader, kHeader},
    {BandKind::Detail, kDetail},
    {BandKind::PageFooter, kFooter},
};
constexpr LayoutDesc kList{59,    80, CounterType::Short, CounterType::Byte, 64, kGenericPrinter,
                           kBands};
constexpr auto kListLayout = BuildReportLayout<kList>();

// A five-line band (an invoice-like block), for bands that must move whole, and the
// carriage-return control printing a rule over an amount.
constexpr LayoutItem kBlock[] = {
    TextField(1, 1, 20, 20),
    Literal(3, 58, "Tax%"),
    NumberField(3, 70, 10, "n10.2", VarType::Decimal, 5, 2),
    Control(3, 80, kCarriageReturn),
    Literal(3, 1,
            std::string_view("                                                                "
                             "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4")),
    Blank(5),
};
constexpr LayoutBand kBlockBands[] = {
    {BandKind::PageHeader, kHeader},
    {BandKind::Detail, kBlock},
    {BandKind::PageFooter, kFooter},
};
constexpr LayoutDesc kBlocks{
    59, 83, CounterType::Short, CounterType::Byte, 64, kGenericPrinter, kBlockBands};
constexpr auto kBlockLayout = BuildReportLayout<kBlocks>();

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Compares output with a golden file beside the test; GEARWICK_UPDATE_GOLDEN=1 rewrites it.
void ExpectGolden(const std::string& actual, const std::string& name) {
  const fs::path path = fs::path(REPORT_GOLDEN_DIR) / name;
  if (std::getenv("GEARWICK_UPDATE_GOLDEN")) std::ofstream(path, std::ios::binary) << actual;
  const std::string want = slurp(path);
  if (want == actual) return;
  std::istringstream a(actual), w(want);
  std::string la, lw;
  for (int line = 1;; ++line) {
    bool ga = static_cast<bool>(std::getline(a, la)), gw = static_cast<bool>(std::getline(w, lw));
    if (!ga && !gw) break;
    if (la != lw || ga != gw) {
      ADD_FAILURE() << name << " differs first at line " << line << "\n  want: \"" << lw
                    << "\"\n   got: \"" << la << "\"\n(GEARWICK_UPDATE_GOLDEN=1 rewrites it)";
      return;
    }
  }
  ADD_FAILURE() << name << " differs";
}

// The variables of a run of the list report.
struct ListRun {
  Short page{};
  Byte line{};
  Text<64> device{};
  Long number{};
  Text<20> name{};
  Packed<5, 2> amount{};
  Report report;

  explicit ListRun(std::string_view to) {
    device = to;
    EXPECT_TRUE(PrepareReport(report, kListLayout).ok());
    EXPECT_TRUE(BindReport(report, &page, &line, device.bytes, {page, number, name, amount}).ok())
        << ErrorText();
  }
  PrintResult detail(int i) {
    number = i;
    name = "Customer " + std::to_string(i);
    StoreDecimal(amount, Number::FromUnits(i * 1234, 2));
    return PrintBand(report, 2);
  }
  // Opens, prints `n` details, ends; the first failure.
  PrintResult run(int n) {
    if (PrintResult r = OpenReport(report); !r.ok()) return r;
    for (int i = 1; i <= n; ++i)
      if (PrintResult r = detail(i); !r.ok()) return r;
    return EndReport(report);
  }
};

std::vector<std::string> pagesOf(const std::string& out) {
  std::vector<std::string> pages;
  std::size_t start = 0;
  for (std::size_t ff; (ff = out.find('\f', start)) != std::string::npos; start = ff + 1)
    pages.push_back(out.substr(start, ff - start));
  EXPECT_EQ(start, out.size()) << "output ends with a form feed";
  return pages;
}
int linesOf(const std::string& page) {
  return static_cast<int>(std::count(page.begin(), page.end(), '\n'));
}

class ReportTest : public ::testing::Test {
 protected:
  testing::TempFolder dir_;
  fs::path file(const char* name) const { return dir_.path() / name; }
};

TEST_F(ReportTest, BuiltLayoutHeaderBytes) {
  const unsigned char want[47] = {
      0x40, 0xFF, 0xFF, 0x00, 59,   0,    0,    0,  80, 2,    0xFE, 0xFE, 0xFE, 0xFE, 1, 0xFE,
      0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 64, 0,  0xFF, 0xFF, 0xFF, 0xFF, 15,   0, 4,
      0,    0,    0,    0,    0,    0,    0,    0,  0,  0,    0,    0,    0,    0,    0};
  EXPECT_EQ(std::vector<unsigned char>(kListLayout.begin(), kListLayout.begin() + 47),
            std::vector<unsigned char>(want, want + 47));
  // The first band: kind, 17 zeros, then its first item (row 1 is current: column 30, text).
  EXPECT_EQ(kListLayout[47], 0x41);
  for (int i = 48; i < 65; ++i) EXPECT_EQ(kListLayout[i], 0) << i;
  const unsigned char item[] = {0x71, 30, 0x45, 0xFF, 0xFF, 0xFF, 0xFF, 9, 0};
  EXPECT_EQ(std::vector<unsigned char>(kListLayout.begin() + 65, kListLayout.begin() + 74),
            std::vector<unsigned char>(item, item + 9));
  // The string table ends with the footer's control name, unterminated; the detail's last
  // picture before it, with its zero.
  const std::string tail(kListLayout.end() - 15, kListLayout.end());
  EXPECT_EQ(tail, std::string("n$10.2\0FORMFEED", 15));
  // The table starts with the printer definition right after the band list's end byte.
  const std::string all(kListLayout.begin(), kListLayout.end());
  EXPECT_NE(all.find(std::string("\0\0GENERIC PRINTERTEST LISTPage:", 31)), std::string::npos);

  ParsedLayout parsed;
  std::string error;
  ASSERT_TRUE(ParseReportLayout(kListLayout, parsed, error)) << error;
  ASSERT_EQ(parsed.bands.size(), 3u);
  EXPECT_EQ(parsed.bands[0].height, 3);
  EXPECT_EQ(parsed.bands[1].height, 1);
  EXPECT_EQ(parsed.fields.size(), 4u);
  ASSERT_TRUE(ParseReportLayout(kBlockLayout, parsed, error)) << error;
  EXPECT_EQ(parsed.bands[1].height, 5);
}

TEST_F(ReportTest, GoldenListOf130DetailsAndEmptyReport) {
  ListRun run(file("list.txt").string());
  ASSERT_TRUE(run.run(130).ok()) << ErrorText();
  const std::string out = slurp(file("list.txt"));
  ExpectGolden(out, "list_130.txt");
  std::vector<std::string> pages = pagesOf(out);
  ASSERT_EQ(pages.size(), 3u);  // 3 + 56, 3 + 56, 3 + 18 lines
  EXPECT_EQ(linesOf(pages[0]), 59);
  EXPECT_EQ(linesOf(pages[1]), 59);
  EXPECT_EQ(linesOf(pages[2]), 21);
  EXPECT_EQ(run.page, 3);
  EXPECT_EQ(run.line, 21);  // the lines of the last page

  // 112 details fill two pages exactly: no third page holding only its header.
  ListRun exact(file("exact.txt").string());
  ASSERT_TRUE(exact.run(112).ok());
  EXPECT_EQ(pagesOf(slurp(file("exact.txt"))).size(), 2u);

  // Nothing printed: page 1 with its header and footer.
  ListRun empty(file("empty.txt").string());
  ASSERT_TRUE(empty.run(0).ok());
  ExpectGolden(slurp(file("empty.txt")), "list_empty.txt");

  // A few details: one page, one footer, printed by EndReport.
  ListRun few(file("few.txt").string());
  ASSERT_TRUE(OpenReport(few.report).ok());
  for (int i = 1; i <= 5; ++i) ASSERT_TRUE(few.detail(i).ok());
  EXPECT_EQ(few.line, 8);
  EXPECT_EQ(slurp(file("few.txt")).find('\f'), std::string::npos);
  ASSERT_TRUE(EndReport(few.report).ok());
  EXPECT_EQ(pagesOf(slurp(file("few.txt"))).size(), 1u);
}

TEST_F(ReportTest, FieldsPrintThroughTheirPictures) {
  struct Case {
    std::int32_t number;
    std::string name;
    std::int64_t cents;
    std::string row;
  };
  const Case cases[] = {
      {7, "Ann", 1250, "     7  Ann                      $12.50"},
      {0, "", 0, "                                  $0.00"},  // n_6 shows zero as blanks
      {-42, "Bob", -99, "   -42  Bob                      -$0.99"},
      {123456, std::string(20, 'x'), 999999999, "123456  xxxxxxxxxxxxxxxxxxxx ##########"},
      {1234567, "Cut to twenty characters!", 1, "######  Cut to twenty charac      $0.01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    fs::path out = file("fields.txt");
    ListRun run(out.string());
    ASSERT_TRUE(OpenReport(run.report).ok());
    run.number = c.number;
    run.name = c.name;
    ASSERT_TRUE(StoreDecimal(run.amount, Number::FromUnits(c.cents, 2)));
    ASSERT_TRUE(PrintBand(run.report, 2).ok());
    ASSERT_TRUE(EndReport(run.report).ok());
    std::istringstream lines(slurp(out));
    std::string line;
    for (int i = 0; i < 4; ++i) std::getline(lines, line);
    EXPECT_EQ(line, c.row);
  }
}

TEST_F(ReportTest, BandsMoveWholeAndOverprintsGoOnlyToPrinters) {
  struct BlockRun {
    Short page{};
    Byte line{};
    Text<64> device{};
    Text<20> title{};
    Packed<5, 2> tax{};
    Report report;
  };
  for (bool printer : {false, true}) {
    SCOPED_TRACE(printer ? "device" : "file");
    fs::path out = file(printer ? "lpt.bin" : "blocks.txt");
    std::optional<testing::EnvVar> map;
    BlockRun r;
    if (printer) map.emplace("GEARWICK_LPT2", out.string());
    r.device = printer ? std::string("LPT2") : out.string();
    ASSERT_TRUE(PrepareReport(r.report, kBlockLayout).ok());
    ASSERT_TRUE(
        BindReport(r.report, &r.page, &r.line, r.device.bytes, {r.page, r.title, r.tax}).ok())
        << ErrorText();
    ASSERT_TRUE(OpenReport(r.report).ok()) << ErrorText();
    for (int i = 1; i <= 12; ++i) {
      r.title = "Block " + std::to_string(i);
      ASSERT_TRUE(StoreDecimal(r.tax, Number::FromUnits(1250, 2)));
      ASSERT_TRUE(PrintBand(r.report, 2).ok());
    }
    ASSERT_TRUE(EndReport(r.report).ok());
    std::string text = slurp(out);
    const std::string rule = std::string(64, ' ') + std::string(16, '\xC4');
    ExpectGolden(text, printer ? "blocks_printer.bin" : "blocks_file.txt");
    if (printer) {
      // Code page bytes, CR LF, and the rule printed over the amount after a carriage return.
      EXPECT_NE(text.find("Tax%             12.50\r" + rule + "\r\n"), std::string::npos);
      continue;
    }
    // 3 header lines + 11 blocks of 5 = 58; the 12th block goes whole to page 2.
    std::vector<std::string> pages = pagesOf(text);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(linesOf(pages[0]), 58);
    EXPECT_EQ(linesOf(pages[1]), 8);
    EXPECT_EQ(pages[1].find("TEST LIST"), 29u);
    EXPECT_NE(pages[1].find("Block 12"), std::string::npos);
    // Files keep the row as first printed: the amount, not the rule.
    EXPECT_NE(text.find("Tax%             12.50\n"), std::string::npos);
    EXPECT_EQ(text.find(Cp437ToUtf8(std::string(16, '\xC4'))), std::string::npos);
  }
}

TEST_F(ReportTest, DamagedLayoutsAreRefused) {
  const std::vector<unsigned char> good(kListLayout.begin(), kListLayout.end());
  struct Case {
    const char* what;
    std::size_t at;
    unsigned char value;
  };
  const Case cases[] = {
      {"not a layout", 0, 0x41}, {"page counter type without its slot", 9, 0},
      {"value 4", 31, 5},        {"band kind", 47, 0x44},
      {"band padding", 50, 1},   {"item code", 65, 0x72},
      {"text slot", 67, 0xFE},
  };
  Report report;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<unsigned char> bad = good;
    bad[c.at] = c.value;
    PrintResult r = PrepareReport(report, bad);
    EXPECT_EQ(r.code, kErrBadLayout);
    EXPECT_EQ(ErrorCode(), kErrBadLayout);
    EXPECT_NE(r.text.find("byte"), std::string::npos) << r.text;
  }
  std::vector<unsigned char> longer = good;
  longer.push_back('x');
  EXPECT_EQ(PrepareReport(report, longer).code, kErrBadLayout);
  // An unterminated last picture, and a picture no one knows.
  std::vector<unsigned char> open = good;
  open.back() = '!';
  EXPECT_EQ(PrepareReport(report, open).code, kErrBadLayout);
  std::vector<unsigned char> unknown = good;
  unknown[unknown.size() - 7] = 'q';
  EXPECT_EQ(PrepareReport(report, unknown).code, kErrBadLayout);
  // Every cut of the layout, and every byte changed to a few values: refused or read, never
  // more (the sanitizer build checks the "never").
  for (std::size_t n = 0; n < good.size(); ++n)
    EXPECT_EQ(PrepareReport(report, std::span(good.data(), n)).code, kErrBadLayout) << n;
  for (std::size_t i = 0; i < good.size(); ++i)
    for (unsigned char v : {0x00, 0x01, 0x45, 0x47, 0x70, 0xFE, 0xFF}) {
      std::vector<unsigned char> bad = good;
      bad[i] = v;
      PrintResult r = PrepareReport(report, bad);
      EXPECT_TRUE(r.ok() || r.code == kErrBadLayout);
    }
  // A refused layout leaves the report unusable, not half prepared.
  Text<64> device{};
  device = file("x.txt").string();
  EXPECT_EQ(PrepareReport(report, longer).code, kErrBadLayout);
  EXPECT_FALSE(BindReport(report, nullptr, nullptr, device.bytes, {}).ok());
  EXPECT_FALSE(OpenReport(report).ok());
  EXPECT_FALSE(fs::exists(file("x.txt")));
}

TEST_F(ReportTest, BindingMustFitTheLayout) {
  Report report;
  ASSERT_TRUE(PrepareReport(report, kListLayout).ok());
  Short page{};
  Byte line{};
  Text<64> device{};
  Long number{};
  Text<20> name{};
  Text<19> shortName{};
  Packed<5, 2> amount{};
  Packed<5, 1> amount1{};
  EXPECT_FALSE(BindReport(report, &page, &line, device.bytes, {page, number, name}).ok());
  EXPECT_FALSE(
      BindReport(report, &page, &line, device.bytes, {page, number, shortName, amount}).ok());
  EXPECT_FALSE(BindReport(report, &page, &line, device.bytes, {page, number, name, amount1}).ok());
  EXPECT_FALSE(BindReport(report, nullptr, &line, device.bytes, {page, number, name, amount}).ok());
  EXPECT_EQ(ErrorCode(), kErrBadLayout);
  EXPECT_TRUE(BindReport(report, &page, &line, device.bytes, {page, number, name, amount}).ok());
}

TEST_F(ReportTest, FailuresAreReported) {
  // A missing folder: refused at OpenReport, nothing created.
  ListRun missing((dir_.path() / "nofolder" / "r.txt").string());
  EXPECT_EQ(OpenReport(missing.report).code, 3);
  EXPECT_EQ(PrintBand(missing.report, 2).code, 37);

  // A full disk: the band or the end that meets it fails, and so does everything after.
  ListRun full("/dev/full");
  ASSERT_TRUE(OpenReport(full.report).ok());
  PrintResult r;
  for (int i = 1; i <= 20000 && r.ok(); ++i) r = full.detail(i);
  if (r.ok()) r = EndReport(full.report);
  EXPECT_EQ(r.code, 39);
  EXPECT_EQ(ErrorCode(), 39);
  EXPECT_EQ(ErrorFileName(), "/dev/full");

  // A band the layout does not have.
  ListRun run(file("r.txt").string());
  ASSERT_TRUE(OpenReport(run.report).ok());
  EXPECT_EQ(PrintBand(run.report, 4).code, kErrBadLayout);
  EXPECT_EQ(PrintBand(run.report, 0).code, kErrBadLayout);
}

int openDescriptorsOn(const fs::path& path) {
  int n = 0;
  for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (fs::read_symlink(e.path(), ec) == path) ++n;
  }
  return n;
}

TEST_F(ReportTest, ReleasedWithoutEndLeavesTheDeviceClosed) {
  fs::path out = file("abandoned.txt");
  {
    ListRun run(out.string());
    ASSERT_TRUE(OpenReport(run.report).ok());
    for (int i = 1; i <= 70; ++i) ASSERT_TRUE(run.detail(i).ok());
    EXPECT_EQ(openDescriptorsOn(out), 1);
    ReleaseReport(run.report);
    EXPECT_FALSE(run.report.IsOpen());
    EXPECT_EQ(openDescriptorsOn(out), 0);
    EXPECT_EQ(OpenReport(run.report).code, kErrBadLayout);  // released: prepare again first
  }
  // What was printed before the release is there, with no footer after it.
  std::string text = slurp(out);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\f'), 1);
  EXPECT_NE(text.back(), '\f');
}

using ReportPrintingTest = testing::PrivateCupsTest;

TEST_F(ReportPrintingTest, ThroughRealQueues) {
  const std::string golden = slurp(fs::path(REPORT_GOLDEN_DIR) / "list_130.txt");
  ASSERT_FALSE(golden.empty());
  {
    // The raw queue gets the golden report in code page 437, lines ended CR LF.
    testing::EnvVar map("GEARWICK_LPT1", "RAWQ");
    ListRun run("LPT1");
    ASSERT_TRUE(run.run(130).ok()) << ErrorText();
    std::string want;
    for (char c : Utf8ToCp437(golden)) want += c == '\n' ? std::string("\r\n") : std::string(1, c);
    auto job = cups().RawJob(1);
    ASSERT_TRUE(job);
    EXPECT_EQ(*job, want);
  }
  {
    // The text queue: one report page to one sheet.
    testing::EnvVar map("GEARWICK_LPT2", "TEXTQ");
    cups().ClearTextOutput();
    ListRun run("LPT2");
    ASSERT_TRUE(run.run(130).ok()) << ErrorText();
    EXPECT_EQ(cups().TextPages(), 3);
  }
  {
    // Abandoned: released without EndReport, no job reaches the printer.
    testing::EnvVar map("GEARWICK_LPT1", "RAWQ");
    ListRun run("LPT1");
    ASSERT_TRUE(OpenReport(run.report).ok());
    ASSERT_TRUE(run.detail(1).ok());
    ReleaseReport(run.report);
    EXPECT_FALSE(cups().RawJob(2, std::chrono::seconds(2)));
  }
  {
    // A queue that stops taking jobs while the report runs: EndReport says so.
    testing::EnvVar map("GEARWICK_LPT1", "RAWQ");
    ListRun run("LPT1");
    ASSERT_TRUE(OpenReport(run.report).ok());
    ASSERT_TRUE(run.detail(1).ok());
    ASSERT_TRUE(cups().Command("cupsreject RAWQ"));
    PrintResult ended = EndReport(run.report);
    ASSERT_TRUE(cups().Command("cupsaccept RAWQ"));
    EXPECT_EQ(ended.code, kErrDeviceNotReady) << ended.text;
    EXPECT_FALSE(run.report.IsOpen());
  }
  {
    // A stopped queue is not ready at OpenReport.
    ASSERT_TRUE(cups().Command("cupsdisable TEXTQ"));
    testing::EnvVar map("GEARWICK_LPT2", "TEXTQ");
    ListRun run("LPT2");
    EXPECT_EQ(OpenReport(run.report).code, kErrDeviceNotReady);
    ASSERT_TRUE(cups().Command("cupsenable TEXTQ"));
  }
}

}  // namespace
}  // namespace gw
