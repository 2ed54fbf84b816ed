# Unity builds: a component's sources compile in batches, so the heavy
# standard and library headers are parsed once per batch instead of once per
# file, and the inline and template code the files share is compiled once.
# Names in anonymous namespaces must therefore be unique per component.
option(ORV_UNITY "Compile components and tests in batches" ON)
# Batches are large: on a machine of two cores a clean build is bound by the
# total compile time, and every batch pays again for the headers it parses
# and for the inline and template code its files share (two batches of 16
# merged compile in an eighth less time, two of the interface's 32 in a sixth
# less), so the components take batches of 64 (the data component's four of
# 32 took 11-14% more than two of 64, the script component's two 10% more
# than one; the data component as one of 110 took 8% less than its two, but
# 3.7 GB). The interface's files take three batches by folder (see
# orv_unity_parts), of up to 3.3 GB. The interface's tests keep their
# property tests apart (orv_test_props_apart): in batches of 32 in the files'
# order (as batches of 64 two of them took 4.2 and 4.4 GB, and a machine of
# 8 GB that compiled the two at once ran out of memory) each of the eight
# held one or two and compiled RapidCheck's common code again; as two batches
# of six and five of 47 the same files took 283 CPU s instead of 319 (side
# by side) and at most 3.08 GiB instead of 3.42. Every file-local name of a
# component may meet every other in some batch: a new file's helpers need
# names of their own.
# The batches run in a pool sized from what its jobs and the others take,
# measured with /usr/bin/time as the compiler launcher on every compile of a
# clean build (GCC 12, RelWithDebInfo): a batch takes up to 3.41 GiB (the
# interface's own up to 3.40 GiB; the interface tests' up to 3.08, 3.42
# before their property tests took batches of their own, 3.56 before their
# store properties drew their fields in one gen::exec; 5.2 GB under
# AddressSanitizer), any other step up to 0.58 GB (the interface's
# precompiled header; 0.54 GiB at the last count, the interface tests' link
# 0.52). The pool counts a batch as 3,800 MiB, above the
# largest measured, since a batch grows with the files added to it between
# two measurements; a batch that nears it is split (the engine's tests took
# 3.64 GiB as one) rather than the figure raised: at 3,900 MiB two cores in
# 8 GiB would compile two batches at once only with 7,800 MiB of it free.
# With `jobs` steps at once (the cores the build may use, as `make` passes
# -j) of which h are batches, h x heavy + (jobs - h) x light
# must fit in the memory free when CMake runs (cmake/FreeMemory.cmake: the
# machine's, or its control group's when that is tighter), so h = (free -
# jobs x light) / (heavy - light), from 1 to jobs. On two cores in 8 GiB that
# is two batches at once; a pool of one took 1,106 s with the second core idle
# through most of it. Measure again when a change makes a batch larger
# (CONTRIBUTING.md says how). -DORV_HEAVY_JOBS=<n> sets the pool itself.
set(ORV_BUILD_JOBS "" CACHE STRING "Steps the build runs at once (the Makefile passes its JOBS; empty: the cores this process may run on)")
set(ORV_HEAVY_JOBS "" CACHE STRING "Heavy compile steps at once (empty: as many as fit in the memory free when CMake runs beside the other steps)")
if(ORV_SANITIZE OR ORV_TSAN OR ORV_LIBFUZZER)
  set(orv_heavy_mb 5300)
  set(orv_light_mb 900)
else()
  set(orv_heavy_mb 3800)
  set(orv_light_mb 600)
endif()
if(ORV_HEAVY_JOBS)
  set(orv_heavy_jobs ${ORV_HEAVY_JOBS})
