# The right to write the workspace is held by the compiler (core/store_write.hpp):
# a panel that writes while it draws does not build, nor does one that reaches
# the agent's tools through the App. The files below are built as they stand
# (the control: it must compile, so the plants fail for their own reason),
# then once with all their plants (ORV_PLANTS: each plant a function of its own,
# plant_<name>), where each function must fail in the words that name it.
set(orv_store_write_files
    "store_write_plant|DRAW_WRITES|convert.*StoreWrite"
    "store_write_plant|DRAW_MAKES_RIGHT|StoreWrite.*private"
    "store_write_settings_plant|DRAW_PUTS_SETTING|StoreWrite"
    "store_write_settings_plant|DRAW_WRITES_QUIETLY|StoreWrite"
    "store_write_settings_plant|DRAW_SAVES_TEMPLATE|StoreWrite"
    "store_write_db_plant|DRAW_RUNS_SQL|invalid use of.*member function.*StoreWrite"
    "store_write_db_plant|DRAW_TAKES_CONNECTION|StoreWrite"
    "store_write_agent_plant|AGENT_CONTEXT_WRITES|no match for call to.*StoreWrite"
    "store_write_agent_plant|AGENT_KEEPS_RIGHT|no member named.*can_write"
    "store_write_agent_plant|AGENT_MAKES_RIGHT|StoreWrite.*private"
    "store_write_agent_plant|AGENT_CALLS_TOOL|no match for call to.*StoreWrite"
    "store_write_agent_plant|AGENT_PUMPS|could not convert.*AgentState.*StoreWrite")
# The files compile together, as one unit for the controls and one for the
# plants: most of a compile is reading the program's headers, which the four
# share (apart they took 18.4 CPU s, together 10.9), and each plant is still
# told apart by its own function's words.
set(orv_store_write_sources)
set(orv_store_write_targets)
foreach(plant ${orv_store_write_files})
  string(REPLACE "|" ";" parts "${plant}")
  list(GET parts 0 file)
  list(GET parts 1 name)
  list(GET parts 2 pattern)
  list(APPEND orv_store_write_sources ${CMAKE_CURRENT_SOURCE_DIR}/checks/${file}.cpp)
  string(TOLOWER "${name}" function)
  list(APPEND orv_store_write_targets "store_write_plants|plant_${function}|${pattern}")
endforeach()
list(REMOVE_DUPLICATES orv_store_write_sources)
add_library(store_write_control OBJECT EXCLUDE_FROM_ALL ${orv_store_write_sources})
add_library(store_write_plants OBJECT EXCLUDE_FROM_ALL ${orv_store_write_sources})
target_compile_definitions(store_write_plants PRIVATE ORV_PLANTS)
# It never compiles, so a cache has nothing to keep: its look-up would only
# read the headers once more.
set_target_properties(store_write_plants PROPERTIES CXX_COMPILER_LAUNCHER "")
foreach(t store_write_control store_write_plants)
  target_link_libraries(${t} PRIVATE orv_app)
  target_compile_options(${t} PRIVATE ${ORV_WARN})
  # One unit whether or not the build batches its files.
  set_target_properties(${t} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
endforeach()
string(REPLACE ";" "," orv_store_write_list "${orv_store_write_targets}")
add_test(NAME store_write_compile
         COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR} -DCONTROLS=store_write_control
                 "-DPLANTS=${orv_store_write_list}" -P ${CMAKE_CURRENT_SOURCE_DIR}/checks/store_write_compile.cmake)
# Among the longest tests on a busy machine of two cores: a cost
# of its own starts it first in a fresh build folder, where ctest has no
# timings and would start it near the end, after the tests defined before it.
set_tests_properties(store_write_compile PROPERTIES LABELS checks TIMEOUT 600 COST 90)
