list(APPEND GW_FORMS_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/referential_integrity.cpp)
