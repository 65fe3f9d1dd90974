// The invoice as a PDF, chosen in the destination dialog by a file name ending in .pdf: its
// pages and paper, the embedded font, the text read back against the text file of the same
// invoice, the shop's letterhead, and a picture of the first page against a golden one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lists/order_fixture.h"
#include "platform/report/pdf_device.h"
#include "platform/text/cp437.h"
#include "reports/print_all_invoices.h"
#include "reports/print_invoice.h"
#include "reports/reports_fixture.h"
#include "support/cups_server.h"
#include "support/pdf_tools.h"

namespace gw {
namespace {
namespace fs = std::filesystem;

using testing::EnvVar;
using testing::ToFile;

class PdfInvoiceTest : public testing::ReportTest {
 protected:
  PdfInvoiceTest() {
    AddCustomers({{5, "Smith Garage", "12 Elm Street", "Suite 4", "Boston", "MA", 2134, 617,
                   5550101, "Smith"}});
    AddProducts(
        {{7, "Oil change", 1999, 1500, 40, 160}, {250, "Brake pads (front)", 5450, 8000, 0, 436}});
    order_ = {101,  5,      MakeDate(3, 15, 2024), "Smith Garage", "12 Elm Street", "Boston", "MA",
              2134, "2014", "Mitsubishi",          "Lancer",       "84,000",        "2.0L"};
    Write<OrdersRecord, testing::OrderRow>(ORDERS, {order_}, testing::OrderOf);
    Write<ItemRecord, testing::LineRow>(ITEM, {{101, 7, 2, 0, 3998}, {101, 250, 1, 500, 4950}},
                                        testing::LineOf);
  }

  void AddCompany() {
    CompanyRecord c;
    ClearVariable(BytesOf(c), COMPANY.fields, ClearMode::Blank);
    AssignString(c.NAME, "Gearwick Brake & Clutch");
    AssignString(c.ADDRESS1, "400 Industrial Way");
    AssignString(c.ADDRESS2, "Unit 7");
    AssignString(c.CITY, "Worcester");
    AssignString(c.STATE, "MA");
    StoreDecimal(c.ZIP, Number(1604));
    StoreDecimal(c.PHONEAREA, Number(508));
    StoreDecimal(c.PHONENUMBER, Number(5550142));
    testing::SeedRecords<CompanyRecord>(folder(), COMPANY, std::vector<CompanyRecord>{c});
  }

  // The invoice printed to `name` through the dialog.
  void Print(std::string_view name) {
    ORD = testing::OrderOf(order_);
    Run(PrintInvoiceWith, ToFile(name));
  }

