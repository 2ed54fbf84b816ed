// Numbers and values written as text: Pine number patterns ("#,##0.00",
// "format.percent"), the display text of any value, format strings with
// "{0,number,#.##}" placeholders, and the lines of the script log.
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

inline constexpr std::size_t kMaxLogLines = 500;

// A number by a Pine number pattern or a format constant's name; NaN gives "NaN".
std::string format_number(double x, std::string_view pattern);
// floor(x / tick + 0.5) * tick, written with as many decimals as the tick has.
std::string format_mintick(double x, double mintick);

// The display text of a value. With a pattern, ints and floats are written by it.
std::string value_to_string(const Value& v, std::optional<std::string_view> pattern, double mintick);

std::string expand_format_string(std::string_view format, std::span<const Value> args, double mintick);

// The message of a log.* call: empty, one value's text, or an expanded format string.
std::string log_message(std::span<const Value> args, double mintick);
// "[<time>] <level>: <message>", the time being the newest bar's open in the script zone.
std::string log_line(std::int64_t bar_time, std::string_view level, std::string_view message,
                     const TimeZone& script_zone);
// Appends a line, dropping the oldest once the log holds its 500 lines.
void append_log_line(std::vector<std::string>& log, std::string line);

}  // namespace orv::pine
