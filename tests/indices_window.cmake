# The Indices tab under a virtual X display: two demo indices made with the
# program are built and summarised (tests/tools/indices_window_check.cpp).
include(${CMAKE_CURRENT_LIST_DIR}/support/xvfb.cmake)
if(ORV_XVFB_RUN)
  add_test(NAME indices_window_demo_screenshot
           COMMAND ${ORV_XVFB_RUN} -a -s "-screen 0 1440x900x24" ${ORV_GL_TEST_PREFIX} $<TARGET_FILE:window_check> indices $<TARGET_FILE:orvantis>)
  set_tests_properties(indices_window_demo_screenshot PROPERTIES TIMEOUT 300)
endif()
