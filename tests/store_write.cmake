# The right to write the workspace is held by the compiler (core/store_write.hpp):
# a panel that writes while it draws does not build. One file,
# tests/checks/store_write_plant.cpp, is built as it stands (it must compile,
# so the plants fail for their own reason) and with each plant (each must
# fail, in the words that name it).
add_library(store_write_control OBJECT EXCLUDE_FROM_ALL ${CMAKE_CURRENT_SOURCE_DIR}/checks/store_write_plant.cpp)
set(orv_store_write_plants
    "DRAW_WRITES|convert.*StoreWrite"
    "DRAW_MAKES_RIGHT|StoreWrite.*private")
set(orv_store_write_targets)
foreach(plant ${orv_store_write_plants})
  string(REPLACE "|" ";" parts "${plant}")
  list(GET parts 0 name)
  string(TOLOWER "store_write_plant_${name}" target)
  add_library(${target} OBJECT EXCLUDE_FROM_ALL ${CMAKE_CURRENT_SOURCE_DIR}/checks/store_write_plant.cpp)
  target_compile_definitions(${target} PRIVATE ORV_PLANT_${name})
  list(APPEND orv_store_write_targets "${target}|${plant}")
endforeach()
foreach(target store_write_control ${orv_store_write_targets})
  string(REGEX REPLACE "\\|.*" "" t "${target}")
  target_link_libraries(${t} PRIVATE orv_app)
  target_compile_options(${t} PRIVATE ${ORV_WARN})
  set_target_properties(${t} PROPERTIES UNITY_BUILD OFF)
endforeach()
string(REPLACE ";" "," orv_store_write_list "${orv_store_write_targets}")
add_test(NAME store_write_compile
         COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR} "-DPLANTS=${orv_store_write_list}"
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/checks/store_write_compile.cmake)
set_tests_properties(store_write_compile PROPERTIES LABELS checks TIMEOUT 600)
