# What the libFuzzer tests share: whether clang and its fuzzer runtime are
# here (orv_fuzz_ok, probed once however many tests include this) and the
# rule that builds one fuzzer and runs it for a bounded time as a test.
include_guard(GLOBAL)
find_program(ORV_CLANGXX NAMES clang++ clang++-14)
set(orv_fuzz_ok FALSE)
if(ORV_CLANGXX)
  set(probe ${CMAKE_BINARY_DIR}/fuzz_probe.cpp)
  file(WRITE ${probe} "#include <cstdint>\n#include <cstddef>\nextern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n")
  execute_process(COMMAND ${ORV_CLANGXX} -fsanitize=fuzzer,address ${probe} -o ${CMAKE_BINARY_DIR}/fuzz_probe
                  RESULT_VARIABLE probe_rc OUTPUT_QUIET ERROR_QUIET)
  if(probe_rc EQUAL 0)
    set(orv_fuzz_ok TRUE)
  endif()
endif()

# orv_libfuzzer(NAME <name> LABEL <text> SOURCES <files> DEPENDS <headers>
#               FLAGS <extra compile flags> LINK <extra link arguments>
#               RUN <fuzzer arguments> CORPUS <seed folders>)
# One compile step per source so that the build runs them side by side.
function(orv_libfuzzer)
  cmake_parse_arguments(F "" "NAME;LABEL" "SOURCES;DEPENDS;FLAGS;LINK;RUN;CORPUS" ${ARGN})
  set(bin ${CMAKE_BINARY_DIR}/tests/${F_NAME}er.bin)
  set(flags -std=c++2b -O1 -g1 -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
      -I${PROJECT_SOURCE_DIR} ${F_FLAGS})
  set(launcher)
  if(ORV_CCACHE)
    set(launcher ${ORV_CCACHE})
  endif()
  set(objs)
  foreach(src ${F_SOURCES})
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
    string(REPLACE "/" "_" obj_name ${rel})
    set(obj ${CMAKE_BINARY_DIR}/tests/fuzz_obj/${obj_name}.o)
    add_custom_command(
      OUTPUT ${obj}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/tests/fuzz_obj
      COMMAND ${launcher} ${ORV_CLANGXX} ${flags} -c ${src} -o ${obj}
      DEPENDS ${src} ${F_DEPENDS}
      COMMENT "Compiling ${rel} for the ${F_LABEL} fuzzer")
    list(APPEND objs ${obj})
  endforeach()
  add_custom_command(
    OUTPUT ${bin}
    COMMAND ${ORV_CLANGXX} -fsanitize=fuzzer,address,undefined ${objs} ${F_LINK} -o ${bin}
    DEPENDS ${objs}
    COMMENT "Linking the ${F_LABEL} fuzzer")
  add_custom_target(${F_NAME} ALL DEPENDS ${bin})
  set(work ${CMAKE_BINARY_DIR}/tests/${F_NAME}_corpus)
  add_test(NAME ${F_NAME}
           COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1 ${bin} ${F_RUN} ${work} ${F_CORPUS})
  file(MAKE_DIRECTORY ${work})
  set_tests_properties(${F_NAME} PROPERTIES TIMEOUT 120)
endfunction()
