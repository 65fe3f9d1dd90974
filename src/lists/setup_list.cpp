/*
 * Supplies the window, bindings and line text with which the shared update-list procedure browses
 * COMPANY. Only the name travels through the queue; the other nine values are display fields bound
 * straight to the COM record buffer, so a new highlight needs a redraw and no copying. Field
 * numbers follow the order of kElements, and the button constants, the bindings and the redraw
 * ranges all depend on that order.
 */
#include "lists/setup_list.h"

#include "core/records.h"
#include "lists/list_window_look.h"
#include "lists/update_list_procedure.h"
#include "platform/screen/screen.h"
#include "platform/text/strings.h"

namespace gw {
namespace {

namespace L = layout;
namespace K = list_look;

// The nine display fields take numbers 1 to 9, so the first button is 10. The list box comes after
// Insert and Exit in kElements, which makes it 12.
constexpr int kInsertButton = 10;
constexpr int kExitButton = 11;
constexpr int kListBox = 12;
constexpr int kChangeButton = 13;
constexpr int kDeleteButton = 14;

constexpr L::Entry shown(int row, L::Bound bound, std::string_view picture) {
  return K::Shown(row, 23, bound, picture);
}

constexpr L::Button button(int column, std::string_view text, KeyCode key = 0) {
  return K::Button(16, column, text, key);
}

constexpr L::Element kElements[] = {
    L::Attribute{K::kBackground},
    L::StaticText{.row = 3, .column = 25, .text = "Your Company Information"},
    L::StaticText{.row = 4, .column = 10, .text = "Company Name"},
    L::StaticText{.row = 5, .column = 14, .text = "Address1"},
    shown(5, L::BoundText(31), "s31"),
    L::StaticText{.row = 6, .column = 14, .text = "Address2"},
    shown(6, L::BoundText(31), "s31"),
    L::StaticText{.row = 7, .column = 18, .text = "City"},
    shown(7, L::BoundText(22), "s22"),
    L::StaticText{.row = 8, .column = 17, .text = "State"},
    shown(8, L::BoundText(2), "s2"),
    L::StaticText{.row = 9, .column = 19, .text = "Zip"},
    shown(9, L::BoundPacked(3, 0), "n05"),
    L::StaticText{.row = 10, .column = 12, .text = "Phone area"},
    shown(10, L::BoundPacked(2, 0), "P(###)PB"),
    L::StaticText{.row = 11, .column = 14, .text = "Phone no"},
    shown(11, L::BoundPacked(4, 0), "P###-####P"),
    L::StaticText{.row = 12, .column = 12, .text = "First name"},
    shown(12, L::BoundText(15), "s15"),
    L::StaticText{.row = 13, .column = 13, .text = "Last name"},
    shown(13, L::BoundText(20), "s20"),
    button(8, " &Insert |", key::Ins),
    button(48, "&Exit"),
    K::ListBox(4, 23, 1, 33, 33),
    button(19, "  &Change  |"),
    button(33, "  &Delete  |", key::Del),
};
constexpr L::Screen kScreen{K::Window(18, 61), kElements};

UpdateListConstants setupConstants() {
  return {.file = &COMPANY,
          .listKey = &COM_NAMEKEY,
          .screen = &kScreen,
          .listBox = kListBox,
          .insertButton = kInsertButton,
          .changeButton = kChangeButton,
          .deleteButton = kDeleteButton,
          .exitButton = kExitButton,
          // Exit carries no Esc hot key, yet Esc leaves from anywhere.
          .escPressesExit = true};
}

class SetupListProcedure final : public UpdateListProcedure {
 public:
  // The window and queue wait for Run, because the overrides below cannot be reached while the
  // base part is still being constructed.
  explicit SetupListProcedure(FormProcedure companyForm)
      : UpdateListProcedure(setupConstants(), companyForm) {
    ClearVariable(line_);
  }

 protected:
  MemoryQueue& DisplayQueue() override { return queue_; }
  void BindFields(ScreenHandle& screen) override {
    // The order must match the display fields in kElements, with the queue last for the list box.
    // Swapping ADDRESS1 and ADDRESS2 would put each under the other's label, and their equal bound
    // lengths would not reveal it.
    BindScreen(screen, COM.ADDRESS1, COM.ADDRESS2, COM.CITY, COM.STATE, COM.ZIP, COM.PHONEAREA,
               COM.PHONENUMBER, COM.FIRSTNAME, COM.LASTNAME, queue_);
  }
  void FillLine() override { AssignString(line_, COM.NAME.view()); }
  void NewHighlight() override {
    // Everything but the list box, so the company fields show the highlighted company.
    DisplayFields(1, kExitButton);
    // The list box, 12, lies between the ranges 1 to 11 and 13 to 14, so a single call could not
    // leave it out.
    DisplayFields(kChangeButton, kDeleteButton);
  }

 private:
  // The queue below is built on this variable, so it has to be declared first.
  Text<33> line_{};
  MemoryQueue queue_{line_};
};

}  // namespace

void SetupListWith(FormProcedure companyForm) {
  SetupListProcedure(companyForm).Run();
}

}  // namespace gw
