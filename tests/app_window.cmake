# The program's window under a virtual X display: starts `orvantis --demo`,
# renders a few frames and checks the screenshot (tests/tools/app_window_check.cpp).
include(${CMAKE_CURRENT_LIST_DIR}/support/xvfb.cmake)
if(ORV_XVFB_RUN)
  add_test(NAME app_window_demo_screenshot
           COMMAND ${ORV_XVFB_RUN} -a -s "-screen 0 1440x900x24" ${ORV_GL_TEST_PREFIX} $<TARGET_FILE:window_check> app $<TARGET_FILE:orvantis>)
  set_tests_properties(app_window_demo_screenshot PROPERTIES TIMEOUT 120)
endif()