else()
  include(${CMAKE_CURRENT_LIST_DIR}/FreeMemory.cmake)
  orv_free_memory_mb(orv_free_mb)
  # The steps the build runs at once: the -j the Makefile builds with
  # (ORV_BUILD_JOBS), else the cores this process may run on (nproc honours
  # an affinity mask, as `make`'s -j does), else every core of the machine.
  # Counting every core where the build runs fewer steps reserves memory for
  # light steps that never run: `make sanitize JOBS=5` on 15 cores got a
  # pool of one and compiled its batches one after another for hours.
  if(ORV_BUILD_JOBS MATCHES "^[1-9][0-9]*$")
    set(orv_jobs ${ORV_BUILD_JOBS})
  else()
    execute_process(COMMAND nproc OUTPUT_VARIABLE orv_jobs OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT orv_jobs MATCHES "^[0-9]+$")
      cmake_host_system_information(RESULT orv_jobs QUERY NUMBER_OF_LOGICAL_CORES)
    endif()
  endif()
  math(EXPR orv_heavy_jobs "(${orv_free_mb} - ${orv_jobs} * ${orv_light_mb}) / (${orv_heavy_mb} - ${orv_light_mb})")
  if(orv_heavy_jobs LESS 1)
    set(orv_heavy_jobs 1)
  elseif(orv_heavy_jobs GREATER orv_jobs)
    set(orv_heavy_jobs ${orv_jobs})
  endif()
  message(STATUS "Heavy compile steps at once: ${orv_heavy_jobs} (${orv_free_mb} MB free, ${orv_jobs} cores)")
endif()
set_property(GLOBAL APPEND PROPERTY JOB_POOLS orv_heavy=${orv_heavy_jobs})
# orv_batch_size(<out> <files> <size>): the batch size for <files> files in
# batches of <size>, except that a last batch of at most an eighth of <size>
# is shared out among the others (65 files in batches of 64 take one of 65,
# not one of 64 and one of 1): a batch of a file or two parses its headers
# again (the Pine built-ins as batches of 32 and 2 took 36.4 and 34.1 CPU s
# in two runs, as one of 34 34.9 and 32.5; the data tests' 65th file alone
# cost about what it adds to the batch), and the full batches grow by no more
# than an eighth, within what the pool below allows for.
function(orv_batch_size out files size)
  math(EXPR full "${files} / ${size}")
  math(EXPR rest "${files} % ${size}")
  math(EXPR slack "${size} / 8")
  if(full GREATER 0 AND rest GREATER 0 AND NOT rest GREATER slack)
    math(EXPR size "(${files} + ${full} - 1) / ${full}")
  endif()
  set(${out} ${size} PARENT_SCOPE)
endfunction()

# orv_unity(<target> [<batch size>]): 64 unless told.
function(orv_unity target)
  set(batch 64)
  if(ARGC GREATER 1)
    set(batch ${ARGV1})
  endif()
  if(ORV_UNITY)
    get_target_property(srcs ${target} SOURCES)
    list(FILTER srcs INCLUDE REGEX "\\.(cpp|cxx|cc)$")
    list(LENGTH srcs files)
    orv_batch_size(batch ${files} ${batch})
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch}
                          JOB_POOL_COMPILE orv_heavy)
  endif()
endfunction()

# orv_unity_parts(<target> BATCH <n> [PART_BATCH <name> <n> ...] PARTS <name> <regex> ...)
# Batches that follow a component's parts instead of the files' order: each
# source goes to the first part whose regex its path matches (the last part
# should match everything), and a part's files are batched <n> at a time
# (PART_BATCH gives a part a size of its own). For
# the Pine interpreter, whose one batch of 32 optimised at -O2 cost more than
# its two halves did and kept the interpreter's files apart from each other,
# and for the interface, whose batches in the files' order are unequal in
# memory: the charts' and the agent's files are the heaviest.
function(orv_unity_parts target)
  cmake_parse_arguments(ARG "" "BATCH" "PART_BATCH;PARTS" ${ARGN})
  if(NOT ORV_UNITY)
    return()
  endif()
  set(sizes ${ARG_PART_BATCH})
  while(sizes)
    list(POP_FRONT sizes name size)
    set(batch_${name} ${size})
  endwhile()
  get_target_property(srcs ${target} SOURCES)
  list(SORT srcs)
  set(parts ${ARG_PARTS})
  set(names)
  while(parts)
    list(POP_FRONT parts name regex)
    list(APPEND names ${name})
    set(re_${name} "${regex}")
    set(files_${name})
  endwhile()
  foreach(src ${srcs})
    foreach(name ${names})
      if(src MATCHES "${re_${name}}")
        list(APPEND files_${name} ${src})
        break()
      endif()
    endforeach()
  endforeach()
  foreach(name ${names})
    set(batch ${ARG_BATCH})
    if(DEFINED batch_${name})
      set(batch ${batch_${name}})
    endif()
    list(LENGTH files_${name} files)
    orv_batch_size(batch ${files} ${batch})
    set(i 0)
    foreach(src ${files_${name}})
      math(EXPR n "${i} / ${batch}")
      set_source_files_properties(${src} PROPERTIES UNITY_GROUP ${name}_${n})
      math(EXPR i "${i} + 1")
    endforeach()
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD_MODE GROUP)
endfunction()

