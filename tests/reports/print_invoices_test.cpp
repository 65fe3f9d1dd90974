// The single invoice and all invoices: whole outputs against goldens (to a file, and the bytes
// a printer port receives), the pages a printer with a driver makes, the group logic, the
// totals and what does not fit them, a missing customer or product, Esc, and a read error in
// the middle of an order.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "lists/order_fixture.h"
#include "platform/report/host_paths.h"
#include "reports/print_all_invoices.h"
#include "reports/print_invoice.h"
#include "reports/reports_fixture.h"
#include "support/cups_server.h"

namespace gw {
namespace {

using testing::LineRow;
using testing::OrderRow;
using testing::ToFile;

const std::int32_t kMarch15 = MakeDate(3, 15, 2024);

class InvoiceTest : public testing::ReportTest {
 protected:
  InvoiceTest() {
    AddCustomers({
        {5, "Smith Garage", "12 Elm Street", "Suite 4", "Boston", "MA", 2134, 617, 5550101,
         "Smith"},
        {9, "Jones Motors", "9 Oak Street", "", "Salem", "MA", 1970, 978, 5550199, "Jones"},
        {2, "Adams Auto", "1 Pine Road", "", "Lowell", "MA", 1852, 978, 5550123, "Adams"},
    });
    AddProducts({{7, "Oil change", 1999, 1500, 40, 160},
                 {250, "Brake pads (front)", 5450, 8000, 0, 436},
                 {1000, "Timing belt", 4599, 12000, 3, 368}});
  }

  // Products whose PRO.TAXAMOUNT holds the tax of some other line (50.00), as the item form
  // leaves it: the invoice must not print it.
  void AddProducts(std::initializer_list<testing::ProductRow> rows) {
    std::vector<ProductRecord> records;
    for (const testing::ProductRow& row : rows) {
      records.push_back(testing::ProductOf(row));
      StoreDecimal(records.back().TAXAMOUNT, Number::FromUnits(5000, 2));
    }
    testing::SeedRecords<ProductRecord>(folder(), PRODUCT, records);
  }

  static OrderRow Order(std::int32_t number, std::int32_t account) {
    return {number, account, kMarch15, "Smith Garage", "12 Elm Street", "Boston", "MA",
            2134,   "2014",  "Toyota", "Camry",        "84,000",        "2.5L"};
  }
  void AddOrders(std::initializer_list<OrderRow> rows) {
    Write<OrdersRecord, OrderRow>(ORDERS, rows, testing::OrderOf);
  }
  void AddLines(std::initializer_list<LineRow> rows) {
    Write<ItemRecord, LineRow>(ITEM, rows, testing::LineOf);
  }
  // Order 101 of customer 5: three lines, entered out of item order.
  void AddThreeLineOrder() {
    AddOrders({Order(101, 5)});
    AddLines({{101, 1000, 1, 0, 4599}, {101, 7, 2, 0, 3998}, {101, 250, 1, 500, 4950}});
  }

