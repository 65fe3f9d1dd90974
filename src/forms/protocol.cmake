# The update form protocol and the plain forms built on it.
list(APPEND GW_FORMS_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/form_protocol.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/state_form.cpp ${CMAKE_CURRENT_SOURCE_DIR}/company_form.cpp)
