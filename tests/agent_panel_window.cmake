# The agent panel with a stand-in agent program, staged with its sample chat
# (an answer with a table and a code block, a waiting permission card),
# checked for enough colours and light (text) pixels in the
# panel's region of the 1440x900 screenshot.
include(${CMAKE_CURRENT_LIST_DIR}/support/xvfb.cmake)
if(ORV_XVFB_RUN)
  # name | scene words | frames | x0 y0 x1 y1 | least colours | least light pixels
  set(orv_agent_panel_shots
    "sample_chat|claude-chat|120|1100|60|1390|880|600|2500")
  foreach(shot ${orv_agent_panel_shots})
    string(REPLACE "|" ";" f "${shot}")
    list(GET f 0 name)
    list(GET f 1 scene)
    list(SUBLIST f 2 -1 args)
    add_test(NAME agent_panel_window_${name}
             COMMAND ${CMAKE_COMMAND} -E env ORVANTIS_CLAUDE=${CMAKE_CURRENT_LIST_DIR}/support/fake_claude.sh
                     ${ORV_XVFB_RUN} -a -s "-screen 0 1440x900x24" ${ORV_GL_TEST_PREFIX}
                     $<TARGET_FILE:scene_window_check> $<TARGET_FILE:orvantis> ${scene} ${args})
    set_tests_properties(agent_panel_window_${name} PROPERTIES TIMEOUT 300)
  endforeach()
endif()
