# The build's reading of the memory a control group leaves it
# (cmake/FreeMemory.cmake), which sizes the pool of batches, on made-up machines.
add_test(NAME free_memory
         COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/free_memory
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/checks/free_memory_test.cmake)
set_tests_properties(free_memory PROPERTIES LABELS checks TIMEOUT 120)
