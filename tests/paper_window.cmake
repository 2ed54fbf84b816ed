# Paper trading in the real window under a virtual X display: orders placed
# through the ticket, and found again after a restart (tests/tools/paper_window_check.cpp).
include(${CMAKE_CURRENT_LIST_DIR}/support/xvfb.cmake)
if(ORV_XVFB_RUN)
  add_test(NAME paper_window_demo_restart
           COMMAND ${ORV_XVFB_RUN} -a -s "-screen 0 1440x900x24" ${ORV_GL_TEST_PREFIX} $<TARGET_FILE:window_check> paper $<TARGET_FILE:orvantis>)
  set_tests_properties(paper_window_demo_restart PROPERTIES TIMEOUT 300)
endif()
