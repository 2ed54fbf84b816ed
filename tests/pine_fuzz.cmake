# Fuzzes the Pine lexer, parser and compiler with libFuzzer for a bounded time. The
# fuzzer needs clang; where clang or its fuzzer runtime is missing the test
# is left out with a note.
include(${CMAKE_CURRENT_LIST_DIR}/fuzz_probe.cmake)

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
  # One compile step per source so that the build runs them side by side
  # (one clang call for all of them was the longest step of the build).
  set(fuzz_flags -std=c++2b -O1 -g1 -fsanitize=fuzzer-no-link,address,undefined
      -fno-sanitize-recover=undefined -ffp-contract=off -DUSE_OS_TZDB=1 -DHAS_REMOTE_API=0
      -I${PROJECT_SOURCE_DIR})
  set(fuzz_launcher)
  if(ORV_CCACHE)
    set(fuzz_launcher ${ORV_CCACHE})
  endif()
  set(fuzz_objs)
  foreach(src ${fuzz_srcs})
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
    string(REPLACE "/" "_" obj_name ${rel})
    set(obj ${CMAKE_BINARY_DIR}/tests/fuzz_obj/${obj_name}.o)
    add_custom_command(
      OUTPUT ${obj}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/tests/fuzz_obj
      COMMAND ${fuzz_launcher} ${ORV_CLANGXX} ${fuzz_flags} -c ${src} -o ${obj}
      DEPENDS ${src} ${pine_hdrs}
      COMMENT "Compiling ${rel} for the Pine fuzzer")
    list(APPEND fuzz_objs ${obj})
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
