/*
 * Expands format strings and builds log texts from plain values, comparing the exact output.
 * Placeholders pick arguments by index, and log messages accept the same placeholders when their
 * first argument is a text. Lines then collect in a list that is bounded as it grows.
 */
#include "pine/natives/format.hpp"
#include "pine/symbol_context.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace orv::pine {
namespace {

TEST(PineFormat, FormatStrings) {
    const std::vector<Value> args = {Value::floating(1234.5678), Value::string("a"), Value::integer(1'705'314'600'000)};
    struct Case {
        const char* format;
        const char* text;
    };
    // A missing argument or a text formatted as a number gives "NaN", while braces without a
    // usable index stay as written. Type names are case-sensitive, so "Number" is ignored. All
    // after the second comma is the pattern, which lets "#,##0.0" hold a comma itself.
    const Case cases[] = {
        {"{0} and {1}", "1234.5678 and a"},
        {"{3}", "NaN"},
        {"{0,number}", "1,234.568"},
        {"{0,number,integer}", "1,235"},
        {"{0,number,currency}", "$1,234.57"},
        {"{0,number,#.##}", "1234.57"},
        {"{0, number , integer }", "1,235"},
        {"{0,Number}", "1234.5678"},
        {"{2,date}", "2024-01-15 10:30"},
        {"{2,time,HH:mm:ss}", "10:30:00"},
        {"{3,date}", "NaN"},
        {"{1,number}", "NaN"},
        {"{x} {} {-1}", "{x} {} {-1}"},
        {"{+1}", "a"},
        {"a { b", "a { b"},
        {"{0} {", "1234.5678 {"},
        {"} {1}", "} a"},
        {"{0,number,#,##0.0}", "1,234.6"},
    };
    for (const auto& c : cases) EXPECT_EQ(expand_format_string(c.format, args, 0.01), c.text) << c.format;
}

TEST(PineFormat, LogLines) {
    const TimeZone utc = TimeZone::utc();
    EXPECT_EQ(log_line(1'705'311'000'000, "info", "crossed", utc), "[2024-01-15 09:30] info: crossed");
    EXPECT_EQ(log_message(std::vector<Value>{Value::integer(42)}, 0.01), "42");
    // Without a leading format text, later arguments are dropped.
    EXPECT_EQ(log_message(std::vector<Value>{Value::floating(3.5), Value::integer(1)}, 0.01), "3.5");
    EXPECT_EQ(log_message(std::vector<Value>{Value::string("{0}-{1}"), Value::integer(1), Value::integer(2)}, 0.01),
              "1-2");
    EXPECT_EQ(log_message({}, 0.01), "");
    std::vector<std::string> log;
    // The 501st line pushes out the oldest.
    for (int i = 1; i <= 501; ++i) append_log_line(log, std::to_string(i));
    ASSERT_EQ(log.size(), 500u);
    EXPECT_EQ(log.front(), "2");
    EXPECT_EQ(log.back(), "501");
}

}  // namespace
}  // namespace orv::pine
