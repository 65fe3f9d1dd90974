# Tests of the Invoices list and the Items list of an order.
foreach(name invoices_list items_list)
  gearwick_test(lists_${name}_test lists ${CMAKE_CURRENT_LIST_DIR}/${name}_test.cpp)
  target_link_libraries(lists_${name}_test PRIVATE gw_procedures)
  target_include_directories(lists_${name}_test PRIVATE ${PROJECT_SOURCE_DIR})
endforeach()
