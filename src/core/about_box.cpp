// The About box: what the program does, over the whole screen, until "ok" is pressed.
#include "core/main_menu.h"
#include "core/version.h"
#include "platform/screen/screen.h"

namespace gw {
namespace {

namespace L = layout;

// Code page 437 characters, from which the elements below draw the frame.
constexpr std::uint8_t kFullBlock = 219;
constexpr std::uint8_t kLowerHalf = 220;

// The order counts: the two corners of row 25 are painted after the row of half blocks, which
// covers the same cells and would otherwise hide them.
constexpr L::Element kAboutElements[] = {
    L::Attribute{0x70},
    L::Paint{1, 1, 1, 80, kFullBlock},
    L::Attribute{0x71},
    L::Paint{2, 1, 23, 1, kFullBlock},
    L::Paint{2, 80, 23, 1, kFullBlock},
    L::Paint{25, 1, 1, 80, kLowerHalf},
    L::Paint{25, 1, 1, 1, kFullBlock},
    L::Paint{25, 80, 1, 1, kFullBlock},
    L::StaticText{3, 24, " Gearwick V." GEARWICK_VERSION},
    L::StaticText{12, 27, "Order Processing System"},
    L::StaticText{13, 5, "Invoices......Updates the orders and items files. Validates the"},
    L::StaticText{14, 19, "Account Number and item Numbers through the Customer"},
    L::StaticText{15, 19, "and Product file."},
    L::StaticText{16, 7, "Files.......Used to add new customer or products."},
    L::StaticText{18, 7, "Reports.....Prints a customer or product list,and single or"},
    L::StaticText{19, 19, "all invoices."},
    L::StaticText{20, 4, "You may not add,change or delete records in the validate mode.Changes"},
    L::StaticText{21, 4, "to thoses files are made through the update files option."},
    L::Button{23, 38, "ok", key::Enter, Styled(0x29), Styled(0x12), Styled(0x27), Styled(0x13),
              Styled(0x14)},
};
// Covers all 25 rows and 80 columns from the top left corner, with no frame of its own because the
// painted blocks form one.
constexpr L::Screen kAbout{L::Window{25, 80, 1, 1, L::Placement::Absolute, L::Frame::None, 0x70},
                           kAboutElements};

}  // namespace

// Returns only after "ok"; the screen is created, opened, closed and freed within the call, so
// nothing of it is left for the caller.
void AboutBox() {
  ScreenHandle about = CreateScreen(kAbout);
  OpenScreen(about);
  DisplayFields();
  // Esc ends an event on the focused field too; only a press of "ok" closes the box.
  do {
    // Field 1 is the button. Esc pressed on it gives field 1 as well, which is why the condition
    // also looks at the key and waits for another event.
    AcceptEvent();
  } while (CurrentField() != 1 || LastKey() == key::Esc);
  CloseScreen(about);
  FreeScreen(about);
}

}  // namespace gw
