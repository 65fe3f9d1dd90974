# Tests of the memory queues and of the terminal back end's mappings (label "platform").
gearwick_test(screen_queue_test platform ${CMAKE_CURRENT_LIST_DIR}/queue_test.cpp)
target_link_libraries(screen_queue_test PRIVATE gw_screen)

gearwick_test(screen_terminal_mapping_test platform
              ${CMAKE_CURRENT_LIST_DIR}/terminal_mapping_test.cpp)
# For the curses constants (key codes, mouse states) the cases are written in.
target_link_libraries(screen_terminal_mapping_test PRIVATE gw_screen PkgConfig::NCURSESW)