  // The single invoice of `order`, as the picker leaves it in the buffer, to a file.
  std::string Single(const OrderRow& order, const KeyScript& after = {}) {
    ORD = testing::OrderOf(order);
    Run(PrintInvoiceWith, ToFile("INVOICE.TXT") + after);
    return testing::ReadFile(folder() / "INVOICE.TXT");
  }
  std::string All(const KeyScript& after = {}) {
    Run(PrintAllInvoicesWith, ToFile("ALL.TXT") + after);
    return testing::ReadFile(folder() / "ALL.TXT");
  }
};

// The rows of an output that contain `label`, trimmed at the right.
std::vector<std::string> RowsWith(const std::string& output, std::string_view label) {
  std::vector<std::string> rows;
  std::size_t start = 0;
  while (start < output.size()) {
    std::size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    const std::string row = output.substr(start, end - start);
    if (row.find(label) != std::string::npos)
      rows.push_back(row.substr(0, row.find_last_not_of(' ') + 1));
    start = end + 1;
  }
  return rows;
}

std::size_t Count(const std::string& output, std::string_view text) {
  std::size_t n = 0;
  for (std::size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1))
    ++n;
  return n;
}

// Header, the lines by item number, totals (39.98 + 49.50 + 45.99 extended, 15.00 + 80.00 +
// 120.00 labour, 2 x 1.60 + 4.36 + 3.68 tax: 361.71), the closing band; whatever line of the
// order the ITEM buffer held before.
TEST_F(InvoiceTest, ThreeLinesGolden) {
  AddThreeLineOrder();
  struct Case {
    const char* what;
    std::int32_t order;
    std::int16_t item;
  } cases[] = {
      {"a blank ITEM buffer", 0, 0},
      {"the ITEM buffer on a high item of the same order", 101, 30000},
      {"the ITEM buffer on a line of another order", 55, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearVariable(BytesOf(ITM), ITEM.fields, ClearMode::Blank);
    ITM.ORDERNUMBER = c.order;
    ITM.ITEMNUMBER = c.item;
    const std::string out = Single(Order(101, 5));
    EXPECT_EQ(testing::CompareReportGolden(out, "invoice_three_lines.txt"), "");
    EXPECT_EQ(RowsWith(out, "Grand Total :"),
              std::vector<std::string>{std::string(52, ' ') + "Grand Total :       $361.71"});
  }
}

// The preview shows the spool file, which holds the same rows as a file: the tax row once, as
// first printed.
TEST_F(InvoiceTest, ThePreviewShowsTheRowsOfAFile) {
  AddThreeLineOrder();
  ORD = testing::OrderOf(Order(101, 5));
  Run(PrintInvoiceWith, testing::Choose(testing::Choice::Screen));
  EXPECT_EQ(testing::gPreview.calls, 1);
  EXPECT_EQ(testing::CompareReportGolden(testing::gPreview.bytes, "invoice_three_lines.txt"), "");
  EXPECT_FALSE(std::filesystem::exists(folder() / testing::gPreview.name));
}

// The invoice date is the day of printing; the order's own date prints beside its number.
TEST_F(InvoiceTest, InvoiceDateIsTodayAndTheOrderDateIsPrintedApart) {
  AddThreeLineOrder();
  const std::string out = Single(Order(101, 5));
  const std::string today = FormatLong(Today(), "d1");
  ASSERT_EQ(RowsWith(out, "Invoice Date:").size(), 1u);
  EXPECT_EQ(RowsWith(out, "Invoice Date:")[0].substr(57), "Invoice Date: " + today);
  ASSERT_EQ(RowsWith(out, "Order Date:").size(), 1u);
  EXPECT_EQ(RowsWith(out, "Order Date:")[0].substr(55), "Order Date: 03/15/24");
}

TEST_F(InvoiceTest, AnOrderWithoutLinesPrintsOnlyTheClosingBand) {
  AddOrders({Order(101, 5)});
  AddLines({{100, 7, 1, 0, 1999}, {102, 7, 1, 0, 1999}});  // its neighbours have lines
  EXPECT_EQ(testing::CompareReportGolden(Single(Order(101, 5)), "invoice_no_lines.txt"), "");
}

// A missing customer leaves the bill-to block blank; a missing product prints a blank
// description and zero amounts while its extended amount counts; two lines of one product add
// its labour twice and each its own quantity's tax.
TEST_F(InvoiceTest, MissingCustomerAndProductAndARepeatedProductGolden) {
  OrderRow order = Order(102, 77);
  order.shipTo = "Walk-in";
  AddOrders({order});
  AddLines({{102, 7, 1, 0, 1999}, {102, 44, 2, 0, 1000}, {102, 7, 3, 0, 5997}});
  const std::string out = Single(order);
  EXPECT_EQ(testing::CompareReportGolden(out, "invoice_missing_and_repeated.txt"), "");
  // 19.99 + 10.00 + 59.97; labour 15.00 twice; tax 1.60 + 3 x 1.60.
  EXPECT_EQ(RowsWith(out, "Sub_Total").at(0).substr(67), "      $89.96");
  EXPECT_EQ(RowsWith(out, "Labor charges").at(0).substr(67), "       30.00");
  EXPECT_EQ(RowsWith(out, "Tax%").at(0).substr(69), "      6.40");
}

// Customers in account order and their orders by number (entered out of order), totals
// starting from zero for each invoice, customers without orders and orders without lines
// printing nothing, one closing band; the header one row shorter and the tax eight columns
// wide, too narrow for order 108's tax, while its grand total and the next invoice's totals
// stay right.
TEST_F(InvoiceTest, AllInvoicesGolden) {
  AddProducts({{900, "Fleet service", 0, 0, 0, 99999}});
  AddOrders(
      {Order(108, 5), Order(104, 5), Order(105, 9), Order(103, 9), Order(101, 5), Order(106, 77)});
  AddLines({{101, 1000, 1, 0, 4599},
            {101, 7, 2, 0, 3998},
            {101, 250, 1, 500, 4950},
            {104, 250, 2, 1000, 9900},
            {105, 7, 1, 0, 1999},
            {106, 7, 1, 0, 1999},
            {108, 900, 101, 0, 0}});
  const std::string out = All();
  EXPECT_EQ(testing::CompareReportGolden(out, "all_invoices.txt"), "");
  EXPECT_EQ(Count(out, "ADDITIONAL INFORMATION"), 1u);
  EXPECT_EQ(Count(out, "Sub_Total"), 4u) << "101, 104, 108, 105; not 103 (no lines), not 106";
  const std::vector<std::string> taxes = RowsWith(out, "Tax%");
  ASSERT_EQ(taxes.size(), 4u);
  EXPECT_EQ(taxes[2].substr(71), "########") << "100,998.99 needs nine columns";
  const std::vector<std::string> grand = RowsWith(out, "Grand Total :");
  ASSERT_EQ(grand.size(), 4u);
  EXPECT_EQ(grand[2].substr(67), "  $100998.99");
  EXPECT_EQ(grand[3].substr(67), "      $36.59") << "19.99 + 15.00 + 1.60";
}

// The tax column is ten wide in the single invoice; an amount too wide for its picture prints
// the overflow mark in its place, never cut digits, and the sums stay exact behind it.
TEST_F(InvoiceTest, AmountsTooWideForTheirPictures) {
  AddProducts({{900, "Fleet service", 0, 0, 0, 99999}, {901, "Engine", 999999999, 0, 0, 0}});
  AddOrders({Order(108, 5), Order(109, 5)});
  AddLines({{108, 900, 101, 0, 0}});
  std::vector<ItemRecord> big(11, testing::LineOf({109, 901, 1, 0, 999999999}));
  testing::SeedRecords<ItemRecord>(folder(), ITEM, big);

  std::string out = Single(Order(108, 5));
  EXPECT_EQ(RowsWith(out, "Tax%").at(0).substr(69), " 100998.99");
  EXPECT_EQ(RowsWith(out, "Grand Total :").at(0).substr(67), "  $100998.99");

  out = Single(Order(109, 5));
  EXPECT_EQ(Count(out, "  $9999999.99"), 11u);
  EXPECT_EQ(RowsWith(out, "Sub_Total").at(0).substr(67), "############");
  EXPECT_EQ(RowsWith(out, "Grand Total :").at(0).substr(67), "############");
}

// Item numbers end at column 11, where the laid-out field ends, so two blanks stay before the
// description at column 14 whatever the number's width.
TEST_F(InvoiceTest, ItemNumbersEndAtColumnElevenBeforeTheDescription) {
  AddProducts({{1, "Wiper blade", 100, 0, 0, 0},
               {999, "Air filter", 200, 0, 0, 0},
               {32767, "Battery", 300, 0, 0, 0}});
  AddOrders({Order(110, 5)});
  AddLines({{110, 1, 1, 0, 100},
            {110, 999, 1, 0, 200},
            {110, 1000, 1, 0, 4599},
            {110, 32767, 1, 0, 300}});
  const std::string out = Single(Order(110, 5));
  struct Case {
    std::int16_t item;
    std::string_view description;
  };
  const Case cases[] = {
      {1, "Wiper blade"}, {999, "Air filter"}, {1000, "Timing belt"}, {32767, "Battery"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    const std::vector<std::string> rows = RowsWith(out, c.description);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].substr(0, 13), "    1 " + FormatLong(c.item, "n_5") + "  ");
    std::string description(c.description);
    description.resize(20, ' ');
    EXPECT_EQ(rows[0].substr(13, 21), description + " ");
  }
}

// The largest and most negative figures the product and item forms take, each in its columns.
TEST_F(InvoiceTest, TheLargestFiguresTheFormsTakeShowWhole) {
  AddProducts({testing::kLargestProduct, testing::kSmallestProduct});
  AddOrders({Order(111, 5)});
  AddLines({{111, 32767, 9999, 99999999, 99999999}, {111, 32766, -999, -9999999, -9999999}});
  const std::string out = Single(Order(111, 5));
  //  qty  item    description           unit price  labour    discount      extended
  EXPECT_EQ(RowsWith(out, "Largest figures"),
            std::vector<std::string>{
                " 9999 32767  Largest figures      999999.99 999999.99  $999999.99    $999999.99"});
  EXPECT_EQ(RowsWith(out, "Smallest figures"),
            std::vector<std::string>{
                " -999 32766  Smallest figures     -99999.99 -99999.99  -$99999.99    -$99999.99"});
}

// Esc after a line: that invoice gets no totals and the report no closing band.
TEST_F(InvoiceTest, EscAbandonsTheRun) {
  AddThreeLineOrder();
  const std::string single = Single(Order(101, 5), key::Esc);
  EXPECT_EQ(Count(single, "INVOICE"), 1u);
  EXPECT_EQ(Count(single, "Oil change"), 1u);
  EXPECT_EQ(Count(single, "Sub_Total"), 0u);
  EXPECT_EQ(Count(single, "ADDITIONAL INFORMATION"), 0u);
  const std::string all = All(key::Esc);
  EXPECT_EQ(Count(all, "Sub_Total"), 0u);
  EXPECT_EQ(Count(all, "ADDITIONAL INFORMATION"), 0u);
}

// A line whose record disagrees with its key entry cannot be read: the error is shown and the
// run ends, never with totals over the lines read so far.
TEST_F(InvoiceTest, AReadErrorAmongTheLinesEndsTheRun) {
  AddThreeLineOrder();
  {
    // The second line in key order (item 250): its record now says item 251.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((folder() / "ITEM.gwd").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* read = nullptr;
    sqlite3_prepare_v2(db, "SELECT ptr, data FROM records WHERE substr(data, 5, 2) = x'FA00'", -1,
                       &read, nullptr);
    ASSERT_EQ(sqlite3_step(read), SQLITE_ROW);
    const auto pointer = sqlite3_column_int64(read, 0);
    std::string data(static_cast<const char*>(sqlite3_column_blob(read, 1)),
                     static_cast<std::size_t>(sqlite3_column_bytes(read, 1)));
    sqlite3_finalize(read);
    data[4] = '\xFB';
    sqlite3_stmt* write = nullptr;
    sqlite3_prepare_v2(db, "UPDATE records SET data = ?1 WHERE ptr = ?2", -1, &write, nullptr);
    sqlite3_bind_blob(write, 1, data.data(), static_cast<int>(data.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(write, 2, pointer);
    EXPECT_EQ(sqlite3_step(write), SQLITE_DONE) << sqlite3_errmsg(db);
    sqlite3_finalize(write);
    sqlite3_close(db);
  }
  std::string shown;
  const std::string out =
      Single(Order(101, 5), Pause() + Checkpoint([&](HeadlessBackend& b) {
                              shown = b.Find("Reading the lines of the invoice") ? "report" : "";
                            }) + key::Enter);
  EXPECT_EQ(shown, "report");
  EXPECT_EQ(Count(out, "Oil change"), 1u);
  EXPECT_EQ(Count(out, "Brake pads"), 0u);
  EXPECT_EQ(Count(out, "Sub_Total"), 0u);
  EXPECT_EQ(Count(out, "ADDITIONAL INFORMATION"), 0u);
}

// What a printer receives: code page 437, CR LF, and on the tax row a carriage return and the
// rule over the tax column; the page ends with a form feed.
TEST_F(InvoiceTest, APrinterPortGetsTheOverprintedTaxRow) {
  AddThreeLineOrder();
  const std::filesystem::path port = folder() / "lpt1.bin";
  testing::EnvVar lpt1("GEARWICK_LPT1", port.string());
  ORD = testing::OrderOf(Order(101, 5));
  Run(PrintInvoiceWith, testing::Choose(testing::Choice::LPT1));
  const std::string bytes = testing::ReadFile(port);
  EXPECT_EQ(testing::CompareReportGolden(bytes, "invoice_raw.bin"), "");
  const std::string taxRow = std::string(57, ' ') + "Tax%" + std::string(8, ' ') + "     11.24\r" +
                             std::string(64, ' ') + std::string(16, '\xC4') + "\r\n";
  EXPECT_NE(bytes.find(taxRow), std::string::npos);
  EXPECT_EQ(bytes.back(), '\f');
}

// Through a printer with a driver (the private CUPS server's DRIVERQ), on Letter and on A4: the
// tax amount prints with the rule beside it, the invoice is one page, and every line of the
// page is the text output's line, none cut or wrapped. A raw queue still gets the row and its
// overprint apart.
class InvoicePrinterTest : public testing::WithPrivateCups<InvoiceTest> {
 protected:
  void SetUp() override {
    if (const std::string missing = testing::PrivateCups::DriverMissing(); !missing.empty())
      GTEST_SKIP() << "no printer with a driver to print through: " << missing;
    WithPrivateCups::SetUp();
  }
};

TEST_F(InvoicePrinterTest, ADriverQueuePrintsTheInvoiceAsLaidOutOnLetterAndA4) {
  AddThreeLineOrder();
  // The text output's lines, the tax row with the rule merged in as the driver gets it.
  std::vector<std::string> expected;
  {
    std::istringstream text(Single(Order(101, 5)));
    for (std::string line; std::getline(text, line) && line != "\f";) {
      if (line.find("Tax%") != std::string::npos) {
        // The rule over columns 65 to 80 shows where the amount leaves them blank.
        line.resize(80, ' ');
        std::string merged;
        for (std::size_t i = 0; i < line.size(); ++i)
          merged += i >= 64 && line[i] == ' ' ? std::string("\u2500") : std::string(1, line[i]);
        line = merged;
      }
      expected.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
    }
    // The page's text starts at its first printed line.
    while (!expected.empty() && expected.front().empty()) expected.erase(expected.begin());
  }
  testing::EnvVar lpt1("GEARWICK_LPT1", "DRIVERQ");
  struct Case {
    const char* media;
    double charWidth;  // points: 10 characters an inch on Letter, 12 on A4
  };
  for (const Case& c : {Case{"na_letter_8.5x11in", 7.2}, Case{"iso_a4_210x297mm", 6}}) {
    SCOPED_TRACE(c.media);
    ASSERT_TRUE(cups().Command(std::string("lpadmin -p DRIVERQ -o media-default=") + c.media));
    cups().ClearTextOutput();
    ORD = testing::OrderOf(Order(101, 5));
    Run(PrintInvoiceWith, testing::Choose(testing::Choice::LPT1));
    const auto pdf = cups().DriverPdf();
    ASSERT_TRUE(pdf.has_value());
    const std::string printed = cups().DriverText(*pdf, c.charWidth);
    EXPECT_EQ(Count(printed, "\f"), 0u) << "one page";
    std::vector<std::string> lines;
    std::istringstream in(printed);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    for (std::size_t i = 0; i < std::max(lines.size(), expected.size()); ++i)
      EXPECT_EQ(i < lines.size() ? lines[i] : "(none)",
                i < expected.size() ? expected[i] : "(none)")
          << "line " << i + 1;
    EXPECT_EQ(RowsWith(printed, "Tax%").size(), 1u);
    EXPECT_NE(printed.find("11.24"), std::string::npos) << printed;
  }

  testing::EnvVar lpt2("GEARWICK_LPT2", "RAWQ");
  Run(PrintInvoiceWith, testing::Choose(testing::Choice::LPT2));
  const auto job = cups().RawJob(1);
  ASSERT_TRUE(job.has_value());
  EXPECT_NE(job->find("     11.24\r" + std::string(64, ' ') + std::string(16, '\xC4') + "\r\n"),
            std::string::npos);
}

}  // namespace
}  // namespace gw
