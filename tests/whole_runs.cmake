# Test programs' cases that hold process-wide state, run together in one
# process each, in a shuffled order of one fixed seed: ctest runs every case in
# a process of its own, where a case that leans on what an earlier one left
# (the log's path, a variable, a closed cache, a stopped network) passes by
# luck. The entry point fails any case that leaves the state it knows of
# changed (tests/test_main.cpp), in every program; these runs find what it
# does not know of, where such state lives. A failure names the seed: run the
# program with --gtest_shuffle --gtest_random_seed=<seed> to see it again.
set(orv_whole_seed 20261230)

# Running every program whole would double the suite's time on a two-core
# machine, so the runs take the suites of the files that set such state
# through the guards (tests/support/process_state.hpp, app_end.hpp) or open
# the bar caches, and the suites found reading it: the bar caches, the
# program started beside the tests. Programs with no such suites (base,
# platform, series, agent, pine, engine, core, script) are held by the
# entry point's check alone.
function(orv_state_suites out folder)
  set(suites ${ARGN})
  file(GLOB files ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  foreach(f ${files})
    file(READ ${f} text)
    if(text MATCHES "tests/support/(process_state|app_end)\\.hpp" OR text MATCHES "BarCacheRegistry|bar_cache\\.hpp")
      string(REGEX MATCHALL "(TEST|TEST_F|TEST_P|RC_GTEST_PROP|RC_GTEST_FIXTURE_PROP)\\([ \n]*[A-Za-z0-9_]+" found "${text}")
      foreach(m ${found})
        string(REGEX REPLACE ".*\\([ \n]*" "" suite "${m}")
        list(APPEND suites ${suite})
      endforeach()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES suites)
  set(${out} ${suites} PARENT_SCOPE)
endfunction()
# SecretServiceDesktop writes the user's keyring, beside the process (its runs
# of the program drop the shards, see below).
orv_state_suites(orv_app_state_suites app CacheClearing CommandLine AlertDaemon SecretServiceDesktop)
orv_state_suites(orv_data_state_suites data BarCacheFiles BarCacheShutdown)
# The sweeps of every scene at every size (every suite of the sweep's file,
# ItemSweep*) hold no state of their own beyond the fake agents' variables,
# which the entry point's check holds, and take minutes: they are left to ctest.
list(FILTER orv_app_state_suites EXCLUDE REGEX "^ItemSweep")
# A suite by its own name, or by an instantiation's prefix (Members/KeptFilesTable):
# a bare "*History.*" would take DemoOneHistory too, which holds no such state
# and cost the data runs 4.3 CPU s.
function(orv_suite_filter out)
  set(filter "")
  foreach(s ${ARGN})
    string(APPEND filter "${s}.*:*/${s}.*:")
  endforeach()
  set(${out} ${filter} PARENT_SCOPE)
endfunction()
orv_suite_filter(orv_app_state_filter ${orv_app_state_suites})
orv_suite_filter(orv_data_state_filter ${orv_data_state_suites})

# name|shards|runs|filter
set(orv_whole_runs "data|1|2|${orv_data_state_filter}" "app|4|1|${orv_app_state_filter}")
foreach(spec ${orv_whole_runs})
  string(REPLACE "|" ";" spec "${spec}")
  list(GET spec 0 name)
  list(GET spec 1 shards)
  list(GET spec 2 runs)
  list(GET spec 3 filter)
  if(NOT TARGET test_${name})
    continue()
  endif()
  math(EXPR last "${shards} - 1")
  foreach(i RANGE ${last})
    set(test_name whole_run.${name})
    if(shards GREATER 1)
      set(test_name whole_run.${name}.${i})
    endif()
    add_test(NAME ${test_name}
             COMMAND test_${name} --gtest_shuffle --gtest_random_seed=${orv_whole_seed} --gtest_repeat=${runs}
                     "--gtest_filter=${filter}" --gtest_brief=1)
    set_tests_properties(${test_name} PROPERTIES LABELS "${name};whole_run" TIMEOUT 600 COST 60
                         WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    if(shards GREATER 1)
      # A test that runs this program again for one case drops these (tests/app/secret_service_test.cpp).
      set_tests_properties(${test_name} PROPERTIES ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${i}")
    endif()
  endforeach()
endforeach()
