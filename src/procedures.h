// The procedures the main menu runs, by menu item.
#pragma once

#include "core/main_menu.h"

namespace gw {

MenuProcedures ProgramMenuProcedures();

}  // namespace gw
