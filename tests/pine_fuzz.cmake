# Fuzzes the Pine lexer, parser and compiler for a bounded time (libFuzzer in
# the fuzz build folder, the replay program elsewhere).
include(${CMAKE_CURRENT_LIST_DIR}/libfuzzer.cmake)

orv_fuzz_target(NAME pine_parse_fuzz HARNESS ${PROJECT_SOURCE_DIR}/tests/fuzz/pine_parse_fuzz.cpp LIBS orv_pine
                MUTATIONS 25000 RUN -timeout=10 -rss_limit_mb=2048 -max_len=4096
                CORPUS ${PROJECT_SOURCE_DIR}/tests/fixtures/pine/corpus)

# Generated scripts through the interpreter's forms and its general walk.
orv_fuzz_target(NAME pine_forms_fuzz HARNESS ${PROJECT_SOURCE_DIR}/tests/fuzz/pine_forms_fuzz.cpp LIBS orv_pine
                MUTATIONS 2000 RUN -timeout=30 -rss_limit_mb=2048 -max_len=800
                CORPUS ${PROJECT_SOURCE_DIR}/tests/fixtures/fuzz/pine_forms_fuzz)
