# The set-up script reads the machine's apt sources for its private downloads.
find_program(ORV_APT_CONFIG apt-config)
if(ORV_APT_CONFIG)
  add_test(NAME bootstrap_archive
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tools/bootstrap_archive_test.sh ${PROJECT_SOURCE_DIR}/scripts/bootstrap)
  set_tests_properties(bootstrap_archive PROPERTIES TIMEOUT 60)
endif()
