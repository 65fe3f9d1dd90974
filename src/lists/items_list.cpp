// The Items list of an order: the ITEM lines of the order in the ORDERS buffer, each joined with
// its product, in a window across the bottom of the screen under the order form's column
// headings; Insert, Change and Delete call ItemForm. It runs on the list engine, whose range
// events keep it to the one order.
#include "lists/items_list.h"

#include <cstdint>
#include <optional>
#include <string>

#include "core/open_data_file.h"
#include "core/records.h"
#include "forms/form_layout.h"
#include "forms/form_protocol.h"
#include "forms/item_form.h"
#include "lists/list_procedure.h"
#include "lists/list_window_look.h"
#include "lists/order_item_lists.h"
#include "platform/browse/list_engine.h"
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
    L::Attribute{form_layout::kFrame},
    L::Paint{.row = 1, .column = 1, .height = 9, .width = 1, .fill = kFullBlock},
    L::Paint{.row = 1, .column = 80, .height = 9, .width = 1, .fill = kFullBlock},
    L::Paint{.row = 7, .column = 2, .height = 1, .width = 78, .fill = kRule},
    L::Paint{.row = 9, .column = 2, .height = 1, .width = 78, .fill = kLowerHalf},
    L::Attribute{form_layout::kBackground},
    L::StaticText{.row = 1, .column = 33, .text = "Price      Charges   Amount       Extended"},
    L::StaticText{.row = 1, .column = 77, .text = "tax"},
    K::ListBox(2, 3, 5, 76, 83, 0, true),
    K::Button(8, 23, "  &Insert  |"),
    K::Button(8, 9, "  &Change  |"),
    K::Button(8, 38, "  &Delete  |"),
    K::Button(8, 61, "  E&xit  |", key::Esc),
};
constexpr L::Screen kItemsScreen{{.rows = 9,
                                  .columns = 80,
                                  .row = 17,
                                  .column = 1,
                                  .placement = L::Placement::Absolute,
                                  .frame = L::Frame::None,
                                  .background = form_layout::kBackground},
                                 kItemsElements};

class ItemsListProcedure {
 public:
  explicit ItemsListProcedure(FormProcedure form) : form_(form) {}
  void Run();

 private:
  void step();
  void readRelated();
  void fillLine();
  void checkRecord();
  void seekFirst();
  void seekLast();
  void nothingToShow();
  void fieldCompleted();
  void callForm(KeyCode request);
  void setEmpty(bool empty);
  void closeDown();

  const FormProcedure form_;
  Text<83> Line{};
  MemoryQueue DisplayQueue{Line};
  Long RecordPointerValue{};  // positions after the order's last line
  bool empty_ = false;        // no line shown: Change and Delete are disabled
  bool closed_ = false;
  ScreenHandle window_;
  std::optional<OpenedFile> item_;
  std::optional<OpenedFile> orders_;
  std::optional<OpenedFile> product_;
  ListEngine engine_;
};

void ItemsListProcedure::Run() {
  struct CloseDownOnExit {
    ItemsListProcedure& list;
    ~CloseDownOnExit() { list.closeDown(); }
  } guard{*this};

  ClearVariable(Line);
  window_ = CreateScreen(kItemsScreen);
  BindScreen(window_, DisplayQueue);
  item_.emplace(ITEM);
  orders_.emplace(ORDERS);
  product_.emplace(PRODUCT);
  DisplayQueue.QueueFree();
  OpenScreen(window_);
  DisplayFields();
  engine_ = ListEngineInit(kListBox, 0, kUpdateListOptions);
  while (!closed_) step();
}

void ItemsListProcedure::step() {
  switch (ListEngineStep(engine_, DisplayQueue, ITEM, ITM_ITEMKEY)) {
    case ListEvent::FillLine:
      readRelated();
      fillLine();
      break;
    case ListEvent::FieldCompleted:
      fieldCompleted();
      break;
    case ListEvent::NothingToShow:
      nothingToShow();
      break;
    case ListEvent::CheckRecord:
      checkRecord();
      break;
    case ListEvent::SeekFirst:
      seekFirst();
      break;
    case ListEvent::SeekLast:
      seekLast();
      break;
    case ListEvent::NewHighlight:
      readRelated();
      DisplayFields(kInsertButton, kExitButton);
      break;
    default:
      break;
  }
}

// The line's order and product. A product that does not exist shows blanks and zeros.
void ItemsListProcedure::readRelated() {
  ORD.ORDERNUMBER = ITM.ORDERNUMBER;
  GetByKey(ORDERS, ORD_ORDERKEY);
  if (ErrorCode() != 0) ClearVariable(BytesOf(ORD), ORDERS.fields, ClearMode::Blank);
  PRO.ITEMNUMBER = ITM.ITEMNUMBER;
  GetByKey(PRODUCT, PRO_ITEMKEY);
  if (ErrorCode() != 0) ClearVariable(BytesOf(PRO), PRODUCT.fields, ClearMode::Blank);
}

