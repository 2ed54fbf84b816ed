# Fuzzes the Luau and JavaScript script engines for a bounded time (libFuzzer
# in the fuzz build folder, the replay program elsewhere): each input becomes
# a script session run for one bar with small limits.
include(${CMAKE_CURRENT_LIST_DIR}/libfuzzer.cmake)

orv_fuzz_target(NAME script_run_fuzz HARNESS ${PROJECT_SOURCE_DIR}/tests/fuzz/script_run_fuzz.cpp LIBS orv_script
                MUTATIONS 3000 RUN -timeout=10 -rss_limit_mb=2048 -max_len=4096
                CORPUS ${PROJECT_SOURCE_DIR}/tests/fixtures/script/corpus)
