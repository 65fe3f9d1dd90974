// OrderForm: the update form of ORDERS, a repair order. Order numbers are assigned
// automatically (display-only); the bill-to column, the contact and the telephone show the
// customer of the account number and follow it on every turn; the account number is checked
// through the Customer lookup on every completion, the completion pass of OK included, so an
// order for a customer that does not exist brings up the customer list before it is saved;
// left with Esc, it keeps the user at the account number and the order unsaved.
// A change or delete of an existing order is written in the transactions that keep its lines
// with it. After a new or changed order is saved, the Items list of the order opens under the
// form, with the order held until the list closes; after a delete there is no order left to
// list, so it does not.
//
// What the form stores that no other procedure reads:
//   ORD.SHIPPED   1 when "Shipped:" is checked, 0 when it is clear
//   ORD.SHIPTYPE  the first letter of the chosen radio button: 'M' MAIL, 'U' UPS, 'D' DELIVER,
//                 'P' PICKUP; blank while none is chosen
//
// Completing a blank ship-to name copies the bill-to address into the ship-to fields and
// takes the cursor on to the reference. During the completion pass the address is copied
// all the same but the cursor stays put: moving it would end the save the user asked for.
#include "forms/order_form.h"

#include <cstdint>
#include <string>

#include "core/records.h"
#include "forms/form_layout.h"
#include "forms/form_protocol.h"
#include "forms/referential_integrity.h"
#include "platform/error.h"
#include "platform/screen/keys.h"
#include "platform/screen/screen.h"
#include "platform/text/date.h"
#include "platform/text/number.h"
#include "platform/text/strings.h"

