/*
 * Gives the procedures without parameters their bodies: each calls its With counterpart and hands
 * it the procedures to call from there. One such chain runs from InvoicesList to OrderForm, from
 * there to ItemsList, then to ItemForm and ProductLookup. ProgramMenuProcedures puts the entry
 * points into a table indexed by the menu constants. No state is kept here.
 */
#include "procedures.h"

#include "forms/company_form.h"
#include "forms/customer_form.h"
#include "forms/item_form.h"
#include "forms/order_form.h"
#include "forms/product_form.h"
#include "forms/state_form.h"
#include "lists/customer_lookup.h"
#include "lists/customers_list.h"
#include "lists/invoice_picker.h"
#include "lists/invoices_list.h"
#include "lists/items_list.h"
#include "lists/product_lookup.h"
#include "lists/products_list.h"
#include "lists/setup_list.h"
#include "lists/states_list.h"
#include "reports/print_all_invoices.h"
#include "reports/print_customer_list.h"
#include "reports/print_invoice.h"
#include "reports/print_product_list.h"
#include "utilities/calendar.h"
#include "utilities/pick_text_file.h"
#include "utilities/text_viewer.h"

namespace gw {

void InvoicesList() {
  InvoicesListWith(OrderForm);
}
void CustomersList() {
  CustomersListWith(CustomerForm);
}
void ProductsList() {
  ProductsListWith(ProductForm);
}
void SetupList() {
  SetupListWith(CompanyForm);
}
void StatesList() {
  StatesListWith(StateForm);
}
void ItemsList() {
  ItemsListWith(ItemForm);
}
// ItemsList is the wrapper above, not ItemsListWith, so it arrives with ItemForm already bound.
void OrderForm() {
  OrderFormWith(CustomerLookup, ItemsList);
}
void ItemForm() {
  ItemFormWith(ProductLookup);
}
void CustomerForm() {
  CustomerFormWith(StatesList);
}

void PrintCustomerList() {
  PrintCustomerListWith(PreviewReport);
}
void PrintProductList() {
  PrintProductListWith(PreviewReport);
}
void PrintInvoice() {
  PrintInvoiceWith(PreviewReport);
}
void PrintAllInvoices() {
  PrintAllInvoicesWith(PreviewReport);
}
void InvoicePicker() {
  InvoicePickerWith(PrintInvoice);
}
void PickTextFile() {
  PickTextFileWith(ViewTextFile);
}

// StatesList, ItemsList, PrintInvoice and the forms have no entry: they are reached through the
// procedures that are handed them. SingleInvoice therefore starts at InvoicePicker, which receives
// PrintInvoice.
MenuProcedures ProgramMenuProcedures() {
  MenuProcedures p;
  p[menu::Invoices] = InvoicesList;
  p[menu::Customers] = CustomersList;
  p[menu::Products] = ProductsList;
  p[menu::Setup] = SetupList;
  p[menu::CustomerListReport] = PrintCustomerList;
  p[menu::ProductListReport] = PrintProductList;
  p[menu::AllInvoices] = PrintAllInvoices;
  p[menu::SingleInvoice] = InvoicePicker;
  p[menu::ViewFile] = PickTextFile;
  p[menu::Calendar] = Calendar;
  p[menu::About] = AboutBox;
  return p;
}

}  // namespace gw
