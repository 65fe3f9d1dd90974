# What every engine list shares, the States list and the Setup list.
list(APPEND GW_LISTS_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/list_procedure.cpp
     ${CMAKE_CURRENT_SOURCE_DIR}/states_list.cpp ${CMAKE_CURRENT_SOURCE_DIR}/setup_list.cpp)
