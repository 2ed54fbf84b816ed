# Test programs run whole, as one process each, in a shuffled order of one
# fixed seed: ctest runs every case in a process of its own, where a case that
# leans on what an earlier one left (the log's path, a variable, a closed
# cache, a stopped network) passes by luck. The entry point fails a case that
# leaves the state it knows of changed (tests/test_main.cpp); these runs find
# what it does not know of. A failure names the seed: run the program with
# --gtest_shuffle --gtest_random_seed=<seed> to see it again.
set(orv_whole_seed 20261230)

# Programs that run whole in well under a minute on a busy machine, twice over
# (a case that leans on its own earlier run shows on the second).
foreach(name base platform core series engine agent script)
  if(TARGET test_${name})
    add_test(NAME whole_run.${name}
             COMMAND test_${name} --gtest_shuffle --gtest_random_seed=${orv_whole_seed} --gtest_repeat=2
                     --gtest_brief=1)
    set_tests_properties(whole_run.${name} PROPERTIES LABELS "${name};whole_run" TIMEOUT 600 COST 60
                         WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
endforeach()

# The data layer's program takes a minute and a half: it runs whole in two
# shards, each shuffled. The window's takes five minutes: its cases that hold
# process-wide state run together instead, in shards. Those are the suites of
# the files that set it through the guards (tests/support/process_state.hpp,
# app_end.hpp), and the suites that were found reading it: the bar caches, the
# programs started beside the tests, the network.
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

foreach(spec "data;2;*" "app;4;${orv_app_state_filter}")
  list(GET spec 0 name)
  list(GET spec 1 shards)
  list(GET spec 2 filter)
  if(NOT TARGET test_${name})
    continue()
  endif()
  math(EXPR last "${shards} - 1")
  foreach(i RANGE ${last})
    add_test(NAME whole_run.${name}.${i}
             COMMAND test_${name} --gtest_shuffle --gtest_random_seed=${orv_whole_seed} "--gtest_filter=${filter}"
                     --gtest_brief=1)
    set_tests_properties(whole_run.${name}.${i} PROPERTIES LABELS "${name};whole_run" TIMEOUT 600 COST 60
                         ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${i}"
                         WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endforeach()
endforeach()
