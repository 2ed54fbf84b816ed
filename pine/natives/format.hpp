// Format strings with "{0,number,#.##}" and "{0,date,HH:mm}" placeholders, and
// the lines of the script log. Values and numbers are written by value.hpp.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pine/natives/time.hpp"
#include "pine/value.hpp"

namespace orv::pine {

std::string expand_format_string(std::string_view format, std::span<const Value> args, double mintick);
// The size of expand_format_string's result, worked out without making it.
std::uint64_t format_string_bytes(std::string_view format, std::span<const Value> args, double mintick);

// The message of a log.* call: empty, one value's text, or an expanded format
// string; cut to what the logs pane can show (series::display_text), so that
// a line is kept at that size however long the script's text.
std::string log_message(std::span<const Value> args, double mintick);
// The bytes log_message makes on its way, worked out without making them: a
// format string is expanded whole before it is cut, one text is read only as
// far as it is kept.
std::uint64_t log_message_bytes(std::span<const Value> args, double mintick);
// "[<time>] <level>: <message>", the time being the newest bar's open in the script zone.
std::string log_line(std::int64_t bar_time, std::string_view level, std::string_view message,
                     const TimeZone& script_zone);

}  // namespace orv::pine
