# Test programs run whole, as one process each, in a shuffled order of one
# fixed seed: ctest runs every case in a process of its own, where a case that
# leans on what an earlier one left (the log's path, a variable, a closed
# cache, a stopped network) passes by luck. The entry point fails a case that
# leaves the state it knows of changed (tests/test_main.cpp); these runs find
# what it does not know of. A failure names the seed: run the program with
# --gtest_shuffle --gtest_random_seed=<seed> to see it again.
set(orv_whole_seed 20261230)

# A program that runs whole in well under a minute on a busy machine runs
# twice over (a case that leans on its own earlier run shows on the second);
# one of a minute or two runs whole in shards of under a minute, each
# shuffled. The window's program takes five minutes: its cases that hold
# process-wide state run together instead, in shards. Those are the suites of
# the files that set it through the guards (tests/support/process_state.hpp,
# app_end.hpp), and the suites that were found reading it: the bar caches, the
# program started beside the tests.
function(orv_state_suites out)
  set(suites ${ARGN})
  file(GLOB files ${CMAKE_CURRENT_SOURCE_DIR}/app/*.cpp)
  foreach(f ${files})
    file(READ ${f} text)
    if(text MATCHES "tests/support/(process_state|app_end)\\.hpp")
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
orv_state_suites(orv_app_state_suites CacheClearing CommandLine AlertDaemon)
# The sweeps of every scene at every size hold no state of their own beyond
# the fake agents' variables, and take minutes: they are left to ctest.
list(REMOVE_ITEM orv_app_state_suites ItemSweep ItemSweepScenes ItemSweepSteady ItemSweepWords ItemSweepMenus)
set(orv_app_state_filter "")
foreach(s ${orv_app_state_suites})
  string(APPEND orv_app_state_filter "*${s}.*:")
endforeach()

# name|shards|runs|filter
set(orv_whole_runs "base|1|2|*" "platform|1|2|*" "series|1|2|*" "agent|1|2|*" "pine|1|2|*" "engine|1|1|*"
                   "core|2|1|*" "script|2|1|*" "data|3|1|*" "app|4|1|${orv_app_state_filter}")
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
