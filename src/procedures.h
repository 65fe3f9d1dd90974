// The program's procedures wired together: every procedure that calls another gets it here, so
// the libraries of forms, lists, reports and utilities never name one another. The main menu's
// table is built from these entries too.
#pragma once

#include "core/main_menu.h"

namespace gw {

// The procedures as the program runs them, each with the real procedures it calls.
void InvoicesList();
void CustomersList();
void ProductsList();
void SetupList();
void StatesList();
void ItemsList();
void OrderForm();
void ItemForm();
void CustomerForm();

MenuProcedures ProgramMenuProcedures();

}  // namespace gw
