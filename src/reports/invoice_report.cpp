// The invoice layout and the group logic of both invoice reports.
//
// Bands: 1 the invoice header (40 rows; 39 in all invoices, which start with one blank row
// instead of two), 2 one line, 3 the totals, 4 the closing band, 5 the page footer. Item
// numbers print in five columns, as the forms show them, ending at column 11 where the laid-out
// field ends, so two blanks stay before the description. The unit price and the labour print
// in nine columns without the dollar sign: every amount the product form takes (999999.99 at
// most) then shows whole beside its neighbours. On the tax row a
// carriage return sends the printer back to column 1 to rule the tax column over the amount;
// a file or the preview keeps the row as first printed.
#include "reports/invoice_report.h"

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "core/message_box.h"
#include "platform/data/datafile.h"
#include "platform/error.h"
#include "platform/report/report_layout.h"
#include "platform/text/date.h"

namespace gw {
namespace {

namespace R = layout;

// `lead` blanks, then `count` times the character c: the rules and signature lines.
template <std::size_t Lead, char C, std::size_t Count>
struct CharRun {
  // The array is a static member because text only points at it, and the layouts keep using that
  // view. CharRun<64, C, 16>, for example, holds 80 characters: 64 blanks, then C in columns 65 to
  // 80.
  static constexpr std::array<char, Lead + Count> chars = [] {
    std::array<char, Lead + Count> a{};
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = i < Lead ? ' ' : C;
    return a;
  }();
  static constexpr std::string_view text{chars.data(), chars.size()};
};

constexpr std::string_view kUpperRule = CharRun<0, '\xDF', 79>::text;
constexpr std::string_view kLowerRule = CharRun<0, '\xDC', 79>::text;
constexpr std::string_view kRule79 = CharRun<0, '\xC4', 79>::text;
constexpr std::string_view kRule80 = CharRun<0, '\xC4', 80>::text;
constexpr std::string_view kRule16 = CharRun<0, '\xC4', 16>::text;
// Printed from column 1 after the carriage return: the rule over the tax column.
constexpr std::string_view kTaxOverprint = CharRun<64, '\xC4', 16>::text;
constexpr std::string_view kSignature = CharRun<0, '_', 32>::text;
constexpr std::string_view kUnderline57 = CharRun<0, '_', 57>::text;
constexpr std::string_view kUnderline79 = CharRun<0, '_', 79>::text;

// PrintBand takes these numbers, which are the positions in the bands array below counted from 1.
// Reordering that array means renumbering here.
constexpr int kHeaderBand = 1;
constexpr int kLineBand = 2;
constexpr int kTotalsBand = 3;
constexpr int kClosingBand = 4;

template <InvoiceKind Kind>
struct InvoiceLayout {
  // All invoices start the header one row higher.
  static constexpr int S = Kind == InvoiceKind::All ? 1 : 0;
  // Column and width move together so that both kinds end the tax amount in column 79: 72 + 8 and
  // 70 + 10 both give 80, where the carriage return is placed.
  static constexpr int kTaxColumn = Kind == InvoiceKind::All ? 72 : 70;
  static constexpr int kTaxWidth = Kind == InvoiceKind::All ? 8 : 10;
  // The picture's width must equal kTaxWidth. "n8.2" shows at most 99999.99, "n10.2" at most
  // 9999999.99; a larger tax prints as '#'.
  static constexpr std::string_view kTaxPicture = Kind == InvoiceKind::All ? "n8.2" : "n10.2";

