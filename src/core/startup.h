// From the program's start to the main menu, and the end of the run.
#pragma once

#include "core/main_menu.h"

namespace gw {

// The style file loaded at start, as the program names it.
inline constexpr const char* kStyleFile = "C:\\KORLANG3\\KORLANG.STY";

// Clears the globals and buffers, prepares the screen, loads the style file, blanks the screen,
// connects the program station to its store (ConnectDataStore) and runs the main menu; returns
// when the menu does. The screen session must be installed.
void RunProgram(const MenuProcedures& procedures);

}  // namespace gw
