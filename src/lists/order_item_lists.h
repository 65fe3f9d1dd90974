// The Invoices list and the Items list of an order over a form of the caller's choosing. The
// program's entries (InvoicesList, ItemsList, wired in src/procedures.cpp) pass the file's own
// form (OrderForm, ItemForm); a test passes a stand-in that plays the form's part of the
// protocol.
//
// What stays true:
//   - InvoicesListWith reads every order, newest date first, into its own queue, and reads them
//     all again after every call of the form; Esc while it reads leaves the list at once.
//   - ItemsListWith lists only the lines of the order in the ORDERS buffer, and calls the form
//     for an add with ITM.ORDERNUMBER already set to that order.
//   - Both close only the files they opened themselves, on every way out.
#pragma once

#include "lists/invoices_list.h"
#include "lists/items_list.h"
#include "lists/list_procedure.h"
