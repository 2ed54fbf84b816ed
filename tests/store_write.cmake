# The right to write the workspace is held by the compiler (core/store_write.hpp):
# a panel that writes while it draws does not build, nor does one that reaches
# the agent's tools through the App. Each file below is built as it stands
# (its control: it must compile, so the plants fail for their own reason),
# then once with all its plants (ORV_PLANTS: each plant a function of its own,
# plant_<name>), where each function must fail in the words that name it.
# One compile for a file's plants, not one for each: most of a compile is
# reading the program's headers, the same for every plant of a file.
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
set(orv_store_write_controls)
set(orv_store_write_targets)
foreach(plant ${orv_store_write_files})
  string(REPLACE "|" ";" parts "${plant}")
  list(GET parts 0 file)
  list(GET parts 1 name)
  list(GET parts 2 pattern)
  if(NOT TARGET ${file}_control)
    add_library(${file}_control OBJECT EXCLUDE_FROM_ALL ${CMAKE_CURRENT_SOURCE_DIR}/checks/${file}.cpp)
    list(APPEND orv_store_write_controls ${file}_control)
    add_library(${file}_plants OBJECT EXCLUDE_FROM_ALL ${CMAKE_CURRENT_SOURCE_DIR}/checks/${file}.cpp)
    target_compile_definitions(${file}_plants PRIVATE ORV_PLANTS)
    # It never compiles, so a cache has nothing to keep: its look-up would only
    # read the headers once more.
    set_target_properties(${file}_plants PROPERTIES CXX_COMPILER_LAUNCHER "")
  endif()
  string(TOLOWER "${name}" function)
  list(APPEND orv_store_write_targets "${file}_plants|plant_${function}|${pattern}")
endforeach()
foreach(file ${orv_store_write_controls})
  string(REGEX REPLACE "_control$" "" file "${file}")
  foreach(t ${file}_control ${file}_plants)
    target_link_libraries(${t} PRIVATE orv_app)
    target_compile_options(${t} PRIVATE ${ORV_WARN})
    set_target_properties(${t} PROPERTIES UNITY_BUILD OFF)
  endforeach()
endforeach()
string(REPLACE ";" "," orv_store_write_list "${orv_store_write_targets}")
string(REPLACE ";" "," orv_store_write_control_list "${orv_store_write_controls}")
add_test(NAME store_write_compile
         COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR} "-DCONTROLS=${orv_store_write_control_list}"
                 "-DPLANTS=${orv_store_write_list}" -P ${CMAKE_CURRENT_SOURCE_DIR}/checks/store_write_compile.cmake)
# Among the longest tests (about 90 s on a busy machine of two cores): a cost
# of its own starts it first in a fresh build folder, where ctest has no
# timings and would start it near the end, after the tests defined before it.
set_tests_properties(store_write_compile PROPERTIES LABELS checks TIMEOUT 600 COST 90)
