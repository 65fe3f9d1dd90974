# Configures and builds the fixture program of tests/layers/program with one BREAK (or none) in
# a folder of its own, and says whether the build passed, with its output.
# cmake -DFIXTURE=dir -DBINARY=dir -DGENERATOR=Ninja -DGEARWICK_CMAKE_DIR=dir -DBREAK=upward
#       -P build_fixture.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${BINARY})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${FIXTURE} -B ${BINARY} -G ${GENERATOR}
                        -DGEARWICK_CMAKE_DIR=${GEARWICK_CMAKE_DIR} -DBREAK=${BREAK}
                RESULT_VARIABLE configured OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT configured EQUAL 0)
  message(FATAL_ERROR "The fixture did not configure:\n${out}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY}
                RESULT_VARIABLE built OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(built EQUAL 0)
  message(STATUS "The build passed")
else()
  message(STATUS "The build failed:\n${out}")
endif()
