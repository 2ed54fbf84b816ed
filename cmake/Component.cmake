# One static library per component folder. Sources are found by glob so that
# a new module is one new pair of files and no edit here.
function(orv_component name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/${name}/*.cpp ${PROJECT_SOURCE_DIR}/${name}/*.c)
  list(FILTER srcs EXCLUDE REGEX "/main_entry\\.cpp$")
  if(NOT srcs)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${stub} "// empty component\n")
    set(srcs ${stub})
  endif()
  add_library(orv_${name} STATIC ${srcs})
  target_include_directories(orv_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(orv_${name} PUBLIC ${ARG_DEPS})
  target_compile_options(orv_${name} PRIVATE ${ORV_WARN})
endfunction()

# One test executable per component folder under tests/.
function(orv_tests name)
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/orv_test_paths.h CONTENT
"#pragma once
#define ORV_FIXTURES \"${PROJECT_SOURCE_DIR}/tests/fixtures\"
#define ORV_SOURCE_DIR \"${PROJECT_SOURCE_DIR}\"
#define ORV_BINARY_DIR \"${PROJECT_BINARY_DIR}\"
")
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(test_${name} ${srcs})
  target_link_libraries(test_${name} PRIVATE ${ARG_DEPS} orv_test_support GTest::gtest_main GTest::gmock)
  target_compile_options(test_${name} PRIVATE ${ORV_WARN})
  # The folders reach the tests through a generated header rather than -D:
  # ccache's base_dir rewrites absolute paths on the command line, and the
  # tests must see the real folders whatever directory they run from.
  target_compile_options(test_${name} PRIVATE -include ${PROJECT_BINARY_DIR}/orv_test_paths.h)
  gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
