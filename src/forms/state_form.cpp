/*
 * Supplies the window, field numbers and key settings of the state form to RecordForm, whose Run
 * carries the dialogue; the overrides only hand over the layout and the variables shown in it.
 */
#include "forms/state_form.h"

#include "forms/form_layout.h"

namespace gw {
namespace {

namespace L = layout;
namespace F = form_layout;

constexpr L::Element kStateElements[] = {
    L::Attribute{F::kBackground},   F::Banner(2, 4),
    F::Prompt(4, 6, "State Code:"), F::Field(4, 18, L::BoundText(2), "s2"),
    F::Prompt(5, 7, "Full Name:"),  F::Field(5, 18, L::BoundText(15), "s15"),
    F::OkButton(7, 7, "  &Ok  |"),  F::CancelButton(7, 22, "  &Cancel  |"),
};
constexpr L::Screen kStateScreen{F::Window(9, 39), kStateElements};

FormConstants stateConstants() {
  FormConstants c;
  c.file = &STATE;
  c.positionKey = &STA_STATEKEY;
  c.duplicateKey = &STA_STATEKEY;
  c.duplicateLabel = "STA:StateCode";
  // Fields count in layout order and prompts take no number: banner 1, code 2, name 3, so OK is 4
  // and Cancel 5.
  c.okField = 4;
  c.cancelField = 5;
  c.failureFileName = "State";
  return c;
}

}  // namespace

StateFormProcedure::StateFormProcedure() : RecordForm(stateConstants()) {}

const layout::Screen& StateFormProcedure::Layout() const {
  return kStateScreen;
}

void StateFormProcedure::BindFields(ScreenHandle& screen) {
  BindScreen(screen, BannerText, STA.STATECODE, STA.STATENAME);
}

void StateForm() {
  StateFormProcedure().Run();
}

}  // namespace gw
