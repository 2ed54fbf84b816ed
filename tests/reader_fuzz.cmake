# Fuzzes every reader of outside input that the three older fuzzers leave
# out: the workspace archive, the device transfer, the agents' output, logos,
# the stored documents, the data services' replies, the brokers' live
# messages, the symbol lists, fundamentals and constituents, the Python
# runner's replies, the WebSocket frames, the SMTP replies and the symbol and
# interval texts. Each target is tests/fuzz/<name>.cpp with its
# seeds in tests/fixtures/fuzz/<name>/ (the inputs a hunt found are kept
# there too). `make fuzz` builds them with libFuzzer and the sanitizers;
# `make test` replays the seeds and their mutations against the libraries.
include(${CMAKE_CURRENT_LIST_DIR}/libfuzzer.cmake)

# orv_reader_fuzz(NAME <name> LIBS <libraries> MUTATIONS <replayed mutations> RUN <libFuzzer arguments>)
function(orv_reader_fuzz)
  cmake_parse_arguments(F "" "NAME;MUTATIONS" "LIBS;RUN" ${ARGN})
  orv_fuzz_target(NAME ${F_NAME} HARNESS ${PROJECT_SOURCE_DIR}/tests/fuzz/${F_NAME}.cpp LIBS ${F_LIBS}
                  MUTATIONS ${F_MUTATIONS} RUN ${F_RUN} CORPUS ${PROJECT_SOURCE_DIR}/tests/fixtures/fuzz/${F_NAME})
endfunction()

orv_reader_fuzz(NAME symbol_text_fuzz LIBS orv_data MUTATIONS 60000
  RUN -timeout=10 -rss_limit_mb=1024 -max_len=4096)

orv_reader_fuzz(NAME transfer_fuzz LIBS orv_data MUTATIONS 400
  RUN -timeout=30 -rss_limit_mb=2048 -max_len=65536)

orv_reader_fuzz(NAME provider_reply_fuzz LIBS orv_data MUTATIONS 45000
  RUN -timeout=10 -rss_limit_mb=2048 -max_len=65536)

orv_reader_fuzz(NAME agent_stream_fuzz LIBS orv_agent MUTATIONS 2500
  RUN -timeout=10 -rss_limit_mb=2048 -max_len=65536)

orv_reader_fuzz(NAME smtp_reply_fuzz LIBS orv_engine orv_test_support MUTATIONS 30
  RUN -timeout=30 -rss_limit_mb=1024 -max_len=16384)

orv_reader_fuzz(NAME logo_fuzz LIBS orv_app MUTATIONS 5000
  RUN -timeout=10 -rss_limit_mb=2048 -max_len=65536)

orv_reader_fuzz(NAME stored_doc_fuzz LIBS orv_app MUTATIONS 45000
  RUN -timeout=10 -rss_limit_mb=2048 -max_len=65536)

orv_reader_fuzz(NAME archive_import_fuzz LIBS orv_app MUTATIONS 2500
  RUN -timeout=20 -rss_limit_mb=2048 -max_len=65536)

orv_reader_fuzz(NAME stream_reply_fuzz LIBS orv_data MUTATIONS 50000
  RUN -timeout=10 -rss_limit_mb=2048 -max_len=65536)

orv_reader_fuzz(NAME listing_reply_fuzz LIBS orv_data MUTATIONS 30000
  RUN -timeout=10 -rss_limit_mb=2048 -max_len=65536)

orv_reader_fuzz(NAME python_reply_fuzz LIBS orv_script MUTATIONS 80000
  RUN -timeout=10 -rss_limit_mb=2048 -max_len=65536)

# A loopback TLS peer serves each input's frames to the program's reader.
orv_reader_fuzz(NAME ws_message_fuzz LIBS orv_data orv_test_support MUTATIONS 100
  RUN -timeout=20 -rss_limit_mb=2048 -max_len=16384)
