# Fuzzes the Luau and JavaScript script engines with libFuzzer for a bounded
# time: each input becomes a script session run for one bar with small limits.
# The fuzzer needs clang; where clang or its fuzzer runtime is missing the test
# is left out with a note.
include(${CMAKE_CURRENT_LIST_DIR}/libfuzzer.cmake)

if(orv_fuzz_ok)
  file(GLOB script_srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/script/*.cpp ${PROJECT_SOURCE_DIR}/script/luau/*.cpp
       ${PROJECT_SOURCE_DIR}/script/js/*.cpp)
  # The starts off the calling thread need the program's named threads; the fuzzer runs sessions directly.
  list(FILTER script_srcs EXCLUDE REGEX "/session_start\\.cpp$")
  file(GLOB script_hdrs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/script/*.hpp ${PROJECT_SOURCE_DIR}/script/luau/*.hpp
       ${PROJECT_SOURCE_DIR}/script/js/*.hpp)
  set(fuzz_srcs ${PROJECT_SOURCE_DIR}/tests/fuzz/script_run_fuzz.cpp ${PROJECT_SOURCE_DIR}/tests/fuzz/named_thread_stub.cpp
      ${script_srcs}
      ${PROJECT_SOURCE_DIR}/engine/broker.cpp ${PROJECT_SOURCE_DIR}/engine/props.cpp
      ${PROJECT_SOURCE_DIR}/engine/strategy_calls.cpp ${PROJECT_SOURCE_DIR}/engine/strategy_study.cpp
      ${PROJECT_SOURCE_DIR}/series/ta.cpp ${PROJECT_SOURCE_DIR}/series/study.cpp
      ${PROJECT_SOURCE_DIR}/base/json_value.cpp ${PROJECT_SOURCE_DIR}/base/json_read.cpp
      ${PROJECT_SOURCE_DIR}/base/json_write.cpp ${PROJECT_SOURCE_DIR}/base/text.cpp
      ${PROJECT_SOURCE_DIR}/core/timeframe.cpp ${PROJECT_SOURCE_DIR}/core/markets.cpp)
  # QuickJS is C: built here with the address sanitizer (its own undefined
  # behaviour is its makers' to find), from the same polled copy the program uses.
  # Unoptimised: at -O1 this one file took over two minutes of a clean build,
  # and the fuzz run is bounded by time, not by inputs.
  set(qjs_flags -O0 -g1 -fsanitize=fuzzer-no-link,address -D_GNU_SOURCE -w -I${PROJECT_SOURCE_DIR} -I${ORV_TP}/quickjs)
  set(qjs_main ${PROJECT_SOURCE_DIR}/cmake/quickjs_access.c)
  if(orv_qjs_polled_dir)
    list(PREPEND qjs_flags -I${orv_qjs_polled_dir})
  endif()
  set(qjs_objs)
  foreach(src ${qjs_main} ${ORV_TP}/quickjs/libregexp.c ${ORV_TP}/quickjs/libunicode.c ${ORV_TP}/quickjs/dtoa.c)
    get_filename_component(stem ${src} NAME_WE)
    set(obj ${CMAKE_BINARY_DIR}/tests/fuzz_obj/script_fuzz_qjs_${stem}.o)
    add_custom_command(OUTPUT ${obj}
      COMMAND ${orv_fuzz_launcher} ${ORV_CLANGXX} -x c -std=gnu11 ${qjs_flags} -c ${src} -o ${obj}
      DEPENDS ${src} ${orv_qjs_main}
      COMMENT "Compiling ${stem} for the script fuzzer")
    list(APPEND qjs_objs ${obj})
  endforeach()
  orv_libfuzzer(NAME script_run_fuzz LABEL script SOURCES ${fuzz_srcs} DEPENDS ${script_hdrs} ${qjs_objs}
                FLAGS -I${PROJECT_SOURCE_DIR}/tests/fuzz/compat -ffp-contract=off -DUSE_OS_TZDB=1 -DHAS_REMOTE_API=0
                      -I${ORV_TP}/quickjs ${LUA_CFLAGS}
                LINK ${qjs_objs} ${LUA_LDFLAGS} -lfmt -licuuc ${DATE_TZ_LIBRARY} -lm -lpthread
                RUN -max_total_time=20 -timeout=10 -rss_limit_mb=2048 -max_len=4096
                CORPUS ${PROJECT_SOURCE_DIR}/tests/fixtures/script/corpus)
else()
  orv_fuzz_replay(NAME script_run_fuzz HARNESS ${PROJECT_SOURCE_DIR}/tests/fuzz/script_run_fuzz.cpp LIBS orv_script SECONDS 10
                  CORPUS ${PROJECT_SOURCE_DIR}/tests/fixtures/script/corpus)
endif()
