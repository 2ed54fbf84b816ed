# The headless window check: GLFW + OpenGL 3 + Dear ImGui render one frame on
# a virtual X server with Mesa's software renderer. Skipped without xvfb-run.
include(${CMAKE_CURRENT_LIST_DIR}/support/xvfb.cmake)
if(ORV_XVFB_RUN AND TARGET gl_smoke)
  add_test(NAME gl_smoke
           COMMAND ${ORV_XVFB_RUN} -a -s "-screen 0 640x480x24" ${ORV_GL_TEST_PREFIX} $<TARGET_FILE:gl_smoke>)
  set_tests_properties(gl_smoke PROPERTIES TIMEOUT 120 ENVIRONMENT "LIBGL_ALWAYS_SOFTWARE=1")
else()
  message(STATUS "xvfb-run not found: the headless window check is skipped")
endif()
