# The pages of docs/, CONTRIBUTING and the README name only what stands in the
# tree, and so do the comments of the code; each check has its own test on a
# made-up tree.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME doc_names COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/checks/doc_names.py
                                --root ${PROJECT_SOURCE_DIR} docs/LIFE_OF_A_BAR.md)
add_test(NAME doc_reference_names
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/checks/doc_names.py --root ${PROJECT_SOURCE_DIR}
                 --reference docs/ARCHITECTURE.md docs/LIFE_OF_A_BAR.md CONTRIBUTING.md README.md)
add_test(NAME doc_names_check COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/checks/doc_names_test.py)
add_test(NAME comment_paths COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/checks/comment_paths.py
                                    --root ${PROJECT_SOURCE_DIR})
add_test(NAME comment_paths_check COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/checks/comment_paths_test.py)
set_tests_properties(doc_names doc_reference_names doc_names_check comment_paths comment_paths_check
                     PROPERTIES TIMEOUT 120)