# Precompiled headers: after batching, most of a component's compile time
# that is not code generation goes into parsing the same standard and fmt
# headers in every batch. The components of many batches that use these
# headers get their own (flags differ between components), with the heavy
# library headers most of their batches use (the interface's also its own
# most included ones, see CMakeLists.txt); for the others building the
# header costs about what it saves. Most of a batch's time is code
# generation, not parsing: an app batch's own headers came to 1-4 CPU s of
# its 80-90, the Pine component's standard headers to 1-3 s a batch.
option(ORV_PCH "Precompile the common headers of the components" ON)
set(ORV_PCH_STD <algorithm> <array> <chrono> <cmath> <cstdint> <filesystem> <functional>
    <map> <memory> <optional> <span> <string> <string_view> <utility> <vector> <fmt/format.h>)
function(orv_component_pch target)
  if(ORV_PCH)
    list(TRANSFORM ARGN PREPEND "$<$<COMPILE_LANGUAGE:CXX>:" OUTPUT_VARIABLE extra)
    list(TRANSFORM extra APPEND ">")
    list(TRANSFORM ORV_PCH_STD PREPEND "$<$<COMPILE_LANGUAGE:CXX>:" OUTPUT_VARIABLE std)
    list(TRANSFORM std APPEND ">")
    target_precompile_headers(${target} PRIVATE ${std} ${extra})
  endif()
endfunction()