namespace gw {
namespace {

namespace L = layout;
namespace F = form_layout;

constexpr int kAccountField = 2;
constexpr int kContactField = 3;
constexpr int kShipToField = 7;
constexpr int kReferenceField = 19;
constexpr int kOkField = 28;
constexpr int kItemsHoldWait = 2;  // as the checks before a write
constexpr int kCancelField = 29;

constexpr std::uint8_t kSolidBlock = 0xDB;
constexpr std::uint8_t kRule = 0xC4;

constexpr L::Radio kShipTypes[] = {
    {13, 16, "MAIL", 'M'},
    {13, 26, "UPS", 'U'},
    {13, 35, "DELIVER", 'D'},
    {13, 49, "PICKUP", 'P'},
};

constexpr L::Element kOrderElements[] = {
    L::Attribute{F::kFrame},
    L::Paint{1, 1, 1, 80, kSolidBlock},
    L::Paint{3, 1, 1, 80, kRule},
    L::Paint{5, 1, 1, 80, kRule},
    L::Paint{11, 1, 1, 80, kRule},
    L::Paint{15, 1, 1, 80, kRule},
    L::Paint{25, 1, 1, 80, kRule},
    F::Banner(1, 26),
    L::Attribute{F::kBackground},
    L::StaticText{2, 28, "Auto Invoice/Receipt Form"},
    F::Prompt(4, 4, "Acct No:"),
    F::Field(4, 13, L::BoundLong(), "n_6"),
    L::StaticText{4, 23, "Contact:"},
    F::Field(4, 32, L::BoundText(25), "s25", /*displayOnly=*/true),
    L::StaticText{4, 59, "Phone:"},
    F::Field(4, 66, L::BoundPacked(2, 0), "P(###)PB", /*displayOnly=*/true),
    F::Field(4, 71, L::BoundPacked(4, 0), "P###-####P", /*displayOnly=*/true),
    L::StaticText{6, 18, "Bill To:"},
    L::StaticText{6, 56, "Ship To:"},
    L::StaticText{7, 3, "Name:"},
    F::Field(7, 8, L::BoundText(31), "s31", /*displayOnly=*/true),
    F::Prompt(7, 42, "Name:"),
    F::Field(7, 48, L::BoundText(32), "s31"),
    L::StaticText{8, 3, "Addr:"},
    F::Field(8, 8, L::BoundText(31), "s31", /*displayOnly=*/true),
    F::Prompt(8, 42, "Addr:"),
    F::Field(8, 48, L::BoundText(32), "s31"),
    L::StaticText{9, 7, ":"},
    F::Field(9, 8, L::BoundText(31), "s31", /*displayOnly=*/true),
    L::StaticText{9, 46, ":"},
    F::Field(9, 48, L::BoundText(32), "s31"),
    L::StaticText{10, 3, "City:"},
    F::Field(10, 8, L::BoundText(22), "s12", /*displayOnly=*/true),
    L::StaticText{10, 21, "ST:"},
    F::Field(10, 24, L::BoundText(2), "s2", /*displayOnly=*/true),
    L::StaticText{10, 28, "Zip:"},
    F::Field(10, 32, L::BoundPacked(3, 0), "n05", /*displayOnly=*/true),
    F::Prompt(10, 42, "City:"),
    F::Field(10, 48, L::BoundText(22), "s12"),
    F::Prompt(10, 61, "ST:"),
    F::Field(10, 65, L::BoundText(2), "s2"),
    F::Prompt(10, 68, "Zip:"),
    F::Field(10, 73, L::BoundPacked(3, 0), "n05"),
    L::StaticText{12, 3, "Order No:"},
    F::Field(12, 13, L::BoundLong(), "n_5", /*displayOnly=*/true),
    F::Prompt(12, 20, "Reference:"),
    F::Field(12, 32, L::BoundText(24), "s24"),
    F::Prompt(12, 58, "Order Date:"),
    F::Field(12, 70, L::BoundLong(), "d1"),
    L::CheckBox{13, 2, "Shipped:", /*boxAfter=*/true, F::kBackground, F::kEntrySelected,
                F::kEntryDimmed},
    L::OptionGroup{13, 2, "", kShipTypes, L::BoundText(1), F::kBackground, F::kEntrySelected,
                   F::kEntryDimmed},
    F::Prompt(13, 60, "Engine Size:"),
    F::Field(13, 72, L::BoundText(6), "s6"),
    F::Prompt(14, 3, "Year:"),
    F::Field(14, 8, L::BoundText(4), "s4"),
    F::Prompt(14, 13, "Make:"),
    F::Field(14, 18, L::BoundText(12), "s12"),
    F::Prompt(14, 31, "Model:"),
    F::Field(14, 37, L::BoundText(12), "s12"),
    F::Prompt(14, 50, "Miles:"),
    F::Field(14, 56, L::BoundText(15), "s15"),
    // The headings of the order's lines, which the Items list shows under them.
    L::StaticText{16, 1, "Qty-Item-Description"},
    L::StaticText{16, 33, "Unit       Labor     Discounts"},
    L::StaticText{17, 33, "Price      Charges   Amount       Extended"},
    F::OkButton(23, 24, "  &View Items  |"),
    F::CancelButton(23, 45, "  &Cancel  |"),
};
constexpr L::Screen kOrderScreen{
    L::Window{25, 80, 1, 1, L::Placement::Absolute, L::Frame::None, F::kBackground, F::kFrame},
    kOrderElements};

FormConstants orderConstants() {
  FormConstants c;
  c.file = &ORDERS;
  c.positionKey = &ORD_ACCOUNTKEY;
  c.duplicateKey = &ORD_ORDERKEY;
  c.duplicateLabel = "Ord:OrderNumber";
  c.okField = kOkField;
  c.cancelField = kCancelField;
  c.failureFileName = "ORDERS";
  c.numberKey = &ORD_ORDERKEY;
  c.numberField = 0;  // ORD:ORDERNUMBER
  return c;
}

class OrderFormProcedure final : public RecordForm<OrdersRecord> {
 public:
  OrderFormProcedure(Procedure customerLookup, Procedure itemsList)
      : RecordForm(orderConstants()), customerLookup_(customerLookup), itemsList_(itemsList) {}

 protected:
  const L::Screen& Layout() const override { return kOrderScreen; }

  void BindFields(ScreenHandle& screen) override {
    BindScreen(screen, BannerText, ORD.ACCOUNTNUMBER, ContactName, CUS.PHONEAREA, CUS.PHONENUMBER,
               CUS.NAME, ORD.SHIPTO, CUS.ADDRESS1, ORD.SHIPADDR1, CUS.ADDRESS2, ORD.SHIPADDR2,
               CUS.CITY, CUS.STATE, CUS.ZIP, ORD.SHIPCITY, ORD.SHIPSTATE, ORD.SHIPZIP,
               ORD.ORDERNUMBER, ORD.REFERENCE, ORD.ORDERDATE, ORD.SHIPPED, ORD.SHIPTYPE, ORD.SIZE,
               ORD.YEAR, ORD.MAKE, ORD.MODEL, ORD.SPEED);
  }

