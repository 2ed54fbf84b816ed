# The mutation tool's own test (tests/checks/mutants.py): where it plants
# faults, that every file is written back however a run ends, and whole runs
# over a small made-up project.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_test(NAME MutantsCheck COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/checks/mutants_test.py)
# Mostly waiting for its planted endless loops' timeouts (about 80 s): started
# first in a fresh build folder, beside the rest, rather than near the end.
set_tests_properties(MutantsCheck PROPERTIES LABELS checks TIMEOUT 900 COST 80)
