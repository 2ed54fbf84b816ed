# The Strategy Lab tab under a virtual X display: a grid run of the sample
# strategy on the demo chart ends in a heat map (tests/tools/lab_window_check.cpp).
include(${CMAKE_CURRENT_LIST_DIR}/support/xvfb.cmake)
if(ORV_XVFB_RUN)
  add_test(NAME lab_window_demo_screenshot
           COMMAND ${ORV_XVFB_RUN} -a -s "-screen 0 1440x900x24" ${ORV_GL_TEST_PREFIX} $<TARGET_FILE:window_check> lab $<TARGET_FILE:orvantis>)
  set_tests_properties(lab_window_demo_screenshot PROPERTIES TIMEOUT 300)
endif()
