# Every file the program keeps goes through base/regular_file.hpp, and the one
# list of its writers and readers names them all (see the script); the check's
# own test on made-up trees.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME kept_files COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/checks/kept_files.py --root
                                 ${PROJECT_SOURCE_DIR})
add_test(NAME kept_files_check COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/checks/kept_files_test.py)
set_tests_properties(kept_files kept_files_check PROPERTIES LABELS base TIMEOUT 120)
