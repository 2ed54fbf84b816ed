# The loopback test server compresses gzip replies with zlib.
target_link_libraries(orv_test_support PUBLIC ZLIB::ZLIB)

# Interface headers carry no heavy includes (see the script).
add_test(NAME app_headers COMMAND sh ${PROJECT_SOURCE_DIR}/tests/checks/app_headers.sh ${PROJECT_SOURCE_DIR})

# The program links none of the libraries it opens on first use (see the script).
add_test(NAME lazy_libraries COMMAND sh ${PROJECT_SOURCE_DIR}/tests/checks/lazy_libraries.sh $<TARGET_FILE:orvantis>)

# The Pine library's functions start on a 64-byte line (see the script).
add_test(NAME pine_code_lines COMMAND sh ${PROJECT_SOURCE_DIR}/tests/checks/pine_code_lines.sh $<TARGET_FILE:orv_pine>)

# Every source file is formatted as .clang-format says, by the formatter's pinned version (see the script).
add_test(NAME format COMMAND sh ${PROJECT_SOURCE_DIR}/tests/checks/format.sh ${PROJECT_SOURCE_DIR})
# About a minute on a busy machine of two cores: started first in a fresh
# build folder rather than last, where its definition would put it.
set_tests_properties(format PROPERTIES COST 60)

# The architecture page's rules on toolkit calls, JSON readers, state headers and threads (see the script).
add_test(NAME tree_rules COMMAND sh ${PROJECT_SOURCE_DIR}/tests/checks/tree_rules.sh ${PROJECT_SOURCE_DIR})
