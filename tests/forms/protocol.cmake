# Tests of the update form protocol and of the state and company forms.
gearwick_test(forms_protocol_test forms
              ${CMAKE_CURRENT_SOURCE_DIR}/form_protocol_test.cpp
              ${CMAKE_CURRENT_SOURCE_DIR}/form_numbering_test.cpp
              ${CMAKE_CURRENT_SOURCE_DIR}/state_form_test.cpp
              ${CMAKE_CURRENT_SOURCE_DIR}/company_form_test.cpp)
target_link_libraries(forms_protocol_test PRIVATE gw_forms)
target_include_directories(forms_protocol_test PRIVATE ${PROJECT_SOURCE_DIR}/tests)
