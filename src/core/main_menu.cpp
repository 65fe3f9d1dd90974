/*
 * Shows the desktop and the menu bar and runs the program's main loop. Each turn waits for one
 * event, and a negative field number is the chosen menu item, which is looked up in the caller's
 * table of procedures. The menu is disabled while a procedure runs and enabled again when it
 * returns. The loop ends only with the item "Are You Sure?".
 */
#include "core/main_menu.h"

#include "core/version.h"
#include "platform/screen/screen.h"
#include "platform/text/strings.h"

namespace gw {
namespace {

namespace L = layout;

// Items are numbered by position from -1 down, separators and titles included. Inserting an entry
// shifts the numbers of all after it, and the constants in namespace menu and the size of byItem
// have to follow. The leading number is the depth: 0 on the bar, 1 in its menu, 2 in a menu below
// that.
constexpr L::MenuEntry kMenuEntries[] = {
    {0, "&Invoices"},            // -1
    {0, "&Files"},               // -2
    {1, "Customers"},            // -3
    {1, "-"},                    // -4
    {1, "Products/Labor Chgs"},  // -5
    {0, "&Reports"},             // -6
    {1, "Customer List"},        // -7
    {1, "Product List"},         // -8
    {1, "-"},                    // -9
    {1, "Invoices"},             // -10
    {2, "All Invoices"},         // -11
    {2, "Single Invoice"},       // -12
    {0, "Setup"},                // -13
    {0, "ViewFile"},             // -14
    {0, "Calendar"},             // -15
    {0, "E&xit Program", true},  // -16
    {1, "Are You Sure?"},        // -17
    {1, "About"},                // -18
};
constexpr L::MenuBar kMenuBar{
    2,
    L::StateColours{Styled(0x2C), Styled(0x2D), Styled(0x31), Styled(0x2E), Styled(0x34)},
    L::StateColours{Styled(0x2F), Styled(0x30), Styled(0x31), Styled(0x32), Styled(0x33)},
    kMenuEntries,
};

// The desktop's own lines: what the program is and how to reach its functions.
constexpr L::Element kDesktopElements[] = {
    L::Attribute{0x17},
    L::Paint{1, 1, 23, 80, 176},
    L::Attribute{0x70},
    L::Paint{3, 24, 17, 41, ' '},
    L::StaticText{5, 27, "Gearwick"},
    L::StaticText{6, 27, "Orders and invoices for the shop"},
    L::StaticText{7, 27, "Customers, parts and labour,"},
    L::StaticText{8, 27, "repair orders and their lines."},
    L::StaticText{9, 27, "Several stations work at once."},
    L::StaticText{12, 27, "F10 or Alt+letter opens the menu."},
    L::StaticText{14, 27, "Arrows move, Enter chooses,"},
    L::StaticText{16, 27, "Esc goes back or cancels."},
    L::StaticText{18, 27, "Exit Program, Are You Sure? ends."},
};
// Starts at row 3 and fills the screen to row 25, which leaves the title row above it uncovered.
constexpr L::Screen kDesktop{L::Window{23, 80, 3, 1, L::Placement::Absolute, L::Frame::None, 0x17},
                             kDesktopElements};

class MainMenuProcedure {
 public:
  explicit MainMenuProcedure(const MenuProcedures& procedures) : procedures_(procedures) {}

  void Run() {
    MenuHandle menuBar = CreateMenu(kMenuBar);
    ScreenHandle desktop = CreateScreen(kDesktop);
    DrawTitleRow();
    OpenScreen(desktop);
    EnableMenu(menuBar);
    for (;;) {
      // Drawn again on each turn, since the procedure that just ran may have written over the row.
      DrawTitleRow();
      if (chosenLast_ != 0) {
        // Puts the selection back on the item chosen last. It is cleared afterwards, so an event
        // that chooses no item does not bring it back again.
        SelectField(chosenLast_);
        chosenLast_ = 0;
      }
      setDesktopFields(false);
      AcceptEvent();
      // Read right after the event, before the calls below can change the current field.
      const int item = CurrentField();
      if (item < 0) chosenLast_ = item;
      setDesktopFields(true);
      // Keeps the user from choosing another item from inside the running procedure.
      DisableMenu(menuBar);
      if (item == menu::AreYouSure) {
        CloseScreen(desktop);
        FreeScreen(desktop);
        return;
      }
      // Item -7 runs entry 7. The bound keeps the index inside the table, and an entry left null,
      // as for separators, does nothing.
      if (item < 0 && -item < static_cast<int>(procedures_.byItem.size()))
        if (Procedure run = procedures_[item]) run();
      EnableMenu(menuBar);
    }
  }

 private:
  static void setDesktopFields(bool enabled) {
    const int last = LastField();
    // Without fields the range from 1 to last would be empty or reversed.
    if (last < 1) return;
    if (enabled)
      EnableFields(1, last);
    else
      DisableFields(1, last);
  }

  // A reference, so the caller's table has to live as long as the menu runs.
  const MenuProcedures& procedures_;
  int chosenLast_ = 0;
};

}  // namespace

void DrawTitleRow() {
  SetTextAttribute(0x1F);
  ShowText(1, 1, Center("Gearwick", 80));
  // Written after the title, whose centred text is laid out over all 80 columns.
  ShowText(1, 68, "Ver. " GEARWICK_VERSION);
  SetTextAttribute(0xFFFF);
}

void MainMenu(const MenuProcedures& procedures) {
  MainMenuProcedure(procedures).Run();
}

}  // namespace gw
