# The build's own functions: a library per source folder, a test executable, a benchmark, and
# the check that libraries link and include only downward.

set(GEARWICK_CHECK_INCLUDES ${CMAKE_CURRENT_LIST_DIR}/check_includes.cmake)

# gearwick_library(NAME SOURCES source... [DEPENDS lib...] [PRIVATE lib...])
# A static library of the folder it is declared in. DEPENDS are linked publicly (their headers
# appear in this library's headers), PRIVATE only for its sources. Every library must have its
# place in GEARWICK_LAYERS; gearwick_check_layers refuses one that links sideways or upward.
function(gearwick_library name)
  cmake_parse_arguments(LIB "" "" "SOURCES;DEPENDS;PRIVATE" ${ARGN})
  if(LIB_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "gearwick_library(${name}): unexpected ${LIB_UNPARSED_ARGUMENTS}")
  endif()
  add_library(${name} STATIC ${LIB_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${LIB_DEPENDS} PRIVATE ${LIB_PRIVATE})
  set_property(GLOBAL APPEND PROPERTY GEARWICK_LIBRARIES ${name})
endfunction()

# gearwick_program(NAME SOURCES source... DEPENDS lib...)
# An executable of the program; it stands above every library (layer "programs").
function(gearwick_program name)
  cmake_parse_arguments(PROG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name} ${PROG_SOURCES})
  target_link_libraries(${name} PRIVATE ${PROG_DEPENDS})
  set_property(GLOBAL APPEND PROPERTY GEARWICK_LIBRARIES ${name})
endfunction()

# gearwick_test(NAME LABEL source... [LIBS lib...] [GOLDENS folder] [PROPERTIES name value...])
# A GoogleTest executable labelled for ctest -L; every case is a ctest of its own, with the
# further PROPERTIES given. Tests include their helpers from tests/ ("support/fixture.h").
# GOLDENS: the folder of the test's golden screens (support/golden.h), as GOLDEN_DIR.
function(gearwick_test name label)
  cmake_parse_arguments(TEST "" "GOLDENS" "LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${TEST_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${TEST_LIBS} GTest::gtest_main GTest::gmock)
  if(TEST_GOLDENS)
    target_link_libraries(${name} PRIVATE gw_test_support)
    target_compile_definitions(${name} PRIVATE GOLDEN_DIR="${TEST_GOLDENS}")
  endif()
  set(sanitized)
  if(GEARWICK_SANITIZE)
    set(sanitized ENVIRONMENT_MODIFICATION
        "LSAN_OPTIONS=set:suppressions=${PROJECT_SOURCE_DIR}/tests/support/lsan.supp")
  endif()
  gtest_discover_tests(${name} PROPERTIES LABELS ${label} ${TEST_PROPERTIES} ${sanitized}
                       DISCOVERY_TIMEOUT 60)
endfunction()

# Walks the folders under DIR and appends every library target declared there to OUT.
function(gearwick_collect_libraries dir out)
  set(found ${${out}})
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "LIBRARY$")
      list(APPEND found ${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    gearwick_collect_libraries(${subdir} found)
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# The folder DIR as an include path names it from src/; "." for src/ itself.
function(gearwick_src_folder dir out)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR}/src ${dir})
  if(folder STREQUAL "")
    set(folder ".")
  endif()
  set(${out} ${folder} PARENT_SCOPE)
endfunction()

# Refuses (at configure time) any library under src/ that was not declared with
# gearwick_library, has no layer, or links a library of its own layer or a higher one; then
# writes the include graph and makes checking every library's includes against it
# (check_includes.cmake) a step of the build that runs before any library compiles.
function(gearwick_check_layers)
  set(level 0)
  foreach(layer IN LISTS GEARWICK_LAYERS)
    string(REPLACE " " ";" layer_libs "${layer}")
    foreach(lib IN LISTS layer_libs)
      set(level_${lib} ${level})
    endforeach()
    math(EXPR level "${level} + 1")
  endforeach()

  get_property(declared GLOBAL PROPERTY GEARWICK_LIBRARIES)
  set(found)
  gearwick_collect_libraries(${PROJECT_SOURCE_DIR}/src found)
  foreach(lib IN LISTS found)
    if(NOT lib IN_LIST declared)
      message(FATAL_ERROR "${lib}: every library under src/ is declared with gearwick_library")
    endif()
  endforeach()

  set(graph "# Written by gearwick_check_layers: each library's folder under src/ and the folders\n")
  string(APPEND graph "# it may include from (its own and those of the libraries it links).\n")
  set(all_folders)
  foreach(lib IN LISTS declared)
    if(NOT DEFINED level_${lib})
      message(FATAL_ERROR "${lib} has no place in GEARWICK_LAYERS (CMakeLists.txt)")
    endif()
    # The libraries it reaches, directly or through others.
    set(reach)
    set(todo ${lib})
    while(todo)
      list(POP_FRONT todo current)
      get_target_property(deps ${current} LINK_LIBRARIES)
      if(NOT deps)
        continue()
      endif()
      foreach(dep IN LISTS deps)
        if(NOT DEFINED level_${dep})
          if(dep MATCHES "^gw_")
            message(FATAL_ERROR "${current} links ${dep}, which is no library of the program")
          endif()
          continue()
        endif()
        if(current STREQUAL lib AND NOT level_${dep} LESS level_${lib})
          message(FATAL_ERROR "${lib} links ${dep}: a library links only the layers below its "
                              "own (GEARWICK_LAYERS in CMakeLists.txt)")
        endif()
        if(NOT dep IN_LIST reach)
          list(APPEND reach ${dep})
          list(APPEND todo ${dep})
        endif()
      endforeach()
    endwhile()
    get_target_property(dir ${lib} SOURCE_DIR)
    gearwick_src_folder(${dir} folder)
    set(allowed ${allowed_${folder}} "${folder}")
    foreach(dep IN LISTS reach)
      get_target_property(dep_dir ${dep} SOURCE_DIR)
      gearwick_src_folder(${dep_dir} dep_folder)
      list(APPEND allowed "${dep_folder}")
    endforeach()
    list(REMOVE_DUPLICATES allowed)
    set(allowed_${folder} ${allowed})
    list(APPEND owners_${folder} ${lib})
    list(APPEND all_folders "${folder}")
  endforeach()
  list(REMOVE_DUPLICATES all_folders)
  foreach(folder IN LISTS all_folders)
    string(APPEND graph "set(\"owners_${folder}\" \"${owners_${folder}}\")\n")
    string(APPEND graph "set(\"allowed_${folder}\" \"${allowed_${folder}}\")\n")
  endforeach()
  string(APPEND graph "set(folders \"${all_folders}\")\n")
  set(graph_file ${PROJECT_BINARY_DIR}/include_graph.cmake)
  file(WRITE ${graph_file} "${graph}")

  set(checked)
  foreach(folder IN LISTS all_folders)
    file(GLOB sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/src/${folder}/*.h"
         "${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp")
    list(APPEND checked ${sources})
  endforeach()
  set(stamp ${PROJECT_BINARY_DIR}/include_check.stamp)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DGRAPH=${graph_file} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}/src
            -DSTAMP=${stamp} -P ${GEARWICK_CHECK_INCLUDES}
    DEPENDS ${checked} ${graph_file} ${GEARWICK_CHECK_INCLUDES}
    COMMENT "Checking every include against the library layers"
    VERBATIM)
  add_custom_target(gw_include_check ALL DEPENDS ${stamp})
  foreach(lib IN LISTS declared)
    add_dependencies(${lib} gw_include_check)
  endforeach()
endfunction()
