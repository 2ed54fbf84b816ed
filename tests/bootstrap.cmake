# The set-up script reads the machine's apt sources for its private downloads.
find_program(ORV_APT_CONFIG apt-config)
if(ORV_APT_CONFIG)
  add_test(NAME bootstrap_archive
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tools/bootstrap_archive_test.sh ${PROJECT_SOURCE_DIR}/scripts/bootstrap)
  set_tests_properties(bootstrap_archive PROPERTIES TIMEOUT 60)
endif()
# The font packages it fetches are pinned by version and digest.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  add_test(NAME bootstrap_fonts_lock
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tools/bootstrap_fonts_lock_test.py ${PROJECT_SOURCE_DIR}/scripts)
  set_tests_properties(bootstrap_fonts_lock PROPERTIES TIMEOUT 60)
endif()
# So are the two sources it takes from the Debian archive, by version and SHA-256.
find_program(ORV_DPKG_DEB dpkg-deb)
if(ORV_DPKG_DEB)
  add_test(NAME bootstrap_pins
           COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tools/bootstrap_pins_test.sh ${PROJECT_SOURCE_DIR}/scripts)
  set_tests_properties(bootstrap_pins PROPERTIES TIMEOUT 60)
endif()
