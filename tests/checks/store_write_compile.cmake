# Builds the control of tests/checks/store_write_plant.cpp, which must compile,
# then each plant, which must fail with words matching its pattern.
#   cmake -DBUILD_DIR=<build folder> -DPLANTS=<target|NAME|pattern,...> -P store_write_compile.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target store_write_control
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the control does not compile, so the plants prove nothing:\n${out}${err}")
endif()
string(REPLACE "," ";" plants "${PLANTS}")
foreach(plant ${plants})
  string(REPLACE "|" ";" parts "${plant}")
  list(GET parts 0 target)
  list(GET parts 2 pattern)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${target}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(rc EQUAL 0)
    message(FATAL_ERROR "${target} compiled: a panel wrote the workspace while it drew")
  endif()
  if(NOT "${out}${err}" MATCHES "error:[^\n]*${pattern}")
    message(FATAL_ERROR "${target} failed, but not on the write (no error matching '${pattern}'):\n${out}${err}")
  endif()
  string(REGEX MATCH "error:[^\n]*${pattern}[^\n]*" said "${out}${err}")
  message(STATUS "${target} refused: ${said}")
endforeach()
