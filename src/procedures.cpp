#include "procedures.h"

#include "lists/setup_list.h"

namespace gw {

MenuProcedures ProgramMenuProcedures() {
  MenuProcedures p;
  p[menu::Setup] = SetupList;
  p[menu::About] = AboutBox;
  return p;
}

}  // namespace gw
