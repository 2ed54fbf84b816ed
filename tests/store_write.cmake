# The right to write the workspace is held by the compiler (core/store_write.hpp):
# a panel that writes while it draws does not build, nor does one that reaches
# the agent's tools through the App. Each file below is built
# as it stands (its control: it must compile, so the plants fail for their own
# reason) and with each of its plants (each must fail, in the words that name it).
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
  endif()
  string(TOLOWER "${file}_${name}" target)
  add_library(${target} OBJECT EXCLUDE_FROM_ALL ${CMAKE_CURRENT_SOURCE_DIR}/checks/${file}.cpp)
  target_compile_definitions(${target} PRIVATE ORV_PLANT_${name})
  list(APPEND orv_store_write_targets "${target}|${name}|${pattern}")
endforeach()
foreach(target ${orv_store_write_controls} ${orv_store_write_targets})
  string(REGEX REPLACE "\\|.*" "" t "${target}")
  target_link_libraries(${t} PRIVATE orv_app)
  target_compile_options(${t} PRIVATE ${ORV_WARN})
  set_target_properties(${t} PROPERTIES UNITY_BUILD OFF)
endforeach()
string(REPLACE ";" "," orv_store_write_list "${orv_store_write_targets}")
string(REPLACE ";" "," orv_store_write_control_list "${orv_store_write_controls}")
add_test(NAME store_write_compile
         COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR} "-DCONTROLS=${orv_store_write_control_list}"
                 "-DPLANTS=${orv_store_write_list}" -P ${CMAKE_CURRENT_SOURCE_DIR}/checks/store_write_compile.cmake)
set_tests_properties(store_write_compile PROPERTIES LABELS checks TIMEOUT 600)
