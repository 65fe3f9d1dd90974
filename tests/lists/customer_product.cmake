# Tests of the customer and product lists and lookups.
foreach(name customers_list products_list lookups)
  gearwick_test(lists_${name}_test lists ${CMAKE_CURRENT_SOURCE_DIR}/${name}_test.cpp)
  target_link_libraries(lists_${name}_test PRIVATE gw_procedures)
  target_include_directories(lists_${name}_test PRIVATE ${PROJECT_SOURCE_DIR})
endforeach()
