# The program's window under a virtual X display: starts `orvantis --demo`,
# renders a few frames and checks the screenshot (tests/tools/app_window_check.cpp).
include(${CMAKE_CURRENT_LIST_DIR}/support/xvfb.cmake)
if(ORV_XVFB_RUN)
  add_test(NAME app_window_demo_screenshot
           COMMAND ${ORV_XVFB_RUN} -a -s "-screen 0 1440x900x24" ${ORV_GL_TEST_PREFIX} $<TARGET_FILE:window_check> app $<TARGET_FILE:orvantis>)
  set_tests_properties(app_window_demo_screenshot PROPERTIES TIMEOUT 120)
endif()
# The program without --demo on a machine whose network answers nothing,
# closed at its first frame and again once name lookups are under way: every
# worker ends with the window (tests/tools/offline_window_check.cpp).
if(ORV_XVFB_RUN)
  foreach(frames 1 60)
    add_test(NAME offline_window_close_after_${frames}_frames
             COMMAND ${ORV_XVFB_RUN} -a -s "-screen 0 1440x900x24" ${ORV_GL_TEST_PREFIX}
                     $<TARGET_FILE:window_check> offline $<TARGET_FILE:orvantis> ${frames})
    set_tests_properties(offline_window_close_after_${frames}_frames PROPERTIES TIMEOUT 180 SKIP_RETURN_CODE 77)
  endforeach()
endif()
# The same program left idle on a machine with no network at all: after its
# charts have failed to connect, their reconnect tries (three of them in the
# last 80 s), each failing as the one before, draw no frame; only the
# toolbar's clock does (tests/tools/offline_window_check.cpp).
if(ORV_XVFB_RUN)
  add_test(NAME offline_window_idle_draws_nothing_between_reconnects
           COMMAND ${ORV_XVFB_RUN} -a -s "-screen 0 1440x900x24" ${ORV_GL_TEST_PREFIX}
                   $<TARGET_FILE:window_check> offline-idle $<TARGET_FILE:orvantis> 100 20)
  # Mostly waiting: started first, it runs beside the rest.
  set_tests_properties(offline_window_idle_draws_nothing_between_reconnects
                       PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77 COST 100)
endif()
# The same idle window with a notice of alerts fired while it was closed:
# over the notice card's life only the frames in which the card changes are
# drawn (tests/tools/offline_window_check.cpp).
if(ORV_XVFB_RUN)
  add_test(NAME offline_window_notice_card_draws_only_its_changes
           COMMAND ${ORV_XVFB_RUN} -a -s "-screen 0 1440x900x24" ${ORV_GL_TEST_PREFIX}
                   $<TARGET_FILE:window_check> offline-notice $<TARGET_FILE:orvantis>)
  set_tests_properties(offline_window_notice_card_draws_only_its_changes
                       PROPERTIES TIMEOUT 180 SKIP_RETURN_CODE 77)
endif()
# The same window where no name lookup is ever answered: while its chart
# waits for its first bars, only wakes and the toolbar's clock draw frames
# (tests/tools/offline_window_check.cpp).
if(ORV_XVFB_RUN)
  add_test(NAME offline_window_loading_chart_draws_nothing_while_it_waits
           COMMAND ${ORV_XVFB_RUN} -a -s "-screen 0 1440x900x24" ${ORV_GL_TEST_PREFIX}
                   $<TARGET_FILE:window_check> offline-loading $<TARGET_FILE:orvantis>)
  set_tests_properties(offline_window_loading_chart_draws_nothing_while_it_waits
                       PROPERTIES TIMEOUT 180 SKIP_RETURN_CODE 77)
endif()
# The program closed by a signal (a logout, a shutdown, a closed terminal,
# Ctrl+C) ends as its close button ends it: status 0, the signal in its log,
# its state saved (tests/tools/signal_window_check.cpp).
if(ORV_XVFB_RUN)
  foreach(sig SIGTERM SIGINT SIGHUP)
    add_test(NAME window_closes_on_${sig}
             COMMAND ${ORV_XVFB_RUN} -a -s "-screen 0 1440x900x24" ${ORV_GL_TEST_PREFIX}
                     $<TARGET_FILE:window_check> signal $<TARGET_FILE:orvantis> ${sig})
    set_tests_properties(window_closes_on_${sig} PROPERTIES TIMEOUT 180)
  endforeach()
endif()
