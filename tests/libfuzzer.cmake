# What the libFuzzer tests share: whether clang and its fuzzer runtime are
# here (orv_fuzz_ok, probed once however many tests include this) and the
# rule that builds one fuzzer and runs it for a bounded time as a test.
include_guard(GLOBAL)
# The libFuzzer builds (clang, address and undefined-behaviour sanitizers) are
# for hunting: `make fuzz` turns them on in a build folder of their own. The
# ordinary build runs every target's seeds and fixed-seed mutations through a
# plain driver instead (orv_fuzz_replay below), at a small part of the cost.
option(ORV_LIBFUZZER "Build the fuzz tests with clang's libFuzzer and sanitizers" OFF)
find_program(ORV_CLANGXX NAMES clang++ clang++-14)
set(orv_fuzz_ok FALSE)
if(ORV_LIBFUZZER AND ORV_CLANGXX)
  set(probe ${CMAKE_BINARY_DIR}/fuzz_probe.cpp)
  file(WRITE ${probe} "#include <cstdint>\n#include <cstddef>\nextern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n")
  execute_process(COMMAND ${ORV_CLANGXX} -fsanitize=fuzzer,address ${probe} -o ${CMAKE_BINARY_DIR}/fuzz_probe
                  RESULT_VARIABLE probe_rc OUTPUT_QUIET ERROR_QUIET)
  if(probe_rc EQUAL 0)
    set(orv_fuzz_ok TRUE)
  endif()
endif()

# The fuzzers' compiles go through ccache where the machine has it (every
# custom compile step of the fuzz builds takes this, never ORV_CCACHE itself).
set(orv_fuzz_launcher)
if(ORV_CCACHE)
  set(orv_fuzz_launcher ${ORV_CCACHE})
endif()

set(orv_fuzz_linker)
if(ORV_HAVE_LLD)
  set(orv_fuzz_linker -fuse-ld=lld)
endif()

# orv_libfuzzer(NAME <name> LABEL <text> SOURCES <files> DEPENDS <headers>
#               FLAGS <extra compile flags> LINK <extra link arguments>
#               RUN <fuzzer arguments> CORPUS <seed folders>)
# Eight sources per compile step, as the libraries are batched: most of a
# step is parsing the same headers.
# The fuzzers build unoptimised by default: in make test each runs for a fixed
# 20 s, and at -O1 their sanitized compile was over a third of a clean 2-core
# build. Longer hunts by hand: -DORV_FUZZ_OPT=-O1.
set(ORV_FUZZ_OPT -O0 CACHE STRING "Optimisation of the libFuzzer test builds")
function(orv_libfuzzer)
  cmake_parse_arguments(F "" "NAME;LABEL" "SOURCES;DEPENDS;FLAGS;LINK;RUN;CORPUS" ${ARGN})
  set(bin ${CMAKE_BINARY_DIR}/tests/${F_NAME}er.bin)
  # Each function in a section of its own, and the link keeps only what the
  # target reaches: a source pulled in for one reader needs none of the rest
  # of what its file uses.
  set(flags -std=c++2b ${ORV_FUZZ_OPT} -g1 -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
      -ffunction-sections -fdata-sections -I${PROJECT_SOURCE_DIR} ${F_FLAGS})
  set(objs)
  set(batch)
  set(batch_no 0)
  list(LENGTH F_SOURCES n_srcs)
  set(i 0)
  foreach(src ${F_SOURCES})
    list(APPEND batch ${src})
    math(EXPR i "${i} + 1")
    list(LENGTH batch n_batch)
    if(n_batch EQUAL 8 OR i EQUAL n_srcs)
      set(unity ${CMAKE_BINARY_DIR}/tests/fuzz_obj/${F_NAME}_batch_${batch_no}.cpp)
      set(text "")
      foreach(b ${batch})
        string(APPEND text "#include \"${b}\"\n")
      endforeach()
      file(CONFIGURE OUTPUT ${unity} CONTENT "${text}")
      set(obj ${CMAKE_BINARY_DIR}/tests/fuzz_obj/${F_NAME}_batch_${batch_no}.o)
      add_custom_command(
        OUTPUT ${obj}
        COMMAND ${orv_fuzz_launcher} ${ORV_CLANGXX} ${flags} -c ${unity} -o ${obj}
        DEPENDS ${unity} ${batch} ${F_DEPENDS}
        COMMENT "Compiling batch ${batch_no} of the ${F_LABEL} fuzzer")
      list(APPEND objs ${obj})
      set(batch)
      math(EXPR batch_no "${batch_no} + 1")
    endif()
  endforeach()
  add_custom_command(
    OUTPUT ${bin}
    COMMAND ${ORV_CLANGXX} -fsanitize=fuzzer,address,undefined ${orv_fuzz_linker} -Wl,--gc-sections ${objs} ${F_LINK}
            -o ${bin}
    DEPENDS ${objs}
    COMMENT "Linking the ${F_LABEL} fuzzer")
  add_custom_target(${F_NAME} ALL DEPENDS ${bin})
  # `make fuzz` builds them all through this one target.
  if(NOT TARGET fuzzers)
    add_custom_target(fuzzers)
  endif()
  add_dependencies(fuzzers ${F_NAME})
  set(work ${CMAKE_BINARY_DIR}/tests/${F_NAME}_corpus)
  # The work corpus grows with every run and libFuzzer replays all of it before
  # its clock starts; past a few hundred inputs it starts again from the seeds
  # so a build folder used for months still runs within the test's time limit.
  add_test(NAME ${F_NAME}
           COMMAND sh -c "if [ $(ls \"$1\" | wc -l) -gt 400 ]; then rm -rf \"$1\" && mkdir -p \"$1\"; fi; shift; exec \"$@\""
                   fuzz-run ${work} env ASAN_OPTIONS=detect_leaks=1 ${bin} ${F_RUN} ${work} ${F_CORPUS})
  file(MAKE_DIRECTORY ${work})
  # A fuzzer runs for a fixed time: started first, it overlaps the many
  # short tests instead of running alone at the end.
  set(cost 10)
  if(F_RUN MATCHES "-max_total_time=([0-9]+)")
    set(cost ${CMAKE_MATCH_1})
  endif()
  set_tests_properties(${F_NAME} PROPERTIES TIMEOUT 120 COST ${cost})
