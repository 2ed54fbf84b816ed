# The loopback test server compresses gzip replies with zlib.
target_link_libraries(orv_test_support PUBLIC ZLIB::ZLIB)

# Interface headers carry no heavy includes (see the script).
add_test(NAME app_headers COMMAND sh ${PROJECT_SOURCE_DIR}/tests/checks/app_headers.sh ${PROJECT_SOURCE_DIR})
