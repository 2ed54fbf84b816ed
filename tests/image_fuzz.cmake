# Fuzzes the chart picture loader (PNG, JPEG, EXIF) with libFuzzer for a
# bounded time, seeded with the picture fixtures, damaged ones included.
include(${CMAKE_CURRENT_LIST_DIR}/fuzz_probe.cmake)

if(orv_fuzz_ok)
  set(image_fuzz_srcs ${PROJECT_SOURCE_DIR}/tests/fuzz/chart_image_fuzz.cpp
      ${PROJECT_SOURCE_DIR}/app/chart/media/picture_decode.cpp
      ${PROJECT_SOURCE_DIR}/app/chart/media/png_reader.cpp
      ${PROJECT_SOURCE_DIR}/app/chart/media/jpeg_reader.cpp
      ${PROJECT_SOURCE_DIR}/app/chart/media/exif_orientation.cpp)
  file(GLOB image_fuzz_hdrs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/app/chart/media/*.hpp)
  set(image_fuzz_bin ${CMAKE_BINARY_DIR}/tests/chart_image_fuzzer.bin)
  set(image_fuzz_flags -std=c++2b -O1 -g1 -fsanitize=fuzzer-no-link,address,undefined
      -fno-sanitize-recover=undefined -I${PROJECT_SOURCE_DIR})
  set(image_fuzz_launcher)
  if(ORV_CCACHE)
    set(image_fuzz_launcher ${ORV_CCACHE})
  endif()
  set(image_fuzz_objs)
  foreach(src ${image_fuzz_srcs})
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
    string(REPLACE "/" "_" obj_name ${rel})
    set(obj ${CMAKE_BINARY_DIR}/tests/fuzz_obj/${obj_name}.o)
    add_custom_command(
      OUTPUT ${obj}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/tests/fuzz_obj
      COMMAND ${image_fuzz_launcher} ${ORV_CLANGXX} ${image_fuzz_flags} -c ${src} -o ${obj}
      DEPENDS ${src} ${image_fuzz_hdrs}
      COMMENT "Compiling ${rel} for the chart image fuzzer")
    list(APPEND image_fuzz_objs ${obj})
  endforeach()
  add_custom_command(
    OUTPUT ${image_fuzz_bin}
    COMMAND ${ORV_CLANGXX} -fsanitize=fuzzer,address,undefined ${image_fuzz_objs} -lpng -ljpeg -o ${image_fuzz_bin}
    DEPENDS ${image_fuzz_objs}
    COMMENT "Linking the chart image fuzzer")
  add_custom_target(chart_image_fuzz ALL DEPENDS ${image_fuzz_bin})
  set(image_fuzz_work ${CMAKE_BINARY_DIR}/tests/chart_image_fuzz_corpus)
  add_test(NAME chart_image_fuzz
           COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1
                   ${image_fuzz_bin} -max_total_time=15 -timeout=10 -rss_limit_mb=1024 -max_len=16384
                   ${image_fuzz_work} ${PROJECT_SOURCE_DIR}/tests/fixtures/images)
  file(MAKE_DIRECTORY ${image_fuzz_work})
  set_tests_properties(chart_image_fuzz PROPERTIES TIMEOUT 120)
else()
  message(STATUS "clang with libFuzzer not found: the chart image fuzz test is skipped")
endif()
