// The Product lookup: validates the item number typed in the calling field, or lets the user
// pick a product from PRODUCT by description, with its labour charge and quantity on hand.
#include "lists/product_lookup.h"

#include <cstdint>
#include <limits>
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

constexpr L::Element kLookupElements[] = {
    L::Attribute{K::kBackground},
    L::StaticText{3, 18, "PRODUCT LIST"},
    K::ListBox(4, 4, 15, 40, 37),
    K::Button(20, 20, "  &Select  |"),
};
constexpr L::Screen kLookupScreen{K::Window(22, 48), kLookupElements};

LookupConstants lookupConstants() {
  return {.file = &PRODUCT,
          .uniqueKey = &PRO_ITEMKEY,
          .listKey = &PRO_DESCKEY,
          .screen = &kLookupScreen,
          .listBox = 1,
          .selectButton = 2};
}

class ProductLookupProcedure final : public LookupListProcedure {
 public:
  ProductLookupProcedure() : LookupListProcedure(lookupConstants()) { ClearVariable(line_); }

 protected:
  MemoryQueue& DisplayQueue() override { return queue_; }
  void OpenFiles() override { OpenListFile(PRODUCT); }
  bool StoreTypedKey(std::int32_t number) override {
    // An item number is a short: a larger number is no item, not the item of its low bits.
    if (number < std::numeric_limits<std::int16_t>::min() ||
        number > std::numeric_limits<std::int16_t>::max())
      return false;
    PRO.ITEMNUMBER = static_cast<std::int16_t>(number);
    return true;
  }
  void FillLine() override {
    const std::string_view bar = "\xB3";
    std::string line = " ";
    line += PRO.DESCRIPTION.view();
    line += bar;
    line += FormatPicture(LoadDecimal(PRO.LABOR), "n10.2");
    line += bar;
    line += FormatPicture(LoadDecimal(PRO.ONHAND), "n_4");
    PopString(line_, line);
  }
  std::string ChosenKey() const override {
    return std::to_string(static_cast<std::int32_t>(PRO.ITEMNUMBER));
  }

 private:
  Text<37> line_;
  MemoryQueue queue_{line_};
};

}  // namespace

void ProductLookup() {
  ProductLookupProcedure().Run();
}

}  // namespace gw