endfunction()

# orv_fuzz_replay(NAME <name> HARNESS <file> LIBS <libraries> SECONDS <n> CORPUS <folders>)
# The fuzz target built with the program's compiler against its libraries and
# run by tests/fuzz/replay_main.cpp over its seeds and mutations for <n> s.
# Every target goes into the one program fuzz_replay (the test names it), so
# the driver and the libraries' headers are compiled once and the libraries
# linked once: a generated file gives the target's entry points names of
# their own and adds them to the program's table, and the targets compile as
# one batch (their file-local names must differ, as in the components). At
# -Og like the other test drivers: a replay runs for a fixed time, and
# unoptimised, the JSON-heavy targets got through a quarter of the inputs.
function(orv_fuzz_replay)
  cmake_parse_arguments(F "" "NAME;HARNESS;SECONDS" "LIBS;CORPUS" ${ARGN})
  if(NOT TARGET fuzz_replay)
    add_executable(fuzz_replay ${PROJECT_SOURCE_DIR}/tests/fuzz/replay_main.cpp)
    target_compile_definitions(fuzz_replay PRIVATE ORV_FUZZ_WITH_RUNTIME=1)
    target_compile_options(fuzz_replay PRIVATE ${ORV_WARN} ${ORV_TEST_OPT})
    target_include_directories(fuzz_replay PRIVATE ${PROJECT_SOURCE_DIR})
    orv_unity(fuzz_replay)
  endif()
  set(entry ${CMAKE_BINARY_DIR}/tests/fuzz_targets/${F_NAME}.cpp)
  file(CONFIGURE OUTPUT ${entry} CONTENT [==[
// Generated by tests/libfuzzer.cmake: the fuzz target @F_NAME@ in the replay program.
#define LLVMFuzzerTestOneInput orv_fuzz_one_input_@F_NAME@
#define LLVMFuzzerInitialize orv_fuzz_initialize_@F_NAME@
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);
#include "@F_HARNESS@"
#include "tests/fuzz/replay_targets.hpp"
namespace {
[[maybe_unused]] const bool orv_fuzz_added_@F_NAME@ =
    orv::fuzz::add_replay_target("@F_NAME@", LLVMFuzzerTestOneInput, LLVMFuzzerInitialize);
}
#undef LLVMFuzzerTestOneInput
#undef LLVMFuzzerInitialize
]==] @ONLY)
  target_sources(fuzz_replay PRIVATE ${entry})
  target_link_libraries(fuzz_replay PRIVATE ${F_LIBS})
  add_test(NAME ${F_NAME} COMMAND fuzz_replay ${F_NAME} ${F_SECONDS} ${F_CORPUS})
  set_tests_properties(${F_NAME} PROPERTIES TIMEOUT 300 COST ${F_SECONDS})
endfunction()