void ItemsListProcedure::fillLine() {
  // The tax is worked out from the product's rate: PRO.TAXAMOUNT holds whatever line was last
  // entered for that product, not this one.
  const Number tax = Number(static_cast<std::int16_t>(ITM.QUANTITY)) * LoadDecimal(PRO.TAX);
  std::string line = FormatLong(ITM.QUANTITY, "n_3");
  line += ' ';
  line += FormatLong(ITM.ITEMNUMBER, "n_3");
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
  PopString(Line, line);
}

void ItemsListProcedure::checkRecord() {
  if (empty_) setEmpty(false);
  if (ITM.ORDERNUMBER == ORD.ORDERNUMBER) return;
  // A line of another order: the range ends here. The engine finds its own place again, so
  // the file is left where it is.
  SetRecordAccepted(engine_, false);
  ClearVariable(BytesOf(ITM), ITEM.fields, ClearMode::Blank);
  ITM.ORDERNUMBER = ORD.ORDERNUMBER;
}

void ItemsListProcedure::seekFirst() {
  ClearVariable(BytesOf(ITM), ITEM.fields, ClearMode::Lowest);
  ITM.ORDERNUMBER = ORD.ORDERNUMBER;
  SetKeyValue(ITEM, ITM_ITEMKEY);
}

void ItemsListProcedure::seekLast() {
  // After the highest item number and the highest pointer, so that a line numbered with the
  // highest value there is still comes first when reading backward.
  ClearVariable(BytesOf(ITM), ITEM.fields, ClearMode::Highest);
  ClearVariable(RecordPointerValue, ClearMode::Highest);
  ITM.ORDERNUMBER = ORD.ORDERNUMBER;
  SetKeyValuePointer(ITEM, ITM_ITEMKEY, RecordPointerValue);
}

void ItemsListProcedure::nothingToShow() {
  ClearVariable(BytesOf(ITM), ITEM.fields, ClearMode::Blank);
  ITM.ORDERNUMBER = ORD.ORDERNUMBER;
  DisplayFields();
  setEmpty(true);
  if (RecordCount(ITEM) != 0) {
    SelectField(kInsertButton);
    return;
  }
  // No line in any order: the first one is added at once, and not adding it leaves the list.
  callForm(AddRequest);
  if (KeyPosition(ITEM, ITM_ITEMKEY).empty()) {
    closeDown();
    return;
  }
  setEmpty(false);
}

void ItemsListProcedure::fieldCompleted() {
  switch (CurrentField()) {
    case kListBox:
      switch (LastKey()) {
        case key::Ins:
          PressButton(kInsertButton);
          break;
        case key::Del:
          // Disabled buttons would leave the queued Enter to the list box, which would ask again.
          if (!empty_) PressButton(kDeleteButton);
          break;
        case key::Enter:
        case key::DoubleClick:
          if (!empty_) PressButton(kChangeButton);
          break;
        default:
          break;
      }
      break;
    case kInsertButton:
      ClearVariable(BytesOf(ITM), ITEM.fields, ClearMode::Blank);
      ITM.ORDERNUMBER = ORD.ORDERNUMBER;
      callForm(AddRequest);
      break;
    case kChangeButton:
      callForm(ChangeRequest);
      break;
    case kDeleteButton:
      callForm(DeleteRequest);
      break;
    case kExitButton:
      closeDown();
      break;
    default:
      break;
  }
}

void ItemsListProcedure::callForm(KeyCode request) {
  SetPendingKey(request);
  form_();
  // Whether the request was carried out changes nothing here: the engine shows the file as
  // the form left it. The range holds whatever the form left in the buffer.
  ITM.ORDERNUMBER = ORD.ORDERNUMBER;
  SelectField(kListBox);
}

void ItemsListProcedure::setEmpty(bool empty) {
  if (empty) {
    DisableFields(kChangeButton, kDeleteButton);
  } else {
    EnableFields(kChangeButton, kDeleteButton);
  }
  empty_ = empty;
}

void ItemsListProcedure::closeDown() {
  if (closed_) return;
  closed_ = true;
  if (engine_) ListEngineClose(engine_);
  DisplayQueue.QueueFree();
  item_.reset();
  orders_.reset();
  product_.reset();
  window_.reset();
}

}  // namespace

void ItemsListWith(FormProcedure itemForm) {
  ItemsListProcedure(itemForm).Run();
}

void ItemsList() {
  ItemsListWith(ItemForm);
}

}  // namespace gw
