# The files and functions the docs page that walks a bar and an alert names
# stand in the tree, and the check's own test on a made-up tree.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME doc_names COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/checks/doc_names.py
                                --root ${PROJECT_SOURCE_DIR} docs/LIFE_OF_A_BAR.md)
add_test(NAME doc_names_check COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/checks/doc_names_test.py)
set_tests_properties(doc_names doc_names_check PROPERTIES TIMEOUT 120)
