// ItemForm: the update form of ITEM, one line of the order in the ORDERS buffer. Beside the
// line it shows the product the line names (following the item number on every turn) with
// the line's extended amount and the stock left after it; the tax and labour of the product
// may be edited here and go to the product file with the line.
//
// The line and its stock are written together (stock_booking.h): the quantity is booked once,
// in the transaction that writes the line, against the product as it stands in the file then.
// A change books the difference from the line as the change check found it stored, so a line
// that another station changed meanwhile is booked from what that station left.
//
// A figure of the line that its field or a picture showing it cannot hold (the extended
// amount here and in the Items list, the tax in the Items list) shows as a row of '#' and
// refuses the write of an add or change with a message: nothing is stored that the screens
// cannot show, and nothing is cut.
#include "forms/item_form.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "core/message_box.h"
#include "core/records.h"
#include "forms/form_layout.h"
#include "forms/form_protocol.h"
#include "forms/line_amounts.h"
#include "forms/stock_booking.h"
#include "platform/error.h"
#include "platform/screen/keys.h"
#include "platform/screen/screen.h"
#include "platform/text/number.h"
#include "platform/text/picture.h"

namespace gw {
namespace {

namespace L = layout;
namespace F = form_layout;

constexpr int kItemNumberField = 2;
constexpr int kAvailField = 5;
constexpr int kExtendedField = 11;
constexpr int kOkField = 12;
constexpr int kCancelField = 13;

constexpr L::Element kItemElements[] = {
    L::Attribute{F::kBackground},
    F::Banner(3, 9),
    F::Prompt(5, 8, "Item Number:"),
    F::Field(5, 21, L::BoundShort(), "n_5"),  // five columns: item numbers run to 32767
    F::Prompt(6, 11, "Quantity:"),
    F::Field(6, 21, L::BoundShort(), "n_4"),
    F::Prompt(7, 12, "On hand:"),
    F::Field(7, 21, L::BoundPacked(3, 0), "n_4", /*displayOnly=*/true),
    F::Prompt(7, 27, "Avail:"),
    F::Field(7, 34, L::BoundPacked(3, 0), "n_4", /*displayOnly=*/true),
    F::Prompt(8, 8, "Description:"),
    F::Field(8, 21, L::BoundText(20), "s20", /*displayOnly=*/true),
    F::Prompt(9, 9, "Unit Price:"),
    F::Field(9, 21, L::BoundPacked(5, 2), "n$10.2", /*displayOnly=*/true),
    F::Prompt(10, 16, "Tax:"),
    F::Field(10, 24, L::BoundPacked(5, 2), "n7.2"),
    F::Prompt(11, 14, "Labor:"),
    F::Field(11, 21, L::BoundPacked(5, 2), "n$10.2"),
    L::StaticText{12, 11, "Discount"},
    L::StaticText{12, 19, ":"},
    F::Field(12, 21, L::BoundPacked(5, 2), "n$10.2"),
    F::Prompt(13, 5, "Extended"),
    L::StaticText{13, 14, "Total:"},
    F::Field(13, 21, L::BoundPacked(5, 2), "n$10.2", /*displayOnly=*/true),
    F::OkButton(15, 9, "  &Ok  |"),
    F::CancelButton(15, 21, "  &Cancel  |"),
};
constexpr L::Screen kItemScreen{
    L::Window{17, 44, 3, 1, L::Placement::Absolute, L::Frame::Blocks, F::kBackground, F::kFrame},
    kItemElements};

FormConstants itemConstants() {
  FormConstants c;
  c.file = &ITEM;
  c.positionKey = &ITM_ITEMKEY;
  c.okField = kOkField;
  c.cancelField = kCancelField;
  c.failureFileName = "ITEM";
  return c;  // ITM:ITEMKEY allows duplicates: two lines may name one product
}

// The pictures the figures of a line are shown in: the amounts on this form and in the Items
// list, and the Items list's tax column. (The list shows every quantity the form takes.)
constexpr std::string_view kAmountPicture = "n$10.2";
constexpr std::string_view kListTaxPicture = "n8.2";

bool showsWhole(const Number& value, std::string_view picture) {
  return FormatPicture(value, picture).find('#') == std::string::npos;
}

// Stores a figure, or, when it does not fit, the field's largest value of its sign, which its
// picture shows as a row of '#'.
template <std::size_t N, int D>
bool storeFigure(Packed<N, D>& field, const Number& value) {
  if (StoreDecimal(field, value)) return true;
  const Number most = PackedMaximum(N, D);
  StoreDecimal(field, value.IsNegative() ? -most : most);
  return false;
}

class ItemFormProcedure final : public RecordForm<ItemRecord> {
 public:
  explicit ItemFormProcedure(Procedure productLookup)
      : RecordForm(itemConstants()), productLookup_(productLookup) {}

 protected:
  const L::Screen& Layout() const override { return kItemScreen; }

  void BindFields(ScreenHandle& screen) override {
    BindScreen(screen, BannerText, ITM.ITEMNUMBER, ITM.QUANTITY, PRO.ONHAND, PRO.AVAIL,
               PRO.DESCRIPTION, PRO.UNITPRICE, PRO.TAX, PRO.LABOR, ITM.DISCOUNTAMOUNT,
               ITM.EXTENDED);
  }