  // The invoice's text file as UTF-8 lines, form feeds and the blank rows above the first
  // printed one left out (pdftotext cannot tell those from the top margin).
  std::vector<std::string> TextLines() {
    Print("INVOICE.TXT");
    std::vector<std::string> lines;
    std::string text = testing::ReadFile(folder() / "INVOICE.TXT");
    std::erase(text, '\f');
    std::size_t at = 0;
    for (std::size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
      std::string line = text.substr(at, end - at);
      while (!line.empty() && line.back() == ' ') line.pop_back();
      if (!lines.empty() || !line.empty()) lines.push_back(line);
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
  }

  static testing::PdfGrid Grid() {
    PaperSize paper;
    std::string why;
    EXPECT_TRUE(ShopPaper(paper, why)) << why;
    return {PdfOutput::ColumnWidth(paper), PdfOutput::MarginColumns(paper)};
  }

  // The first page's text split at the first row of the invoice: what stands above it.
  static std::vector<std::string> Above(std::vector<std::string>& page, const std::string& first) {
    std::vector<std::string> above;
    while (!page.empty() && page.front() != first) {
      if (!page.front().empty()) above.push_back(testing::Trimmed(page.front()));
      page.erase(page.begin());
    }
    return above;
  }

  testing::OrderRow order_;
};

TEST_F(PdfInvoiceTest, OnePageOfTheShopsPaperWithAnEmbeddedFont) {
  struct Case {
    const char* paper;
    const char* size;
  };
  for (const Case c :
       {Case{"a4", "595.276 x 841.89 pts (A4)"}, Case{"letter", "612 x 792 pts (letter)"},
        Case{"Legal", "612 x 1008 pts\n"}}) {
    SCOPED_TRACE(c.paper);
    EnvVar paper("GEARWICK_PAPER", c.paper);
    Print("Invoice.Pdf");
    const std::string pdf = (folder() / "Invoice.Pdf").string();
    const std::string info = testing::Run("pdfinfo '" + pdf + "'");
    EXPECT_THAT(info, ::testing::ContainsRegex("Pages: +1\n"));
    EXPECT_THAT(info, ::testing::HasSubstr(c.size));
    EXPECT_THAT(testing::Run("pdffonts '" + pdf + "'"),
                ::testing::ContainsRegex("DejaVuSansMono +CID TrueType +Identity-H +yes +yes"));
  }
}

TEST_F(PdfInvoiceTest, ReadsBackAsTheTextBelowTheShopsLetterhead) {
  AddCompany();
  const std::vector<std::string> text = TextLines();
  ASSERT_FALSE(text.empty());
  Print("INVOICE.PDF");
  std::vector<std::string> page = testing::PdfTextLines(folder() / "INVOICE.PDF", Grid(), 1);
  const std::vector<std::string> letterhead = Above(page, text.front());
  EXPECT_EQ(letterhead,
            (std::vector<std::string>{"Gearwick Brake & Clutch", "400 Industrial Way", "Unit 7",
                                      "Worcester, MA  01604", "(508) 555-0142"}));
  EXPECT_EQ(page, text);
  // The tax row reads as first printed; its rule is a drawing.
  EXPECT_NE(std::find_if(page.begin(), page.end(),
                         [](const std::string& l) {
                           return l.find("Tax%") != l.npos && l.find("7.56") != l.npos;
                         }),
            page.end());
}

TEST_F(PdfInvoiceTest, WithoutACompanyRecordThereIsNoLetterhead) {
  const std::vector<std::string> text = TextLines();
  Print("invoice.pdf");
  EXPECT_EQ(testing::PdfTextLines(folder() / "invoice.pdf", Grid()), text);
}

// A PDF that cannot be made is told as a text file's failure is, and leaves nothing behind.
TEST_F(PdfInvoiceTest, APdfThatCannotBeMadeIsReported) {
  struct Case {
    const char* name;
    const char* paper;
    const char* detail;
  };
  for (const Case c : {Case{"NOFOLDER\\INV.PDF", "letter", "does not exist"},
                       Case{"INV.PDF", "napkin", "GEARWICK_PAPER names no paper size: napkin"}}) {
    SCOPED_TRACE(c.name);
    EnvVar paper("GEARWICK_PAPER", c.paper);
    ORD = testing::OrderOf(order_);
    bool told = false, detail = false;
    Run(PrintInvoiceWith, ToFile(c.name) + Expect([&](HeadlessBackend&) {
                            told = Shows("The report could not be printed:");
                            detail = Shows(c.detail);
                          }) + key::Enter);
    EXPECT_TRUE(told);
    EXPECT_TRUE(detail);
    for (const auto& e : std::filesystem::directory_iterator(folder()))
      EXPECT_EQ(e.path().extension().string().find("pdf"), std::string::npos) << e.path();
  }
}

TEST_F(PdfInvoiceTest, TheFirstPageLooksAsItDid) {
  AddCompany();
  EnvVar paper("GEARWICK_PAPER", "letter");
  Print("INVOICE.PDF");
  const int dpi = 50;
  auto picture = testing::RenderFirstPage(folder() / "INVOICE.PDF", folder() / "page.pgm", dpi);
  const std::string golden = std::string(GOLDEN_DIR) + "/invoice_pdf_page1.pgm";
  if (const char* update = std::getenv("GEARWICK_UPDATE_GOLDENS"); update && *update == '1') {
    std::filesystem::copy_file(folder() / "page.pgm", golden,
                               std::filesystem::copy_options::overwrite_existing);
    return;
  }
  auto want = testing::ReadPgm(golden);
  // The invoice date is today's: the first date on the page stands out of the comparison.
  const auto words = testing::WordsOfFirstPage(folder() / "INVOICE.PDF");
  const auto today = std::find_if(words.begin(), words.end(), [](const testing::WordBox& w) {
    return std::count(w.text.begin(), w.text.end(), '/') == 2;
  });
  ASSERT_NE(today, words.end());
  testing::BlankOut(picture, *today, dpi);
  testing::BlankOut(want, *today, dpi);
  EXPECT_EQ(testing::ComparePictures(picture, want), "");
}

// Two invoices, the second moved whole to page 2: a sheet for each page, and the letterhead
// above each invoice's first page.
TEST_F(PdfInvoiceTest, AllInvoicesGetASheetForEachPageAndALetterheadForEachInvoice) {
  AddCompany();
  testing::OrderRow second = order_;
  second.number = 102;
  Write<OrdersRecord, testing::OrderRow>(ORDERS, {second}, testing::OrderOf);
  Write<ItemRecord, testing::LineRow>(ITEM, {{102, 250, 2, 0, 10900}}, testing::LineOf);
  Run(PrintAllInvoicesWith, ToFile("ALL.TXT"));
  Run(PrintAllInvoicesWith, ToFile("ALL.PDF"));
  const std::string text = testing::ReadFile(folder() / "ALL.TXT");
  ASSERT_EQ(std::count(text.begin(), text.end(), '\f'), 2);
  const fs::path pdf = folder() / "ALL.PDF";
  EXPECT_THAT(testing::Run("pdfinfo '" + pdf.string() + "'"),
              ::testing::ContainsRegex("Pages: +2\n"));
  for (int page = 1; page <= 2; ++page) {
    SCOPED_TRACE(page);
    const std::vector<std::string> lines = testing::PdfTextLines(pdf, Grid(), page);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(testing::Trimmed(lines.front()), "Gearwick Brake & Clutch");
  }
}

}  // namespace
}  // namespace gw
