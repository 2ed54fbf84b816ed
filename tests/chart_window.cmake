# The demo chart under a virtual X display: candles in the up and down
# colours and the axis labels on screen (tests/tools/chart_window_check.cpp).
include(${CMAKE_CURRENT_LIST_DIR}/support/xvfb.cmake)
if(ORV_XVFB_RUN)
  add_test(NAME chart_window_demo_screenshot
           COMMAND ${ORV_XVFB_RUN} -a -s "-screen 0 1440x900x24" ${ORV_GL_TEST_PREFIX} $<TARGET_FILE:window_check> chart $<TARGET_FILE:orvantis>)
  set_tests_properties(chart_window_demo_screenshot PROPERTIES TIMEOUT 120)
endif()
