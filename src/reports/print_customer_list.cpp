// PrintCustomerList: every customer in account-number order with address, contact and
// telephone, five lines to a customer, inside the report frame.
//
// The second and third address lines: the second address line and the city line under it, or
// the city line alone when there is no second address line. The city line is the one of the
// Customers list (core/city_line.h), so a long city is cut and the ZIP code kept whole.
#include "reports/print_customer_list.h"

#include <string>

#include "core/city_line.h"
#include "core/message_box.h"
#include "core/open_data_file.h"
#include "core/records.h"
#include "platform/error.h"
#include "platform/report/report_layout.h"
#include "platform/text/date.h"
#include "platform/text/strings.h"
#include "reports/report_frame.h"

namespace gw {
namespace {

namespace R = layout;

constexpr LayoutItem kHeader[] = {
    R::NumberField(2, 1, 8, "d1", VarType::Long),
    R::Literal(2, 34, "Customer List"),
    R::Literal(2, 70, "Page:"),
    R::NumberField(2, 76, 3, "n3", VarType::Short),
    R::Literal(5, 1, "Acct #     Name & Address                        Contact & Phone Number"),
    R::Literal(6, 1, "\xC4\xC4\xC4\xC4\xC4\xC4"),
    R::Literal(6, 12, "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"),
    R::Literal(6, 50, "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"),
};
constexpr LayoutItem kCustomer[] = {
    R::NumberField(1, 1, 6, "n_6", VarType::Long),
    R::TextField(1, 12, 31, 31),
    R::TextField(1, 50, 25, 25),
    R::TextField(2, 12, 31, 31),
    R::NumberField(2, 50, 5, "P(###)PB", VarType::Decimal, 2),
    R::NumberField(2, 55, 8, "P###-####P", VarType::Decimal, 4),
    R::TextField(3, 12, 31, 31),
    R::TextField(4, 12, 31, 31),
    R::Blank(5),
};
constexpr LayoutItem kFooter[] = {R::Control(1, 1, kFormFeed)};
constexpr LayoutBand kBands[] = {
    {BandKind::PageHeader, kHeader},
    {BandKind::Detail, kCustomer},
    {BandKind::PageFooter, kFooter},
};
constexpr int kCustomerBand = 2;
constexpr LayoutDesc kCustomerList{59, 80, CounterType::Short, CounterType::Byte,
                                   kReportDeviceLength, kGenericPrinter, kBands};
constexpr auto kCustomerListLayout = BuildReportLayout<kCustomerList>();

class CustomerListReport {
 public:
  void Run(void (*preview)()) {
    page_ = 0;
    line_ = 0;
    printDate_ = Today();
    ClearVariable(contact_);
    ClearVariable(address2_);
    ClearVariable(address3_);
    RunReport({kCustomerListLayout,
               &page_,
               &line_,
               {printDate_, page_, CUS.ACCOUNTNUMBER, CUS.NAME, contact_, CUS.ADDRESS1,
                CUS.PHONEAREA, CUS.PHONENUMBER, address2_, address3_},
               [this](ReportRun& run) { Body(run); },
               preview});
  }

 private:
  void Body(ReportRun& run) {
    OpenedFile customers(CUSTOMER);
    if (!run.Open()) return;
    SetKeyOrder(CUSTOMER, CUS_ACCOUNTKEY);
    for (;;) {
      NextRecord(CUSTOMER);
      if (ErrorCode() == kErrNoRecord) break;
      if (ReportFileError("Reading the customers for the list")) return;
      printDate_ = Today();
      Compose();
      if (!run.PrintBand(kCustomerBand) || run.Abandoned()) return;
    }
    run.Finish();
  }

  void Compose() {
    contact_ = Clip(CUS.FIRSTNAME.view()) + " " + std::string(CUS.LASTNAME.view());
    const std::string city = CityLine(CUS);
    if (Clip(CUS.ADDRESS2.view()).empty()) {
      address2_ = city;
      ClearVariable(address3_);
    } else {
      address2_ = CUS.ADDRESS2.view();
      address3_ = city;
    }
  }

  Short page_{};
  Byte line_ = 0;
  Long printDate_{};
  Text<25> contact_{};
  Text<31> address2_{};
  Text<31> address3_{};
};

}  // namespace

void PrintCustomerListWith(void (*preview)()) {
  CustomerListReport().Run(preview);
}

}  // namespace gw
