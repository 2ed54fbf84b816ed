# The loopback test server compresses gzip replies with zlib.
target_link_libraries(orv_test_support PUBLIC ZLIB::ZLIB)
