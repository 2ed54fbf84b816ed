# Keys and clicks sent through the X server to the real program under a
# virtual X display, for what only the window system shows: quick chords,
# typing, focus, clicks and drags, closing the window
# (tests/x_input/x_input_check.cpp, the window checks' "x_input"). Needs the
# XTest library.
include(${CMAKE_CURRENT_LIST_DIR}/support/xvfb.cmake)
find_package(X11)
if(ORV_XVFB_RUN AND X11_FOUND AND X11_XTest_FOUND)
  # Added last, so it is last in the window checks' batch: the X headers'
  # macros (None, Status, Bool, ...) reach only what follows them.
  target_sources(window_check PRIVATE ${CMAKE_CURRENT_LIST_DIR}/x_input/x_input_check.cpp)
  target_compile_definitions(window_check PRIVATE ORV_X_INPUT_CHECK)
  target_link_libraries(window_check PRIVATE X11::X11 X11::Xtst)
  foreach(case alert tab tab-typing editor chart dom restart close close-drawing keys enter zones shortcuts index)
    add_test(NAME x_input_${case}
             COMMAND ${ORV_XVFB_RUN} -a -s "-screen 0 1440x900x24" ${ORV_GL_TEST_PREFIX}
                     $<TARGET_FILE:window_check> x_input $<TARGET_FILE:orvantis> ${case})
    set_tests_properties(x_input_${case} PROPERTIES TIMEOUT 300)
  endforeach()
else()
  message(STATUS "XTest or xvfb-run not found: the tests through the X server are skipped")
endif()
