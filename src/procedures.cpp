#include "procedures.h"

#include "lists/customers_list.h"
#include "lists/invoices_list.h"
#include "lists/products_list.h"
#include "lists/setup_list.h"
#include "utilities/calendar.h"

namespace gw {

MenuProcedures ProgramMenuProcedures() {
  MenuProcedures p;
  p[menu::Invoices] = InvoicesList;
  p[menu::Customers] = CustomersList;
  p[menu::Products] = ProductsList;
  p[menu::Setup] = SetupList;
  p[menu::Calendar] = Calendar;
  p[menu::About] = AboutBox;
  return p;
}

}  // namespace gw
