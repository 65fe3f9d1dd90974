// CustomerForm: the update form of CUSTOMER. Account numbers are assigned automatically (the
// number is display-only); ending the State field with Enter opens the States list to pick a
// code; a change or delete of an existing customer is written in the transactions that keep
// the customer's orders consistent, never by a plain write. CUS:TAX is not on the form and
// is written back as it stands.
#include "forms/customer_form.h"

#include <cstdint>

#include "core/records.h"
#include "forms/form_layout.h"
#include "forms/form_protocol.h"
#include "forms/referential_integrity.h"
#include "platform/screen/keys.h"
#include "platform/screen/screen.h"

namespace gw {
namespace {

namespace L = layout;
namespace F = form_layout;

constexpr int kStateField = 7;
constexpr int kOkField = 13;
constexpr int kCancelField = 14;

constexpr L::Element kCustomerElements[] = {
    L::Attribute{F::kBackground},
    F::Banner(2, 19),
    F::Prompt(4, 11, "Account Number:"),
    F::Field(4, 27, L::BoundLong(), "n_6", /*displayOnly=*/true),
    F::Prompt(5, 21, "Name:"),
    F::Field(5, 27, L::BoundText(31), "s31"),
    F::Prompt(6, 18, "Address:"),
    F::Field(6, 27, L::BoundText(31), "s31"),
    F::Field(7, 27, L::BoundText(31), "s31"),
    F::Prompt(8, 21, "City:"),
    F::Field(8, 27, L::BoundText(22), "s22"),
    F::Prompt(9, 20, "State:"),
    F::Field(9, 27, L::BoundText(2), "s2"),
    F::Prompt(10, 22, "Zip:"),
    F::Field(10, 27, L::BoundPacked(3, 0), "n05"),
    F::Prompt(11, 20, "Phone:"),
    F::Field(11, 27, L::BoundPacked(2, 0), "P(###)PB"),
    F::Field(11, 32, L::BoundPacked(4, 0), "P###-####P"),
    F::Prompt(13, 15, "First Name:"),
    F::Field(13, 27, L::BoundText(15), "s15"),
    F::Prompt(14, 16, "Last Name:"),
    F::Field(14, 27, L::BoundText(20), "s20"),
    F::OkButton(16, 17, "  &Ok  |"),
    F::CancelButton(16, 37, "  &Cancel  |"),
};
constexpr L::Screen kCustomerScreen{F::Window(19, 62), kCustomerElements};

FormConstants customerConstants() {
  FormConstants c;
  c.file = &CUSTOMER;
  c.positionKey = &CUS_ACCOUNTKEY;
  c.duplicateKey = &CUS_ACCOUNTKEY;
  c.duplicateLabel = "Cus:AccountNumber";
  c.okField = kOkField;
  c.cancelField = kCancelField;
  c.failureFileName = "CUSTOMER";
  c.numberKey = &CUS_ACCOUNTKEY;
  c.numberField = 0;  // CUS:ACCOUNTNUMBER
  return c;
}

class CustomerFormProcedure final : public RecordForm<CustomerRecord> {
 public:
  explicit CustomerFormProcedure(Procedure statesList)
      : RecordForm(customerConstants()), statesList_(statesList) {}

 protected:
  const L::Screen& Layout() const override { return kCustomerScreen; }

  void BindFields(ScreenHandle& screen) override {
    BindScreen(screen, BannerText, CUS.ACCOUNTNUMBER, CUS.NAME, CUS.ADDRESS1, CUS.ADDRESS2,
               CUS.CITY, CUS.STATE, CUS.ZIP, CUS.PHONEAREA, CUS.PHONENUMBER, CUS.FIRSTNAME,
               CUS.LASTNAME);
  }

  void OpenFiles() override {
    UpdateForm::OpenFiles();
    // Before the request is served: an add puts its placeholder's number in the buffer.
    AccountNumberAtOpen = CUS.ACCOUNTNUMBER;
  }

  void HandleField(int field) override {
    // Only Enter picks from the list: Tab, the arrows and the completion pass (no key) leave
    // the typed code as it is, unchecked.
    if (field != kStateField || LastKey() != key::Enter) return;
    SetPendingKey(key::SelectRequest);
    statesList_();
    DisplayFields();
  }

  void WriteChange() override {
    StayOnForm = CustomerChangeTransaction(AccountNumberAtOpen, kCancelField);
  }
  void WriteDelete() override {
    StayOnForm = CustomerDeleteTransaction(AccountNumberAtOpen, kCancelField);
  }

 private:
  const Procedure statesList_;
  std::int32_t AccountNumberAtOpen = 0;
};

}  // namespace

void CustomerFormWith(Procedure statesList) {
  CustomerFormProcedure(statesList).Run();
}

}  // namespace gw
