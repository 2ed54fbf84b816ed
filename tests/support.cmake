# The loopback test server compresses gzip replies with zlib.
target_link_libraries(orv_test_support PUBLIC ZLIB::ZLIB)

# Interface headers carry no heavy includes (see the script).
add_test(NAME app_headers COMMAND sh ${PROJECT_SOURCE_DIR}/tests/checks/app_headers.sh ${PROJECT_SOURCE_DIR})

# The program links none of the libraries it opens on first use (see the script).
add_test(NAME lazy_libraries COMMAND sh ${PROJECT_SOURCE_DIR}/tests/checks/lazy_libraries.sh $<TARGET_FILE:orvantis>)
