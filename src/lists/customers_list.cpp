// The Customers list: CUSTOMER by name, with the highlighted customer's address and city line
// under the list; Insert, Change and Delete call CustomerForm.
#include "lists/customers_list.h"

#include <string>

#include "core/city_line.h"
#include "core/records.h"
#include "lists/list_window_look.h"
#include "lists/update_lists.h"
#include "platform/text/number.h"
#include "platform/text/picture.h"
#include "platform/text/strings.h"

namespace gw {
namespace {

namespace L = layout;
namespace K = list_look;

// Box characters of code page 437.
constexpr std::uint8_t kUpperHalf = 0xDF;
constexpr std::uint8_t kHorizontal = 0xC4;
constexpr std::uint8_t kVertical = 0xB3;

// The address lines take no input, and their three colours are all the window background, so they
// look like plain text in each state. The width of 31 is that of cityLine_.
constexpr L::Entry Shown(int row, int column) {
  return L::Entry{.row = row,
                  .column = column,
                  .bound = L::BoundText(31),
                  .picture = "s31",
                  .displayOnly = true,
                  .normal = K::kBackground,
                  .selected = K::kBackground,
                  .dimmed = K::kBackground};
}

constexpr L::Element kCustomersElements[] = {
    // The top row is upper half blocks between the corners.
    L::Attribute{K::kFrame},
    L::Paint{.row = 1, .column = 2, .height = 1, .width = 53, .fill = kUpperHalf},
    // The box around the list, its separator column marked above and below.
    L::Attribute{K::kLines},
    L::Paint{.row = 2, .column = 4, .height = 1, .width = 49, .fill = kHorizontal},
    L::Paint{.row = 15, .column = 4, .height = 1, .width = 49, .fill = kHorizontal},
    L::Paint{.row = 3, .column = 4, .height = 12, .width = 1, .fill = kVertical},
    L::Paint{.row = 3, .column = 52, .height = 12, .width = 1, .fill = kVertical},
    L::StaticText{2, 4, "\xDA"},
    L::StaticText{2, 52, "\xBF"},
    L::StaticText{15, 4, "\xC0"},
    L::StaticText{15, 52, "\xD9"},
    L::StaticText{2, 37, "\xC2"},
    L::StaticText{15, 37, "\xC1"},
    L::StaticText{2, 22, "CUSTOMER LIST"},
    L::Attribute{K::kBackground},
    L::StaticText{16, 7, "Address Information:"},
    K::ListBox(3, 5, 12, 47, 47),
    Shown(17, 7),
    Shown(18, 7),
    Shown(19, 7),
    K::Button(21, 9, "  &Insert  |", key::Ins),
    K::Button(21, 23, "  &Change  |"),
    K::Button(21, 37, "  &Delete  |", key::Del),
    K::Button(23, 24, "  E&xit  |", key::Esc),
};
constexpr L::Screen kCustomersScreen{K::Window(25, 55), kCustomersElements};

UpdateListConstants customersConstants() {
  return {.file = &CUSTOMER,
          .listKey = &CUS_NAMEKEY,
          .screen = &kCustomersScreen,
          .listBox = 1,
          .insertButton = 5,
          .changeButton = 6,
          .deleteButton = 7,
          .exitButton = 8};
}

class CustomersListProcedure final : public UpdateListProcedure {
 public:
  explicit CustomersListProcedure(FormProcedure form)
      : UpdateListProcedure(customersConstants(), form) {
    ClearVariable(line_);
    ClearVariable(cityLine_);
  }

 protected:
  MemoryQueue& DisplayQueue() override { return queue_; }
  void BindFields(ScreenHandle& screen) override {
    // Variables are matched to fields by position: the queue to the list box, then one for each
    // address line. The two addresses are shown straight from the CUS buffer, while the city line
    // is a copy that has to be rebuilt when CUS changes.
    BindScreen(screen, queue_, CUS.ADDRESS1, CUS.ADDRESS2, cityLine_);
  }
  void FillLine() override {
    std::string line = " ";
    line += CUS.NAME.view();
    // The bar is the 33rd character, after one blank and a name of 31. The list starts in column
    // 5, so the bar falls in column 37, between the marks drawn in the box's top and bottom lines.
    line += "\xB3";
    line += FormatPicture(LoadDecimal(CUS.PHONEAREA), "P(###)PB");
    line += FormatPicture(LoadDecimal(CUS.PHONENUMBER), "P###-####P");
    PopString(line_, line);
  }
  void NewHighlight() override {
    // The copy is rebuilt before the fields are drawn; otherwise the new customer's address would
    // stand over the previous customer's city.
    BuildCityLine();
    DisplayFields(2, 8);
  }
  void BeforeDispatch() override { BuildCityLine(); }
  void ShowingNothing() override { ClearVariable(cityLine_); }

 private:
  void BuildCityLine() { PopString(cityLine_, gw::CityLine(CUS)); }

  // Must stay declared before queue_, which is built on it and takes its entries from it.
  Text<47> line_;
  MemoryQueue queue_{line_};
  Text<31> cityLine_;
};

}  // namespace

void CustomersListWith(FormProcedure form) {
  CustomersListProcedure(form).Run();
}

}  // namespace gw
