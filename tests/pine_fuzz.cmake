# Fuzzes the Pine lexer, parser and compiler with libFuzzer for a bounded time. The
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
  file(GLOB pine_srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/pine/*.cpp)
  # The interpreter needs the strategy engine and request.security; the fuzzer only compiles.
  list(FILTER pine_srcs EXCLUDE REGEX "/(run|exec)\\.cpp$")
  file(GLOB pine_hdrs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/pine/*.hpp)
  # The compiler folds pure built-ins through their handlers, so the built-in
  # modules and the little they use of the lower components come along.
  file(GLOB pine_native_srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/pine/natives/*.cpp)
  list(FILTER pine_native_srcs EXCLUDE REGEX "/security\\.cpp$")
  file(GLOB pine_native_hdrs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/pine/natives/*.hpp)
  list(APPEND pine_hdrs ${pine_native_hdrs})
  set(fuzz_srcs ${PROJECT_SOURCE_DIR}/tests/fuzz/pine_parse_fuzz.cpp ${pine_srcs} ${pine_native_srcs}
      ${PROJECT_SOURCE_DIR}/series/ta.cpp ${PROJECT_SOURCE_DIR}/base/text.cpp ${PROJECT_SOURCE_DIR}/base/text_case.cpp
      ${PROJECT_SOURCE_DIR}/engine/broker.cpp ${PROJECT_SOURCE_DIR}/engine/strategy_calls.cpp
      ${PROJECT_SOURCE_DIR}/core/markets.cpp)
  set(fuzz_bin ${CMAKE_BINARY_DIR}/tests/pine_parse_fuzzer.bin)
  set(fuzz_flags -std=c++2b -O1 -g1 -fsanitize=fuzzer-no-link,address,undefined
      -fno-sanitize-recover=undefined -ffp-contract=off -DUSE_OS_TZDB=1 -DHAS_REMOTE_API=0
      -I${PROJECT_SOURCE_DIR})
  set(fuzz_launcher)
  if(ORV_CCACHE)
    set(fuzz_launcher ${ORV_CCACHE})
  endif()
  # Eight sources per compile step, as the libraries are batched: most of a
  # step is parsing the same headers.
  set(fuzz_objs)
  set(batch)
  set(batch_no 0)
  list(LENGTH fuzz_srcs n_srcs)
  set(i 0)
  foreach(src ${fuzz_srcs})
    list(APPEND batch ${src})
    math(EXPR i "${i} + 1")
    list(LENGTH batch n_batch)
    if(n_batch EQUAL 8 OR i EQUAL n_srcs)
      set(unity ${CMAKE_BINARY_DIR}/tests/fuzz_obj/fuzz_batch_${batch_no}.cpp)
      set(text "")
      foreach(b ${batch})
        string(APPEND text "#include \"${b}\"\n")
      endforeach()
      file(CONFIGURE OUTPUT ${unity} CONTENT "${text}")
      set(obj ${CMAKE_BINARY_DIR}/tests/fuzz_obj/fuzz_batch_${batch_no}.o)
      add_custom_command(
        OUTPUT ${obj}
        COMMAND ${fuzz_launcher} ${ORV_CLANGXX} ${fuzz_flags} -c ${unity} -o ${obj}
        DEPENDS ${batch} ${pine_hdrs}
        COMMENT "Compiling batch ${batch_no} of the Pine fuzzer")
      list(APPEND fuzz_objs ${obj})
      set(batch)
      math(EXPR batch_no "${batch_no} + 1")
    endif()
  endforeach()
  add_custom_command(
    OUTPUT ${fuzz_bin}
    COMMAND ${ORV_CLANGXX} -fsanitize=fuzzer,address,undefined ${fuzz_objs} -licuuc ${DATE_TZ_LIBRARY} -o ${fuzz_bin}
    DEPENDS ${fuzz_objs}
    COMMENT "Linking the Pine fuzzer")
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
