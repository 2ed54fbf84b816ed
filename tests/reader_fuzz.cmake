# Fuzzes every reader of outside input that the three older fuzzers leave
# out: the workspace archive, the device transfer, the agents' output, logos,
# the stored documents, the data services' replies, the SMTP replies and the
# symbol and interval texts. Each target is tests/fuzz/<name>.cpp with its
# seeds in tests/fixtures/fuzz/<name>/ (the inputs a hunt found are kept
# there too). `make fuzz` builds them with libFuzzer and the sanitizers;
# `make test` replays the seeds and their mutations against the libraries.
include(${CMAKE_CURRENT_LIST_DIR}/libfuzzer.cmake)

set(orv_reader_fuzz_seeds ${PROJECT_SOURCE_DIR}/tests/fixtures/fuzz)

if(orv_fuzz_ok)
  # The sources each target reaches once unused functions are dropped
  # (every fuzz build links with --gc-sections); a function moved to a file
  # not listed here shows as an undefined symbol when the fuzzer links.
  set(orv_fuzz_fault_stub ${PROJECT_SOURCE_DIR}/tests/fuzz/fault_stub.cpp)
  set(orv_reader_fuzz_flags -I${PROJECT_SOURCE_DIR}/tests/fuzz/compat -ffp-contract=off -DUSE_OS_TZDB=1
      -DHAS_REMOTE_API=0 ${RSVG_CFLAGS} ${SECRET_CFLAGS} -isystem ${ORV_TP}/imgui -isystem ${ORV_TP}/imgui/backends)
  foreach(dir ${FREETYPE_INCLUDE_DIRS})
    list(APPEND orv_reader_fuzz_flags -isystem ${dir})
  endforeach()
  set(orv_reader_fuzz_link -Wl,--as-needed -lfmt -lsqlite3 -lzip -lsodium -lssl -lcrypto -lcurl -lre2 -licuuc
      -licui18n -ltbb -lpng -ljpeg ${RSVG_LDFLAGS} ${SECRET_LDFLAGS} ${DATE_TZ_LIBRARY} -lz -lpthread -ldl -lm)
endif()

