// The Customer lookup: validates the account number typed in the calling field, or lets the
// user pick a customer from CUSTOMER by name, under a fixed heading row, in lines wider than
// the box that scroll sideways.
#include "lists/customer_lookup.h"

#include <string>

#include "core/records.h"
#include "lists/list_window_look.h"
#include "lists/lookup_list_procedure.h"
#include "platform/text/number.h"
#include "platform/text/picture.h"
#include "platform/text/strings.h"

namespace gw {
namespace {

namespace L = layout;
namespace K = list_look;

// Its words stand over the columns of the lines: 1, 8, 40, 63 and 77.
constexpr std::string_view kHeading =
    "Acc#   CUSTOMER NAME                   CITY                   PHONE         LAST NAME";

constexpr L::Element kLookupElements[] = {
    K::ListBox(3, 4, 15, 47, 96, 1, true),
    K::Button(19, 22, "  &Select  |"),
};
constexpr L::Screen kLookupScreen{K::Window(21, 53), kLookupElements};

LookupConstants lookupConstants() {
  return {.file = &CUSTOMER,
          .uniqueKey = &CUS_ACCOUNTKEY,
          .listKey = &CUS_NAMEKEY,
          .screen = &kLookupScreen,
          .listBox = 1,
          .selectButton = 2,
          .heading = kHeading};
}

class CustomerLookupProcedure final : public LookupListProcedure {
 public:
  CustomerLookupProcedure() : LookupListProcedure(lookupConstants()) { ClearVariable(line_); }

 protected:
  MemoryQueue& DisplayQueue() override { return queue_; }
  void OpenFiles() override {
    OpenListFile(CUSTOMER);
    OpenListFile(ORDERS);
  }
  bool StoreTypedKey(std::int32_t number) override {
    CUS.ACCOUNTNUMBER = number;
    return true;
  }
  void FillLine() override {
    const std::string_view bar = "\xB3";
    std::string line = FormatLong(CUS.ACCOUNTNUMBER, "n_6");
    line += bar;
    line += CUS.NAME.view();
    line += bar;
    line += CUS.CITY.view();
    line += bar;
    line += FormatPicture(LoadDecimal(CUS.PHONEAREA), "P(###)PB");
    line += FormatPicture(LoadDecimal(CUS.PHONENUMBER), "P###-####P");
    line += bar;
    line += CUS.LASTNAME.view();
    PopString(line_, line);
  }
  std::string ChosenKey() const override { return std::to_string(CUS.ACCOUNTNUMBER); }

 private:
  Text<96> line_;
  MemoryQueue queue_{line_};
};

}  // namespace

void CustomerLookup() {
  CustomerLookupProcedure().Run();
}

}  // namespace gw
