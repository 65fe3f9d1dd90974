// The invoice picker ("Reports", "Invoices", "Single Invoice"): every order by number, with
// its date, its customer's name and where it ships to, and a locator field; Select prints the
// highlighted order's invoice and returns to the menu.
//
// What stays true:
//   - Select (Enter, or a double-click on a line) prints exactly the highlighted order, read
//     again from the file, also right after a number typed in the locator: the locator moves
//     the highlight to the first order not less than the number, and that is the order
//     printed. Cancel and Esc print nothing and leave the ORDERS buffer blank.
//   - An order whose customer is missing is listed with a blank name.
//   - An empty ORDERS file closes the picker at once.
//   - Every way out releases the window, the engine, and the files this picker opened.
#pragma once

namespace gw {

// printInvoice: prints the invoice of the order in the ORDERS buffer (PrintInvoice).
void InvoicePickerWith(void (*printInvoice)());

}  // namespace gw
