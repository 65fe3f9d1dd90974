#include "core/startup.h"

#include "core/open_data_file.h"
#include "core/records.h"
#include "platform/report/host_paths.h"
#include "platform/screen/screen.h"

namespace gw {

void RunProgram(const MenuProcedures& procedures) {
  ClearGlobals();
  SetScreenSize(25, 80);
  // The style file is optional: without it the built-in style stays in force.
  if (auto host = DosToHost(kStyleFile)) LoadStyle(host->string());
  SetTextAttribute(0x07);
  BlankArea(0, 0, 0, 0);
  SetTextAttribute(0xFFFF);
  ConnectDataStore();
  MainMenu(procedures);
}

}  // namespace gw
