# Libraries built from the sources that scripts/bootstrap unpacks.
set(ORV_TP ${PROJECT_SOURCE_DIR}/third_party)
if(NOT EXISTS ${ORV_TP}/imgui/imgui.h OR NOT EXISTS ${ORV_TP}/quickjs/quickjs.h)
  message(FATAL_ERROR "third_party/ is incomplete: run scripts/bootstrap (or make test)")
endif()

# The toolkit's demo window (imgui_demo.cpp) is left out: the program never
# shows it. The OpenGL 3 renderer is built through cmake/imgui_gl3_binary.cpp,
# which adds the making of its program from a kept binary.
add_library(orv_imgui STATIC
  ${ORV_TP}/imgui/imgui.cpp ${ORV_TP}/imgui/imgui_draw.cpp
  ${ORV_TP}/imgui/imgui_tables.cpp ${ORV_TP}/imgui/imgui_widgets.cpp
  ${ORV_TP}/imgui/backends/imgui_impl_glfw.cpp
  ${PROJECT_SOURCE_DIR}/cmake/imgui_gl3_binary.cpp
  ${ORV_TP}/imgui/misc/freetype/imgui_freetype.cpp)
target_include_directories(orv_imgui SYSTEM PUBLIC ${ORV_TP}/imgui ${ORV_TP}/imgui/backends)
target_compile_definitions(orv_imgui PUBLIC IMGUI_ENABLE_FREETYPE IMGUI_DISABLE_OBSOLETE_FUNCTIONS)
# The toolkit reports every widget it registers to hooks in app/ui/item_log.cpp,
# only while a test has set ImGuiContext::TestEngineHookItems (one flag test per
# widget otherwise). Private: the define changes no layout the program sees.
target_compile_definitions(orv_imgui PRIVATE IMGUI_ENABLE_TEST_ENGINE)
target_link_libraries(orv_imgui PUBLIC glfw OpenGL::GL Freetype::Freetype ${CMAKE_DL_LIBS})

# quickjs.c is compiled through cmake/quickjs_access.c, which adds reads of
# its internals that the script sessions need. Those reads follow one version's
# layout; the source package can move on, so any other version is built as it
# is with cmake/quickjs_public.c, which keeps less of a script's state on live
# bars but always compiles.
set(ORV_QJS_CHECKED_VERSION "0.17")
file(STRINGS ${ORV_TP}/quickjs/quickjs.h orv_qjs_version_lines REGEX "^#define QJS_VERSION_(MAJOR|MINOR) ")
string(REGEX REPLACE ".*MAJOR ([0-9]+).*MINOR ([0-9]+).*" "\\1.\\2" orv_qjs_version "${orv_qjs_version_lines}")
include(${CMAKE_CURRENT_LIST_DIR}/QuickjsPolled.cmake)
orv_quickjs_polled(${ORV_TP}/quickjs/quickjs.c ${CMAKE_BINARY_DIR}/generated/quickjs)
set(orv_qjs_main ${ORV_TP}/quickjs/quickjs.c)
if(orv_qjs_polled_dir)
  set(orv_qjs_main ${orv_qjs_polled_dir}/quickjs.c)
endif()
if(orv_qjs_version STREQUAL ORV_QJS_CHECKED_VERSION)
  set(orv_qjs_sources ${PROJECT_SOURCE_DIR}/cmake/quickjs_access.c)
else()
  message(WARNING "QuickJS ${orv_qjs_version} is not the checked ${ORV_QJS_CHECKED_VERSION}: "
                  "JavaScript live bars keep only what the global object reaches")
  set(orv_qjs_sources ${orv_qjs_main} ${PROJECT_SOURCE_DIR}/cmake/quickjs_public.c)
endif()
add_library(orv_quickjs STATIC
  ${orv_qjs_sources} ${ORV_TP}/quickjs/libregexp.c
  ${ORV_TP}/quickjs/libunicode.c ${ORV_TP}/quickjs/dtoa.c)
if(EXISTS ${ORV_TP}/quickjs/xsum.c)
  target_sources(orv_quickjs PRIVATE ${ORV_TP}/quickjs/xsum.c)
endif()
target_include_directories(orv_quickjs SYSTEM PUBLIC ${ORV_TP}/quickjs)
# quickjs_access.c includes quickjs.c by name: the polled copy comes first.
if(orv_qjs_polled_dir)
  target_include_directories(orv_quickjs BEFORE PRIVATE ${orv_qjs_polled_dir})
  set_source_files_properties(${PROJECT_SOURCE_DIR}/cmake/quickjs_access.c PROPERTIES
                              OBJECT_DEPENDS ${orv_qjs_polled_dir}/quickjs.c)
endif()
target_include_directories(orv_quickjs PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(orv_quickjs PRIVATE _GNU_SOURCE)
target_compile_options(orv_quickjs PRIVATE -w)
target_link_libraries(orv_quickjs PUBLIC m Threads::Threads)
