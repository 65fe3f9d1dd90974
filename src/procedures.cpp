#include "procedures.h"

namespace gw {

MenuProcedures ProgramMenuProcedures() {
  MenuProcedures p;
  p[menu::About] = AboutBox;
  return p;
}

}  // namespace gw