  // Rows are written as the single invoice has them and S shifts them all, so a new row needs "-
  // S" too. The fields name no variable: they take theirs by position from the list in Run, so
  // adding, removing or moving a field here means the same change there.
  static constexpr LayoutItem header[] = {
      R::Literal(3 - S, 20, "Terms Strictly Cash Unless Arrangements Made"),
      R::Literal(4 - S, 1, kUpperRule),
      R::Literal(5 - S, 38, "INVOICE"),
      R::Literal(6 - S, 1, kLowerRule),
      R::Literal(8 - S, 1, "Customer Account Number:"),
      R::NumberField(8 - S, 26, 6, "n_6", VarType::Long),
      R::Literal(8 - S, 58, "Invoice Date:"),
      R::NumberField(8 - S, 72, 8, "d1", VarType::Long),
      R::Literal(9 - S, 1, kRule79),
      R::Literal(10 - S, 8, "Bill To:"),
      R::Literal(10 - S, 58, "Ship To:"),
      R::TextField(12 - S, 1, 31, 31),
      R::TextField(12 - S, 47, 32, 32),
      R::TextField(13 - S, 1, 31, 31),
      R::TextField(13 - S, 47, 32, 32),
      R::TextField(14 - S, 1, 31, 31),
      R::TextField(14 - S, 47, 32, 32),
      R::TextField(15 - S, 1, 22, 22),
      R::TextField(15 - S, 24, 2, 2),
      R::NumberField(15 - S, 27, 5, "n05", VarType::Decimal, 3, 0),
      R::TextField(15 - S, 47, 22, 22),
      R::TextField(15 - S, 70, 2, 2),
      R::NumberField(15 - S, 73, 5, "n05", VarType::Decimal, 3, 0),
      R::Literal(16 - S, 1, kRule79),
      R::Literal(17 - S, 8, "Year["),
      R::TextField(17 - S, 13, 4, 4),
      R::Literal(17 - S, 17, "] Make["),
      R::TextField(17 - S, 24, 12, 12),
      R::Literal(17 - S, 36, "] Model["),
      R::TextField(17 - S, 44, 12, 12),
      R::Literal(17 - S, 56, "] Miles["),
      R::TextField(17 - S, 64, 15, 15),
      R::Literal(17 - S, 79, "]"),
      R::Literal(18 - S, 1, "Engine size:"),
      R::TextField(18 - S, 13, 6, 6),
      R::Literal(19 - S, 1, kRule79),
      R::Literal(20 - S, 1,
                 "I hereby authorize the above work to be done along with necessary shop"),
      R::Literal(21 - S, 1,
                 "materials. The owner is resonsible for parts unless appropriate arrangements"),
      R::Literal(22 - S, 1,
                 "are made prior to start of work. You may operate above vehicle for purposes of"),
      R::Literal(23 - S, 1, "testing,inspection or delivery at my own risk."),
      R::Literal(24 - S, 1,
                 "You will not be held responsible for loss or damage to vehicle or articles left"),
      R::Literal(25 - S, 1,
                 "in the vehicle in case of fire theft,accident or any other cause beyond my"),
      R::Literal(26 - S, 1,
                 "control.All work will be completed as is with no implied warranty of any kind."),
      R::Literal(27 - S, 1,
                 "If repairs can not be accomplished due to farther mechanical difficulties the"),
      R::Literal(28 - S, 1, "owner is responsible for all costs."),
      R::Literal(31 - S, 1,
                 "____________________________________        _________________________   _______"),
      R::Literal(32 - S, 1,
                 "Customers Name and Telephone Number           Customers signature        Date"),
      R::Literal(34 - S, 32, kSignature),
      R::Literal(35 - S, 32, "Shop Representatives signature"),
      R::Literal(37 - S, 1, "Order Number:"),
      R::NumberField(37 - S, 15, 5, "n_5", VarType::Long),
      R::Literal(37 - S, 56, "Order Date:"),
      R::NumberField(37 - S, 68, 8, "d1", VarType::Long),
      R::Literal(38 - S, 1, kRule79),
      R::Literal(39 - S, 1,
                 "Quantity                               Unit      Labor   Discount      Extended"),
      R::Literal(40 - S, 1,
                 "       Item  Description              Price    Charges     Amount         Total"),
  };
  // The amount columns end under the header's last heading row and the extended amount ends in
  // column 79, like the totals below it. Quantity and item number show zero as blanks, the amounts
  // show it as 0.00.
  static constexpr LayoutItem line[] = {
      R::NumberField(1, 2, 4, "n_4", VarType::Short),
      R::NumberField(1, 7, 5, "n_5", VarType::Short),
      R::TextField(1, 14, 20, 20),
      R::NumberField(1, 35, 9, "n9.2", VarType::Decimal, 5, 2),
      R::NumberField(1, 45, 9, "n9.2", VarType::Decimal, 5, 2),
      R::NumberField(1, 56, 10, "n$10.2", VarType::Decimal, 5, 2),
      R::NumberField(1, 68, 12, "n$12.2", VarType::Decimal, 5, 2),
  };
  // The order of row 3's items matters: the amount first, then the carriage return, then the
  // overprint from column 1, whose 64 leading blanks leave "Tax%" readable on paper. Its rule
  // covers columns 65 to 80, the same as the rule on row 5.
  static constexpr LayoutItem totals[] = {
      R::Literal(1, 1, kRule80),
      R::Literal(2, 54, "Sub_Total: :"),
      R::NumberField(2, 68, 12, "n$12.2", VarType::Decimal, 7, 2),
      R::Literal(3, 58, "Tax%"),
      R::NumberField(3, kTaxColumn, kTaxWidth, kTaxPicture, VarType::Decimal, 7, 2),
      R::Control(3, kTaxColumn + kTaxWidth, kCarriageReturn),
      R::Literal(3, 1, kTaxOverprint),
      R::Literal(4, 52, "Labor charges:"),
      R::NumberField(4, 68, 12, "n12.2", VarType::Decimal, 7, 2),
      R::Literal(5, 65, kRule16),
      R::Literal(6, 53, "Grand Total :"),
      R::NumberField(6, 68, 12, "n$12.2", VarType::Decimal, 7, 2),
      R::Blank(7),
  };
  // The heading is 22 characters long, so its underline starts in column 23 and, 57 long, ends in
  // column 79 like the full rules below it.
  static constexpr LayoutItem closing[] = {
      R::Literal(1, 1, "ADDITIONAL INFORMATION"),
      R::Literal(1, 23, kUnderline57),
      R::Literal(3, 1, kUnderline79),
      R::Literal(5, 1, kUnderline79),
  };
  static constexpr LayoutItem footer[] = {R::Control(1, 1, kFormFeed)};
  static constexpr LayoutBand bands[] = {
      {BandKind::Detail, header},  {BandKind::Detail, line},       {BandKind::Detail, totals},
      {BandKind::Detail, closing}, {BandKind::PageFooter, footer},
  };
  // The two counter types describe page_ and line_, whose addresses Run hands over with the
  // layout; they must change together with those members.
  static constexpr LayoutDesc desc{
      59, 83, CounterType::Short, CounterType::Byte, kReportDeviceLength, kGenericPrinter, bands};
};

// Both layouts are built at compile time from the same template, so they have the same fields in
// the same order and one variable list in Run serves either.
constexpr auto kSingleInvoiceLayout = BuildReportLayout<InvoiceLayout<InvoiceKind::Single>::desc>();
constexpr auto kAllInvoicesLayout = BuildReportLayout<InvoiceLayout<InvoiceKind::All>::desc>();

// A sum too wide for its field stores the field's largest value of its sign, which no picture
// of the invoice can show either: it prints the overflow mark.
template <std::size_t N, int D>
void StoreForPrinting(Packed<N, D>& field, const Number& value) {
  // Overflowed is tested first, so an overflowed sum is never offered to the field. Only the
  // printed copy is replaced by the maximum; the exact sum in totals_ stays as it was.
  if (value.Overflowed() || !StoreDecimal(field, value)) {
    const Number most = PackedMaximum(N, D);
    StoreDecimal(field, value.IsNegative() ? -most : most);
  }
}

// The line's product into PRO; a missing one leaves it blank. False after reporting a read
// error.
bool ReadLineProduct() {
  // The lookup takes its key from the record buffer itself, so the item number has to be in PRO
  // before the call.
  PRO.ITEMNUMBER = ITM.ITEMNUMBER;
  GetByKey(PRODUCT, PRO_ITEMKEY);
  if (ErrorCode() == kErrNoRecord) {
    // Clears at least the number just set and anything left of an earlier product, so that the
    // line prints no foreign description or price and PrintOrder adds zero tax and labour for it.
    ClearVariable(BytesOf(PRO), PRODUCT.fields, ClearMode::Blank);
    return true;
  }
  return !ReportFileError("Reading the product of an invoice line");
}

}  // namespace

// Needs the order already in ORD and overwrites whatever CUS held, since the key is passed through
// CUS. For a missing customer the account number prints blank as well: band 1 takes it from the
// cleared CUS, and "n_6" shows zero as blanks.
bool ReadOrderCustomer() {
  CUS.ACCOUNTNUMBER = ORD.ACCOUNTNUMBER;
  GetByKey(CUSTOMER, CUS_ACCOUNTKEY);
  if (ErrorCode() == kErrNoRecord) {
    ClearVariable(BytesOf(CUS), CUSTOMER.fields, ClearMode::Blank);
    return true;
  }
  return !ReportFileError("Reading the customer of the invoice");
}

void InvoiceReport::Run(void (*preview)(), std::function<void(ReportRun&)> body) {
  page_ = 0;
  line_ = 0;
  invoiceDate_ = Today();
  totals_ = {};
  // Puts zeros into the band 3 fields, so that nothing of an earlier run of the same object is
  // left in them.
  storePrinted();
  const std::span<const unsigned char> layout =
      kind_ == InvoiceKind::All ? std::span<const unsigned char>(kAllInvoicesLayout)
                                : std::span<const unsigned char>(kSingleInvoiceLayout);
  // The variables must stand in the order of the layout's fields, band by band: 21 for the header,
  // 7 for a line, 4 for the totals. Literals and control items take none. The list names storage
  // that PrintOrder refills before it prints the band concerned.
  RunReport({layout,
             &page_,
             &line_,
             {// band 1
              CUS.ACCOUNTNUMBER, invoiceDate_, CUS.NAME, ORD.SHIPTO, CUS.ADDRESS1, ORD.SHIPADDR1,
              CUS.ADDRESS2, ORD.SHIPADDR2, CUS.CITY, CUS.STATE, CUS.ZIP, ORD.SHIPCITY,
              ORD.SHIPSTATE, ORD.SHIPZIP, ORD.YEAR, ORD.MAKE, ORD.MODEL, ORD.SPEED, ORD.SIZE,
              ORD.ORDERNUMBER, ORD.ORDERDATE,
              // band 2
              ITM.QUANTITY, ITM.ITEMNUMBER, PRO.DESCRIPTION, PRO.UNITPRICE, PRO.LABOR,
              ITM.DISCOUNTAMOUNT, ITM.EXTENDED,
              // band 3
              subtotal_, tax_, labor_, grandTotal_},
             std::move(body),
             preview});
}

bool InvoiceReport::PrintOrder(ReportRun& run, const std::function<bool()>& readCustomer) {
  // With the rest of the record at its lowest values, the position falls before the order's first
  // item. The order number must be set after the clear, which would wipe it.
  ClearVariable(BytesOf(ITM), ITEM.fields, ClearMode::Lowest);
  ITM.ORDERNUMBER = ORD.ORDERNUMBER;
  SetKeyValue(ITEM, ITM_ITEMKEY);
  if (ReportFileError("Finding the lines of the invoice")) return false;
  totals_ = {};
  bool started = false;
  for (;;) {
    NextRecord(ITEM);
    // Renewed at each read, so the header carries the date of the moment its first line was read,
    // even in a run that passes midnight.
    invoiceDate_ = Today();
    const bool over =
        ErrorCode() == kErrNoRecord || (ErrorCode() == 0 && ITM.ORDERNUMBER != ORD.ORDERNUMBER);
    if (over) {
      if (!started) return true;
      // The sums must be copied into the printed fields before they are cleared; band 3 prints
      // from those fields, not from totals_.
      storePrinted();
      totals_ = {};
      return run.PrintBand(kTotalsBand);
    }
    if (ReportFileError("Reading the lines of the invoice")) return false;
    if (!ReadLineProduct()) return false;
    // The customer is read once per order, just before the header that shows it. If that fails,
    // neither the header nor the line is printed.
    if (!started) {
      if (!readCustomer() || !run.PrintBand(kHeaderBand)) return false;
      started = true;
    }
    totals_.subtotal = totals_.subtotal + LoadDecimal(ITM.EXTENDED);
    // A quantity of 3 with a product tax of 1.25 adds 3.75, while labour of 20.00 adds 20.00
    // whatever the quantity. The quantity is taken as signed, so a negative one lowers the tax.
    totals_.tax =
        totals_.tax + Number(static_cast<std::int16_t>(ITM.QUANTITY)) * LoadDecimal(PRO.TAX);
    totals_.labor = totals_.labor + LoadDecimal(PRO.LABOR);
    if (!run.PrintBand(kLineBand) || run.Abandoned()) return false;
  }
}

// The band has no fields, so it can be printed whatever the record buffers hold after the last
// order.
bool InvoiceReport::PrintClosing(ReportRun& run) {
  return run.PrintBand(kClosingBand);
}

// The grand total is computed from the exact sums, not from the stored fields, so a part cut to
// its field's maximum cannot distort it. For example, 100.00 + 20.00 labour + 3.75 tax stores
// 123.75.
void InvoiceReport::storePrinted() {
  StoreForPrinting(subtotal_, totals_.subtotal);
  StoreForPrinting(tax_, totals_.tax);
  StoreForPrinting(labor_, totals_.labor);
  StoreForPrinting(grandTotal_, totals_.Grand());
}

}  // namespace gw
