# Tests of the order and item forms.
gearwick_test(forms_order_item_test forms ${CMAKE_CURRENT_SOURCE_DIR}/order_form_test.cpp
              ${CMAKE_CURRENT_SOURCE_DIR}/item_form_test.cpp)
target_link_libraries(forms_order_item_test PRIVATE gw_procedures)
target_include_directories(forms_order_item_test PRIVATE ${PROJECT_SOURCE_DIR}/tests)

# The order form with the real lookups, Items list and item form together.
gearwick_test(forms_order_flow_test forms ${CMAKE_CURRENT_SOURCE_DIR}/order_item_flow_test.cpp)
target_link_libraries(forms_order_flow_test PRIVATE gw_procedures)
target_include_directories(forms_order_flow_test PRIVATE ${PROJECT_SOURCE_DIR}/tests)