  void OpenFiles() override {
    OpenFormFile(ITEM);
    OpenFormFile(PRODUCT);
    OpenFormFile(ORDERS);  // the line's write looks that its order still exists
  }

  void PrepareForm() override {
    loadProduct();
    ITM.ORDERNUMBER = ORD.ORDERNUMBER;  // a line always belongs to the order shown
    if (FormAction == Action::ActionDelete) deletedLine_ = ITM;
  }

  void EveryTurn() override {
    if (ITM.ITEMNUMBER != PRO.ITEMNUMBER) {
      loadProduct();
      DisplayFields();
    }
    const LineAmounts amounts = AmountsOfLine(ITM, PRO, bookedOfShownProduct());
    extendedFits_ = storeFigure(ITM.EXTENDED, amounts.extended);
    amounts_ = amounts;
    storeFigure(PRO.AVAIL, amounts.available);
    storeFigure(PRO.TAXAMOUNT, amounts.tax);
    DisplayFields(kExtendedField);
    DisplayFields(kAvailField);
  }

  void HandleField(int field) override {
    // The completion pass takes the item number as typed: a number without a product is
    // saved as it is rather than opening a list the user did not ask for.
    if (field != kItemNumberField || LastKey() == key::Esc || CompletionPass) return;
    SetPendingKey(key::SelectRequest);
    productLookup_();
    rememberProduct();  // the lookup leaves the product it found or the one picked
    DisplayFields();
  }

  void WriteAdd() override { book(LineWrite::Add, ITM); }

  void WriteChange() override {
    SaveQueue.QueueGet(1);  // the baseline the change check has just found in the file
    const ItemRecord stored = SAV;
    book(LineWrite::Change, stored);
  }

  void WriteDelete() override {
    const ItemRecord stored = ITM;  // as the delete check read it
    book(LineWrite::Delete, stored);
  }

 private:
  void loadProduct() {
    PRO.ITEMNUMBER = ITM.ITEMNUMBER;
    GetByKey(PRODUCT, PRO_ITEMKEY);
    if (ErrorCode() != 0) ClearVariable(BytesOf(PRO), PRODUCT.fields, ClearMode::Blank);
    rememberProduct();
  }

  // What the line as stored took off the stock of the product now shown: a change's
  // baseline (after a refused check, the version another station left), a delete's line.
  std::int32_t bookedOfShownProduct() {
    ItemRecord stored{};
    if (FormAction == Action::ActionDelete) {
      stored = deletedLine_;
    } else if (FormAction == Action::ActionChange && SaveQueue.QueueCount() >= 1) {
      const ErrorState kept = CurrentError();
      SaveQueue.QueueGet(1);
      stored = SAV;
      SetError(kept);
    } else {
      return 0;
    }
    if (static_cast<std::int16_t>(stored.ITEMNUMBER) != static_cast<std::int16_t>(PRO.ITEMNUMBER))
      return 0;
    return static_cast<std::int16_t>(stored.QUANTITY);
  }

  void rememberProduct() {
    taxAsRead_ = LoadDecimal(PRO.TAX);
    laborAsRead_ = LoadDecimal(PRO.LABOR);
  }

  void book(LineWrite write, const ItemRecord& stored) {
    if (write != LineWrite::Delete && !lineShowsWhole()) {
      refuse(write);
      return;
    }
    const ProductOnForm product{PRO, taxAsRead_, laborAsRead_};
    if (WriteLineAndBookStock(write, stored, product) == Booking::Refused) refuse(write);
    // Written or Failed: ErrorCode tells the protocol which.
  }

  // Each figure against the pictures the item form and the Items list show it in; the first
  // that does not show whole is named in the form's message for amounts too large.
  bool lineShowsWhole() {
    struct Figure {
      const char* what;
      Number value;
      bool fits;
      const char* remedy;
    };
    const Figure figures[] = {
        {"extended amount", amounts_.extended,
         extendedFits_ && showsWhole(amounts_.extended, kAmountPicture),
         "Change the quantity or the discount."},
        {"tax", amounts_.tax, showsWhole(amounts_.tax, kListTaxPicture),
         "Change the quantity or the tax."},
    };
    for (const Figure& f : figures) {
      if (f.fits) continue;
      SetMessageLines(std::string("The ") + f.what + " is too large for a line:", f.value.ToText(),
                      f.remedy);
      MessageBox();
      return false;
    }
    return true;
  }

  void refuse(LineWrite write) {
    if (write != LineWrite::Add) ReleaseRecord(ITEM);  // held by the check since the OK
    StayOnForm = true;
  }

  ItemRecord deletedLine_{};
  Number taxAsRead_;
  const Procedure productLookup_;
  Number laborAsRead_;
  bool extendedFits_ = true;
  LineAmounts amounts_;
};

}  // namespace

void ItemFormWith(Procedure productLookup) {
  ItemFormProcedure(productLookup).Run();
}

}  // namespace gw
