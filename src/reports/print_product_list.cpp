// PrintProductList: every product in item-number order with its price, labour, tax and stock,
// one line to a product, inside the report frame.
//
// The item number prints in five columns, as the forms show it, so products from 1000 on are
// printed whole. The last column, the quantity available, is the quantity on hand: stock is
// booked when an order line is written, so what is on hand is what is available.
#include "reports/print_product_list.h"

#include "core/message_box.h"
#include "core/open_data_file.h"
#include "core/records.h"
#include "platform/error.h"
#include "platform/report/report_layout.h"
#include "platform/text/date.h"
#include "reports/report_frame.h"

namespace gw {
namespace {

namespace R = layout;

constexpr LayoutItem kHeader[] = {
    R::NumberField(2, 1, 8, "d1", VarType::Long),
    R::Literal(2, 71, "Page:"),
    R::NumberField(2, 77, 3, "n_3", VarType::Short),
    R::Literal(4, 30, "P R O D U C T  L I S T"),
    R::Literal(5, 73, "Qty On"),
    R::Literal(6, 1,
               "Item#       Description           Unit Price      Labor        Tax      Hand"),
    R::Literal(7, 1, "\xC4\xC4\xC4\xC4\xC4"),
    R::Literal(7, 13, "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"),
    R::Literal(7, 35, "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"),
    R::Literal(7, 49, "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"),
    R::Literal(7, 64, "\xC4\xC4\xC4"),
    R::Literal(7, 69, "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"),
};
constexpr LayoutItem kProduct[] = {
    R::NumberField(1, 1, 5, "n_5", VarType::Short),
    R::TextField(1, 13, 20, 20),
    R::NumberField(1, 35, 10, "n$10.2", VarType::Decimal, 5, 2),
    R::NumberField(1, 49, 10, "n10.2", VarType::Decimal, 5, 2),
    R::NumberField(1, 60, 7, "n7.2", VarType::Decimal, 5, 2),
    R::NumberField(1, 69, 4, "n_4", VarType::Decimal, 3, 0),
    R::NumberField(1, 75, 4, "n_4", VarType::Decimal, 3, 0),
};
constexpr LayoutItem kFooter[] = {R::Control(1, 1, kFormFeed)};
constexpr LayoutBand kBands[] = {
    {BandKind::PageHeader, kHeader},
    {BandKind::Detail, kProduct},
    {BandKind::PageFooter, kFooter},
};
constexpr int kProductBand = 2;
constexpr LayoutDesc kProductList{59, 83, CounterType::Short, CounterType::Byte,
                                  kReportDeviceLength, kGenericPrinter, kBands};
constexpr auto kProductListLayout = BuildReportLayout<kProductList>();

class ProductListReport {
 public:
  void Run(void (*preview)()) {
    page_ = 0;
    line_ = 0;
    printDate_ = Today();
    RunReport({kProductListLayout,
               &page_,
               &line_,
               {printDate_, page_, PRO.ITEMNUMBER, PRO.DESCRIPTION, PRO.UNITPRICE, PRO.LABOR,
                PRO.TAX, PRO.ONHAND, PRO.AVAIL},
               [this](ReportRun& run) { Body(run); },
               preview});
  }

 private:
  void Body(ReportRun& run) {
    OpenedFile products(PRODUCT);
    if (!run.Open()) return;
    SetKeyOrder(PRODUCT, PRO_ITEMKEY);
    for (;;) {
      NextRecord(PRODUCT);
      if (ErrorCode() == kErrNoRecord) break;
      if (ReportFileError("Reading the products for the list")) return;
      printDate_ = Today();
      PRO.AVAIL = PRO.ONHAND;  // in the buffer only; never written
      if (!run.PrintBand(kProductBand) || run.Abandoned()) return;
    }
    run.Finish();
  }

  Short page_{};
  Byte line_ = 0;
  Long printDate_{};
};

}  // namespace

void PrintProductListWith(void (*preview)()) {
  ProductListReport().Run(preview);
}

}  // namespace gw
