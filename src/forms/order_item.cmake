# The order and item forms, with the line figures and the stock booking of the item form.
list(APPEND GW_FORMS_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/order_form.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/item_form.cpp ${CMAKE_CURRENT_SOURCE_DIR}/line_amounts.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/stock_booking.cpp)
