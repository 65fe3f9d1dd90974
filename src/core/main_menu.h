// The main menu and desktop: the title row, the pull-down menu bar and the desktop window. The
// menu is the program's main loop: it runs the procedure of each chosen item and returns when
// the user chooses "Are You Sure?" under "E&xit Program".
#pragma once

#include <array>

namespace gw {

using Procedure = void (*)();

// The procedure of each menu item, by its number: entry n is item -n. Items without one do
// nothing; titles with items and separators never run anything.
struct MenuProcedures {
  std::array<Procedure, 19> byItem{};
  Procedure& operator[](int item) { return byItem[static_cast<std::size_t>(-item)]; }
  Procedure operator[](int item) const { return byItem[static_cast<std::size_t>(-item)]; }
};

// Menu item numbers.
namespace menu {
inline constexpr int Invoices = -1;
inline constexpr int Customers = -3;
inline constexpr int Products = -5;
inline constexpr int CustomerListReport = -7;
inline constexpr int ProductListReport = -8;
inline constexpr int AllInvoices = -11;
inline constexpr int SingleInvoice = -12;
inline constexpr int Setup = -13;
inline constexpr int ViewFile = -14;
inline constexpr int Calendar = -15;
inline constexpr int AreYouSure = -17;
inline constexpr int About = -18;
}  // namespace menu

void MainMenu(const MenuProcedures& procedures);
void DrawTitleRow();
void AboutBox();

}  // namespace gw
