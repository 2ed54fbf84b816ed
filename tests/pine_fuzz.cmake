# Fuzzes the Pine lexer and parser with libFuzzer for a bounded time. The
# fuzzer needs clang; where clang or its fuzzer runtime is missing the test
# is left out with a note.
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

if(orv_fuzz_ok)
  set(fuzz_srcs
    ${PROJECT_SOURCE_DIR}/tests/fuzz/pine_parse_fuzz.cpp
    ${PROJECT_SOURCE_DIR}/pine/lexer.cpp
    ${PROJECT_SOURCE_DIR}/pine/parser.cpp
    ${PROJECT_SOURCE_DIR}/pine/ast.cpp
    ${PROJECT_SOURCE_DIR}/pine/error.cpp
    ${PROJECT_SOURCE_DIR}/pine/unicode.cpp
    ${PROJECT_SOURCE_DIR}/pine/timeframe_text.cpp)
  set(fuzz_bin ${CMAKE_BINARY_DIR}/tests/pine_parse_fuzzer.bin)
  add_custom_command(
    OUTPUT ${fuzz_bin}
    COMMAND ${ORV_CLANGXX} -std=c++2b -O1 -g -fsanitize=fuzzer,address,undefined
            -fno-sanitize-recover=undefined -ffp-contract=off
            -I${PROJECT_SOURCE_DIR} ${fuzz_srcs} -licuuc -o ${fuzz_bin}
    DEPENDS ${fuzz_srcs}
            ${PROJECT_SOURCE_DIR}/pine/lexer.hpp ${PROJECT_SOURCE_DIR}/pine/parser.hpp
            ${PROJECT_SOURCE_DIR}/pine/ast.hpp ${PROJECT_SOURCE_DIR}/pine/error.hpp
    COMMENT "Building the Pine fuzzer with clang")
  add_custom_target(pine_parse_fuzz ALL DEPENDS ${fuzz_bin})
  set(fuzz_work ${CMAKE_BINARY_DIR}/tests/pine_fuzz_corpus)
  add_test(NAME pine_parse_fuzz
           COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1
                   ${fuzz_bin} -max_total_time=20 -timeout=10 -rss_limit_mb=2048 -max_len=4096
                   ${fuzz_work} ${PROJECT_SOURCE_DIR}/tests/fixtures/pine/corpus)
  file(MAKE_DIRECTORY ${fuzz_work})
  set_tests_properties(pine_parse_fuzz PROPERTIES TIMEOUT 120)
else()
  message(STATUS "clang with libFuzzer not found: the Pine fuzz test is skipped")
endif()
