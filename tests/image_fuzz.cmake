# Fuzzes the chart picture loader (PNG, JPEG, EXIF) for a bounded time,
# seeded with the picture fixtures, damaged ones included.
include(${CMAKE_CURRENT_LIST_DIR}/libfuzzer.cmake)

orv_fuzz_target(NAME chart_image_fuzz HARNESS ${PROJECT_SOURCE_DIR}/tests/fuzz/chart_image_fuzz.cpp LIBS orv_app
                MUTATIONS 150000 RUN -timeout=10 -rss_limit_mb=1024 -max_len=16384
                CORPUS ${PROJECT_SOURCE_DIR}/tests/fixtures/images)
