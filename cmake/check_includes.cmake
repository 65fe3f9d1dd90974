# Checks that every source of a library includes only from its own folder and from the folders
# of the libraries it links, and names the program's own headers in quotes, so that a header
# included upward or sideways, or as <folder/header.h> past the check, fails the build.
# cmake -DGRAPH=include_graph.cmake -DSOURCE_DIR=src [-DSTAMP=file] -P check_includes.cmake
# STAMP: written when every include is sound, for the build to know the check is done.
cmake_minimum_required(VERSION 3.25)
include(${GRAPH})
set(problems "")
foreach(folder IN LISTS folders)
  file(GLOB files "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp")
  foreach(file IN LISTS files)
    file(RELATIVE_PATH shown ${SOURCE_DIR} ${file})
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line IN LISTS lines)
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]*)>")
        # A system header; one of the program's in angle brackets would pass the check below.
        if(EXISTS "${SOURCE_DIR}/${CMAKE_MATCH_1}")
          string(APPEND problems "${shown} includes <${CMAKE_MATCH_1}>, a header of the "
                                 "program: name it in quotes\n")
        endif()
        continue()
      endif()
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" included "${line}")
      get_filename_component(included_folder "${included}" DIRECTORY)
      if(included_folder STREQUAL "")
        set(included_folder ".")
      endif()
      if(NOT included_folder IN_LIST folders)
        string(APPEND problems "${shown} includes ${included}, which is in no library's folder\n")
      elseif(NOT included_folder IN_LIST "allowed_${folder}")
        string(APPEND problems
               "${shown} includes ${included}, but ${owners_${folder}} does not link the "
               "library of ${included_folder}\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(problems)
  message(FATAL_ERROR "Includes against the library layers:\n${problems}")
endif()
list(LENGTH folders count)
message(STATUS "The includes of ${count} folders follow their libraries' links")
if(STAMP)
  file(TOUCH ${STAMP})
endif()
