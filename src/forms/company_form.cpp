/*
 * Supplies what the shared RecordForm needs for one file: a screen layout, the constants that name
 * file, key and buttons, and the variables behind the fields. CompanyForm builds a fresh object
 * for each call and runs it; the data entered passes through the global COM buffer.
 */
#include "forms/company_form.h"

#include "forms/form_layout.h"

namespace gw {
namespace {

namespace L = layout;
namespace F = form_layout;

constexpr L::Element kCompanyElements[] = {
    L::Attribute{F::kBackground},
    F::Banner(2, 24),
    F::Prompt(5, 25, "Name:"),
    F::Field(5, 30, L::BoundText(31), "s31"),
    F::Prompt(6, 22, "Address:"),
    F::Field(6, 30, L::BoundText(31), "s31"),
    F::Field(7, 30, L::BoundText(31), "s31"),
    F::Prompt(8, 25, "City:"),
    F::Field(8, 30, L::BoundText(22), "s22"),
    F::Prompt(9, 24, "State:"),
    F::Field(9, 30, L::BoundText(2), "s2"),
    F::Prompt(10, 19, "Phone area:"),
    F::Field(10, 30, L::BoundPacked(2, 0), "P(###)PB"),
    F::Prompt(11, 21, "Phone no:"),
    F::Field(11, 30, L::BoundPacked(4, 0), "P###-####P"),
    F::Prompt(12, 19, "First name:"),
    F::Field(12, 30, L::BoundText(15), "s15"),
    F::Prompt(13, 20, "Last name:"),
    F::Field(13, 30, L::BoundText(20), "s20"),
    F::OkButton(17, 22, "  &Ok  |"),
    F::CancelButton(17, 42, "  &Cancel  "),
};
constexpr L::Screen kCompanyScreen{F::Window(19, 76), kCompanyElements};

FormConstants companyConstants() {
  FormConstants c;
  c.file = &COMPANY;
  c.positionKey = &COM_NAMEKEY;
  // Fields count from 1 with the banner as the first: nine entry fields take 2 to 10, Ok is 11 and
  // Cancel 12. Adding a field to the layout moves both numbers.
  c.okField = 11;
  c.cancelField = 12;
  c.failureFileName = "Company";
  return c;
}

}  // namespace

CompanyFormProcedure::CompanyFormProcedure() : RecordForm(companyConstants()) {}

const layout::Screen& CompanyFormProcedure::Layout() const {
  return kCompanyScreen;
}

// The variables are listed in the order of the layout's bound elements, banner first; a field
// added there needs its variable at the same place here.
void CompanyFormProcedure::BindFields(ScreenHandle& screen) {
  BindScreen(screen, BannerText, COM.NAME, COM.ADDRESS1, COM.ADDRESS2, COM.CITY, COM.STATE,
             COM.PHONEAREA, COM.PHONENUMBER, COM.FIRSTNAME, COM.LASTNAME);
}

void CompanyForm() {
  CompanyFormProcedure().Run();
}

}  // namespace gw