# One static library per component folder. Sources are found by glob so that
# a new module is one new pair of files and no edit here.
function(orv_component name)
  cmake_parse_arguments(ARG "PCH" "BATCH" "DEPS;PCH_EXTRA" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/${name}/*.cpp ${PROJECT_SOURCE_DIR}/${name}/*.c)
  list(FILTER srcs EXCLUDE REGEX "/main_entry\\.cpp$")
  if(NOT srcs)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${stub} "// empty component\n")
    set(srcs ${stub})
  endif()
  add_library(orv_${name} STATIC ${srcs})
  orv_unity(orv_${name} ${ARG_BATCH})
  target_include_directories(orv_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(orv_${name} PUBLIC ${ARG_DEPS})
  target_compile_options(orv_${name} PRIVATE ${ORV_WARN})
  if(ARG_PCH)
    orv_component_pch(orv_${name} ${ARG_PCH_EXTRA})
  endif()
endfunction()

# One test executable per component folder under tests/.
# The folders reach the tests through a generated source file rather than -D
# or a header: ccache's base_dir rewrites absolute paths on the command line,
# and a header inside the precompiled header can come back from the cache of
# another checkout. A source file's own text is what ccache hashes, so each
# checkout gets its own folders.
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/orv_test_paths.h CONTENT
"#pragma once
namespace orv::test {
extern const char* const built_fixtures_dir;
extern const char* const built_source_dir;
extern const char* const built_binary_dir;
}  // namespace orv::test
#define ORV_FIXTURES (::orv::test::built_fixtures_dir)
#define ORV_SOURCE_DIR (::orv::test::built_source_dir)
#define ORV_BINARY_DIR (::orv::test::built_binary_dir)
")
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/orv_test_paths.cpp CONTENT
"#include \"orv_test_paths.h\"
namespace orv::test {
const char* const built_fixtures_dir = \"${PROJECT_SOURCE_DIR}/tests/fixtures\";
const char* const built_source_dir = \"${PROJECT_SOURCE_DIR}\";
const char* const built_binary_dir = \"${PROJECT_BINARY_DIR}\";
}  // namespace orv::test
")
add_library(orv_test_paths STATIC ${PROJECT_BINARY_DIR}/orv_test_paths.cpp)
target_include_directories(orv_test_paths PUBLIC ${PROJECT_BINARY_DIR})

# The tests' own code is optimised less than the program: at -O2 most of a
# test batch's time goes into optimising the expanded GoogleTest macros, and
# the code under test keeps the libraries' -O2. It has no line tables either
# (a failed check names its own file and line, and a crash's trace still has
# the functions' names), unless ORV_DEBUG_INFO asks for a build to debug.
if(ORV_DEBUG_INFO STREQUAL "full")
  set(orv_test_debug -g)
else()
  set(orv_test_debug -g0)
endif()
set(ORV_TEST_OPT $<$<CONFIG:RelWithDebInfo,Release>:-Og$<SEMICOLON>${orv_test_debug}>)
# The test files themselves are not optimised at all: they are a third of a
# clean build, and -O0 compiles their batches a fifth faster than -Og. What
# they test is the libraries' code, optimised as the program ships it; the
# support files keep -Og, or more (tests/CMakeLists.txt).
set(ORV_TEST_FILES_OPT $<$<CONFIG:RelWithDebInfo,Release>:-O0$<SEMICOLON>${orv_test_debug}>)

function(orv_tests name)
  cmake_parse_arguments(ARG "" "BATCH" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(test_${name} ${srcs})
  # Batched like the components: a test file costs mostly the headers it
  # parses, so a batch builds several times faster than its files. Helpers in
  # anonymous namespaces must therefore be unique per test executable; a file
  # that cannot be batched is listed in ORV_TEST_UNITY_SKIP.
  orv_unity(test_${name} ${ARG_BATCH})
  foreach(src ${srcs})
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/tests ${src})
    if(rel IN_LIST ORV_TEST_UNITY_SKIP)
      set_source_files_properties(${src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
  target_precompile_headers(test_${name} REUSE_FROM orv_test_pch)
  target_link_libraries(test_${name} PRIVATE ${ARG_DEPS} orv_test_support orv_test_main GTest::gmock)
  target_compile_options(test_${name} PRIVATE ${ORV_WARN} -pthread ${ORV_TEST_FILES_OPT})
  gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 LABELS ${name})
endfunction()

# orv_test_props_apart(<target> <props batch> <batch>): the property tests
# (the files that include RapidCheck) in batches of their own, <props batch>
# files each, and the other files in batches of <batch>. Each batch that holds
# a property test compiles RapidCheck's generators and shrinkers for the
# common value types again (two of the interface's together compiled 4.4 CPU s
# less than apart), so spread over every batch they were compiled in each;
# the other batches, without their memory, take more files.
function(orv_test_props_apart target props_batch batch)
  if(NOT ORV_UNITY)
    return()
  endif()
  get_target_property(srcs ${target} SOURCES)
  set(props)
  foreach(src ${srcs})
    file(STRINGS ${src} uses REGEX "^#include <rapidcheck" LIMIT_COUNT 1)
    if(uses)
      get_filename_component(base ${src} NAME)
      string(REPLACE "." "\\." base ${base})
      list(APPEND props "/${base}$")
    endif()
  endforeach()
  if(NOT props)
    return()
  endif()
  list(JOIN props "|" props)
  orv_unity_parts(${target} BATCH ${batch} PART_BATCH props ${props_batch} PARTS props "${props}" rest ".")
endfunction()
