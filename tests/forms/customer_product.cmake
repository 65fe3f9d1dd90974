# Tests of the customer and product forms.
gearwick_test(forms_customer_test forms ${CMAKE_CURRENT_SOURCE_DIR}/customer_form_test.cpp)
target_link_libraries(forms_customer_test PRIVATE gw_procedures)
target_include_directories(forms_customer_test PRIVATE ${PROJECT_SOURCE_DIR}/tests)

gearwick_test(forms_product_test forms ${CMAKE_CURRENT_SOURCE_DIR}/product_form_test.cpp)
target_link_libraries(forms_product_test PRIVATE gw_procedures)
target_include_directories(forms_product_test PRIVATE ${PROJECT_SOURCE_DIR}/tests)
