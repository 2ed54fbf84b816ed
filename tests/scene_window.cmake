# Each main area of the window staged by its still scene under a virtual X
# display, with one region of the screenshot checked for enough colours and
# enough light (text) pixels to show the area is drawn, not an empty card
# (tests/tools/scene_window_check.cpp). Regions are in pixels of 1440x900.
# The agent panel's scene runs a stand-in agent program (its sample chat: an
# answer with a table and a code block, a waiting permission card).
include(${CMAKE_CURRENT_LIST_DIR}/support/xvfb.cmake)
if(ORV_XVFB_RUN)
  # name | scene words | frames | x0 y0 x1 y1 | least colours | least light pixels
  # [| the selected tab's place in the strip, ax0 ay0 ax1 ay1 | least accent pixels]
  set(orv_scene_shots
    "chart_studies_drawings|add:rsi,drawings,kind:hollow-candles|200|50|60|1020|800|1000|500"
    "tab_screener|screen|300|5|625|1090|895|300|500|12|592|66|614|100"
    "tab_seasonality|tab:season|300|5|625|1090|895|300|1000|76|592|140|614|100"
    "tab_indices|indices|400|5|475|1090|895|600|400|152|440|195|465|100"
    "tab_script_editor|tab:script|120|5|625|1090|895|100|60|205|592|275|614|100"
    "tab_strategy_report|trades|120|5|625|1090|895|100|100|287|592|372|614|100"
    "tab_strategy_lab|lab:heatmap|400|5|625|1090|895|300|200|383|592|455|614|100"
    "tab_paper_trading|paper|300|5|625|1090|895|300|500|465|592|542|614|100"
    "tab_alerts_log|alerts|200|5|625|1090|895|100|100|553|592|610|614|100"
    "sidebar_dom|widget:dep|120|1100|60|1390|880|300|400|1395|200|1435|235|60"
    "colour_picker|study-style,popup:swatch|120|720|420|1000|900|1000|3000"
    "settings_window|settings:chart|60|50|50|1090|830|300|800"
    "onboarding|onboarding:1|60|500|250|900|550|100|500"
    "market_overview|overview:crypto:1w|300|10|60|1060|890|1000|1500"
    "symbol_search|search:btc|60|350|380|1090|895|300|60"
    "settings_theme_cards|settings|60|300|330|1000|750|1200|40000"
    "provider_dialog|providers|60|470|100|970|800|400|300"
    "colour_window|colors:custom|60|600|290|840|610|10000|1500"
    "agent_panel_sample_chat|claude-chat|120|1100|60|1390|880|600|2500")
  foreach(shot ${orv_scene_shots})
    string(REPLACE "|" ";" f "${shot}")
    list(GET f 0 name)
    list(GET f 1 scene)
    list(SUBLIST f 2 -1 args)
    add_test(NAME scene_window_${name}
             COMMAND ${CMAKE_COMMAND} -E env ORVANTIS_CLAUDE=${CMAKE_CURRENT_LIST_DIR}/support/fake_claude.sh
                     ${ORV_XVFB_RUN} -a -s "-screen 0 1440x900x24" ${ORV_GL_TEST_PREFIX}
                     $<TARGET_FILE:window_check> scene $<TARGET_FILE:orvantis> ${scene} ${args})
    set_tests_properties(scene_window_${name} PROPERTIES TIMEOUT 300)
  endforeach()
endif()
