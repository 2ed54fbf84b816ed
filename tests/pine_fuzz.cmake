# Fuzzes the Pine lexer, parser and compiler with libFuzzer for a bounded time. The
# fuzzer needs clang; where clang or its fuzzer runtime is missing the test
# is left out with a note.
include(${CMAKE_CURRENT_LIST_DIR}/libfuzzer.cmake)

if(orv_fuzz_ok)
  file(GLOB pine_srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/pine/*.cpp)
  # The interpreter (run.cpp, and exec/, which this glob leaves out) needs the
  # strategy engine and request.security; the fuzzer only compiles.
  list(FILTER pine_srcs EXCLUDE REGEX "/run\\.cpp$")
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
  orv_libfuzzer(NAME pine_parse_fuzz LABEL Pine SOURCES ${fuzz_srcs} DEPENDS ${pine_hdrs}
                FLAGS -ffp-contract=off -DUSE_OS_TZDB=1 -DHAS_REMOTE_API=0
                LINK -licuuc ${DATE_TZ_LIBRARY}
                RUN -max_total_time=20 -timeout=10 -rss_limit_mb=2048 -max_len=4096
                CORPUS ${PROJECT_SOURCE_DIR}/tests/fixtures/pine/corpus)
else()
  orv_fuzz_replay(NAME pine_parse_fuzz HARNESS ${PROJECT_SOURCE_DIR}/tests/fuzz/pine_parse_fuzz.cpp LIBS orv_pine SECONDS 10
                  CORPUS ${PROJECT_SOURCE_DIR}/tests/fixtures/pine/corpus)
endif()
