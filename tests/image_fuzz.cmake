# Fuzzes the chart picture loader (PNG, JPEG, EXIF) with libFuzzer for a
# bounded time, seeded with the picture fixtures, damaged ones included.
include(${CMAKE_CURRENT_LIST_DIR}/libfuzzer.cmake)

if(orv_fuzz_ok)
  set(image_fuzz_srcs ${PROJECT_SOURCE_DIR}/tests/fuzz/chart_image_fuzz.cpp
      ${PROJECT_SOURCE_DIR}/app/pictures/picture_decode.cpp
      ${PROJECT_SOURCE_DIR}/app/pictures/png_reader.cpp
      ${PROJECT_SOURCE_DIR}/app/pictures/jpeg_reader.cpp
      ${PROJECT_SOURCE_DIR}/app/pictures/exif_orientation.cpp)
  file(GLOB image_fuzz_hdrs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/app/pictures/*.hpp)
  orv_libfuzzer(NAME chart_image_fuzz LABEL "chart image" SOURCES ${image_fuzz_srcs} DEPENDS ${image_fuzz_hdrs}
                LINK -lpng -ljpeg
                RUN -max_total_time=15 -timeout=10 -rss_limit_mb=1024 -max_len=16384
                CORPUS ${PROJECT_SOURCE_DIR}/tests/fixtures/images)
else()
  orv_fuzz_replay(NAME chart_image_fuzz HARNESS ${PROJECT_SOURCE_DIR}/tests/fuzz/chart_image_fuzz.cpp LIBS orv_app SECONDS 8
                  CORPUS ${PROJECT_SOURCE_DIR}/tests/fixtures/images)
endif()
