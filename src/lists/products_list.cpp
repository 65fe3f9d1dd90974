// The Products list: PRODUCT (parts and labour items) by description, under column headings;
// Insert, Change and Delete call ProductForm.
#include "lists/products_list.h"

#include <string>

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

// The list box and the buttons are numbered in this order as fields 1 to 5, the attribute and
// static texts taking no number; productsConstants and NewHighlight rely on those numbers, so a
// control added or moved here changes them too.
constexpr L::Element kProductsElements[] = {
    L::Attribute{K::kBackground},
    L::StaticText{4, 37, "On"},
    L::StaticText{5, 4, "ITEM#"},
    L::StaticText{5, 11, "DESCRIPTION        PRICE  Hand  Labor Chgs  Tax"},
    K::ListBox(6, 4, 14, 60, 65, 0, true),
    K::Button(21, 7, "  &Insert  |", key::Ins),
    K::Button(21, 21, "  &Change  |"),
    K::Button(21, 35, "  &Delete  |", key::Del),
    K::Button(21, 49, "  E&xit  |", key::Esc),
};
constexpr L::Screen kProductsScreen{K::Window(24, 67, "PRODUCT LIST", 18), kProductsElements};

// escPressesExit stays false because the Exit button carries the Esc hot key itself.
UpdateListConstants productsConstants() {
  return {.file = &PRODUCT,
          .listKey = &PRO_DESCKEY,
          .screen = &kProductsScreen,
          .listBox = 1,
          .insertButton = 2,
          .changeButton = 3,
          .deleteButton = 4,
          .exitButton = 5};
}

class ProductsListProcedure final : public UpdateListProcedure {
 public:
  explicit ProductsListProcedure(FormProcedure form)
      : UpdateListProcedure(productsConstants(), form) {
    ClearVariable(line_);
  }

 protected:
  MemoryQueue& DisplayQueue() override { return queue_; }
  void BindFields(ScreenHandle& screen) override { BindScreen(screen, queue_); }
  // The engine copies the queue's buffer right after this event, so the finished line has to be in
  // line_ on return. The columns follow the order of the headings in kProductsElements.
  void FillLine() override {
    // Built by appending: gcc 12 warns falsely about a chain of + that starts with a literal.
    const std::string_view bar = "\xB3";
    std::string line = " ";
    line += FormatLong(PRO.ITEMNUMBER, "n_5");  // five columns, as the forms: up to 32767
    line += bar;
    line += PRO.DESCRIPTION.view();
    line += bar;
    line += FormatPicture(LoadDecimal(PRO.UNITPRICE), "n$7.2");
    line += bar;
    line += FormatPicture(LoadDecimal(PRO.ONHAND), "n_4");
    line += bar;
    line += FormatPicture(LoadDecimal(PRO.LABOR), "n10.2");
    line += bar;
    line += FormatPicture(LoadDecimal(PRO.TAX), "n7.2");
    PopString(line_, line);
  }
  // No field outside the list shows the record, so only the buttons are redrawn, after the base
  // class has noted that Change and Delete have a record to act on.
  void NewHighlight() override { DisplayFields(2, 5); }

 private:
  // Declared before queue_, which is built over it: members are initialised in declaration order.
  Text<65> line_;
  MemoryQueue queue_{line_};
};

}  // namespace

void ProductsListWith(FormProcedure form) {
  // The temporary lives until Run returns, so the queue still exists during the close-down.
  ProductsListProcedure(form).Run();
}

}  // namespace gw