# orv_reader_fuzz(NAME <name> LABEL <text> SOURCES <project sources> EXCLUDE <regex>
#                 LIBS <replay libraries> SECONDS <replay seconds> RUN <libFuzzer arguments>)
# A source with a "*" is a pattern: the reader's own folders are taken whole,
# so a file added there needs no edit here; EXCLUDE leaves out what clang 14
# cannot compile.
function(orv_reader_fuzz)
  cmake_parse_arguments(F "" "NAME;LABEL;SECONDS;EXCLUDE" "SOURCES;LIBS;RUN" ${ARGN})
  set(harness ${PROJECT_SOURCE_DIR}/tests/fuzz/${F_NAME}.cpp)
  set(seeds ${orv_reader_fuzz_seeds}/${F_NAME})
  if(orv_fuzz_ok)
    set(srcs)
    foreach(src ${F_SOURCES})
      if(src MATCHES "\\*")
        file(GLOB found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${src})
        list(APPEND srcs ${found})
      else()
        list(APPEND srcs ${PROJECT_SOURCE_DIR}/${src})
      endif()
    endforeach()
    if(F_EXCLUDE)
      list(FILTER srcs EXCLUDE REGEX "${F_EXCLUDE}")
    endif()
    list(REMOVE_DUPLICATES srcs)
    set(F_SOURCES ${srcs})
    file(GLOB_RECURSE hdrs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/base/*.hpp ${PROJECT_SOURCE_DIR}/core/*.hpp
         ${PROJECT_SOURCE_DIR}/data/*.hpp ${PROJECT_SOURCE_DIR}/engine/*.hpp ${PROJECT_SOURCE_DIR}/agent/*.hpp
         ${PROJECT_SOURCE_DIR}/app/*.hpp ${PROJECT_SOURCE_DIR}/series/*.hpp ${PROJECT_SOURCE_DIR}/platform/*.hpp)
    orv_libfuzzer(NAME ${F_NAME} LABEL ${F_LABEL} SOURCES ${harness} ${F_SOURCES} DEPENDS ${hdrs}
                  FLAGS ${orv_reader_fuzz_flags} LINK ${orv_reader_fuzz_link}
                  RUN ${F_RUN} CORPUS ${seeds})
  else()
    orv_fuzz_replay(NAME ${F_NAME} HARNESS ${harness} LIBS ${F_LIBS} SECONDS ${F_SECONDS} CORPUS ${seeds})
  endif()
endfunction()

orv_reader_fuzz(NAME symbol_text_fuzz LABEL "symbol text" LIBS orv_data SECONDS 2
  SOURCES base/text.cpp core/symbol_text.cpp core/timeframe.cpp core/markets.cpp data/expr.cpp
  RUN -max_total_time=20 -timeout=10 -rss_limit_mb=1024 -max_len=4096)

orv_reader_fuzz(NAME transfer_fuzz LABEL "device transfer" LIBS orv_data SECONDS 3
  SOURCES data/transfer/*.cpp base/text.cpp
  RUN -max_total_time=20 -timeout=30 -rss_limit_mb=2048 -max_len=65536)

orv_reader_fuzz(NAME provider_reply_fuzz LABEL "provider reply" LIBS orv_data SECONDS 3
  SOURCES data/overview/*.cpp data/providers/*.cpp data/providers/crypto/*.cpp data/providers/yahoo/*.cpp
          tests/fuzz/fault_stub.cpp base/clock.cpp base/diag.cpp base/percent_encoding.cpp base/text.cpp
          base/thread.cpp core/calendar.cpp core/calendar_data.cpp core/catalogues.cpp core/markets.cpp
          core/sessions.cpp core/symbol_text.cpp core/timeframe.cpp data/http.cpp data/reply_json.cpp data/reply_tree.cpp
          data/resample.cpp data/rotating_hosts.cpp data/tls_roots.cpp data/watch_quotes.cpp data/ws_connection.cpp
  RUN -max_total_time=20 -timeout=10 -rss_limit_mb=2048 -max_len=65536)

orv_reader_fuzz(NAME agent_stream_fuzz LABEL "agent stream" LIBS orv_agent SECONDS 3
  SOURCES agent/*.cpp agent/tools/*.cpp tests/fuzz/fault_stub.cpp base/base64.cpp base/diag.cpp
          base/regular_file.cpp base/text.cpp base/text_case.cpp base/thread.cpp core/markets.cpp
          platform/child_process.cpp series/builtins/*.cpp
          series/civil_date.cpp series/profile.cpp series/study.cpp series/ta.cpp series/ta_ahead.cpp core/tick.cpp
  RUN -max_total_time=20 -timeout=10 -rss_limit_mb=2048 -max_len=65536)

orv_reader_fuzz(NAME smtp_reply_fuzz LABEL "SMTP reply" LIBS orv_engine orv_test_support SECONDS 3
  SOURCES base/base64.cpp engine/alerts/alert_email.cpp tests/support/temp_dir.cpp tests/support/test_tls.cpp
  RUN -max_total_time=20 -timeout=30 -rss_limit_mb=1024 -max_len=16384)

orv_reader_fuzz(NAME logo_fuzz LABEL logo LIBS orv_app SECONDS 3
  SOURCES app/logos/*.cpp data/logos/*.cpp tests/fuzz/fault_stub.cpp app/pictures/exif_orientation.cpp
          app/pictures/png_reader.cpp base/base64.cpp base/text.cpp
  RUN -max_total_time=20 -timeout=10 -rss_limit_mb=2048 -max_len=65536)

orv_reader_fuzz(NAME stored_doc_fuzz LABEL "stored document" LIBS orv_app SECONDS 3
  SOURCES tests/fuzz/fault_stub.cpp agent/chats.cpp app/agent/chat_store.cpp app/agent/model_names.cpp
          app/chart/media/image_cell.cpp app/chart/mod/drawing_doc.cpp app/chart/mod/saved_doc.cpp
          app/chart/mod/templates_doc.cpp app/main/daemon.cpp app/editor/drafts_doc.cpp app/format.cpp
          app/layouts/layouts_doc.cpp app/arrangement_text.cpp app/overview/overview_settings.cpp
          app/screener/screen_setup_doc.cpp app/setting_text.cpp app/startup.cpp app/watchlists/watchlists_doc.cpp
          app/widgets/list_helpers.cpp base/json_read.cpp base/json_value.cpp base/json_write.cpp base/text.cpp
          core/symbol_doc.cpp core/timeframe.cpp core/timeframe_doc.cpp core/workspace.cpp data/scopes.cpp
          engine/alerts/alert_doc.cpp engine/alerts/alert_email.cpp engine/indices/index_def.cpp
          engine/lab/lab_setup.cpp engine/paper/account.cpp engine/paper/fills.cpp engine/paper/orders.cpp
          engine/paper/paper_doc.cpp engine/paper/step.cpp engine/props.cpp engine/trade_text.cpp
          series/inputs_doc.cpp series/study_styles.cpp
  RUN -max_total_time=20 -timeout=10 -rss_limit_mb=2048 -max_len=65536)

orv_reader_fuzz(NAME archive_import_fuzz LABEL "archive import" LIBS orv_app SECONDS 3
  SOURCES core/export/*.cpp tests/fuzz/fault_stub.cpp app/transfer/import_readers.cpp
          app/screener/screen_setup_doc.cpp app/watchlists/watchlists_doc.cpp base/json_read.cpp base/json_value.cpp
          base/json_write.cpp base/text.cpp core/db.cpp core/scripts_tree.cpp core/symbol_doc.cpp
          engine/indices/index_def.cpp engine/lab/lab_setup.cpp platform/file_times.cpp
  RUN -max_total_time=20 -timeout=20 -rss_limit_mb=2048 -max_len=65536)
