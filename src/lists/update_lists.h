// The Customers and Products lists over a form of the caller's choosing. The menu's entries
// (CustomersList, ProductsList, wired in src/procedures.cpp) pass the file's own form; a test
// passes a stand-in that plays the form's part of the protocol.
#pragma once

#include "lists/customers_list.h"
#include "lists/products_list.h"
#include "lists/update_list_procedure.h"
