# The Screener tab under a virtual X display: a demo scan started with the
# program fills the table (tests/tools/screener_window_check.cpp).
include(${CMAKE_CURRENT_LIST_DIR}/support/xvfb.cmake)
if(ORV_XVFB_RUN)
  add_test(NAME screener_window_demo_screenshot
           COMMAND ${ORV_XVFB_RUN} -a -s "-screen 0 1440x900x24" ${ORV_GL_TEST_PREFIX} $<TARGET_FILE:window_check> screener $<TARGET_FILE:orvantis>)
  set_tests_properties(screener_window_demo_screenshot PROPERTIES TIMEOUT 300)
endif()