  void OpenFiles() override {
    OpenFormFile(ORDERS);
    OpenFormFile(CUSTOMER);
    // Before the request is served: an add puts its placeholder's number in the buffer.
    OrderNumberAtOpen = ORD.ORDERNUMBER;
  }

  void PrepareAdd() override { ORD.ORDERDATE = Today(); }

  void PrepareForm() override { loadCustomer(); }

  void EveryTurn() override {
    if (CUS.ACCOUNTNUMBER != ORD.ACCOUNTNUMBER) {
      loadCustomer();
      DisplayFields();
    }
    AssignString(ContactName, Concat(Concat(Clip(CUS.FIRSTNAME.view()), " "), CUS.LASTNAME.view()));
    DisplayFields(kContactField);
  }

  void HandleField(int field) override {
    if (LastKey() == key::Esc) return;
    if (field == kAccountField) {
      customerLookup_();
      DisplayFields();
      // The customer list left with Esc: the order would name nobody, so the user stays at
      // the account number, and a save the completion pass was making stops here.
      if (FormAction != Action::ActionDelete && !customerFound()) SelectField(kAccountField);
    } else if (field == kShipToField && Clip(ORD.SHIPTO.view()).empty()) {
      copyBillToAddress();
      DisplayFields();
      if (!CompletionPass) SelectField(kReferenceField);
    }
  }

  void WriteChange() override {
    StayOnForm = OrderChangeTransaction(OrderNumberAtOpen, kCancelField);
  }
  void WriteDelete() override {
    StayOnForm = OrderDeleteTransaction(OrderNumberAtOpen, kCancelField);
  }

  void AfterSave() override {
    if (FormAction == Action::ActionDelete) return;
    const ErrorState saved = CurrentError();
    const OrdersRecord written = ORD;
    // The write ended the hold. The order is held again while its lines are entered, so that
    // no other station changes or deletes it under them; the line's own write checks that
    // the order is still there in any case, should the hold not be had.
    HoldNext(ORDERS, kItemsHoldWait);
    GetByKey(ORDERS, ORD_ORDERKEY);
    const bool held = ErrorCode() == 0;
    if (!held) ORD = written;
    itemsList_();
    if (held) ReleaseRecord(ORDERS);
    // The list reads orders through the same buffer (and clears it for a line whose order it
    // cannot read); the caller must still find the saved order current and in the buffer.
    ORD = written;
    GetByKey(ORDERS, ORD_ORDERKEY);
    if (ErrorCode() != 0) ORD = written;
    SetError(saved);
  }

 private:
  bool customerFound() {
    if (CUS.ACCOUNTNUMBER != ORD.ACCOUNTNUMBER) return false;
    const ErrorState before = CurrentError();
    GetByKey(CUSTOMER, CUS_ACCOUNTKEY);
    const bool found = ErrorCode() == 0;
    SetError(before);
    return found;
  }

  void loadCustomer() {
    CUS.ACCOUNTNUMBER = ORD.ACCOUNTNUMBER;
    GetByKey(CUSTOMER, CUS_ACCOUNTKEY);
    if (ErrorCode() != 0) ClearVariable(BytesOf(CUS), CUSTOMER.fields, ClearMode::Blank);
  }

  void copyBillToAddress() {
    AssignString(ORD.SHIPTO, CUS.NAME.view());
    AssignString(ORD.SHIPADDR1, CUS.ADDRESS1.view());
    AssignString(ORD.SHIPADDR2, CUS.ADDRESS2.view());
    AssignString(ORD.SHIPCITY, CUS.CITY.view());
    AssignString(ORD.SHIPSTATE, CUS.STATE.view());
    StoreDecimal(ORD.SHIPZIP, LoadDecimal(CUS.ZIP));  // the same field size: always fits
  }

  const Procedure customerLookup_;
  const Procedure itemsList_;
  Text<25> ContactName{};
  std::int32_t OrderNumberAtOpen = 0;
};

}  // namespace

void OrderFormWith(Procedure customerLookup, Procedure itemsList) {
  OrderFormProcedure(customerLookup, itemsList).Run();
}

}  // namespace gw
