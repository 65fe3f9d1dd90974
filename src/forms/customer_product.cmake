# The customer and product forms.
list(APPEND GW_FORMS_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/customer_form.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/product_form.cpp)
