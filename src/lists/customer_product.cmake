# The customer and product lists and lookups, and what they share.
list(APPEND GW_LISTS_SOURCES
     ${CMAKE_CURRENT_SOURCE_DIR}/update_list_procedure.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/lookup_list_procedure.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/customers_list.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/products_list.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/customer_lookup.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/product_lookup.cpp)
