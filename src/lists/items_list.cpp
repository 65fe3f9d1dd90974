// The Items list of an order: the ITEM lines of the order in the ORDERS buffer, each joined with
// its product, in a window across the bottom of the screen under the order form's column
// headings; Insert, Change and Delete call ItemForm. It is an update list over a range of ITEM:
// it answers the seek events and rejects other orders' lines itself, so it keeps to the one
// order.
#include "lists/items_list.h"

#include <cstdint>
#include <string>

#include "core/records.h"
#include "core/window_look.h"
#include "lists/list_window_look.h"
#include "lists/order_item_lists.h"
#include "lists/update_list_procedure.h"
#include "platform/error.h"
#include "platform/screen/screen.h"
#include "platform/text/number.h"
#include "platform/text/picture.h"
#include "platform/text/strings.h"

namespace gw {
namespace {

namespace L = layout;
namespace K = list_look;

constexpr std::uint8_t kFullBlock = 0xDB;
constexpr std::uint8_t kLowerHalf = 0xDC;
constexpr std::uint8_t kRule = 0xC4;

constexpr int kListBox = 1;
constexpr int kInsertButton = 2;
constexpr int kChangeButton = 3;
constexpr int kDeleteButton = 4;
constexpr int kExitButton = 5;

// Screen rows 17 to 25. Row 17 of the order form carries the second row of its column headings,
// which this window covers: it shows that row again, and adds the tax column's heading.
constexpr L::Element kItemsElements[] = {
    L::Attribute{window_look::kFrame},
    L::Paint{.row = 1, .column = 1, .height = 9, .width = 1, .fill = kFullBlock},
    L::Paint{.row = 1, .column = 80, .height = 9, .width = 1, .fill = kFullBlock},
    L::Paint{.row = 7, .column = 2, .height = 1, .width = 78, .fill = kRule},
    L::Paint{.row = 9, .column = 2, .height = 1, .width = 78, .fill = kLowerHalf},
    L::Attribute{window_look::kBackground},
    L::StaticText{.row = 1, .column = 33, .text = "Price      Charges   Amount       Extended"},
    L::StaticText{.row = 1, .column = 77, .text = "tax"},
    K::ListBox(2, 3, 5, 76, 85, 0, true),
    K::Button(8, 23, "  &Insert  |", key::Ins),
    K::Button(8, 9, "  &Change  |"),
    K::Button(8, 38, "  &Delete  |", key::Del),
    K::Button(8, 61, "  E&xit  |", key::Esc),
};
constexpr L::Screen kItemsScreen{{.rows = 9,
                                  .columns = 80,
                                  .row = 17,
                                  .column = 1,
                                  .placement = L::Placement::Absolute,
                                  .frame = L::Frame::None,
                                  .background = window_look::kBackground},
                                 kItemsElements};

UpdateListConstants itemsConstants() {
  return {.file = &ITEM,
          .listKey = &ITM_ITEMKEY,
          .screen = &kItemsScreen,
          .listBox = kListBox,
          .insertButton = kInsertButton,
          .changeButton = kChangeButton,
          .deleteButton = kDeleteButton,
          .exitButton = kExitButton};
}

class ItemsListProcedure final : public UpdateListProcedure {
 public:
  explicit ItemsListProcedure(FormProcedure form) : UpdateListProcedure(itemsConstants(), form) {
    ClearVariable(line_);
  }

 protected:
  MemoryQueue& DisplayQueue() override { return queue_; }
  void BindFields(ScreenHandle& screen) override { BindScreen(screen, queue_); }
  void FillLine() override;
  void NewHighlight() override {
    readRelated();
    DisplayFields(kInsertButton, kExitButton);
  }

  void OpenFiles() override {
    OpenListFile(ITEM);
    OpenListFile(ORDERS);
    OpenListFile(PRODUCT);
  }
  void SeekFirst() override;
  void SeekLast() override;
  bool AcceptRecord() override;
  void SetRangeValue() override { ITM.ORDERNUMBER = ORD.ORDERNUMBER; }

 private:
  void readRelated();

  Text<85> line_;
  MemoryQueue queue_{line_};
  Long recordPointer_{};  // positions after the order's last line
};

// The line's order and product. A product that does not exist shows blanks and zeros.
void ItemsListProcedure::readRelated() {
  ORD.ORDERNUMBER = ITM.ORDERNUMBER;
  GetByKey(ORDERS, ORD_ORDERKEY);
  if (ErrorCode() != 0) ClearVariable(BytesOf(ORD), ORDERS.fields, ClearMode::Blank);
  PRO.ITEMNUMBER = ITM.ITEMNUMBER;
  GetByKey(PRODUCT, PRO_ITEMKEY);
  if (ErrorCode() != 0) ClearVariable(BytesOf(PRO), PRODUCT.fields, ClearMode::Blank);
}

void ItemsListProcedure::FillLine() {
  readRelated();
  // The tax is worked out from the product's rate: PRO.TAXAMOUNT holds whatever line was last
  // entered for that product, not this one.
  const Number tax = Number(static_cast<std::int16_t>(ITM.QUANTITY)) * LoadDecimal(PRO.TAX);
  std::string line = FormatLong(ITM.QUANTITY, "n_3");
  line += ' ';
  line += FormatLong(ITM.ITEMNUMBER, "n_5");  // five columns, as the forms: up to 32767
  line += ' ';
  line += PRO.DESCRIPTION.view();
  line += "  ";
  line += FormatPicture(LoadDecimal(PRO.UNITPRICE), "n$10.2");
  line += ' ';
  line += FormatPicture(LoadDecimal(PRO.LABOR), "n10.2");
  line += ' ';
  line += FormatPicture(LoadDecimal(ITM.DISCOUNTAMOUNT), "n$10.2");
  line += "  ";
  line += FormatPicture(LoadDecimal(ITM.EXTENDED), "n$10.2");
  line += ' ';
  line += FormatPicture(tax, "n8.2");
  PopString(line_, line);
}

bool ItemsListProcedure::AcceptRecord() {
  if (ITM.ORDERNUMBER == ORD.ORDERNUMBER) return true;
  // A line of another order: the range ends here. The engine finds its own place again, so
  // the file is left where it is.
  ClearVariable(BytesOf(ITM), ITEM.fields, ClearMode::Blank);
  SetRangeValue();
  return false;
}

void ItemsListProcedure::SeekFirst() {
  ClearVariable(BytesOf(ITM), ITEM.fields, ClearMode::Lowest);
  SetRangeValue();
  SetKeyValue(ITEM, ITM_ITEMKEY);
}

void ItemsListProcedure::SeekLast() {
  // After the highest item number and the highest pointer, so that a line numbered with the
  // highest value there is still comes first when reading backward.
  ClearVariable(BytesOf(ITM), ITEM.fields, ClearMode::Highest);
  ClearVariable(recordPointer_, ClearMode::Highest);
  SetRangeValue();
  SetKeyValuePointer(ITEM, ITM_ITEMKEY, recordPointer_);
}

}  // namespace

void ItemsListWith(FormProcedure itemForm) {
  ItemsListProcedure(itemForm).Run();
}

}  // namespace gw
