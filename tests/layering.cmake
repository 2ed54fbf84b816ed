# The layers inside each component over its include lines (one data file per
# component in tests/checks/layers/), and the check's own test on made-up trees.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME Layering
         COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/checks/layers.py --root ${PROJECT_SOURCE_DIR})
add_test(NAME LayeringCheck COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/checks/layers_test.py)
set_tests_properties(Layering LayeringCheck PROPERTIES LABELS app TIMEOUT 120)
