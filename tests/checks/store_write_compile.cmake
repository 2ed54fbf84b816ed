# Builds each control (the files of tests/store_write.cmake as they stand),
# which must compile, then each plant, which must fail with words matching its
# pattern.
#   cmake -DBUILD_DIR=<build folder> -DCONTROLS=<target,...> -DPLANTS=<target|NAME|pattern,...> -P store_write_compile.cmake
cmake_minimum_required(VERSION 3.25)
string(REPLACE "," ";" controls "${CONTROLS}")
foreach(control ${controls})
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${control}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the control ${control} does not compile, so its plants prove nothing:\n${out}${err}")
  endif()
endforeach()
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
