# The Invoices list and the Items list of an order.
list(APPEND GW_LISTS_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/invoices_list.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/items_list.cpp)
