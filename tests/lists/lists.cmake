# Tests of the States list and the Setup list.
gearwick_test(lists_states_setup_test lists ${CMAKE_CURRENT_LIST_DIR}/states_list_test.cpp
              ${CMAKE_CURRENT_LIST_DIR}/setup_list_test.cpp)
target_link_libraries(lists_states_setup_test PRIVATE gw_lists)
target_include_directories(lists_states_setup_test PRIVATE ${PROJECT_SOURCE_DIR})
