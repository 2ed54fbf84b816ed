# Every window test runs through one wrapper that lets the virtual X server
# choose a free display, so tests started side by side never race for one.
include_guard(GLOBAL)
find_program(ORV_XVFB_TOOL xvfb-run)
find_program(ORV_XVFB_SERVER Xvfb)
if(ORV_XVFB_TOOL AND ORV_XVFB_SERVER)
  set(ORV_XVFB_RUN ${CMAKE_CURRENT_LIST_DIR}/xvfb_run.sh CACHE INTERNAL "")
else()
  set(ORV_XVFB_RUN "" CACHE INTERNAL "")
endif()
